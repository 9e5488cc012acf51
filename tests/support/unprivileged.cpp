/*
 * Runs the current test a second time as uid 65534 when the suite runs as root, and reports that
 * run's outcome as the test's own. `rerun` makes a private directory, puts the test binary in it,
 * starts it through setpriv with a filter for the one test, and reads the result from the
 * collected output. A setup step that fails turns into a skip with its reason. The directory lasts
 * until `rerun` returns, so it outlives the child it waits for.
 */
#include "unprivileged.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace unprivileged {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
// Set in the child's environment and looked up by `rerun`, so that a child that is still root
// skips instead of starting yet another run.
constexpr const char* GUARD = "ORVANE_UNPRIVILEGED";

// Every directory from / down to `dir` lets others through, and programs
// may run from its file system.
bool reachable(const std::string& dir) {
  std::error_code ec;
  // Symbolic links are resolved first, so the loop tests the directories really passed through.
  // With mode 1777 a directory passes; with 0700 it fails, even if everything below it is open.
  const fs::path real = fs::canonical(dir, ec);
  if (ec) return false;
  struct statvfs vfs {};
  if (statvfs(real.c_str(), &vfs) != 0 || (vfs.f_flag & ST_NOEXEC)) return false;
  fs::path p;
  for (const fs::path& part : real) {
    p /= part;
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
  }
  return true;
}

// A directory of uid 65534's own, mode 0700, removed with all it holds.
class PrivateDir {
 public:
  // Takes the first base that is reachable and lets a directory be made, TMPDIR before the fixed
  // ones. A failed chown ends the search instead of trying the next base. On failure `path_` stays
  // empty, which makes the object false, and `why` holds the reason.
  explicit PrivateDir(std::string& why) {
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t && *t) bases.emplace_back(t);
    bases.insert(bases.end(), {"/tmp", "/var/tmp", "/dev/shm"});
    for (const std::string& base : bases) {
      if (!reachable(base)) continue;
      std::string tmpl = base + "/orvane-unprivileged-XXXXXX";
      if (!mkdtemp(tmpl.data())) continue;
      if (chown(tmpl.c_str(), NOBODY, NOBODY) != 0) {
        why = "cannot give " + tmpl + " to uid 65534: " + std::strerror(errno);
        rmdir(tmpl.c_str());
        return;
      }
      path_ = tmpl;
      return;
    }
    why = "no temporary directory that uid 65534 can reach and run programs from";
  }
  ~PrivateDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  explicit operator bool() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // A directory inside, owned by uid 65534.
  bool make(const std::string& name) const {
    const std::string d = path_ + "/" + name;
    return mkdir(d.c_str(), 0700) == 0 && chown(d.c_str(), NOBODY, NOBODY) == 0;
  }

 private:
  std::string path_;
};

// The running test binary, linked into `dir` (copied where a link cannot
// be made); empty with `why` set when neither works.
std::string place_binary(const std::string& dir, std::string& why) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    why = "cannot find the test binary: " + ec.message();
    return {};
  }
  const fs::path to = fs::path(dir) / self.filename();
  // A hard link cannot cross file systems, hence the copy as second try. Only the copy gets its
  // mode set: a link shares the inode, so a change there would alter the original binary too.
  fs::create_hard_link(self, to, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(self, to, ec);
    if (!ec) fs::permissions(to, fs::perms(0755), ec);
  }
  if (ec) {
    why = "cannot put the test binary in " + dir + ": " + ec.message();
    return {};
  }
  return to.string();
}

// The environment of the run: this one, with the private places in it.
std::vector<std::string> environment(const std::string& dir) {
  const std::vector<std::string> replaced = {
      "TMPDIR=" + dir + "/tmp",
      "TEST_TMPDIR=" + dir + "/tmp",
      "XDG_STATE_HOME=" + dir + "/state",
      "HOME=" + dir + "/nohome",
      "XDG_CONFIG_HOME=" + dir + "/nohome/.config",
      std::string(GUARD) + "=1",
  };
  // Not passed on: the run's results are reported here, not written over
  // this run's files.
  const std::vector<std::string> dropped = {"GTEST_OUTPUT=", "XDG_RUNTIME_DIR="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    // The key keeps its '=', so "HOME=" matches the replacement for HOME but "HOMEDIR=" does not.
    // An entry without '=' gets an empty key (npos + 1 wraps to 0), which every replacement starts
    // with, so it is left out.
    const std::string key = var.substr(0, var.find('=') + 1);
    bool keep = true;
    for (const auto& r : replaced) keep = keep && !r.starts_with(key);
    for (const auto& d : dropped) keep = keep && d != key;
    if (keep) env.push_back(var);
  }
  env.insert(env.end(), replaced.begin(), replaced.end());
  return env;
}

