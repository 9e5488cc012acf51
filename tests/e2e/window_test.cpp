// Windows on a real terminal: splitting, switching, resizing, scrolling the
// other window and deleting windows, with the keys a terminal sends.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

bool blank(const std::string& row) { return row.find_first_not_of(' ') == std::string::npos; }

// The row holds a mode line of the buffer "main".
bool modeline(e2e::Tmux& t, int r) { return t.row(r).find(" main ") != std::string::npos; }

// Lines "L1" to "L40" typed, the point at the top, the window split.
void forty_lines_in_two_windows(e2e::Tmux& t) {
  ASSERT_TRUE(t.edit());
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    text += 'L';
    text += std::to_string(i);
    text += '\r';
  }
  t.type(text);
  t.keys("Escape <");
  ASSERT_TRUE(t.wait_cursor(0, 0));
  t.keys("C-x 2");
  ASSERT_TRUE(t.wait_until([&] { return modeline(t, 10) && modeline(t, 22); }));
}

TEST(E2eWindows, SplitSwitchGrowShrinkAndJoin) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("one\rtwo\rthree");
  ASSERT_TRUE(t.wait_row(2, "three"));

  t.keys("C-x 2");
  ASSERT_TRUE(t.wait_until([&] { return modeline(t, 10) && modeline(t, 22); }));
  EXPECT_EQ(t.row(11).substr(0, 3), "one");  // the lower window from the same top line
  EXPECT_EQ(t.row(10)[0], '=');              // the upper window is current
  EXPECT_TRUE(t.wait_cursor(2, 5));

  t.keys("C-x o");
  EXPECT_TRUE(t.wait_cursor(13, 5));
  EXPECT_TRUE(t.wait_until([&] { return t.row(22)[0] == '='; }));

  // The lower window grows into the upper one and shrinks back.
  t.keys("C-x z");
  EXPECT_TRUE(t.wait_until([&] { return modeline(t, 9) && !modeline(t, 10); }));
  EXPECT_TRUE(t.wait_cursor(12, 5));
  t.keys("C-x C-z");
  EXPECT_TRUE(t.wait_until([&] { return modeline(t, 10) && !modeline(t, 9); }));
  // Its first row went back to the upper window, and its top line down one.
  EXPECT_TRUE(t.wait_row(11, "two "));
  EXPECT_TRUE(t.wait_cursor(12, 5));

  // Typing in one window shows in both.
  t.type("!");
  EXPECT_TRUE(t.wait_until([&] { return t.row(2).substr(0, 6) == "three!" &&
                                        t.row(12).substr(0, 6) == "three!"; }));

  t.keys("C-x 1");
  EXPECT_TRUE(t.wait_until([&] { return modeline(t, 22) && !modeline(t, 10); }));
  EXPECT_EQ(t.row(0).substr(0, 3), "one");
  EXPECT_TRUE(blank(t.row(11)));
  EXPECT_TRUE(t.wait_cursor(2, 6));
  EXPECT_EQ(t.leave(true), 0);
}

TEST(E2eWindows, ScrollTheOtherWindowAndDeleteWindows) {
  e2e::Tmux t;
  forty_lines_in_two_windows(t);
  if (HasFatalFailure()) return;
  // scroll-next-down: the lower window moves by its height less two lines;
  // the cursor stays above.
  t.keys("Escape C-v");
  EXPECT_TRUE(t.wait_row(11, "L10 "));
  EXPECT_TRUE(t.wait_cursor(0, 0));
  t.keys("Escape C-z");
  EXPECT_TRUE(t.wait_row(11, "L1 "));

  // A third window, then delete the top one: the one below starts at row 0.
  t.keys("C-x 2");
  ASSERT_TRUE(t.wait_until([&] { return modeline(t, 4) && modeline(t, 10); }));
  t.keys("C-x 0");
  EXPECT_TRUE(t.wait_until([&] { return !modeline(t, 4) && modeline(t, 10); }));
  EXPECT_TRUE(t.wait_cursor(0, 0));
  EXPECT_EQ(t.row(0).substr(0, 3), "L1 ");

  // Move between them by number: window 2 of 2, then back with previous.
  t.keys("C-u 2 C-x o");
  EXPECT_TRUE(t.wait_cursor(11, 0));
  t.keys("C-x p");
  EXPECT_TRUE(t.wait_cursor(0, 0));
  EXPECT_EQ(t.leave(true), 0);
}

TEST(E2eWindows, SplittingTooSmallAWindowSaysSo) {
  e2e::Tmux t(8, 40);
  ASSERT_TRUE(t.edit());
  t.keys("C-x 2");  // 6 rows: 2 and 3
  ASSERT_TRUE(t.wait_until([&] { return t.row(2)[0] == '=' && modeline(t, 6); }));
  t.keys("C-x 2");
  ASSERT_TRUE(t.wait_row(7, "Cannot split a 2 line window"));
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2eWindows, ResizingTheTerminalLaysOutBothWindowsAgain) {
  e2e::Tmux t;
  forty_lines_in_two_windows(t);
  if (HasFatalFailure()) return;

  // Taller and wider: the lower window takes the new rows, both the width.
  t.resize(30, 100);
  EXPECT_TRUE(t.wait_until([&] { return modeline(t, 10) && modeline(t, 28); }));
  EXPECT_EQ(t.row(10).back(), '=') << "the current window's mode line runs the whole width";
  EXPECT_EQ(t.row(11).substr(0, 3), "L1 ");
  EXPECT_EQ(t.row(27).substr(0, 4), "L17 ");
  EXPECT_TRUE(blank(t.row(29)));
  EXPECT_TRUE(t.wait_cursor(0, 0));

  // Too short for the lower window: it goes, the upper one reaches down.
  t.resize(10, 60);
  EXPECT_TRUE(t.wait_until([&] { return modeline(t, 8) && t.row(8)[0] == '='; }));
  EXPECT_EQ(t.row(7).substr(0, 3), "L8 ");
  t.type("x");
  EXPECT_TRUE(t.wait_row(0, "xL1"));

  // Smaller than any screen, then back: nothing lost, one window again.
  t.resize(1, 1);
  t.type("y");
  t.resize(24, 80);
  EXPECT_TRUE(t.wait_until([&] { return modeline(t, 22) && !modeline(t, 10); }));
  EXPECT_EQ(t.row(0).substr(0, 5), "xyL1 ");
  EXPECT_TRUE(t.wait_cursor(0, 2));
  EXPECT_EQ(t.leave(true), 0);
}

}  // namespace
