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
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "marked.h"
#include "region.h"
#include "replace.h"
#include "search.h"
#include "undo.h"

namespace {

// Counted down by the allocator that StoppedPartWayIsUndoneWhole installs. It stands at namespace
// level because that allocator is a lambda without captures. Only the value 0 makes an allocation
// fail, so the initial -1 sets no limit.
int allocs_left = -1;  // line allocations that still succeed

// One scenario typed at the keyboard, run by both tests of ReplaceTest. The name becomes part of
// the test's name, so it must be unique within its suite and hold only letters, digits and
// underscores.
struct Case {
  const char* name;
  int modes;
  const char* text;  // '|' marks the point (at the start without one)
  const char* keys;
  const char* result;
  const char* msg;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceTest : public ::testing::TestWithParam<Case> {};

// The message is compared along with the text, because it carries the number of substitutions or
// the reason for stopping. The last check catches output that went outside the fake terminal's
// screen.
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

// A whole replacement is one step: undo gives back the text as it was, redo
// the text it made, marks and points on live lines all the while.
TEST_P(ReplaceTest, IsUndoneAndRedoneWhole) {
  const Case& c = GetParam();
  Editor ed;
  load_marked(c.text);
  // Taken from the buffer and not from c.text, which may still hold the '|' that marks the point.
  const std::string text = ed.text();
  curbp->modes |= c.modes;
  ed.keys(c.keys);
  // Cases that end with the text they began with, such as count_zero or undo_across_lines, leave
  // no difference for undo to show, so the rest of the test would prove nothing for them.
  if (ed.text() == text || (curbp->modes & MD_VIEW)) return;
  ASSERT_EQ(ed.text(), c.result);
  ed.keys("^_");
  EXPECT_EQ(ed.text(), text);
  EXPECT_EQ(check_positions(), "");
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), c.result);
  EXPECT_EQ(check_positions(), "");
  // The second undo starts from a redone state, not from a fresh replacement. Back at the loaded
  // text, the buffer must also count as unchanged again.
  ed.keys("^_");
  EXPECT_EQ(ed.text(), text);
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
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

// The command stays open between the calls of keys, so each prompt can be checked before the next
// part of the answer is typed.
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
  // The counter runs on through the test, so the beeps are measured against its value here: one
  // for "u" with nothing to undo, a second for "q", which is no answer and brings up the list of
  // answers.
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
  // An empty answer accepts the offered pattern and goes on to the second prompt, where the old
  // replacement is offered in the same way.
  ed.keys("ESC");
  EXPECT_EQ(ed.msg(), "with [dog]<META>:");
  ed.keys("^G");
}

// The question shows the text that was matched and the replacement as built for it, not the
// strings that were typed.
TEST(QueryReplace, QuestionShowsPiecesAndCuts) {
  Editor ed;
  curbp->modes |= MD_MAGIC;
  ed.set_text("x=10\nt\tc\n" + std::string(100, 'k'));
  // type sends raw bytes where keys takes key names: \x1b\x12 is M-^R and each later \x1b ends a
  // field. On "x=10" group 1 is "x" and group 2 is "10", so \2=\1 is shown as "10=x".
  ed.type("\x1b\x12\\([a-z]+\\)=\\([0-9]+\\)\x1b\\2=\\1\x1b");
  EXPECT_EQ(ed.msg(), "Replace 'x=10' with '10=x'?");
  ed.keys("^G");
  // A tab in the match is shown as the two characters ^I, so it cannot move the rest of the
  // message line.
  ed.type("\x1b\x12t\tc\x1bT\x1b");
  EXPECT_EQ(ed.msg(), "Replace 't^Ic' with 'T'?");
  ed.keys("^G");
  ed.type("\x1b\x12k+\x1b\x1b");
  std::string q = ed.msg();
  EXPECT_EQ(q.substr(0, 9), "Replace '");
  // The opening "Replace '" takes 9 columns. Of the 100 k's that match, 55 are shown, in columns 9
  // to 63, and the "$" in column 64 marks the cut.
  EXPECT_EQ(q.substr(9, 55), std::string(55, 'k'));
  EXPECT_EQ(q.substr(64, 1), "$");
  ed.keys("^G");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// A query-replace that ends with ".". It has no field for the message or the final point, since
// both are the same for the whole suite: "Aborted!" and the place of the '|'.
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
  // point() counts characters from the start of the buffer, a line break as one. The number can be
  // compared after the replacements because they all lie at or behind the start, so nothing before
  // it moves.
  const long start = point();
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.result);
  EXPECT_EQ(ed.msg(), "Aborted!");
  EXPECT_EQ(point(), start);
}

