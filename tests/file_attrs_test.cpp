// Saving keeps what a file carries besides its text: extended attributes,
// ACLs, owner and group, inode flags; and a pipe, socket or device is never
// replaced by a plain file.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <set>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "file.h"
#include "files_fixture.h"
#include "fileio.h"
#include "main.h"

namespace {

using files::get;
using files::listdir;
using files::put;

constexpr uid_t NOBODY = 65534;

// A command line: nothing is asked there.
void run(Editor& ed, const std::string& line) { ed.keys("M-^X").type(line + "\r"); }

bool setattr(const std::string& fn, const char* name, const std::string& value) {
  return setxattr(fn.c_str(), name, value.data(), value.size(), 0) == 0;
}

// The attribute's value, or "(none)".
std::string attr(const std::string& fn, const char* name) {
  char buf[256];
  const ssize_t n = getxattr(fn.c_str(), name, buf, sizeof buf);
  return n < 0 ? "(none)" : std::string(buf, static_cast<std::size_t>(n));
}

bool setacl(const std::string& fn, acl_type_t type, const char* text) {
  acl_t acl = acl_from_text(text);
  if (!acl) return false;
  const bool ok = acl_set_file(fn.c_str(), type, acl) == 0;
  acl_free(acl);
  return ok;
}

// The access ACL with numeric ids, one entry a line.
std::string acl(const std::string& fn) {
  acl_t a = acl_get_file(fn.c_str(), ACL_TYPE_ACCESS);
  if (!a) return "(none)";
  char* text = acl_to_any_text(a, nullptr, '\n', TEXT_NUMERIC_IDS);
  std::string s = text ? text : "";
  acl_free(text);
  acl_free(a);
  return s;
}

bool hasentry(const std::string& fn, const std::string& entry) {
  return acl(fn).find(entry) != std::string::npos;
}

int getflags(const std::string& fn) {
  int flags = 0;
  const int fd = ::open(fn.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) ::close(fd);
  return flags;
}

// Turn inode flags on or off; false where the file system or the
// privileges do not allow it.
bool setflags(const std::string& fn, int flags, bool on) {
  int now = getflags(fn);
  if (now < 0) return false;
  now = on ? now | flags : now & ~flags;
  const int fd = ::open(fn.c_str(), O_RDONLY | O_NONBLOCK);
  const bool ok = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

struct Attrs : ::testing::Test {
  files::TempDir dir;
  void SetUp() override {
    const std::string probe = dir / "probe";
    put(probe, "");
    const bool xattrs = setattr(probe, "user.probe", "1");
    const bool acls = setacl(probe, ACL_TYPE_ACCESS, "u::rw-,u:65534:r--,g::r--,m::r--,o::---");
    ::unlink(probe.c_str());
    if (!xattrs) GTEST_SKIP() << "the file system under " << dir.path() << " has no user extended attributes";
    if (!acls) GTEST_SKIP() << "the file system under " << dir.path() << " has no ACLs";
  }
  void TearDown() override { noattrs = {}; }

  // "old\n" with an attribute of the user's and, as root, one of the
  // trusted namespace (as security labels are), an ACL entry for nobody
  // and, as root, nobody as owner.
  void dress(const std::string& fn) {
    put(fn, "old\n");
    ASSERT_TRUE(setattr(fn, "user.tag", "keepme"));
    if (files::root()) {
      ASSERT_TRUE(setattr(fn, "trusted.label", "system_u"));
      ASSERT_EQ(chown(fn.c_str(), NOBODY, NOBODY), 0);
    }
    ASSERT_TRUE(setacl(fn, ACL_TYPE_ACCESS, "u::rw-,u:65534:r--,g::r--,m::r--,o::---"));
  }
  void dressed(const std::string& fn) {
    EXPECT_EQ(attr(fn, "user.tag"), "keepme");
    EXPECT_TRUE(hasentry(fn, "user:65534:r--")) << acl(fn);
    struct stat st;
    ASSERT_EQ(stat(fn.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (files::root()) {
      EXPECT_EQ(attr(fn, "trusted.label"), "system_u");
      EXPECT_EQ(st.st_uid, NOBODY);
      EXPECT_EQ(st.st_gid, NOBODY);
    }
  }
};

// Every way a save goes over an existing file: replaced by a new one, in
// place for a second link, through a symbolic link, and write-file onto
// another file.
TEST_F(Attrs, SurviveEverySave) {
  struct Case {
    const char* name;
    bool replaced;  // a new file takes the old one's place
  };
  // The scratch buffer is written first, before a file is found.
  const Case cases[] = {{"written", true}, {"replaced", true}, {"linked", false}, {"symlink", true}};
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = dir / c.name;
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string fn = sub + "/" + c.name;
    dress(fn);
    const ino_t before = files::inode(fn);
    const std::string name = c.name;
    if (name == "written") {
      ed.type("new old");
      run(ed, "write-file " + fn);
    } else {
      std::string opened = fn;
      if (name == "linked") {
        ASSERT_EQ(link(fn.c_str(), (sub + "/g").c_str()), 0);
      }
      if (name == "symlink") {
        opened = sub + "/l";
        ASSERT_EQ(symlink(c.name, opened.c_str()), 0);
      }
      ask(ed, "^X^F", opened);
      ed.type("new ");
      ed.keys("^X^S");
    }
    EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
    EXPECT_EQ(get(fn), "new old\n");
    EXPECT_EQ(files::inode(fn) != before, c.replaced);
    dressed(fn);
    std::set<std::string> left{c.name};
    if (name == "linked") left.insert("g");
    if (name == "symlink") left.insert("l");
    EXPECT_EQ(listdir(sub), left);  // no temporary left
  }
}

// The directory's default ACL is for files made new, not for one that
// replaces a file without it.
TEST_F(Attrs, DefaultAclOfTheDirectoryGoesOnlyToNewFiles) {
  put(dir / "old", "old\n");
  ASSERT_TRUE(setacl(dir.path(), ACL_TYPE_DEFAULT, "u::rwx,u:65534:r-x,g::r-x,m::r-x,o::r-x"));
  Editor ed;
  ed.type("made");
  run(ed, "write-file " + dir / "new");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_TRUE(hasentry(dir / "new", "user:65534:r")) << acl(dir / "new");
  EXPECT_EQ(attr(dir / "new", "user.tag"), "(none)");

  ask(ed, "^X^F", dir / "old");
  ed.type("new ");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "old"), "new old\n");
  EXPECT_FALSE(hasentry(dir / "old", "user:65534")) << acl(dir / "old");
}

// What a new file cannot be given leaves the old file where it is: the
// text goes into it in place, and the user is told the first time.
TEST_F(Attrs, WhatCannotBeGivenIsKeptByWritingInPlace) {
  struct Case {
    const char* name;
    NoAttrs refusal;  // dir is filled in
  };
  const Case cases[] = {{"attribute", {"", "user.tag", false}}, {"owner", {"", "", true}}};
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the privilege the owner is always the user's own.
    if (c.refusal.owner && !files::root()) continue;
    const std::string sub = dir / c.name;
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string fn = sub + "/" + c.name;
    dress(fn);
    const ino_t before = files::inode(fn);
    ask(ed, "^X^F", fn);
    noattrs = c.refusal;
    noattrs.dir = sub + "/";
    ed.type("new ");
    ed.keys("^X^S");
    EXPECT_EQ(std::string(lastmesg), "[" + fn + ": written in place to keep its attributes]");
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(get(fn), "new old\n");
    EXPECT_EQ(files::inode(fn), before);
    dressed(fn);
    EXPECT_EQ(listdir(sub), std::set<std::string>{c.name});

    ed.type("newer ");
    ed.keys("^X^S");
    EXPECT_EQ(ed.msg(), "[Wrote 1 line]");  // told once
    EXPECT_EQ(get(fn), "new newer old\n");
    EXPECT_EQ(files::inode(fn), before);
    noattrs = {};
  }
}

