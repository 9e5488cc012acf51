// The command line and the start-up file on a real terminal: options with a
// start-up file in the home directory, none taken from the current
// directory, refused start-up files, a runaway start-up file stopped by the
// abort key, the key kept out of the process list, and --help and
// --version without a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tmux.h"

namespace {

void put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

void leave(e2e::Tmux& t) {
  t.keys("C-x C-c");
  if (t.wait_row(t.rows() - 1, "Leave anyway", 1)) t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2eOptions, StartupFileAndOptionsApplyToTheFirstFile) {
  e2e::Tmux t;
  put(t.home() + "/.orvanerc", "add-global-mode exact\nbind-to-key end-of-line ^A\n");
  t.write_file("a.txt", "one\ntwo\nthree\n");
  ASSERT_TRUE(t.edit({"-v", "a.txt", "+2"}));
  EXPECT_TRUE(t.wait_row(22, "(EXACT VIEW)")) << t.row(22);
  EXPECT_NE(t.row(22).find(" a.txt "), std::string::npos);
  EXPECT_TRUE(t.wait_cursor(1, 0));
  t.keys("C-a");  // bound by the start-up file
  EXPECT_TRUE(t.wait_cursor(1, 3));
  leave(t);
}

TEST(E2eOptions, AStartupFileInTheCurrentDirectoryIsNotRun) {
  e2e::Tmux t;
  put(t.home() + "/.orvanerc", "insert-string home-ran\n");
  t.write_file(".orvanerc", "insert-string cwd-ran\n");
  ASSERT_TRUE(t.edit());
  ASSERT_TRUE(t.wait_row(0, "home-ran"));
  EXPECT_EQ(t.row(0).substr(0, 9), "home-ran ");
  EXPECT_EQ(t.text().find("cwd-ran"), std::string::npos);
  leave(t);
}

struct Refusal {
  const char* name;
  const char* reason;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedStartup : public ::testing::TestWithParam<Refusal> {};

// The message stays in sight above the request for a key; then the editor
// runs as if there were no start-up file.
TEST_P(RefusedStartup, SaysWhyAndGoesOn) {
  const Refusal& r = GetParam();
  e2e::Tmux t;
  const std::string rc = t.home() + "/.orvanerc";
  const std::string kind = r.name;
  if (kind == "directory") {
    ASSERT_EQ(mkdir(rc.c_str(), 0700), 0);
  } else if (kind == "fifo") {
    ASSERT_EQ(mkfifo(rc.c_str(), 0600), 0);
  } else {
    put(rc, "insert-string ran\n");
    ASSERT_EQ(chmod(rc.c_str(), 0666), 0);
  }
  t.start();
  ASSERT_TRUE(t.wait_row(23, "--- Press any key to Continue ---")) << t.row(23);
  EXPECT_EQ(t.row(22).substr(0, 60), ("%Not running " + rc + ": " + r.reason).substr(0, 60)) << t.row(22);
  t.keys("Space");
  ASSERT_TRUE(t.wait_row(22, " main "));
  t.type("ok");
  EXPECT_TRUE(t.wait_row(0, "ok"));
  EXPECT_EQ(t.text().find("ran"), std::string::npos);
  leave(t);
}

INSTANTIATE_TEST_SUITE_P(E2e, RefusedStartup,
                         ::testing::Values(Refusal{"directory", "not a regular file"},
                                           Refusal{"fifo", "not a regular file"},
                                           Refusal{"world_writable", "others may write it"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(E2eOptions, AFailingStartupFileNamesItsLine) {
  e2e::Tmux t;
  put(t.home() + "/.orvanerc", "insert-string a\nno-such-command\ninsert-string b\n");
  t.start();
  ASSERT_TRUE(t.wait_row(23, "--- Press any key to Continue ---")) << t.row(23);
  EXPECT_TRUE(t.wait_row(22, "%Macro Failed in < .orvanerc> at line 2: [No such function]")) << t.row(22);
  t.keys("Space");
  ASSERT_TRUE(t.wait_row(22, " main "));
  EXPECT_EQ(t.row(0).substr(0, 2), "a ");
  leave(t);
}

TEST(E2eOptions, EndlessLoopInTheStartupFileStopsAtTheAbortKey) {
  e2e::Tmux t;
  put(t.home() + "/.orvanerc",
      "set %n 0\n"
      "!while TRUE\n"
      "  set %n &add %n 1\n"
      "!endwhile\n"
      "insert-string not-reached\n");
  t.start();
  t.keys("C-g");
  ASSERT_TRUE(t.wait_row(23, "[Aborted]")) << t.row(23);
  ASSERT_TRUE(t.wait_row(22, " main "));
  t.type("x");
  EXPECT_TRUE(t.wait_row(0, "x"));
  EXPECT_EQ(t.text().find("not-reached"), std::string::npos);
  leave(t);
}

TEST(E2eOptions, TheKeyIsNotInTheProcessList) {
  e2e::Tmux t;
  t.write_file("a.txt", "text\n");
  ASSERT_TRUE(t.edit({"-ksecret", "a.txt"}));
  EXPECT_NE(t.row(22).find("CRYPT"), std::string::npos) << t.row(22);
  // The editor's own argument list, as ps reads it.
  t.keys("C-x @");
  t.type("tr '\\0' ' ' < /proc/$PPID/cmdline");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text(" -k ")) << t.text();
  EXPECT_EQ(t.text().find("secret"), std::string::npos);
  leave(t);
}

TEST(E2eOptions, KAloneAsksForTheKeyWithoutEcho) {
  e2e::Tmux t;
  t.write_file("a.txt", "text\n");
  t.start({"-k", "a.txt"});
  ASSERT_TRUE(t.wait_row(23, "Encryption String: "));
  t.type("hidden");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(22, "CRYPT")) << t.row(22);
  EXPECT_EQ(t.text().find("hidden"), std::string::npos);
  leave(t);
}

// ---------------------------------------------------------------- "-"

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// What a pipe gives is edited in the buffer stdin; the keys come from the
// terminal, and a save needs a name.
TEST(E2eOptions, DashEditsWhatAPipeGives) {
  e2e::Tmux t;
  const std::string before = t.shell("stty -g");
  t.start({"-"}, {}, {}, "printf 'a\\nb\\n'");
  ASSERT_TRUE(t.wait_row(t.rows() - 1, "[Read 2 lines]"));
  EXPECT_TRUE(t.wait_row(1, "b"));
  EXPECT_NE(t.row(t.rows() - 2).find(" stdin "), std::string::npos) << t.row(t.rows() - 2);
  t.type("x");
  ASSERT_TRUE(t.wait_row(0, "xa"));
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(t.rows() - 1, "No file name"));
  t.keys("C-x C-w");
  t.type("out.txt");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return t.read_file("out.txt") == "xa\nb\n"; }));
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.shell("stty -g"), before);
}

