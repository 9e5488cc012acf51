// The redisplay's plans on rows built here: what a row needs sent, where a
// region's highlight falls, and whether a window's rows are moved. Each
// plan is also played on a model of the terminal, which must then show
// the wanted row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display.h"
#include "plan.h"

namespace {

// ---------------------------------------------------------------- rows

struct FreeRow {
  void operator()(VideoRow* vp) const { std::free(vp); }
};
using Row = std::unique_ptr<VideoRow, FreeRow>;

// A cell's ink written as a character: ' ' none, else the colour's hex digit.
int inkof(char c) { return c == ' ' ? 0 : 1 + static_cast<int>(std::strchr("0123456789abcdef", c) - "0123456789abcdef"); }
char inkchar(int ink) { return ink ? "0123456789abcdef"[(ink - 1) & 15] : ' '; }

// A row of cells, one a character of the text: with cellw 1 the byte; with
// CELLW a '#' stands for the left half of a wide character ("\xe4\xb8\xad")
// and the cell after it for its right half. `inks` gives the cells' inks,
// a character each as inkchar writes them; cells past its end have none.
Row makerow(const std::string& text, const std::string& inks = "") {
  const std::size_t n = text.size();
  const std::size_t width = n * static_cast<std::size_t>(cellw);
  auto* vp = static_cast<VideoRow*>(std::calloc(1, sizeof(VideoRow) + width + n));
  vp->hl_left = HL_NONE_LEFT;
  vp->hl_right = HL_NONE_RIGHT;
  vp->fg = vp->want_fg = 7;
  vp->bg = vp->want_bg = 0;
  vp->ink = vtext(vp) + width;
  for (std::size_t c = 0; c < inks.size() && c < n; ++c) vp->ink[c] = static_cast<unsigned char>(inkof(inks[c]));
  if (inks.find_first_not_of(' ') != std::string::npos) vp->flags |= VR_INK;
  for (std::size_t c = 0; c < n; ++c) {
    unsigned char* cell = vcell(vp, static_cast<int>(c));
    if (cellw > 1 && text[c] == '#') {
      std::memcpy(cell, "\xe4\xb8\xad", 3);
      ++c;  // its right half stays all NULs
    } else {
      cell[0] = static_cast<unsigned char>(text[c]);
    }
  }
  return Row(vp);
}

// The text of cells [a, b) of a row: a wide character once.
std::string cells(VideoRow* vp, int a, int b) {
  std::string s;
  for (int c = a; c < b; ++c) {
    const unsigned char* cell = vcell(vp, c);
    if (cellw > 1 && cell[0] == 0) continue;
    for (int k = 0; k < cellw && cell[k]; ++k) s += static_cast<char>(cell[k]);
  }
  return s;
}

int sixbytes(int, int) { return 6; }  // a cursor move, as an xterm's address

// A plan in short: "-" when nothing is sent, else "@start" then each step:
// 'text' written, >col jumped to, [ reverse video, :N the ink of colour N,
// ] the plain look again, ~ erase.
std::string show(const RowPlan& p, VideoRow* want) {
  if (!p.send) return "-";
  std::string s = "@" + std::to_string(p.start);
  for (const RowOp& op : p.ops) {
    switch (op.kind) {
      case RO_WRITE: s += " '" + cells(want, op.a, op.b) + "'"; break;
      case RO_JUMP: s += " >" + std::to_string(op.a); break;
      case RO_LOOK:
        s += !op.a                  ? std::string(" ]")
             : op.a & LOOK_REVERSE ? std::string(" [")
                                   : std::string(" :") + inkchar(op.a >> LOOK_INKSHIFT);
        break;
      case RO_ERASE: s += " ~"; break;
    }
  }
  return s;
}

// The plan played on a model terminal showing `was`: what it then shows,
// each cell's glyph, whether it is in reverse video and else its ink, must
// be `want`.
// Every step starts where the terminal's cursor is (writing a wide
// character moves it over both halves, so a write may go on from the right
// half just passed), and no jump lands on a right half.
::testing::AssertionResult plays(const RowPlan& p, VideoRow* want, VideoRow* was, int n) {
  const auto cellat = [](VideoRow* vp, int c) { return std::string(reinterpret_cast<char*>(vcell(vp, c)), cellw); };
  const auto rev = [](const VideoRow* vp, int c) { return vp->hl_left <= c && c < vp->hl_right; };
  const auto cont = [n](VideoRow* vp, int c) { return cellw > 1 && c < n && vcell(vp, c)[0] == 0; };
  // What a cell shows besides its glyph: reverse video, or else its ink.
  const auto shown = [&](VideoRow* vp, int c) {
    return rev(vp, c) ? LOOK_REVERSE : ((vp->flags & VR_INK) ? vp->ink[c] << LOOK_INKSHIFT : 0);
  };
  std::vector<std::string> glyph(n);
  std::vector<int> look(n);
  for (int c = 0; c < n; ++c) {
    glyph[c] = cellat(was, c);
    look[c] = shown(was, c);
  }
  if (p.send) {
    int cursor = p.start;
    int on = 0;
    auto at = [&](int col, const char* what) -> ::testing::AssertionResult {
      if (cursor == col) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << what << " at " << col << " with the cursor at " << cursor;
    };
    for (const RowOp& op : p.ops) {
      if (op.kind == RO_WRITE) {
        const bool passed = cont(want, op.a) && cursor == op.a + 1;
        if (!passed) {
          if (auto r = at(op.a, "a write"); !r) return r;
          if (cont(want, op.a)) return ::testing::AssertionFailure() << "a write begins on a right half at " << op.a;
        }
        for (int c = op.a; c < op.b; ++c) {
          glyph[c] = cellat(want, c);
          look[c] = on;
        }
        cursor = op.b + (cont(want, op.b) ? 1 : 0);
      } else if (op.kind == RO_JUMP) {
        if (cont(want, op.a) || cont(was, op.a)) return ::testing::AssertionFailure() << "a jump onto a right half at " << op.a;
        cursor = op.a;
      } else if (op.kind == RO_LOOK) {
        on = op.a;
      } else {
        if (auto r = at(op.a, "an erase"); !r) return r;
        std::string blank(static_cast<std::size_t>(cellw), '\0');
        blank[0] = ' ';
        if (on) return ::testing::AssertionFailure() << "an erase in look " << on;
        for (int c = op.a; c < n; ++c) {
          glyph[c] = blank;
          look[c] = 0;
        }
      }
    }
    if (on) return ::testing::AssertionFailure() << "the look " << on << " left on";
  }
  // A blank out of reverse video shows only its background: any ink will do.
  const auto seen = [](const std::string& g, int lk) { return g[0] == ' ' && !(lk & LOOK_REVERSE) ? 0 : lk; };
  for (int c = 0; c < n; ++c)
    if (glyph[c] != cellat(want, c) || seen(glyph[c], look[c]) != seen(glyph[c], shown(want, c)))
      return ::testing::AssertionFailure() << "column " << c << " is not the wanted cell";
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- a row

struct RowCase {
  const char* name;
  const char* was;        // the terminal's row ("" = unknown contents: the wanted row's blanks)
  const char* want;       // the wanted row, as long as `was`
  int wasleft, wasright;  // highlight spans; 999, 0 = none
  int wantleft, wantright;
  const char* plan;       // as show() writes it
  bool eol = true;        // the terminal erases to the end of a row
  bool moves = true;      // cursor moves have a cost (six bytes)
  int wantfg = 7;         // the wanted row's colours; the row was sent in 7 on 0
  bool bce = true;
  const char* wasink = "";   // the cells' inks, as makerow takes them
  const char* wantink = "";
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowPlans : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowPlans, SendWhatDiffers) {
  const RowCase& c = GetParam();
  cellw = 1;
  const std::string wanttext = c.want;
  Row want = makerow(wanttext, c.wantink);
  Row was = makerow(*c.was ? std::string(c.was) : std::string(wanttext.size(), ' '), c.wasink);
  if (!*c.was) was->flags = VR_NEW;
  was->hl_left = c.wasleft;
  was->hl_right = c.wasright;
  want->hl_left = c.wantleft;
  want->hl_right = c.wantright;
  want->want_fg = c.wantfg;
  const int n = static_cast<int>(wanttext.size());
  RowPlan plan;
  planrow(want.get(), was.get(), n, PlanTerm{3, c.eol, c.bce, c.moves ? sixbytes : nullptr}, plan);
  EXPECT_EQ(show(plan, want.get()), c.plan);
  EXPECT_TRUE(plays(plan, want.get(), was.get(), n));
}

constexpr int N = 999;  // no highlight: hl_left 999, hl_right 0

INSTANTIATE_TEST_SUITE_P(Plan, RowPlans, ::testing::Values(
  RowCase{"same_row_sends_nothing",      "hello world         ", "hello world         ", N, 0, N, 0, "-"},
  RowCase{"one_character",               "hello world         ", "hello World         ", N, 0, N, 0, "@6 'W'"},
  RowCase{"from_first_to_last_change",   "abcdefghij          ", "aXcdefghYj          ", N, 0, N, 0, "@1 'XcdefghY'"},
  RowCase{"long_same_run_jumped",        "abcdefghijklmnopqrst", "aXcdefghijklmnopqrYt", N, 0, N, 0, "@1 'X' >18 'Y'"},
  RowCase{"no_costs_no_jumps",           "abcdefghijklmnopqrst", "aXcdefghijklmnopqrYt", N, 0, N, 0,
          "@1 'XcdefghijklmnopqrY'", true, false},
  RowCase{"four_blanks_erased",          "abcdefghij          ", "abcdef              ", N, 0, N, 0, "@6 ~"},
  RowCase{"three_blanks_written",        "abcdefghi           ", "abcdef              ", N, 0, N, 0, "@6 '   '"},
  RowCase{"no_erase_on_the_terminal",    "abcdefghij          ", "abcdef              ", N, 0, N, 0, "@6 '    '", false},
  RowCase{"text_after_the_blanks",       "abcdefghij         z", "abcdef             z", N, 0, N, 0, "@6 '    '"},
  RowCase{"unknown_row_whole_no_erase",  "",                     "abc       ",           N, 0, N, 0, "@0 'abc       '"},
  RowCase{"new_colours_whole_row",       "abc       ",           "abc       ",           N, 0, N, 0, "@0 'abc' ~", true, true, 3},
  RowCase{"new_colours_no_bce_blanks",   "abc       ",           "abc       ",           N, 0, N, 0, "@0 'abc       '", true, true, 3,
          false},
  RowCase{"highlight_added",             "abcdefghij",           "abcdefghij",           N, 0, 2, 5, "@2 [ 'cde' ]"},
  RowCase{"highlight_removed",           "abcdefghij",           "abcdefghij",           2, 5, N, 0, "@2 'cde'"},
  RowCase{"highlight_widened_over_both", "abcdefghij",           "abcdefghij",           2, 5, 3, 6, "@2 'c' [ 'def' ]"},
  RowCase{"highlighted_blanks_written",  "abcdefghij          ", "abcdef              ", N, 0, 4, 20,
          "@4 [ 'ef              ' ]"},
  RowCase{"no_jump_inside_highlight",    "abcdefghijklmnopqrst", "aXcdefghijklmnopqrYt", N, 0, 0, 20,
          "@0 [ 'aXcdefghijklmnopqrYt' ]"},
  RowCase{"tail_already_there",          "abcdefghijklmnopqrst", "aXcdefghijklmnopqrst", 10, 12, N, 0, "@1 'X' >10 'kl'"},
  // Cells with an ink of their own: a change of ink alone is sent, in it,
  // and the look ends plain.
  RowCase{"ink_added",                   "int x = 1;",           "int x = 1;",           N, 0, N, 0, "@0 :4 'int' ]",
          true, true, 7, true, "", "444"},
  RowCase{"ink_kept_sends_nothing",      "int x = 1;",           "int x = 1;",           N, 0, N, 0, "-",
          true, true, 7, true, "444      1", "444      1"},
  RowCase{"ink_changed",                 "int x = 1;",           "int x = 1;",           N, 0, N, 0, "@0 :5 'int' ]",
          true, true, 7, true, "444", "555"},
  RowCase{"ink_removed",                 "int x = 1;",           "int x = 1;",           N, 0, N, 0, "@0 'int'",
          true, true, 7, true, "444", ""},
  RowCase{"two_inks_one_run_each",       "          ",           "if (1) x; ",           N, 0, N, 0,
          "@0 :5 'if ' ] '(' :1 '1' ] ') x;'", true, true, 7, true, "", "55  1"},
  // Cells in the same ink on both rows are jumped over; a new ink is written.
  RowCase{"inked_run_is_jumped",         "abcdefghijklmnopqrst", "aXcdefghijklmnopqrYt", N, 0, N, 0,
          "@1 'X' >18 'Y'", true, true, 7, true, "  6666666666666666", "  6666666666666666"},
  RowCase{"inked_run_in_a_new_ink",      "abcdefghijklmnopqrst", "aXcdefghijklmnopqrYt", N, 0, N, 0,
          "@1 'X' :6 'cdefghijklmnopqr' ] 'Y'", true, true, 7, true, "  5555555555555555", "  6666666666666666"},
  // The ink stays set over a jump, and over a blank between two words in it.
  RowCase{"ink_kept_over_a_jump",        "aaaaaaaaaaaaaaaaaaaa", "XXaaaaaaaaaaaaaaaaYY", N, 0, N, 0,
          "@0 :6 'XX' >18 'YY' ]", true, true, 7, true, "", "66                66"},
  RowCase{"ink_kept_over_a_blank",       "          ",           "if else   ",           N, 0, N, 0,
          "@0 :5 'if else' ]", true, true, 7, true, "", "55 5555"},
  // Only plain cells are erased.
  RowCase{"inked_blanks_written",        "abcdefghij          ", "abcdef              ", N, 0, N, 0,
          "@6 :6 '              ' ]", true, true, 7, true, "", "      66666666666666"},
  // A highlighted cell shows as the region does, without its ink.
  RowCase{"highlight_hides_the_ink",     "abcdefghij",           "abcdefghij",           N, 0, 2, 5, "@2 [ 'cde' ]",
          true, true, 7, true, "", "  666"}
));

TEST(RowPlans, WideCharactersAreNeverCut) {
  cellw = CELLW;
  struct Case {
    const char* was;
    const char* want;
    int wasleft, wasright;
    const char* plan;
  };
  const Case cases[] = {
      // A change beside a wide character leaves it alone.
      {"ab#_cd          ", "ab#_cX          ", N, 0, "@5 'X'"},
      {"ab#_cd          ", "abx#_d          ", N, 0, "@2 'x\xe4\xb8\xad'"},
      {"ab#_cd          ", "abxycd          ", N, 0, "@2 'xy'"},
      // A change at a right half takes in the whole character.
      {"ab#_cd          ", "ab#_cd          ", 3, 4, "@2 '\xe4\xb8\xad'"},
      // A jump stops before a right half.
      {"aXcdefghijk#_opq", "aYcdefghijk#_opq", 12, 13, "@1 'Y' >11 '\xe4\xb8\xad'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Row was = makerow(c.was);
    Row want = makerow(c.want);
    was->hl_left = c.wasleft;
    was->hl_right = c.wasright;
    const int n = static_cast<int>(std::strlen(c.want));
    RowPlan plan;
    planrow(want.get(), was.get(), n, PlanTerm{0, true, true, sixbytes}, plan);
    EXPECT_EQ(show(plan, want.get()), c.plan);
    EXPECT_TRUE(plays(plan, want.get(), was.get(), n));
  }
  cellw = 1;
}

// Any two rows: the plan played on the terminal gives the wanted row.
TEST(RowPlans, PlayedTheyAlwaysGiveTheWantedRow) {
  std::mt19937 rng(29);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  for (int w : {1, CELLW}) {
    cellw = w;
    for (int round = 0; round < 4000; ++round) {
      const int n = 1 + pick(24);
      auto text = [&] {
        std::string s;
        while (static_cast<int>(s.size()) < n) {
          const int k = pick(w > 1 ? 5 : 4);
          if (k == 4 && static_cast<int>(s.size()) + 2 <= n) s += "#_";
          else s += k < 2 ? ' ' : static_cast<char>('a' + k);
        }
        return s;
      };
      const std::string wanttext = text();
      Row want = makerow(wanttext);
      Row was = makerow(pick(3) ? text() : wanttext);
      // Spans begin and end between characters, as a region's columns do.
      auto span = [&](VideoRow* vp) {
        if (pick(3)) return;
        auto edge = [&](int c) { return c > 0 && c < n && w > 1 && vcell(vp, c)[0] == 0 ? c - 1 : c; };
        vp->hl_left = edge(pick(n + 2) - 1);
        vp->hl_right = edge(vp->hl_left + pick(n + 2));
      };
      span(want.get());
      span(was.get());
      // Inks on some cells of either row.
      auto inks = [&](VideoRow* vp) {
        if (pick(2)) return;
        for (int c = 0; c < n; ++c) vp->ink[c] = static_cast<unsigned char>(pick(3) ? 0 : 1 + pick(3));
        vp->flags |= VR_INK;
      };
      inks(want.get());
      inks(was.get());
      if (pick(8) == 0) was->flags = VR_NEW;
      if (pick(8) == 0) want->want_fg = 2;
      const bool eol = pick(4) != 0;
      const bool bce = pick(2) != 0;
      RowPlan plan;
      planrow(want.get(), was.get(), n, PlanTerm{0, eol, bce, pick(4) ? sixbytes : nullptr}, plan);
      ASSERT_TRUE(plays(plan, want.get(), was.get(), n))
          << "cells " << w << ": '" << cells(was.get(), 0, n) << "' to '" << wanttext << "', " << show(plan, want.get());
    }
  }
  cellw = 1;
}

// ---------------------------------------------------------------- the highlight

std::string spans(long r1, long c1, long r2, long c2, int rows) {
  std::vector<HiliteSpan> out;
  // Line i is 10 + i columns wide.
  if (!planhilite(r1, c1, r2, c2, rows, [](int i) { return 10L + i; }, out)) return "none";
  std::string s;
  for (const HiliteSpan& sp : out) {
    if (!s.empty()) s += ' ';
    s += sp.left == HL_NONE_LEFT && sp.right == HL_NONE_RIGHT ? "-" : std::to_string(sp.left) + ":" + std::to_string(sp.right);
  }
  return s;
}

TEST(HilitePlans, ARegionSpansItsRows) {
  struct Case {
    long r1, c1, r2, c2;
    const char* spans;
  };
  const Case cases[] = {
      {1, 3, 1, 7, "- 3:7 - -"},         // within one row
      {1, 7, 1, 3, "- 3:7 - -"},         // ends either way round
      {0, 4, 2, 2, "4:10 0:11 0:2 -"},   // the rows between take their whole lines
      {2, 2, 0, 4, "4:10 0:11 0:2 -"},
      {-3, 5, 1, 6, "0:10 0:6 - -"},     // from above the window
      {2, 1, 9, 0, "- - 1:12 0:13"},     // to below it
      {-2, 0, -1, 5, "none"},            // wholly above
      {4, 0, 7, 5, "none"},              // wholly below
      {2, 5, 2, 5, "- - 5:5 -"},         // an empty region still marks its row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r1) + "," + std::to_string(c.c1) + " " + std::to_string(c.r2) + "," + std::to_string(c.c2));
    EXPECT_EQ(spans(c.r1, c.c1, c.r2, c.c2, 4), c.spans);
  }
}

// ---------------------------------------------------------------- rows that move

// Costs of an xterm: a move 6 bytes, lines deleted or inserted 4, a region
// set 8, a scroll 3; `lines` and `region` say which the terminal has.
bool haslines = true;
bool hasregion = true;
int xtermcost(int op, int, int) {
  switch (op) {
    case TC_MOVE: return 6;
    case TC_DELETE:
    case TC_INSERT: return haslines ? 4 : -1;
    case TC_REGION: return hasregion ? 8 : -1;
    case TC_UP:
    case TC_DOWN: return hasregion ? 3 : -1;
    default: return -1;
  }
}

struct Window6 {
  std::vector<Row> v, p;
  std::vector<VideoRow*> vr, pr;
  // The terminal shows `shown`, the window is to show `wanted`, one
  // 30-column row a word.
  Window6(const std::vector<std::string>& shown, const std::vector<std::string>& wanted) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      p.push_back(makerow((shown[i] + std::string(30, ' ')).substr(0, 30)));
      v.push_back(makerow((wanted[i] + std::string(30, ' ')).substr(0, 30)));
      v.back()->flags = VR_CHANGED;
      vr.push_back(v.back().get());
      pr.push_back(p.back().get());
    }
  }
  std::string plan(bool bce = true) {
    const ScrollPlan sp = planscroll(vr.data(), pr.data(), 0, static_cast<int>(vr.size()) - 1, 30,
                                     ScrollTerm{xtermcost, true, bce, 1000, 1000, 23});
    if (sp.way == SW_NONE) return "none";
    return std::string(sp.way == SW_LINES ? "lines" : "region") + " from " + std::to_string(sp.top) + " by " +
           std::to_string(sp.k);
  }
};

const std::vector<std::string> six = {"first line of text", "second line", "third line here",
                                      "fourth one",         "fifth line",  "sixth and last"};

TEST(ScrollPlans, RowsThatMovedAreMoved) {
  cellw = 1;
  haslines = hasregion = true;
  std::vector<std::string> up(six.begin() + 1, six.end());
  up.push_back("a new seventh");
  EXPECT_EQ(Window6(six, up).plan(), "lines from 0 by 1");
  std::vector<std::string> down = {"a new first"};
  down.insert(down.end(), six.begin(), six.end() - 1);
  EXPECT_EQ(Window6(six, down).plan(), "lines from 0 by -1");
  // Below a row that stays.
  std::vector<std::string> tail = {six[0], six[2], six[3], six[4], six[5], "new"};
  EXPECT_EQ(Window6(six, tail).plan(), "lines from 1 by 1");
  haslines = false;
  EXPECT_EQ(Window6(six, up).plan(), "region from 0 by 1");
  haslines = true;
  // Rows carry their inks when they move.
  Window6 inked(six, up);
  for (std::size_t i = 0; i < six.size(); ++i) {
    std::memset(inked.p[i]->ink, static_cast<int>(1 + i), 5);
    inked.p[i]->flags |= VR_INK;
    if (i + 1 < six.size()) {
      std::memset(inked.v[i]->ink, static_cast<int>(2 + i), 5);
      inked.v[i]->flags |= VR_INK;
    }
  }
  EXPECT_EQ(inked.plan(), "lines from 0 by 1");
}

TEST(ScrollPlans, NothingMovesWhenItCannotHelp) {
  cellw = 1;
  haslines = hasregion = true;
  std::vector<std::string> up(six.begin() + 1, six.end());
  up.push_back("");
  {
    SCOPED_TRACE("the terminal cannot move rows");
    haslines = hasregion = false;
    EXPECT_EQ(Window6(six, up).plan(), "none");
    haslines = hasregion = true;
  }
  {
    SCOPED_TRACE("one row differs");
    std::vector<std::string> one = six;
    one[2] = "changed";
    EXPECT_EQ(Window6(six, one).plan(), "none");
  }
  {
    SCOPED_TRACE("a row of unknown contents");
    Window6 w(six, up);
    w.p[3]->flags = VR_NEW;
    EXPECT_EQ(w.plan(), "none");
  }
  {
    SCOPED_TRACE("rows in two colours");
    Window6 w(six, up);
    w.v[4]->fg = w.v[4]->want_fg = 2;
    EXPECT_EQ(w.plan(), "none");
  }
  {
    // A comment opened above: the lines moved up, and every one of them
    // changed colour, so moving them saves nothing.
    SCOPED_TRACE("rows moved but all in new inks");
    Window6 w(six, up);
    for (Row& r : w.v) {
      std::memset(r->ink, 1 + 6, 30);
      r->flags |= VR_INK;
    }
    EXPECT_EQ(w.plan(), "none");
  }
  {
    SCOPED_TRACE("a coloured window on a terminal that erases in its own colours");
    Window6 w(six, up);
    for (Row& r : w.v) r->fg = r->want_fg = 3;
    EXPECT_EQ(w.plan(false), "none");
    EXPECT_EQ(w.plan(true), "lines from 0 by 1");
  }
}

}  // namespace