// Append-only and immutable files cannot be replaced and are not written
// over: the save fails and says why. Other flags go to the new file.
TEST_F(Attrs, InodeFlagsAreKeptOrTheSaveFails) {
  struct Case {
    const char* name;
    int flag;
    bool saved;
  };
  const Case cases[] = {
      {"nodump", FS_NODUMP_FL, true},
      {"append-only", FS_APPEND_FL, false},
      {"immutable", FS_IMMUTABLE_FL, false},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fn = dir / c.name;
    put(fn, "old\n");
    if (!setflags(fn, c.flag, true)) {
      std::printf("[  SKIPPED ] the %s flag cannot be set on %s\n", c.name, dir.path().c_str());
      continue;
    }
    ask(ed, "^X^F", fn);
    ed.type("new ");
    ed.keys("^X^S");
    const bool kept = getflags(fn) >= 0 && (getflags(fn) & c.flag);
    setflags(fn, c.flag, false);  // so that the directory can go
    EXPECT_TRUE(kept);
    if (c.saved) {
      EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
      EXPECT_EQ(get(fn), "new old\n");
    } else {
      EXPECT_EQ(std::string(lastmesg), "Cannot open file for writing: " + fn + ": Operation not permitted");
      EXPECT_EQ(get(fn), "old\n");
      EXPECT_TRUE(curbp->flags & BF_CHANGED);
    }
  }
  std::set<std::string> names;
  for (const Case& c : cases) names.insert(c.name);
  EXPECT_EQ(listdir(dir.path()), names);
}

