// The file commands on real files: what is read, what lands on disk, the
// messages, and the failures that must leave every file as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "exec.h"
#include "fake_term.h"
#include "file.h"
#include "files_fixture.h"
#include "fileio.h"
#include "line.h"
#include "lock.h"
#include "main.h"
#include "random.h"
#include "unprivileged.h"
#include "window.h"

namespace {

using files::get;
using files::listdir;
using files::put;

std::string lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + " " + std::string(i % 37, 'x') + "\n";
  return s;
}

// The framework builds a new fixture for each test, so no test sees the files of another. The
// editor is a local of the test body and is therefore destroyed before the directory it worked in.
class FileCmd : public ::testing::Test {
 protected:
  files::TempDir dir;
};

// ---------------------------------------------------------------- reading

struct CountCase {
  // Serves as trace label, file name and expected buffer name at once. The names must differ,
  // since a second file with the same last part would bring up the question for a buffer name.
  const char* name;
  std::string bytes;
  const char* msg;
};

// A final newline ends a line and does not open another, so "x\n" counts as one. The message uses
// the singular for zero as well as for one.
TEST_F(FileCmd, ReadCountMessages) {
  const CountCase cases[] = {
      {"empty", "", "[Read 0 line]"},
      {"one", "x\n", "[Read 1 line]"},
      {"twelve", lines(12), "[Read 12 lines]"},
      {"twenty thousand", lines(20000), "[Read 20000 lines]"},
  };
  Editor ed;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    put(dir / c.name, c.bytes);
    ask(ed, "^X^F", dir / c.name);
    EXPECT_EQ(ed.msg(), c.msg);
    EXPECT_EQ(std::string(curbp->fname), dir / c.name);
    EXPECT_STREQ(curbp->bname, c.name);
  }
}

// The carriage return in "a\rb" is kept because it does not stand before the newline; the CRLF
// test below shows that one in that place is dropped on reading.
TEST_F(FileCmd, FilesSaveBackByteForByte) {
  // Read, change nothing but the flag, save: the bytes on disk are the same.
  const std::pair<const char*, std::string> cases[] = {
      {"text", "first\n\tindented\n\nlast line\n"},
      {"long", lines(20000)},
      {"high bytes", "caf\xc3\xa9\n\xff\x01\x7f\n"},
      {"carriage return inside", "a\rb\n"},
  };
  Editor ed;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    put(dir / name, bytes);
    ask(ed, "^X^F", dir / name);
    // Saving an unchanged buffer succeeds without writing, so without this flag the comparison
    // would only look at the bytes that put() had left there.
    curbp->flags |= BF_CHANGED;
    ed.keys("^X^S");
    EXPECT_EQ(get(dir / name), bytes);
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
  }
}

TEST_F(FileCmd, EditAndSave) {
  put(dir / "notes", "alpha\nbeta\n");
  Editor ed;
  ask(ed, "^X^F", dir / "notes");
  EXPECT_EQ(ed.text(), "alpha\nbeta");
  // Finding a file leaves the point at the start of its text, so the typed characters land in
  // front of "alpha".
  ed.type("> ");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 2 lines]");
  EXPECT_EQ(get(dir / "notes"), "> alpha\nbeta\n");
  EXPECT_EQ(listdir(dir.path()), std::set<std::string>{"notes"});  // no temporary left
}

// A long line read from a file takes the first keys typed into it where it
// is: none of its text is copied to make room.
TEST_F(FileCmd, ALongLineReadTakesKeysWithoutMoving) {
  const std::string longline(300000, 'a');
  put(dir / "long", "short\n" + longline + "\nend\n");
  Editor ed;
  ask(ed, "^X^F", dir / "long");
  ed.keys("^N ^E");
  const Line* before = curwp->dotline;
  ed.type("xyz");
  EXPECT_EQ(curwp->dotline, before);
  EXPECT_EQ(ed.text(), "short\n" + longline + "xyz\nend");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "long"), "short\n" + longline + "xyz\nend\n");
}

// Files saved unchanged in their text come back byte for byte: the line
// ends they had (LF, CR LF, a mix, none after the last line) and every
// byte value, a CR that is text included.
struct RoundTrip {
  const char* name;
  std::string bytes;
  std::string text;  // the buffer's lines, joined with '\n'
  bool crlf;         // the buffer is in CRLF mode
  const char* msg;
};

TEST_F(FileCmd, FilesRoundTripByteForByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string binary("\x00\x01\x02\n\x00\x00zz\xff", 10);
  const RoundTrip cases[] = {
      {"lf", "one\ntwo\n", "one\ntwo", false, "[Read 2 lines]"},
      {"crlf", "one\r\ntwo\r\n", "one\ntwo", true, "[Read 2 lines]"},
      {"crlf, last line without an end", "one\r\ntwo", "one\ntwo", true, "[Read 2 lines]"},
      {"crlf, last line ends in a lone CR", "one\r\ntwo\r", "one\ntwo\r", true, "[Read 2 lines]"},
      {"crlf, a CR that is text before the end", "a\r\r\nb\r\n", "a\r\nb", true, "[Read 2 lines]"},
      {"mixed: the CRs are text", "one\r\ntwo\nthree\r\n", "one\r\ntwo\nthree\r", false, "[Read 3 lines]"},
      {"no final newline", "abc", "abc", false, "[Read 1 line]"},
      {"lines, the last without an end", "a\nb", "a\nb", false, "[Read 2 lines]"},
      {"no LF at all: CRs are text", "a\rb\r", "a\rb\r", false, "[Read 1 line]"},
      {"an empty last line", "a\n\n", "a\n", false, "[Read 2 lines]"},
      {"binary", binary, binary, false, "[Read 2 lines]"},
      {"every byte value", all, all, false, "[Read 2 lines]"},
  };
  Editor ed;
  int n = 0;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = dir / "f";
    f += std::to_string(++n);
    put(f, c.bytes);
    ask(ed, "^X^F", f);
    EXPECT_EQ(ed.msg(), c.msg);
    EXPECT_EQ(ed.text(), c.text);
    EXPECT_EQ((curbp->modes & MD_CRLF) != 0, c.crlf);
    curbp->flags |= BF_CHANGED;
    ed.keys("^X^S");
    EXPECT_EQ(get(f), c.bytes);
  }
}

