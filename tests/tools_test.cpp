// The tree's own set-up: tools/need-packages, run against stand-ins for
// dpkg-query, apt-cache, apt-get, sudo and id; the README's list of
// packages; the Debian changelog's version.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "files_fixture.h"
#include "orvane.h"

namespace {

using files::get;
using files::put;

const std::string SCRIPT = ORVANE_SOURCE_DIR "/tools/need-packages";

std::set<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// "GROUP: PACKAGE..." lines of `need-packages --list`, by group.
std::map<std::string, std::set<std::string>> listed() {
  files::TempDir d;
  const std::string out = d / "out";
  EXPECT_EQ(std::system(("'" + SCRIPT + "' --list > '" + out + "'").c_str()), 0);
  std::map<std::string, std::set<std::string>> groups;
  std::istringstream in(get(out));
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    if (colon != std::string::npos) groups[line.substr(0, colon)] = words(line.substr(colon + 1));
  }
  return groups;
}

// The machine as the stand-ins show it: the packages dpkg has, those apt
// knows, whether the lists are stale (install fails until an update), who
// we are and whether sudo asks no password. Every call goes to `log`.
class NeedPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir / "bin").c_str(), 0755);
    tool("dpkg-query",
         "shift 2\n"
         "for p; do grep -qx \"$p\" \"$FAKE/installed\" && echo \"$p installed\"; done\n"
         "exit 0\n");
    tool("apt-cache", "grep -qx \"$2\" \"$FAKE/known\"\n");
    tool("apt-get",
         "echo \"apt-get $*\" >> \"$FAKE/log\"\n"
         "case $1 in\n"
         "update) cat \"$FAKE/unknown\" >> \"$FAKE/known\"; rm -f \"$FAKE/stale\" ;;\n"
         "install) [ -f \"$FAKE/stale\" ] || [ -f \"$FAKE/broken\" ] && exit 100\n"
         "  shift 4; for p; do echo \"$p\" >> \"$FAKE/installed\"; done ;;\n"
         "esac\n");
    tool("sudo",
         "echo \"sudo $*\" >> \"$FAKE/log\"\n"
         "[ \"$1\" = -n ] && shift\n"
         "[ -f \"$FAKE/sudo_ok\" ] || exit 1\n"
         "exec \"$@\"\n");
    tool("id", "cat \"$FAKE/uid\"\n");
  }

  void tool(const std::string& name, const std::string& body) {
    const std::string path = dir / ("bin/" + name);
    put(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
  }

  // Runs the script for `groups`; its exit status, output in out_.
  int run(const std::string& groups, bool no_install) {
    const std::string cmd = "FAKE='" + dir.path() + "' PATH='" + (dir / "bin") + ":/usr/bin:/bin' " +
                            (no_install ? "NO_INSTALL=1 " : "NO_INSTALL= ") + "'" + SCRIPT + "' " + groups +
                            " > '" + (dir / "out") + "' 2>&1";
    const int status = std::system(cmd.c_str());
    out_ = get(dir / "out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  files::TempDir dir;
  std::string out_;
};

struct InstallCase {
  const char* name;
  const char* missing;  // of the test group
  const char* unknown;  // of those, what apt has no candidate for
  const char* fails;    // the install fails: "stale" until an update, "always"
  bool root;
  bool sudo_ok;
  bool no_install;
  int status;
  const char* log;  // the calls to apt-get and sudo, in order
  const char* said;  // in the output
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class Install : public NeedPackages, public ::testing::WithParamInterface<InstallCase> {};

// What is missing is installed, by apt-get as root and through sudo
// otherwise, with fresh lists when apt does not know a package; with
// NO_INSTALL=1, or neither root nor sudo, nothing is installed and the
// output says what is missing.
TEST_P(Install, MissingPackages) {
  const InstallCase& c = GetParam();
  const std::set<std::string> all = listed()["test"];
  const std::set<std::string> missing = words(c.missing);
  std::string installed, known;
  for (const std::string& p : all) {
    if (!missing.count(p)) installed += p + "\n";
    if (!words(c.unknown).count(p)) known += p + "\n";
  }
  put(dir / "installed", installed);
  put(dir / "known", known);
  put(dir / "unknown", std::string(c.unknown) + "\n");
  put(dir / "uid", c.root ? "0\n" : "1000\n");
  if (c.sudo_ok) put(dir / "sudo_ok", "");
  if (*c.fails) put(dir / (std::string(c.fails) == "always" ? "broken" : c.fails), "");

  EXPECT_EQ(run("test", c.no_install), c.status) << out_;
  EXPECT_EQ(get(dir / "log"), c.log) << out_;
  EXPECT_NE(out_.find(c.said), std::string::npos) << out_;
  if (c.status == 0 && !c.no_install) {
    EXPECT_EQ(words(get(dir / "installed")), all);
  }
}

INSTANTIATE_TEST_SUITE_P(
    NeedPackages, Install,
    ::testing::Values(
        InstallCase{"nothing_missing", "", "", "", true, false, false, 0, "", ""},
        InstallCase{"root_installs", "tmux libgtest-dev", "", "", true, false, false, 0,
                    "apt-get install -y -q --no-install-recommends libgtest-dev tmux\n",
                    "installing the missing Debian packages: libgtest-dev tmux"},
        InstallCase{"unknown_package_updates_first", "tmux", "tmux", "", true, false, false, 0,
                    "apt-get update -q\napt-get install -y -q --no-install-recommends tmux\n",
                    "installing the missing Debian packages: tmux"},
        InstallCase{"stale_lists_update_and_retry", "tmux", "", "stale", true, false, false, 0,
                    "apt-get install -y -q --no-install-recommends tmux\napt-get update -q\n"
                    "apt-get install -y -q --no-install-recommends tmux\n",
                    "installing the missing Debian packages: tmux"},
        InstallCase{"user_through_sudo", "attr", "", "", false, true, false, 0,
                    "sudo -n true\nsudo -n apt-get install -y -q --no-install-recommends attr\n"
                    "apt-get install -y -q --no-install-recommends attr\n",
                    "installing the missing Debian packages: attr"},
        InstallCase{"user_without_sudo", "attr acl", "", "", false, false, false, 1, "sudo -n true\n",
                    "missing Debian packages: attr acl\n"
                    "tools/need-packages: cannot install them"},
        InstallCase{"no_install", "attr acl", "", "", true, false, true, 0, "",
                    "missing Debian packages: attr acl\n"
                    "tools/need-packages: NO_INSTALL=1, so nothing is installed"},
        InstallCase{"install_fails", "tmux", "tmux", "always", true, false, false, 1,
                    "apt-get update -q\napt-get install -y -q --no-install-recommends tmux\n",
                    "apt-get could not install: tmux"}),
    [](const auto& pi) { return std::string(pi.param.name); });

TEST_F(NeedPackages, UnknownGroupIsRefused) {
  EXPECT_EQ(run("test tset", false), 2);
  EXPECT_NE(out_.find("no group tset"), std::string::npos) << out_;
  EXPECT_FALSE(files::exists(dir / "log"));
}

// The README's table of packages is the script's list, group by group.
TEST(Readme, PackageTableIsTheScriptsList) {
  std::map<std::string, std::set<std::string>> readme;
  std::istringstream in(get(ORVANE_SOURCE_DIR "/README.md"));
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("| Group |")) table = true;
    else if (table && !line.starts_with("|")) break;
    else if (table && line.starts_with("| `")) {
      const std::string group = line.substr(3, line.find('`', 3) - 3);
      std::string last = line.substr(0, line.find_last_of('|'));
      last = last.substr(last.find_last_of('|') + 1);
      std::set<std::string> pkgs;
      for (std::string w : words(last))
        if (w.size() > 2 && w.front() == '`' && w.back() == '`') pkgs.insert(w.substr(1, w.size() - 2));
      readme[group] = pkgs;
    }
  }
  ASSERT_TRUE(table) << "no \"| Group |\" table in README.md";
  EXPECT_EQ(readme, listed());
}

// The package's version is the one the editor reports.
TEST(Debian, ChangelogVersionIsTheEditors) {
  std::istringstream in(get(ORVANE_SOURCE_DIR "/debian/changelog"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, first.find(')') + 1), std::string("orvane (") + PROGVERSION + ")");
}

}  // namespace
