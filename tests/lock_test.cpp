// Lock files: what a lock holds, who is named as its holder, the errors,
// the table limit, and two processes that see each other's locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "lock.h"
#include "main.h"
#include "unprivileged.h"

namespace {

using files::get;
using files::put;

class Lock : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::install(24, 80);
    term.open();
    setenv("USER", "alice", 1);
    unsetenv("HOST");
  }
  files::TempDir dir;
};

// The three lines of a lock file, the time a 24-character text.
void expect_timeline(const std::string& line) {
  ASSERT_EQ(line.size(), 24u) << line;
  EXPECT_EQ(line[3], ' ');
  EXPECT_EQ(line[13], ':');
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> v;
  std::size_t i = 0, j;
  while ((j = s.find('\n', i)) != std::string::npos) {
    v.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  EXPECT_EQ(i, s.size()) << "every line ends in a newline";
  return v;
}

std::string hostname() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

std::string process_line(pid_t pid) { return "pid " + std::to_string(pid) + "@" + hostname(); }

// The user, the host, the time and the process: without USER the user's
// name from the password database, without HOST the machine's name.
TEST_F(Lock, LockFileHoldsUserHostTimeAndProcess) {
  setenv("HOST", "box", 1);
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  auto l = split(get(dir / "_xlk/f"));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "alice");
  EXPECT_EQ(l[1], "box");
  expect_timeline(l[2]);
  EXPECT_EQ(l[3], process_line(getpid()));

  unsetenv("HOST");
  unsetenv("USER");
  ASSERT_EQ(lockchk((dir / "g").c_str()), TRUE);
  l = split(get(dir / "_xlk/g"));
  ASSERT_EQ(l.size(), 4u);
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(l[0], pw->pw_name);
  EXPECT_EQ(l[1], hostname());
  expect_timeline(l[2]);
  EXPECT_EQ(l[3], process_line(getpid()));
}

// A process that has ended, its number free.
pid_t gone_process() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A lock names a process on this machine that is gone: it is taken over,
// no question; any other lock names its holder as before.
TEST_F(Lock, AStaleLockIsTakenOverAndNoOtherIs) {
  mkdir((dir / "_xlk").c_str(), 0777);
  const std::string head = "bob\nbox\nWed Jun 30 21:49:08 1993\n";
  const std::string holder = "bob@box at Wed Jun 30 21:49:08 1993";
  const pid_t gone = gone_process();
  struct Case {
    const char* name;
    std::string contents;
    const char* result;  // null: taken over
  };
  const Case cases[] = {
      {"process gone", head + process_line(gone) + "\n", nullptr},
      {"process gone, lines ending in CR", "bob\r\nbox\r\nWed Jun 30 21:49:08 1993\r\n" +
                                               process_line(gone) + "\r\n",
       nullptr},
      {"process alive", head + process_line(getppid()) + "\n", holder.c_str()},
      {"process alive, not the user's", head + process_line(1) + "\n", holder.c_str()},
      {"another machine", head + "pid " + std::to_string(gone) + "@elsewhere\n", holder.c_str()},
      {"three lines", head, holder.c_str()},
      {"two lines", "bob\nWed Jun 30 21:49:08 1993\n", "bob at Wed Jun 30 21:49:08 1993"},
      {"a fourth line of no process", head + "pid x@" + hostname() + "\n", holder.c_str()},
      {"process zero", head + "pid 0@" + hostname() + "\n", holder.c_str()},
      {"process number too long", head + "pid 12345678901234567890@" + hostname() + "\n",
       holder.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(dir / "_xlk/f", c.contents);
    const char* r = dolock((dir / "f").c_str());
    if (!c.result) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(lockstale, "bob from Wed Jun 30 21:49:08 1993");
      auto l = split(get(dir / "_xlk/f"));
      ASSERT_EQ(l.size(), 4u);
      EXPECT_EQ(l[0], "alice");
      EXPECT_EQ(l[3], process_line(getpid()));
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r, c.result);
      EXPECT_EQ(lockstale, "");
      EXPECT_EQ(get(dir / "_xlk/f"), c.contents);
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator((dir / "_xlk").c_str()))
      left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"f"}) << "nothing else left in the lock directory";
  }
}