// A file's line ends are a mode of its buffer: shown, switched with the
// mode commands (which make the buffer one to save), given to new files by
// the global mode; a $lterm set goes before them all.
TEST_F(FileCmd, CrlfIsAModeOfTheBuffer) {
  put(dir / "dos", "one\r\ntwo\r\n");
  put(dir / "unix", "one\ntwo\n");
  Editor ed;
  ask(ed, "^X^F", dir / "dos");
  EXPECT_NE(ed.row(22).find("(CRLF)"), std::string::npos) << ed.row(22);
  ed.keys("^X^M");
  ed.type("crlf\r");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "dos"), "one\ntwo\n");

  ask(ed, "^X^F", dir / "unix");
  EXPECT_FALSE(curbp->modes & MD_CRLF);
  ed.keys("^XM");
  ed.type("crlf\r");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "unix"), "one\r\ntwo\r\n");

  // New files take the global line ends; files that are there, their own.
  ed.keys("M-M");
  ed.type("crlf\r");
  ask(ed, "^X^F", dir / "fresh");
  EXPECT_TRUE(curbp->modes & MD_CRLF);
  ed.type("new");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "fresh"), "new\r\n");
  put(dir / "unix2", "lf\n");
  ask(ed, "^X^F", dir / "unix2");
  EXPECT_FALSE(curbp->modes & MD_CRLF);

  std::strcpy(lterm, "\n\n");
  ask(ed, "^X^F", dir / "fresh");
  curbp->flags |= BF_CHANGED;
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "fresh"), "new\n\n");
  lterm[0] = 0;
}

// A file inserted brings its lines, not its line ends: those are the
// buffer's.
TEST_F(FileCmd, InsertedFilesTakeTheBuffersLineEnds) {
  put(dir / "dos", "d1\r\nd2\r\n");
  put(dir / "unix", "u1\nu2\r\n");
  Editor ed;
  ask(ed, "^X^F", dir / "unix");
  ask(ed, "^X^I", dir / "dos");
  EXPECT_EQ(ed.text(), "d1\nd2\nu1\nu2\r");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "unix"), "d1\nd2\nu1\nu2\r\n");
}

// The last line of a file without a line end is written without one, as
// long as it is the last: a line added after it is the last one then, and
// a final newline is an empty line added at the end.
TEST_F(FileCmd, NoLineEndAfterTheLastLine) {
  put(dir / "f", "a\nb");
  Editor ed;
  ask(ed, "^X^F", dir / "f");
  EXPECT_TRUE(curbp->flags & BF_NOEOL);
  ed.keys("M-< ^N ^E RET");
  ed.type("c");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "f"), "a\nb\nc");
  ed.keys("^E RET ^X^S");
  EXPECT_EQ(get(dir / "f"), "a\nb\nc\n");
  // Read again, the file has a line end after each line.
  ask(ed, "^X^R", dir / "f");
  EXPECT_FALSE(curbp->flags & BF_NOEOL);
}

TEST_F(FileCmd, ALineAtTheLimitEndsTheRead) {
  put(dir / "f", "short\n" + std::string(250, 'x') + "\nafter\n");
  fflinemax = 100;
  Editor ed;
  ask(ed, "^X^F", dir / "f");
  EXPECT_EQ(ed.msg(), "[LINE TOO LONG, Read 2 lines]");
  EXPECT_EQ(ed.text(), "short\n" + std::string(100, 'x'));
  EXPECT_TRUE(curbp->flags & BF_TRUNCATED);
  fflinemax = MAXLINE;
}

// An endless device stops at the abort key, keeping what it gave.
TEST_F(FileCmd, AnEndlessDeviceStopsAtTheAbortKey) {
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  Editor ed;
  ed.keys("^X^F");
  ed.type(dir / "zero" + "\r\x07");  // the abort key waits while the file is read
  EXPECT_EQ(ed.msg(), "[Aborted, read 1 line]");
  EXPECT_TRUE(curbp->flags & BF_TRUNCATED);
  ASSERT_NE(lforw(curbp->header), curbp->header);
  EXPECT_GT(llength(lforw(curbp->header)), 0);
  EXPECT_EQ(lgetc(lforw(curbp->header), 0), 0);
}

TEST_F(FileCmd, MissingFileIsNewAndSavingCreatesIt) {
  Editor ed;
  ask(ed, "^X^F", dir / "fresh");
  EXPECT_EQ(ed.msg(), "[New file]");
  EXPECT_EQ(ed.text(), "");
  // The buffer takes the name although nothing was read, which is how the later save knows where
  // to create the file.
  EXPECT_EQ(std::string(curbp->fname), dir / "fresh");
  ed.type("hello");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_EQ(get(dir / "fresh"), "hello\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
}

TEST_F(FileCmd, DirectoryNamedAsAFileIsNotANewFile) {
  mkdir((dir / "sub").c_str(), 0755);
  put(dir / "sub/inside", "keep\n");
  Editor ed;
  ask(ed, "^X^F", dir / "sub");
  EXPECT_EQ(ed.msg(), "Cannot read file: Is a directory");
  // This flag records that the text in the buffer is not the text of the file. It is what
  // separates this case from a new file, whose buffer may be saved.
  EXPECT_TRUE(curbp->flags & BF_TRUNCATED);
  EXPECT_FALSE(curbp->active);  // not passed off as the file
  // A save is refused: the buffer does not hold the file's text.
  ed.type("text");
  // The typed text has set the changed flag. An unchanged buffer would count as saved without a
  // write, and the refusal would not be seen.
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[File was not read: not saved over it]");
  EXPECT_EQ(ed.text(), "text");
  EXPECT_EQ(get(dir / "sub/inside"), "keep\n");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
}

TEST_F(FileCmd, UnreadableFileIsNotANewFile) {
  RUN_UNPRIVILEGED();
  put(dir / "secret", "private\n");
  chmod((dir / "secret").c_str(), 0);
  Editor ed;
  ask(ed, "^X^F", dir / "secret");
  EXPECT_EQ(ed.msg(), "Cannot read file: Permission denied");
  EXPECT_TRUE(curbp->flags & BF_TRUNCATED);
  ed.type("x");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[File was not read: not saved over it]");
  chmod((dir / "secret").c_str(), 0600);
  EXPECT_EQ(get(dir / "secret"), "private\n");
}

TEST_F(FileCmd, MissingDirectoryInAPath) {
  Editor ed;
  ask(ed, "^X^V", dir / "nodir/f");  // viewing takes no lock
  EXPECT_EQ(ed.msg(), "[New file]");
  curbp->modes &= ~MD_VIEW;
  ed.type("text");
  ed.keys("^X^S");
  EXPECT_EQ(std::string(lastmesg), "Cannot open file for writing: " + (dir / "nodir/f") + ": directory " +
                                       (dir / "nodir") + " does not exist");
  EXPECT_EQ(ed.text(), "text");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
}

TEST_F(FileCmd, FindInMissingDirectoryIsNewWithoutALock) {
  Editor ed;
  ask(ed, "^X^F", dir / "nodir/f");
  // Nothing to lock: no file can be there.
  EXPECT_EQ(ed.msg(), "[New file]");
  EXPECT_FALSE(files::exists(dir / "nodir"));
  EXPECT_EQ(std::string(curbp->fname), dir / "nodir/f");
  EXPECT_TRUE(curbp->active);
}

TEST_F(FileCmd, FileVanishesBetweenReadAndSave) {
  put(dir / "gone", "a\nb\n");
  Editor ed;
  ask(ed, "^X^F", dir / "gone");
  unlink((dir / "gone").c_str());
  ed.type("x");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), (dir / "gone") + " changed on disk since it was read: save over it [y/n]?");
  ed.keys("y");
  EXPECT_EQ(ed.msg(), "[Wrote 2 lines]");
  EXPECT_EQ(get(dir / "gone"), "xa\nb\n");
}

