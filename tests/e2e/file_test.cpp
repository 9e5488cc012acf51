// Files on a real terminal: a file named on the command line is read,
// edited and saved byte for byte; a terminal that goes away leaves the
// changed text in a ".save" file beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../files_fixture.h"
#include "tmux.h"

namespace {

TEST(E2eFiles, ReadEditSaveAndLeave) {
  e2e::Tmux t;
  t.write_file("notes.txt", "alpha\n\tbeta\r\ngamma\n");
  ASSERT_TRUE(t.edit({"notes.txt"}));
  ASSERT_TRUE(t.wait_row(23, "[Read 3 lines]")) << t.row(23);
  ASSERT_TRUE(t.wait_row(0, "alpha"));
  EXPECT_TRUE(t.exists("_xlk/notes.txt"));  // locked while it is edited
  t.type("> ");
  ASSERT_TRUE(t.wait_row(0, "> alpha"));
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 3 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("notes.txt"), "> alpha\n\tbeta\ngamma\n");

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
