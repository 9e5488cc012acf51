// Answering, editing and aborting a prompt on a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// The editor on a file of 30 numbered lines, with goto-line's prompt up.
bool askline(e2e::Tmux& t) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  t.write_file("f.txt", text);
  if (!t.edit({"f.txt"}) || !t.wait_row(0, "line 1")) return false;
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

}  // namespace
