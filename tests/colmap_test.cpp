// Column checkpoints of long lines: every answer is the walk from the
// line's start, on texts of each kind of character, through edits made by
// each line primitive and undo, and across changes of the width rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "char.h"
#include "colmap.h"
#include "display.h"
#include "editor.h"
#include "line.h"
#include "main.h"
#include "undo.h"

namespace {

// The walk from the start, one character at a time: the column of each
// character start (-1 inside a character) and of the end.
std::vector<int> walkcols(const Line* lp) {
  std::vector<int> cols(static_cast<std::size_t>(llength(lp)) + 1, -1);
  int col = 0;
  int i = 0;
  for (; i < llength(lp); i = nextoff(lp, i)) {
    cols[static_cast<std::size_t>(i)] = col;
    col = linecol(lp, i, col);
  }
  cols.back() = col;
  return cols;
}

int walkcol(const Line* lp, int off) {
  int col = 0;
  for (int i = 0; i < off && i < llength(lp); i = nextoff(lp, i)) col = linecol(lp, i, col);
  return col;
}

// A text of n bytes or more repeating piece.
std::string repeat(const std::string& piece, std::size_t n) {
  std::string s;
  while (s.size() < n) s += piece;
  return s;
}

// Compare both questions with the walk at a spread of places (and at
// `extra`), asking far along first so that checkpoints exist when the
// nearer places are asked.
void expect_walk(const Line* lp, int extra = -1) {
  const std::vector<int> cols = walkcols(lp);
  const int n = llength(lp);
  // The column of off: that of the character start at or after it.
  auto colat = [&cols](int off) {
    while (cols[static_cast<std::size_t>(off)] < 0) ++off;
    return cols[static_cast<std::size_t>(off)];
  };
  std::vector<int> offs = {n, n - 1, n / 2, 3, 0, 70000, 65536, 65535, 140000, n - 5000};
  if (extra >= 0)
    for (int d = -9; d <= 9; ++d) offs.push_back(extra + d);
  for (int off : offs) {
    if (off < 0 || off > n) continue;
    SCOPED_TRACE("offset " + std::to_string(off));
    ASSERT_EQ(colof(lp, off), colat(off));
  }
  const int width = cols.back();
  std::vector<int> want = {width + 5, width, width - 1, width / 3, 0, 65536, 70001, 1};
  if (extra >= 0) want.push_back(colat(std::min(extra, n)));
  for (int col : want) {
    if (col < 0) continue;
    SCOPED_TRACE("column " + std::to_string(col));
    // The first character start whose character ends past col.
    int i = 0;
    int start = 0;
    for (; i < n; ++i) {
      if (cols[static_cast<std::size_t>(i)] < 0) continue;
      int next = i + 1;
      while (cols[static_cast<std::size_t>(next)] < 0) ++next;
      if (cols[static_cast<std::size_t>(next)] > col) break;
    }
    start = i < n ? cols[static_cast<std::size_t>(i)] : width;
    int got = -1;
    ASSERT_EQ(colreach(lp, col, &got), i);
    ASSERT_EQ(got, start);
  }
}

struct TextCase {
  const char* name;
  bool utf8;
  const char* piece;  // repeated to past 200 KB
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ColumnsOfLongLines : public ::testing::TestWithParam<TextCase> {};

TEST_P(ColumnsOfLongLines, AreTheWalksFromTheStart) {
  const TextCase& c = GetParam();
  use_locale(c.utf8 ? "C.UTF-8" : "C");
  Editor ed;
  Editor::set_text(repeat(c.piece, 200000));
  const Line* lp = nth(1);
  expect_walk(lp);
  EXPECT_GT(colcheckpoints(lp), 1);
  // Asked again, from the checkpoints.
  expect_walk(lp);
}

// Bytes that break a run of printable ASCII at every kind of place.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColumnsOfLongLines,
    ::testing::Values(TextCase{"plain_ascii",         false, "abcdefghij klmnopqrstu "},
                      TextCase{"tabs",                false, "ab\tcdefg\t\th"},
                      TextCase{"controls_and_del",    false, "abc\x01" "de\x7f" "f"},
                      TextCase{"high_bytes",          false, "ab\xe9\xff" "cd"},
                      TextCase{"utf8_combining",      true,  "abce\xcc\x81x e\xcc\x81\xcc\x82"},
                      TextCase{"utf8_wide_and_tabs",  true,  "ab\xe4\xb8\xad\tc\xe4\xb8\xad"},
                      TextCase{"utf8_invalid_bytes",  true,  "ab\xff\xc3" "cd\xe4\xb8"},
                      TextCase{"utf8_emoji_and_flag", true,  "a\xe2\x9c\x88\xef\xb8\x8f" "b\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"}),
    [](const auto& param) { return std::string(param.param.name); });

// A line of 64 KB or less keeps no checkpoints; one of more does.
TEST(ColumnCheckpoints, KeptOnlyOnLongLines) {
  Editor ed;
  Editor::set_text(std::string(60000, 'a') + "\n" + std::string(300000, 'b'));
  EXPECT_EQ(colof(nth(1), 60000), 60000);
  EXPECT_EQ(colcheckpoints(nth(1)), 0);
  EXPECT_EQ(colof(nth(2), 300000), 300000);
  EXPECT_GE(colcheckpoints(nth(2)), 4);
}

// Edits through each primitive, each close to a checkpoint or far before
// it, on a text where a change can alter the width of what is before it (a
// combining mark after a letter, a wide character's bytes).
TEST(ColumnCheckpoints, FollowEveryEdit) {
  use_locale("C.UTF-8");
  Editor ed;
  Editor::set_text(repeat("abc\tdefghe\xcc\x81 \xe4\xb8\xad", 300000));
  curbp->modes &= ~MD_VIEW;
  uint32_t seed = 12345;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const char* inserts[] = {"x", "\t", "\xcc\x81", "\xe4\xb8\xad", "\xe4", "\xb8", "zz\tz"};
  for (int round = 0; round < 120; ++round) {
    Line* lp = nth(1);
    const int n = llength(lp);
    // Near a checkpoint's place (a multiple of 64 KB), or anywhere.
    int off = rnd(2) ? (rnd(n / 65536 + 1) * 65536 + rnd(12) - 6) : rnd(n);
    off = std::clamp(off, 0, n);
    at(1, off);
    const int kind = rnd(6);
    SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(kind) + " at " +
                 std::to_string(off));
    switch (kind) {
      case 0:
      case 1: {
        const char* s = inserts[rnd(7)];
        ASSERT_EQ(linstr(s), TRUE);
        break;
      }
      case 2:
        if (off < n) {
          ASSERT_EQ(ldelete(std::min(1 + rnd(3), n - off), FALSE), TRUE);
        }
        break;
      case 3:
        if (off < n) lsetc(lp, off, "q\t\xcc"[rnd(3)]);
        break;
      case 4:
        // Broken in two and joined again: the checkpoints go with the text.
        ASSERT_EQ(lnewline(), TRUE);
        expect_walk(nth(1));
        expect_walk(nth(2));
        at(1, llength(nth(1)));
        ASSERT_EQ(ldelnewline(), TRUE);
        break;
      case 5:
        undo_boundary(-1);
        if (run("undo") != TRUE) break;
        break;
    }
    undo_boundary(-1);
    expect_walk(nth(1), off);
  }
}

