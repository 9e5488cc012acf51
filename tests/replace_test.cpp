// Replacing: replace-string and query-replace-string at the keyboard, each
// answer of the question, the undo of the last replacement, and the
// compiled replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "main.h"
#include "marked.h"
#include "replace.h"
#include "search.h"

namespace {


struct Case {
  const char* name;
  int modes;
  const char* text;  // '|' marks the point (at the start without one)
  const char* keys;
  const char* result;
  const char* msg;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceTest, Replaces) {
  const Case& c = GetParam();
  Editor ed;
  load_marked(c.text);
  curbp->modes |= c.modes;
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.result);
  EXPECT_EQ(ed.msg(), c.msg);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ReplaceString, ReplaceTest,
    ::testing::Values(
        Case{"not_searched_again", 0, "aaa", "M-R a ESC a a ESC", "aaaaaa", "3 substitutions"},
        Case{"count", 0, "aaa", "^U 2 M-R a ESC b ESC", "bba", "2 substitutions"},
        Case{"count_zero", 0, "aaa", "^U 0 M-R a ESC b ESC", "aaa", "0 substitutions"},
        Case{"after_point_only", 0, "ab a|b ab", "M-R a b ESC X ESC", "ab ab X",
             "1 substitutions"},
        Case{"fold", 0, "Cat CAT cat", "M-R c a t ESC d o g ESC", "dog dog dog",
             "3 substitutions"},
        Case{"exact", MD_EXACT, "Cat CAT cat", "M-R c a t ESC d o g ESC", "Cat CAT dog",
             "1 substitutions"},
        Case{"none", 0, "abc", "M-R x ESC y ESC", "abc", "0 substitutions"},
        Case{"empty_replacement", 0, "abcb", "M-R b ESC ESC", "ac", "2 substitutions"},
        Case{"replacement_with_cr", 0, "abc", "M-R b ESC x ^M y ESC", "ax\nyc",
             "1 substitutions"},
        Case{"pattern_with_cr", 0, "ab\ncd\nab\ncd", "M-R b ^M c ESC - ESC", "a-d\na-d",
             "2 substitutions"},
        // A line break as the last character stops at the last line, whose
        // break cannot be removed: no endless loop.
        Case{"join_all_lines", 0, "a\nb\nc", "M-R ^M ESC ESC", "abc", "3 substitutions"},
        Case{"cr_on_last_line", 0, "a\nb", "M-R ^M ESC X ESC", "aXbX", "2 substitutions"},
        Case{"pattern_cr_last_line", 0, "xa\nya", "M-R a ^M ESC b ESC", "xbyb",
             "2 substitutions"},
        Case{"literal_amp_without_magic", 0, "abc", "M-R b ESC & \\ 1 ESC", "a&\\1c",
             "1 substitutions"},
        Case{"magic_groups", MD_MAGIC, "x=10 yy=200",
             "M-R \\ ( [ a - z ] + \\ ) = \\ ( [ 0 - 9 ] + \\ ) ESC \\ 2 = \\ 1 ESC",
             "10=x 200=yy", "2 substitutions"},
        Case{"magic_match_twice", MD_MAGIC, "ab c", "M-R [ a b ] ESC & & ESC", "aabb c",
             "2 substitutions"},
        Case{"magic_escaped_amp", MD_MAGIC, "abc", "M-R b ESC x \\ & y ESC", "ax&yc",
             "1 substitutions"},
        Case{"magic_escapes", MD_MAGIC, "abc", "M-R b ESC \\ \\ \\ 0 ESC", "a\\0c",
             "1 substitutions"},
        Case{"magic_final_backslash", MD_MAGIC, "abc", "M-R b ESC & \\ ESC", "ab\\c",
             "1 substitutions"},
        Case{"magic_missing_group", MD_MAGIC, "abc", "M-R \\ ( b \\ ) ESC < \\ 5 > ESC", "a<>c",
             "1 substitutions"},
        Case{"magic_match_across_lines", MD_MAGIC, "ab\ncd", "M-R b . * ^M c ESC [ & ] ESC",
             "a[b\nc]d", "1 substitutions"},
        Case{"magic_bol_stops", MD_MAGIC, "a|b\ncd\nef", "M-R ^ ESC > SPC ESC", "ab\n> cd\nef",
             "Empty string replaced, stopping."},
        Case{"magic_run_to_end", MD_MAGIC, "ab\ncd", "M-R [ ^ x ] * ESC X ESC", "X",
             "1 substitutions"},
        Case{"view_mode", MD_VIEW, "abc", "M-R", "abc", "[Key illegal in VIEW mode]"},
        Case{"negative_count", 0, "abc", "^U - M-R", "abc", ""},
        Case{"abort_pattern", 0, "abc", "M-R b ^G", "abc", "[Aborted]"},
        Case{"abort_replacement", 0, "abc", "M-R b ESC x ^G", "abc", "[Aborted]"},
        Case{"no_pattern", 0, "abc", "M-R ESC", "abc", ""}),
    [](const ::testing::TestParamInfo<Case>& pi) { return pi.param.name; });

