// Redisplay, mode lines, the message line and pop-up text, on the fake
// terminal. The editor waits for a key in its own thread while a test sets
// state and calls update() itself.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "buffer.h"
#include "invariants.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "screen.h"
#include "tcap.h"
#include "window.h"

namespace {

// A row's cells as the terminal shows them: in UTF-8 mode each cell's
// character with its zero-width ones, a wide character once.
std::string cells(VideoRow* vp) {
  if (cellw == 1) return {reinterpret_cast<const char*>(vtext(vp)), static_cast<size_t>(term.cols)};
  std::string s;
  for (int c = 0; c < term.cols; ++c) {
    const unsigned char* cell = vcell(vp, c);
    for (int k = 0; k < CELLW && cell[k]; ++k) s += static_cast<char>(cell[k]);
  }
  return s;
}
std::string vrow(int r) { return cells(vscreen[r]); }
std::string prow(int r) { return cells(pscreen[r]); }

// 'R' where the physical screen says a cell is in reverse video.
std::string pspan(int r) {
  std::string s(term.cols, ' ');
  for (int c = 0; c < term.cols; ++c)
    if (pscreen[r]->hl_left <= c && c < pscreen[r]->hl_right) s[c] = 'R';
  return s;
}

// The terminal shows exactly the physical screen, which is the virtual one,
// and nothing went outside the grid.
void expect_consistent(const std::string& what) {
  SCOPED_TRACE(what);
  for (int r = 0; r < term.last_row; ++r) {
    EXPECT_EQ(fake::row(r), prow(r)) << "row " << r;
    EXPECT_EQ(prow(r), vrow(r)) << "row " << r;
    EXPECT_EQ(fake::rev(r), pspan(r)) << "row " << r;
    EXPECT_FALSE(vscreen[r]->flags & VR_CHANGED) << "row " << r;
  }
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
  EXPECT_GE(fake::cursor_col(), 0);
  EXPECT_LT(fake::cursor_col(), term.cols);
}

void point(int line, int off) {
  curwp->dotline = nth(line);
  curwp->dotoff = off;
  curwp->flags |= WF_MOVE;
}

std::string numbered(int n, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + prefix + std::to_string(i);
  return s;
}

std::string pad(std::string s, char fill, int width = 80) {
  s.resize(static_cast<size_t>(width), fill);
  return s;
}

// Column ruler text: character i is '0' + i % 10, so a row shows which
// columns it holds.
std::string ruler(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Put a second window below the current one, on a buffer of its own.
Window* lower_window(const char* name) {
  EXPECT_EQ(splitwind(FALSE, 1), TRUE);
  Window* low = curwp->next;
  Buffer* bp = bfind(name, TRUE, 0);
  detachwind(low);
  low->buffer = bp;
  ++bp->nwindows;
  low->topline = low->dotline = bp->header;
  low->dotoff = 0;
  low->flags |= WF_HARD | WF_MODE;
  return low;
}

// ---------------------------------------------------------------- rows

TEST(Redisplay, TypedTextRowAndCursor) {
  Editor ed;
  ed.type("hello");
  EXPECT_EQ(ed.row(0), "hello");
  EXPECT_EQ(ed.cursor_row(), 0);
  EXPECT_EQ(ed.cursor_col(), 5);
  EXPECT_EQ(fake::row(22), pad("=*== Orvane 3.12 () == main ==", '='));
  expect_consistent("typed");
}

TEST(Redisplay, OneTypedCharacterSendsOnlyItself) {
  Editor ed;
  ed.type("abc");
  fake::reset_counters();
  ed.type("d");
  EXPECT_EQ(fake::counters().chars, 1);
  EXPECT_EQ(fake::counters().moves, 0);
  EXPECT_EQ(ed.row(0), "abcd");
}

// Changing a row sends only what differs: one character in the middle, and
// trailing blanks as one erase when there are more than three of them.
struct DiffCase {
  const char* name;
  std::function<void(Line*)> change;
  int eol;     // eolexist
  long chars;  // characters written
  int eeols;   // erase-to-eol calls
  int moves;   // cursor moves, the return to the point included
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class RowDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(RowDiffTest, SendsTheDifference) {
  Editor ed;
  ed.set_text("hello world");
  update(TRUE);
  eolexist = GetParam().eol;
  fake::reset_counters();
  GetParam().change(curwp->dotline);
  curwp->flags |= WF_EDIT;
  update(TRUE);
  EXPECT_EQ(fake::counters().chars, GetParam().chars);
  EXPECT_EQ(fake::counters().eeols, GetParam().eeols);
  EXPECT_EQ(fake::counters().moves, GetParam().moves);
  expect_consistent(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Diff, RowDiffTest,
    ::testing::Values(DiffCase{"middle", [](Line* lp) { lputc(lp, 4, 'O'); }, 1, 1, 0, 2},
                      DiffCase{"cut4", [](Line* lp) { lp->used -= 4; }, 1, 0, 1, 2},
                      DiffCase{"cut3", [](Line* lp) { lp->used -= 3; }, 1, 3, 0, 2},
                      DiffCase{"cut4_no_ce", [](Line* lp) { lp->used -= 4; }, 0, 4, 0, 2},
                      DiffCase{"same", [](Line*) {}, 1, 0, 0, 0}),
    [](const auto& pi) { return std::string(pi.param.name); });

// An erase on a terminal without back-colour erase leaves its own
// background: a coloured row gets its blanks written instead.
TEST(Redisplay, ColouredRowsAreErasedOnlyWhereTheEraseKeepsTheColour) {
  Editor ed;
  ed.set_text("abc");
  update(TRUE);
  auto eeols = [](int bg) {
    curwp->bcolor = bg;
    curwp->flags |= WF_COLOR;
    fake::reset_counters();
    update(TRUE);
    return fake::counters().eeols;
  };
  EXPECT_EQ(eeols(4), 22) << "back-colour erase";
  EXPECT_EQ(eeols(0), 22);
  bceexist = FALSE;
  EXPECT_EQ(eeols(4), 0) << "without back-colour erase";
  expect_consistent("coloured");
  EXPECT_EQ(eeols(0), 22) << "rows in the default colours erase as always";
  bceexist = TRUE;
}

TEST(Redisplay, WindowColoursResendRowsAndModeLineKeepsItsOwn) {
  Editor ed;
  ed.set_text("abc");
  update(TRUE);
  fake::reset_counters();
  curwp->fcolor = 2;
  curwp->bcolor = 4;
  curwp->flags |= WF_COLOR;
  update(TRUE);
  for (int r = 0; r < 22; ++r) {
    EXPECT_EQ(vscreen[r]->fg, 2);
    EXPECT_EQ(vscreen[r]->bg, 4);
  }
  EXPECT_EQ(vscreen[22]->fg, 7);
  EXPECT_EQ(vscreen[22]->bg, 0);
  EXPECT_GE(fake::counters().chars, 3);  // "abc" sent again in the new colours
  expect_consistent("colours");
}

TEST(Redisplay, RepaintClearsUnlessSuppressed) {
  Editor ed;
  ed.set_text("text");
  update(TRUE);
  mlwrite("note");
  fake::reset_counters();
  gflags |= 0x02;
  sgarbf = TRUE;
  update(TRUE);
  EXPECT_EQ(fake::counters().clears, 0);
  EXPECT_FALSE(sgarbf);
  EXPECT_EQ(ed.msg(), "note");

  // Rows of unknown contents are sent whole, never erased.
  for (int r = 0; r < term.last_row; ++r) pscreen[r]->flags |= VR_NEW;
  fake::reset_counters();
  upwind();
  update(TRUE);
  EXPECT_EQ(fake::counters().eeols, 0);
  EXPECT_EQ(fake::counters().chars, 80L * term.last_row);
  EXPECT_EQ(ed.row(0), "text");

  gflags &= ~0x02;
  sgarbf = TRUE;
  update(TRUE);
  EXPECT_EQ(fake::counters().clears, 1);
  EXPECT_FALSE(mpresf);
  EXPECT_EQ(ed.msg(), "");
  EXPECT_EQ(ed.row(0), "text");
  expect_consistent("repaint");
}

TEST(Redisplay, TypeaheadAndMacroPlaybackStopAnUnforcedUpdate) {
  Editor ed;
  ed.set_text("first");
  fake::set_typahead(1);
  update(FALSE);
  EXPECT_EQ(ed.row(0), "");
  update(TRUE);  // a forced update always completes
  EXPECT_EQ(ed.row(0), "first");

  // Rows left unsent keep their mark and go out with a later update.
  lputc(curwp->dotline, 0, 'F');
  curwp->flags |= WF_EDIT;
  fake::set_typahead(0);
  update(FALSE);
  fake::set_typahead(1);
  lputc(curwp->dotline, 1, 'I');
  vscreen[0]->flags |= VR_CHANGED;
  vtext(vscreen[0])[1] = 'I';
  updupd(FALSE);
  EXPECT_TRUE(vscreen[0]->flags & VR_CHANGED);
  EXPECT_EQ(ed.row(0), "First");
  fake::set_typahead(-1);
  update(FALSE);
  EXPECT_EQ(ed.row(0), "FIrst");

  kbdmode = PLAY;
  lputc(curwp->dotline, 2, 'R');
  curwp->flags |= WF_EDIT;
  update(FALSE);
  EXPECT_EQ(ed.row(0), "FIrst");
  kbdmode = STOP;
  update(FALSE);
  EXPECT_EQ(ed.row(0), "FIRst");
  expect_consistent("after typeahead");
}

// ---------------------------------------------------------------- reframing

struct FrameCase {
  int rows;      // terminal rows: the window has rows - 2
  int force;
  int dot;       // point line, of 40
  int expected;  // screen row of the point afterwards
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.rows << " rows, force " << c.force << ", line " << c.dot;
}

class ReframeTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReframeTest, PutsThePointOnTheAskedRow) {
  const FrameCase& c = GetParam();
  Editor ed(c.rows, 80);
  ed.set_text(numbered(40));
  update(TRUE);
  point(c.dot, 0);
  curwp->force = c.force;
  curwp->flags |= WF_FORCE;
  update(TRUE);
  EXPECT_EQ(currow, c.expected);
  EXPECT_EQ(ed.row(c.expected), "line " + std::to_string(c.dot));
  EXPECT_EQ(curwp->force, 0);
  EXPECT_FALSE(curwp->flags & WF_FORCE);
  expect_consistent("reframe");
}

INSTANTIATE_TEST_SUITE_P(Frame, ReframeTest,
                         ::testing::Values(FrameCase{9, 1, 20, 0}, FrameCase{9, -1, 20, 6},
                                           FrameCase{9, 0, 20, 3}, FrameCase{7, 0, 20, 2},
                                           FrameCase{9, 3, 20, 2}, FrameCase{9, -2, 20, 5},
                                           FrameCase{9, 100, 20, 6}, FrameCase{9, -100, 20, 0},
                                           FrameCase{9, -1, 2, 1}, FrameCase{9, 0, 1, 0}));

TEST(Reframe, PointLeavingTheWindowIsCentredAndVisiblePointKeepsTheFrame) {
  Editor ed(9, 80);
  ed.set_text(numbered(40));
  update(TRUE);
  point(5, 0);
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(1));  // still visible: no reframe
  EXPECT_EQ(currow, 4);
  point(30, 0);
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(27));
  EXPECT_EQ(currow, 3);
  // The end of the buffer (the header line) is a visible position too.
  point(41, 0);
  update(TRUE);
  EXPECT_EQ(curwp->dotline, curbp->header);
  EXPECT_EQ(currow, 3);
  EXPECT_EQ(ed.row(2), "line 40");
  EXPECT_EQ(ed.row(3), "");
  expect_consistent("centred");
}

TEST(Reframe, SmoothScrollMovesJustEnough) {
  Editor ed(9, 80);
  ed.set_text(numbered(40));
  sscroll = TRUE;
  update(TRUE);
  point(8, 0);  // one below the 7-row window
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(2));
  EXPECT_EQ(currow, 6);
  point(30, 0);  // far below: still the last row
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(24));
  EXPECT_EQ(currow, 6);
  point(10, 0);  // far above: the top row
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(10));
  EXPECT_EQ(currow, 0);
  point(41, 0);  // the end of the buffer, below the window
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(35));
  EXPECT_EQ(currow, 6);
  // A forced reframe ignores smooth scrolling.
  point(20, 0);
  curwp->flags |= WF_FORCE;
  update(TRUE);
  EXPECT_EQ(currow, 3);
  expect_consistent("smooth");
}

