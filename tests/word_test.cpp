// Word motion, case changes and kills, word wrap, paragraph filling and
// killing, and the word count, through their default keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basic.h"
#include "editor.h"
#include "line.h"
#include "main.h"
#include "marked.h"
#include "word.h"

using namespace std::string_literals;

namespace {

// Collects the current kill byte by byte through kill_each. Building a std::string keeps NUL
// bytes, which a C string would cut off, and a kill with no bytes gives an empty string.
std::string currentkill() {
  std::string s;
  kill_each([&s](unsigned char c) { s += static_cast<char>(c); });
  return s;
}

// One table row: starting text, keys to press and expected outcome. It is an aggregate whose later
// members have defaults, so a row stops at the last member it needs; a row that sets fillcol must
// still write "-" for kill and msg to reach it. In the texts | is the point, @ the mark, and [END]
// the point at the buffer's end, which is distinct from a | after the last character.
struct Case {
  // Becomes the last part of the gtest name, so it must be unique within its suite and hold only
  // letters, digits and underscores.
  std::string name;
  std::string before;  // marked text
  std::string keys;
  std::string after;       // marked text
  // An empty string is a real expectation, that the kill holds nothing. A kill consisting of a
  // single "-" cannot be checked.
  std::string kill = "-";  // the current kill afterwards; "-" = not checked
  std::string msg = "-";   // the message line afterwards; "-" = not checked
  int fillcol = 72;
  // ORed into the buffer's modes, so a row can add modes but not clear them.
  int modes = 0;
  // This and the two members below are bare pointers, so their text must outlive the tests;
  // literals do, and so does the namespace-level string letters.
  const char* wchars = "";
  const char* paralead = " \t";
  const char* locale = "C";
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failure would print the raw bytes of the struct instead of the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WordKeys : public ::testing::TestWithParam<Case> {};

// Runs one row. The locale is set before the Editor is built, and the modes are added after the
// text is loaded, so a VIEW row already has its text when the mode takes effect. The fill column,
// word list and paralead are globals written on every run, defaults included, so no row inherits
// them from the one before.
TEST_P(WordKeys, Run) {
  const Case& k = GetParam();
  use_locale(k.locale);
  Editor ed;
  load_marked(k.before);
  fillcol = k.fillcol;
  curbp->modes |= k.modes;
  setwlist(k.wchars);
  // The size bounds the copy into the global, and the "%s" keeps a percent sign in a row from
  // being read as a format.
  std::snprintf(paralead, sizeof paralead, "%s", k.paralead);
  ed.keys(k.keys);
  // EXPECT rather than ASSERT, so a wrong text still lets the kill and the message be checked.
  EXPECT_EQ(marked(), k.after);
  if (k.kill != "-") {
    EXPECT_EQ(currentkill(), k.kill);
  }
  if (k.msg != "-") {
    EXPECT_EQ(ed.msg(), k.msg);
  }
}

// The digits are separate keys and the string ends in a blank, so a command can be appended
// directly, as in big + "M-F".
const std::string big = "^U 2 1 4 7 4 8 3 6 4 7 ";  // a count of 2^31 - 1
// Sixty columns of unbroken text: with a blank and 11 more letters a line is exactly 72 columns
// wide, with 13 it is 74.
const std::string a60 = std::string(60, 'a');
// Used as a word list it leaves out digits and the underscore, so both then separate words.
const std::string letters = "abcdefghijklmnopqrstuvwxyz";

// Forward motion stops at the start of the next word, not at the end of the current one, and goes
// to the buffer's end when no word is left. A negative count reverses the direction: from inside
// "three", -2 goes first to the start of "three" and then to "two". A bare "^U -" counts as -1.
INSTANTIATE_TEST_SUITE_P(
    Motion,
    WordKeys,
    ::testing::Values(
        Case{"next_from_inside", "al|pha beta", "M-F", "alpha |beta"},
        Case{"next_two", "|one two three", "^U 2 M-F", "one two |three"},
        Case{"next_over_line_end", "foo|\n  bar", "M-F", "foo\n  |bar"},
        Case{"next_past_last_word", "one |two", "M-F", "one two[END]"},
        Case{"next_zero", "fo|o bar", "^U 0 M-F", "fo|o bar"},
        Case{"next_negative_goes_back", "one two th|ree", "^U - 2 M-F", "one |two three"},
        Case{"next_huge", "|one two", big + "M-F", "one two[END]"},
        Case{"next_user_set_splits_at_underscore", "|a_b c", "M-F", "a_|b c", "-", "-", 72, 0,
             letters.c_str()},
        Case{"next_builtin_underscore_in_word", "|a_b c", "M-F", "a_b |c"},
        Case{"next_user_set_digits_not_words", "|ab12cd ef", "M-F", "ab12|cd ef", "-", "-", 72, 0,
             letters.c_str()},
        Case{"next_latin1_letter_in_word", "|\xe9t\xe9 x", "M-F", "\xe9t\xe9 |x"},
        Case{"previous", "foo bar|", "M-B", "foo |bar"},
        Case{"previous_from_inside", "foo ba|r", "M-B", "foo |bar"},
        Case{"previous_over_line_end", "foo\n|  bar", "M-B", "|foo\n  bar"},
        Case{"previous_at_buffer_start", "fo|o", "M-B", "|foo"},
        Case{"previous_zero", "foo b|ar", "^U 0 M-B", "foo b|ar"},
        Case{"previous_negative_goes_forward", "|one two", "^U - M-B", "one |two"},
        Case{"previous_huge", "a b c|", big + "M-B", "|a b c"},
        Case{"motion_allowed_in_view", "|one two", "M-F", "one |two", "-", "-", 72, MD_VIEW}),
    [](const auto& pi) { return pi.param.name; });

// The change begins at the point, not at the word's start, so capitalizing "h|ELLO" gives "hEllo".
// The point ends right behind the last changed word. Unlike motion, a negative count does not turn
// round; it changes nothing.
INSTANTIATE_TEST_SUITE_P(
    CaseChange,
    WordKeys,
    ::testing::Values(Case{"upper", "|hello world", "M-U", "HELLO| world"},
                      Case{"upper_next_word_across_line", "ab|\ncd", "M-U", "ab\nCD|"},
                      Case{"upper_latin1", "|\xe9t\xe9", "M-U", "\xc9T\xc9|"},
                      Case{"lower_two", "|HeLLo World", "^U 2 M-L", "hello world|"},
                      Case{"capitalize_two", "|hELLO wORLD", "^U 2 M-C", "Hello World|"},
                      Case{"capitalize_from_inside", "h|ELLO", "M-C", "hEllo|"},
                      Case{"upper_zero", "|abc", "^U 0 M-U", "|abc"},
                      Case{"upper_negative", "|abc", "^U - M-U", "|abc"},
                      Case{"upper_huge", "|ab cd", big + "M-U", "AB CD[END]"}),
    [](const auto& pi) { return pi.param.name; });

// A positive count takes each word with the blanks and line ends up to the next word; zero takes
// the word alone. A forward count larger than the words ahead deletes nothing but leaves the point
// at the end, whereas a backward one takes everything to the buffer's start. Successive deletions
// share one kill kept in text order: M-D takes "bar ", then M-^H puts "foo " in front of it.
INSTANTIATE_TEST_SUITE_P(
    Delete,
    WordKeys,
    ::testing::Values(
        Case{"next_with_blanks", "|foo  bar", "M-D", "|bar", "foo  "},
        Case{"next_joins_line", "x |foo\n  bar", "M-D", "x |bar", "foo\n  "},
        Case{"next_two", "|a b c", "^U 2 M-D", "|c", "a b "},
        Case{"next_zero_word_only", "|foo  bar", "^U 0 M-D", "|  bar", "foo"},
        Case{"next_from_blank", "foo | bar", "M-D", "foo |", " bar"},
        // The last line's end is the buffer's end: nothing is taken past it.
        Case{"next_last_word", "a |foo", "M-D", "a |", "foo"},
        Case{"next_last_word_then_blanks", "a |foo  ", "M-D", "a |", "foo  "},
        Case{"next_no_word_ahead", "foo |  ", "M-D", "foo   [END]", ""},
        Case{"next_negative", "|foo", "^U - M-D", "|foo"},
        Case{"next_huge_deletes_nothing", "|a b", big + "M-D", "a b[END]", ""},
        Case{"previous", "foo bar|", "M-^H", "foo |", "bar"},
        Case{"previous_twice_one_kill", "foo bar|", "M-^H M-^H", "|", "foo bar"},
        Case{"previous_over_line_end", "foo\n  |", "M-^H", "|", "foo\n  "},
        Case{"previous_buffer_start_in_word", "fo|o", "M-^H", "|o", "fo"},
        Case{"previous_at_buffer_start", "|foo", "M-^H", "|foo"},
        Case{"previous_zero", "foo|", "^U 0 M-^H", "foo|"},
        Case{"previous_huge", "x\na b|", big + "M-^H", "|", "x\na b"},
        Case{"forward_then_back_one_kill", "foo |bar baz", "M-D M-^H", "|baz", "foo bar "},
        Case{"other_command_starts_new_kill", "foo bar|", "M-^H ^B M-^H", "| ", "foo"}),
    [](const auto& pi) { return pi.param.name; });

// The line breaks only when it is wider than the fill column: 60 + 1 + 11 = 72 stays, 60 + 1 + 13
// = 74 breaks. The break replaces the blank before the last word, and the typed blank goes in
// afterwards. With no blank to break at, the long word stays whole and the new line starts behind
// it.
INSTANTIATE_TEST_SUITE_P(
    Wrap,
    WordKeys,
    ::testing::Values(Case{"space_past_fill_column_moves_word", a60 + " bbbbbbbbbbbbb|", "SPC",
                           a60 + "\nbbbbbbbbbbbbb |", "-", "-", 72, MD_WRAP},
                      Case{"at_fill_column_no_wrap", a60 + " bbbbbbbbbbb|", "SPC",
                           a60 + " bbbbbbbbbbb |", "-", "-", 72, MD_WRAP},
                      Case{"point_inside_word_keeps_place", a60 + " bbbbbb|bbbbbbb", "SPC",
                           a60 + "\nbbbbbb |bbbbbbb", "-", "-", 60, MD_WRAP},
                      Case{"long_first_word_not_split", std::string(80, 'a') + "|", "SPC",
                           std::string(80, 'a') + "\n |", "-", "-", 72, MD_WRAP},
                      Case{"after_blank_breaks_there", a60 + " bbbbbbbbbbbbb |", "SPC",
                           a60 + " bbbbbbbbbbbbb\n |", "-", "-", 72, MD_WRAP},
                      Case{"no_wrap_without_mode", a60 + " bbbbbbbbbbbbb|", "SPC",
                           a60 + " bbbbbbbbbbbbb |"},
                      Case{"tab_counts_its_width", "\t\t\t\t\t\t\t\t\t aaaa|", "SPC",
                           "\t\t\t\t\t\t\t\t\t\naaaa |", "-", "-", 72, MD_WRAP}),
    [](const auto& pi) { return pi.param.name; });

// A line may fill the column exactly: "aaaa bbbbb" is 10 wide and stays, while adding " ccc" would
// make 14. A tab counts up to its stop, so in "aaaaaa", tab, "bb" the last word ends at column 10,
// past 8, and the break replaces the tab. The NUL row needs the s suffix on both texts, since a
// plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Fill,
    WordKeys,
    ::testing::Values(
        Case{"fillcol_10", "|aaaa bbbbb ccc", "M-Q", "|aaaa bbbbb\nccc", "-", "-", 10},
        Case{"long_word_stands_alone", "aa bbbbbbbbbbbbbbb cc|", "M-Q", "aa\nbbbbbbbbbbbbbbb\ncc|",
             "-", "-", 10},
        Case{"joins_lines_keeps_point", "one two th|ree\nfour five", "M-Q",
             "one two th|ree four five"},
        Case{"point_on_later_line", "one two\nth|ree four", "M-Q", "one two\nth|ree\nfour", "-",
             "-", 9},
        Case{"stops_at_empty_line", "a|aa\nbbb\n\nccc\nddd", "M-Q", "a|aa bbb\n\nccc\nddd"},
        Case{"last_paragraph_adds_no_line", "x\n\n|aaa\nbbb", "M-Q", "x\n\n|aaa bbb"},
        Case{"indented_line_starts_paragraph", "|aaa\n  bbb", "M-Q", "|aaa\n  bbb"},
        Case{"empty_paralead_keeps_blanks", "|aaa\n  bbb", "M-Q", "|aaa   bbb", "-", "-", 72, 0, "",
             ""},
        Case{"point_before_paragraph_stays", "|\naaa\nbbb", "M-Q", "|\naaa bbb"},
        Case{"point_after_paragraph_stays", "aaa\nbbb\n[END]", "M-Q", "aaa bbb\n[END]"},
        Case{"tab_to_column_8", "aaaaaa\tbb|", "M-Q", "aaaaaa\nbb|", "-", "-", 8},
        Case{"runs_of_blanks_stay", "a  |b\nc", "M-Q", "a  |b c"},
        Case{"carriage_return_is_text", "a\rb |c\nd", "M-Q", "a\rb |c d"},
        Case{"nul_is_text", "a\0b |c\nd"s, "M-Q", "a\0b |c d"s},
        Case{"no_words_nothing_to_do", "-|--\n***", "M-Q", "-|--\n***"},
        Case{"no_fill_column", "|aaa\nbbb", "M-Q", "|aaa\nbbb", "-", "No fill column set", 0},
        Case{"huge_count_fills_once", "|aaa\nbbb\n\nccc\nddd", big + "M-Q",
             "|aaa bbb\n\nccc\nddd"}),
    [](const auto& pi) { return pi.param.name; });

// The kill takes the empty line after a paragraph but stops before an indented line, which starts
// the next one. A last line is killed with a line end, hence "aaa\n" from a text ending in "aaa".
// With the point exactly at a paragraph's start, a negative count takes the one before. Counts
// that are too large kill what there is.
INSTANTIATE_TEST_SUITE_P(
    KillPara,
    WordKeys,
    ::testing::Values(
        Case{"with_blank_line_after", "aaa\nbbb\n\nc|cc\n\nddd", "M-^W", "aaa\nbbb\n\n|ddd",
             "ccc\n\n"},
        Case{"two_make_one_kill", "|aaa\n\nbbb\n\nccc", "^U 2 M-^W", "|ccc", "aaa\n\nbbb\n\n"},
        Case{"spares_next_text", "|aaa\n  bbb", "M-^W", "|  bbb", "aaa\n"},
        Case{"last_paragraph", "x\n\n|aaa", "M-^W", "x\n[END]", "aaa\n"},
        Case{"zero", "|aaa", "^U 0 M-^W", "|aaa"},
        // Backward: the paragraph at or before the point, then those before it.
        Case{"negative_one", "aaa\n\nbbb\n\nc|cc", "^U - M-^W", "aaa\n\nbbb\n[END]", "ccc\n"},
        Case{"negative_two_in_text_order", "aaa\n\nbbb\n\nc|cc", "^U - 2 M-^W", "aaa\n[END]",
             "bbb\n\nccc\n"},
        Case{"negative_between_takes_the_one_before", "aaa\n|\nbbb", "^U - M-^W", "|bbb",
             "aaa\n\n"},
        Case{"negative_at_start_of_paragraph", "aaa\n\n|bbb", "^U - M-^W", "|bbb", "aaa\n\n"},
        Case{"negative_none_before", "|aaa", "^U - M-^W", "|aaa"},
        Case{"negative_huge_stops_when_none_left", "aaa\n\nbbb\n\nc|cc",
             "^U - 2 1 4 7 4 8 3 6 4 7 M-^W", "[END]", "aaa\n\nbbb\n\nccc\n"},
        Case{"huge_stops_when_none_left", "|aaa\n\nbbb", big + "M-^W", "[END]", "aaa\n\nbbb\n"}),
    [](const auto& pi) { return pi.param.name; });

// A line end counts as a character: 7 + 1 + 5 = 13, and 13 / 3 words gives 4.33, so the average
// includes blanks and line ends. A region without words must report 0.00 rather than divide by
// zero. The mark may lie on either side of the point.
INSTANTIATE_TEST_SUITE_P(
    Count,
    WordKeys,
    ::testing::Values(Case{"region", "@one two\nthree|", "M-^C", "one two\nthree|", "-",
                           "Words 3 Chars 13 Lines 2 Avg chars/word 4.33"},
                      Case{"point_before_mark", "|one two@", "M-^C", "|one two", "-",
                           "Words 2 Chars 7 Lines 1 Avg chars/word 3.50"},
                      Case{"own_rule_not_wchars", "@a_b|", "M-^C", "a_b|", "-",
                           "Words 2 Chars 3 Lines 1 Avg chars/word 1.50", 72, 0, "_"},
                      Case{"no_words", "@...|", "M-^C", "...|", "-",
                           "Words 0 Chars 3 Lines 1 Avg chars/word 0.00"},
                      Case{"no_mark", "one|", "M-^C", "one|", "-", "No mark set in this window"}),
    [](const auto& pi) { return pi.param.name; });

// In UTF-8 the letters of every script are word characters, a combining
// mark goes with its letter, case changes touch ASCII only, kills take
// whole characters and filling counts display columns.
Case utf8(Case c) {
  // locale is the last member, so setting it here spares each row from spelling out all the
  // defaults before it.
  c.locale = "C.UTF-8";
  return c;
}

// Widths differ from byte counts here. Three accented pairs with two blanks are 14 bytes but 8
// columns, so they fit a fill column of 8. CJK characters take two columns: "ab " and three of
// them make 9 and stay within 10, a fourth makes 11 and wraps. The literal "\xff" "ab" is split
// because a and b would otherwise be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Utf8,
    WordKeys,
    ::testing::Values(
        utf8({"next_over_accented", "|d\xc3\xa9j\xc3\xa0 vu", "M-F", "d\xc3\xa9j\xc3\xa0 |vu"}),
        utf8({"previous_over_accented", "d\xc3\xa9j\xc3\xa0 |vu", "M-B", "|d\xc3\xa9j\xc3\xa0 vu"}),
        utf8({"marks_inside_word", "|e\xcc\x81te\xcc\x81 x", "M-F", "e\xcc\x81te\xcc\x81 |x"}),
        utf8({"cjk_word", "|\xe6\x97\xa5\xe6\x9c\xac, x", "M-F", "\xe6\x97\xa5\xe6\x9c\xac, |x"}),
        utf8({"emoji_no_word", "|\xf0\x9f\x98\x80 ab", "M-F", "\xf0\x9f\x98\x80 |ab"}),
        utf8({"invalid_byte_no_word", "|\xff" "ab", "M-F", "\xff|ab"}),
        utf8({"upper_ascii_only", "|d\xc3\xa9j\xc3\xa0 vu", "M-U", "D\xc3\xa9J\xc3\xa0| vu"}),
        utf8({"lower_ascii_only", "|\xc3\x89T\xc3\x89", "M-L", "\xc3\x89t\xc3\x89|"}),
        utf8({"delete_next", "|d\xc3\xa9j\xc3\xa0 vu", "M-D", "|vu", "d\xc3\xa9j\xc3\xa0 "}),
        utf8({"delete_previous", "d\xc3\xa9j\xc3\xa0 vu|", "M-^H", "d\xc3\xa9j\xc3\xa0 |", "vu"}),
        utf8({"delete_previous_wide", "\xe6\x97\xa5 \xe6\x9c\xac\xe8\xaa\x9e |x", "M-^H", "\xe6\x97\xa5 |x",
              "\xe6\x9c\xac\xe8\xaa\x9e "}),
        utf8({"fill_by_columns", "|\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", "M-Q",
              "|\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9", "-", "-", 8}),
        utf8({"fill_wide_by_columns", "\xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5|\xe6\x9c\xac",
              "M-Q", "\xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac\n\xe6\x97\xa5|\xe6\x9c\xac", "-", "-", 9}),
        utf8({"wrap_by_columns", "ab \xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5|", "SPC",
              "ab \xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5 |", "-", "-", 10, MD_WRAP}),
        utf8({"wrap_past_columns", "ab \xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac|", "SPC",
              "ab\n\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac |", "-", "-", 10, MD_WRAP}),
        utf8({"count_characters", "@d\xc3\xa9j\xc3\xa0 vu|", "M-^C", "d\xc3\xa9j\xc3\xa0 vu|", "-",
              "Words 2 Chars 7 Lines 1 Avg chars/word 3.50"})),
    [](const auto& pi) { return pi.param.name; });