// In joined and reallocated the match begins right at the starting point, so the line that the
// command must return to is itself changed. In joined, "b", the break and "c" become "X" and the
// start is still offset 1, now in "aXd". In after_undo the replacement is taken back before the
// abort.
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

// The counterpart of ".": ^G leaves the point where the question stood. The first "cat" became
// "dog", of the same length, so the second match begins at offset 4.
TEST(QueryReplace, AbortLeavesPointOnMatch) {
  Editor ed;
  ed.set_text("cat cat cat");
  ed.keys("M-^R c a t ESC d o g ESC y ^G");
  EXPECT_EQ(point(), 4);
}

TEST(Replace, FieldLimits) {
  Editor ed;
  ed.set_text("a");
  // Both fields get 130 characters, more than they can hold. The surplus is dropped without ending
  // the field, so the ESC that follows still closes it.
  ed.type("\x1bR" + std::string(130, 'a') + "\x1b" + std::string(130, 'b') + "\x1b");
  EXPECT_EQ(std::strlen(pat), 127u);
  EXPECT_EQ(std::strlen(rpat), 127u);
  // A pattern of 127 a's cannot match a single "a", so the text stays as it was.
  EXPECT_EQ(ed.text(), "a");
  // A replacement of 127 metacharacters fills the element array exactly.
  curbp->modes |= MD_MAGIC;
  // The array is filled directly and then compiled by rmcstr. Each "&" becomes an element of its
  // own, so 127 of them take elements 0 to 126, and the end mark must still fit in element 127.
  std::memset(rpat, '&', NPAT - 1);
  rpat[NPAT - 1] = 0;
  ASSERT_EQ(rmcstr(), TRUE);
  EXPECT_EQ(rmcpat[126].kind, ME_MATCH);
  EXPECT_EQ(rmcpat[127].kind, ME_END);
}

// Checks what rmcstr makes of rpat, without running a replacement. A string with no metacharacter
// gives no elements at all and leaves rmagical false. An escaped character closes its text
// element, so a\&b becomes "a&" and "b" and not one piece. \0 is plain text, not a group, and a
// backslash at the very end stands for itself.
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
    // Declared outside the loop because its final value is the number of compiled elements. The
    // check after the loop then catches a list that is too short, which the comparisons inside
    // would not notice.
    std::size_t i = 0;
    for (; rmcpat[i].kind != ME_END; ++i) {
      // This has to be an ASSERT: with more elements than expected, the next lines would read past
      // the end of c.pieces.
      ASSERT_LT(i, c.pieces.size());
      EXPECT_EQ(rmcpat[i].kind, c.pieces[i].kind);
      if (rmcpat[i].kind == ME_TEXT) {
        EXPECT_EQ(std::string(rmcpat[i].u.text), c.pieces[i].text);
      } else if (rmcpat[i].kind == ME_GROUP) {
        // The element holds the group's number, not its digit: for \9 it is 9, and the '9' of the
        // table is turned into a number to compare.
        EXPECT_EQ(rmcpat[i].u.c, c.pieces[i].text[0] - '0');
      }
    }
    EXPECT_EQ(i, c.pieces.size());
  }
  // Clearing leaves an empty list that begins with the end mark, and rmagical off, whatever was
  // compiled before.
  rmcclear();
  EXPECT_EQ(rmcpat[0].kind, ME_END);
  EXPECT_FALSE(rmagical);
}

TEST(Replace, Delins) {
  Editor ed;
  ed.set_text("abcd");
  set_point(1);
  // Deletes "bc" and inserts three characters, where \r makes a line break. replen counts that
  // break as one, so it is 3, and the point ends behind the "y", at 1 + 3 = 4.
  ASSERT_EQ(delins(2, "x\ry", FALSE), TRUE);
  EXPECT_EQ(ed.text(), "ax\nyd");
  EXPECT_EQ(replen, 3);
  EXPECT_EQ(point(), 4);
  // Nothing to delete at the end of the buffer.
  ed.set_text("ab");
  // Two characters and the end of the line make 3, the position after the last line. A deletion
  // there fails, and delins must then insert nothing and report a length of 0.
  set_point(3);  // the header
  EXPECT_EQ(delins(1, "x", FALSE), FALSE);
  EXPECT_EQ(ed.msg(), "%ERROR while deleting");
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(replen, 0);
}

