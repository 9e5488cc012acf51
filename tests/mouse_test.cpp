// Mouse keys sent into the running editor as the terminal driver delivers
// them: the point, regions, the kill buffer, window sizes and scrolling,
// and screens.
#include <gtest/gtest.h>

#include <string>

#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "exec.h"
#include "fake_term.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "mouse.h"
#include "screen.h"
#include "tcap.h"
#include "window.h"

namespace {

// Mouse actions, by the letter the driver gives them.
constexpr int LEFT_DOWN = 'a';
constexpr int LEFT_UP = 'b';
constexpr int REGION_DOWN = 'e';
constexpr int REGION_UP = 'f';
constexpr int DRAG = 'm';
constexpr int WHEEL_UP = 'g';
constexpr int WHEEL_DOWN = 'i';
constexpr int RESIZE = '1';

// A mouse key at terminal column x, row y, as the driver hands it on.
void mouse(Editor& ed, int action, int x, int y, int flags = 0) {
  const int code = KF_MOUSE | flags | action;
  for (int item : {0, code >> 8, x, y, code & 0xff}) fake::push(item);
  ed.idle();
}

// A left click, or a region-button press and release, at one spot.
void click(Editor& ed, int x, int y) {
  mouse(ed, LEFT_DOWN, x, y);
  mouse(ed, LEFT_UP, x, y);
}

std::string numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line" + std::to_string(i) + (i < n ? "\n" : "");
  return s;
}

std::string killtext() {
  std::string s;
  kill_each([&s](int c) { s += static_cast<char>(c); });
  return s;
}

int windows() {
  int n = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) ++n;
  return n;
}

// ---------------------------------------------------------------- the point