TEST(Reframe, WindowWithoutRowsNeitherHangsNorWaits) {
  Editor ed;
  ed.set_text(numbered(40));
  update(TRUE);
  curwp->nrows = 0;
  point(20, 0);
  curwp->force = 5;
  curwp->flags |= WF_FORCE;
  update(TRUE);
  EXPECT_EQ(curwp->topline, nth(20));
  EXPECT_EQ(ed.msg(), "OTHER BUG IN DISPLAY --- GET VOSK!!!");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// ---------------------------------------------------------------- sideways

struct ShiftCase {
  int off;     // point offset in a 300-column line
  int lbound;  // columns cut off the left
  int cursor;  // terminal column of the cursor
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << "offset " << c.off; }

class LineShiftTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(LineShiftTest, ShiftsOnlyThePointLine) {
  const ShiftCase& c = GetParam();
  Editor ed;
  const std::string line = ruler(300);
  ed.set_text(line + "\n" + line);
  hscroll = FALSE;
  point(1, c.off);
  update(TRUE);
  EXPECT_EQ(lbound, c.lbound);
  EXPECT_EQ(ed.cursor_col(), c.cursor);
  EXPECT_EQ(ed.cursor_row(), 0);
  if (c.lbound == 0) {
    EXPECT_EQ(fake::row(0), line.substr(0, 79) + "$");
  } else {
    std::string want(80, ' ');
    for (int col = 0; col < 80 && c.lbound + col < 300; ++col) want[col] = line[c.lbound + col];
    want[0] = '$';
    if (c.lbound + 80 < 300) want[79] = '$';
    EXPECT_EQ(fake::row(0), want);
    EXPECT_TRUE(vscreen[0]->flags & VR_EXTENDED);
  }
  EXPECT_EQ(fake::row(1), line.substr(0, 79) + "$");  // the other line stays
  EXPECT_EQ(curwp->firstcol, 0);
  expect_consistent("shifted");
}

INSTANTIATE_TEST_SUITE_P(Shift, LineShiftTest,
                         ::testing::Values(ShiftCase{78, 0, 78}, ShiftCase{79, 73, 6},
                                           ShiftCase{143, 73, 70}, ShiftCase{144, 137, 7},
                                           ShiftCase{207, 137, 70}, ShiftCase{208, 201, 7},
                                           ShiftCase{300, 265, 35}));

TEST(Sideways, ShiftedLineReturnsWhenThePointLeavesIt) {
  Editor ed;
  const std::string line = ruler(200);
  ed.set_text(line + "\n" + line);
  hscroll = FALSE;
  point(1, 100);
  update(TRUE);
  ASSERT_EQ(fake::row(0)[0], '$');
  point(2, 0);  // another line: the first shifts back
  update(TRUE);
  EXPECT_EQ(lbound, 0);
  EXPECT_EQ(fake::row(0), line.substr(0, 79) + "$");
  EXPECT_FALSE(vscreen[0]->flags & VR_EXTENDED);
  point(2, 150);
  update(TRUE);
  point(2, 10);  // back within the row on the same line
  update(TRUE);
  EXPECT_EQ(fake::row(1), line.substr(0, 79) + "$");
  EXPECT_EQ(ed.cursor_col(), 10);
  expect_consistent("unshifted");
}

TEST(Sideways, WholeWindowShiftsByJumpAndBack) {
  Editor ed;
  const std::string line = ruler(200);
  ed.set_text(line + "\nshort");
  update(TRUE);
  point(1, 79);  // hscroll 1, hjump 1: one column per step
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 1);
  EXPECT_EQ(ed.cursor_col(), 78);
  EXPECT_EQ(fake::row(0), line.substr(1, 79) + "$");
  EXPECT_EQ(fake::row(1), "hort" + std::string(76, ' '));
  EXPECT_NE(fake::row(22).find("[<1]("), std::string::npos);
  point(1, 100);
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 22);
  EXPECT_EQ(ed.cursor_col(), 78);
  point(1, 5);  // left of the window: back to the point, one column a step
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 5);
  EXPECT_EQ(ed.cursor_col(), 0);
  point(1, 0);
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 0);
  EXPECT_EQ(fake::row(22), pad("==== Orvane 3.12 () == main ==", '='));
  hjump = 10;
  point(1, 79);
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 10);
  EXPECT_EQ(ed.cursor_col(), 69);
  point(1, 100);  // three jumps right
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 30);
  EXPECT_EQ(ed.cursor_col(), 70);
  point(1, 15);  // two jumps left
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 10);
  EXPECT_EQ(ed.cursor_col(), 5);
  point(1, 3);  // fewer columns to go back than the jump: stops at 0
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 0);
  EXPECT_EQ(ed.cursor_col(), 3);
  expect_consistent("window shift");
}

