// Files as other programs leave them: changed on disk since they were read,
// reached by several names, replaced by write-file, copies left by an
// emergency save, files the user may not write.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "exec.h"
#include "file.h"
#include "files_fixture.h"
#include "fileio.h"
#include "line.h"
#include "main.h"

namespace {

using files::get;
using files::put;

// Give a file a modification time some seconds from now, so that it reads
// as changed (or as newer) whatever the clock's step.
void touch(const std::string& fname, int seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, fname.c_str(), times, 0), 0);
}

class DiskFiles : public ::testing::Test {
 protected:
  files::TempDir dir;
};

// ---------------------------------------------------------------- changed on disk

// The ways another program changes a file; each is seen at the next save.
struct Change {
  const char* name;
  void (*make)(const std::string& fname);
};

const Change changes[] = {
    {"rewritten", [](const std::string& f) { put(f, "theirs, longer\n"); }},
    {"replaced",
     [](const std::string& f) {
       put(f + ".new", "theirs\n");
       ASSERT_EQ(rename((f + ".new").c_str(), f.c_str()), 0);
     }},
    {"touched", [](const std::string& f) { touch(f, 10); }},
    {"removed", [](const std::string& f) { ASSERT_EQ(unlink(f.c_str()), 0); }},
};

TEST_F(DiskFiles, EveryKindOfChangeIsAskedAbout) {
  Editor ed(24, 200);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string f = dir / c.name;
    put(f, "ours\n");
    ask(ed, "^X^F", f);
    ed.type("x");
    c.make(f);
    ed.keys("^X^S");
    EXPECT_EQ(ed.msg(), f + " changed on disk since it was read: save over it [y/n]?");
    ed.keys("y");
    EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
    EXPECT_EQ(get(f), "xours\n");
    // What was written is what the buffer knows now: no second question.
    ed.type("y");
    ed.keys("^X^S");
    EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  }
}

struct Answer {
  const char* keys;
  const char* msg;
  bool saved;
};

TEST_F(DiskFiles, OnlyYesSavesOverAChangedFile) {
  const Answer answers[] = {
      {"y", "[Wrote 1 line]", true},   {"Y", "[Wrote 1 line]", true},   {"n", "[Not saved]", false},
      {"N", "[Not saved]", false},     {"x", "[Not saved]", false},     {"^G", "[Aborted]", false},
  };
  Editor ed(24, 200);
  int i = 0;
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.keys);
    const std::string f = dir / ("f" + std::to_string(++i));
    put(f, "ours\n");
    ask(ed, "^X^F", f);
    ed.type("x");
    put(f, "theirs, longer\n");
    ed.keys("^X^S");
    ed.keys(a.keys);
    EXPECT_EQ(ed.msg(), a.msg);
    EXPECT_EQ(get(f), a.saved ? "xours\n" : "theirs, longer\n");
    EXPECT_EQ((curbp->flags & BF_CHANGED) == 0, a.saved);
  }
}

TEST_F(DiskFiles, CommandLinesAndAutomaticSavesDoNotWriteOverAChangedFile) {
  const std::string f = dir / "f";
  put(f, "ours\n");
  Editor ed(24, 200);
  ask(ed, "^X^F", f);
  ed.type("x");
  put(f, "theirs, longer\n");
  EXPECT_EQ(docmd("save-file"), FALSE);
  EXPECT_EQ(std::string(lastmesg), "[" + f + " changed on disk: not saved]");
  EXPECT_EQ(get(f), "theirs, longer\n");

  // Typing in ASAVE mode comes to a save that asks nothing and writes nothing.
  curbp->modes |= MD_ASAVE;
  gasave = gacount = 2;
  ed.type("ab");
  EXPECT_EQ(ed.msg(), "[" + f + " changed on disk: not saved automatically]");
  EXPECT_EQ(get(f), "theirs, longer\n");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
}