// Every changing command refuses in VIEW mode and leaves the text alone.
INSTANTIATE_TEST_SUITE_P(
    View,
    WordKeys,
    ::testing::Values(
        Case{"upper", "|ab cd", "M-U", "|ab cd", "-", "[Key illegal in VIEW mode]", 72, MD_VIEW},
        Case{"lower", "|AB", "M-L", "|AB", "-", "[Key illegal in VIEW mode]", 72, MD_VIEW},
        Case{"capitalize", "|ab", "M-C", "|ab", "-", "[Key illegal in VIEW mode]", 72, MD_VIEW},
        Case{"delete_next", "|ab cd", "M-D", "|ab cd", "-", "[Key illegal in VIEW mode]", 72,
             MD_VIEW},
        Case{"delete_previous", "ab|", "M-^H", "ab|", "-", "[Key illegal in VIEW mode]", 72,
             MD_VIEW},
        Case{"fill", "|aa\nbb", "M-Q", "|aa\nbb", "-", "[Key illegal in VIEW mode]", 72, MD_VIEW},
        Case{"kill_paragraph", "|aa\nbb", "M-^W", "|aa\nbb", "-", "[Key illegal in VIEW mode]", 72,
             MD_VIEW}),
    [](const auto& pi) { return pi.param.name; });