// ---------------------------------------------------------------- bulk

struct Seen {
  // Runs parallel to texts: the bytes of changes[i] are in texts[i].
  std::vector<UndoChange> changes;
  std::vector<std::string> texts;
  std::string groups;  // "(" and ")" as the group sink is told
};
// The sinks are plain functions with no argument for a context, so they reach the current record
// through this pointer. It is set only while a Sinks object lives.
Seen* seen = nullptr;

// A call without a change is ignored. The bytes are copied, with the length from the change and
// not up to a null byte, because they are replayed long after the call has returned.
void sink(const Buffer*, const UndoChange* c, const unsigned char* t) {
  if (!c) return;
  seen->changes.push_back(*c);
  seen->texts.emplace_back(reinterpret_cast<const char*>(t), c->len);
}
void groups(const Buffer*, bool begin) { seen->groups += begin ? '(' : ')'; }

// Installs the recording sinks for the length of a scope and removes them at its end, also when an
// assertion leaves the test early. One object at a time: seen points into it, and the destructor
// clears the sinks whoever set them. For the same reason it must not be copied.
struct Sinks {
  Seen s;
  Sinks() {
    // Set before the sinks are installed, and cleared after they are removed, because they use the
    // pointer without checking it.
    seen = &s;
    undo_sink = sink;
    undo_group_sink = groups;
  }
  ~Sinks() {
    undo_sink = nullptr;
    undo_group_sink = nullptr;
    seen = nullptr;
  }
};

struct BulkCase {
  const char* name;
  int modes;
  const char* text;
  const char* keys;
  std::size_t changes;  // what a journal is told
};

void PrintTo(const BulkCase& c, std::ostream* os) { *os << c.name; }

class BulkReplace : public ::testing::TestWithParam<BulkCase> {};

// A replace-all is told as one group of changes, one per line it changed
// when its matches stay within lines; replayed in order onto the text as it
// was, they give the text as it is.
TEST_P(BulkReplace, OneChangePerLineReplaysExactly) {
  const BulkCase& c = GetParam();
  Editor ed;
  ed.set_text(c.text);
  curbp->modes |= c.modes;
  std::string after;
  Seen got;
  {
    // The inner block limits the recording to the replacement itself. The set_text calls before
    // and after it must not add changes of their own.
    Sinks s;
    ed.keys(c.keys);
    after = ed.text();
    // The record is copied out because it dies with the Sinks object at the end of the block.
    got = s.s;
  }
  // Exactly one group, opened and closed once, however many lines were changed.
  EXPECT_EQ(got.groups, "()");
  EXPECT_EQ(got.changes.size(), c.changes);
  ed.set_text(c.text);
  UndoPause quiet;
  // The order matters, since each change applies to the text that the earlier ones have left. The
  // ASSERT stops at the first that fails, as the later ones would then land in the wrong place.
  for (std::size_t i = 0; i < got.changes.size(); ++i)
    ASSERT_EQ(undo_apply(got.changes[i], reinterpret_cast<const unsigned char*>(got.texts[i].data()),
                         FALSE),
              TRUE)
        << "change " << i;
  EXPECT_EQ(ed.text(), after);
}

// In "lines", the first line has four matches of "an" and the third has one, yet only two changes
// are told: one for each of the two lines touched. adjacent_matches has three matches in one line
// and makes one change. In replacement_breaks two matches make four.
INSTANTIATE_TEST_SUITE_P(
    Replace, BulkReplace,
    ::testing::Values(
        BulkCase{"lines", 0, "an apple and a banana\nno match\nand\n", "M-R a n ESC N A ESC", 2},
        BulkCase{"shorter", 0, "aaaa\nbab\n", "M-R a ESC ESC", 2},
        BulkCase{"longer", 0, "xax\naa", "M-R a ESC l o n g e r ESC", 2},
        BulkCase{"adjacent_matches", 0, "ababab", "M-R a b ESC b a ESC", 1},
        BulkCase{"magic_groups", MD_MAGIC, "x=1 y=2\nzz=33",
                 "M-R \\ ( [ a - z ] + \\ ) = ESC \\ 1 : ESC", 2},
        // Line breaks in the pattern or the replacement are changes of their own.
        BulkCase{"replacement_breaks", 0, "a-b-c", "M-R - ESC ^M ESC", 4},
        BulkCase{"pattern_breaks", 0, "a\nb\nc", "M-R ^M ESC + ESC", 4}),
    [](const ::testing::TestParamInfo<BulkCase>& pi) { return pi.param.name; });

