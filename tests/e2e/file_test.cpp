// Files on a real terminal: a file named on the command line is read,
// edited and saved byte for byte; a terminal that goes away leaves the
// changed text in a ".save" file beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "../files_fixture.h"
#include "tmux.h"

namespace {

TEST(E2eFiles, ReadEditSaveAndLeave) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("notes.txt", "alpha\n\tbeta\r\ngamma\n"));
  ASSERT_TRUE(t.wait_row(23, "[Read 3 lines]")) << t.row(23);
  ASSERT_TRUE(t.wait_row(0, "alpha"));
  EXPECT_TRUE(t.exists("_xlk/notes.txt"));  // locked while it is edited
  t.type("> ");
  ASSERT_TRUE(t.wait_row(0, "> alpha"));
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 3 lines]")) << t.row(23);
  // Only one line ends in CR LF: its CR is text, and stays.
  EXPECT_EQ(t.read_file("notes.txt"), "> alpha\n\tbeta\r\ngamma\n");

  // A second file through find-file, a new one, saved into being.
  t.keys("C-x C-f");
  ASSERT_TRUE(t.wait_row(23, "Find file"));
  t.type("new.txt");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "[New file]")) << t.row(23);
  t.type("fresh");
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  EXPECT_EQ(t.read_file("new.txt"), "fresh\n");

  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(t.exists("_xlk"));  // the locks went with the editor
}

TEST(E2eFiles, QuickExitSavesAll) {
  e2e::Tmux t;
  t.write_file("a", "one\n");
  t.write_file("b", "two\n");
  ASSERT_TRUE(t.edit({"a", "b"}));
  ASSERT_TRUE(t.wait_row(0, "one"));
  t.type("1");
  t.keys("C-x x");
  ASSERT_TRUE(t.wait_row(0, "two"));
  t.type("2");
  ASSERT_TRUE(t.wait_row(0, "2two"));
  t.keys("Escape z");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.read_file("a"), "1one\n");
  EXPECT_EQ(t.read_file("b"), "2two\n");
}

TEST(E2eFiles, HangupLeavesTheTextInASaveFile) {
  // Outside the pane's directory, which goes with the terminal.
  files::TempDir dir;
  files::put(dir / "draft", "old text\n");
  {
    e2e::Tmux t;
    ASSERT_TRUE(t.edit({dir / "draft"}));
    ASSERT_TRUE(t.wait_row(0, "old text"));
    t.type("unsaved ");
    ASSERT_TRUE(t.wait_row(0, "unsaved old text"));
  }  // the server goes, and the editor's terminal with it
  bool saved = false;
  for (int i = 0; i < 200 && !saved; ++i) {
    saved = files::get(dir / "draft.save") == "unsaved old text\n" && !files::exists(dir / "_xlk");
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(saved) << "save file: '" << files::get(dir / "draft.save") << "'";
  EXPECT_EQ(files::get(dir / "draft"), "old text\n");
}

}  // namespace

namespace {

// The questions before a file is written over: another file by write-file,
// the buffer's own file when another program has changed it since.
TEST(E2eFiles, QuestionsBeforeWritingOverAFile) {
  e2e::Tmux t;
  t.write_file("mine", "mine\n");
  t.write_file("theirs", "theirs\n");
  ASSERT_TRUE(t.edit({"mine"}));
  ASSERT_TRUE(t.wait_row(0, "mine"));
  t.keys("C-x C-w");
  ASSERT_TRUE(t.wait_row(23, "Write file: "));
  t.type("theirs");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "File theirs exists: overwrite [y/n]? ")) << t.row(23);
  t.type("n");
  ASSERT_TRUE(t.wait_row(23, "[Not written]")) << t.row(23);
  EXPECT_EQ(t.read_file("theirs"), "theirs\n");

  t.write_file("mine", "changed elsewhere\n");
  t.type("x");
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "mine changed on disk since it was read: save over it [y/n]? "))
      << t.row(23);
  t.type("y");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  EXPECT_EQ(t.read_file("mine"), "xmine\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// The write end of a FIFO, opened once the editor reads it.
class Writer {
 public:
  explicit Writer(const std::string& fifo) : fd_(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC)) {}
  ~Writer() { close(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  bool ok() const { return fd_ >= 0; }
  void put(const std::string& s) const {
    EXPECT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A FIFO opens at once; its text is read as writers give it, until the
// last of them has gone.
TEST(E2eFiles, AFifoIsReadUntilItsLastWriterCloses) {
  e2e::Tmux t;
  ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0600), 0);
  t.start({"fifo"});
  ASSERT_TRUE(t.wait_row(23, "[Reading file]")) << t.row(23);
  Writer first(t.path("fifo"));
  ASSERT_TRUE(first.ok());
  first.put("one\n");
  Writer second(t.path("fifo"));
  first.close();
  second.put("two\n");
  second.close();
  ASSERT_TRUE(t.wait_row(23, "[Read 2 lines]")) << t.row(23);
  EXPECT_TRUE(t.wait_row(0, "one"));
  EXPECT_TRUE(t.wait_row(1, "two"));
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A pipe that never closes: the abort key ends the read, and the buffer
// shows what came, marked as read incompletely.
TEST(E2eFiles, AnEndlessPipeStopsAtTheAbortKey) {
  e2e::Tmux t;
  ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0600), 0);
  t.start({"fifo"});
  ASSERT_TRUE(t.wait_row(23, "[Reading file]")) << t.row(23);
  Writer w(t.path("fifo"));
  w.put("one\ntwo\n");
  t.keys("C-g");
  ASSERT_TRUE(t.wait_row(23, "[Aborted, read 2 lines]", 5)) << t.row(23);
  EXPECT_TRUE(t.wait_row(0, "one"));
  EXPECT_TRUE(t.wait_row(1, "two"));
  t.keys("C-x C-b");  // in the list: read, and truncated
  EXPECT_TRUE(t.wait_until([&] { return t.text().find("@ #  ") != std::string::npos; }))
      << t.text();
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A hang-up or SIGTERM while a read waits ends the editor as they always
// do: no orphan is left holding the lock.
class HangupWhileReading : public ::testing::TestWithParam<int> {};

TEST_P(HangupWhileReading, EndsTheEditor) {
  e2e::Tmux t;
  ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0600), 0);
  t.start({"fifo"});
  ASSERT_TRUE(t.wait_row(23, "[Reading file]")) << t.row(23);
  EXPECT_TRUE(t.exists("_xlk/fifo"));
  ASSERT_TRUE(t.signal(GetParam()));
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_FALSE(t.exists("_xlk"));
}

INSTANTIATE_TEST_SUITE_P(E2e, HangupWhileReading, ::testing::Values(SIGHUP, SIGTERM),
                         [](const auto& tp) { return std::string(sigabbrev_np(tp.param)); });

}  // namespace
