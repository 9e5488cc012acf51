// Windows: splitting, moving between them, deleting, sizes, scrolling,
// reframing, save and restore, pop-up lists and the screen area.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "window.h"

namespace {

std::string lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "\nL" : "L") + std::to_string(i);
  return s;
}

// Line number of a line of the current buffer; the header counts as after
// the last line.
int numof(const Line* lp) {
  // The walk also stops at the header, so a line that is not in the current buffer gives the same
  // number as the header.
  int n = 1;
  for (Line* l = lforw(curbp->header); l != lp && l != curbp->header; l = lforw(l)) ++n;
  return n;
}

// Counts from 1 at the top. n must not exceed the number of windows, as the walk does not test for
// the end of the list.
Window* win(int n) {
  Window* wp = wheadp;
  while (--n > 0) wp = wp->next;
  return wp;
}

// Windows top to bottom as "toprow+nrows" for a compact comparison.
std::string layout() {
  // The row after a window's nrows is its mode line. "0+10 11+11" is text on rows 0 to 9, a mode
  // line on row 10, text on rows 11 to 21 and a mode line on row 22; row 23 is left for messages.
  std::string s;
  for (Window* wp = wheadp; wp; wp = wp->next) {
    if (!s.empty()) s += ' ';
    s += std::to_string(wp->toprow);
    s += '+';
    s += std::to_string(wp->nrows);
  }
  return s;
}

class Windows : public ::testing::Test {
 protected:
  Editor ed;
  void SetUp() override { ed.set_text(lines(60)); }
  void point(int line) {
    curwp->dotline = nth(line);
    curwp->dotoff = 0;
  }
};

TEST_F(Windows, SplitArithmetic) {
  struct Case {
    int line;     // point line in the 22-row window whose top is line 1
    int f, n;
    bool upper;   // the current window stays on top
    int top;      // both windows' top line afterwards
  };
  const Case cases[] = {
      {5, FALSE, 1, true, 1},
      {11, FALSE, 1, true, 2},  // the point would be on the new mode line
      {15, FALSE, 1, false, 12},
      {15, TRUE, 1, true, 1},
      {5, TRUE, 2, false, 12},  // any other argument puts the new one above
      {5, TRUE, INT_MIN, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " f " << c.f << " n " << c.n);
    // Each case starts from a single window. The top line is set afterwards, because onlywind may
    // move it to keep the text in place.
    ASSERT_EQ(run(onlywind), TRUE);
    curwp->topline = nth(1);
    point(c.line);
    Window* old = curwp;
    ASSERT_EQ(run(splitwind, c.f, c.n), TRUE);
    EXPECT_EQ(layout(), "0+10 11+11");
    EXPECT_EQ(curwp, old);
    EXPECT_EQ(wheadp == curwp, c.upper);
    EXPECT_EQ(numof(win(1)->topline), c.top);
    EXPECT_EQ(numof(win(2)->topline), c.top);
    EXPECT_EQ(curbp->nwindows, 2);
    EXPECT_TRUE(win(1)->flags & WF_HARD);
    EXPECT_TRUE(win(2)->flags & WF_MODE);
    EXPECT_EQ(check_positions(), "");
  }
}

