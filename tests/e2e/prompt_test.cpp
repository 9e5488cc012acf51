// Answering, editing and aborting a prompt on a real terminal, and
// completing file and buffer names at it.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// The editor on a file of 30 numbered lines, with goto-line's prompt up.
bool askline(e2e::Tmux& t) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  if (!t.edit_file("f.txt", text) || !t.wait_row(0, "line 1")) return false;
  t.keys("Escape g");
  return t.wait_row(23, "Line to GOTO: ");
}

TEST(E2ePrompt, AnswerEditedReply) {
  e2e::Tmux t;
  ASSERT_TRUE(askline(t));
  t.type("19");
  ASSERT_TRUE(t.wait_row(23, "Line to GOTO: 19"));
  t.keys("BSpace");  // take back the 9
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).rfind("Line to GOTO: 1 ", 0) == 0; }));
  t.type("2");
  t.keys("Enter");
  // Line 12 is row 11 of the window, the point at its start.
  EXPECT_TRUE(t.wait_cursor(11, 0));
  EXPECT_TRUE(t.wait_row(11, "line 12"));

  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2ePrompt, EraseAndRetype) {
  e2e::Tmux t;
  ASSERT_TRUE(askline(t));
  t.type("25");
  ASSERT_TRUE(t.wait_row(23, "Line to GOTO: 25"));
  t.keys("C-u");  // the whole reply goes
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).find("25") == std::string::npos; }));
  t.type("4");
  t.keys("Enter");
  EXPECT_TRUE(t.wait_cursor(3, 0));
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2ePrompt, AbortLeavesThePoint) {
  e2e::Tmux t;
  ASSERT_TRUE(askline(t));
  t.keys("C-g");  // the point stays on line 1, then moves down two
  t.keys("Down Down");
  ASSERT_TRUE(t.wait_cursor(2, 0));
  t.keys("Escape g");
  ASSERT_TRUE(t.wait_row(23, "Line to GOTO: "));
  t.type("20");
  t.keys("C-g");
  EXPECT_TRUE(t.wait_row(23, "[Aborted]"));
  EXPECT_TRUE(t.wait_cursor(2, 0));

  // A yes/no question aborted the same way keeps the editor running.
  t.type("x");
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Modified buffers exist. Leave anyway [y/n]?"));
  t.keys("C-g");
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2ePrompt, FindFileCompletesAndLists) {
  e2e::Tmux t;
  t.write_file("alpha.txt", "first file\n");
  t.write_file("alpine.txt", "second file\n");
  ASSERT_TRUE(t.edit());
  t.keys("C-x C-f");
  ASSERT_TRUE(t.wait_row(23, "Find file: "));
  t.type("a");
  t.keys("Tab");  // as far as both names agree, and the list over the screen
  ASSERT_TRUE(t.wait_row(23, "Find file: alp"));
  ASSERT_TRUE(t.wait_until([&] {
    std::string top = t.row(0) + t.row(1);
    return top.find("alpha.txt") != std::string::npos &&
           top.find("alpine.txt") != std::string::npos;
  })) << t.row(0) << "|" << t.row(1);
  t.type("h");  // closes the list and goes on with the name
  ASSERT_TRUE(t.wait_row(23, "Find file: alph"));
  t.keys("Tab");  // the one name left: filled in, and taken only with RETURN
  ASSERT_TRUE(t.wait_row(23, "Find file: alpha.txt"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(0, "first file"));
  EXPECT_TRUE(t.wait_row(22, "alpha.txt"));
  EXPECT_TRUE(t.wait_row(23, "[Read 1 line]")) << t.row(23);

  // The home directory stands in for '~'.
  t.keys("C-x C-f");
  ASSERT_TRUE(t.wait_row(23, "Find file"));
  t.type("~/");
  EXPECT_TRUE(t.wait_row(23, t.home() + "/")) << t.row(23);
  t.keys("C-g");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2ePrompt, SelectBufferCompletes) {
  e2e::Tmux t;
  t.write_file("makefile", "all:\n");
  ASSERT_TRUE(t.edit());
  t.keys("C-x C-f");
  ASSERT_TRUE(t.wait_row(23, "Find file: "));
  t.type("makefile");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(0, "all:"));
  t.keys("C-x b");
  ASSERT_TRUE(t.wait_row(23, "Use buffer[main]: "));
  t.type("m");
  t.keys("Space");  // main and makefile: as far as "ma", and the list
  ASSERT_TRUE(t.wait_row(23, "Use buffer[main]: ma")) << t.row(23);
  ASSERT_TRUE(t.wait_row(0, "main"));
  ASSERT_TRUE(t.wait_row(1, "makefile"));
  t.type("i");
  t.keys("Space");
  EXPECT_TRUE(t.wait_row(22, "main"));
  EXPECT_TRUE(t.wait_until([&] { return t.row(0).find("all:") == std::string::npos; }));
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