// Query-replace of cat by dog in "cat cat cat", answered with the keys.
INSTANTIATE_TEST_SUITE_P(
    QueryReplace, ReplaceTest,
    ::testing::Values(
        Case{"yes", 0, "cat cat cat", "M-^R c a t ESC d o g ESC y Y SPC", "dog dog dog",
             "3 substitutions"},
        Case{"no", 0, "cat cat cat", "M-^R c a t ESC d o g ESC n y N", "cat dog cat",
             "1 substitutions"},
        Case{"do_rest", 0, "cat cat cat", "M-^R c a t ESC d o g ESC n !", "cat dog dog",
             "2 substitutions"},
        // y, n, u: the first match comes back and is asked about again.
        Case{"undo", 0, "cat cat cat", "M-^R c a t ESC d o g ESC y n u n n y", "cat cat dog",
             "1 substitutions"},
        Case{"undo_upper", 0, "cat cat cat", "M-^R c a t ESC d o g ESC y U y n n",
             "dog cat cat", "1 substitutions"},
        Case{"undo_only_last", 0, "cat cat cat", "M-^R c a t ESC d o g ESC y y u u n n",
             "dog cat cat", "1 substitutions"},
        Case{"undo_across_lines", 0, "cat cat", "M-^R c a t ESC a ^M b ESC y u n n", "cat cat",
             "0 substitutions"},
        Case{"undo_magic_pieces", MD_MAGIC, "ab ab", "M-^R a ESC & & ESC y u y n", "aab ab",
             "1 substitutions"},
        Case{"nothing_to_undo", 0, "cat cat cat", "M-^R c a t ESC d o g ESC u y y y",
             "dog dog dog", "3 substitutions"},
        Case{"abort", 0, "cat cat cat", "M-^R c a t ESC d o g ESC y ^G", "dog cat cat",
             "Aborted!"},
        Case{"abort_back", 0, "cat cat cat", "M-^R c a t ESC d o g ESC y y .", "dog dog cat",
             "Aborted!"},
        Case{"help_then_yes", 0, "cat cat cat", "M-^R c a t ESC d o g ESC ? y n n",
             "dog cat cat", "1 substitutions"},
        Case{"other_key_then_yes", 0, "cat cat cat", "M-^R c a t ESC d o g ESC z y n n",
             "dog cat cat", "1 substitutions"},
        // A function key's bytes are no answer.
        Case{"function_key", 0, "cat cat cat", "M-^R c a t ESC d o g ESC FNy S-FN! n n n",
             "cat cat cat", "0 substitutions"},
        Case{"count_counts_skips", 0, "cat cat cat", "^U 2 M-^R c a t ESC d o g ESC n y",
             "cat dog cat", "1 substitutions"},
        Case{"magic_bol_do_rest", MD_MAGIC, "ab\ncd", "M-^R ^ ESC > SPC ESC n !", "ab\n> cd",
             "Empty string replaced, stopping."}),
    [](const ::testing::TestParamInfo<Case>& pi) { return pi.param.name; });