TEST_F(FileCmd, FindSameFileAgainIsTheOldBuffer) {
  put(dir / "f", "x\n");
  Editor ed;
  ask(ed, "^X^F", dir / "f");
  // The pointer is kept to prove that the second find returns the same buffer object, not another
  // one with equal text.
  Buffer* bp = curbp;
  ed.type("y");
  ask(ed, "^X^F", dir / "f");
  EXPECT_EQ(ed.msg(), "[Old buffer]");
  EXPECT_EQ(curbp, bp);
  EXPECT_EQ(ed.text(), "yx");  // not read again
}

TEST_F(FileCmd, InvisibleBufferOfTheFileIsNotTaken) {
  put(dir / "f", "x\n");
  Editor ed;
  ask(ed, "^X^F", dir / "f");
  Buffer* first = curbp;
  ed.keys("^X^F");
  ed.type("\r");  // the default: the current file name
  EXPECT_EQ(ed.msg(), "[Old buffer]");
  // The lookup by file name passes over invisible buffers, so the next find starts a new buffer.
  // The hidden one still owns the name "f", which is why "f0" is offered.
  first->flags |= BF_INVISIBLE;
  ask(ed, "^X^F", dir / "f");
  EXPECT_EQ(ed.msg(), "Buffer name: [f0]:");
  ed.type("\r");
  EXPECT_NE(curbp, first);
  EXPECT_STREQ(curbp->bname, "f0");
}

TEST_F(FileCmd, BufferNameInUseIsAskedFor) {
  mkdir((dir / "a").c_str(), 0755);
  mkdir((dir / "b").c_str(), 0755);
  put(dir / "a/notes", "a\n");
  put(dir / "b/notes", "b\n");
  put(dir / "c", "c\n");
  Editor ed;
  ask(ed, "^X^F", dir / "a/notes");
  ask(ed, "^X^F", dir / "b/notes");
  EXPECT_EQ(ed.msg(), "Buffer name: [notes0]:");
  ed.type("\r");
  EXPECT_STREQ(curbp->bname, "notes0");
  EXPECT_EQ(ed.text(), "b");

  // A typed name in use is made unique and asked about again.
  put(dir / "notes", "c\n");
  ask(ed, "^X^F", dir / "notes");
  EXPECT_EQ(ed.msg(), "Buffer name: [notes1]:");
  ed.type("notes0\r");
  EXPECT_EQ(ed.msg(), "Buffer name: [notes1]:");
  ed.type("mine\r");
  EXPECT_STREQ(curbp->bname, "mine");

  // A typed name too long for a buffer name is refused, never cut.
  put(dir / "d", "d\n");
  ask(ed, "^X^F", dir / "a/notes");  // back to an old buffer
  bfind("d", TRUE, 0);
  ask(ed, "^X^F", dir / "d");
  EXPECT_EQ(ed.msg(), "Buffer name: [d0]:");
  ed.type(std::string(32, 'd') + "\r");
  EXPECT_EQ(ed.msg(), "%Buffer name too long");
  EXPECT_EQ(bfind(std::string(31, 'd').c_str(), FALSE, 0), nullptr);

  // While a command line runs, the unique name is taken without a question.
  mkdir((dir / "e").c_str(), 0755);
  put(dir / "e/notes", "e\n");
  clexec = TRUE;
  getfile((dir / "e/notes").c_str(), FALSE);
  clexec = FALSE;
  EXPECT_STREQ(curbp->bname, "notes1");
}

TEST_F(FileCmd, BufferNamesFromFileNames) {
  struct Case {
    const char* fname;
    const char* bname;
  };
  // Trailing slashes are skipped before the last part is taken, and a name of slashes alone
  // becomes "/". A semicolon and what follows it are dropped. The long name has 36 characters and
  // is cut to 31, that is 26 letters and five digits.
  const Case cases[] = {
      {"/usr/src/notes", "notes"},
      {"data.txt;3", "data.txt"},
      {"dir/", "dir"},
      {"/a/dir//", "dir"},
      {"/", "/"},
      {"//", "/"},
      {"dir;2/", "dir"},
      {"a:b\\c", "a:b\\c"},
      {"/x/abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
  };
  for (const Case& c : cases) {
    char bname[NBUFN];
    const char* last = makename(bname, c.fname);
    EXPECT_STREQ(bname, c.bname) << c.fname;
    // The returned pointer gives the text after the last slash, untouched by the rules for the
    // buffer name: empty for "dir/", and still "data.txt;3" where the buffer is "data.txt".
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole name is expected.
    EXPECT_EQ(std::string(last), std::string(c.fname).substr(std::string(c.fname).rfind('/') + 1));
  }
}

TEST_F(FileCmd, UniqueNames) {
  Editor ed;
  // ASSERT_NE returns from the function it stands in, so the lambda must return void, and a
  // failure leaves the lambda but not the test.
  auto make = [](const char* name) { ASSERT_NE(bfind(name, TRUE, 0), nullptr); };
  // notes, notes0 .. notes9 in use: the next is notes90.
  make("notes");
  char name[NBUFN];
  for (int i = 0; i < 10; ++i) {
    // unqname() rewrites its argument in place, so each round starts again from the plain name.
    std::strcpy(name, "notes");
    unqname(name);
    EXPECT_EQ(std::string(name), "notes" + std::to_string(i));
    make(name);
  }
  std::strcpy(name, "notes");
  unqname(name);
  // Once "notes9" is taken the number does not turn into 10: another digit is put behind the 9,
  // which gives "notes90".
  EXPECT_STREQ(name, "notes90");

  // A full name counts up in its last places, staying within 31.
  const std::string full(31, 'n');
  make(full.c_str());
  std::vector<std::string> seen;
  for (int i = 0; i < 12; ++i) {
    // There is no room to append, so digits replace the last letters. The first ten names keep 30
    // n's and one digit; the eleventh needs two digits and keeps 29 n's before "10". The length
    // stays 31 throughout.
    std::strcpy(name, full.c_str());
    unqname(name);
    EXPECT_EQ(std::strlen(name), 31u);
    EXPECT_EQ(bfind(name, FALSE, 0), nullptr);
    seen.push_back(name);
    make(name);
  }
  EXPECT_EQ(seen[0], std::string(30, 'n') + "0");
  EXPECT_EQ(seen[9], std::string(30, 'n') + "9");
  EXPECT_EQ(seen[10], std::string(29, 'n') + "10");
  EXPECT_EQ(seen[11], std::string(29, 'n') + "11");
}

// ---------------------------------------------------------------- saving

TEST_F(FileCmd, SafeSaveReplacesInOneStepAndKeepsTheMode) {
  put(dir / "report", "old\n");
  chmod((dir / "report").c_str(), 0640);
  // The inode number tells the two ways of saving apart: a new file moved over the name has
  // another inode, while a write in place keeps the old one.
  ino_t before = files::inode(dir / "report");
  Editor ed;
  ask(ed, "^X^F", dir / "report");
  ed.type("new ");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "report"), "new old\n");
  EXPECT_NE(files::inode(dir / "report"), before);  // a new file took its place
  struct stat st;
  ASSERT_EQ(stat((dir / "report").c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions. The replacement is a new file,
  // so it has the mode 0640 only because the save gives it the old file's mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(listdir(dir.path()), std::set<std::string>{"report"});
}

TEST_F(FileCmd, WithoutSafeSaveTheFileIsWrittenInPlace) {
  put(dir / "f", "old\n");
  ino_t before = files::inode(dir / "f");
  Editor ed;
  // With this setting off the text is written into the existing file, which the unchanged inode
  // below confirms.
  ssave = FALSE;
  ask(ed, "^X^F", dir / "f");
  ed.type("x");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "f"), "xold\n");
  EXPECT_EQ(files::inode(dir / "f"), before);
}