// A window shifted by f columns shows the unshifted rendering from column f,
// whatever straddles the left edge (tabs, ^X pairs, ^!x sequences).
TEST(Sideways, ShiftedRowIsTheUnshiftedOneFromFirstcol) {
  Editor ed;
  ed.set_text("\x01a\tb\x7f\xc8\x89\x01c\td\t\te");
  for (int high : {0, 1}) {
    disphigh = high;
    curwp->firstcol = 0;
    point(1, llength(nth(1)));
    curwp->flags |= WF_HARD;
    update(TRUE);
    const std::string full = fake::row(0);
    const int width = ed.cursor_col();
    for (int f = 1; f <= width; ++f) {
      SCOPED_TRACE(std::to_string(high) + " shifted " + std::to_string(f));
      curwp->firstcol = f;
      curwp->flags |= WF_HARD;
      update(TRUE);
      EXPECT_EQ(curwp->firstcol, f);
      EXPECT_EQ(fake::row(0), full.substr(static_cast<size_t>(f)) + std::string(static_cast<size_t>(f), ' '));
      EXPECT_EQ(ed.cursor_col(), width - f);
    }
  }
  expect_consistent("shifted rendering");
}

TEST(Sideways, TabStopsCountFromTheLineStartWhenShifted) {
  Editor ed;
  ed.set_text("\tX\n" + ruler(100) + "\n\tY");
  curwp->firstcol = 5;
  point(2, 50);
  update(TRUE);
  EXPECT_EQ(ed.row(0), "   X");  // the tab fills columns 0-7 of the line
  EXPECT_EQ(ed.row(2), "   Y");
  hscroll = FALSE;
  curwp->firstcol = 0;
  curwp->flags |= WF_HARD;
  point(3, 1);
  update(TRUE);
  EXPECT_EQ(ed.row(2), "        Y");
  point(2, 90);  // shifted line: the tab stops of other lines are unchanged
  update(TRUE);
  EXPECT_EQ(ed.row(2), "        Y");
  std::string want = "$";
  want += ruler(100).substr(74, 26);
  want.append(53, ' ');
  EXPECT_EQ(fake::row(1), want);
  expect_consistent("tabs shifted");
}

// ---------------------------------------------------------------- highlight

TEST(Highlight, RegionBetweenTheTwoMarksIsReversed) {
  Editor ed;
  ed.set_text("0123456789\n0123456789\n0123456789\n0123456789\n0123456789");
  auto mark = [](int m, int line, int off) {
    curwp->markline[m] = nth(line);
    curwp->markoff[m] = off;
    curwp->flags |= WF_HARD;
  };
  const std::string none(80, ' ');
  const struct {
    int l1, o1, l2, o2;
    std::vector<std::string> rev;  // rows 0-4
  } cases[] = {
      {2, 3, 4, 5, {none, pad("   RRRRRRR", ' '), pad("RRRRRRRRRR", ' '), pad("RRRRR", ' '), none}},
      {4, 5, 2, 3, {none, pad("   RRRRRRR", ' '), pad("RRRRRRRRRR", ' '), pad("RRRRR", ' '), none}},
      {3, 7, 3, 2, {none, none, pad("  RRRRR", ' '), none, none}},
      {1, 4, 1, 4, {none, none, none, none, none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.l1) + ":" + std::to_string(c.o1));
    mark(10, c.l1, c.o1);
    mark(11, c.l2, c.o2);
    update(TRUE);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(fake::rev(r), c.rev[r]) << "row " << r;
    expect_consistent("highlight");
  }
  // Unsetting a mark removes the highlight at the next update.
  mark(10, 2, 3);
  mark(11, 4, 5);
  update(TRUE);
  curwp->markline[11] = nullptr;
  update(TRUE);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(fake::rev(r), none);
  // Other mark pairs are not highlighted unless chosen.
  mark(3, 1, 0);
  mark(4, 2, 0);
  update(TRUE);
  EXPECT_EQ(fake::rev(0), none);
  hilite = 3;
  curwp->flags |= WF_HARD;
  update(TRUE);
  EXPECT_EQ(fake::rev(0), pad(std::string(10, 'R'), ' '));
  hilite = 15;  // no mark 16
  curwp->flags |= WF_HARD;
  update(TRUE);
  EXPECT_EQ(fake::rev(0), none);
  expect_consistent("highlight off");
}

TEST(Highlight, SpansFollowTheShiftAndMarksOutsideTheWindow) {
  Editor ed(9, 80);
  std::string text = ruler(150);
  for (int i = 2; i <= 20; ++i) text += "\nrow " + std::to_string(i);
  ed.set_text(text);
  hscroll = FALSE;
  curwp->markline[10] = nth(1);
  curwp->markoff[10] = 100;
  curwp->markline[11] = nth(1);
  curwp->markoff[11] = 110;
  point(1, 105);  // shifted by lbound 73
  curwp->flags |= WF_HARD;
  update(TRUE);
  ASSERT_EQ(lbound, 73);
  EXPECT_EQ(fake::rev(0), std::string(27, ' ') + std::string(10, 'R') + std::string(43, ' '));
  // One mark far below the window: every row from the other one is inside.
  curwp->markline[11] = nth(20);
  curwp->markoff[11] = 0;
  point(3, 0);
  curwp->flags |= WF_HARD;
  update(TRUE);
  EXPECT_EQ(fake::rev(0), std::string(80, ' '));  // starts right of the window
  EXPECT_EQ(fake::rev(1), pad("RRRRR", ' '));
  EXPECT_EQ(fake::rev(2), pad("RRRRR", ' '));
  // Both marks below the window: nothing.
  curwp->markline[10] = nth(15);
  curwp->markline[11] = nth(18);
  curwp->flags |= WF_HARD;
  update(TRUE);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(fake::rev(r), std::string(80, ' '));
  expect_consistent("outside");
}

TEST(Highlight, StaleShiftedRowGetsItsUnshiftedSpan) {
  Editor ed;
  ed.set_text(ruler(150) + "\n" + ruler(150));
  hscroll = FALSE;
  curwp->markline[10] = nth(1);
  curwp->markoff[10] = 20;
  curwp->markline[11] = nth(2);
  curwp->markoff[11] = 30;
  point(1, 100);
  curwp->flags |= WF_HARD;
  update(TRUE);
  EXPECT_EQ(fake::rev(0), std::string(77, 'R') + "   ");  // 20-150 less the shift of 73
  point(2, 100);  // the first line shifts back while the second shifts
  update(TRUE);
  EXPECT_EQ(fake::rev(0), std::string(20, ' ') + std::string(60, 'R'));
  EXPECT_EQ(fake::rev(1), std::string(80, ' '));  // 0-30 is left of the shift
  expect_consistent("stale shift");
}

