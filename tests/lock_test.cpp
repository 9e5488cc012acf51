// Lock files: what a lock holds, who is named as its holder, the errors,
// the table limit, and two processes that see each other's locks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "lock.h"
#include "main.h"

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

TEST_F(Lock, LockFileHoldsUserHostAndTime) {
  setenv("HOST", "box", 1);
  ASSERT_EQ(lockchk((dir / "f").c_str()), TRUE);
  auto l = split(get(dir / "_xlk/f"));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "alice");
  EXPECT_EQ(l[1], "box");
  expect_timeline(l[2]);

  unsetenv("HOST");
  unsetenv("USER");
  ASSERT_EQ(lockchk((dir / "g").c_str()), TRUE);
  l = split(get(dir / "_xlk/g"));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "<unknown>");
  expect_timeline(l[1]);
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
  EXPECT_EQ(lockchk((dir / "nodir/f").c_str()), ABORT);
  EXPECT_STREQ(lastmesg, "LOCK ERROR -- Path not found - No such file or directory");
  EXPECT_EQ(numlocks, 0);

  if (!files::root()) {
    mkdir((dir / "ro").c_str(), 0555);
    EXPECT_EQ(lockchk((dir / "ro/f").c_str()), ABORT);
    EXPECT_STREQ(lastmesg, "LOCK ERROR -- Permission Denied - Permission denied");
  }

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
    EXPECT_EQ(lockchk((d + "/f").c_str()), ABORT);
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
  EXPECT_EQ(lockchk((dir / "one-more").c_str()), ABORT);
  EXPECT_STREQ(lastmesg, "LOCK ERROR: Lock table full");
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

TEST_F(Lock, TwoProcessesSeeEachOthersLocks) {
  const std::string mine = dir / "parents";
  const std::string theirs = dir / "childs";
  ASSERT_EQ(lockchk(mine.c_str()), TRUE);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    setenv("USER", "child", 1);
    std::string out = lockchk(theirs.c_str()) == TRUE ? "locked\n" : "failed\n";
    const char* holder = dolock(mine.c_str());
    out += holder ? holder : "(none)";
    [[maybe_unused]] ssize_t w = write(fds[1], out.data(), out.size());
    _exit(0);  // leaves its lock behind, as a running editor would
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(r));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(out.substr(0, out.find(" at ")), "locked\nalice");
  const char* holder = dolock(theirs.c_str());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(std::string(holder).substr(0, 9), "child at ");
  // Ours was not taken away by the child's look at it.
  EXPECT_EQ(split(get(mine.substr(0, mine.rfind('/')) + "/_xlk/parents"))[0], "alice");
}

// ---------------------------------------------------------------- in the editor

class LockEditor : public ::testing::Test {
 protected:
  void SetUp() override { setenv("USER", "alice", 1); }
  files::TempDir dir;
};

TEST_F(LockEditor, HeldByAnotherAsksAndNoAbandonsTheRead) {
  put(dir / "f", "text\n");
  mkdir((dir / "_xlk").c_str(), 0777);
  put(dir / "_xlk/f", "bob\nWed Jun 30 21:49:08 1993\n");
  Editor ed;
  ed.keys("^X^F");
  ed.type((dir / "f") + "\r");
  EXPECT_EQ(ed.msg(), "File in use by bob at Wed Jun 30 21:49:08 1993, overide? [y/n]?");
  ed.keys("n");
  EXPECT_STREQ(curbp->bname, "f");
  EXPECT_EQ(ed.text(), "");

  // read-file leaves the buffer as it was; yes reads and takes no lock.
  ed.type("kept");
  ed.keys("^X^R");
  ed.type((dir / "f") + "\r");
  ed.keys("n");
  EXPECT_EQ(ed.text(), "kept");
  curbp->flags &= ~BF_CHANGED;
  ed.keys("^X^R");
  ed.type((dir / "f") + "\r");
  ed.keys("y");
  EXPECT_EQ(ed.text(), "text");
  EXPECT_EQ(numlocks, 0);
  ed.keys("^X^C");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(get(dir / "_xlk/f"), "bob\nWed Jun 30 21:49:08 1993\n");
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

}  // namespace