TEST_F(FileCmd, SymbolicLinkIsSavedThrough) {
  mkdir((dir / "real").c_str(), 0755);
  put(dir / "real/target", "old\n");
  // The link's text is relative and is resolved from the directory that holds the link, not from
  // the working directory. The save has to follow it the same way to reach real/target.
  ASSERT_EQ(symlink("real/target", (dir / "link").c_str()), 0);
  Editor ed;
  ask(ed, "^X^F", dir / "link");
  ed.type("new ");
  ed.keys("^X^S");
  struct stat st;
  // lstat() looks at the link itself. stat() would follow it and report a regular file even if the
  // link had been replaced.
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(get(dir / "real/target"), "new old\n");
  EXPECT_EQ(listdir(dir / "real"), std::set<std::string>{"target"});
}

TEST_F(FileCmd, HardLinkedFileIsWrittenInPlace) {
  put(dir / "one", "old\n");
  // Moving a new file over "one" would leave "two" with the old inode and the old text. A link
  // count above one therefore calls for writing in place, so that both names show the new text.
  ASSERT_EQ(link((dir / "one").c_str(), (dir / "two").c_str()), 0);
  Editor ed;
  ask(ed, "^X^F", dir / "one");
  ed.type("new ");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "one"), "new old\n");
  EXPECT_EQ(get(dir / "two"), "new old\n");
  EXPECT_EQ(files::inode(dir / "one"), files::inode(dir / "two"));
}

TEST_F(FileCmd, WritingToAPipeGoesStraightThrough) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string got;
  // Opening a pipe for writing blocks until something opens it for reading, so the reader must be
  // running before the write command. It must be joined before "got" is examined, since the thread
  // is still filling it until then.
  std::thread reader([&] { got = get(dir / "pipe"); });
  Editor ed;
  ed.set_text("through\nthe pipe");
  ask(ed, "^X^W", dir / "pipe");
  reader.join();
  EXPECT_EQ(ed.msg(), "[Wrote 2 lines]");
  EXPECT_EQ(got, "through\nthe pipe\n");
}

// A FIFO that no one reads is waited for with the keyboard heard: the abort
// key ends the write, and the buffer keeps its file.
TEST_F(FileCmd, WritingToAPipeNoOneReadsStopsAtTheAbortKey) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  Editor ed;
  ed.set_text("unread");
  const std::string was = curbp->fname;
  ed.keys("^X^W");
  ed.type(dir / "pipe" + "\r\x07");  // the abort key waits while the open does
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(std::string(curbp->fname), was);
}

TEST_F(FileCmd, UnwritableDirectoryIsWrittenInPlace) {
  RUN_UNPRIVILEGED();
  mkdir((dir / "ro").c_str(), 0755);
  put(dir / "ro/f", "old\n");
  Editor ed;
  ask(ed, "^X^V", dir / "ro/f");
  curbp->modes &= ~MD_VIEW;
  chmod((dir / "ro").c_str(), 0555);
  ino_t before = files::inode(dir / "ro/f");
  ed.type("new ");
  ed.keys("^X^S");
  EXPECT_EQ(get(dir / "ro/f"), "new old\n");
  EXPECT_EQ(files::inode(dir / "ro/f"), before);
}

TEST_F(FileCmd, ReadOnlyFileIsNotReplaced) {
  RUN_UNPRIVILEGED();
  put(dir / "f", "old\n");
  chmod((dir / "f").c_str(), 0444);
  Editor ed;
  ask(ed, "^X^F", dir / "f");
  ed.type("new ");
  ed.keys("^X^S");
  EXPECT_EQ(std::string(lastmesg), "Cannot open file for writing: " + (dir / "f") + ": Permission denied");
  EXPECT_EQ(get(dir / "f"), "old\n");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
}

// Writes that run out of room half way, each in a child with a small
// file-size limit (the system's own calls fail, reservation included). No
// file is left half done, and the message names the file, the reason and
// what became of the file.
struct LimitCase {
  const char* name;
  const char* keys;     // the write; the file is "f" (a second link "g" for in_place)
  bool existing;        // "f" holds the old text before
  const char* outcome;  // the end of the message
};

// The test framework finds this function by its name and argument type and prints the case by name
// instead of as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class WriteLimit : public ::testing::TestWithParam<LimitCase> {
 protected:
  files::TempDir dir;
};