// A lock of this very process under another name of the file is its own:
// taken, and left to the name that made it.
TEST_F(Lock, ItsOwnLockUnderAnotherNameIsHeldAlready) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(lockchk("f"), TRUE);
  const std::string before = get(dir / "_xlk/f");
  EXPECT_EQ(lockchk("./f"), TRUE);
  EXPECT_EQ(numlocks, 1);
  EXPECT_EQ(get(dir / "_xlk/f"), before);
  EXPECT_EQ(lockrel(), TRUE);
  EXPECT_FALSE(files::exists(dir / "_xlk"));
}

// A lock left by an earlier process of this number (numbers come round
// again, and an editor in a container has the same one each time) is this
// process's: released at the end like the locks it makes.
TEST_F(Lock, ALockLeftUnderThisProcessNumberIsReleased) {
  ASSERT_EQ(mkdir((dir / "_xlk").c_str(), 0777), 0);
  put(dir / "_xlk/f", "bob\nhost\nMon Jan  1 00:00:00 2024\n" + process_line(getpid()) + "\n");
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  EXPECT_EQ(numlocks, 1);
  EXPECT_EQ(lockrel(), TRUE);
  EXPECT_FALSE(files::exists(dir / "_xlk"));
}

// Editors taking over one stale lock at the same moment: exactly one
// holds it, and the others are told of that one.
TEST_F(Lock, OfEditorsTakingOverOneStaleLockAtOnceOneWins) {
  mkdir((dir / "_xlk").c_str(), 0777);
  const std::string f = dir / "f";
  constexpr int kEditors = 4;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    put(dir / "_xlk/f", "bob\nbox\nWed Jun 30 21:49:08 1993\n" + process_line(gone_process()) + "\n");
    // All start together; none ends before all have looked, as an editor
    // that ends makes its own lock stale.
    int go[2], end[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(end), 0);
    struct Child {
      pid_t pid;
      int out;
    };
    std::vector<Child> children;
    for (int i = 0; i < kEditors; ++i) {
      int res[2];
      ASSERT_EQ(pipe(res), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(go[1]);
        close(end[1]);
        close(res[0]);
        char c;
        [[maybe_unused]] ssize_t r = read(go[0], &c, 1);
        const char* held = dolock(f.c_str());
        const std::string out = held ? std::string("held by ") + held : "taken";
        [[maybe_unused]] ssize_t w = write(res[1], out.data(), out.size());
        close(res[1]);
        r = read(end[0], &c, 1);
        _exit(0);
      }
      close(res[1]);
      children.push_back({pid, res[0]});
    }
    close(go[0]);
    close(go[1]);
    close(end[0]);
    int taken = 0;
    pid_t winner = 0;
    for (const Child& c : children) {
      std::string out;
      char buf[256];
      ssize_t r;
      while ((r = read(c.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(r));
      close(c.out);
      if (out == "taken") {
        ++taken;
        winner = c.pid;
      } else {
        EXPECT_TRUE(out.starts_with("held by alice@" + hostname() + " at ")) << out;
      }
    }
    EXPECT_EQ(taken, 1);
    auto l = split(get(dir / "_xlk/f"));
    close(end[1]);
    for (const Child& c : children)
      waitpid(c.pid, nullptr, 0);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[3], process_line(winner));
  }
}

