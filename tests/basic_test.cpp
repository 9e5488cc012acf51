// Cursor motion and marks, driven through their default keys; the commands
// are also called directly (while the editor waits) to see their status.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "basic.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "main.h"

namespace {

// Checks where the point lands after motions, page moves, line jumps and mark commands, and what
// status extreme counts return. A typical test builds an Editor, loads a short text, sends keys
// and compares the resulting line and offset with a hand-worked position. Lines count from 1 and
// offsets from 0, and the end of the buffer is the line after the last text line. Table rows feed
// the parameterised tests, each table having its own row struct and fixture class. Direct command
// calls work on the same globals as the keys, such as curwp and lastflag, so some tests clear the
// flags first.
struct Pos {
  long line;
  int off;
  bool operator==(const Pos&) const = default;
};
// gtest finds PrintTo by argument-dependent lookup, so a failed comparison prints as (2,3) and not
// as raw bytes.
void PrintTo(const Pos& p, std::ostream* os) { *os << "(" << p.line << "," << p.off << ")"; }

Pos pos(const Editor& ed) { return {ed.line(), ed.offset()}; }

std::string numbered(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) {
    if (i > 1) s += '\n';
    s += 'L';
    s += std::to_string(i);
  }
  return s;
}

struct KeyCase {
  const char* keys;
  Pos end;
};
// A failing row is reported by its key string, which is enough to find it in the table.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.keys; }

// ---------------------------------------------------------------- characters and ends

class CharMotion : public ::testing::TestWithParam<KeyCase> {};

// The text has six steps from start to end: a, b, the line end, c, d and the second line end. Five
// steps therefore reach (2,2), and a count of 9 stops at (3,0).
TEST_P(CharMotion, EndsAt) {
  Editor ed;
  ed.set_text("ab\ncd");
  ed.keys(GetParam().keys);
  EXPECT_EQ(pos(ed), GetParam().end);
}

// Line 3 is the end of the buffer (the header line).
INSTANTIATE_TEST_SUITE_P(
    Basic, CharMotion,
    ::testing::Values(KeyCase{"^F", {1, 1}}, KeyCase{"^U 3 ^F", {2, 0}},  // a line end is one
                      KeyCase{"^U 5 ^F", {2, 2}}, KeyCase{"^U 9 ^F", {3, 0}},
                      KeyCase{"^B", {1, 0}}, KeyCase{"M-> ^B", {2, 2}},
                      KeyCase{"M-> ^U 3 ^B", {2, 0}}, KeyCase{"^U - ^F", {1, 0}},
                      KeyCase{"^F ^U - ^B", {1, 2}}, KeyCase{"^U 0 ^F", {1, 0}},
                      KeyCase{"^E", {1, 2}}, KeyCase{"^E ^A", {1, 0}}, KeyCase{"M->", {3, 0}},
                      KeyCase{"M-> M-<", {1, 0}}, KeyCase{"FNF FNF FNF", {2, 0}},
                      KeyCase{"FN> FNB", {2, 2}}, KeyCase{"FN> FN<", {1, 0}},
                      KeyCase{"FNf FNd FNf", {1, 1}}, KeyCase{"FNg FNa", {1, 0}},
                      KeyCase{"^N ^E M-<", {1, 0}}, KeyCase{"^N ^E ^A", {2, 0}}));

TEST(Basic, ForwardCharacterStopsAtTheEnd) {
  Editor ed;
  ed.set_text("abcd");
  ed.keys("^F");  // three characters and the end left
  // Only four steps are left, so the fifth one fails. FALSE reports the shortfall but does not
  // undo the steps already made.
  EXPECT_EQ(forwchar(TRUE, 5), FALSE);
  EXPECT_EQ(pos(ed), (Pos{2, 0}));  // moved the three and onto the end
  EXPECT_EQ(forwchar(FALSE, 1), FALSE);
  EXPECT_EQ(backchar(TRUE, 10), FALSE);
  EXPECT_EQ(pos(ed), (Pos{1, 0}));
  EXPECT_EQ(backchar(TRUE, -2), TRUE);  // the mirror
  EXPECT_EQ(pos(ed), (Pos{1, 2}));
}