TEST(QueryReplace, Question) {
  Editor ed;
  ed.set_text("cat x=10");
  ed.keys("M-^R");
  EXPECT_EQ(ed.msg(), "Query replace <META>:");
  ed.keys("c a t ESC");
  EXPECT_EQ(ed.msg(), "with <META>:");
  ed.keys("d o g ESC");
  EXPECT_EQ(ed.msg(), "Replace 'cat' with 'dog'?");
  EXPECT_EQ(point(), 0);  // on the match
  ed.keys("?");
  EXPECT_EQ(ed.msg(),
            "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help:");
  int bells = fake::counters().bells;
  ed.keys("u");  // nothing to undo: a beep, and the question again
  EXPECT_EQ(fake::counters().bells, bells + 1);
  EXPECT_EQ(ed.msg(), "Replace 'cat' with 'dog'?");
  ed.keys("q");
  EXPECT_EQ(fake::counters().bells, bells + 2);
  EXPECT_EQ(ed.msg(),
            "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help:");
  ed.keys("^G");
  // The old pattern and replacement are offered next time.
  ed.keys("M-^R");
  EXPECT_EQ(ed.msg(), "Query replace [cat]<META>:");
  ed.keys("ESC");
  EXPECT_EQ(ed.msg(), "with [dog]<META>:");
  ed.keys("^G");
}

TEST(QueryReplace, QuestionShowsPiecesAndCuts) {
  Editor ed;
  curbp->modes |= MD_MAGIC;
  ed.set_text("x=10\nt\tc\n" + std::string(100, 'k'));
  ed.type("\x1b\x12\\([a-z]+\\)=\\([0-9]+\\)\x1b\\2=\\1\x1b");
  EXPECT_EQ(ed.msg(), "Replace 'x=10' with '10=x'?");
  ed.keys("^G");
  ed.type("\x1b\x12t\tc\x1bT\x1b");
  EXPECT_EQ(ed.msg(), "Replace 't^Ic' with 'T'?");
  ed.keys("^G");
  ed.type("\x1b\x12k+\x1b\x1b");
  std::string q = ed.msg();
  EXPECT_EQ(q.substr(0, 9), "Replace '");
  EXPECT_EQ(q.substr(9, 55), std::string(55, 'k'));
  EXPECT_EQ(q.substr(64, 1), "$");
  ed.keys("^G");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

struct OriginCase {
  const char* name;
  const char* text;   // '|' marks the start
  const char* keys;
  const char* result;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class AbortBackTest : public ::testing::TestWithParam<OriginCase> {};

// "." returns to where the command started, even when the replacements
// reallocated, split or joined that line.
TEST_P(AbortBackTest, ReturnsToTheStart) {
  const OriginCase& c = GetParam();
  Editor ed;
  load_marked(c.text);
  const long start = point();
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.result);
  EXPECT_EQ(ed.msg(), "Aborted!");
  EXPECT_EQ(point(), start);
}

INSTANTIATE_TEST_SUITE_P(
    QueryReplace, AbortBackTest,
    ::testing::Values(
        OriginCase{"longer", "x|x cat cat", "M-^R c a t ESC e l e p h a n t ESC y .",
                   "xx elephant cat"},
        OriginCase{"split", "x|x cat cat", "M-^R c a t ESC a ^M b ESC y .", "xx a\nb cat"},
        OriginCase{"joined", "a|b\ncd\nb\ncd", "M-^R b ^M c ESC X ESC y .", "aXd\nb\ncd"},
        OriginCase{"reallocated", "ab\n|cat\ncats\ncat", "M-^R c a t ^M ESC ESC y .",
                   "ab\ncats\ncat"},
        OriginCase{"after_undo", "x|x cat cat", "M-^R c a t ESC e l e p h a n t ESC y u .",
                   "xx cat cat"}),
    [](const ::testing::TestParamInfo<OriginCase>& pi) { return pi.param.name; });

TEST(QueryReplace, AbortLeavesPointOnMatch) {
  Editor ed;
  ed.set_text("cat cat cat");
  ed.keys("M-^R c a t ESC d o g ESC y ^G");
  EXPECT_EQ(point(), 4);
}

TEST(Replace, FieldLimits) {
  Editor ed;
  ed.set_text("a");
  ed.type("\x1bR" + std::string(130, 'a') + "\x1b" + std::string(130, 'b') + "\x1b");
  EXPECT_EQ(std::strlen(pat), 127u);
  EXPECT_EQ(std::strlen(rpat), 127u);
  EXPECT_EQ(ed.text(), "a");
  // A replacement of 127 metacharacters fills the element array exactly.
  curbp->modes |= MD_MAGIC;
  std::memset(rpat, '&', NPAT - 1);
  rpat[NPAT - 1] = 0;
  ASSERT_EQ(rmcstr(), TRUE);
  EXPECT_EQ(rmcpat[126].kind, ME_MATCH);
  EXPECT_EQ(rmcpat[127].kind, ME_END);
}

TEST(Replace, CompiledPieces) {
  struct Piece {
    int kind;
    std::string text;  // ME_TEXT: the text; ME_GROUP: the digit
  };
  struct PieceCase {
    const char* rpat;
    bool magic;
    std::vector<Piece> pieces;
  } cases[] = {
      {"plain", false, {}},
      {"a&b", true, {{ME_TEXT, "a"}, {ME_MATCH, ""}, {ME_TEXT, "b"}}},
      {"\\1x\\9", true, {{ME_GROUP, "1"}, {ME_TEXT, "x"}, {ME_GROUP, "9"}}},
      {"a\\&b", true, {{ME_TEXT, "a&"}, {ME_TEXT, "b"}}},
      {"\\\\", true, {{ME_TEXT, "\\"}}},
      {"\\0", true, {{ME_TEXT, "0"}}},
      {"ab\\", true, {{ME_TEXT, "ab\\"}}},
      {"&&", true, {{ME_MATCH, ""}, {ME_MATCH, ""}}},
  };
  Editor ed;
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.rpat);
    std::strcpy(rpat, c.rpat);
    ASSERT_EQ(rmcstr(), TRUE);
    EXPECT_EQ(rmagical != FALSE, c.magic);
    std::size_t i = 0;
    for (; rmcpat[i].kind != ME_END; ++i) {
      ASSERT_LT(i, c.pieces.size());
      EXPECT_EQ(rmcpat[i].kind, c.pieces[i].kind);
      if (rmcpat[i].kind == ME_TEXT) {
        EXPECT_EQ(std::string(rmcpat[i].u.text), c.pieces[i].text);
      } else if (rmcpat[i].kind == ME_GROUP) {
        EXPECT_EQ(rmcpat[i].u.c, c.pieces[i].text[0] - '0');
      }
    }
    EXPECT_EQ(i, c.pieces.size());
  }
  rmcclear();
  EXPECT_EQ(rmcpat[0].kind, ME_END);
  EXPECT_FALSE(rmagical);
}