TEST_F(Lock, HolderIsReadFromTheWrittenLayout) {
  mkdir((dir / "_xlk").c_str(), 0777);
  struct Case {
    const char* contents;
    const char* holder;
  };
  const Case cases[] = {
      {"bob\nhost1\nWed Jun 30 21:49:08 1993\n", "bob@host1 at Wed Jun 30 21:49:08 1993"},
      {"bob \t\r\nWed Jun 30 21:49:08 1993\r\n", "bob at Wed Jun 30 21:49:08 1993"},
      {"bob", "bob"},
      {"", ""},
  };
  for (const Case& c : cases) {
    put(dir / "_xlk/f", c.contents);
    const char* r = dolock((dir / "f").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.holder);
  }
  // A line longer than a lock line is cut, not run into the next.
  put(dir / "_xlk/f", std::string(300, 'u') + "\nWed Jun 30 21:49:08 1993\n");
  EXPECT_EQ(std::string(dolock((dir / "f").c_str())), std::string(128, 'u') + " at Wed Jun 30 21:49:08 1993");
}

TEST_F(Lock, Errors) {
  put(dir / "plain", "");
  EXPECT_STREQ(dolock((dir / "nodir/f").c_str()), "LOCK ERROR -- Path not found");
  EXPECT_STREQ(dolock((dir / "plain/f").c_str()), "LOCK ERROR -- Illegal Path");
  // A lock that cannot be made lets the read go on, and says why.
  EXPECT_EQ(lockchk((dir / "nodir/f").c_str()), TRUE);
  EXPECT_EQ(lockwhy, "No such file or directory");
  EXPECT_EQ(lockchk((dir / "plain/f").c_str()), TRUE);
  EXPECT_EQ(lockwhy, "Not a directory");
  EXPECT_EQ(numlocks, 0);

  if (!files::root()) {
    mkdir((dir / "ro").c_str(), 0555);
    EXPECT_EQ(lockchk((dir / "ro/f").c_str()), TRUE);
    EXPECT_EQ(lockwhy, "Permission denied");
  }
  EXPECT_EQ(numlocks, 0);
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  EXPECT_EQ(lockwhy, "");

  errno = 99999;
  lckerror("text");
  EXPECT_STREQ(lastmesg, "text - [can not get system error message]");
}

// Links and other things in the place of the lock directory or a lock
// file: refused, and nothing outside the lock directory is made, read,
// changed or removed.
TEST_F(Lock, OnlyARealLockDirectoryAndPlainLockFilesAreUsed) {
  mkdir((dir / "elsewhere").c_str(), 0755);
  put(dir / "elsewhere/f", "precious\n");
  struct Case {
    const char* name;
    std::function<void(const std::string& d)> setup;  // d: the file's directory
    const char* result;
    int err;
  };
  const std::string elsewhere = dir / "elsewhere";
  const Case cases[] = {
      {"lock directory a link to a directory",
       [&](const std::string& d) {
         EXPECT_EQ(symlink(elsewhere.c_str(), (d + "/_xlk").c_str()), 0);
       },
       "LOCK ERROR -- Illegal lock directory", ENOTDIR},
      {"lock directory a dangling link",
       [&](const std::string& d) {
         EXPECT_EQ(symlink((elsewhere + "/new").c_str(), (d + "/_xlk").c_str()), 0);
       },
       "LOCK ERROR -- Illegal lock directory", ENOTDIR},
      {"lock directory a file",
       [](const std::string& d) { put(d + "/_xlk", ""); },
       "LOCK ERROR -- Illegal lock directory", ENOTDIR},
      {"lock file a link to a file",
       [&](const std::string& d) {
         mkdir((d + "/_xlk").c_str(), 0777);
         EXPECT_EQ(symlink((elsewhere + "/f").c_str(), (d + "/_xlk/f").c_str()), 0);
       },
       "LOCK ERROR -- Can not read lock file", ELOOP},
      {"lock file a dangling link",
       [&](const std::string& d) {
         mkdir((d + "/_xlk").c_str(), 0777);
         EXPECT_EQ(symlink((elsewhere + "/made").c_str(), (d + "/_xlk/f").c_str()), 0);
       },
       "LOCK ERROR -- Can not read lock file", ELOOP},
      {"lock file a FIFO",
       [](const std::string& d) {
         mkdir((d + "/_xlk").c_str(), 0777);
         mkfifo((d + "/_xlk/f").c_str(), 0644);
       },
       "LOCK ERROR -- Can not read lock file", EINVAL},
      {"lock file a directory",
       [](const std::string& d) {
         mkdir((d + "/_xlk").c_str(), 0777);
         mkdir((d + "/_xlk/f").c_str(), 0777);
       },
       "LOCK ERROR -- Can not read lock file", EINVAL},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = dir / std::to_string(i++);
    mkdir(d.c_str(), 0755);
    c.setup(d);
    errno = 0;
    const char* r = dolock((d + "/f").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.result);
    EXPECT_EQ(errno, c.err);
    // Not lockable: the read goes on without a lock, and says why.
    EXPECT_EQ(lockchk((d + "/f").c_str()), TRUE);
    EXPECT_NE(lockwhy, "");
    EXPECT_EQ(numlocks, 0);
    EXPECT_EQ(get(elsewhere + "/f"), "precious\n");
    EXPECT_FALSE(files::exists(elsewhere + "/new"));
    EXPECT_FALSE(files::exists(elsewhere + "/made"));
  }
}