TEST(Basic, PointShownWhereItMoved) {
  Editor ed;
  ed.set_text("one\ntwo\nthree");
  ed.keys("M-> ^B ^B");
  EXPECT_EQ(ed.cursor_row(), 2);
  EXPECT_EQ(ed.cursor_col(), 4);
  ed.keys("M-<");
  EXPECT_EQ(ed.cursor_row(), 0);
  EXPECT_EQ(ed.cursor_col(), 0);
}

// ---------------------------------------------------------------- lines and the goal column

class LineMotion : public ::testing::TestWithParam<KeyCase> {};

// The literal is split after \x01 because a hex escape takes every hex digit that follows and
// would swallow the b to f of the text.
TEST_P(LineMotion, KeepsTheGoal) {
  Editor ed;
  // Long, short, long; a tab line; a control-character line.
  ed.set_text("0123456789abc\nxyz\n0123456789abc\n\tx\n\x01" "bcdefgh\n0123456789abc");
  ed.keys(GetParam().keys);
  EXPECT_EQ(pos(ed), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, LineMotion,
    ::testing::Values(
        KeyCase{"^U 1 0 ^F ^N", {2, 3}},               // the short line: its end
        KeyCase{"^U 1 0 ^F ^N ^N", {3, 10}},           // then the goal again
        KeyCase{"^U 1 0 ^F ^U 2 ^N", {3, 10}},
        KeyCase{"^U 1 0 ^F ^N ^F ^N", {4, 0}},         // another command starts a new run
        KeyCase{"^U 4 ^F ^U 3 ^N", {4, 0}},           // goal inside the tab: on the tab
        KeyCase{"^U 8 ^F ^U 3 ^N", {4, 1}},           // just past the tab
        KeyCase{"^U 9 ^F ^U 3 ^N", {4, 2}},           // past the line: its end
        KeyCase{"^U 1 ^F ^U 4 ^N", {5, 0}},           // inside the two columns of ^A
        KeyCase{"^U 2 ^F ^U 4 ^N", {5, 1}},
        KeyCase{"^U 3 ^N ^E ^N ^N ^N", {7, 0}},       // the end of the buffer
        KeyCase{"M-> ^N", {7, 0}},                    // nothing below the end
        KeyCase{"M-> ^P", {6, 0}},
        KeyCase{"^U 5 ^N ^U 7 ^F ^P ^P ^P", {3, 7}},  // up across tab and control lines
        KeyCase{"^U 3 ^F ^U - 2 ^N", {1, 3}},         // the first line: stays
        KeyCase{"^U 3 ^F ^U 2 ^N ^U - 2 ^N", {1, 3}},
        KeyCase{"^U 1 0 0 ^P", {1, 0}}, KeyCase{"^U 1 0 0 ^N", {7, 0}},
        KeyCase{"FNN FNN ^E FNP", {2, 3}}, KeyCase{"FNh FNh FNb", {2, 0}}));

TEST(Basic, LineMotionAtTheEdgesFails) {
  Editor ed;
  ed.set_text("ab\ncd");
  // lastflag carries what the previous command was, and direct calls bypass the key loop. Clearing
  // it keeps these calls from counting as the continuation of an earlier command.
  lastflag = 0;
  EXPECT_EQ(backline(FALSE, 1), FALSE);
  gotoeob(FALSE, 1);
  EXPECT_EQ(forwline(FALSE, 1), FALSE);
  // Only two lines lie above the end line, yet a count of 5 returns TRUE. A line motion fails only
  // when it cannot move at all, whereas forwchar returns FALSE for any shortfall.
  EXPECT_EQ(backline(TRUE, 5), TRUE);
  EXPECT_EQ(pos(ed), (Pos{1, 0}));
}

TEST(Basic, GoalCursorOnTheTab) {
  Editor ed;
  ed.set_text("0123456789\n\tx");
  ed.keys("^U 9 ^F ^N");
  EXPECT_EQ(pos(ed), (Pos{2, 2}));
  EXPECT_EQ(ed.cursor_col(), 9);
  ed.keys("^P");
  EXPECT_EQ(pos(ed), (Pos{1, 9}));
}

// ---------------------------------------------------------------- pages

struct PageCase {
  const char* keys;
  int top;  // number of the line in the first row; 0 = the end of the buffer
  Pos end;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.keys; }

class Pages : public ::testing::TestWithParam<PageCase> {};

TEST_P(Pages, Scroll) {
  Editor ed(22, 80);  // a 20-row window
  // The expected top lines in the table follow from a 20-row window, so the test stops here if the
  // screen layout gives another height.
  ASSERT_EQ(curwp->nrows, 20);
  ed.set_text(numbered(50));
  ed.keys(GetParam().keys);
  EXPECT_EQ(pos(ed), GetParam().end);
  const int top = GetParam().top;
  // The end of the buffer has no text, so a top of 0 expects an empty first row.
  EXPECT_EQ(ed.row(0), top ? 'L' + std::to_string(top) : std::string());
  EXPECT_EQ(ed.cursor_row(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, Pages,
    ::testing::Values(PageCase{"^V", 19, {19, 0}},  // 20 rows less an overlap of 2
                      PageCase{"^U 3 ^V", 4, {4, 0}}, PageCase{"^V ^V", 37, {37, 0}},
                      PageCase{"^V ^V ^V", 0, {51, 0}},  // past the end: the end line on top
                      PageCase{"^V ^V ^V ^Z", 33, {33, 0}}, PageCase{"^V ^Z", 1, {1, 0}},
                      PageCase{"^Z", 1, {1, 0}}, PageCase{"^V M-V", 1, {1, 0}},
                      PageCase{"^U - 2 ^V", 1, {1, 0}}, PageCase{"^V ^U - 3 ^V", 16, {16, 0}},
                      PageCase{"^V ^U - 5 ^Z", 24, {24, 0}}, PageCase{"^V ^U 0 ^Z", 19, {19, 0}},
                      PageCase{"FNV", 19, {19, 0}}, PageCase{"FNV FNZ", 1, {1, 0}},
                      PageCase{"FNi FNi FNc", 19, {19, 0}},
                      PageCase{"^U 1 0 0 ^V", 0, {51, 0}}));

TEST(Basic, PageOverlapOutOfRange) {
  Editor ed(22, 80);
  ed.set_text(numbered(50));
  // 20 - 25 is negative, which would scroll the wrong way; the page is held to at least one line,
  // so L1 gives way to L2.
  overlap = 25;  // more than the window: one line a page
  ed.keys("^V");
  EXPECT_EQ(ed.row(0), "L2");
  overlap = INT_MIN;  // no overflow: the rest of the buffer
  ed.keys("^V");
  EXPECT_EQ(pos(ed), (Pos{51, 0}));
  overlap = 0;
  ed.keys("^Z");
  EXPECT_EQ(ed.row(0), "L31");
}

// ---------------------------------------------------------------- paragraphs

const char kParas[] =
    "First para line one\n"  // 1
    "line two\n"             // 2
    "\n"                     // 3
    "  Second para\n"        // 4
    "more text.\n"           // 5
    "\n"                     // 6
    "Third";                 // 7

class Paragraphs : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Paragraphs, Move) {
  Editor ed;
  ed.set_text(kParas);
  ed.keys(GetParam().keys);
  EXPECT_EQ(pos(ed), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, Paragraphs,
    ::testing::Values(KeyCase{"M-N", {2, 8}}, KeyCase{"M-N M-N", {5, 10}},
                      KeyCase{"M-N M-N M-N", {7, 5}}, KeyCase{"M-N M-N M-N M-N", {7, 5}},
                      KeyCase{"^U 2 M-N", {5, 10}}, KeyCase{"M-> M-P", {7, 0}},
                      KeyCase{"M-> M-P M-P", {4, 2}},  // a leading blank starts a paragraph
                      KeyCase{"M-> ^U 3 M-P", {1, 0}}, KeyCase{"M-> ^U 9 M-P", {1, 0}},
                      KeyCase{"^U 4 ^N ^U 3 ^F M-P", {4, 2}},
                      KeyCase{"^U 2 ^N M-N", {5, 10}},     // from the blank line between
                      KeyCase{"M-N ^U - M-N", {1, 0}},     // negative: backward
                      KeyCase{"M-> ^U - 2 M-P", {7, 5}},   // negative: forward
                      KeyCase{"^U 0 M-N", {1, 0}}, KeyCase{"FN^V", {2, 8}},
                      KeyCase{"FN^V FN^V FN^Z", {4, 2}}, KeyCase{"FN^i FN^c", {1, 0}}));

// Offset 5 is the h of hello. The two blanks, the dashes and the blank after them are not word
// characters, so they are passed over even at the very start of the buffer.
TEST(Basic, PreviousParagraphInTheFirstEndsOnItsFirstWord) {
  Editor ed;
  ed.set_text("  -- hello world\nmore words");
  ed.keys("^N ^E M-P");
  EXPECT_EQ(pos(ed), (Pos{1, 5}));
}

TEST(Basic, FormatterLinesBoundParagraphs) {
  Editor ed;
  ed.set_text("para one\n.fmt line\npara two\nstill two");
  std::strcpy(fmtlead, ".");
  ed.keys("M-N");
  EXPECT_EQ(pos(ed), (Pos{1, 8}));
  ed.keys("M-> M-P");
  EXPECT_EQ(pos(ed), (Pos{3, 0}));
}

TEST(Basic, EmptyParaleadLetsIndentedLinesJoin) {
  Editor ed;
  ed.set_text("one\n  two\nthree\n\nfour");
  paralead[0] = 0;
  ed.keys("M-N");
  EXPECT_EQ(pos(ed), (Pos{3, 5}));
  ed.keys("M-P");
  EXPECT_EQ(pos(ed), (Pos{1, 0}));
}

class NoParagraphs : public ::testing::TestWithParam<const char*> {};

// With no word to stop at, the motions must still end inside the buffer. The extreme counts also
// check that the loops finish early and do not overflow, and running out of paragraphs still
// counts as TRUE.
TEST_P(NoParagraphs, MotionStaysInside) {
  Editor ed;
  ed.set_text(GetParam());
  ed.keys("M-N M-P ^U 3 M-N");
  EXPECT_LE(ed.offset(), llength(curwp->dotline));
  EXPECT_EQ(gotoeop(TRUE, INT_MAX), TRUE);
  EXPECT_EQ(gotobop(TRUE, INT_MAX), TRUE);
  EXPECT_EQ(gotobop(TRUE, INT_MIN), TRUE);
}

INSTANTIATE_TEST_SUITE_P(Basic, NoParagraphs, ::testing::Values("", "\n\n   \n", " .,;\n\t\n"));

// ---------------------------------------------------------------- goto-line

struct GotoCase {
  const char* keys;
  Pos end;
  const char* msg;  // the message line afterwards, or null to skip
};
void PrintTo(const GotoCase& c, std::ostream* os) { *os << c.keys; }

class GotoLine : public ::testing::TestWithParam<GotoCase> {};

TEST_P(GotoLine, Goes) {
  Editor ed;
  ed.set_text("one\ntwo\nthree\nfour");
  ed.keys("^F");  // start at (1,1)
  ed.keys(GetParam().keys);
  EXPECT_EQ(pos(ed), GetParam().end);
  if (GetParam().msg) {
    EXPECT_EQ(ed.msg(), GetParam().msg);
  }
}

// A jump normally lands at offset 0, even though the point starts at offset 1. In the last row the
// jump follows a ^N whose goal column is 3, so it keeps that goal and lands at (4,3).
INSTANTIATE_TEST_SUITE_P(
    Basic, GotoLine,
    ::testing::Values(GotoCase{"M-G", {1, 1}, "Line to GOTO:"},
                      GotoCase{"M-G 3 RET", {3, 0}, ""}, GotoCase{"M-G 4 RET", {4, 0}, nullptr},
                      GotoCase{"M-G 5 RET", {5, 0}, nullptr},   // the end of the buffer
                      GotoCase{"M-G 9 9 RET", {5, 0}, nullptr},
                      GotoCase{"M-G 0 RET", {1, 1}, nullptr},   // refused, point kept
                      GotoCase{"M-G - 2 RET", {1, 1}, nullptr},
                      GotoCase{"M-G SPC TAB 2 RET", {2, 0}, nullptr},  // leading blanks
                      GotoCase{"M-G - + 2 RET", {1, 1}, nullptr},      // "-+2" is -2
                      GotoCase{"M-G + 2 RET", {2, 0}, nullptr},
                      GotoCase{"M-G 3 x RET", {3, 0}, nullptr},        // digits up to the x
                      GotoCase{"M-G x RET", {1, 1}, nullptr},          // no digits: 0
                      GotoCase{"M-G 9 9 9 9 9 9 9 9 9 9 9 9 9 9 RET", {5, 0}, nullptr},  // saturates
                      GotoCase{"M-G RET", {1, 1}, "[Aborted]"},
                      GotoCase{"M-G 2 ^G", {1, 1}, "[Aborted]"},
                      GotoCase{"^U 2 M-G", {2, 0}, nullptr},
                      GotoCase{"^U 0 M-G", {1, 1}, nullptr},
                      GotoCase{"^E ^N M-G 4 RET", {4, 3}, nullptr}));  // the goal column holds

TEST(Basic, GotoLineStatus) {
  Editor ed;
  EXPECT_EQ(gotoline(TRUE, 1), FALSE);  // an empty buffer
  ed.set_text("a\nb");
  lastflag = 0;
  EXPECT_EQ(gotoline(TRUE, 0), FALSE);
  EXPECT_EQ(gotoline(TRUE, 2), TRUE);
  EXPECT_EQ(pos(ed), (Pos{2, 0}));
  EXPECT_EQ(gotoline(TRUE, INT_MAX), TRUE);
  EXPECT_EQ(pos(ed), (Pos{3, 0}));
  EXPECT_EQ(gotoline(TRUE, INT_MIN), FALSE);
}

// ---------------------------------------------------------------- marks

TEST(Marks, SetExchangeGoRemove) {
  Editor ed;
  ed.set_text("alpha\nbeta\ngamma");
  ed.keys("^F ^F ESC SPC");
  EXPECT_EQ(ed.msg(), "[Mark 0 set]");
  // The point is at (3,5) before the exchange. Afterwards it is at the mark's old place (1,2) and
  // mark 0 holds (3,5), which is why a second exchange restores both.
  ed.keys("^N ^N ^E ^X^X");
  EXPECT_EQ(pos(ed), (Pos{1, 2}));
  EXPECT_EQ(ed.cursor_row(), 0);
  EXPECT_EQ(ed.cursor_col(), 2);
  ed.keys("^X^X");  // twice: back where it was
  EXPECT_EQ(pos(ed), (Pos{3, 5}));
  EXPECT_EQ(ed.cursor_row(), 2);
  ed.keys("M-^G");  // goto-mark: the mark now holds (1,2)
  EXPECT_EQ(pos(ed), (Pos{1, 2}));
  ed.keys("M-^G");
  EXPECT_EQ(pos(ed), (Pos{1, 2}));
  ed.keys("^X SPC");
  EXPECT_EQ(ed.msg(), "[Mark 0 removed]");
  ed.keys("^X^X");
  EXPECT_EQ(ed.msg(), "No mark 0 in this window");
  ed.keys("M-^G");
  EXPECT_EQ(ed.msg(), "No mark 0 in this window");
  EXPECT_EQ(pos(ed), (Pos{1, 2}));
  ed.keys("^N M-.");
  EXPECT_EQ(ed.msg(), "[Mark 0 set]");
  EXPECT_EQ(curwp->markline[0], curwp->dotline);
}

TEST(Marks, NumberedMarks) {
  Editor ed;
  ed.set_text("alpha\nbeta\ngamma");
  ed.keys("^U 1 7 ESC SPC");  // 17 is mark 1
  EXPECT_EQ(ed.msg(), "[Mark 1 set]");
  ed.keys("^N ^U 5 ESC SPC");
  EXPECT_EQ(ed.msg(), "[Mark 5 set]");
  ed.keys("^N ^U 1 ^X^X");
  EXPECT_EQ(pos(ed), (Pos{1, 0}));
  ed.keys("^U 5 M-^G");
  EXPECT_EQ(pos(ed), (Pos{2, 0}));
  ed.keys("^X^X");
  // Without a count the command uses mark 0. Only marks 1 and 5 were set, so it must fail and not
  // fall back on another mark.
  EXPECT_EQ(ed.msg(), "No mark 0 in this window");
  ed.keys("^U 1 ^X SPC ^U 1 M-^G");
  EXPECT_EQ(ed.msg(), "No mark 1 in this window");
  EXPECT_EQ(curwp->markline[5], lforw(lforw(curbp->header)));
}

TEST(Marks, NegativeAndExtremeNumbersStayInRange) {
  Editor ed;
  ed.set_text("a");
  struct Case {
    int n;
    int mark;
  };
  // Numbers wrap modulo 16 into 0 to 15, negatives included: -17 + 32 = 15. INT_MAX is one less
  // than a multiple of 16, hence 15; INT_MIN is a multiple, hence 0; and -INT_MAX is one above it,
  // hence 1. A plain % would leave -1 negative and index before the array.
  const Case cases[] = {{-1, 15}, {-16, 0}, {-17, 15}, {16, 0}, {31, 15},
                        {INT_MAX, 15}, {INT_MIN, 0}, {-INT_MAX, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // All marks are cleared for each case, so the loop below can show that exactly the expected
    // one was set.
    for (auto& ml : curwp->markline) ml = nullptr;
    EXPECT_EQ(setmark(TRUE, c.n), TRUE);
    for (int m = 0; m < NMARKS; ++m) EXPECT_EQ(curwp->markline[m] != nullptr, m == c.mark) << m;
    EXPECT_EQ(swapmark(TRUE, c.n), TRUE);
    EXPECT_EQ(gotomark(TRUE, c.n), TRUE);
    EXPECT_EQ(remmark(TRUE, c.n), TRUE);
    EXPECT_EQ(curwp->markline[c.mark], nullptr);
    EXPECT_EQ(gotomark(TRUE, c.n), FALSE);
    EXPECT_EQ(swapmark(TRUE, c.n), FALSE);
  }
  ed.keys("^U - 1 ESC SPC");
  EXPECT_EQ(ed.msg(), "[Mark 15 set]");
}

// ---------------------------------------------------------------- extreme counts

struct CountCase {
  // The name becomes part of the generated test name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  Command cmd;
  int n;
  int status;
  Pos end;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name << " " << c.n; }

class Counts : public ::testing::TestWithParam<CountCase> {};

// From (2,2) of five lines; line 6 is the end of the buffer. Every count
// ends at once, without overflow, at the buffer's edge or after the count.
TEST_P(Counts, EndAtTheEdges) {
  Editor ed(22, 80);
  ed.set_text("one two\nthree four\n\nfive\nsix");
  ed.keys("^N ^F ^F");
  // The keys above leave their flags behind. Both are cleared so that a direct call does not
  // continue the run of the earlier commands, and the expected column comes from the point at
  // (2,2) alone.
  lastflag = 0;
  thisflag = 0;
  const CountCase& c = GetParam();
  EXPECT_EQ(c.cmd(TRUE, c.n), c.status);
  EXPECT_EQ(pos(ed), c.end);
  EXPECT_LE(ed.offset(), llength(curwp->dotline));
}

constexpr int kMax = INT_MAX;
// INT_MIN has no positive counterpart in an int, so a command that handles a negative count by
// flipping its sign meets overflow here unless it limits the result.
constexpr int kMin = INT_MIN;

// Statuses differ by kind of motion. Character motion returns FALSE when the count runs out of
// buffer, while line, page and paragraph motion return TRUE after a partial move. Line motion
// holds goal column 2 where the line allows it, so kMin on forwline ends at (1,2), but the empty
// end line gives (6,0).
INSTANTIATE_TEST_SUITE_P(
    Basic, Counts,
    ::testing::Values(
        CountCase{"forwchar", forwchar, 0, TRUE, {2, 2}},
        CountCase{"forwchar", forwchar, -2, TRUE, {2, 0}},
        CountCase{"forwchar", forwchar, kMax, FALSE, {6, 0}},
        CountCase{"forwchar", forwchar, kMin, FALSE, {1, 0}},
        CountCase{"backchar", backchar, 0, TRUE, {2, 2}},
        CountCase{"backchar", backchar, -2, TRUE, {2, 4}},
        CountCase{"backchar", backchar, kMax, FALSE, {1, 0}},
        CountCase{"backchar", backchar, kMin, FALSE, {6, 0}},
        CountCase{"forwline", forwline, 0, TRUE, {2, 2}},
        CountCase{"forwline", forwline, -1, TRUE, {1, 2}},
        CountCase{"forwline", forwline, kMax, TRUE, {6, 0}},
        CountCase{"forwline", forwline, kMin, TRUE, {1, 2}},
        CountCase{"backline", backline, 0, TRUE, {2, 2}},
        CountCase{"backline", backline, -2, TRUE, {4, 2}},
        CountCase{"backline", backline, kMax, TRUE, {1, 2}},
        CountCase{"backline", backline, kMin, TRUE, {6, 0}},
        CountCase{"forwpage", forwpage, 0, TRUE, {1, 0}},  // the top line
        CountCase{"forwpage", forwpage, -2, TRUE, {1, 0}},
        CountCase{"forwpage", forwpage, kMax, TRUE, {6, 0}},
        CountCase{"forwpage", forwpage, kMin, TRUE, {1, 0}},
        CountCase{"backpage", backpage, 0, TRUE, {1, 0}},
        CountCase{"backpage", backpage, -2, TRUE, {3, 0}},
        CountCase{"backpage", backpage, kMax, TRUE, {1, 0}},
        CountCase{"backpage", backpage, kMin, TRUE, {6, 0}},
        CountCase{"gotoeop", gotoeop, 0, TRUE, {2, 2}},
        CountCase{"gotoeop", gotoeop, -1, TRUE, {1, 0}},
        CountCase{"gotoeop", gotoeop, kMax, TRUE, {5, 3}},
        CountCase{"gotoeop", gotoeop, kMin, TRUE, {1, 0}},
        CountCase{"gotobop", gotobop, 0, TRUE, {2, 2}},
        CountCase{"gotobop", gotobop, -1, TRUE, {2, 10}},
        CountCase{"gotobop", gotobop, kMax, TRUE, {1, 0}},
        CountCase{"gotobop", gotobop, kMin, TRUE, {5, 3}},
        CountCase{"gotoline", gotoline, 0, FALSE, {2, 2}},
        CountCase{"gotoline", gotoline, -2, FALSE, {2, 2}},
        CountCase{"gotoline", gotoline, kMax, TRUE, {6, 0}},
        CountCase{"gotoline", gotoline, kMin, FALSE, {2, 2}},
        CountCase{"gotobol", gotobol, kMin, TRUE, {2, 0}},
        CountCase{"gotoeol", gotoeol, kMax, TRUE, {2, 10}},
        CountCase{"gotobob", gotobob, kMax, TRUE, {1, 0}},
        CountCase{"gotoeob", gotoeob, kMin, TRUE, {6, 0}}),
    [](const ::testing::TestParamInfo<CountCase>& pi) {
      // gtest needs unique names without a minus sign, so forwchar with -2 becomes forwchar_neg2.
      // The test for kMin comes before the one for negative numbers because -n would overflow for
      // INT_MIN. A command may appear only once with each count, or two names would clash.
      const int n = pi.param.n;
      std::string num = n == kMax ? "max" : n == kMin ? "min" : n < 0 ? "neg" + std::to_string(-n)
                                                                      : std::to_string(n);
      return std::string(pi.param.name) + "_" + num;
    });

}  // namespace
