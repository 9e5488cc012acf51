// Incremental search at the keyboard: where the point goes, the pattern it
// leaves, what the message line says, the match shown in reverse video, and
// how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "isearch.h"
#include "main.h"
#include "marked.h"
#include "search.h"

namespace {


void setpat(const char* p) {
  std::memset(pat, 0, sizeof pat);
  std::strncpy(pat, p, NPAT - 1);
  setjtable();
}

struct Case {
  const char* name;
  const char* text;    // '|' marks the point
  const char* oldpat;  // the pattern before the search
  const char* keys;
  long point;          // where the point is afterwards
  const char* pattern;
  const char* msg;     // the message line afterwards
  int bells;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ISearch : public ::testing::TestWithParam<Case> {};

TEST_P(ISearch, Keys) {
  const Case& c = GetParam();
  Editor ed;
  load_marked(c.text);
  setpat(c.oldpat);
  fake::reset_counters();
  ed.keys(c.keys);
  EXPECT_EQ(point(), c.point);
  EXPECT_STREQ(pat, c.pattern);
  EXPECT_EQ(ed.msg(), c.msg);
  EXPECT_EQ(fake::counters().bells, c.bells);
  EXPECT_EQ(ed.text(), parse_marked(c.text).text);  // nothing was typed into the text
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ISearch,
    ::testing::Values(
        // The point follows the match as the pattern grows; the hunt key
        // looks for the next one.
        Case{"grows_a", "xabcab", "", "^X S a", 2, "a", "ISearch: <META>: a", 0},
        Case{"grows_ab", "xabcab", "", "^X S a b", 3, "ab", "ISearch: <META>: ab", 0},
        Case{"grows_abc", "xabcab", "", "^X S a b c", 4, "abc", "ISearch: <META>: abc", 0},
        Case{"hunt_finds_no_more", "xabcab", "", "^X S a b c ^X S", 4, "abc",
             "ISearch: <META>: abc", 1},
        Case{"hunt_finds_next", "xabcab", "", "^X S a b ^S", 6, "ab", "ISearch: <META>: ab", 0},
        // Ends: the terminator accepts, the abort key goes back.
        Case{"esc_accepts", "xabcab", "", "^X S a b ESC", 3, "ab", "", 0},
        Case{"abort_goes_back", "xab|cab", "old", "^X S c a ^G", 3, "old", "[search failed]", 0},
        Case{"abort_reverse_goes_back", "xab|cab", "", "^X R a ^G", 3, "", "[search failed]", 0},
        // Any other key ends the search and runs: ^F one character on.
        Case{"control_key_runs", "xabcab", "", "^X S a b ^F", 4, "ab", "", 0},
        Case{"control_key_runs_at_line_start", "xy\nzab", "", "^X S a ^A", 3, "a", "", 0},
        Case{"function_key_runs", "xabcab", "", "^X S a FNF", 3, "a", "", 0},
        Case{"prefixed_key_runs", "xabcab", "", "^X S a ^X (", 2, "a", "[Start macro]", 0},
        // The delete key takes back the last key by replaying the others.
        Case{"delete_replays", "xabcab", "", "^X S a b x DEL", 3, "ab", "ISearch: <META>: ab", 1},
        Case{"delete_then_grow", "xabcab", "", "^X S a b x DEL c", 4, "abc", "ISearch: <META>: abc",
             1},
        Case{"delete_a_hunt", "xabcab", "", "^X S a b ^S DEL", 3, "ab", "ISearch: <META>: ab", 0},
        Case{"delete_everything", "xabcab", "old", "^X S a DEL", 0, "old", "ISearch: [old]<META>:", 0},
        Case{"delete_first_ends", "xa|bcab", "old", "^X S DEL", 2, "old", "", 0},
        Case{"delete_quoted_whole", "x\x13y", "", "^X S x ^Q ^S DEL", 1, "x", "ISearch: <META>: x", 0},
        // The search key first takes over the old pattern.
        Case{"old_pattern", "xabcab", "ab", "^X S ^X S", 3, "ab", "ISearch: [ab]<META>: ab", 0},
        Case{"old_pattern_grows", "abxabc", "ab", "^X S ^S c", 6, "abc",
             "ISearch: [ab]<META>: abc", 0},
        Case{"no_old_pattern", "xabcab", "", "^X S ^S a", 2, "a", "ISearch: <META>: a", 1},
        // Characters that are keys elsewhere: quoted, TAB, a line break.
        Case{"quoted_control", "x\x13y", "", "^X S ^Q ^S", 2, "\x13", "ISearch: <META>: ^S", 0},
        Case{"quoted_terminator", "x\x1by", "", "^X S ^Q ESC y", 3, "\x1by",
             "ISearch: <META>: ^[y", 0},
        Case{"tab", "a\tb", "", "^X S TAB b", 3, "\tb", "ISearch: <META>: ^Ib", 0},
        Case{"line_break", "ab\ncd", "", "^X S b RET c", 4, "b\rc", "ISearch: <META>: b<NL>c", 0},
        // Once failed, characters are only added, each with the bell.
        Case{"fails_then_rings", "abc", "", "^X S x y", 0, "xy", "ISearch: <META>: xy", 2},
        Case{"failed_accept", "abc", "", "^X S x ESC", 0, "x", "", 1},
        Case{"case_folds", "xABc", "", "^X S a b", 3, "ab", "ISearch: <META>: ab", 0},
        // A longer pattern is found where it overlaps the last match.
        Case{"overlap_forward", "aaab", "", "^X S a a b", 4, "aab", "ISearch: <META>: aab", 0},
        // In reverse the point stays on the match's start.
        Case{"reverse_a", "xabcab|", "", "^X R a", 4, "a", "ISearch: <META>: a", 0},
        Case{"reverse_stays", "xabcab|", "", "^X R a b", 4, "ab", "ISearch: <META>: ab", 0},
        Case{"reverse_moves_back", "xabcab|", "", "^X R a b c", 1, "abc", "ISearch: <META>: abc", 0},
        Case{"reverse_overlap", "aab|", "", "^X R a a", 0, "aa", "ISearch: <META>: aa", 0},
        Case{"reverse_hunt", "abab|", "", "^X R a b ^R", 0, "ab", "ISearch: <META>: ab", 0},
        Case{"reverse_skips_at_point", "ab|ab", "", "^X R a", 0, "a", "ISearch: <META>: a", 0},
        // The search keys change direction.
        Case{"turn_back", "abab", "", "^X S a b ^S ^R", 2, "ab", "ISearch: <META>: ab", 0},
        Case{"turn_forward", "abab|", "", "^X R a b ^S", 4, "ab", "ISearch: <META>: ab", 0}));

TEST(ISearchEnds, PatternTooLong) {
  Editor ed;
  std::string text(130, 'a');
  ed.set_text(text);
  setpat("old");
  std::string keys = "^X S";
  for (int i = 0; i < 127; ++i) keys += " a";
  ed.keys(keys);
  EXPECT_EQ(point(), 127);
  EXPECT_EQ(std::strlen(pat), 127u);
  ed.keys("a");
  EXPECT_EQ(ed.msg(), "? Search string too long");
  EXPECT_STREQ(pat, "old");
  EXPECT_EQ(point(), 127);  // the search ends where it stood
  // The tables follow the restored pattern.
  ed.set_text("xxold");
  EXPECT_EQ(matchlen, 3);
  EXPECT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_EQ(point(), 5);
}

TEST(ISearchEnds, CommandTooLong) {
  Editor ed;
  ed.set_text("ab");
  std::string keys = "^X S a";
  // 254 hunts after the one character fill the record of keys.
  for (int i = 0; i < 254; ++i) keys += " ^S";
  ed.keys(keys);
  EXPECT_EQ(cmd_offset, 255);
  EXPECT_EQ(ed.msg(), "? command too long");
  EXPECT_STREQ(pat, "a");
  ed.keys("b");  // the search has ended: typed into the text
  EXPECT_EQ(ed.text(), "abb");
}

// The abort key typed while a long scan runs stops it and ends the search
// as the abort key does; what is typed next is text again.
TEST(ISearchEnds, AbortKeyStopsALongScan) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 100; ++i) text += std::string(1000, 'a') + "\n";
  ed.set_text(text + "b");
  set_point(500);
  ed.keys("^X S b ^G x");
  EXPECT_STREQ(pat, "");
  EXPECT_EQ(point(), 501);
  EXPECT_EQ(ed.text().substr(499, 3), "axa");
}