TEST_P(WriteLimit, LeavesNoFileHalfDone) {
  const LimitCase& c = GetParam();
  // Fifty of these lines come to 1198 bytes, under the 4096-byte limit, so the old text fits while
  // the new text of 20000 characters does not.
  const std::string old = lines(50);
  const std::string fname = dir / "f";
  if (c.existing) put(fname, old);
  if (std::string(c.name) == "in_place") {
    // A second name forces the save to write in place, where a failure could damage the only copy
    // of the text.
    ASSERT_EQ(link(fname.c_str(), (dir / "g").c_str()), 0);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The limit applies to a whole process, and a lowered hard limit cannot be raised again without
  // privilege, so the write happens in a child that reports back through the pipe.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // By default this signal kills a process that exceeds the limit. When it is ignored, the write
    // fails with EFBIG instead, which is the "File too large" in the expected message.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &rl);
    std::string report;
    {
      // The inner block destroys the editor before _exit(), which runs no destructors. What the
      // report needs is copied out while the editor still exists.
      Editor ed;
      ed.set_text(std::string(20000, 'z'));  // far more than the limit lets through
      curbp->flags |= BF_CHANGED;
      // The name is set directly because finding the file would replace the large text with the
      // file's own. ^X^S then has a target, while the write and append commands ask for theirs.
      std::strcpy(curbp->fname, fname.c_str());
      ed.keys(c.keys);
      if (std::string(c.keys) != "^X^S") ed.type(fname + "\r");
      report = std::string(lastmesg) + "\n" + ((curbp->flags & BF_CHANGED) ? "changed" : "saved");
    }
    [[maybe_unused]] ssize_t w = write(fds[1], report.data(), report.size());
    // Leaves at once, so that the child neither runs the test framework's exit work nor flushes
    // output buffers copied from the parent.
    _exit(0);
  }
  // The parent must give up its own write end. As long as it is open, the read loop below would
  // not see the end of the data and would wait for ever.
  close(fds[1]);
  std::string report;
  char buf[512];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(r));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(report, "Cannot write file: " + fname + ": File too large; " + c.outcome + "\nchanged");
  if (c.existing) EXPECT_EQ(get(fname), old);
  else EXPECT_FALSE(files::exists(fname));
  // Starts from both names and removes those that the case does not have: "in_place" leaves f and
  // g, "safe_save" leaves f alone, and "write_new" leaves nothing.
  std::set<std::string> left = {"f", "g"};
  if (!c.existing) left.erase("f");
  if (std::string(c.name) != "in_place") left.erase("g");
  EXPECT_EQ(listdir(dir.path()), left);  // no temporary or backup stays
}

const LimitCase limit_cases[] = {
    {"safe_save",  "^X^S", true,  "the file is unchanged"},
    {"in_place",   "^X^S", true,  "the file is unchanged"},
    {"write_new",  "^X^W", false, "no file was made"},
    {"append",     "^X^A", true,  "the file is unchanged"},
    {"append_new", "^X^A", false, "no file was made"},
};

// The function turns each case name into part of the test's name, so those names may hold only
// letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(FileCmd, WriteLimit, ::testing::ValuesIn(limit_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST_F(FileCmd, SaveRules) {
  Editor ed;
  // Unchanged: success without a message, the file untouched.
  put(dir / "f", "x\n");
  ask(ed, "^X^F", dir / "f");
  struct stat before;
  stat((dir / "f").c_str(), &before);
  // Puts a known text in the message line. If the save said anything at all, it would overwrite
  // it.
  mlwrite("mark");
  ed.keys("^X^S");
  EXPECT_STREQ(lastmesg, "mark");
  // A save that replaced the file would have given it a new inode even with equal text, so this
  // shows that nothing was written.
  EXPECT_EQ(files::inode(dir / "f"), before.st_ino);

  // No file name after change-file-name with an empty reply.
  ed.keys("^XN");
  ed.type("\r");
  EXPECT_EQ(std::string(curbp->fname), "");
  ed.type("y");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "No file name");

  // A narrowed buffer asks.
  ed.keys("^XN");
  ed.type((dir / "f") + "\r");
  // The flag alone is enough to bring up the question, so no hidden lines are set up. The answer n
  // leaves the file as it was, and y writes the "y" typed above in front of the old text.
  curbp->flags |= BF_NARROWED;
  ed.keys("^X^S n");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(get(dir / "f"), "x\n");
  ed.keys("^X^S y");
  EXPECT_EQ(get(dir / "f"), "yx\n");
  // The file holds only the visible text: the buffer stays changed, so
  // leaving asks instead of losing the hidden lines.
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  curbp->flags &= ~BF_NARROWED;

  // VIEW mode refuses.
  curbp->modes |= MD_VIEW;
  curbp->flags |= BF_CHANGED;
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
}

TEST_F(FileCmd, WriteAndAppend) {
  put(dir / "log", "first\n");
  Editor ed;
  ask(ed, "^X^F", dir / "f");
  ed.type("text");
  ask(ed, "^X^A", dir / "log");
  EXPECT_EQ(get(dir / "log"), "first\ntext\n");
  EXPECT_EQ(std::string(curbp->fname), dir / "f");  // the name stays
  // Its own file is not written: leaving still asks.
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  ed.keys("^X^C");
  EXPECT_EQ(ed.msg(), "Modified buffers exist. Leave anyway [y/n]?");
  ed.keys("n");

  ed.keys("^A");
  ed.type("more ");
  ask(ed, "^X^W", dir / "copy");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_EQ(get(dir / "copy"), "more text\n");
  EXPECT_EQ(std::string(curbp->fname), dir / "copy");
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
  EXPECT_FALSE(files::exists(dir / "f"));
}

TEST_F(FileCmd, RestrictedModeRefusesFileCommands) {
  Editor ed;
  restflag = TRUE;
  // Each command is refused before it asks for a name. Were a prompt left open, the next key
  // sequence would be taken as its reply.
  for (const char* key : {"^X^F", "^X^V", "^X^R", "^X^I", "^X^W", "^X^A", "^XN"}) {
    ed.keys(key);
    EXPECT_EQ(ed.msg(), "[That command is RESTRICTED]") << key;
  }
}

TEST_F(FileCmd, FileNameTooLongIsRefusedNotCut) {
  Editor ed;
  std::string longname = dir.path() + "/" + std::string(NFILEN, 'a');
  ed.keys("^XN");
  ed.type(longname + "\r");
  EXPECT_EQ(ed.msg(), "%File name too long");
  EXPECT_EQ(std::string(curbp->fname), "");
  // readin() and writeout() are called directly here: the limit holds in them too, not just at the
  // prompt.
  EXPECT_EQ(readin(longname.c_str(), FALSE), FALSE);
  EXPECT_EQ(writeout(longname.c_str(), "w"), FALSE);
  EXPECT_EQ(ed.msg(), "%File name too long");

  // The longest name that fits is kept whole.
  std::string fits = "/" + std::string(NFILEN - 2, 'b');
  ed.keys("^XN");
  ed.type(fits + "\r");
  EXPECT_EQ(std::string(curbp->fname), fits);
}

