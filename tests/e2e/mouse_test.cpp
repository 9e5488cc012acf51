// The mouse on a real terminal: reports as the terminal sends them, into a
// running editor, moving the point, marking and copying a region,
// scrolling with the wheel and resizing windows by their mode lines.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// A report for button byte b at screen column x and row y (from 0),
// pressed ('M') or released ('m').
std::string report(int b, int x, int y, char end = 'M') {
  return "\033[<" + std::to_string(b) + ";" + std::to_string(x + 1) + ";" +
         std::to_string(y + 1) + end;
}

std::string numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line" + std::to_string(i) + "\r";
  return s;
}

TEST(E2eMouse, ClickDragAndWheel) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type(numbered(40));
  t.keys("Escape <");
  ASSERT_TRUE(t.wait_cursor(0, 0));

  // A click puts the point, and so the cursor, under the mouse.
  t.type(report(0, 3, 2) + report(0, 3, 2, 'm'));
  EXPECT_TRUE(t.wait_cursor(2, 3));

  // The region button pressed, dragged and released copies the text
  // between; a yank at the end of the buffer shows it.
  t.type(report(2, 1, 0) + report(34, 2, 1) + report(34, 4, 1) + report(2, 4, 1, 'm'));
  ASSERT_TRUE(t.wait_row(23, "[region copied]")) << t.row(23);
  EXPECT_TRUE(t.wait_cursor(1, 4));
  t.keys("Escape > C-y");
  EXPECT_TRUE(t.wait_until([&] {
    for (const auto& r : t.screen())
      if (r.starts_with("ine1 ")) return true;
    return false;
  }));

  // The wheel scrolls the window under the pointer three lines a notch.
  t.keys("Escape <");
  ASSERT_TRUE(t.wait_row(0, "line1 "));
  t.type(report(65, 5, 5));
  EXPECT_TRUE(t.wait_row(0, "line4 ")) << t.row(0);
  t.type(report(65, 5, 5) + report(64, 5, 5));
  EXPECT_TRUE(t.wait_row(0, "line4 ")) << t.row(0);

  // Broken and unknown reports put nothing into the text.
  t.type("\033[<0;5M" + report(128, 1, 1) + report(64, 1, 1, 'm') + "!");
  auto typed = [&] {
    std::string all;
    for (int r = 0; r < 22; ++r) all += t.row(r);
    return all;
  };
  ASSERT_TRUE(t.wait_until([&] { return typed().find('!') != std::string::npos; }));
  EXPECT_EQ(typed().find_first_of("[;<"), std::string::npos) << typed();
  EXPECT_EQ(t.leave(), 0);
}

// The terminal reports presses and drags while keys are bound to them, no
// motion without a button, and nothing once $msflag is FALSE, so that its
// own selection works without SHIFT.
TEST(E2eMouse, ReportsAskedForOnlyAsNeeded) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  auto flags = [&] {
    return t.format("#{mouse_standard_flag}#{mouse_button_flag}#{mouse_sgr_flag}#{mouse_all_flag}");
  };
  auto command = [&](const std::string& line) {
    t.keys("Escape C-x");
    t.type(line);
    t.keys("Enter");
  };
  // Drags take the place of presses alone: one mode of the terminal's.
  EXPECT_EQ(flags(), "0110");
  command("set $msflag FALSE");
  EXPECT_TRUE(t.wait_until([&] { return flags() == "0000"; })) << flags();
  command("set $msflag TRUE");
  EXPECT_TRUE(t.wait_until([&] { return flags() == "0110"; })) << flags();
  // Without a drag key no drags are asked for.
  for (const char* k : {"MSm", "MS^m", "S-MSm", "S-MS^m"}) command(std::string("unbind-key ") + k);
  EXPECT_TRUE(t.wait_until([&] { return flags() == "1010"; })) << flags();
  EXPECT_EQ(t.leave(), 0);
  EXPECT_EQ(flags(), "0000");
}

TEST(E2eMouse, DraggingAModeLine) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type(numbered(30));
  t.keys("Escape < C-x 2");
  ASSERT_TRUE(t.wait_until([&] { return t.row(10).find(" main ") != std::string::npos; }));

  // Up two rows: the upper window gives them to the lower one.
  t.type(report(0, 20, 10) + report(32, 20, 9) + report(0, 20, 8, 'm'));
  EXPECT_TRUE(t.wait_until([&] { return t.row(8).find(" main ") != std::string::npos &&
                                        t.row(10).find(" main ") == std::string::npos; }));
  EXPECT_TRUE(t.wait_row(9, "line1 "));
  // A click in the lower window makes it current.
  t.type(report(0, 2, 12) + report(0, 2, 12, 'm'));
  EXPECT_TRUE(t.wait_cursor(12, 2));
  EXPECT_TRUE(t.wait_until([&] { return t.row(22)[0] == '='; }));
  EXPECT_EQ(t.leave(), 0);
}

}  // namespace