TEST(Highlight, TrailingBlanksInsideTheRegion) {
  Editor ed;
  ed.set_text("abc      \nxyz");
  curwp->markline[10] = nth(1);
  curwp->markoff[10] = 0;
  curwp->markline[11] = nth(2);
  curwp->markoff[11] = 0;
  curwp->flags |= WF_HARD;
  update(TRUE);
  EXPECT_EQ(fake::rev(0), pad("RRRRRRRRR", ' '));  // only the line's own columns
  expect_consistent("blanks");
}

// ---------------------------------------------------------------- mode lines

TEST(ModeLine, ExamplesForCurrentAndOtherWindow) {
  Editor ed;
  revexist = TRUE;
  Window* low = lower_window("x.c");
  std::strcpy(low->buffer->fname, "x.c");
  low->buffer->flags |= BF_CHANGED;
  low->buffer->modes = MD_CMODE;
  update(TRUE);
  const int top = curwp->toprow + curwp->nrows;
  const int bottom = low->toprow + low->nrows;
  EXPECT_EQ(fake::row(top), pad("==== Orvane 3.12 () == main ==", '='));
  EXPECT_EQ(fake::row(bottom), pad(" *   Orvane 3.12 (CMODE)    x.c    File: x.c ", ' '));
  EXPECT_EQ(fake::rev(top), std::string(80, 'R'));
  EXPECT_EQ(fake::rev(bottom), std::string(80, 'R'));
  revexist = FALSE;
  low->flags |= WF_MODE;
  update(TRUE);
  EXPECT_EQ(fake::row(bottom), pad("-*-- Orvane 3.12 (CMODE) -- x.c -- File: x.c ", '-'));
  expect_consistent("mode lines");
}

TEST(ModeLine, MarkersModesPositionAndScroll) {
  Editor ed;
  const struct {
    int flags, modes, firstcol, pos, off;
    std::string expected;
  } cases[] = {
      {BF_TRUNCATED | BF_CHANGED | BF_NARROWED, 0, 0, 0, 0, "#*<> Orvane 3.12 () == main =="},
      {BF_NARROWED, MD_WRAP | MD_REP | MD_VIEW, 0, 0, 0, "==<> Orvane 3.12 (WRAP VIEW REP) == main =="},
      {0, MD_WRAP | MD_CMODE | MD_SPELL | MD_EXACT | MD_VIEW | MD_OVER | MD_MAGIC | MD_CRYPT | MD_ASAVE, 0, 0, 0,
       "==== Orvane 3.12 (WRAP CMODE SPELL EXACT VIEW OVER MAGIC CRYPT ASAVE) == main =="},
      {0, 0, 8, 0, 20, "==== Orvane 3.12 [<8]() == main =="},
      {0, 0, 8, 1, 20, "==== Orvane 3.12 [<8]L:2 C:20 () == main =="},
      {0, 0, 0, 1, 3, "==== Orvane 3.12 L:2 C:3 () == main =="},
  };
  ed.set_text("a\n" + ruler(100));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    curbp->flags = c.flags;
    curbp->modes = c.modes;
    curwp->firstcol = c.firstcol;
    posflag = c.pos;
    point(2, c.off);
    curwp->flags |= WF_MODE | WF_HARD;
    update(TRUE);
    // The longest one runs past the row: cut with '$' in the last column.
    std::string want = c.expected.size() > 80 ? c.expected.substr(0, 79) + "$" : pad(c.expected, '=');
    EXPECT_EQ(fake::row(22), want);
  }
  posflag = FALSE;
  std::strcpy(curbp->fname, std::string(200, 'f').c_str());
  curbp->flags = 0;
  curbp->modes = 0;
  curwp->flags |= WF_MODE;
  update(TRUE);
  EXPECT_EQ(fake::row(22), ("==== Orvane 3.12 () == main == File: " + std::string(42, 'f')).substr(0, 79) + "$");
  expect_consistent("markers");
}

TEST(ModeLine, ClockOnlyInTheBottomWindowPositionOnlyInTheCurrent) {
  Editor ed;
  Window* low = lower_window("other");
  timeflag = TRUE;
  posflag = TRUE;
  upmode();
  update(TRUE);
  const std::string top = fake::row(curwp->toprow + curwp->nrows);
  const std::string bottom = fake::row(low->toprow + low->nrows);
  EXPECT_TRUE(std::regex_match(top, std::regex("==== Orvane 3\\.12 L:1 C:0 \\(\\) == main ==+"))) << top;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(bottom, m, std::regex("---- Orvane 3\\.12 \\[(\\d\\d:\\d\\d)\\] \\(\\) -- other --+")))
      << bottom;
  EXPECT_EQ(std::string(lasttime), m[1].str());
}

TEST(ModeLine, OffGivesTheRowToText) {
  Editor ed;
  ed.set_text(numbered(30));
  modeflag = FALSE;
  upwind();
  update(TRUE);
  EXPECT_EQ(ed.row(22), "line 23");
  EXPECT_EQ(fake::rev(22), std::string(80, ' '));
  point(24, 0);
  update(TRUE);
  EXPECT_EQ(currow, 11);  // centred in 23 rows
  expect_consistent("no mode lines");
}

TEST(ModeLine, ClockText) {
  char ts[6] = "xx";
  getdtime(ts);
  EXPECT_TRUE(std::regex_match(std::string(ts), std::regex("\\d\\d:\\d\\d"))) << ts;
}

// ---------------------------------------------------------------- messages

struct MsgCase {
  const char* name;
  std::function<void()> write;
  std::string shown;
};

void PrintTo(const MsgCase& c, std::ostream* os) { *os << c.name; }

class MessageTest : public ::testing::TestWithParam<MsgCase> {};

