// Rows that move on the terminal: random edits in several windows on
// terminals with and without the means to move rows, checking after every
// update that the terminal shows exactly what a full repaint shows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "basic.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "region.h"
#include "window.h"

namespace {

// Everything the terminal shows above the message line, the reverse-video
// cells and the cursor.
struct Shown {
  std::vector<std::string> rows, rev;
  int crow = 0, ccol = 0;
};

Shown shown() {
  Shown s;
  for (int r = 0; r < term.last_row; ++r) {
    s.rows.push_back(fake::row(r));
    s.rev.push_back(fake::rev(r));
  }
  s.crow = fake::cursor_row();
  s.ccol = fake::cursor_col();
  return s;
}

// The physical screen is what the terminal shows, spans included.
::testing::AssertionResult model_exact() {
  for (int r = 0; r < term.last_row; ++r) {
    const VideoRow* pp = pscreen[r];
    const std::string text(reinterpret_cast<const char*>(vtext(pscreen[r])),
                           static_cast<std::size_t>(term.cols));
    std::string span(static_cast<std::size_t>(term.cols), ' ');
    for (int col = 0; col < term.cols; ++col)
      if (pp->hl_left <= col && col < pp->hl_right) span[col] = 'R';
    if (text != fake::row(r) || span != fake::rev(r))
      return ::testing::AssertionFailure() << "physical row " << r << " is not what the terminal shows:\n  "
                                           << text << "\n  " << fake::row(r) << "\n  " << span
                                           << "\n  " << fake::rev(r);
  }
  return ::testing::AssertionSuccess();
}

// The update just done left the terminal as a full repaint leaves it, and
// did not touch the message line (unless it was to repaint).
::testing::AssertionResult like_repaint(const std::string& msgbefore, bool repainting) {
  if (auto exact = model_exact(); !exact) return exact;
  const Shown now = shown();
  if (!repainting && fake::row(term.last_row) != msgbefore)
    return ::testing::AssertionFailure() << "message line changed: \"" << fake::row(term.last_row)
                                         << "\" was \"" << msgbefore << "\"";
  if (fake::counters().out_of_bounds != 0) return ::testing::AssertionFailure() << "out of bounds";
  sgarbf = TRUE;
  upwind();
  update(TRUE);
  const Shown full = shown();
  for (int r = 0; r < term.last_row; ++r) {
    if (now.rows[r] != full.rows[r])
      return ::testing::AssertionFailure() << "row " << r << ":\n  shown  \"" << now.rows[r]
                                           << "\"\n  repaint \"" << full.rows[r] << "\"";
    if (now.rev[r] != full.rev[r])
      return ::testing::AssertionFailure() << "reverse video of row " << r << ":\n  shown  \""
                                           << now.rev[r] << "\"\n  repaint \"" << full.rev[r] << "\"";
  }
  if (now.crow != full.crow || now.ccol != full.ccol)
    return ::testing::AssertionFailure() << "cursor at " << now.crow << "," << now.ccol
                                         << ", repaint puts it at " << full.crow << "," << full.ccol;
  return ::testing::AssertionSuccess();
}

struct Terminal {
  const char* name;
  fake::Caps caps;
};

constexpr Terminal terminals[] = {
    {"xterm", {}},
    {"vt52", {.lines = false, .region = false}},        // neither way of moving rows
    {"vt100", {.lines = false}},                        // a scroll region only
    {"lines", {.region = false}},                       // insert and delete line only
    {"forgetful", {.forget = true}},                    // loses the cursor on every move
    {"bare", {.lines = false, .region = false, .nextrow = false}},
    {"region_forgetful", {.lines = false, .forget = true}},
};

struct Layout {
  const char* name;
  int rows;  // of the terminal
  int windows;
  bool modelines;
};

constexpr Layout layouts[] = {
    {"one", 24, 1, true},
    {"three", 24, 3, true},
    {"ten", 30, 10, true},  // some of them one row high
    {"three_no_modelines", 24, 3, false},
};

struct Case {
  Terminal term;
  Layout layout;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.term.name << "_" << c.layout.name; }

std::vector<Case> cases() {
  std::vector<Case> v;
  for (const Terminal& t : terminals)
    for (const Layout& l : layouts) v.push_back({t, l});
  return v;
}

// Text of varied lines: empty ones, tabs, control characters, lines wider
// than the screen.
std::string sample(std::mt19937& rng, int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    if (i) s += '\n';
    const int kind = static_cast<int>(rng() % 8);
    if (kind == 0) continue;
    if (kind == 1) s += '\t';
    const int len = kind == 2 ? 90 + static_cast<int>(rng() % 60) : static_cast<int>(rng() % 50);
    for (int c = 0; c < len; ++c) {
      const unsigned r = rng() % 40;
      s += r == 0 ? '\t' : r == 1 ? '\x01' : r < 8 ? ' ' : static_cast<char>('a' + r % 26);
    }
    s += '#';
    s += std::to_string(i);
  }
  return s;
}