TEST_F(Lock, ReleaseRemovesNothingThroughALinkedLockDirectory) {
  mkdir((dir / "elsewhere").c_str(), 0755);
  put(dir / "elsewhere/f", "precious\n");
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  // The lock directory is swapped for a link while the lock is held.
  ASSERT_EQ(unlink((dir / "_xlk/f").c_str()), 0);
  ASSERT_EQ(rmdir((dir / "_xlk").c_str()), 0);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "_xlk").c_str()), 0);
  EXPECT_EQ(lockrel(), FALSE);
  EXPECT_STREQ(lastmesg, "could not remove lock file - Not a directory");
  EXPECT_EQ(get(dir / "elsewhere/f"), "precious\n");
}

TEST_F(Lock, HolderIsReadFromTheStartOfAHugeLockFile) {
  mkdir((dir / "_xlk").c_str(), 0777);
  // One megabyte on one line: the user is cut to a lock line.
  put(dir / "_xlk/f", std::string(1 << 20, 'u'));
  EXPECT_EQ(std::string(dolock((dir / "f").c_str())), std::string(128, 'u'));
  // A megabyte of lines: the three first ones.
  std::string many = "bob\nhost\nWed Jun 30 21:49:08 1993\n";
  while (many.size() < (1 << 20)) many += "more lines of nothing in particular\n";
  put(dir / "_xlk/f", many);
  EXPECT_STREQ(dolock((dir / "f").c_str()), "bob@host at Wed Jun 30 21:49:08 1993");
}

TEST_F(Lock, SameFileIsLockedOnce) {
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  // Gone from under us: this process still counts it as held.
  unlink((dir / "_xlk/f").c_str());
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  EXPECT_EQ(numlocks, 1);
  EXPECT_FALSE(files::exists(dir / "_xlk/f"));
}

TEST_F(Lock, TableHolds256AndReleaseRemovesEverything) {
  for (int i = 0; i < NLOCKS; ++i) ASSERT_EQ(lockchk((dir / std::to_string(i)).c_str()), TRUE) << i;
  EXPECT_EQ(lockchk((dir / "one-more").c_str()), TRUE);  // read, not locked
  EXPECT_EQ(lockwhy, "Lock table full");
  EXPECT_FALSE(files::exists(dir / "_xlk/one-more"));
  // A name already held is still fine.
  EXPECT_EQ(lockchk((dir / "7").c_str()), TRUE);

  EXPECT_EQ(lockrel(), TRUE);
  EXPECT_EQ(numlocks, 0);
  EXPECT_FALSE(files::exists(dir / "_xlk"));
}