TEST_F(DiskFiles, TheEditorsOwnWritesAreNotChanges) {
  const std::string f = dir / "f";
  put(f, "one\n");
  Editor ed(24, 200);
  ask(ed, "^X^F", f);
  // A safe save renames a new file into the old one's place; a save in
  // place (the file has a second link) keeps the file: neither asks next time.
  for (int i = 0; i < 2; ++i) {
    ed.type("s");
    ed.keys("^X^S");
    EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  }
  ASSERT_EQ(link(f.c_str(), (dir / "link").c_str()), 0);
  ed.type("p");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  ed.type("q");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_EQ(get(f), "sspqone\n");

  // write-file onto the buffer's own file asks neither question; onto it
  // changed on disk, the question of a save.
  ask(ed, "^X^W", f);
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  put(f, "theirs, longer\n");
  ed.type("w");
  ask(ed, "^X^W", f);
  EXPECT_EQ(ed.msg(), f + " changed on disk since it was read: save over it [y/n]?");
  ed.keys("n");
  EXPECT_EQ(ed.msg(), "[Not saved]");
}

TEST_F(DiskFiles, ABufferShownAgainSaysItsFileChangedOnce) {
  const std::string a = dir / "a";
  put(a, "a\n");
  put(dir / "b", "b\n");
  Editor ed;
  ask(ed, "^X^F", a);
  ask(ed, "^X^F", dir / "b");
  put(a, "a changed\n");
  ed.keys("^X B a RET");
  EXPECT_EQ(ed.msg(), "[" + a + " changed on disk]");
  ed.keys("^X B b RET");
  ask(ed, "^X^F", a);
  EXPECT_EQ(ed.msg(), "[Old buffer]");  // said once
  // Read again, the buffer is the file's as it is now.
  ask(ed, "^X^R", a);
  EXPECT_EQ(ed.text(), "a changed");
  ed.type("x");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
}

// ---------------------------------------------------------------- one file, one buffer

TEST_F(DiskFiles, AFileByAnotherNameIsItsOldBuffer) {
  mkdir((dir / "sub").c_str(), 0755);
  put(dir / "sub/f", "text\n");
  ASSERT_EQ(symlink((dir / "sub/f").c_str(), (dir / "symlink").c_str()), 0);
  ASSERT_EQ(link((dir / "sub/f").c_str(), (dir / "hardlink").c_str()), 0);
  const std::string names[] = {dir / "sub/../sub/f", dir / "sub/./f", dir / "symlink",
                               dir / "hardlink"};
  Editor ed;
  ask(ed, "^X^F", dir / "sub/f");
  Buffer* bp = curbp;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ed.keys("^X B m a i n RET");
    ask(ed, "^X^F", name);
    EXPECT_EQ(ed.msg(), "[Old buffer]");
    EXPECT_EQ(curbp, bp);
    EXPECT_EQ(bfind("f0", FALSE, 0), nullptr);
    // read-file shows it too, rather than reading it a second time.
    ed.keys("^X B m a i n RET");
    ask(ed, "^X^R", name);
    EXPECT_EQ(curbp, bp);
    EXPECT_EQ(ed.text(), "text");
    EXPECT_EQ(Editor::text(bfind("main", FALSE, 0)), "");
  }
}

// ---------------------------------------------------------------- write-file

TEST_F(DiskFiles, WriteFileAsksBeforeReplacingAnotherFile) {
  const Answer answers[] = {
      {"y", "[Wrote 1 line]", true},   {"Y", "[Wrote 1 line]", true},   {"n", "[Not written]", false},
      {"N", "[Not written]", false},   {"x", "[Not written]", false},   {"^G", "[Aborted]", false},
  };
  Editor ed(24, 200);
  ed.set_text("mine");
  int i = 0;
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.keys);
    const std::string other = dir / ("other" + std::to_string(++i));
    const std::string was = curbp->fname;
    put(other, "someone's\n");
    ask(ed, "^X^W", other);
    EXPECT_EQ(ed.msg(), "File " + other + " exists: overwrite [y/n]?");
    ed.keys(a.keys);
    EXPECT_EQ(ed.msg(), a.msg);
    EXPECT_EQ(get(other), a.saved ? "mine\n" : "someone's\n");
    EXPECT_EQ(std::string(curbp->fname), a.saved ? other : was);
  }
}