// One random command in the current window; its name, for the trace.
std::string edit(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int count = 1 + pick(6);
  switch (pick(22)) {
    case 0:
    case 1: {
      std::string text;
      for (int i = pick(12); i >= 0; --i) text += static_cast<char>('A' + pick(26));
      for (char c : text) (void)execute(c, FALSE, 1);
      return "type " + text;
    }
    case 2:
    case 3:
      (void)newline(TRUE, pick(3) + 1);
      return "newline";
    case 4:
      (void)openline(TRUE, count);
      return "open-line " + std::to_string(count);
    case 5:
    case 6:
      (void)killtext(FALSE, 1);
      return "kill-to-end-of-line";
    case 7:
      (void)killtext(TRUE, count);
      return "kill-to-end-of-line " + std::to_string(count);
    case 8:
      (void)forwdel(TRUE, pick(80));
      return "delete-next-character";
    case 9:
      (void)backdel(TRUE, pick(80));
      return "delete-previous-character";
    case 10:
      (void)forwline(TRUE, count * (pick(2) ? 1 : -1));
      return "next-line " + std::to_string(count);
    case 11:
      (void)forwpage(FALSE, 1);
      return "next-page";
    case 12:
      (void)backpage(FALSE, 1);
      return "previous-page";
    case 13:
      (void)mvdnwind(TRUE, count * (pick(2) ? 1 : -1));
      return "move-window-down " + std::to_string(count);
    case 14:
      (void)yank(FALSE, 1);
      return "yank";
    case 15:
      (void)nextwind(FALSE, 1);
      return "next-window";
    case 16:
      (void)gotoline(TRUE, 1 + pick(200));
      return "goto-line";
    case 17:
      (void)reposition(TRUE, pick(7) - 3);
      return "redraw-display";
    case 18:
      (void)deblank(FALSE, 1);
      return "delete-blank-lines";
    case 19: {
      // The highlighted region's two marks somewhere near the point.
      Line* a = curwp->dotline;
      Line* b = linesdown(a, curbp, pick(8));
      if (a == curbp->header || b == curbp->header) return "no highlight";
      curwp->markline[hilite] = a;
      curwp->markoff[hilite] = std::min(pick(10), llength(a));
      curwp->markline[hilite + 1] = b;
      curwp->markoff[hilite + 1] = std::min(pick(10), llength(b));
      curwp->flags |= WF_HARD;
      return "highlight";
    }
    case 20:
      curwp->markline[hilite] = nullptr;
      curwp->flags |= WF_HARD;
      return "no highlight";
    default:
      (void)forwchar(TRUE, pick(200) - 100);
      return "forward-character";
  }
}

class RowsThatMove : public ::testing::TestWithParam<Case> {};