TEST_F(Lock, ReleaseGoesOnPastAFailure) {
  ASSERT_EQ(lockchk((dir / "a").c_str()), TRUE);
  ASSERT_EQ(lockchk((dir / "b").c_str()), TRUE);
  unlink((dir / "_xlk/a").c_str());
  EXPECT_EQ(lockrel(), FALSE);
  EXPECT_STREQ(lastmesg, "could not remove lock file - No such file or directory");
  EXPECT_FALSE(files::exists(dir / "_xlk"));  // b went, and the directory with it
  EXPECT_EQ(numlocks, 0);
}

TEST_F(Lock, AnotherLockKeepsTheDirectory) {
  mkdir((dir / "_xlk").c_str(), 0777);
  put(dir / "_xlk/theirs", "bob\n");
  ASSERT_EQ(lockchk((dir / "mine").c_str()), TRUE);
  EXPECT_EQ(lockrel(), TRUE);
  EXPECT_EQ(get(dir / "_xlk/theirs"), "bob\n");
}

TEST_F(Lock, RelativeNamesAndColons) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(lockchk("notes.txt"), TRUE);
  EXPECT_TRUE(files::exists(dir / "_xlk/notes.txt"));
  // A colon is part of the name, not a drive.
  ASSERT_EQ(lockchk("a:b"), TRUE);
  EXPECT_TRUE(files::exists(dir / "_xlk/a:b"));
  EXPECT_EQ(lockrel(), TRUE);
}

// While the other lives its lock is held; once it is gone its lock is
// stale and taken over.
TEST_F(Lock, TwoProcessesSeeEachOthersLocks) {
  const std::string mine = dir / "parents";
  const std::string theirs = dir / "childs";
  ASSERT_EQ(lockchk(mine.c_str()), TRUE);
  int fds[2], hold[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    close(hold[1]);
    setenv("USER", "child", 1);
    std::string out = lockchk(theirs.c_str()) == TRUE ? "locked\n" : "failed\n";
    const char* holder = dolock(mine.c_str());
    out += holder ? holder : "(none)";
    [[maybe_unused]] ssize_t w = write(fds[1], out.data(), out.size());
    close(fds[1]);
    char c;
    [[maybe_unused]] ssize_t r = read(hold[0], &c, 1);  // alive until the parent has looked
    _exit(0);  // leaves its lock behind, as an editor that is killed does
  }
  close(fds[1]);
  close(hold[0]);
  std::string out;
  char buf[256];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(r));
  close(fds[0]);
  EXPECT_EQ(out.substr(0, out.find(" at ")), "locked\nalice@" + hostname());
  const char* holder = dolock(theirs.c_str());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(std::string(holder).substr(0, 6 + hostname().size() + 4), "child@" + hostname() + " at ");
  close(hold[1]);
  waitpid(pid, nullptr, 0);
  // Ours was not taken away by the child's look at it.
  EXPECT_EQ(split(get(mine.substr(0, mine.rfind('/')) + "/_xlk/parents"))[0], "alice");
  // The child is gone: its lock is taken over.
  EXPECT_EQ(dolock(theirs.c_str()), nullptr);
  EXPECT_EQ(lockstale.substr(0, 11), "child from ");
}

// ---------------------------------------------------------------- in the editor

class LockEditor : public ::testing::Test {
 protected:
  void SetUp() override { setenv("USER", "alice", 1); }
  files::TempDir dir;
};