TEST_P(MessageTest, FormatsAndRecords) {
  Editor ed;
  GetParam().write();
  EXPECT_EQ(ed.msg(), GetParam().shown);
  EXPECT_EQ(std::string(lastmesg), GetParam().shown);
  EXPECT_TRUE(mpresf);
  EXPECT_EQ(ttrow, term.last_row);
  EXPECT_EQ(ttcol, static_cast<int>(GetParam().shown.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Format, MessageTest,
    ::testing::Values(MsgCase{"zero", [] { mlwrite("%d lines", 0); }, "0 lines"},
                      MsgCase{"negative", [] { mlwrite("%d lines", -12); }, "-12 lines"},
                      MsgCase{"int_min", [] { mlwrite("%d", INT_MIN); }, "-2147483648"},
                      MsgCase{"int_max", [] { mlwrite("%d", INT_MAX); }, "2147483647"},
                      MsgCase{"hex", [] { mlwrite("%x", 255); }, "FF"},
                      MsgCase{"hex_negative", [] { mlwrite("%x", -255); }, "-FF"},
                      MsgCase{"octal", [] { mlwrite("%o", 8); }, "10"},
                      MsgCase{"long", [] { mlwrite("%D chars", 1234567890123L); }, "1234567890123 chars"},
                      MsgCase{"long_min", [] { mlwrite("%D", LONG_MIN); }, "-9223372036854775808"},
                      MsgCase{"hundredths", [] { mlwrite("%f", 1234); }, "12.34"},
                      MsgCase{"hundredths_small", [] { mlwrite("%f%%", 5); }, "0.05%"},
                      MsgCase{"hundredths_negative", [] { mlwrite("%f", -150); }, "-1.50"},
                      MsgCase{"percent", [] { mlwrite("100%% done"); }, "100% done"},
                      MsgCase{"unknown", [] { mlwrite("a%qb"); }, "aqb"},
                      MsgCase{"trailing", [] { mlwrite("cut%"); }, "cut"},
                      MsgCase{"string", [] { mlwrite("[%s: %d]", "file.c", 3); }, "[file.c: 3]"},
                      MsgCase{"null", [] { mlwrite("<%s>", static_cast<const char*>(nullptr)); }, "<>"},
                      MsgCase{"control", [] { mlwrite("%s", "a\x1b[2Jb\x7f"); }, "a^[[2Jb^?"},
                      MsgCase{"forced_directives", [] { mlforce("50%s%d done%%"); }, "50 done%"},
                      MsgCase{"empty", [] { mlwrite(""); }, ""}),
    [](const auto& pi) { return std::string(pi.param.name); });

TEST(Message, LongMessageIsCutOnScreenAndInLastmesg) {
  Editor ed;
  const std::string text = ruler(100);
  mlwrite("%s", text.c_str());
  EXPECT_EQ(fake::row(23), text.substr(0, 79) + " ");
  EXPECT_EQ(std::string(lastmesg), text);
  const std::string huge = ruler(300);
  mlwrite("%s", huge.c_str());
  EXPECT_EQ(std::string(lastmesg), huge.substr(0, 127));
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

TEST(Message, DiscmdOffShowsNothingButForcedMessages) {
  Editor ed;
  mlwrite("before");
  discmd = FALSE;
  mlwrite("hidden %d", 1);
  EXPECT_EQ(ed.msg(), "before");
  EXPECT_STREQ(lastmesg, "before");
  mlerase();
  EXPECT_EQ(ed.msg(), "before");
  EXPECT_EQ(ttrow, term.last_row);  // the erase still moves the cursor
  EXPECT_EQ(ttcol, 0);
  mlforce("forced");
  EXPECT_EQ(ed.msg(), "forced");
  EXPECT_FALSE(discmd);
  mlferase();
  EXPECT_EQ(ed.msg(), "");
  EXPECT_FALSE(discmd);
  EXPECT_FALSE(mpresf);
}

TEST(Message, TerminalWithoutEraseToEndOfLine) {
  Editor ed;
  eolexist = FALSE;
  mlwrite("%s", std::string(50, 'x').c_str());
  fake::reset_counters();
  mlerase();
  EXPECT_EQ(fake::counters().chars, 79);
  EXPECT_EQ(fake::counters().eeols, 0);
  EXPECT_EQ(ed.msg(), "");
  EXPECT_EQ(fake::cursor_col(), 0);
  EXPECT_EQ(ttcol, 0);
  mlwrite("%s", std::string(50, 'x').c_str());
  mlwrite("abc");  // erases first: nothing of the longer message stays
  EXPECT_EQ(ed.msg(), "abc");
  EXPECT_EQ(fake::counters().eeols, 0);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

TEST(Message, BackspaceRemovesTheLastRecordedCharacter) {
  Editor ed;
  mlwrite("abc");
  mlout('\b');
  --ttcol;
  mlout('X');
  ++ttcol;
  *lastptr = 0;
  EXPECT_STREQ(lastmesg, "abX");
  lastptr = lastmesg;
  mlout('\b');  // nothing recorded yet: nothing to remove
  *lastptr = 0;
  EXPECT_STREQ(lastmesg, "");
}

// A caller sees the message its call wrote, never one from before it nor
// one that was not shown.
TEST(Message, CatchGivesTheLastMessageOfTheCall) {
  Editor ed;
  mlwrite("before");
  {
    const MessageCatch said;
    EXPECT_EQ(said.text(), "");
    mlwrite("one %d", 1);
    mlwrite("two %s", "\x01");
    EXPECT_EQ(said.text(), "two ^A");
  }
  const MessageCatch said;
  discmd = FALSE;
  mlwrite("hidden");
  discmd = TRUE;
  EXPECT_EQ(said.text(), "");
  EXPECT_EQ(mlfail("failed"), FALSE);
  EXPECT_EQ(said.text(), "failed");
}

// ---------------------------------------------------------------- pop-up

Buffer* popbuf = nullptr;
int popcmd(int, int) {
  cmdhook = {0, KB_COMMAND, nullproc, nullptr};
  return pop(popbuf);
}

TEST(Popup, PagesOnWithSpaceAndHandsBackAnyOtherKey) {
  Editor ed(6, 40);  // pages of 4 rows: 0-3; row 4 is the mode line
  popbuf = bfind("list", TRUE, BF_INVISIBLE);
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(addline(popbuf, ("item " + std::to_string(i)).c_str()), TRUE);
  cmdhook = {0, KB_COMMAND, popcmd, nullptr};
  ed.keys("^A");  // the hook runs at the start of the next turn
  EXPECT_EQ(ed.row(0), "item 1");
  EXPECT_EQ(ed.row(3), "item 4");
  EXPECT_EQ(ed.msg(), "--- more ---");
  const std::string mode = fake::row(4);
  ed.keys("SPC");
  EXPECT_EQ(ed.row(0), "item 5");
  EXPECT_EQ(ed.row(3), "item 8");
  EXPECT_EQ(fake::row(4), mode);  // the row above the message line is left
  ed.keys("SPC");
  EXPECT_EQ(ed.row(0), "item 9");
  EXPECT_EQ(ed.row(1), "item 10");
  EXPECT_EQ(ed.row(2), std::string(42, '-').substr(0, 39) + "$");
  EXPECT_EQ(ed.row(3), "item 8");  // not reached by the last page
  ed.keys("x");  // ends the viewer, then runs as a command: self-insert
  EXPECT_EQ(ed.text(), "x");
  EXPECT_EQ(ed.row(0), "x");
  EXPECT_EQ(ed.row(1), "");
  EXPECT_EQ(Editor::text(popbuf), "item 1\nitem 2\nitem 3\nitem 4\nitem 5\nitem 6\nitem 7\nitem 8\nitem 9\nitem 10");
  EXPECT_TRUE(mmove_flag);
  expect_consistent("after pop-up");
}

TEST(Popup, SpaceOnTheLastPageJustCloses) {
  Editor ed;
  popbuf = bfind("short", TRUE, BF_INVISIBLE);
  ASSERT_EQ(addline(popbuf, "only line"), TRUE);
  cmdhook = {0, KB_COMMAND, popcmd, nullptr};
  ed.keys("^A");
  EXPECT_EQ(ed.row(0), "only line");
  EXPECT_EQ(ed.row(1), std::string(42, '-'));
  EXPECT_EQ(ed.msg(), "");  // everything fitted: no "--- more ---"
  ed.keys("SPC");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.row(0), "");
  EXPECT_EQ(ed.row(1), "");
  EXPECT_EQ(cpending, FALSE);
  expect_consistent("closed");
}

// ---------------------------------------------------------------- bad input

TEST(BadInput, ControlCharactersAndHighBytes) {
  Editor ed;
  std::string ctl;
  for (int c = 1; c < 32; ++c)
    if (c != '\n' && c != '\t') ctl += static_cast<char>(c);
  ctl += '\x7f';
  ctl += ctl;  // wider than the row
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  ed.set_text(ctl + "\n" + high + "\n\x01\xc8\x89\xff");
  update(TRUE);
  std::string shown;
  for (unsigned char c : ctl) shown += std::string("^") + static_cast<char>(c ^ 0x40);
  EXPECT_EQ(fake::row(0), shown.substr(0, 79) + "$");
  EXPECT_EQ(fake::row(1), high.substr(0, 79) + "$");  // raw with disphigh off
  EXPECT_EQ(ed.row(2), "^A\xc8\x89\xff");
  disphigh = TRUE;
  upwind();
  point(3, 4);
  update(TRUE);
  EXPECT_EQ(ed.row(2), "^A^!H^!^I^!^?");
  EXPECT_EQ(ed.cursor_col(), 13);
  EXPECT_EQ(fake::row(1).substr(0, 12), "^!^@^!^A^!^B");
  // Every point position lands where the rendering put the character.
  for (int off = 0; off <= 4; ++off) {
    point(3, off);
    update(TRUE);
    int col = 0;
    for (int i = 0; i < off; ++i) col = nextcol(ltext(nth(3))[i], col);
    EXPECT_EQ(ed.cursor_col(), col);
  }
  expect_consistent("high bytes");
}

TEST(BadInput, TabsAtEveryColumn) {
  Editor ed;
  for (int ts : {8, 3, 1}) {
    tabsize = ts;
    // A tab after k characters, k = 0 .. 87, twenty-two lines at a time.
    for (int base = 0; base < 88; base += 22) {
      std::string text;
      for (int k = base; k < base + 22; ++k) {
        if (k > base) text += '\n';
        text.append(static_cast<std::size_t>(k), 'a');
        text += "\tb";
      }
      ed.set_text(text);
      update(TRUE);
      for (int k = base; k < base + 22; ++k) {
        SCOPED_TRACE("tabsize " + std::to_string(ts) + ", tab at " + std::to_string(k));
        const int col = k + ts - k % ts;  // where the 'b' goes
        std::string want(80, ' ');
        for (int c = 0; c < std::min(k, 80); ++c) want[c] = 'a';
        if (col < 80) want[col] = 'b';
        else want[79] = '$';
        EXPECT_EQ(fake::row(k - base), want);
      }
      expect_consistent("tabs");
    }
  }
}

TEST(BadInput, VeryLongLineStaysCheapAndConsistent) {
  Editor ed;
  const std::string line = ruler(100000);
  ed.set_text(line + "\n" + line);
  update(TRUE);
  EXPECT_EQ(fake::row(0), line.substr(0, 79) + "$");
  point(1, 100000);
  update(TRUE);
  EXPECT_EQ(curwp->firstcol, 100000 - 78);
  EXPECT_EQ(ed.cursor_col(), 78);
  EXPECT_EQ(fake::row(0), line.substr(100000 - 78) + std::string(2, ' '));
  EXPECT_NE(fake::row(22).find("[<99922]"), std::string::npos);
  hscroll = FALSE;
  curwp->firstcol = 0;
  upwind();
  point(2, 99999);
  update(TRUE);
  EXPECT_EQ(ed.cursor_col(), 99999 - lbound);
  EXPECT_GT(ed.cursor_col(), 0);
  EXPECT_EQ(fake::row(1)[0], '$');
  EXPECT_EQ(fake::row(1)[ed.cursor_col()], line[99999]);
  // Highlight over the whole line.
  curwp->markline[10] = nth(1);
  curwp->markoff[10] = 0;
  curwp->markline[11] = nth(2);
  curwp->markoff[11] = 100000;
  curwp->flags |= WF_HARD;
  update(TRUE);
  EXPECT_EQ(fake::rev(0), std::string(80, 'R'));
  EXPECT_EQ(fake::rev(1), std::string(100000 - lbound, 'R') + std::string(80 - (100000 - lbound), ' '));
  expect_consistent("long line");
}

// A key that comes while the redisplay walks lines of millions of
// characters ends it there, before the point's column is known or the
// shifted rows are rendered: the key is answered first. The next
// redisplay draws everything.
TEST(BadInput, HugeLinesAreLeftForAWaitingKey) {
  Editor ed;
  const std::string huge(3'000'000, 'x');
  ed.set_text(huge + "\n" + huge + "\nshort");
  update(TRUE);
  for (int line : {1, 2}) {
    SCOPED_TRACE(line);
    point(line, static_cast<int>(huge.size()));
    fake::reset_counters();
    fake::typahead_after(1);  // the update starts, then a key waits
    update(FALSE);
    fake::set_typahead(-1);
    EXPECT_EQ(fake::counters().chars, 0);
    EXPECT_NE(curwp->flags & WF_HARD, 0) << "drawn again next time";
    update(FALSE);
    EXPECT_EQ(curwp->firstcol, 3'000'000 - 78);
    EXPECT_EQ(ed.cursor_col(), 78);
    EXPECT_EQ(fake::row(0), std::string(78, 'x') + "  ");
    EXPECT_EQ(fake::row(1), std::string(78, 'x') + "  ");
    EXPECT_EQ(fake::row(2), std::string(80, ' '));
  }
  expect_consistent("huge lines");
}

TEST(BadInput, OneRowWindows) {
  Editor ed;
  ed.set_text(numbered(50));
  update(TRUE);
  while (curwp->nrows > 1) ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  ASSERT_EQ(curwp->nrows, 1);
  for (int ss : {0, 1}) {
    sscroll = ss;
    for (int line : {1, 2, 30, 29, 51, 3}) {
      point(line, 0);
      update(TRUE);
      EXPECT_EQ(currow, curwp->toprow);
      EXPECT_EQ(curwp->topline, curwp->dotline);
      expect_consistent("one row, line " + std::to_string(line));
    }
    for (int f : {1, -1, 0, 7, -7}) {
      point(10, 0);
      curwp->force = f;
      curwp->flags |= WF_FORCE;
      update(TRUE);
      EXPECT_EQ(curwp->topline, nth(10));
    }
  }
  EXPECT_EQ(ed.msg(), "");  // no internal error
}

TEST(BadInput, TinyTerminal) {
  Editor ed(3, 10);
  ed.type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(curwp->nrows, 1);
  EXPECT_EQ(ed.cursor_row(), 0);
  EXPECT_LT(ed.cursor_col(), 10);
  EXPECT_EQ(fake::row(1), "=*== Orva$");
  expect_consistent("typed, whole-window shift");
  hscroll = FALSE;
  curwp->firstcol = 0;
  upwind();
  for (int off = 0; off <= 26; ++off) {
    point(1, off);
    update(TRUE);
    EXPECT_GE(ed.cursor_col(), off < 9 ? 0 : 1) << off;  // never on the '$'
    EXPECT_EQ(fake::row(0)[ed.cursor_col()], off < 26 ? 'a' + off : ' ') << off;
    expect_consistent("shifted at " + std::to_string(off));
  }
  mlwrite("%s", "a long message");
  EXPECT_EQ(fake::row(2), "a long me ");
  eolexist = FALSE;
  mlerase();
  EXPECT_EQ(fake::row(2), std::string(10, ' '));
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// ---------------------------------------------------------------- property

// After any sequence of edits the terminal equals the physical screen, which
// equals the virtual screen.
TEST(Property, TerminalMatchesTheScreensAfterEveryEdit) {
  Editor ed;
  const struct {
    const char* name;
    std::function<void()> edit;
  } steps[] = {
      {"type", [&] { ed.type("hello world"); }},
      {"kill and yank", [&] { ed.keys("^A ^K ^Y ^Y ^Y"); }},
      {"text", [&] {
         std::string t;
         for (int i = 1; i <= 60; ++i) {
           if (i > 1) t += '\n';
           t.append(static_cast<size_t>(i * 7 % 130), static_cast<char>('a' + i % 26));
         }
         ed.set_text(t);
       }},
      {"far down", [] { point(37, 3); }},
      {"past the edge", [&] { ed.keys("^E"); }},
      {"one-line shift", [] {
         hscroll = FALSE;
         curwp->firstcol = 0;
         upwind();
         point(18, 120);
       }},
      {"other line", [] { point(19, 2); }},
      {"highlight", [] {
         curwp->markline[10] = nth(15);
         curwp->markoff[10] = 4;
         curwp->markline[11] = nth(30);
         curwp->markoff[11] = 60;
       }},
      {"type more", [&] { ed.type("xyz\x01"); }},
      {"split", [] { splitwind(FALSE, 1); }},
      {"no mode lines", [] {
         modeflag = FALSE;
         upwind();
       }},
      {"repaint", [] { sgarbf = TRUE; }},
      {"high bytes", [&] {
         disphigh = TRUE;
         ed.type("\xe9\xff");
         upwind();
       }},
      {"mode lines", [] {
         modeflag = TRUE;
         upwind();
       }},
      {"colours", [] {
         curwp->fcolor = 3;
         curwp->flags |= WF_COLOR;
       }},
      {"type at end", [&] { ed.keys("M-> a b c"); }},
  };
  for (const auto& s : steps) {
    s.edit();
    update(TRUE);
    expect_consistent(s.name);
  }
}

// ---------------------------------------------------------------- resize

// The rows that hold a mode line, top to bottom.
std::vector<int> modelines() {
  std::vector<int> rows;
  for (int r = 0; r < fake::rows(); ++r)
    if (fake::row(r).find(" Orvane ") != std::string::npos) rows.push_back(r);
  return rows;
}

int windows() {
  int n = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) ++n;
  return n;
}

TEST(Resize, GrowingGivesTheRowsToTheLastWindowOfEveryScreen) {
  Editor ed;
  ed.set_text(numbered(60));
  ed.keys("^X 2");
  ASSERT_EQ(modelines(), (std::vector<int>{10, 22}));
  fake::resize(40, 100);
  ed.idle();
  EXPECT_EQ(term.last_row, 39);
  EXPECT_EQ(term.cols, 100);
  EXPECT_EQ(modelines(), (std::vector<int>{10, 38}));
  EXPECT_EQ(ed.row(11), "line 1");
  EXPECT_EQ(ed.row(37), "line 27");
  EXPECT_EQ(fake::row(38).size(), 100u);
  EXPECT_EQ(fake::row(38).back(), '-') << "the mode line runs the whole width";
  expect_consistent("grown");
  EXPECT_EQ(check_positions(), "");
}

TEST(Resize, ShrinkingRemovesTheWindowsLeftWithoutARow) {
  Editor ed;
  ed.set_text(numbered(60));
  ed.keys("^X 2 ^X O");  // the lower window is current
  fake::resize(8, 40);
  ed.idle();
  EXPECT_EQ(windows(), 1);
  EXPECT_EQ(curwp, wheadp);
  EXPECT_EQ(curwp->nrows, 6);
  EXPECT_EQ(modelines(), (std::vector<int>{6}));
  EXPECT_EQ(fake::row(6)[0], '=') << "the window left is the current one";
  EXPECT_EQ(term.margin, 4);
  expect_consistent("shrunk");
  EXPECT_EQ(check_positions(), "");
  ed.type("x");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

TEST(Resize, EveryScreenTakesTheNewSize) {
  Editor ed;
  ed.set_text(numbered(5));
  ed.keys("A-F");
  ed.type("other\r");
  ASSERT_EQ(first_screen->next->name, std::string("MAIN"));
  fake::resize(12, 50);
  ed.idle();
  ed.keys("A-C");  // back to MAIN
  EXPECT_STREQ(first_screen->name, "MAIN");
  EXPECT_EQ(term.last_row, 11);
  EXPECT_EQ(term.cols, 50);
  EXPECT_EQ(modelines(), (std::vector<int>{10}));
  expect_consistent("the other screen");
}

TEST(Resize, ARedrawTakesASizeTheEditorWasNotToldOf) {
  Editor ed;
  ed.type("abc");
  fake::resize_unseen(12, 50);
  ed.keys("^L");
  EXPECT_EQ(term.last_row, 11);
  EXPECT_EQ(term.cols, 50);
  EXPECT_EQ(modelines(), (std::vector<int>{10}));
  EXPECT_EQ(ed.row(0), "abc");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

TEST(Resize, APromptKeepsItsReply) {
  Editor ed;
  bindkey("^X^Y", writemsg);
  ed.keys("^X ^Y");
  ed.type("hello");
  fake::resize(30, 60);
  ed.idle();
  EXPECT_EQ(ed.msg(), "Message to write: hello");
  EXPECT_EQ(ed.cursor_row(), 29);
  EXPECT_EQ(ed.cursor_col(), 23);
  ed.type(" there\r");
  EXPECT_EQ(ed.msg(), "hello there");
}

TEST(Resize, AMessageStaysAndTheCursorGoesBackToThePoint) {
  Editor ed;
  ed.type("abc");
  mlwrite("%s", "a message");
  update(TRUE);  // as the loop does before it waits: the cursor at the point
  fake::resize(10, 40);
  ed.idle();
  EXPECT_EQ(ed.msg(), "a message");
  EXPECT_EQ(ed.cursor_row(), 0);
  EXPECT_EQ(ed.cursor_col(), 3);
}

TEST(Resize, AWindowThatGoesDuringAPromptGoesWhenTheCommandEnds) {
  Editor ed;
  bindkey("^X^Y", writemsg);
  ed.set_text(numbered(40));
  ed.keys("^X 2 ^X O");
  Window* lower = curwp;
  ed.keys("^X ^Y");
  fake::resize(8, 80);
  ed.idle();
  // The prompt still runs in the window it began in, now below the screen.
  EXPECT_EQ(curwp, lower);
  EXPECT_EQ(modelines(), (std::vector<int>{6}));
  EXPECT_EQ(check_positions(), "");
  ed.type("done\r");
  EXPECT_EQ(windows(), 1);
  EXPECT_EQ(curwp, wheadp);
  EXPECT_EQ(check_positions(), "");
  expect_consistent("after the prompt");
}

TEST(Resize, BelowTheSmallestScreenDrawsWhatFitsAndComesBack) {
  Editor ed;
  ed.set_text("abcdefghij\nline two");
  ed.keys("^X 2");
  fake::reset_counters();
  fake::resize(2, 5);
  ed.idle();
  // The top left of a 3 x 10 screen: the text row and the mode line.
  EXPECT_EQ(fake::row(0), "abcde");
  EXPECT_EQ(fake::row(1), "==== ");
  fake::resize(1, 1);
  ed.idle();
  ed.type("Z");
  EXPECT_EQ(fake::row(0), "Z");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
  EXPECT_EQ(check_positions(), "");
  fake::resize(24, 80);
  ed.idle();
  EXPECT_EQ(ed.text(), "Zabcdefghij\nline two");
  EXPECT_EQ(windows(), 1) << "the second window had no row on three";
  EXPECT_EQ(modelines(), (std::vector<int>{22}));
  expect_consistent("back to 24 x 80");
}

TEST(Resize, AStormOfResizesWhileTypingLosesNothing) {
  Editor ed;
  std::string typed;
  for (int i = 0; i < 1000; ++i) {
    fake::resize(3 + i % 30, 10 + i % 70);
    if (i % 10 == 0) {
      const char c = static_cast<char>('a' + i / 10 % 26);
      typed += c;
      fake::push(static_cast<unsigned char>(c));
    }
  }
  ed.idle();
  fake::resize(24, 80);
  ed.idle();
  EXPECT_EQ(ed.text(), typed);
  EXPECT_EQ(check_positions(), "");
  // While the storm raged the editor drew for sizes the terminal had left.
  fake::reset_counters();
  sgarbf = TRUE;
  update(TRUE);
  expect_consistent("after the storm");
}

// ---------------------------------------------------------------- UTF-8

// A wide character that does not fit is never shown in part: the '$' of a
// cut line takes its place, at the right edge and at a sideways-scrolled
// left edge; the point on one shifts the window until it shows whole.
TEST(Utf8Screen, WideCharactersAreNeverSplit) {
  use_locale("C.UTF-8");
  Editor ed(6, 20);
  const struct {
    const char* name;
    std::string text;
    int off;       // the point
    int firstcol;  // set before the update; the point may change it
    std::string row;
    int col;  // the cursor
  } cases[] = {
      {"no_room_for_either_half", "0123456789012345678\xe6\x97\xa5", 0, 0, "0123456789012345678$", 0},
      {"fits_in_the_last_two", "012345678901234567\xe6\x97\xa5", 0, 0, "012345678901234567\xe6\x97\xa5", 0},
      {"cut_by_the_marker", "012345678901234567\xe6\x97\xa5x", 0, 0, "012345678901234567 $", 0},
      {"left_edge", "a\xe6\x97\xa5" "bc", 6, 2, "$bc", 3},
      {"point_on_it_shifts", "012345678901234567\xe6\x97\xa5x", 18, 0, "12345678901234567\xe6\x97\xa5x", 17},
      {"point_after_it", "0123456789012345\xe6\x97\xa5\xe6\x9c\xac", 22, 0, "23456789012345\xe6\x97\xa5\xe6\x9c\xac", 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ed.set_text(k.text);
    point(1, k.off);
    curwp->firstcol = k.firstcol;
    update(TRUE);
    EXPECT_EQ(ed.row(0), k.row);
    EXPECT_EQ(ed.cursor_col(), k.col);
    expect_consistent(k.name);
  }
}

TEST(Utf8Screen, ShiftedPointLineKeepsWideCharactersWhole) {
  use_locale("C.UTF-8");
  Editor ed(6, 20);
  hscroll = FALSE;
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xe6\x97\xa5";  // 60 columns
  ed.set_text("a" + wide + "\n" + wide);
  for (int off : {0, 1, 28, 31, 46, 91}) {
    SCOPED_TRACE(off);
    point(1, off);
    update(TRUE);
    const std::string row = fake::row(0);
    if (off >= 28) {
      EXPECT_EQ(row[0], '$');
    }
    // The cursor is on the point's character, the left half of a 日 (or
    // the blank past the end).
    const std::string screen = vrow(0);
    int col = 0;
    std::size_t i = 0;
    while (col < ed.cursor_col() && i < screen.size()) {
      col += static_cast<unsigned char>(screen[i]) < 0x80 ? 1 : 2;
      i += static_cast<unsigned char>(screen[i]) < 0x80 ? 1 : 3;
    }
    EXPECT_EQ(col, ed.cursor_col());
    const std::string at = off == 91 ? " " : off == 0 ? "a" : "\xe6\x97\xa5";
    EXPECT_EQ(screen.substr(i, at.size()), at);
    expect_consistent("shifted");
  }
}

TEST(Utf8Screen, CombiningMarksGoWithTheirBase) {
  use_locale("C.UTF-8");
  Editor ed(6, 20);
  std::string many = "e";
  for (int i = 0; i < 10; ++i) many += "\xcc\x81";
  ed.set_text("e\xcc\x81\xcc\x82x\n\xcc\x81" "a\n" + many + "|");
  update(TRUE);
  EXPECT_EQ(ed.row(0), "e\xcc\x81\xcc\x82x");
  EXPECT_EQ(ed.row(1), "a");  // nothing before it to go with: not shown
  // A cell keeps as many marks as it has room for; the text keeps them all.
  EXPECT_EQ(ed.row(2), "e\xcc\x81\xcc\x81\xcc\x81|");
  point(1, 5);
  update(TRUE);
  EXPECT_EQ(ed.cursor_col(), 1);
  point(3, 21);
  update(TRUE);
  EXPECT_EQ(ed.cursor_col(), 1);
  expect_consistent("marks");
}

TEST(Utf8Screen, ModeLineMeasuresNamesByColumns) {
  use_locale("C.UTF-8");
  Editor ed(6, 60);
  std::strcpy(curbp->bname, "\xe6\x97\xa5\xe6\x9c\xac");
  std::strcpy(curbp->fname, "\xc3\xa9t\xc3\xa9.txt");
  upmode();
  update(TRUE);
  const std::string ml = vrow(4);
  EXPECT_NE(ml.find("== \xe6\x97\xa5\xe6\x9c\xac == File: \xc3\xa9t\xc3\xa9.txt ="), std::string::npos) << ml;
  EXPECT_EQ(strwidth(ml.data(), static_cast<int>(ml.size())), 60);
  expect_consistent("mode line");
}

TEST(Utf8Screen, MessagesByColumns) {
  use_locale("C.UTF-8");
  Editor ed(6, 20);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "\xe6\x97\xa5";
  mlwrite("%s", ten.c_str());
  // Nine wide characters fit before the last column; the record keeps all.
  EXPECT_EQ(ed.msg(), ten.substr(0, 27));
  EXPECT_EQ(std::string(lastmesg), ten);
  mlwrite("%s", "a\xff\xc3\xa9\xe2\x82");
  EXPECT_EQ(ed.msg(), "a^!^?\xc3\xa9^!b^!^B");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// A wide character cut at the right edge, drawn over a row whose old
// rendering ended in the right half of another: the character before the
// '$' stays.
TEST(Utf8Screen, CutAtTheEdgeOverAnOldWideCharacterKeepsTheOneBefore) {
  use_locale("C.UTF-8");
  Editor ed(12, 30);
  ed.set_text(std::string(28, 'a') + "\xe4\xb8\xad\n" + std::string(28, 'b') + "f\xe4\xb8\xady");
  update(TRUE);
  ed.keys("^K ^K");
  EXPECT_EQ(ed.row(0), std::string(28, 'b') + "f$");
  expect_consistent("after the kill");
}

// A sideways jump as wide as the terminal allows, or wider after the
// terminal shrank, never shifts the point off the row's other side.
void jumpkeepspoint(int cols, int jump, const std::string& typed, int shrinkto) {
  Editor ed(12, cols);
  hjump = jump;
  ed.type(typed);
  if (shrinkto) {
    fake::resize(12, shrinkto);
    ed.idle();
  }
  ed.keys("^B");
  EXPECT_GE(curcol, 0);
  EXPECT_LE(curwp->firstcol, getccol(FALSE));
  expect_consistent("after ^B");
}

TEST(Hscroll, TheWidestJumpKeepsAWideCharacterAtThePointOnTheRow) {
  use_locale("C.UTF-8");
  jumpkeepspoint(30, 29, std::string(28, 'a') + "\xe4\xb8\xad", 0);
}

TEST(Hscroll, AJumpWiderThanTheShrunkTerminalKeepsThePointOnTheRow) {
  jumpkeepspoint(80, 70, std::string(100, 'a'), 30);
}

TEST(BadInput, MegabyteOfCombiningMarks) {
  use_locale("C.UTF-8");
  Editor ed;
  std::string line = "a";
  for (int i = 0; i < 500000; ++i) line += "\xcc\x81";
  ed.set_text(line + "\nb");
  update(TRUE);
  EXPECT_EQ(ed.row(0), "a\xcc\x81\xcc\x81\xcc\x81");
  ed.keys("^E");
  EXPECT_EQ(ed.cursor_col(), 1);
  // A character holds at most 32 code points: DEL takes the last piece of
  // the run (one mark), ^D the letter with the 31 marks after it.
  ed.keys("DEL ^A ^D");
  EXPECT_EQ(llength(nth(1)), static_cast<int>(line.size()) - 2 - 63);
  ed.keys("^N");
  EXPECT_EQ(ed.cursor_row(), 1);
  expect_consistent("marks");
}

// The property above in UTF-8: random edits with characters of every width
// and invalid bytes; the test terminal blanks the other half of a wide
// character written over in part, so half a character sent shows.
TEST(Property, Utf8TerminalMatchesTheScreens) {
  use_locale("C.UTF-8");
  Editor ed(12, 30);
  const char* const pieces[] = {"a", "b ", "\xc3\xa9", "\xe6\x97\xa5", "\xe6\x9c\xac", "\xf0\x9f\x98\x80",
                                "\xcc\x81", "\t", "\xff", "\xe2\x82", "\x01", "\n"};
  std::string text;
  for (int i = 0; i < 200; ++i) text += pieces[(i * 7 + i / 3) % std::size(pieces)];
  ed.set_text(text);
  update(TRUE);
  std::mt19937 rng(7);
  for (int step = 0; step < 300; ++step) {
    const int r = static_cast<int>(rng() % 10);
    if (r < 4) {
      ed.type(pieces[rng() % std::size(pieces)]);
    } else if (r < 6) {
      ed.keys(rng() % 2 ? "^D" : "DEL");
    } else if (r < 8) {
      ed.keys(rng() % 2 ? "^F" : "^B");
    } else if (r == 8) {
      ed.keys(rng() % 2 ? "^N" : "^P");
    } else {
      hscroll = static_cast<int>(rng() % 2);
      curwp->markline[10] = nth(1);
      curwp->markoff[10] = 0;
      curwp->markline[11] = curwp->dotline;
      curwp->markoff[11] = curwp->dotoff;
      upwind();
    }
    update(TRUE);
    expect_consistent("step " + std::to_string(step));
    if (HasFailure()) break;
  }
}

}  // namespace