TEST_P(RowsThatMove, TerminalAlwaysShowsWhatARepaintShows) {
  const Case& c = GetParam();
  Editor ed(c.layout.rows);
  fake::set_caps(c.term.caps);
  std::mt19937 rng(20240611);
  ed.set_text(sample(rng, 300));
  modeflag = c.layout.modelines;
  for (int i = 1; i < c.layout.windows; ++i) {
    // Split the tallest window.
    Window* tall = wheadp;
    for (Window* wp = wheadp; wp; wp = wp->next)
      if (wp->nrows > tall->nrows) tall = wp;
    while (curwp != tall) (void)nextwind(FALSE, 1);
    ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  }
  // Every third window shows a buffer of its own, so that some edits
  // redraw one row only.
  int nth = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) {
    if (++nth % 3 != 2) continue;
    while (curwp != wp) (void)nextwind(FALSE, 1);
    ASSERT_EQ(swbuffer(bfind("other", TRUE, 0)), TRUE);
    if (lforw(curbp->header) == curbp->header) ed.set_text(sample(rng, 120));
  }
  if (c.layout.windows == 10) {
    bool onerow = false;
    for (Window* wp = wheadp; wp; wp = wp->next) onerow = onerow || wp->nrows == 1;
    EXPECT_TRUE(onerow);
  }
  sgarbf = TRUE;
  update(TRUE);
  std::vector<std::string> log;
  for (int step = 0; step < 250; ++step) {
    for (int k = static_cast<int>(rng() % 3); k >= 0; --k) log.push_back(edit(rng));
    if (rng() % 4 == 0) {
      // Input arrives part way through an update: rows stay unsent, and
      // the next update starts from there.
      fake::typahead_after(static_cast<int>(rng() % 12));
      update(FALSE);
      fake::set_typahead(-1);
      log.push_back("interrupted update");
      ASSERT_TRUE(model_exact()) << "after step " << step;
      for (int k = static_cast<int>(rng() % 2); k >= 0; --k) log.push_back(edit(rng));
    }
    const bool repainting = sgarbf;
    const std::string msg = fake::row(term.last_row);
    update(TRUE);
    ASSERT_TRUE(like_repaint(msg, repainting)) << "after step " << step << ": " << log.back();
    if (log.size() > 12) log.erase(log.begin(), log.end() - 12);
  }
  // The moves were really taken where the terminal has them.
  if (c.term.caps.lines || c.term.caps.region) EXPECT_GT(fake::counters().shifts, 0);
  else EXPECT_EQ(fake::counters().shifts, 0);
}

INSTANTIATE_TEST_SUITE_P(Random, RowsThatMove, ::testing::ValuesIn(cases()),
                         [](const auto& pi) {
                           return std::string(pi.param.term.name) + "_" + pi.param.layout.name;
                         });


// ---------------------------------------------------------------- cases

std::string long_lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) s += '\n';
    std::string line = "line " + std::to_string(i) + " ";
    while (line.size() < 60) line += static_cast<char>('a' + (line.size() * 7 + i) % 26);
    s += line;
  }
  return s;
}

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) s += '\n';
    s += "other ";
    s += std::to_string(i);
  }
  return s;
}