TEST(WordList, SetAndRead) {
  Editor ed;
  // Room for each of the 255 nonzero byte values once and the closing NUL.
  char buf[256];
  EXPECT_STREQ(getwlist(buf), "");
  // Given out of order on purpose: the list reads back in byte order.
  setwlist("zay\xe9");
  EXPECT_TRUE(wlflag);
  EXPECT_STREQ(getwlist(buf), "ayz\xe9");
  setwlist("");
  EXPECT_FALSE(wlflag);
  EXPECT_STREQ(getwlist(buf), "");
  // Off again: the built-in rule is back.
  load_marked("|a_b c");
  ed.keys("M-F");
  EXPECT_EQ(marked(), "a_b |c");
}

// The statuses that a macro would see; end-of-word has no key.
TEST(WordStatus, MotionAtTheEnds) {
  // The calls below form one chain, each starting where the previous one left the point.
  Editor ed;
  load_marked("x |foo bar");
  EXPECT_EQ(endword(FALSE, 1), TRUE);
  EXPECT_EQ(marked(), "x foo| bar");
  EXPECT_EQ(endword(TRUE, -1), TRUE);  // back to the word's start
  EXPECT_EQ(marked(), "x |foo bar");
  // Running out of words still moves the point to the end, but the status is FALSE.
  EXPECT_EQ(endword(TRUE, INT32_MAX), FALSE);
  EXPECT_EQ(marked(), "x foo bar[END]");
  EXPECT_EQ(forwword(FALSE, 1), FALSE);
  // The negative of INT32_MIN does not fit in 32 bits, so this also covers the negation. The point
  // is already at the end, so there is nowhere to go.
  EXPECT_EQ(backword(TRUE, INT32_MIN), FALSE);  // negated, it runs forward
  // Reaching the buffer's start inside the first word is a failed move.
  EXPECT_EQ(backword(TRUE, INT32_MAX), FALSE);
  EXPECT_EQ(marked(), "|x foo bar");
  EXPECT_EQ(backword(FALSE, 1), FALSE);
  // At the buffer's start there is nothing to wrap, and no paragraph before the point to kill. A
  // zero count, by contrast, succeeds without doing anything; the last check confirms the text is
  // unchanged.
  EXPECT_EQ(wrapword(FALSE, 1), FALSE);
  EXPECT_EQ(killpara(TRUE, -1), FALSE);
  EXPECT_EQ(killpara(TRUE, 0), TRUE);
  EXPECT_EQ(marked(), "|x foo bar");
}

