// Line file I/O: lines as read from real files, terminators written, the
// buffer growth, and the open failures that must not pass for new files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "display.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "fileio.h"
#include "main.h"

namespace {

class FileIO : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::install(24, 80);
    term.open();
    lterm[0] = 0;
  }
  void TearDown() override { ffclose(); }

  // Every line ffgetline hands out, and the status that ended the read.
  std::vector<std::string> readall(const std::string& fname, int* endstatus = nullptr) {
    std::vector<std::string> lines;
    EXPECT_EQ(ffropen(fname.c_str()), FIO_OK);
    int n = 0;
    int s;
    while ((s = ffgetline(&n)) == FIO_OK) {
      EXPECT_EQ(fline[n], '\0');
      lines.emplace_back(fline, static_cast<std::size_t>(n));
    }
    if (endstatus) *endstatus = s;
    ffclose();
    return lines;
  }

  files::TempDir dir;
};

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(FileIO, LinesAsRead) {
  using V = std::vector<std::string>;
  const ReadCase cases[] = {
      {"empty file", "", V{}},
      {"one newline", "\n", V{""}},
      {"no final newline", "abc", V{"abc"}},
      {"two lines", "ab\ncd\n", V{"ab", "cd"}},
      {"empty lines kept", "\n\nx\n", V{"", "", "x"}},
      // The lines as they stand: whether CR LF ends them is the reader's to say.
      {"crlf", "a\r\nb\r\n", V{"a\r", "b\r"}},
      {"several carriage returns", "a\r\r\n", V{"a\r\r"}},
      {"carriage return inside", "a\rb\n", V{"a\rb"}},
      {"final fragment of carriage returns is a line", "x\n\r\r", V{"x", "\r\r"}},
      {"nul bytes kept", std::string("a\0b\n\0", 5), V{std::string("a\0b", 3), std::string("\0", 1)}},
      {"high bytes", "\xff\xfe\x80\n", V{"\xff\xfe\x80"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    files::put(dir / "f", c.bytes);
    int end = -1;
    EXPECT_EQ(readall(dir / "f", &end), c.lines);
    EXPECT_EQ(end, FIO_EOF);
  }
}

// Lines of every length around the places where one block read ends and
// the next begins, some ending in CR LF with the pair split between blocks.
TEST_F(FileIO, LinesAcrossBlockBoundaries) {
  // CR the last byte of the first block, LF the first of the second; then a
  // newline that is the last byte of the second block.
  std::string bytes = std::string(131071, 'x') + "\r\n" + std::string(131070, 'y') + "\n";
  std::vector<std::string> expect = {std::string(131071, 'x') + "\r", std::string(131070, 'y')};
  unsigned seed = 7;
  while (bytes.size() < 600000) {
    seed = seed * 1103515245 + 12345;
    std::string line((seed >> 16) % 700, static_cast<char>('a' + expect.size() % 26));
    bool crlf = (seed >> 8) % 3 == 0;
    bytes += line + (crlf ? "\r\n" : "\n");
    expect.push_back(crlf ? line + "\r" : line);
  }
  // One line longer than a whole block, then one cut by the end of the file.
  bytes += std::string(300000, 'L') + "\n" + "tail\r";
  expect.push_back(std::string(300000, 'L'));
  expect.push_back("tail\r");
  files::put(dir / "f", bytes);
  EXPECT_EQ(readall(dir / "f"), expect);
}

// A large file is read ahead by a second thread in buffers of 2^18 bytes:
// lines end on either side of each buffer's end, CR LF pairs split between
// two, lines span several buffers; the lines are those of the file.
TEST_F(FileIO, LinesAcrossTheBuffersOfALargeFile) {
  constexpr std::size_t BUF = 1 << 18;
  std::string bytes;
  std::vector<std::string> expect;
  auto add = [&](std::string line, const char* end) {
    bytes += line + end;
    expect.push_back(std::string(end) == "\r\n" ? line + "\r" : line);
  };
  add(std::string(BUF - 2, 'a'), "\r\n");   // the LF the last byte of the first buffer
  add(std::string(BUF - 1, 'b'), "\r\n");   // split between the second and the third
  add("", "\n");                            // the first byte of a buffer
  unsigned seed = 11;
  while (bytes.size() < 5 * BUF) {
    seed = seed * 1103515245 + 12345;
    add(std::string((seed >> 16) % 300, static_cast<char>('c' + expect.size() % 20)),
        (seed >> 8) % 4 == 0 ? "\r\n" : "\n");
  }
  add(std::string(3 * BUF + 5, 'L'), "\n");  // over three buffers
  bytes += "tail";
  expect.push_back("tail");
  files::put(dir / "f", bytes);
  int end = -1;
  EXPECT_EQ(readall(dir / "f", &end), expect);
  EXPECT_EQ(end, FIO_EOF);
}

// A file another program cuts short while it is read ends early, as a read
// that comes to the end does: what is read is the file's start.
TEST_F(FileIO, AFileCutShortWhileReadEndsEarly) {
  std::string bytes;
  for (int i = 0; bytes.size() < (4u << 20); ++i) bytes += "line " + std::to_string(i) + "\n";
  files::put(dir / "f", bytes);
  ASSERT_EQ(ffropen((dir / "f").c_str()), FIO_OK);
  std::string got;
  int n = 0;
  int s;
  for (int i = 0; (s = ffgetline(&n)) == FIO_OK; ++i) {
    got.append(fline, static_cast<std::size_t>(n));
    got += '\n';
    if (i == 1000) {
      ASSERT_EQ(truncate((dir / "f").c_str(), 1 << 20), 0);
    }
  }
  ffclose();
  EXPECT_EQ(s, FIO_EOF);
  EXPECT_GE(got.size(), 1000u);
  EXPECT_LE(got.size(), bytes.size());
  EXPECT_EQ(bytes.compare(0, got.size() - 1, got, 0, got.size() - 1), 0) << "the file's start";
}

// A large file's read left part way while the second thread reads on: a
// hang-up stops it (the lines so far are the file's start), or the file is
// closed or given up at once, after no line or a few.
TEST_F(FileIO, ALargeFileLeftWhileReadAhead) {
  std::string bytes;
  for (int i = 0; bytes.size() < (8u << 20); ++i) bytes += "line " + std::to_string(i) + "\n";
  files::put(dir / "f", bytes);
  struct Leave {
    const char* name;
    int lines;     // read before leaving
    bool hangup;   // stop the read as a hang-up does, then read on
    bool abandon;  // ffabandon rather than ffclose
  };
  const Leave ways[] = {{"closed_at_once", 0, false, false},
                        {"abandoned_at_once", 0, false, true},
                        {"closed_part_way", 5000, false, false},
                        {"hang_up_part_way", 5000, true, false},
                        {"hang_up_then_abandoned", 100000, true, true}};
  for (const Leave& w : ways) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(ffropen((dir / "f").c_str()), FIO_OK);
    std::string got;
    int n = 0;
    for (int i = 0; i < w.lines && ffgetline(&n) == FIO_OK; ++i) {
      got.append(fline, static_cast<std::size_t>(n));
      got += '\n';
    }
    if (w.hangup) {
      hupflag = 1;
      int s;
      while ((s = ffgetline(&n)) == FIO_OK) {
        got.append(fline, static_cast<std::size_t>(n));
        got += '\n';
      }
      hupflag = 0;
      EXPECT_EQ(s, FIO_ABORT);
    }
    // The last line may be cut where the read stopped.
    if (!got.empty()) got.pop_back();
    EXPECT_EQ(bytes.compare(0, got.size(), got), 0) << "the file's start";
    if (w.abandon) {
      ffabandon();
    } else {
      EXPECT_EQ(ffclose(), FIO_OK);
    }
  }
  // The next file is read whole.
  EXPECT_EQ(readall(dir / "f").size(), static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
}

namespace {

// The threads of this process, by their ids.
std::set<std::string> tasks() {
  std::set<std::string> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(e.path().filename());
  return ids;
}

// The signals a thread blocks, from its status.
unsigned long long blocked(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

}  // namespace

// The threads that read a large file ahead take no signal: the editor's
// handlers (the emergency save on SIGTERM and a hang-up, the resize, the
// abort) must run on its own thread, never beside it on the buffer.
TEST_F(FileIO, TheThreadsThatReadAheadTakeNoSignal) {
  std::string bytes;
  for (int i = 0; bytes.size() < (4u << 20); ++i) bytes += "line " + std::to_string(i) + "\n";
  files::put(dir / "f", bytes);
  const std::set<std::string> before = tasks();
  ASSERT_EQ(ffropen((dir / "f").c_str()), FIO_OK);
  int n = 0;
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  int readers = 0;
  for (const std::string& tid : tasks()) {
    if (before.count(tid)) continue;
    ++readers;
    const unsigned long long mask = blocked(tid);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE})
      EXPECT_TRUE(mask & (1ull << (sig - 1))) << "thread " << tid << " takes signal " << sig;
  }
  EXPECT_GE(readers, 1) << "no thread read ahead";
  while (ffgetline(&n) == FIO_OK) {
  }
  ffclose();
}

TEST_F(FileIO, LastLineWithoutNewlineSetsEofflag) {
  files::put(dir / "f", "a\nb");
  ASSERT_EQ(ffropen((dir / "f").c_str()), FIO_OK);
  int n = 0;
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  EXPECT_FALSE(eofflag);
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  EXPECT_EQ(std::string(fline, n), "b");
  EXPECT_TRUE(eofflag);
  EXPECT_EQ(ffgetline(&n), FIO_EOF);
}

TEST_F(FileIO, LongLineGrowsThenBufferFallsBack) {
  files::put(dir / "f", std::string(300, 'x') + "\nshort\n");
  ASSERT_EQ(ffropen((dir / "f").c_str()), FIO_OK);
  int n = 0;
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  EXPECT_EQ(n, 300);
  EXPECT_EQ(std::string(fline, n), std::string(300, 'x'));
  EXPECT_GT(flen, 300);
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  EXPECT_EQ(std::string(fline, n), "short");
  EXPECT_EQ(flen, 128);
  ffclose();
  EXPECT_EQ(fline, nullptr);
}

TEST_F(FileIO, TerminatorWritten) {
  struct Case {
    const char* lterm;
    std::string bytes;
  };
  const Case cases[] = {{"", "a\n\nb\n"}, {"\r\n", "a\r\n\r\nb\r\n"}, {"\r", "a\r\rb\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lterm);
    std::strcpy(lterm, c.lterm);
    ASSERT_EQ(ffwopen((dir / "w").c_str(), "w"), FIO_OK);
    EXPECT_EQ(ffputline("a", 1), FIO_OK);
    EXPECT_EQ(ffputline("", 0), FIO_OK);
    EXPECT_EQ(ffputline("b", 1), FIO_OK);
    EXPECT_EQ(ffclose(), FIO_OK);
    EXPECT_EQ(files::get(dir / "w"), c.bytes);
  }
}

TEST_F(FileIO, AppendAndNulBytesWritten) {
  files::put(dir / "w", "old\n");
  ASSERT_EQ(ffwopen((dir / "w").c_str(), "a"), FIO_OK);
  EXPECT_EQ(ffputline("x\0y", 3), FIO_OK);
  EXPECT_EQ(ffclose(), FIO_OK);
  EXPECT_EQ(files::get(dir / "w"), std::string("old\nx\0y\n", 8));
}

TEST_F(FileIO, OpenForReadingFailures) {
  // Only a missing file is a new file; every other failure says why.
  files::put(dir / "plain", "x\n");
  mkdir((dir / "sub").c_str(), 0755);
  EXPECT_EQ(ffropen((dir / "missing").c_str()), FIO_NOTFOUND);
  EXPECT_EQ(ffropen((dir / "nodir/missing").c_str()), FIO_NOTFOUND);

  EXPECT_EQ(ffropen((dir / "sub").c_str()), FIO_ERROR);
  EXPECT_EQ(std::string(lastmesg), "Cannot read file: Is a directory");

  EXPECT_EQ(ffropen((dir / "plain/x").c_str()), FIO_ERROR);
  EXPECT_EQ(std::string(lastmesg), "Cannot read file: Not a directory");

  if (!files::root()) {
    files::put(dir / "secret", "x\n");
    chmod((dir / "secret").c_str(), 0);
    EXPECT_EQ(ffropen((dir / "secret").c_str()), FIO_ERROR);
    EXPECT_EQ(std::string(lastmesg), "Cannot read file: Permission denied");
  }
}

TEST_F(FileIO, OpenForWritingFailsNamingTheFileAndTheReason) {
  mkdir((dir / "sub").c_str(), 0755);
  files::put(dir / "ro", "x\n");
  chmod((dir / "ro").c_str(), 0444);
  struct Case {
    std::string name;
    int err;
    std::string why;  // the reason shown, when not the system's
  };
  std::vector<Case> cases = {
      {"nodir/f", ENOENT, "directory " + (dir / "nodir") + " does not exist"},
      {std::string(256, 'n'), ENAMETOOLONG, ""},
      {"sub", EISDIR, ""},
  };
  if (!files::root()) cases.push_back({"ro", EACCES, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    for (const char* mode : {"w", "a"}) {
      EXPECT_EQ(ffwopen((dir / c.name).c_str(), mode), FIO_ERROR);
      EXPECT_EQ(fferrno, c.err);
      std::string want = "Cannot open file for writing: " + (dir / c.name) + ": " +
                         (c.why.empty() ? std::strerror(c.err) : c.why);
      EXPECT_EQ(std::string(lastmesg), want.substr(0, NSTRING - 1));
    }
  }
  EXPECT_EQ(files::get(dir / "ro"), "x\n");
}

// The open leaves an old file whole; the close cuts it to what was written.
TEST_F(FileIO, WritingOverAFileCutsItOnlyAtTheClose) {
  files::put(dir / "f", "a much longer old text\n");
  ASSERT_EQ(ffwopen((dir / "f").c_str(), "w"), FIO_OK);
  EXPECT_EQ(files::get(dir / "f"), "a much longer old text\n");
  EXPECT_EQ(ffputline("new", 3), FIO_OK);
  EXPECT_EQ(ffclose(), FIO_OK);
  EXPECT_EQ(files::get(dir / "f"), "new\n");
}

// A write given up on takes back what it can: a file it made goes, an
// appended file is cut back, a file written over keeps what it holds.
TEST_F(FileIO, AbandonedWriteIsUndone) {
  files::put(dir / "log", "old\n");
  ASSERT_EQ(ffwopen((dir / "log").c_str(), "a"), FIO_OK);
  for (int i = 0; i < 50000; ++i) ASSERT_EQ(ffputline("more", 4), FIO_OK);  // past the buffer
  ffabandon();
  EXPECT_EQ(files::get(dir / "log"), "old\n");

  ASSERT_EQ(ffwopen((dir / "new").c_str(), "w"), FIO_OK);
  for (int i = 0; i < 50000; ++i) ASSERT_EQ(ffputline("text", 4), FIO_OK);
  ffabandon();
  EXPECT_FALSE(files::exists(dir / "new"));

  files::put(dir / "over", "old text\n");
  ASSERT_EQ(ffwopen((dir / "over").c_str(), "w"), FIO_OK);
  ffabandon();
  EXPECT_EQ(files::get(dir / "over"), "old text\n");
}

// Found by fuzzing: the last bytes go out at the close, and a failure
// there left a made file and an appended one cut short, where the write
// must be taken back as an abandoned one is.
TEST_F(FileIO, FailedCloseTakesTheWriteBack) {
  mkdir((dir / "full").c_str(), 0755);
  fulldisk = {dir / "full/", 5};
  files::put(dir / "full/log", "old\n");
  ASSERT_EQ(ffwopen((dir / "full/log").c_str(), "a"), FIO_OK);
  EXPECT_EQ(ffputline("more text", 9), FIO_OK);  // still buffered
  EXPECT_EQ(ffclose(), FIO_ERROR);
  EXPECT_EQ(fferrno, ENOSPC);
  EXPECT_EQ(files::get(dir / "full/log"), "old\n");

  ASSERT_EQ(ffwopen((dir / "full/new").c_str(), "w"), FIO_OK);
  EXPECT_EQ(ffputline("more text", 9), FIO_OK);
  EXPECT_EQ(ffclose(), FIO_ERROR);
  EXPECT_FALSE(files::exists(dir / "full/new"));
  EXPECT_EQ(fulldisk.room, 5) << "the room taken is given back";
  fulldisk = {};
}

// The simulated full disk: writes and reservations past its room fail
// with ENOSPC, files elsewhere are not touched, and a removed file gives
// its room back.
TEST_F(FileIO, FullDiskFailsWritesAndReservationsPastItsRoom) {
  mkdir((dir / "full").c_str(), 0755);
  fulldisk = {dir / "full/", 10};
  ASSERT_EQ(ffwopen((dir / "full/f").c_str(), "w"), FIO_OK);
  EXPECT_EQ(ffputline("123456789", 9), FIO_OK);  // ten bytes with the newline
  EXPECT_EQ(ffsync(), FIO_OK);
  EXPECT_EQ(ffputline("x", 1), FIO_OK);  // still buffered
  EXPECT_EQ(ffsync(), FIO_ERROR);
  EXPECT_EQ(fferrno, ENOSPC);
  EXPECT_EQ(std::string(lastmesg), "Write I/O error: " + (dir / "full/f") + ": No space left on device");
  ffabandon();
  EXPECT_FALSE(files::exists(dir / "full/f"));
  EXPECT_EQ(fulldisk.room, 10);

  files::put(dir / "full/old", "12345\n");
  ASSERT_EQ(ffwopen((dir / "full/old").c_str(), "w"), FIO_OK);
  EXPECT_EQ(ffreserve(17), FIO_ERROR);  // 11 more bytes than there are
  EXPECT_EQ(fferrno, ENOSPC);
  EXPECT_EQ(ffreserve(16), FIO_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ffputline("abc", 3), FIO_OK);  // 16 bytes: all reserved
  EXPECT_EQ(ffclose(), FIO_OK);
  EXPECT_EQ(files::get(dir / "full/old"), "abc\nabc\nabc\nabc\n");
  EXPECT_EQ(fulldisk.room, 0);

  ASSERT_EQ(ffwopen((dir / "elsewhere").c_str(), "w"), FIO_OK);
  EXPECT_EQ(ffputline("not on the full disk", 20), FIO_OK);
  EXPECT_EQ(ffclose(), FIO_OK);
  fulldisk = {};
}

TEST_F(FileIO, CreateIsExclusiveAndTakesTheModeOfTheOldFile) {
  files::put(dir / "old", "x\n");
  chmod((dir / "old").c_str(), 0640);
  struct stat like;
  ASSERT_EQ(stat((dir / "old").c_str(), &like), 0);

  mlwrite("before");
  EXPECT_EQ(ffcreate((dir / "old").c_str(), &like), FIO_ERROR);
  EXPECT_EQ(fferrno, EEXIST);
  EXPECT_EQ(std::string(lastmesg), "before");  // a taken name is no error to show
  EXPECT_EQ(files::get(dir / "old"), "x\n");

  ASSERT_EQ(ffcreate((dir / "new").c_str(), &like), FIO_OK);
  EXPECT_EQ(ffputline("y", 1), FIO_OK);
  EXPECT_EQ(ffsync(), FIO_OK);
  EXPECT_EQ(ffclose(), FIO_OK);
  struct stat st;
  ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(files::get(dir / "new"), "y\n");

  ASSERT_EQ(ffcreate((dir / "private").c_str(), nullptr), FIO_OK);
  EXPECT_EQ(ffclose(), FIO_OK);
  ASSERT_EQ(stat((dir / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FileIO, FexistLeavesTheOpenFileAlone) {
  files::put(dir / "a", "one\ntwo\n");
  ASSERT_EQ(ffropen((dir / "a").c_str()), FIO_OK);
  int n = 0;
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  EXPECT_TRUE(fexist((dir / "a").c_str()));
  EXPECT_FALSE(fexist((dir / "missing").c_str()));
  ASSERT_EQ(ffgetline(&n), FIO_OK);
  EXPECT_EQ(std::string(fline, n), "two");
}

}  // namespace