// A change of the tab width, of UTF-8 mode or of $disphigh gives columns of
// the new rule, not the checkpoints of the old.
TEST(ColumnCheckpoints, FollowTheWidthRule) {
  use_locale("C.UTF-8");
  Editor ed;
  Editor::set_text(repeat("ab\tc\xc3\xa9", 300000));
  const Line* lp = nth(1);
  expect_walk(lp);
  tabsize = 4;
  expect_walk(lp);
  setutf8(FALSE);
  expect_walk(lp);
  disphigh = !disphigh;
  expect_walk(lp);
  tabsize = 8;
}

// A walk stopped part way answers -1, keeps what it walked, and the next
// one carries on to the right answer.
TEST(ColumnCheckpoints, AStoppedWalkGoesOnLater) {
  Editor ed;
  Editor::set_text(repeat("abc\tdef", 1000000));
  const Line* lp = nth(1);
  static int asks;
  asks = 0;
  auto stopsoon = [](long) { return ++asks > 100000; };
  EXPECT_EQ(colof(lp, llength(lp), stopsoon), -1);
  const int kept = colcheckpoints(lp);
  EXPECT_GT(kept, 0);
  int start;
  asks = 0;
  EXPECT_EQ(colreach(lp, INT32_MAX - 2048, &start, stopsoon), -1);
  EXPECT_GT(colcheckpoints(lp), kept);
  EXPECT_EQ(colof(lp, llength(lp)), walkcol(lp, llength(lp)));
}

// Only a few lines keep checkpoints at a time; one let go answers as well.
TEST(ColumnCheckpoints, AFewLinesAtATime) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 6; ++i) text += repeat(std::string(1, static_cast<char>('a' + i)) + "\t", 100000) + "\n";
  text.pop_back();
  Editor::set_text(text);
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(colof(nth(i), llength(nth(i))), walkcol(nth(i), llength(nth(i))));
  int with = 0;
  for (int i = 1; i <= 6; ++i) with += colcheckpoints(nth(i)) > 0;
  EXPECT_LT(with, 6);
  // Lines freed and others made in their memory take none of theirs.
  Editor::set_text(repeat("\t", 200000));
  EXPECT_EQ(colof(nth(1), 150000), walkcol(nth(1), 150000));
}

}  // namespace