// The abort key and the terminator are the ones the editor remembers.
TEST(ISearchEnds, RememberedKeys) {
  Editor ed;
  ed.set_text("xabcab");
  isterm = ctrl('E');
  abortc = ctrl('T');
  ed.keys("^X S a b ^E");
  EXPECT_EQ(point(), 3);
  EXPECT_EQ(ed.msg(), "");
  ed.keys("^X S c ^T");
  EXPECT_EQ(point(), 3);
  EXPECT_EQ(ed.msg(), "[search failed]");
  EXPECT_STREQ(pat, "ab");
}

TEST(ISearchShow, MatchInReverseVideo) {
  Editor ed;
  ed.set_text("xabcab\nzz");
  ed.keys("^X S a b");
  EXPECT_EQ(fake::rev(0).substr(0, 7), " RR    ");
  EXPECT_EQ(ed.cursor_row(), 0);  // the cursor waits on the match's end
  EXPECT_EQ(ed.cursor_col(), 3);
  ed.keys("x");  // not found: nothing is shown
  EXPECT_EQ(fake::rev(0).substr(0, 7), "       ");
  ed.keys("DEL");
  ed.keys("^S");
  EXPECT_EQ(fake::rev(0).substr(0, 7), "    RR ");
  ed.keys("ESC");
  EXPECT_EQ(fake::rev(0).substr(0, 7), "       ");
  EXPECT_EQ(hlmatch.line[0], nullptr);
}