TEST_F(DiskFiles, WriteFileAsksNothingForANewFileOrUnderACommandLine) {
  Editor ed;
  ed.set_text("mine");
  ask(ed, "^X^W", dir / "new");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  put(dir / "other", "someone's\n");
  EXPECT_EQ(docmd(("write-file " + (dir / "other")).c_str()), TRUE);
  EXPECT_EQ(get(dir / "other"), "mine\n");
}

// ---------------------------------------------------------------- at the read

TEST_F(DiskFiles, ANewerEmergencyCopyIsNamedAfterTheRead) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> copies;  // name after the file's, seconds from now
    const char* home;                                // a copy in the home directory, or null
    bool there;                                      // the file is there
    const char* newest;                              // the copy named, or null
  };
  const Case cases[] = {
      {"none", {}, nullptr, true, nullptr},
      {"older", {{".save", -100}}, nullptr, true, nullptr},
      {"newer", {{".save", 100}}, nullptr, true, ".save"},
      {"the newest of several", {{".save", 100}, {".save.1", 300}, {".save.2", 200}}, nullptr, true,
       ".save.1"},
      {"not a copy", {{".saved", 100}, {".save.x", 100}, {".save.", 100}}, nullptr, true, nullptr},
      {"in the home directory", {{".save", 100}}, ".save.4", true, "home"},
      {"of a file that is gone", {{".save", -100}}, nullptr, false, ".save"},
  };
  Editor ed(24, 200);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = dir / std::to_string(++i);
    const std::string base = "notes" + std::to_string(i);  // a buffer name of its own
    const std::string f = d + "/" + base;
    const std::string home = d + "/home";
    mkdir(d.c_str(), 0755);
    mkdir(home.c_str(), 0755);
    setenv("HOME", home.c_str(), 1);
    if (c.there) {
      put(f, "text\n");
      touch(f, 0);
    }
    for (const auto& [suffix, seconds] : c.copies) {
      put(f + suffix, "copy\n");
      touch(f + suffix, seconds);
    }
    if (c.home) {
      put(home + "/" + base + c.home, "copy\n");
      touch(home + "/" + base + c.home, 500);
    }
    ask(ed, "^X^F", f);
    const std::string named = !c.newest                          ? ""
                              : std::string(c.newest) == "home" ? home + "/" + base + c.home
                                                                : f + c.newest;
    EXPECT_EQ(ed.msg(), named.empty() ? std::string(c.there ? "[Read 1 line]" : "[New file]")
                                      : "[Emergency copy " + named + " is newer than " + f + "]");
  }
}

// Root may write any file: it stands as another user for the while.
class NotRoot {
 public:
  NotRoot() : was_(files::root()) {
    if (was_) {
      EXPECT_EQ(seteuid(65534), 0);
    }
  }
  ~NotRoot() {
    if (was_) {
      EXPECT_EQ(seteuid(0), 0);
      // The change of user made the process one that cannot be traced,
      // which the leak checker must.
      prctl(PR_SET_DUMPABLE, 1);
    }
  }
  NotRoot(const NotRoot&) = delete;
  NotRoot& operator=(const NotRoot&) = delete;

 private:
  bool was_;  // root: another user stands in
};

TEST_F(DiskFiles, AFileThatCannotBeWrittenSaysSoWhenRead) {
  chmod(dir.path().c_str(), 0777);  // its lock can be made
  put(dir / "ro", "one\ntwo\nthree\n");
  chmod((dir / "ro").c_str(), 0444);
  put(dir / "rw", "one\n");
  chmod((dir / "rw").c_str(), 0666);
  mkdir((dir / "first").c_str(), 0755);
  put(dir / "first/f", "");
  // No journal: its directory would be root's, refused by another user.
  // The first read says so; the others are free to speak.
  put(dir / "state", "");
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  Editor ed;
  ask(ed, "^X^F", dir / "first/f");
  {
    NotRoot user;
    ask(ed, "^X^F", dir / "ro");
    EXPECT_EQ(ed.msg(), "[Read 3 lines, read-only]");
    ask(ed, "^X^F", dir / "rw");
    EXPECT_EQ(ed.msg(), "[Read 1 line]");
  }
}

}  // namespace