TEST_F(Windows, SplitOnTheTerminal) {
  point(5);
  ed.keys("^X2");
  EXPECT_EQ(ed.row(0), "L1");
  EXPECT_NE(ed.row(10).find("main"), std::string::npos);  // the upper mode line
  EXPECT_EQ(ed.row(11), "L1");
  EXPECT_NE(ed.row(22).find("main"), std::string::npos);
  EXPECT_EQ(ed.row(10)[0], '=');  // the current window is the upper one
  EXPECT_EQ(ed.cursor_row(), 4);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

TEST_F(Windows, SmallWindowsCannotSplit) {
  // With mode lines a split needs three rows: one of text for each window and one for the new mode
  // line.
  curwp->nrows = 2;
  EXPECT_EQ(run(splitwind), FALSE);
  EXPECT_STREQ(lastmesg, "Cannot split a 2 line window");
  // Without mode lines the mode-line row is a text row: two rows split.
  modeflag = FALSE;
  ASSERT_EQ(run(splitwind), TRUE);
  // nrows leaves out a window's last row even when that row holds text. So this is one row above
  // and two below, the three rows that nrows 2 stood for.
  EXPECT_EQ(layout(), "0+0 1+1");
  curwp->nrows = 1;
  EXPECT_EQ(run(splitwind), FALSE);
  EXPECT_STREQ(lastmesg, "Cannot split a 1 line window");
}

TEST_F(Windows, NextAndPreviousWindow) {
  ASSERT_EQ(run(splitwind), TRUE);
  ASSERT_EQ(run(splitwind), TRUE);
  ASSERT_EQ(gettwnum(), 3);
  struct Case {
    Command fn;
    int f, n;
    int from, to;  // window numbers; to 0: fails
  };
  // With an argument nextwind takes a window by number, from the top if positive and from the
  // bottom if negative: with three windows -1 is window 3 and -3 is window 1. prevwind counts the
  // other way round. 0 and numbers beyond 3 are refused; INT_MIN is there because its negation
  // does not fit an int.
  const Case cases[] = {
      {nextwind, FALSE, 1, 1, 2},  {nextwind, FALSE, 1, 3, 1}, {nextwind, TRUE, -1, 1, 3},
      {nextwind, TRUE, -3, 3, 1},  {nextwind, TRUE, 2, 1, 2},  {nextwind, TRUE, 0, 1, 0},
      {nextwind, TRUE, 4, 1, 0},   {nextwind, TRUE, -4, 1, 0}, {nextwind, TRUE, INT_MAX, 1, 0},
      {nextwind, TRUE, INT_MIN, 1, 0},
      {prevwind, FALSE, 1, 1, 3},  {prevwind, FALSE, 1, 2, 1}, {prevwind, TRUE, 1, 1, 3},
      {prevwind, TRUE, 3, 3, 1},   {prevwind, TRUE, -1, 3, 1}, {prevwind, TRUE, 0, 1, 0},
      {prevwind, TRUE, INT_MIN, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fn == nextwind ? "next " : "prev ") << c.f << " "
                                    << c.n << " from " << c.from);
    curwp = win(c.from);
    EXPECT_EQ(run(c.fn, c.f, c.n), c.to ? TRUE : FALSE);
    if (c.to) {
      EXPECT_EQ(getcwnum(), c.to);
    } else {
      EXPECT_STREQ(lastmesg, "Window number out of range");
      EXPECT_EQ(getcwnum(), c.from);
    }
    EXPECT_EQ(curbp, curwp->buffer);
  }
}