TEST_F(FileCmd, ViewFileSetsViewMode) {
  put(dir / "f", "x\n");
  Editor ed;
  ask(ed, "^X^V", dir / "f");
  EXPECT_TRUE(curbp->modes & MD_VIEW);
  EXPECT_FALSE(files::exists(dir / "_xlk"));  // viewing takes no lock
  ed.keys("^X^I");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  ed.keys("^XN");
  ed.type((dir / "f") + "\r");
  // Changing the file name also ends VIEW mode, even when the name given is the same as before.
  EXPECT_FALSE(curbp->modes & MD_VIEW);
}

TEST_F(FileCmd, ReadFileReplacesTheCurrentBuffer) {
  put(dir / "a", "a1\na2\n");
  put(dir / "b", "b1\n");
  Editor ed;
  ask(ed, "^X^F", dir / "a");
  Buffer* bp = curbp;
  ed.type("changed ");
  // The name is asked for first and the changes are questioned afterwards. The answer n must leave
  // the text alone; y reads the new file into the same buffer object and gives it the new name.
  ask(ed, "^X^R", dir / "b");
  EXPECT_EQ(ed.msg(), "Discard changes [y/n]?");
  ed.keys("n");
  EXPECT_EQ(ed.text(), "changed a1\na2");
  ask(ed, "^X^R", dir / "b");
  ed.keys("y");
  EXPECT_EQ(curbp, bp);
  EXPECT_EQ(ed.text(), "b1");
  EXPECT_EQ(std::string(curbp->fname), dir / "b");
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
}

// ---------------------------------------------------------------- inserting

TEST_F(FileCmd, InsertFileAboveThePointLine) {
  put(dir / "three", "i1\ni2\ni3\n");
  Editor ed;
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) text += '\n';
    text += "line";
    text += std::to_string(i);
  }
  ed.set_text(text);
  Line* line10 = curwp->dotline;
  for (int i = 1; i < 10; ++i) line10 = lforw(line10);
  Line* line3 = lforw(lforw(lforw(curbp->header)));
  curwp->markline[1] = line3;
  curwp->markoff[1] = 2;
  curwp->dotline = line10;
  curwp->dotoff = 3;

  ask(ed, "^X^I", dir / "three");
  EXPECT_EQ(ed.msg(), "[Inserted 3 lines]");
  EXPECT_EQ(ed.line(), 13);
  EXPECT_EQ(curwp->dotline, line10);
  EXPECT_EQ(ed.offset(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ltext(curwp->markline[0])), 2), "i1");
  EXPECT_EQ(getlinenum(curbp, curwp->markline[0]), 10);
  EXPECT_EQ(curwp->markline[1], line3);  // other marks stay on their text
  EXPECT_EQ(curwp->markoff[1], 2);
  EXPECT_TRUE(curbp->flags & BF_CHANGED);

  yankflag = TRUE;
  ask(ed, "^X^I", dir / "three");
  EXPECT_EQ(ed.line(), 13);  // the start of the first inserted line
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ltext(curwp->dotline)), 2), "i1");
}

TEST_F(FileCmd, InsertRedrawsEveryWindowOnTheBuffer) {
  put(dir / "one", "inserted\n");
  Editor ed;
  ed.set_text("a\nb");
  ASSERT_EQ(splitwind(FALSE, 0), TRUE);
  // The flags are cleared first so that a hard redraw request seen afterwards must come from the
  // insert. ifile() is called directly, so the flags are read right after it and not after a whole
  // command.
  for (Window* wp = wheadp; wp; wp = wp->next) wp->flags = 0;
  ASSERT_EQ(ifile((dir / "one").c_str()), TRUE);
  for (Window* wp = wheadp; wp; wp = wp->next) EXPECT_TRUE(wp->flags & WF_HARD);
}

TEST_F(FileCmd, InsertMissingFile) {
  Editor ed;
  ask(ed, "^X^I", dir / "missing");
  // Inserting needs text to insert, so a missing file is an error here, where finding one would
  // start a new file.
  EXPECT_EQ(ed.msg(), "[No such file]");
  EXPECT_EQ(ed.text(), "");
}

// ---------------------------------------------------------------- the directory list