TEST(RowsMove, KillingTheTopLineMovesTheRowsInsteadOfRewritingThem) {
  Editor ed;
  ed.set_text(long_lines(100));
  update(TRUE);
  fake::reset_counters();
  (void)killtext(FALSE, 1);
  (void)killtext(FALSE, 1);
  update(TRUE);
  EXPECT_EQ(ed.row(0), "line 2" + long_lines(2).substr(long_lines(2).find('\n') + 7));
  EXPECT_EQ(fake::counters().shifts, 2);  // one row deleted, one inserted
  EXPECT_LT(fake::counters().chars, 2 * 60);  // the new bottom row, the mode line's '*'
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

TEST(RowsMove, WithoutTheMeansTheRowsAreRewritten) {
  Editor ed;
  fake::set_caps({.lines = false, .region = false});
  ed.set_text(long_lines(100));
  update(TRUE);
  fake::reset_counters();
  (void)newline(FALSE, 1);
  update(TRUE);
  EXPECT_EQ(fake::counters().shifts + fake::counters().regions, 0);
  EXPECT_GT(fake::counters().chars, 15 * 60);  // the window rewritten
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

// A row sent while the others waited (input arrived part way) is not
// what the terminal shows once the rows around it move: it goes again.
TEST(RowsMove, ARowSentBeforeTheMoveIsSentAgain) {
  Editor ed;
  ed.set_text(long_lines(100));
  update(TRUE);
  (void)killtext(FALSE, 1);
  (void)killtext(FALSE, 1);
  fake::typahead_after(1);  // the update starts, then input waits
  update(FALSE);
  fake::set_typahead(-1);
  EXPECT_EQ(fake::counters().shifts, 0);
  update_line(21, vscreen[21], pscreen[21]);
  update(TRUE);
  EXPECT_GT(fake::counters().shifts, 0);
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

// Rows that must not move: another window, the mode lines, a message.
TEST(RowsMove, OnlyTheWindowsRowsMove) {
  Editor ed;
  ed.set_text(long_lines(100));
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  (void)nextwind(FALSE, 1);
  ASSERT_EQ(swbuffer(bfind("other", TRUE, 0)), TRUE);
  ed.set_text(numbered_lines(50));
  (void)nextwind(FALSE, 1);  // back to the upper window
  update(TRUE);
  mlwrite("a message");
  const int lower = curwp->toprow + curwp->nrows;  // its mode line, then the other window
  const std::vector<std::string> before = fake::screen();
  fake::reset_counters();
  (void)forwline(TRUE, 2);
  (void)newline(FALSE, 1);
  update(TRUE);
  EXPECT_GT(fake::counters().shifts, 0);
  const std::vector<std::string> after = fake::screen();
  for (int r = lower + 1; r < term.last_row; ++r) EXPECT_EQ(after[r], before[r]) << "row " << r;
  EXPECT_EQ(ed.msg(), "a message");
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

// A hundred thousand keys in one write to an editor of three windows on one
// buffer: none is lost or out of order, and the screen drawn once they are
// done is the screen a repaint draws.
TEST(RowsMove, AHundredThousandKeysInOneWrite) {
  Editor ed;
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  update(TRUE);
  std::mt19937 rng(7);
  std::string keys;
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    const unsigned r = rng() % 64;
    const char c = r == 0 ? '\r' : r == 1 ? '\t' : static_cast<char>('!' + rng() % 94);
    keys += c;
    want += c == '\r' ? '\n' : c;
  }
  ed.type(keys);
  EXPECT_EQ(ed.text(), want);
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

TEST(Motion, NextRowIsReachedByCarriageReturnAndLineFeed) {
  Editor ed;
  ed.set_text(long_lines(100));
  update(TRUE);
  fake::reset_counters();
  (void)forwpage(FALSE, 1);
  update(TRUE);
  EXPECT_GE(fake::counters().nextrows, 10);
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

// Unchanged cells between two changes are passed over by a cursor move
// when that is shorter than writing them.
TEST(Motion, UnchangedCellsArePassedOver) {
  Editor ed;
  ed.set_text(std::string(60, 'a'));
  update(TRUE);
  fake::reset_counters();
  lputc(curwp->dotline, 0, 'X');
  lputc(curwp->dotline, 50, 'Y');
  curwp->flags |= WF_EDIT;
  update(TRUE);
  EXPECT_EQ(fake::counters().chars, 2);
  EXPECT_EQ(ed.row(0), std::string("X").append(49, 'a').append("Y").append(9, 'a'));
  // A short run is written: a move would cost more.
  lputc(curwp->dotline, 3, 'Z');
  curwp->flags |= WF_EDIT;
  fake::reset_counters();
  update(TRUE);
  lputc(curwp->dotline, 1, 'W');
  lputc(curwp->dotline, 5, 'V');
  curwp->flags |= WF_EDIT;
  fake::reset_counters();
  update(TRUE);
  EXPECT_EQ(fake::counters().chars, 5);  // W a Z a V
  EXPECT_TRUE(like_repaint(fake::row(term.last_row), false));
}

}  // namespace