// Run argv in `dir` with `env`, standard output and error collected;
// the exit status, -1 when it did not exit (or did not start).
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& dir, std::string& out) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copies that dup2 makes
  // as 1 and 2 stay open across the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  // These arrays only borrow the strings' storage, so `argv` and `env` must stay unchanged until
  // the spawn returns.
  std::vector<char*> av, ev;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  pid_t pid;
  const int err = posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to go before reading, or the loop below would never see end of
  // file.
  close(fds[1]);
  if (err == 0) {
    char buf[4096];
    ssize_t n;
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // block, and waiting for it first would hang both.
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // posix_spawnp returns its error instead of setting errno. The message becomes the whole output,
  // so `rerun` finds no test start in it and shows it as the reason for the skip.
  if (err != 0) {
    out = argv[0] + ": " + std::strerror(err);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void note(const std::string& line) {
#ifdef ORVANE_UNPRIVILEGED_LOG
  const int fd = open(ORVANE_UNPRIVILEGED_LOG, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string l = line + "\n";
  [[maybe_unused]] ssize_t n = write(fd, l.data(), l.size());  // one write: lines of parallel tests stay whole
  close(fd);
#else
  (void)line;
#endif
}

// GTEST_SKIP returns from the function it stands in and so needs one that returns void; `rerun`
// returns bool and has to come through here.
void skip_here(const std::string& why) { GTEST_SKIP() << why; }

void skip(const std::string& name, const std::string& why) {
  note("skipped " + name + ": " + why);
  skip_here("root, and cannot run as uid 65534: " + why);
}

}  // namespace

// False means not root, with nothing recorded, so the test's body should go on in this process.
// True means the outcome is already recorded here, and the caller should return without running
// the body.
bool rerun() {
  if (geteuid() != 0) return false;
  const ::testing::TestInfo* ti = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(ti->test_suite_name()) + "." + ti->name();
  if (std::getenv(GUARD)) {
    skip(name, std::string(GUARD) + " is set, yet this is root");
    return true;
  }
  std::string why;
  PrivateDir dir(why);
  if (!dir) {
    skip(name, why);
    return true;
  }
  for (const char* sub : {"tmp", "state"}) {
    if (!dir.make(sub)) {
      skip(name, "cannot make " + dir.path() + "/" + sub + ": " + std::strerror(errno));
      return true;
    }
  }
  const std::string bin = place_binary(dir.path(), why);
  if (bin.empty()) {
    skip(name, why);
    return true;
  }

  std::string out;
  // The filter is the test's full name, so the child runs this test alone. Colour is off because
  // the tags are searched for as plain text below.
  const int status = run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", bin,
                          "--gtest_filter=" + name, "--gtest_color=no"},
                         environment(dir.path()), dir.path(), out);
  const auto said = [&](const char* tag) { return out.find(tag + name) != std::string::npos; };
  // Without the start line the test itself never ran, as when setpriv is not installed or is
  // refused the change of user. That counts as a skip, explained by the first line of output or,
  // if there is none, the exit status.
  if (!said("[ RUN      ] ")) {
    // It never got as far as the test: the user could not be had.
    std::string first = out.substr(0, out.find('\n'));
    skip(name, first.empty() ? "setpriv exited with status " + std::to_string(status) : first);
    return true;
  }
  std::printf("---- the run as uid 65534:\n%s---- end of the run as uid 65534\n", out.c_str());
  if (said("[  SKIPPED ] ") && status == 0) {
    note("skipped " + name + " (as uid 65534 too)");
    skip_here("skipped as uid 65534 too");
    return true;
  }
  // Both the tag and status 0 are required: a child that prints OK but then exits with another
  // status falls through to the failure below.
  if (said("[       OK ] ") && status == 0) {
    note("passed  " + name);
    std::printf("[ as 65534 ] %s passed as uid 65534, since the suite runs as root\n", name.c_str());
    return true;
  }
  // What is left is a test that started but neither passed nor skipped with status 0. That
  // includes one killed by a signal, for which `run` gives -1.
  note("FAILED  " + name);
  ADD_FAILURE() << name << " failed as uid 65534 (exit status " << status << "); its output is above";
  return true;
}

}  // namespace unprivileged