// The emergency copy takes what it can of the file's attributes, and is
// made all the same when it cannot take them.
TEST_F(Attrs, EmergencyCopyTakesTheAttributesItCan) {
  const std::string fn = dir / "f";
  dress(fn);
  Editor ed;
  ask(ed, "^X^F", fn);
  ed.type("new ");
  std::string report;
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(get(fn + ".save"), "new old\n");
  dressed(fn + ".save");

  noattrs = {dir.path() + "/", "user.tag", true};
  report.clear();
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(report, fn + " saved as " + fn + ".save.1\n");
  EXPECT_EQ(get(fn + ".save.1"), "new old\n");
  EXPECT_EQ(attr(fn + ".save.1", "user.tag"), "(none)");
  EXPECT_TRUE(hasentry(fn + ".save.1", "user:65534:r--"));
}

// ---------------------------------------------------------------- not plain files

class NotPlain : public ::testing::Test {
 protected:
  files::TempDir dir;
};

std::string notplain(const std::string& fn) { return "[" + fn + " is not a regular file: not saved over it]"; }

TEST_F(NotPlain, BufferReadFromAFifoIsNotSavedOverIt) {
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { put(fifo, "from the pipe\n"); });
  Editor ed;
  ask(ed, "^X^F", fifo);
  writer.join();
  EXPECT_EQ(ed.text(), "from the pipe");
  ed.type("more ");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), notplain(fifo));
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  run(ed, "write-file " + dir / "kept");  // to another name it goes
  EXPECT_EQ(get(dir / "kept"), "more from the pipe\n");
}

// A buffer given the name of a socket or a device is refused the same way.
TEST_F(NotPlain, SocketsAndDevicesAreNotSavedOver) {
  const std::string sock = dir / "sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Editor ed;
  for (const std::string& fn : {sock, std::string("/dev/null")}) {
    SCOPED_TRACE(fn);
    ed.keys("^XN");
    ed.type(fn + "\r");
    ed.type("text");
    ed.keys("^X^S");
    EXPECT_EQ(ed.msg(), notplain(fn));
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
  }
  ::close(fd);
  struct stat st;
  ASSERT_EQ(lstat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

}  // namespace