TEST_F(Windows, DeleteGivesTheRowsToANeighbour) {
  EXPECT_EQ(run(delwind), FALSE);
  EXPECT_STREQ(lastmesg, "Can not delete this window");
  ASSERT_EQ(run(splitwind), TRUE);
  ASSERT_EQ(run(splitwind), TRUE);
  // The second split halves the upper window: its 10 rows become 4 and 5 with a mode line between
  // them.
  ASSERT_EQ(layout(), "0+4 5+5 11+11");
  // The top window: the one below takes its rows and starts on row 0.
  curwp = win(1);
  Window* below = win(2);
  // The 4 rows, the freed mode line and the neighbour's own 5 rows add up to 10.
  ASSERT_EQ(run(delwind), TRUE);
  EXPECT_EQ(layout(), "0+10 11+11");
  EXPECT_EQ(curwp, below);
  EXPECT_TRUE(curwp->flags & WF_HARD);
  // The bottom window: the one above grows.
  curwp = win(2);
  ASSERT_EQ(run(delwind), TRUE);
  EXPECT_EQ(layout(), "0+22");
  EXPECT_EQ(curwp, below);
  EXPECT_EQ(curbp->nwindows, 1);
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Windows, DeletingABuffersLastWindowKeepsItsPositionsThere) {
  Buffer* other = blistp;
  ASSERT_EQ(addline(other, "listed"), TRUE);
  ASSERT_EQ(run(splitwind), TRUE);
  Window* lower = win(2);
  // The window is moved to another buffer by hand. detachwind takes it off the old one, and the
  // new buffer's nwindows must be raised here, or the count would be wrong when delwind lowers it.
  detachwind(lower);
  lower->buffer = other;
  ++other->nwindows;
  lower->dotline = lforw(other->header);
  lower->dotoff = 3;
  lower->markline[4] = lower->dotline;
  lower->markoff[4] = 5;
  curwp = lower;
  curbp = other;
  ASSERT_EQ(run(delwind), TRUE);
  EXPECT_EQ(other->nwindows, 0);
  // With no window left the buffer itself has to remember the point and the marks, so that they
  // are there when it is shown again.
  EXPECT_EQ(other->dotoff, 3);
  EXPECT_EQ(other->markoff[4], 5);
  EXPECT_EQ(curbp, win(1)->buffer);
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Windows, GrowAndShrink) {
  EXPECT_EQ(run(enlargewind), FALSE);
  EXPECT_STREQ(lastmesg, "Only one window");
  EXPECT_EQ(run(shrinkwind), FALSE);
  EXPECT_STREQ(lastmesg, "Only one window");
  struct Case {
    Command fn;
    int n;
    int cur;             // 1 or 2: which window is current
    const char* layout;  // afterwards; null: "Impossible change"
  };
  // The two heights always add up to 21 and neither may fall below 1. Growing the upper window by
  // 10 gives 20 and 1, while 11 would leave nothing. Shrinking it by 9 leaves 1, while 10 would
  // leave nothing. A negative count turns growing into shrinking.
  const Case cases[] = {
      {enlargewind, 11, 1, nullptr},  // the neighbour's full height
      {enlargewind, 10, 1, "0+20 21+1"},
      {enlargewind, 0, 1, "0+10 11+11"},
      {enlargewind, -3, 1, "0+7 8+14"},
      {enlargewind, 3, 2, "0+7 8+14"},
      {enlargewind, 9, 2, "0+1 2+20"},
      {enlargewind, INT_MAX, 1, nullptr},
      {enlargewind, INT_MIN, 1, nullptr},
      {shrinkwind, 10, 1, nullptr},
      {shrinkwind, 9, 1, "0+1 2+20"},
      {shrinkwind, 10, 2, "0+20 21+1"},
      {shrinkwind, -2, 2, "0+8 9+13"},
      {shrinkwind, INT_MAX, 2, nullptr},
      {shrinkwind, INT_MIN, 2, nullptr},
      {resize, 15, 1, "0+15 16+6"},
      {resize, 10, 2, "0+11 12+10"},
      {resize, 22, 1, nullptr},
      {resize, INT_MIN, 1, nullptr},
  };
  ASSERT_EQ(run(splitwind), TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fn == enlargewind ? "grow " : c.fn == shrinkwind ? "shrink " : "resize ")
                                    << c.n << " in window " << c.cur);
    // Back to 10 and 11 rows, both windows on line 20.
    win(1)->nrows = 10;
    win(2)->toprow = 11;
    win(2)->nrows = 11;
    win(1)->topline = win(2)->topline = nth(20);
    curwp = win(c.cur);
    // Emptied so that a message left by an earlier case cannot satisfy the comparison below.
    lastmesg[0] = 0;
    EXPECT_EQ(run(c.fn, TRUE, c.n), c.layout ? TRUE : FALSE);
    if (c.layout) {
      EXPECT_EQ(layout(), c.layout);
    } else {
      EXPECT_STREQ(lastmesg, "Impossible change");
      EXPECT_EQ(layout(), "0+10 11+11");
    }
  }
  // The text stays on its terminal rows: the lower window's top line moves
  // with its first row, the upper one keeps its own.
  win(1)->nrows = 10;
  win(2)->toprow = 11;
  win(2)->nrows = 11;
  win(1)->topline = win(2)->topline = nth(20);
  curwp = win(1);
  ASSERT_EQ(run(enlargewind, TRUE, 4), TRUE);
  EXPECT_EQ(numof(win(1)->topline), 20);
  // The lower window's first row went from 11 to 15, so its top line goes from 20 to 24.
  EXPECT_EQ(numof(win(2)->topline), 24);
  curwp = win(2);
  ASSERT_EQ(run(enlargewind, TRUE, 2), TRUE);
  EXPECT_EQ(numof(win(2)->topline), 22);
  // Without an argument resize succeeds and changes nothing. 12 and 9 are what the last two
  // changes left: 10 + 4 - 2 and 11 - 4 + 2.
  EXPECT_EQ(run(resize, FALSE, 3), TRUE);
  EXPECT_EQ(layout(), "0+12 13+9");
}