TEST(ISearchShow, ReverseMatchAcrossLines) {
  Editor ed;
  ed.set_text("ab\ncd\nef");
  set_point(8);
  ed.keys("^X R b RET c");
  EXPECT_EQ(point(), 1);
  EXPECT_EQ(fake::rev(0).substr(0, 3), " R ");  // the line break takes no cell
  EXPECT_EQ(fake::rev(1).substr(0, 3), "R  ");
  ed.keys("^G");
  EXPECT_EQ(point(), 8);
  EXPECT_EQ(fake::rev(0).substr(0, 3), "   ");
}

// In UTF-8 a typed character goes into the pattern whole, and the delete
// key takes it back whole.
TEST(ISearchUtf8, CharactersWhole) {
  use_locale("C.UTF-8");
  Editor ed;
  const std::string e = "\xc3\xa9";
  ed.set_text("a" + e + "b " + e + "c " + e);
  ed.keys("^X S").type(e);
  EXPECT_EQ(point(), 3);
  EXPECT_EQ(std::string(pat), e);
  EXPECT_EQ(ed.msg(), "ISearch: <META>: " + e);
  EXPECT_EQ(fake::rev(0).substr(0, 3), " R ");  // one cell for the character
  ed.type("c");
  EXPECT_EQ(point(), 8);
  ed.keys("DEL");
  EXPECT_EQ(point(), 3);
  EXPECT_EQ(std::string(pat), e);
  ed.keys("^S ^S");
  EXPECT_EQ(point(), 11);
  ed.keys("^R");  // turned back: the start of the same match
  EXPECT_EQ(point(), 9);
  ed.keys("^R");
  EXPECT_EQ(point(), 5);
  ed.keys("ESC");
  // In reverse too; and quoted.
  ed.keys("M-> ^X R ^Q").type(e);
  EXPECT_EQ(point(), 9);
  EXPECT_EQ(std::string(pat), e);
  ed.keys("^G");
}

// The key that ends a search is recorded in a keyboard macro once, when it
// was typed, and runs once when the macro plays.
TEST(ISearchMacro, EndingKeyRecordedOnce) {
  Editor ed;
  ed.set_text("ab ab ab ab");
  ed.keys("^X ( ^X S a b ^F ^X )");
  EXPECT_EQ(point(), 3);
  const int recorded = static_cast<int>(kbdend - kbdm);
  EXPECT_EQ(std::count(kbdm, kbdend, static_cast<int16_t>(0x06)), 1);
  EXPECT_EQ(std::count(kbdm, kbdend, static_cast<int16_t>(ctrl('F'))), 0);
  ed.keys("^X E");
  EXPECT_EQ(point(), 6);
  ed.keys("^U 2 ^X E");
  EXPECT_EQ(point(), 12);  // the last ^F went to the end, past the last line
  EXPECT_EQ(kbdend - kbdm, recorded);
}

}  // namespace
