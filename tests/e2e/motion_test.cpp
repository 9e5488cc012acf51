// Moving with the arrow, Home/End and page keys of a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// The row that shows exactly this text, or -1.
int row_of(e2e::Tmux& t, const std::string& text) {
  for (int r = 0; r < t.rows(); ++r) {
    std::string s = t.row(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s == text) return r;
  }
  return -1;
}

bool starts(e2e::Tmux& t, int r, const std::string& text) {
  return t.wait_until([&] { return t.row(r).rfind(text + " ", 0) == 0; });
}

TEST(E2eMotion, ArrowHomeEndAndPageKeys) {
  e2e::Tmux t;  // 24 rows: a 22-row window
  ASSERT_TRUE(t.edit());
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    if (i > 1) text += '\r';
    text += 'L';
    text += std::to_string(i);
  }
  t.type(text);
  ASSERT_TRUE(t.wait_text("L40"));

  t.keys("Home");  // beginning of the buffer
  ASSERT_TRUE(t.wait_cursor(0, 0));
  EXPECT_TRUE(starts(t, 0, "L1"));

  t.keys("Down Down Right");
  EXPECT_TRUE(t.wait_cursor(2, 1));
  t.keys("Up Left");
  EXPECT_TRUE(t.wait_cursor(1, 0));
  t.keys("Right Right Down");  // the goal column: end of "L2", then column 2 of "L3"
  EXPECT_TRUE(t.wait_cursor(2, 2));

  t.keys("NPage");  // 22 rows less an overlap of 2
  EXPECT_TRUE(starts(t, 0, "L21"));
  EXPECT_TRUE(t.wait_cursor(0, 0));
  t.keys("PPage");
  EXPECT_TRUE(starts(t, 0, "L1"));
  EXPECT_TRUE(t.wait_cursor(0, 0));

  t.keys("End");  // the end of the buffer: just below the last line
  ASSERT_TRUE(t.wait_until([&] { return row_of(t, "L40") >= 0; }));
  EXPECT_TRUE(t.wait_cursor(row_of(t, "L40") + 1, 0));
  t.keys("Left");
  EXPECT_TRUE(t.wait_cursor(row_of(t, "L40"), 3));

  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