TEST_F(FileCmd, ShowFilesListsTheDirectory) {
  mkdir((dir / "sub").c_str(), 0755);
  put(dir / "f", "");
  mkfifo((dir / "pipe").c_str(), 0644);
  Editor ed;
  // Puts the command on a function key so that the test can run it from the keyboard, prompt
  // included.
  bindkey(KF_FUNCTION | '9', showfiles);
  ed.keys("FN9");
  EXPECT_EQ(ed.msg(), "Directory to show:");
  ed.type(dir.path() + "/\r");
  Buffer* list = bfind("File List", FALSE, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->flags & BF_INVISIBLE);
  std::set<std::string> names;
  // The lines form a ring through the header, so the walk ends when it comes back there. Line text
  // is not ended by a NUL, which is why each string is built with its length.
  for (Line* lp = lforw(list->header); lp != list->header; lp = lforw(lp))
    names.insert(std::string(reinterpret_cast<char*>(ltext(lp)), llength(lp)));
  const std::string d = dir.path() + "/";
  // Directories carry a slash at the end, "." and ".." are listed as well, and the pipe is left
  // out because it is neither a file nor a directory.
  EXPECT_EQ(names, (std::set<std::string>{d + "./", d + "../", d + "f", d + "sub/"}));
  bool shown = false;
  for (const std::string& row : ed.screen()) shown |= row == d + "sub/";
  EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------- leaving

TEST_F(FileCmd, QuickExitSavesEveryChangedBuffer) {
  Editor ed;
  ask(ed, "^X^F", dir / "a");
  ed.type("aa");
  ask(ed, "^X^F", dir / "b");
  ed.type("bb");
  ed.keys("M-Z");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(ed.status(), 0);
  EXPECT_EQ(get(dir / "a"), "aa\n");
  EXPECT_EQ(get(dir / "b"), "bb\n");
}

TEST_F(FileCmd, QuickExitStopsAtAFailedSave) {
  Editor ed;
  // This goes into the starting buffer, which has no file name, so its save is bound to fail.
  ed.type("no file");
  ask(ed, "^X^F", dir / "b");
  Buffer* bp = curbp;
  ed.type("bb");
  ed.keys("M-Z");
  EXPECT_FALSE(ed.finished());
  EXPECT_EQ(ed.msg(), "No file name");
  EXPECT_EQ(curbp, bp);
  EXPECT_EQ(get(dir / "b"), "bb\n");  // in list order: b, then main, which failed
}

TEST_F(FileCmd, AutomaticSaveEveryFewCharacters) {
  Editor ed;
  ask(ed, "^X^F", dir / "auto");
  curbp->modes |= MD_ASAVE;
  // gasave is the interval and gacount the countdown. Two characters leave the count at 1 and
  // nothing on disk; the third brings it to 0, saves, and sets it back to 3, so "def" triggers one
  // more save.
  gasave = gacount = 3;
  ed.type("ab");
  EXPECT_FALSE(files::exists(dir / "auto"));
  ed.type("c");
  EXPECT_EQ(get(dir / "auto"), "abc\n");
  EXPECT_EQ(gacount, 3);
  ed.type("def");
  EXPECT_EQ(get(dir / "auto"), "abcdef\n");
}

// Automatic saving asks no question: what a save would ask about waits for
// the user's own save, and the keys typed go on into the text.
TEST_F(FileCmd, AutomaticSaveAsksNothing) {
  struct Case {
    const char* name;
    int flags;
    int modes;
    const char* why;
  };
  const Case cases[] = {
      {"truncated", BF_TRUNCATED, 0, "is truncated"},
      {"narrowed", BF_NARROWED, 0, "is narrowed"},
      {"crypt_without_a_key", 0, MD_CRYPT, "has no encryption key"},
  };
  Editor ed(24, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = dir / c.name;
    put(f, "text\n");
    ask(ed, "^X^F", f);
    curbp->flags |= c.flags;
    curbp->modes |= c.modes | MD_ASAVE;
    gasave = gacount = 2;
    ed.type("ab");
    EXPECT_EQ(ed.msg(), "[" + f + " " + c.why + ": not saved automatically]");
    ed.type("y");
    EXPECT_EQ(ed.text(), "abytext");
    EXPECT_EQ(get(f), "text\n");
  }
}

TEST_F(FileCmd, EmergencySaveWritesBesideEachChangedFile) {
  mkdir((dir / "home").c_str(), 0755);
  mkdir((dir / "gone").c_str(), 0755);
  // The home directory is the second choice for an emergency copy, used when the place beside the
  // file cannot take one. The variable must point into the test's directory, or copies could land
  // in the real home.
  setenv("HOME", (dir / "home").c_str(), 1);
  put(dir / "taken.save", "someone's\n");
  Editor ed;
  // Builds a changed buffer straight from its parts, so no file is read and no lock is taken. The
  // single line is linked to the header in both directions, which makes a ring of one line.
  auto make = [&](const char* bname, const std::string& fname, const char* text, int flags) {
    Buffer* bp = bfind(bname, TRUE, 0);
    std::strcpy(bp->fname, fname.c_str());
    Line* lp = lalloc(static_cast<int>(std::strlen(text)));
    std::memcpy(ltext(lp), text, std::strlen(text));
    lp->prev = lp->next = bp->header;
    bp->header->next = bp->header->prev = lp;
    bp->flags |= flags;
    return bp;
  };
  make("a", dir / "a", "text a", BF_CHANGED);
  make("taken", dir / "taken", "text t", BF_CHANGED);
  make("away", dir / "gone/away", "text g", BF_CHANGED);
  make("same", dir / "same", "unchanged", 0);
  make("hidden", dir / "hidden", "invisible", BF_CHANGED | BF_INVISIBLE);
  Buffer* nar = make("nar", dir / "nar", "middle", BF_CHANGED | BF_NARROWED);
  // The hidden parts are plain chains that end in a null pointer, unlike the ring of visible
  // lines. The copy must contain the top part, the visible lines and the bottom part in that
  // order.
  nar->hidtop = lalloc(3);
  std::memcpy(ltext(nar->hidtop), "top", 3);
  nar->hidtop->next = nullptr;
  nar->hidbot = lalloc(6);
  std::memcpy(ltext(nar->hidbot), "bottom", 6);
  nar->hidbot->next = nullptr;
  rmdir((dir / "gone").c_str());  // its directory cannot take the save now

  std::string report;
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(get(dir / "a.save"), "text a\n");
  // An existing file of that name is not overwritten: the copy moves on to the next free name,
  // here with ".1" added.
  EXPECT_EQ(get(dir / "taken.save"), "someone's\n");
  EXPECT_EQ(get(dir / "taken.save.1"), "text t\n");
  EXPECT_EQ(get(dir / "home/away.save"), "text g\n");
  EXPECT_EQ(get(dir / "nar.save"), "top\nmiddle\nbottom\n");  // narrowing loses nothing
  EXPECT_FALSE(files::exists(dir / "same.save"));
  EXPECT_FALSE(files::exists(dir / "hidden.save"));
  EXPECT_NE(report.find(dir / "taken" + " saved as " + dir / "taken.save.1"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((dir / "a.save").c_str(), &st), 0);
  // The emergency copy is readable by its owner alone, since its text may be private.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A CRYPT buffer without a key is not put on disk in the clear.
  make("sealed", dir / "sealed", "secret", BF_CHANGED)->modes |= MD_CRYPT;
  report.clear();
  // One changed buffer that could not be saved is enough to make the result FALSE.
  EXPECT_EQ(emergency_save(report), FALSE);
  EXPECT_FALSE(files::exists(dir / "sealed.save"));
}

// The report goes to a terminal: a file name's control bytes are shown,
// never sent.
TEST_F(FileCmd, EmergencyReportShowsControlBytes) {
  const std::string name = dir / "a\x1b]0;title\x07";
  Editor ed;
  ed.set_text("text");
  std::strcpy(curbp->fname, name.c_str());
  curbp->flags |= BF_CHANGED;
  std::string report;
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(report, dir / "a^[]0;title^G saved as " + dir / "a^[]0;title^G.save\n");
  EXPECT_EQ(get(name + ".save"), "text\n");
}

TEST_F(FileCmd, EmergencyExitSavesReleasesLocksAndFails) {
  // In this style the child is a plain fork and shares the directory made by this process. The
  // "threadsafe" style would start the program afresh, and the child would build a fixture of its
  // own.
  GTEST_FLAG_SET(death_test_style, "fast");
  put(dir / "f", "old\n");
  const std::string fname = dir / "f";
  // The block runs in the child, so its editor and buffers vanish with it. What the parent can
  // check is the exit status, the text on standard error and the files left on disk.
  EXPECT_EXIT(
      {
        Editor ed;
        ask(ed, "^X^F", fname);
        ed.type("new ");
        emergency_exit("** Horrible read error occured **");
      },
      ::testing::ExitedWithCode(1), "f saved as .*/f\\.save");  // said on standard error
  EXPECT_EQ(get(dir / "f"), "old\n");
  EXPECT_EQ(get(dir / "f.save"), "new old\n");
  EXPECT_FALSE(files::exists(dir / "_xlk"));
}

// ---------------------------------------------------------------- full disks

class FullDiskTest : public FileCmd {
 protected:
  void SetUp() override {
    mkdir((dir / "full").c_str(), 0755);
    mkdir((dir / "home").c_str(), 0755);
    setenv("HOME", (dir / "home").c_str(), 1);
  }
  // The simulated disk is global, so it is reset even when a test stops half way; otherwise later
  // tests would write to a full disk.
  void TearDown() override { fulldisk = {}; }
};

// A file with a second name is written in place; on a full disk that
// write must not cut it. Where space cannot be reserved, a copy of the old
// text is kept beside it and put back.
TEST_F(FullDiskTest, InPlaceSaveNeverCutsTheFile) {
  struct Case {
    const char* name;
    long long room;  // bytes free after the old file
    bool reserve;    // the file system can reserve space
    bool saved;
    const char* outcome;
  };
  // The save adds 3000 bytes. That is more than 100 or 2500, so the first three cases fail, each
  // in its own way: refused at the reservation, restored from the copy, or stopped because not
  // even the copy fits. With 10000 bytes there is room for the copy and the growth together.
  const Case cases[] = {
      {"reserved", 100, true, false, "No space left on device; the file is unchanged"},
      {"copy_put_back", 2500, false, false, "No space left on device; the file is unchanged"},
      {"no_room_for_a_copy", 100, false, false,
       "No space left on device; no room could be reserved nor a copy kept; the file is unchanged"},
      {"copy_and_room", 10000, false, true, ""},
  };
  const std::string old = lines(60);  // about 2 KB
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one = dir / (std::string("full/") + c.name);
    const std::string two = one + ".link";
    put(one, old);
    ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
    ask(ed, "^X^F", one);
    ed.type(std::string(3000, 'n'));  // the buffer grows by 3 KB
    // The limit is set after the files are made and read and lifted right after the save, so it
    // affects that one write and not the preparation or the checks.
    fulldisk = {dir / "full/", c.room, c.reserve};
    ed.keys("^X^S");
    fulldisk = {};
    if (c.saved) {
      EXPECT_EQ(ed.msg(), "[Wrote 60 lines]");
      EXPECT_EQ(get(two), std::string(3000, 'n') + old);
      EXPECT_FALSE(curbp->flags & BF_CHANGED);
    } else {
      // The stored message holds at most NSTRING - 1 characters, and a long path can push the end
      // of it out, so the expected text is cut the same way.
      EXPECT_EQ(std::string(lastmesg), ("Cannot write file: " + one + ": " + c.outcome).substr(0, NSTRING - 1));
      EXPECT_EQ(get(one), old);
      EXPECT_EQ(get(two), old);
      EXPECT_TRUE(curbp->flags & BF_CHANGED);
    }
    // Both names still lead to one inode, so neither the successful save nor the restored text
    // broke the link.
    EXPECT_EQ(files::inode(one), files::inode(two));
  }
  // No copy or temporary is left behind.
  std::set<std::string> names;
  for (const Case& c : cases) {
    names.insert(c.name);
    names.insert(std::string(c.name) + ".link");
  }
  EXPECT_EQ(listdir(dir / "full"), names);
}

// Found by fuzzing: a short write goes out whole at the close, and a full
// disk there left part of an append, and part of a new file.
TEST_F(FullDiskTest, ShortWriteFailingAtItsCloseLeavesNothingOfIt) {
  const std::string log = dir / "full/log";
  const std::string made = dir / "full/new";
  put(log, "old\n");
  Editor ed;
  ed.type("new text");
  // Four bytes are free, while "new text" and its newline need nine.
  fulldisk = {dir / "full/", 4};
  ask(ed, "^X^A", log);
  EXPECT_EQ(std::string(lastmesg), "Cannot write file: " + log + ": No space left on device; the file is unchanged");
  EXPECT_EQ(get(log), "old\n");
  ask(ed, "^X^W", made);
  EXPECT_EQ(std::string(lastmesg), "Cannot write file: " + made + ": No space left on device; no file was made");
  EXPECT_FALSE(files::exists(made));
}

// A write through a link to nothing makes the link's target; a write that
// fails takes that target back, not the link.
TEST_F(FullDiskTest, FailedWriteThroughALinkToNothingTakesBackItsTarget) {
  const std::string link = dir / "full/link";
  // "target" does not exist yet and is relative to the link's own directory, so writing through
  // the link creates full/target.
  ASSERT_EQ(symlink("target", link.c_str()), 0);
  Editor ed;
  ed.type("new text");
  fulldisk = {dir / "full/", 4};
  ask(ed, "^X^W", link);
  EXPECT_EQ(std::string(lastmesg), "Cannot write file: " + link + ": No space left on device; no file was made");
  // Only the link remains: the target made for the failed write is gone. Removing the name as
  // typed would have deleted the link and left the partial target.
  EXPECT_EQ(listdir(dir / "full"), std::set<std::string>{"link"});
  fulldisk = {};
  ask(ed, "^X^W", link);
  EXPECT_EQ(get(dir / "full/target"), "new text\n");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// An emergency copy that the file's own disk cannot hold is made in the
// home directory; one that fits nowhere is not left half made.
TEST_F(FullDiskTest, EmergencyCopyGoesHomeWhenTheDiskBesideIsFull) {
  put(dir / "full/em.txt", "old\n");
  std::string report;
  {
    Editor ed;
    ask(ed, "^X^F", dir / "full/em.txt");
    ed.type(std::string(2000, 'e'));
    // The 2000 typed characters and the old line do not fit in 1000 bytes. The limit covers only
    // paths under "full/", so the copy in the home directory succeeds.
    fulldisk = {dir / "full/", 1000};
    EXPECT_EQ(emergency_save(report), TRUE);
    EXPECT_EQ(report, dir / "full/em.txt" + " saved as " + dir / "home/em.txt.save" + "\n");
    EXPECT_EQ(get(dir / "home/em.txt.save"), std::string(2000, 'e') + "old\n");
    EXPECT_FALSE(files::exists(dir / "full/em.txt.save"));

    fulldisk = {dir.path() + "/", 1000};  // the home directory is on it too
    report.clear();
    EXPECT_EQ(emergency_save(report), FALSE);
    EXPECT_EQ(report, "Could not save " + dir / "full/em.txt" + ": No space left on device\n");
    EXPECT_FALSE(files::exists(dir / "full/em.txt.save"));
    // The first call already left em.txt.save in the home directory, so a second copy there would
    // take the name with ".1". Its absence shows that the failed attempt was cleaned up.
    EXPECT_FALSE(files::exists(dir / "home/em.txt.save.1"));
    fulldisk = {};
  }
}

}  // namespace