// Standard input that is the terminal gives nothing to read: the buffer
// stdin starts empty, and the keys still come.
TEST(E2eOptions, DashFromTheTerminalIsAnEmptyBuffer) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit({"-"}));
  EXPECT_NE(t.row(t.rows() - 2).find(" stdin "), std::string::npos) << t.row(t.rows() - 2);
  t.type("typed");
  ASSERT_TRUE(t.wait_row(0, "typed"));
  t.keys("C-u 0 C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Input that goes on and on: the abort key ends the read, keeping what
// came, and a hang-up ends the editor as it does any read.
class DashEndless : public ::testing::TestWithParam<bool> {};

TEST_P(DashEndless, StopsAtTheAbortKeyOrAHangup) {
  e2e::Tmux t;
  const std::string feed = t.path("feed");
  ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
  // The writer stays; its two lines wait before the editor opens the FIFO.
  const int w = open(feed.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(w, 0);
  ASSERT_EQ(write(w, "a\nb\n", 4), 4);
  t.start({"-"}, {}, "< feed");
  ASSERT_TRUE(t.wait_row(t.rows() - 1, "[Reading file]"));
  if (GetParam()) {
    t.keys("C-g");
    ASSERT_TRUE(t.wait_row(t.rows() - 1, "[Aborted, read 2 lines]"));
    EXPECT_TRUE(t.wait_row(1, "b"));
    t.keys("C-x C-c");
    EXPECT_EQ(t.wait_exit(), 0);
  } else {
    ASSERT_TRUE(t.signal(SIGHUP));
    EXPECT_EQ(t.wait_exit(), 1);
  }
  close(w);
}

INSTANTIATE_TEST_SUITE_P(E2e, DashEndless, ::testing::Values(true, false),
                         [](const auto& tp) { return std::string(tp.param ? "abort_key" : "hangup"); });

TEST(E2eOptions, DashChangedIsSavedInTheHomeDirectory) {
  e2e::Tmux t;
  t.start({"-"}, {}, {}, "printf 'a\\n'");
  ASSERT_TRUE(t.wait_row(0, "a"));
  t.type("x");
  ASSERT_TRUE(t.wait_row(0, "xa"));
  ASSERT_TRUE(t.signal(SIGTERM));
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_EQ(slurp(t.home() + "/stdin.save"), "xa\n");
  EXPECT_NE(t.errors().find("stdin saved as " + t.home() + "/stdin.save"), std::string::npos)
      << t.errors();
}

struct Info {
  const char* option;
  const char* shows;
};

void PrintTo(const Info& i, std::ostream* os) { *os << i.option; }

class InfoOption : public ::testing::TestWithParam<Info> {};

// Answered as command-line tools answer: no terminal needed, none touched.
TEST_P(InfoOption, PrintsAndExitsWithoutATerminal) {
  e2e::Tmux t;
  t.start({GetParam().option}, {"TERM"}, "< /dev/null");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_NE(t.text().find(GetParam().shows), std::string::npos) << t.text();
}

INSTANTIATE_TEST_SUITE_P(E2e, InfoOption,
                         ::testing::Values(Info{"--help", "Usage: orvane"}, Info{"--version", "Orvane 3.12"}),
                         [](const auto& tp) { return std::string(tp.param.option + 2); });

}  // namespace