// Held by another: n reads the file in VIEW mode, the abort key abandons
// the read (the buffer stays unread and no save goes over the file), and y
// reads it for editing without taking the lock.
TEST_F(LockEditor, HeldByAnotherAsks) {
  const std::string bob = "bob\nWed Jun 30 21:49:08 1993\n";
  const std::string question = "File in use by bob at Wed Jun 30 21:49:08 1993, overide? [y/n]?";
  mkdir((dir / "_xlk").c_str(), 0777);
  for (const char* name : {"f", "g"}) {
    put(dir / name, "text\n");
    put(dir / (std::string("_xlk/") + name), bob);
  }
  Editor ed;
  ed.keys("^X^F");
  ed.type((dir / "f") + "\r");
  EXPECT_EQ(ed.msg(), question);
  ed.keys("n");
  EXPECT_STREQ(curbp->bname, "f");
  EXPECT_EQ(ed.text(), "text");
  EXPECT_TRUE(curbp->modes & MD_VIEW);
  ed.type("Z");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  curbp->flags |= BF_CHANGED;
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  curbp->flags &= ~BF_CHANGED;

  // Aborted: a buffer that is not the file's text; showing it again asks again.
  ed.keys("^X^F");
  ed.type((dir / "g") + "\r");
  EXPECT_EQ(ed.msg(), question);
  ed.keys("^G");
  Buffer* unread = curbp;
  EXPECT_STREQ(unread->bname, "g");
  EXPECT_FALSE(unread->active);
  ed.type("Z");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[File was not read: not saved over it]");
  EXPECT_EQ(get(dir / "g"), "text\n");
  ed.keys("^X b");
  ed.type("f\r");
  ed.keys("^X b");
  ed.type("g\r");
  EXPECT_EQ(ed.msg(), question);

  // Taken over: read for editing, the lock left to its holder.
  ed.keys("y");
  EXPECT_EQ(ed.msg(), "Discard changes [y/n]?");  // the Z typed into the unread buffer
  ed.keys("y");
  EXPECT_EQ(curbp, unread);
  EXPECT_EQ(ed.text(), "text");
  EXPECT_TRUE(curbp->active);
  EXPECT_FALSE(curbp->modes & MD_VIEW);
  EXPECT_EQ(numlocks, 0);
  ed.keys("^X^C");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(get(dir / "_xlk/f"), bob);
  EXPECT_EQ(get(dir / "_xlk/g"), bob);
}

TEST_F(LockEditor, HolderIsShownSafelyWithinTheMessageLine) {
  mkdir((dir / "_xlk").c_str(), 0777);
  struct Case {
    const char* name;  // also the file's
    std::string contents;
    const char* question;
  };
  const Case cases[] = {
      {"control", "\x1b[2J%s%n\a" "bob\n\x1b]0;t\a\nWed Jun 30 21:49:08 1993\n",
       "File in use by ^[[2J%s%n^Gbob@^[]0;t^G at Wed Jun 30 21:49:08, overide? [y/n]?"},
      {"long",
       std::string(300, 'u') + "\n" + std::string(300, 'h') + "\nWed Jun 30 21:49:08 1993\n",
       "File in use by uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu, overide? [y/n]?"},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(dir / c.name, "text\n");
    put(dir / ("_xlk/" + std::string(c.name)), c.contents);
    ed.keys("^X^F");
    ed.type((dir / c.name) + "\r");
    EXPECT_EQ(ed.msg(), c.question);
    EXPECT_EQ(fake::counters().out_of_bounds, 0);
    ed.keys("n");
  }
}

TEST_F(LockEditor, ExitReleasesTheLocks) {
  put(dir / "f", "text\n");
  Editor ed;
  ed.keys("^X^F");
  ed.type((dir / "f") + "\r");
  EXPECT_TRUE(files::exists(dir / "_xlk/f"));
  // A second buffer on the same file is not asked about.
  ed.keys("^X^R");
  ed.type((dir / "f") + "\r");
  EXPECT_EQ(ed.msg(), "[Read 1 line]");
  ed.keys("^X^F");
  ed.type((dir / "new") + "\r");  // a new file is locked too
  EXPECT_TRUE(files::exists(dir / "_xlk/new"));
  ed.keys("^X^C");
  EXPECT_TRUE(ed.finished());
  EXPECT_FALSE(files::exists(dir / "_xlk"));
}