TEST_F(Windows, GrowWithoutModeLinesTakesTheWholeNeighbour) {
  ASSERT_EQ(run(splitwind), TRUE);
  modeflag = FALSE;
  EXPECT_EQ(run(enlargewind, TRUE, 11), TRUE);
  // A height of 0 is allowed here because the window still shows text on the row that would be its
  // mode line. The next row would be its last, so that growth is refused.
  EXPECT_EQ(layout(), "0+21 22+0");
  EXPECT_EQ(run(enlargewind, TRUE, 1), FALSE);
}

TEST_F(Windows, DeleteOtherWindowsKeepsTheTextInPlace) {
  ed.keys("^X2 ^X2 ^XO ^XO");  // three windows, the bottom one current
  ASSERT_EQ(gettwnum(), 3);
  curwp->topline = nth(30);
  curwp->dotline = nth(31);
  // The top line was changed by hand, so the window has to be flagged for ^L to draw it anew.
  curwp->flags |= WF_HARD;
  ed.keys("^L");
  ASSERT_EQ(ed.row(11), "L30");
  ed.keys("^X1");
  EXPECT_EQ(gettwnum(), 1);
  EXPECT_EQ(layout(), "0+22");
  EXPECT_EQ(ed.row(11), "L30");
  EXPECT_EQ(ed.row(0), "L19");
  EXPECT_EQ(curbp->nwindows, 1);
  EXPECT_EQ(check_positions(), "");
  // Near the top of the buffer it stops at the first line.
  ed.keys("^X2 ^X2 ^XO");
  ASSERT_EQ(curwp->toprow, 17);
  curwp->topline = nth(3);
  curwp->dotline = nth(3);
  ed.keys("^X1");
  EXPECT_EQ(numof(curwp->topline), 1);
}

TEST_F(Windows, MoveWindowUpAndDown) {
  struct Case {
    Command fn;
    int n;
    int top, dot;  // line numbers afterwards; 61 = the end of the buffer
  };
  const Case cases[] = {
      {mvupwind, 3, 7, 15},
      {mvupwind, INT_MAX, 1, 15},
      {mvdnwind, 3, 13, 15},
      {mvdnwind, 20, 30, 41},  // the point left the window: to its middle
      {mvdnwind, INT_MAX, 61, 61},
      {mvupwind, INT_MIN, 61, 61},
      {mvdnwind, INT_MIN, 1, 15},
      {mvupwind, 0, 10, 15},
      {mvupwind, -5, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fn == mvupwind ? "up " : "down ") << c.n);
    curwp->topline = nth(10);
    point(15);
    EXPECT_EQ(run(c.fn, TRUE, c.n), TRUE);
    EXPECT_EQ(numof(curwp->topline), c.top);
    EXPECT_EQ(numof(curwp->dotline), c.dot);
    EXPECT_TRUE(curwp->flags & WF_HARD);
  }
}