struct ClickCase {
  const char* name;
  int x, y;
  int line, offset;  // where the point goes; line 0: it stays
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class Click : public ::testing::TestWithParam<ClickCase> {};

TEST_P(Click, PlacesThePointUnderTheMouse) {
  const ClickCase& c = GetParam();
  Editor ed;
  // A tab runs to column 8, a control character shows as two columns.
  ed.set_text("first line\n\ttab\nshort\n\x01xy");
  at(2, 2);
  ed.keys("^L");
  click(ed, c.x, c.y);
  EXPECT_EQ(ed.line(), c.line ? c.line : 2);
  EXPECT_EQ(ed.offset(), c.line ? c.offset : 2);
  EXPECT_EQ(check_positions(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, Click,
    ::testing::Values(ClickCase{"in_text", 6, 0, 1, 6},
                      ClickCase{"line_start", 0, 2, 3, 0},
                      ClickCase{"past_the_end_of_the_line", 40, 2, 3, 5},
                      ClickCase{"inside_a_tab", 5, 1, 2, 0},
                      ClickCase{"after_a_tab", 8, 1, 2, 1},
                      ClickCase{"on_a_control_character", 1, 3, 4, 0},
                      ClickCase{"after_a_control_character", 3, 3, 4, 2},
                      ClickCase{"end_of_buffer_row", 3, 4, 5, 0},
                      ClickCase{"below_the_text", 3, 9, 0, 0},
                      ClickCase{"message_line", 3, 23, 0, 0},
                      ClickCase{"far_outside", 30000, 30000, 0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Mouse, ClickOnWideCharactersByColumns) {
  use_locale("C.UTF-8");
  Editor ed;
  ed.set_text("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e x");  // three wide characters, a blank, x
  ed.keys("^L");
  const struct {
    int x, offset;
  } cases[] = {{0, 0}, {1, 0}, {2, 3}, {3, 3}, {5, 6}, {6, 9}, {7, 10}, {20, 11}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    click(ed, k.x, 0);
    EXPECT_EQ(ed.offset(), k.offset);
  }
}

TEST(Mouse, ClickSelectsTheWindowUnderIt) {
  Editor ed(24, 80);
  ed.set_text(numbered(30));
  ed.keys("^X2");
  Window* upper = wheadp;
  Window* lower = wheadp->next;
  ASSERT_EQ(curwp, upper);
  click(ed, 2, lower->toprow + 1);
  EXPECT_EQ(curwp, lower);
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 2);
  EXPECT_EQ(ed.row(lower->toprow + lower->nrows)[0], '=') << "its mode line shows it current";

  // A click on a mode line selects that window and leaves its point.
  Line* lp = upper->dotline;
  click(ed, 10, upper->toprow + upper->nrows);
  EXPECT_EQ(curwp, upper);
  EXPECT_EQ(upper->dotline, lp);
}

TEST(Mouse, ClickOnAShiftedLineCountsItsShift) {
  Editor ed(24, 80);
  hscroll = FALSE;  // only the point line is shifted
  ed.set_text(std::string(200, 'x') + "\nshort");
  at(1, 150);
  ed.keys("^L");
  ASSERT_GT(lbound, 0);
  const int shift = lbound;
  click(ed, 10, 0);
  EXPECT_EQ(ed.offset(), 10 + shift);
  // The other line is not shifted.
  click(ed, 3, 1);
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 3);
}

TEST(Mouse, ClickInAWindowScrolledSideways) {
  Editor ed(24, 80);
  ed.set_text(std::string(200, 'y') + "\nshort");
  at(1, 150);
  ed.keys("^L");
  ASSERT_GT(curwp->firstcol, 0);
  const int first = curwp->firstcol;
  click(ed, 10, 0);
  EXPECT_EQ(ed.offset(), first + 10);
}

// ---------------------------------------------------------------- dragging

TEST(Mouse, LeftDragInTextScrollsTheWindow) {
  Editor ed(24, 80);
  ed.set_text(numbered(60));
  ed.keys("^L");
  Line* top = curwp->topline;
  mouse(ed, LEFT_DOWN, 4, 10);
  mouse(ed, LEFT_UP, 9, 7);  // up three rows, and sideways
  EXPECT_EQ(curwp->topline, linesdown(top, curbp, 3)) << "the text moved up with the mouse";
  EXPECT_EQ(curwp->firstcol, 0) << "no sideways scroll on a diagonal drag";
  EXPECT_EQ(ed.row(0), "line4");

  mouse(ed, LEFT_DOWN, 4, 3);
  mouse(ed, LEFT_UP, 4, 5);  // down two rows
  EXPECT_EQ(ed.row(0), "line2");

  mouse(ed, LEFT_DOWN, 2, 4);
  mouse(ed, LEFT_UP, 0, 4);  // sideways only
  EXPECT_EQ(curwp->firstcol, 2);

  diagflag = TRUE;
  mouse(ed, LEFT_DOWN, 2, 4);
  mouse(ed, LEFT_UP, 0, 3);
  EXPECT_EQ(curwp->firstcol, 4);
  EXPECT_EQ(ed.row(0), "3");
  diagflag = FALSE;
  EXPECT_EQ(check_positions(), "");
}

TEST(Mouse, DraggingAModeLineResizesTheWindows) {
  Editor ed(24, 80);
  ed.set_text(numbered(60));
  ed.keys("^X2");
  Window* upper = wheadp;
  Window* lower = upper->next;
  const int rows = upper->nrows;
  const int mode = upper->toprow + upper->nrows;

  mouse(ed, LEFT_DOWN, 5, mode);
  mouse(ed, LEFT_UP, 5, mode - 2);
  EXPECT_EQ(upper->nrows, rows - 2);
  EXPECT_EQ(lower->toprow, mode - 1);
  EXPECT_EQ(curwp, upper);

  mouse(ed, LEFT_DOWN, 5, mode - 2);
  mouse(ed, LEFT_UP, 5, mode + 1);
  EXPECT_EQ(upper->nrows, rows + 1);

  // Not beyond the next window, and never the last mode line.
  const int lrows = lower->nrows;
  mouse(ed, LEFT_DOWN, 5, mode + 1);
  mouse(ed, LEFT_UP, 5, 23);
  EXPECT_EQ(upper->nrows, rows + 1);
  mouse(ed, LEFT_DOWN, 5, 22);
  mouse(ed, LEFT_UP, 5, 20);
  EXPECT_EQ(lower->nrows, lrows);
  EXPECT_EQ(check_positions(), "");
}

TEST(Mouse, DraggingAModeLineSidewaysScrollsItsWindow) {
  Editor ed(24, 80);
  ed.set_text(std::string(100, 'a') + "bcdefghij");
  ed.keys("^X2 ^XO ^E");
  Window* lower = wheadp->next;
  mouse(ed, LEFT_DOWN, 10, 22);
  mouse(ed, LEFT_UP, 4, 22);
  EXPECT_EQ(lower->firstcol, 6 + 31) << "the point at column 109 had it at 31";
  mouse(ed, LEFT_DOWN, 4, 22);
  mouse(ed, LEFT_UP, 8, 20);  // a diagonal drag moves nothing
  EXPECT_EQ(lower->firstcol, 37);
  EXPECT_EQ(curwp, lower);
}

// ---------------------------------------------------------------- regions

TEST(Mouse, RegionButtonCopiesYanksAndKills) {
  Editor ed(24, 80);
  ed.set_text("alpha beta\ngamma");
  ed.keys("^L");
  // Press at one spot, drag, release at another: the text between is copied.
  mouse(ed, REGION_DOWN, 2, 0);
  mouse(ed, DRAG, 4, 1);
  EXPECT_EQ(curwp->markline[hilite + 1], nth(2));
  EXPECT_EQ(curwp->markoff[hilite + 1], 4);
  EXPECT_EQ(fake::rev(0).substr(0, 12), "  RRRRRRRR  ") << "the region is highlighted";
  mouse(ed, REGION_UP, 3, 1);
  EXPECT_EQ(killtext(), "pha beta\ngam");
  EXPECT_EQ(ed.msg(), "[region copied]");
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 3);

  // Press and release at one spot: the second click yanks there.
  mouse(ed, REGION_DOWN, 5, 1);
  mouse(ed, REGION_UP, 5, 1);
  EXPECT_EQ(ed.text(), "alpha beta\ngammapha beta\ngam");

  // Pressed again where it was released, the second click kills the region
  // from the press before.
  mouse(ed, REGION_DOWN, 1, 0);
  mouse(ed, REGION_UP, 5, 0);
  EXPECT_EQ(killtext(), "lpha");
  mouse(ed, REGION_DOWN, 5, 0);
  EXPECT_EQ(ed.text(), "a beta\ngammapha beta\ngam");
  EXPECT_EQ(killtext(), "lpha");
  mouse(ed, REGION_UP, 5, 0);
  EXPECT_EQ(nclicks, 0) << "a third click ends the count";
  EXPECT_EQ(check_positions(), "");
}

TEST(Mouse, DragOutsideTheWindowLeavesTheRegion) {
  Editor ed(24, 80);
  ed.set_text(numbered(30));
  ed.keys("^X2");
  mouse(ed, REGION_DOWN, 1, 1);
  mouse(ed, DRAG, 3, 2);
  Line* end = curwp->markline[hilite + 1];
  mouse(ed, DRAG, 3, 15);  // into the other window
  mouse(ed, DRAG, 3, 10);  // onto the mode line
  mouse(ed, DRAG, 3, 23);  // onto the message line
  EXPECT_EQ(curwp->markline[hilite + 1], end);
  // A drag without a region press does nothing.
  click(ed, 1, 1);
  mouse(ed, DRAG, 5, 5);
  EXPECT_EQ(curwp->markline[hilite + 1], end);
}

TEST(Mouse, RegionButtonOnAModeLineDeletesTheWindow) {
  Editor ed(24, 80);
  ed.keys("^X2");
  ASSERT_EQ(windows(), 2);
  mouse(ed, REGION_DOWN, 3, 10);
  mouse(ed, REGION_UP, 3, 10);
  EXPECT_EQ(windows(), 1);
  EXPECT_EQ(check_positions(), "");
}

TEST(Mouse, RegionButtonAtTheCornerMakesScreens) {
  Editor ed(24, 80);
  ed.set_text("text");
  mouse(ed, REGION_DOWN, 0, 0);
  EXPECT_STREQ(first_screen->name, "SCREEN0");
  mouse(ed, REGION_UP, 0, 0);
  mouse(ed, REGION_DOWN, 0, 0);
  EXPECT_STREQ(first_screen->name, "SCREEN1");
  EXPECT_EQ(curbp, bfind("main", FALSE, 0));
  mouse(ed, REGION_UP, 0, 0);

  // On the message line of a screen that is not the only one, press and
  // release delete it; the last one is left by leaving the editor.
  mouse(ed, REGION_DOWN, 3, 23);
  mouse(ed, REGION_UP, 5, 23);
  EXPECT_EQ(lookup_screen("SCREEN1"), nullptr);
  EXPECT_STREQ(first_screen->name, "SCREEN0");
  mouse(ed, REGION_DOWN, 3, 23);
  mouse(ed, REGION_UP, 3, 23);
  ASSERT_STREQ(first_screen->name, "MAIN");
  EXPECT_EQ(check_positions(), "");
  // Released elsewhere, it does nothing.
  mouse(ed, REGION_DOWN, 3, 23);
  mouse(ed, REGION_UP, 3, 5);
  EXPECT_FALSE(ed.finished());
  ed.type("changed ");
  mouse(ed, REGION_DOWN, 3, 23);
  mouse(ed, REGION_UP, 3, 23);
  EXPECT_EQ(ed.msg(), "Modified buffers exist. Leave anyway [y/n]?");
  ed.keys("y");
  EXPECT_TRUE(ed.finished());
}

// ---------------------------------------------------------------- the wheel

TEST(Mouse, WheelScrollsTheWindowUnderIt) {
  Editor ed(24, 80);
  ed.set_text(numbered(60));
  ed.keys("^X2");
  Window* upper = wheadp;
  Window* lower = upper->next;
  mouse(ed, WHEEL_DOWN, 5, lower->toprow + 2);
  EXPECT_EQ(ed.row(lower->toprow), "line4");
  EXPECT_EQ(curwp, upper) << "it does not become current";
  EXPECT_EQ(ed.row(0), "line1");
  mouse(ed, WHEEL_DOWN, 5, lower->toprow + 2);
  mouse(ed, WHEEL_UP, 5, lower->toprow);
  EXPECT_EQ(ed.row(lower->toprow), "line4");
  mouse(ed, WHEEL_UP, 5, lower->toprow);
  mouse(ed, WHEEL_UP, 5, lower->toprow);
  EXPECT_EQ(ed.row(lower->toprow), "line1") << "not before the first line";
  mouse(ed, WHEEL_UP, 5, 23);
  EXPECT_EQ(check_positions(), "");
}

// ---------------------------------------------------------------- screens

TEST(Mouse, ResizeAndMoveTheScreen) {
  Editor ed(24, 80);
  mouse(ed, RESIZE, 39, 11);
  EXPECT_EQ(term.cols, 40);
  EXPECT_EQ(term.last_row, 11);
  // Pressed at the message line's last column, released: the size.
  mouse(ed, LEFT_DOWN, 39, 11);
  mouse(ed, LEFT_UP, 49, 15);
  EXPECT_EQ(term.cols, 50);
  EXPECT_EQ(term.last_row, 15);
  // Pressed at the top left corner, released: the origin.
  mouse(ed, LEFT_DOWN, 0, 0);
  mouse(ed, LEFT_UP, 7, 3);
  EXPECT_EQ(term.col_origin, 7);
  EXPECT_EQ(term.row_origin, 3);
  EXPECT_EQ(check_positions(), "");
  // Out of range: refused with the size commands' messages.
  mouse(ed, RESIZE, 7 + 4, 3 + 1);
  EXPECT_EQ(ed.msg(), "%Screen size out of range");
}

// ---------------------------------------------------------------- reports

// What the terminal is asked to report follows the bindings: presses while
// a mouse key is bound, drags while a drag key is; nothing at all while
// $msflag is FALSE.
TEST(Mouse, ReportsWantedFollowTheBindingsAndMsflag) {
  Editor ed;
  auto run = [](const std::string& line) { EXPECT_EQ(docmd(line.c_str()), TRUE) << line; };
  EXPECT_EQ(mousewanted(), MOUSE_PRESS | MOUSE_DRAG);
  for (const char* k : {"MSm", "MS^m", "S-MSm"}) run(std::string("unbind-key ") + k);
  EXPECT_EQ(mousewanted(), MOUSE_PRESS | MOUSE_DRAG) << "one drag key is still bound";
  run("unbind-key S-MS^m");
  EXPECT_EQ(mousewanted(), MOUSE_PRESS);
  run("set $msflag FALSE");
  EXPECT_EQ(mousewanted(), 0);
  run("set $msflag TRUE");
  EXPECT_EQ(mousewanted(), MOUSE_PRESS);
  for (const char* k : {"MSa", "MSb", "MSe", "MSf", "MS1", "MSg", "MSi"}) run(std::string("unbind-key ") + k);
  EXPECT_EQ(mousewanted(), 0) << "no mouse key is bound";
  run("bind-to-key nop MS^m");
  EXPECT_EQ(mousewanted(), MOUSE_PRESS | MOUSE_DRAG);
}

}  // namespace