TEST(Wrap, ResetsSidewaysScroll) {
  Editor ed;
  load_marked("aaa bbb|");
  curwp->firstcol = 5;
  // Cleared so that the flags seen below can only come from wrapword.
  curwp->flags = 0;
  EXPECT_EQ(wrapword(FALSE, 1), TRUE);
  EXPECT_EQ(marked(), "aaa\nbbb|");
  EXPECT_EQ(curwp->firstcol, 0);
  // The mask ignores other flags; these three must all be set.
  EXPECT_EQ(curwp->flags & (WF_MOVE | WF_HARD | WF_MODE), WF_MOVE | WF_HARD | WF_MODE);
}

TEST(Fill, MarksOnRemovedLinesGoToItsStart) {
  Editor ed;
  load_marked("x\n\n|aaa\nbbb\nccc\n\nzzz");
  curwp->markline[3] = nth(4);  // on "bbb"
  curwp->markoff[3] = 2;
  curwp->markline[4] = nth(7);  // on "zzz", after the paragraph
  curwp->markoff[4] = 1;
  ed.keys("M-Q");
  EXPECT_EQ(marked(), "x\n\n|aaa bbb ccc\n\nzzz");
  EXPECT_EQ(curwp->markline[3], nth(3));  // the start of the paragraph
  EXPECT_EQ(curwp->markoff[3], 0);
  EXPECT_EQ(curwp->markline[4], nth(5));
  EXPECT_EQ(curwp->markoff[4], 1);
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
}

// The point starts inside the second line, so the kill must reach back to "aaa" and take the empty
// line too for the yank to rebuild the text. The point ends behind the yanked text.
TEST(KillPara, YankRestoresIt) {
  Editor ed;
  load_marked("aaa\nb|bb\nccc\n\nddd");
  ed.keys("M-^W ^Y");
  EXPECT_EQ(marked(), "aaa\nbbb\nccc\n\n|ddd");
}

}  // namespace