TEST_F(Windows, ScrollTheNextWindow) {
  ASSERT_EQ(run(splitwind), TRUE);  // 10 and 11 rows, both from line 1
  Window* upper = curwp;
  Window* lower = curwp->next;
  struct Case {
    Command fn;
    int f, n;
    int top;  // the lower window's top line afterwards, from line 20
  };
  const Case cases[] = {
      {nextdown, FALSE, 1, 29},  // 11 rows less the overlap of 2
      {nextdown, TRUE, 3, 23},
      {nextdown, TRUE, -3, 17},
      {nextdown, TRUE, INT_MAX, 61},
      {nextup, FALSE, 1, 11},
      {nextup, TRUE, 3, 17},
      {nextup, TRUE, INT_MAX, 1},
      {nextup, TRUE, INT_MIN, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fn == nextdown ? "down " : "up ") << c.f << " " << c.n);
    curwp = upper;
    curbp = upper->buffer;
    lower->topline = lower->dotline = nth(20);
    upper->dotline = nth(2);
    EXPECT_EQ(run(c.fn, c.f, c.n), TRUE);
    EXPECT_EQ(curwp, upper);
    EXPECT_EQ(numof(lower->topline), c.top);
    EXPECT_EQ(lower->dotline, lower->topline);
    EXPECT_EQ(numof(upper->dotline), 2);
  }
}