// One pattern and replacement, run both ways under the given locale and modes. There is no
// expected text: the two commands are compared with each other.
struct SameCase {
  const char* name;
  const char* locale;
  int modes;
  const char* pattern;      // typed as it stands
  const char* replacement;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class LineAtATime : public ::testing::TestWithParam<SameCase> {};

// replace-string goes a line at a time where it can; query-replace answered
// with "!" searches for each match in turn. Both leave the same text, point
// and remembered match.
TEST_P(LineAtATime, GivesWhatMatchByMatchGives) {
  const SameCase& c = GetParam();
  // Holds an empty line, a line without a match of "an", a run of a's, letters in both cases and a
  // match at the very end with no break behind it. Some accented letters are written in UTF-8 and
  // others as single high bytes, which are not valid UTF-8, so the search meets both kinds in
  // either locale.
  const std::string text =
      "an Apple and a bANana\n\nnothing here\naaaa an\n\xc3\xa9t\xc3\xa9 an \xc3\x89T\xc3\x89\n"
      "\xe9\xc9 caf\xe9 ANAN\nlast line an";
  struct Result {
    std::string text, msg, match;
    long line;
    int off;
  };
  use_locale(c.locale);
  Editor ed;
  // Each run starts from the same text and the same point on the same Editor. The point is at
  // offset 1, so the "an" that opens the first line lies before it and is not replaced.
  auto run = [&](const std::string& how) {
    ed.set_text(text);
    curbp->modes |= c.modes;
    at(1, 1);
    ed.type(how + c.pattern + "\x1b" + c.replacement + "\x1b");
    // "!" is sent only when a question is really waiting. In longer_than_lines nothing matches,
    // the command has already ended, and the key would be typed into the text.
    if (how != "\x1bR" && ed.msg().starts_with("Replace")) ed.type("!");
    // patmatch may be null when no match has been remembered, and a std::string cannot be built
    // from null.
    return Result{ed.text(), ed.msg(), patmatch ? patmatch : "", ed.line(), ed.offset()};
  };
  const Result fast = run("\x1bR");
  const Result each = run("\x1b\x12");
  EXPECT_EQ(fast.text, each.text);
  EXPECT_EQ(fast.msg, each.msg);
  EXPECT_EQ(fast.match, each.match);
  EXPECT_EQ(fast.line, each.line);
  EXPECT_EQ(fast.off, each.off);
  // The locale outlives the test, so it is put back for the tests that follow. The checks above
  // are EXPECTs, which do not return, so this line is reached even when one fails.
  use_locale("C");
}

// In grows_with_itself the replacement contains the pattern, so text just inserted must not be
// searched again. In one_byte_run "aaaa" holds two matches, not three, because matches do not
// overlap. The two magic cases use a plain pattern with MD_MAGIC on: && doubles the match, while
// \& is a literal "&".
INSTANTIATE_TEST_SUITE_P(
    Replace, LineAtATime,
    ::testing::Values(
        SameCase{"folded", "C", 0, "an", "NA"},
        SameCase{"exact", "C", MD_EXACT, "an", "NA"},
        SameCase{"to_nothing", "C", 0, "a", ""},
        SameCase{"grows_with_itself", "C", 0, "a", "aa"},
        SameCase{"one_byte_run", "C", 0, "aa", "b"},
        SameCase{"longer_than_lines", "C", 0, "nothing here and more", "x"},
        SameCase{"high_bytes_folded", "C", 0, "\xe9", "e"},
        SameCase{"utf8_ascii", "C.UTF-8", 0, "an", "\xc3\xa9"},
        SameCase{"utf8_pattern", "C.UTF-8", 0, "\xc3\xa9t", "E"},
        SameCase{"utf8_folded", "C.UTF-8", 0, "\xc3\xa9", "e"},
        SameCase{"magic_mode_literal", "C", MD_MAGIC, "an", "&&"},
        SameCase{"magic_escape", "C", MD_MAGIC, "an", "\\&"}),
    [](const ::testing::TestParamInfo<SameCase>& pi) { return pi.param.name; });

// Lines that can no longer grow stop the replacement part way: what was
// replaced stays, and one undo takes all of it back.
TEST(BulkReplace, StoppedPartWayIsUndoneWhole) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "a line with a few a's in it\n";
  ed.set_text(text);
  {
    // Enough allocations to change some lines, too few for all 40. The replacement is much longer
    // than the "a" it replaces, so lines outgrow their storage and need new memory.
    allocs_left = 25;
    textalloc = [](std::size_t n) -> void* {
      if (allocs_left == 0) return nullptr;
      --allocs_left;
      return std::malloc(n);
    };
    ed.keys("M-R a ESC a a a a a a a a a a a a a a a a a a a a ESC");
    // The real allocator has to be back before the undo and redo below, which may need memory for
    // lines too, and before other tests run.
    textalloc = std::malloc;
  }
  EXPECT_EQ(ed.msg(), "%Can not insert string");
  const std::string part = ed.text();
  EXPECT_NE(part, text);
  ed.keys("^_");
  EXPECT_EQ(ed.text(), text);
  EXPECT_EQ(check_positions(), "");
  // Redo must give the partial result and not go on to the lines that the replacement never
  // reached.
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), part);
}