TEST(Replace, Delins) {
  Editor ed;
  ed.set_text("abcd");
  set_point(1);
  ASSERT_EQ(delins(2, "x\ry", FALSE), TRUE);
  EXPECT_EQ(ed.text(), "ax\nyd");
  EXPECT_EQ(replen, 3);
  EXPECT_EQ(point(), 4);
  // Nothing to delete at the end of the buffer.
  ed.set_text("ab");
  set_point(3);  // the header
  EXPECT_EQ(delins(1, "x", FALSE), FALSE);
  EXPECT_EQ(ed.msg(), "%ERROR while deleting");
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(replen, 0);
}

// The match asked about is shown in reverse video while the question
// stands, each in turn, and nothing once the replacing is over.
TEST(QueryReplace, TheMatchAskedAboutIsShown) {
  Editor ed;
  ed.set_text("cat x cat");
  ed.keys("M-^R c a t ESC d o g ESC");
  EXPECT_EQ(fake::rev(0).substr(0, 10), "RRR       ");
  ed.keys("n");
  EXPECT_EQ(fake::rev(0).substr(0, 10), "      RRR ");
  ed.keys("y");
  EXPECT_EQ(ed.text(), "cat x dog");
  EXPECT_EQ(fake::rev(0).substr(0, 10), "          ");
  for (int m = 0; m < NMARKS; ++m) EXPECT_EQ(curwp->markline[m], nullptr) << "mark " << m;
}

}  // namespace