TEST_F(Windows, RedrawDisplayPutsThePointOnTheRow) {
  struct Case {
    const char* keys;
    int row;
  };
  // A positive argument counts rows from 1 at the top, so 5 is row 4; a negative one counts from
  // the bottom, so -1 is row 21 of 22. No argument gives the middle. The long numbers do not fit a
  // 32-bit int and must end at the last or the first row.
  const Case cases[] = {
      {"M-5 M-!", 4},     {"M-- 1 M-!", 21}, {"M-!", 11},  {"^U ^L", 11},
      {"^U 9 9 9 9 9 9 9 9 9 9 9 M-!", 21},  {"^U - 9 9 9 9 9 9 9 9 9 9 9 M-!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    curwp->topline = nth(1);
    point(30);
    ed.keys(c.keys);
    EXPECT_EQ(ed.cursor_row(), c.row);
  }
  sgarbf = FALSE;
  ed.keys("^L");
  EXPECT_EQ(sgarbf, FALSE);  // the repaint has been done
  EXPECT_EQ(ed.row(0), "L30");
}

TEST_F(Windows, SaveAndRestore) {
  ASSERT_EQ(run(splitwind), TRUE);
  Window* saved = curwp->next;
  curwp = saved;
  ASSERT_EQ(run(savewnd), TRUE);
  curwp = wheadp;
  ASSERT_EQ(run(restwnd), TRUE);
  EXPECT_EQ(curwp, saved);
  // restwnd made the saved window current, so this deletes the very window that was remembered.
  // swindow has to become null with it, or it would point to a window that is gone.
  ASSERT_EQ(run(delwind), TRUE);
  EXPECT_EQ(run(restwnd), FALSE);
  EXPECT_STREQ(lastmesg, "[No such window exists]");
  EXPECT_EQ(swindow, nullptr);
}

TEST_F(Windows, ScreenSize) {
  ASSERT_EQ(run(splitwind), TRUE);
  curwp = win(2);
  struct Bad {
    int f, n;
  };
  // The terminal has 24 rows, and 3 is the least that holds a row of text, a mode line and the
  // message row.
  for (Bad b : {Bad{TRUE, 2}, Bad{TRUE, 25}, Bad{TRUE, 0}, Bad{TRUE, -3}, Bad{TRUE, INT_MAX},
                Bad{TRUE, INT_MIN}}) {
    SCOPED_TRACE(b.n);
    EXPECT_EQ(run(newsize, b.f, b.n), FALSE);
    EXPECT_STREQ(lastmesg, "%Screen size out of range");
  }
  EXPECT_EQ(run(newsize, TRUE, 24), TRUE);  // the same size: nothing
  EXPECT_EQ(layout(), "0+10 11+11");
  // A second window that would keep no row goes; the first takes the rows.
  ASSERT_EQ(run(newsize, TRUE, 13), TRUE);
  // Of 13 rows the last is for messages and row 11 for the mode line. The second window began on
  // row 11, so no text row is left for it and the first window gets rows 0 to 10.
  EXPECT_EQ(layout(), "0+11");
  EXPECT_EQ(term.last_row, 12);
  EXPECT_EQ(curwp, wheadp);  // the current window went: the first is current
  EXPECT_EQ(curbp->nwindows, 1);
  EXPECT_EQ(first_screen->nrows, 12);
  ed.keys("^L");
  EXPECT_NE(ed.row(11).find("main"), std::string::npos);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
  ASSERT_EQ(run(newsize, TRUE, 3), TRUE);
  EXPECT_EQ(layout(), "0+1");
  ASSERT_EQ(run(newsize, FALSE, 0), TRUE);  // no argument: the whole terminal
  EXPECT_EQ(layout(), "0+22");
  EXPECT_EQ(term.last_row, 23);
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Windows, ScreenSizeThreeWithTwoWindows) {
  ASSERT_EQ(run(splitwind), TRUE);
  // Both changes happen in one call: the second window goes and the first shrinks from 10 rows to
  // 1.
  ASSERT_EQ(run(newsize, TRUE, 3), TRUE);
  EXPECT_EQ(layout(), "0+1");
  EXPECT_EQ(curbp->nwindows, 1);
  ed.keys("^L");
  EXPECT_EQ(ed.row(0), "L1");
  EXPECT_EQ(ed.row(1)[0], '=');
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

TEST_F(Windows, ScreenSizeWithoutModeLinesKeepsAOneRowWindow) {
  ASSERT_EQ(run(splitwind), TRUE);
  modeflag = FALSE;
  ASSERT_EQ(run(newsize, TRUE, 13), TRUE);
  // Row 11 is the second window's only row. Without mode lines it holds text, so the window stays,
  // with a height of 0.
  EXPECT_EQ(layout(), "0+10 11+0");
}

TEST_F(Windows, ScreenWidthAndOrigins) {
  // The terminal is 80 columns wide, so 81 is just too wide and 9 just too narrow.
  for (int n : {9, 81, 0, -1, INT_MAX, INT_MIN}) {
    EXPECT_EQ(run(newwidth, TRUE, n), FALSE);
    EXPECT_STREQ(lastmesg, "%Screen width out of range");
  }
  // Cleared first, so that the flags checked below can only have been set by newwidth.
  curwp->flags = 0;
  ASSERT_EQ(run(newwidth, TRUE, 40), TRUE);
  EXPECT_EQ(term.cols, 40);
  EXPECT_EQ(term.margin, 4);
  EXPECT_EQ(term.scroll_size, 32);
  EXPECT_EQ(curwp->flags & (WF_HARD | WF_MOVE | WF_MODE), WF_HARD | WF_MOVE | WF_MODE);
  EXPECT_TRUE(sgarbf);
  // A screen of 40 columns on an 80-column terminal can start at column 40 at most, so 41 is the
  // first value refused.
  for (int n : {41, -1, INT_MAX, INT_MIN}) {
    EXPECT_EQ(run(new_col_org, TRUE, n), FALSE);
    EXPECT_STREQ(lastmesg, "%Column origin out of range");
  }
  EXPECT_EQ(run(new_col_org, TRUE, 40), TRUE);
  EXPECT_EQ(term.col_origin, 40);
  // Without an argument the origin goes back to 0 and the 7 is ignored.
  EXPECT_EQ(run(new_col_org, FALSE, 7), TRUE);
  EXPECT_EQ(term.col_origin, 0);
  EXPECT_EQ(run(new_row_org, TRUE, 1), FALSE);  // the full height: no room
  EXPECT_STREQ(lastmesg, "%Row origin out of range");
  ASSERT_EQ(run(newsize, TRUE, 12), TRUE);
  for (int n : {13, -1, INT_MAX, INT_MIN}) {
    EXPECT_EQ(run(new_row_org, TRUE, n), FALSE);
    EXPECT_STREQ(lastmesg, "%Row origin out of range");
  }
  EXPECT_EQ(run(new_row_org, TRUE, 12), TRUE);
  EXPECT_EQ(term.row_origin, 12);
  EXPECT_EQ(first_screen->roworg, 12);
  EXPECT_EQ(run(newwidth, FALSE, 1), TRUE);
  EXPECT_EQ(term.cols, 80);
}

TEST_F(Windows, PositionsForTheVariables) {
  ASSERT_EQ(run(splitwind), TRUE);
  ASSERT_EQ(run(splitwind), TRUE);
  curwp = win(2);
  curwp->topline = nth(4);
  curwp->dotline = nth(7);
  EXPECT_EQ(getwpos(), 4);
  EXPECT_EQ(getcwnum(), 2);
  EXPECT_EQ(gettwnum(), 3);
}

TEST_F(Windows, ListInAWindowWhenPopupsAreOff) {
  ASSERT_EQ(addline(blistp, "first"), TRUE);
  ASSERT_EQ(addline(blistp, "second"), TRUE);
  popflag = FALSE;
  struct Case {
    int line;          // the point line before: decides the split
    int listwin;       // the window that shows the list
  };
  for (Case c : {Case{5, 2}, Case{15, 1}}) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(run(onlywind), TRUE);
    curwp->topline = nth(1);
    point(c.line);
    Window* cur = curwp;
    ASSERT_EQ(wpopup(blistp), TRUE);
    ASSERT_EQ(gettwnum(), 2);
    Window* lw = win(c.listwin);
    EXPECT_EQ(curwp, cur);
    EXPECT_EQ(curbp, cur->buffer);
    EXPECT_EQ(lw->buffer, blistp);
    EXPECT_EQ(lw->topline, lforw(blistp->header));
    EXPECT_EQ(lw->dotline, lforw(blistp->header));
    // The window showed the text before, so a mark left over from there would point into the wrong
    // buffer.
    EXPECT_EQ(lw->markline[0], nullptr);
    EXPECT_TRUE(blistp->modes & MD_VIEW);
    EXPECT_EQ(blistp->nwindows, 1);
    EXPECT_EQ(cur->buffer->nwindows, 1);
    // Showing it again changes no window.
    ASSERT_EQ(wpopup(blistp), TRUE);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_EQ(check_positions(), "");
    // The list window goes; the text window takes its rows back.
    curwp = lw;
    curbp = blistp;
    ASSERT_EQ(run(delwind), TRUE);
    EXPECT_EQ(curwp, cur);
    EXPECT_EQ(blistp->nwindows, 0);
  }
  ed.keys("^L");
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Windows, ListOnTheTerminal) {
  ASSERT_EQ(addline(blistp, "first"), TRUE);
  popflag = FALSE;
  point(5);
  ASSERT_EQ(wpopup(blistp), TRUE);
  ed.keys("^L");
  EXPECT_EQ(ed.row(11), "first");
  EXPECT_NE(ed.row(22).find("[Buffers]"), std::string::npos);
  EXPECT_NE(ed.row(22).find("VIEW"), std::string::npos);
  EXPECT_EQ(ed.cursor_row(), 4);
}

// Editing in one window keeps every other window's positions valid.
TEST_F(Windows, EditsInOneWindowKeepTheOthersValid) {
  ed.keys("^X2 ^X2");
  for (Window* wp = wheadp; wp; wp = wp->next) {
    wp->topline = nth(5);
    wp->dotline = nth(6);
    wp->dotoff = 1;
    wp->markline[0] = nth(7);
    wp->markoff[0] = 2;
  }
  curwp->dotline = nth(5);
  curwp->markline[0] = nth(8);
  ed.keys("^W");  // kill lines 5 .. 8 up to offset 2
  EXPECT_EQ(check_positions(), "");
  // Yanks and kills alternate in two windows, so each edits lines that the others may be pointing
  // at.
  ed.keys("^Y ^Y ^U 3 ^K ^Y ^XO ^K ^K ^XO ^Y");
  EXPECT_EQ(check_positions(), "");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

}  // namespace