// The match asked about is shown in reverse video while the question
// stands, each in turn, and nothing once the replacing is over.
TEST(QueryReplace, TheMatchAskedAboutIsShown) {
  Editor ed;
  ed.set_text("cat x cat");
  ed.keys("M-^R c a t ESC d o g ESC");
  // Row 0 of the screen, with "R" for a reversed cell. The matches in "cat x cat" cover columns 0
  // to 2 and 6 to 8.
  EXPECT_EQ(fake::rev(0).substr(0, 10), "RRR       ");
  ed.keys("n");
  EXPECT_EQ(fake::rev(0).substr(0, 10), "      RRR ");
  ed.keys("y");
  EXPECT_EQ(ed.text(), "cat x dog");
  EXPECT_EQ(fake::rev(0).substr(0, 10), "          ");
  // The window has no mark set at the start, and the command must leave none behind in any slot.
  for (int m = 0; m < NMARKS; ++m) EXPECT_EQ(curwp->markline[m], nullptr) << "mark " << m;
}

}  // namespace

namespace {

// The parameter is the whole key sequence of the replacement, so one test body serves matches
// within a line, a replacement that splits lines and a pattern that joins them.
class NarrowedReplace : public ::testing::TestWithParam<const char*> {};

// A replace-all inside a narrowed text changes only what is shown; one undo
// takes it back there, and after widening undo and redo still step over it
// whole.
TEST_P(NarrowedReplace, StaysInsideAndIsUndoneWhole) {
  Editor ed;
  ed.set_text("a1 a\na2 a\na3 a\na4 a\na5 a");
  at(2, 1);
  curwp->markline[0] = nth(4);
  curwp->markoff[0] = 0;
  ASSERT_EQ(run(narrow), TRUE);
  const std::string inside = ed.text();
  // Replacing begins at the point, so it is first moved to the start of the visible part.
  ed.keys("M-<");
  ed.keys(GetParam());
  const std::string replaced = ed.text();
  // Guards the rest of the test: if nothing had been replaced, the comparisons after undo and redo
  // would show nothing. On failure the editor's message is printed.
  ASSERT_NE(replaced, inside) << ed.msg();
  ed.keys("^_");
  EXPECT_EQ(ed.text(), inside);
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), replaced);
  ASSERT_EQ(run(widen), TRUE);
  const std::string all = ed.text();
  // The hidden lines also contain the pattern, so finding them unchanged shows that the
  // replacement stopped at both edges. The last 9 characters are "a4 a", a break and "a5 a".
  EXPECT_EQ(all.substr(0, 5), "a1 a\n");
  EXPECT_EQ(all.substr(all.size() - 9), "a4 a\na5 a");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "a1 a\na2 a\na3 a\na4 a\na5 a");
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), all);
  EXPECT_EQ(check_positions(), "");
}

// The key strings hold spaces and signs that are not allowed in a test name, so names are looked
// up by index. The array must have one entry for each value below, in the same order.
std::string narrowedname(const ::testing::TestParamInfo<const char*>& pi) {
  static const char* const names[] = {"within_lines", "replacement_breaks", "pattern_break"};
  return names[pi.index];
}

INSTANTIATE_TEST_SUITE_P(Replace, NarrowedReplace,
                         ::testing::Values("M-R a ESC b b ESC", "M-R a ESC - ^M - ESC",
                                           "M-R a ^M ESC - ESC"),
                         narrowedname);

}  // namespace