// The file named on the command line is held by another session's lock:
// whatever the answer, a typed character and a save never replace the
// file with the nearly empty buffer.
struct HeldCase {
  const char* name;
  const char* answer;
  const char* saved;  // the message after Z and a save
  bool changed;       // the file took the Z
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldAtStart : public LockEditor, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldAtStart, NoAnswerLosesTheFile) {
  const HeldCase& c = GetParam();
  const std::string old = "line one\nline two\nline three\n";
  put(dir / "f.txt", old);
  mkdir((dir / "_xlk").c_str(), 0777);
  put(dir / "_xlk/f.txt", "bob\nWed Jun 30 21:49:08 1993\n");
  Editor ed(24, 80, {dir / "f.txt"});
  EXPECT_EQ(ed.msg(), "File in use by bob at Wed Jun 30 21:49:08 1993, overide? [y/n]?");
  ed.keys(c.answer);
  ed.type("Z");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), c.saved);
  EXPECT_EQ(get(dir / "f.txt"), c.changed ? "Z" + old : old);
}

INSTANTIATE_TEST_SUITE_P(
    LockEditor, HeldAtStart,
    ::testing::Values(HeldCase{"no_reads_in_view_mode", "n", "[Key illegal in VIEW mode]", false},
                      HeldCase{"abort_leaves_it_unread", "^G", "[File was not read: not saved over it]",
                               false},
                      HeldCase{"yes_takes_it_over", "y", "[Wrote 3 lines]", true}),
    [](const auto& pi) { return std::string(pi.param.name); });

// A file whose lock cannot be made is read all the same, and the user told
// why; editing and saving it work as with a lock.
struct UnlockableCase {
  const char* name;
  const char* reason;
};

void PrintTo(const UnlockableCase& c, std::ostream* os) { *os << c.name; }

class Unlockable : public LockEditor, public ::testing::WithParamInterface<UnlockableCase> {
 protected:
  // A file holding "kept\n" where its lock cannot be made.
  std::string place(const std::string& name) {
    std::string fname = dir / "w.txt";
    if (name == "lock_directory_is_a_file") {
      put(dir / "_xlk", "");
    } else if (name == "lock_path_too_long") {
      // The file's name has 4094 bytes; its lock directory's would pass
      // the system's limit.
      std::string d = dir.path();
      while (d.size() < 4092) {
        const std::size_t n = std::min<std::size_t>(200, 4092 - d.size() - 1);
        d += '/';
        d.append(n, 'd');
        mkdir(d.c_str(), 0755);
      }
      fname = d + "/w";
    } else {
      fname = dir / "ro/w.txt";
      mkdir((dir / "ro").c_str(), 0755);
    }
    put(fname, "kept\n");
    if (name == "directory_not_writable") chmod((dir / "ro").c_str(), 0555);  // the file stays writable
    return fname;
  }
};

TEST_P(Unlockable, IsReadWithoutALock) {
  const UnlockableCase& c = GetParam();
  if (std::string(c.name) == "directory_not_writable") RUN_UNPRIVILEGED();
  const std::string fname = place(c.name);
  Editor ed(24, 80, {fname});
  EXPECT_EQ(ed.msg(), std::string("[Cannot lock: ") + c.reason + "]");
  EXPECT_EQ(ed.text(), "kept");
  EXPECT_EQ(numlocks, 0);
  ed.type("Z");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_EQ(get(fname), "Zkept\n");
}

INSTANTIATE_TEST_SUITE_P(
    LockEditor, Unlockable,
    ::testing::Values(UnlockableCase{"lock_directory_is_a_file", "Not a directory"},
                      UnlockableCase{"lock_path_too_long", "File name too long"},
                      UnlockableCase{"directory_not_writable", "Permission denied"}),
    [](const auto& pi) { return std::string(pi.param.name); });

}  // namespace
