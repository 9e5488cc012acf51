// Text editing commands through their keys, their counts at the extremes,
// the column routines, modes and colours, the position report and messages.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "marked.h"
#include "random.h"

namespace {

// ---------------------------------------------------------------- keys

struct KeyCase {
  // Becomes the last part of the test's name through the generator given to
  // INSTANTIATE_TEST_SUITE_P, so it must be unique within the table and made of letters, digits
  // and underscores.
  const char* name;
  // Buffer text with the position written into it: | is point, @ is the mark, and [END] puts point
  // on the buffer's header line, past the last line. So "ab|" and "ab[END]" are different places.
  const char* before;
  // Key names parted by blanks. ^U opens a numeric argument, and its minus sign and digits are
  // keys of their own, so 21 would be written "^U 2 1".
  const char* keys;
  const char* after;
};

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of KeyCase. Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class EditKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditKeys, GiveTextAndPoint) {
  const KeyCase& c = GetParam();
  // The editor has to exist before load_marked, which fills the current buffer, and it lives to
  // the end of the test because marked() reads the same buffer back.
  Editor ed;
  load_marked(c.before);
  ed.keys(c.keys);
  EXPECT_EQ(marked(), c.after);
}

// Counts that overshoot differ by command. Backward, ^U 5 DEL with four characters before point
// keeps the text and moves point to the start; forward, ^U 9 ^D deletes what there is up to the
// end. A count to ^K means lines: ^U - 1 with point after the e of "ef" takes that e, the line
// "cd" above and its line end. Asking ^K for more lines than there are changes nothing. TAB with a
// count sets the soft tab width and inserts nothing, so those cases press TAB again to see the
// effect.
constexpr KeyCase key_cases[] = {
    {"del_prev",                    "ab|c",            "DEL",         "a|c"},
    {"del_prev_ctrl_h",             "ab|c",            "^H",          "a|c"},
    {"del_prev_joins_lines",        "ab\n|cd",         "DEL",         "ab|cd"},
    {"del_prev_at_buffer_start",    "|ab",             "DEL",         "|ab"},
    {"del_prev_count",              "abc|d",           "^U 2 DEL",    "a|d"},
    {"del_prev_negative_forward",   "a|bcd",           "^U - 2 DEL",  "a|d"},
    {"del_prev_past_start",         "ab\nc|d",         "^U 5 DEL",    "|ab\ncd"},
    {"del_next",                    "a|bc",            "^D",          "a|c"},
    {"del_next_joins_lines",        "ab|\ncd",         "^D",          "ab|cd"},
    {"del_next_count",              "a|bcd",           "^U 2 ^D",     "a|d"},
    {"del_next_negative_backward",  "abc|d",           "^U - 2 ^D",   "a|d"},
    {"del_next_at_buffer_end",      "ab[END]",         "^D",          "ab[END]"},
    {"del_next_past_end",           "a|b\ncd",         "^U 9 ^D",     "a|"},
    {"kill_rest_of_line",           "a|bc\nde",        "^K",          "a|\nde"},
    {"kill_at_line_end_joins",      "abc|\nde",        "^K",          "abc|de"},
    {"kill_twice_yank_restores",    "a|bc\nde",        "^K ^K ^Y",    "abc\n|de"},
    {"kill_zero_to_line_start",     "ab|c",            "^U 0 ^K",     "|c"},
    {"kill_two_last_but_one",       "x\na|b\ncd",      "^U 2 ^K",     "x\na|"},
    {"kill_two_on_last_line_fails", "x\na|b",          "^U 2 ^K",     "x\na|b"},
    {"kill_negative",               "ab\ncd\ne|f",     "^U - 1 ^K",   "ab\n|f"},
    {"kill_negative_past_start",    "ab\nc|d",         "^U - 2 ^K",   "ab\nc|d"},
    {"kill_in_empty_buffer",        "[END]",           "^K",          "[END]"},
    {"twiddle_inside",              "a|bc",            "^T",          "b|ac"},
    {"twiddle_at_end",              "ab|",             "^T",          "ba|"},
    {"twiddle_at_start_fails",      "|ab",             "^T",          "|ab"},
    {"twiddle_one_char_fails",      "a|",              "^T",          "a|"},
    {"twiddle_at_buffer_end",       "ab[END]",         "^T",          "ab[END]"},
    {"quote_control",               "a|",              "^Q ^X",       "a\x18|"},
    {"quote_control_three",         "|",               "^U 3 ^Q ^X",  "\x18\x18\x18|"},
    {"quote_abort_key",             "|",               "^^ ^G",       "\x07|"},
    {"quote_return",                "a|b",             "^Q RET",      "a\r|b"},
    {"quote_function_key",          "|",               "^Q FNP",      "FNP|"},
    {"quote_function_key_twice",    "|",               "^U 2 ^Q FNP", "FNPFNP|"},
    {"quote_zero",                  "a|",              "^U 0 ^Q b",   "a|"},
    {"quote_negative_takes_key",    "a|",              "^U - ^Q b",   "a|"},
    {"tab_hard",                    "ab|",             "TAB",         "ab\t|"},
    {"tab_soft_to_next_stop",       "abcdef|",         "^U 4 TAB TAB", "abcdef  |"},
    {"tab_soft_at_a_stop",          "abcd|",           "^U 4 TAB TAB", "abcd    |"},
    {"tab_soft_off_again",          "ab|",             "^U 4 TAB ^U 0 TAB TAB", "ab\t|"},
    {"tab_negative",                "ab|",             "^U - TAB",    "ab|"},
    {"open_line",                   "ab|cd",           "^O",          "ab|\ncd"},
    {"open_line_count",             "ab|cd",           "^U 2 ^O",     "ab|\n\ncd"},
    {"open_line_zero",              "ab|cd",           "^U 0 ^O",     "ab|cd"},
    {"newline",                     "ab|cd",           "RET",         "ab\n|cd"},
    {"newline_count",               "ab|",             "^U 3 RET",    "ab\n\n\n|"},
    {"newline_at_buffer_end",       "ab[END]",         "RET",         "ab\n[END]"},
    {"indent_ten_spaces",           "          x|",    "^J",          "          x\n\t  |"},
    {"indent_tab_three_spaces",     "\t   x|",         "^J",          "\t   x\n\t   |"},
    {"indent_whole_line_measured",  "  a|b",           "^J",          "  a\n  |b"},
    {"indent_twice",                " a|",             "^U 2 ^J",     " a\n \n |"},
    {"indent_unindented",           "ab|",             "^J",          "ab\n|"},
    {"deblank_below_text",          "a|\n\n\n\nb",     "^X^O",        "a\n|b"},
    {"deblank_inside_run",          "a\n\n|\n\nb",     "^X^O",        "a\n|b"},
    {"deblank_run_at_top",          "\n|\nx",          "^X^O",        "\n|x"},
    {"deblank_nothing",             "a|\nb",           "^X^O",        "a|\nb"},
    {"deblank_at_buffer_end",       "a\n\n[END]",      "^X^O",        "a[END]"},
    {"trim_region",                 "@ab  \ncd\t \n|ef", "^X^T",      "ab\ncd\n|ef"},
    {"trim_region_point_first",     "a | \nb \n@c",    "^X^T",        "a \nb \nc|"},
    {"trim_keeps_blanks_before_point", "ab |  \nx",    "^U 1 ^X^T",   "ab \nx|"},
    {"trim_upwards",                "a \nb \n|c ",     "^U - 2 ^X^T", "|a \nb\nc"},
    {"trim_without_mark",           "a \n|b ",         "^X^T",        "a \n|b "},
    {"entab_full_stop",             "        x",       "^U 1 ^X^E",   "\tx[END]"},
    {"entab_single_space_stays",    "abcdefg x",       "^U 1 ^X^E",   "abcdefg x[END]"},
    {"entab_trailing_run_stays",    "ab      ",        "^U 1 ^X^E",   "ab      [END]"},
    {"entab_tab_in_run",            "    \tx",         "^U 1 ^X^E",   "\tx[END]"},
    {"entab_keeps_tab",             "a\t b",           "^U 1 ^X^E",   "a\t b[END]"},
    {"entab_region",                "@        a\n        b\n|c", "^X^E", "\ta\n\tb\n|c"},
    {"detab_one",                   "a\tb",            "^U 1 ^X^D",   "a       b[END]"},
    {"detab_two",                   "\t\tx",           "^U 1 ^X^D",   "                x[END]"},
    {"detab_region",                "@a\tb\n\tc\n|d",  "^X^D",        "a       b\n        c\n|d"},
    {"detab_upwards",               "a\tb\n|\tc",      "^U - 2 ^X^D", "|a       b\n        c"},
};

// The suite is registered as Random/EditKeys, and the lambda names the cases after their table
// entry instead of their index. Googletest stops the whole program if two cases of a suite get the
// same name.
INSTANTIATE_TEST_SUITE_P(Random, EditKeys, ::testing::ValuesIn(key_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

// Deletions with an argument gather into one kill that reads in text
// order, whichever way each of them went.
struct KillRunCase {
  const char* name;
  const char* before;
  const char* keys;
  const char* after;
  // The text of the current kill after the keys have run, line ends included as \n.
  const char* kill;
};

void PrintTo(const KillRunCase& c, std::ostream* os) { *os << c.name; }

class KillRuns : public ::testing::TestWithParam<KillRunCase> {};

TEST_P(KillRuns, ReadInTextOrder) {
  const KillRunCase& c = GetParam();
  Editor ed;
  load_marked(c.before);
  ed.keys(c.keys);
  EXPECT_EQ(marked(), c.after);
  std::string kill;
  // The kill is handed over one character at a time as an int, so it is collected here into a
  // string that can be compared in one go.
  kill_each([&kill](int ch) { kill += static_cast<char>(ch); });
  EXPECT_EQ(kill, c.kill);
}

// A backward deletion goes in front of what is already gathered and a forward one behind it. With
// "ab|cd", ^U 2 ^D gathers "cd", then ^U 1 DEL puts "b" in front, which gives "bcd". In the case
// over a line end, the first two characters taken are "b" and the line end, and "a" then joins in
// front of them.
constexpr KillRunCase kill_runs[] = {
    {"backward_one_at_a_time", "xabc|", "^U 1 DEL ^U 1 DEL ^U 1 DEL", "x|",      "abc"},
    {"backward_then_yank",     "abc|",  "^U 1 DEL ^U 1 DEL ^U 1 DEL ^Y", "abc|", "abc"},
    {"forward_then_backward",  "ab|cd", "^U 2 ^D ^U 1 DEL",           "a|",      "bcd"},
    {"backward_then_forward",  "ab|cd", "^U 1 DEL ^U 1 ^D",           "a|d",     "bc"},
    {"backward_over_line_end", "a\nb|c", "^U 2 DEL ^U 1 DEL",          "|c",      "a\nb"},
    {"backward_then_kill_line", "ab|cd", "^U 2 DEL ^K",               "|",       "abcd"},
};

INSTANTIATE_TEST_SUITE_P(Random, KillRuns, ::testing::ValuesIn(kill_runs),
                         [](const auto& pi) { return std::string(pi.param.name); });

// Written with TEST, so it lands in the suite EditKeys and not in Random/EditKeys with the table's
// cases; a filter on one of these names does not pick up the other.
TEST(EditKeys, DetabFollowsHardTab) {
  Editor ed;
  ASSERT_EQ(sethardtab(4), TRUE);
  // With stops at every fourth column the tab after a fills columns 1 to 3 and becomes three
  // spaces, and the two leading tabs become eight. The count of 2 covers both lines and leaves
  // point past the second.
  load_marked("a\tb\n\t\tc");
  ed.keys("^U 2 ^X^D");
  EXPECT_EQ(marked(), "a   b\n        c[END]");
}

TEST(EditKeys, AnotherCommandStartsANewKill) {
  Editor ed;
  load_marked("a|bc\nde");
  // The first ^K takes "bc", ^F crosses the line end, and the second ^K takes "de" as a kill of
  // its own. Had the two run together, the yank would bring back both.
  ed.keys("^K ^F ^K ^Y");  // the motion between the kills parts them
  EXPECT_EQ(marked(), "a\nde|");
  ed.keys("M-Y");  // the kill before
  EXPECT_EQ(marked(), "a\nbc|");
}

// ---------------------------------------------------------------- counts

struct CountCase {
  const char* name;
  const char* before;
  // The command is called as a function, with no key dispatch in between, so that its return value
  // can be checked and INT_MIN can be passed as it is.
  Command fn;
  int n;
  const char* after;
  // What the command returns. A FALSE does not mean the text is untouched: forwdel with a huge
  // count fails, yet has deleted up to the end of the buffer.
  int status;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class EditCounts : public ::testing::TestWithParam<CountCase> {};

// Called with an argument, as a typed count gives it.
TEST_P(EditCounts, GiveTheirResultAndStop) {
  const CountCase& c = GetParam();
  Editor ed;
  load_marked(c.before);
  // TRUE says that an argument was given, which matters to commands that act differently without
  // one, such as tab.
  EXPECT_EQ(c.fn(TRUE, c.n), c.status);
  EXPECT_EQ(marked(), c.after);
}

// Its negative still fits in an int, so -BIG is a valid count that a command may negate again.
constexpr int BIG = INT_MAX;
// Kept apart from -BIG because it has no positive counterpart: negating INT_MIN overflows, which
// is undefined behaviour. Commands that turn a negative count round need a case for it.
constexpr int MOST_NEGATIVE = INT_MIN;

// Three ways to meet a count that is too large can be seen here. Commands that add line breaks
// (openline, newline, indent) refuse it and leave the text alone, and so does killtext when the
// lines run out. The line commands trim, entab and detab stop at the edge of the buffer and still
// return TRUE. The tab cases with a count leave the text alone too, since the count is taken as a
// width: 0 and BIG are accepted, -1 is refused.
constexpr CountCase count_cases[] = {
    {"backdel_zero",          "ab|c",          backdel,  0,              "ab|c",        TRUE},
    {"backdel_big",           "ab\nc|d",       backdel,  BIG,            "|ab\ncd",     FALSE},
    {"backdel_most_negative", "a|bc\nd",       backdel,  MOST_NEGATIVE,  "a|",          FALSE},
    {"forwdel_zero",          "ab|c",          forwdel,  0,              "ab|c",        TRUE},
    {"forwdel_big",           "a|bc\nd",       forwdel,  BIG,            "a|",          FALSE},
    {"forwdel_big_at_end",    "ab|",           forwdel,  BIG,            "ab|",         FALSE},
    {"forwdel_minus_big",     "ab\nc|d",       forwdel,  -BIG,           "|ab\ncd",     FALSE},
    {"killtext_big",          "a|b\nc",        killtext, BIG,            "a|b\nc",      FALSE},
    {"killtext_minus_big",    "a\nb|c",        killtext, -BIG,           "a\nb|c",      FALSE},
    {"killtext_most_negative", "a\nb|c",       killtext, MOST_NEGATIVE,  "a\nb|c",      FALSE},
    {"twiddle_ignores_count", "a|bc",          twiddle,  BIG,            "b|ac",        TRUE},
    {"twiddle_fails",         "|abc",          twiddle,  -1,             "|abc",        FALSE},
    {"tab_zero",              "a|",            tab,      0,              "a|",          TRUE},
    {"tab_negative",          "a|",            tab,      -1,             "a|",          FALSE},
    {"tab_big",               "a|",            tab,      BIG,            "a|",          TRUE},
    {"openline_zero",         "a|b",           openline, 0,              "a|b",         TRUE},
    {"openline_negative",     "a|b",           openline, -1,             "a|b",         FALSE},
    {"openline_big",          "a|b",           openline, BIG,            "a|b",         FALSE},
    {"newline_zero",          "a|b",           newline,  0,              "a|b",         TRUE},
    {"newline_negative",      "a|b",           newline,  -1,             "a|b",         FALSE},
    {"newline_big",           "a|b",           newline,  BIG,            "a|b",         FALSE},
    {"indent_zero",           " a|b",          indent,   0,              " a|b",        TRUE},
    {"indent_negative",       " a|b",          indent,   -1,             " a|b",        FALSE},
    {"indent_big",            " a|b",          indent,   BIG,            " a|b",        FALSE},
    {"deblank_ignores_count", "a|\n\nb",       deblank,  -5,             "a\n|b",       TRUE},
    {"trim_zero",             "|a \nb ",       trim,     0,              "|a \nb ",     TRUE},
    {"trim_big",              "|a \nb \nc ",   trim,     BIG,            "a\nb\nc[END]", TRUE},
    {"trim_minus_big",        "a \nb \n|c ",   trim,     -BIG,           "|a\nb\nc",    TRUE},
    {"trim_most_negative",    "a \n|b ",       trim,     MOST_NEGATIVE,  "|a\nb",       TRUE},
    {"entab_big",             "|        a\n        b", entab, BIG,     "\ta\n\tb[END]", TRUE},
    {"entab_minus_big",       "        a\n|        b", entab, -BIG,    "|\ta\n\tb",   TRUE},
    {"detab_big",             "|\ta\n\tb",     detab,    BIG,            "        a\n        b[END]", TRUE},
    {"detab_minus_big",       "\ta\n|\tb",     detab,    -BIG,           "|        a\n        b", TRUE},
};

INSTANTIATE_TEST_SUITE_P(Random, EditCounts, ::testing::ValuesIn(count_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(EditCounts, HugeLineBreakCountIsRefusedAtOnce) {
  Editor ed;
  load_marked("a|b");
  EXPECT_EQ(newline(TRUE, BIG), FALSE);
  EXPECT_STREQ(lastmesg, "%Out of memory");
  // The clear flag shows that the buffer was not even marked as changed, which the unchanged text
  // alone would not prove.
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
}

TEST(EditCounts, SoftTabTakesAnyCount) {
  Editor ed;
  // The digits spell 2147483647, which is INT_MAX, so the argument has to be built up digit by
  // digit to the top of the int range without overflowing.
  ed.keys("^U 2 1 4 7 4 8 3 6 4 7 TAB");
  EXPECT_EQ(stabsize, BIG);
  ed.keys("^U 0 TAB");
  EXPECT_EQ(stabsize, 0);
}

// Commands that read a key or a reply take their count from the keyboard.
struct TypedCountCase {
  const char* name;
  const char* before;
  const char* keys;
  const char* after;
  // The message line once the keys have run; an empty string means that no message may be left
  // there.
  const char* msg;
};

void PrintTo(const TypedCountCase& c, std::ostream* os) { *os << c.name; }

class TypedCounts : public ::testing::TestWithParam<TypedCountCase> {};

TEST_P(TypedCounts, GiveTheirResultAndStop) {
  const TypedCountCase& c = GetParam();
  Editor ed;
  // Both string commands get their keys here for the length of a case, so the table can use either
  // one without leaning on the default key bindings.
  bindkey("^X^Y", istring);
  bindkey("^X^Q", ovstring);
  load_marked(c.before);
  ed.keys(c.keys);
  EXPECT_EQ(marked(), c.after);
  EXPECT_EQ(ed.msg(), c.msg);
}

// A macro and not a constant, because adjacent string literals are joined by the compiler only if
// they are literals. The blank at the end keeps the last digit apart from the key name that
// follows.
#define MAXCOUNT "^U 2 1 4 7 4 8 3 6 4 7 "

// The sign of the count is ignored by both string commands: ^U - 2 with "xy" inserts "xyxy". RET
// within the string stands for a line break, and ESC ends the string. When overwriting, a line
// break is inserted without using up a character: on "a|bcd", the string x, RET, y replaces b and
// c, with the break in between, and leaves d. The huge counts must fail before the text is
// touched, and the message tells which limit was met.
constexpr TypedCountCase typed_cases[] = {
    {"quote_big",           "a|",   MAXCOUNT "^Q b",             "a|",   "%Line too long"},
    {"quote_name_big",      "a|",   MAXCOUNT "^Q FNP",           "a|",   "%Can not insert string"},
    {"istring_once",        "a|b",  "^X^Y x y ESC",              "axy|b", ""},
    {"istring_zero",        "a|b",  "^U 0 ^X^Y x y ESC",         "a|b",  ""},
    {"istring_negative",    "a|b",  "^U - 2 ^X^Y x y ESC",       "axyxy|b", ""},
    {"istring_line_breaks", "a|b",  "^U 2 ^X^Y x RET ESC",       "ax\nx\n|b", ""},
    {"istring_big",         "a|",   MAXCOUNT "^X^Y x ESC",       "a|",   "%Can not insert string"},
    {"istring_big_pair",    "a|",   MAXCOUNT "^X^Y x y ESC",     "a|",   "%Can not insert string"},
    {"istring_big_breaks",  "a|",   MAXCOUNT "^X^Y RET ESC",     "a|",   "%Out of memory"},
    {"istring_empty",       "a|",   "^X^Y ESC",                  "a|",   ""},
    {"ovstring_once",       "a|bcd", "^X^Q x y ESC",             "axy|d", ""},
    {"ovstring_past_end",   "a|b",  "^U 3 ^X^Q x y ESC",         "axyxyxy|", ""},
    {"ovstring_line_break", "a|bcd\nef", "^X^Q x RET y ESC",     "ax\ny|d\nef", ""},
    {"ovstring_negative",   "|abcd", "^U - 2 ^X^Q x ESC",        "xx|cd", ""},
    {"ovstring_big",        "a|b",  MAXCOUNT "^X^Q x y ESC",     "a|b",  "%Out of memory while overwriting"},
    {"ovstring_big_breaks", "a|b",  MAXCOUNT "^X^Q RET ESC",     "a|b",  "%Out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Random, TypedCounts, ::testing::ValuesIn(typed_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(TypedCounts, OverwriteKeepsTabUntilItsLastColumn) {
  Editor ed;
  bindkey("^X^Q", ovstring);
  // The letters a to g are put in before the tab, which shrinks from eight columns to one as they
  // push it along. At offset 7 the h replaces it. The z is at column 8 before and after, which is
  // the point of treating tabs this way.
  load_marked("|\tz");
  // The tab is one column wide only at offset 7.
  ed.keys("^X^Q a b c d e f g h ESC");
  EXPECT_EQ(marked(), "abcdefgh|z");
}

TEST(TypedCounts, LargeInsertIsQuick) {
  Editor ed;
  bindkey("^X^Y", istring);
  load_marked("|");
  ed.keys("^U 1 0 0 0 0 0 0 ^X^Y a b c ESC");  // three million characters, at once
  // An assertion that ends the test on failure, because the check of the last three bytes below
  // would read outside the text of a shorter line.
  ASSERT_EQ(llength(curwp->dotline), 3000000);
  EXPECT_EQ(curwp->dotoff, 3000000);
  // The line's text is taken by offset and length, with no reliance on a terminating null byte.
  // The last three bytes must be one whole copy of the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ltext(curwp->dotline)) + 2999997, 3), "abc");
}

// ---------------------------------------------------------------- columns

TEST(Columns, FollowTheDisplayWidths) {
  Editor ed;
  load_marked("a\tb\x01\x7f\xe9|c");
  // The column runs 1, 8, 9, 11, 13, 14: the control characters take two columns each, as they are
  // shown with a caret, and the byte 0xE9 takes one.
  EXPECT_EQ(getccol(FALSE), 14);  // a, tab to 8, b, ^A, ^?, é
  // The second argument is an offset in the line, not a column: the two characters before offset 2
  // are the a and the tab, which end at column 8.
  EXPECT_EQ(findcol(curwp->dotline, 2), 8);
  EXPECT_EQ(findcol(curwp->dotline, 99), 15);  // past the end: the end column
  load_marked(" \t x|");
  // With TRUE the count stops at the first character that is not blank. The space gives 1, the tab
  // 8, the next space 9, and the x is left out although point is behind it.
  EXPECT_EQ(getccol(TRUE), 9);
  EXPECT_EQ(setccol(5), TRUE);  // inside the tab: the tab's end
  EXPECT_EQ(curwp->dotoff, 2);
  // The line is 10 columns wide, so column 50 cannot be reached. The call fails but still moves
  // point, to the end of the line at offset 4.
  EXPECT_EQ(setccol(50), FALSE);
  EXPECT_EQ(curwp->dotoff, 4);
  EXPECT_EQ(setccol(0), TRUE);
  EXPECT_EQ(curwp->dotoff, 0);
}

TEST(Columns, LineNumbers) {
  Editor ed;
  load_marked("a\nb\nc");
  // The lines form a ring closed by the header, which holds no text of its own, so the line after
  // the header is the first of the buffer.
  Line* first = lforw(curbp->header);
  EXPECT_EQ(getlinenum(curbp, first), 1);
  EXPECT_EQ(getlinenum(curbp, lforw(lforw(first))), 3);
  // The header counts as the line after the last, here 4 for three lines. This is the number the
  // position report gives when point is at the end of the buffer.
  EXPECT_EQ(getlinenum(curbp, curbp->header), 4);
}

TEST(Columns, TabSizesStayInRange) {
  Editor ed;
  // The values just outside the accepted range of 1 to 256 and the extremes of int. A refused size
  // must leave the old one in force, so tabsize is checked again after each call.
  for (int bad : {0, -1, 257, INT_MIN, INT_MAX}) {
    EXPECT_EQ(sethardtab(bad), FALSE) << bad;
    EXPECT_EQ(tabsize, 8);
  }
  EXPECT_EQ(sethardtab(1), TRUE);
  EXPECT_EQ(sethardtab(256), TRUE);
  EXPECT_EQ(tabsize, 256);
  load_marked("\tx|");
  // The tab reaches the first stop at column 256 and the x adds one.
  EXPECT_EQ(getccol(FALSE), 257);
  // Unlike the hard tab size, a negative soft tab size is not refused but stored as 0, which means
  // that soft tabs are off.
  setsofttab(-3);
  EXPECT_EQ(stabsize, 0);
  setsofttab(3);
  EXPECT_EQ(stabsize, 3);
}

TEST(Columns, EntabWithTabSizeOne) {
  Editor ed;
  ASSERT_EQ(sethardtab(1), TRUE);
  // At size one the tab is a single column wide, so the run before the x measures three columns
  // and comes back as three spaces, the tab among them replaced.
  load_marked("  \tx");
  ed.keys("^U 1 ^X^E");
  EXPECT_EQ(marked(), "   x[END]");  // nothing is long enough to become a tab
}

// ---------------------------------------------------------------- newline

int wrapcalls = 0;
// Takes the place of the wrapping command and leaves the text alone, so the test sees whether it
// was called and nothing else. The counter is not reset between the steps, so the numbers expected
// below are running totals.
int countwrap(int, int) {
  ++wrapcalls;
  return TRUE;
}

TEST(Newline, RunsTheWrapHookPastTheFillColumn) {
  Editor ed;
  // Set after the editor is up and before the first RET, since newline calls whatever command this
  // entry holds at that moment.
  wraphook = {0, KB_COMMAND, countwrap, nullptr};
  fillcol = 3;
  load_marked("abc|");
  curbp->modes |= MD_WRAP;
  ed.keys("RET");
  EXPECT_EQ(wrapcalls, 0);  // column 3 is not past 3
  // The wrap mode set above has to outlast this load: it is not set again, yet the hook is
  // expected to run.
  load_marked("abcd|");
  ed.keys("RET");
  EXPECT_EQ(wrapcalls, 1);
  EXPECT_EQ(marked(), "abcd\n|");
  // With the mode off, the same line past the fill column no longer calls the hook, so the total
  // stays at 1.
  curbp->modes &= ~MD_WRAP;
  load_marked("abcd|");
  ed.keys("RET");
  EXPECT_EQ(wrapcalls, 1);
}

TEST(ViewMode, RefusesEveryEdit) {
  Editor ed;
  bindkey("^X^Y", istring);
  for (const char* keys : {"DEL", "^D", "^K", "^T", "^Q x", "TAB", "^O", "RET", "^J", "^X^O",
                           "^U 1 ^X^T", "^U 1 ^X^E", "^U 1 ^X^D", "^X^Y z ESC"}) {
    // The text goes in while the buffer can still be written, and view mode follows. It has a tab,
    // a trailing blank and an empty line, so that the commands that tidy such things have
    // something to refuse.
    load_marked(" a\t|b \n\nc");
    curbp->modes |= MD_VIEW;
    // The bell counter keeps growing through the loop, so it is compared with its value just
    // before the keys and not with a fixed number.
    int bells = fake::counters().bells;
    ed.keys(keys);
    EXPECT_EQ(marked(), " a\t|b \n\nc") << keys;
    EXPECT_GT(fake::counters().bells, bells) << keys;
    // Cleared at the end of the round so that the next load starts with a writable buffer.
    curbp->modes &= ~MD_VIEW;
  }
}

// ---------------------------------------------------------------- modes

struct ModeCase {
  const char* name;
  const char* keys;   // the command's key
  const char* reply;
  int modes_before;   // buffer modes, or global modes for the global commands
  int modes_after;
  // Chooses which set of flags is prepared and checked, gmode or those of the current buffer. It
  // has to agree with the key: the M- keys change the global modes.
  bool global;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, AddAndDelete) {
  const ModeCase& c = GetParam();
  Editor ed;
  (c.global ? gmode : curbp->modes) = c.modes_before;
  ed.keys(c.keys);
  // Sent as plain text and not as key names, so the reply can be written as one word and its case
  // is kept.
  ed.type(c.reply);
  ed.keys("RET");
  EXPECT_EQ(c.global ? gmode : curbp->modes, c.modes_after);
  EXPECT_EQ(ed.msg(), "");
}

// Overwrite and replace modes exclude each other: adding "over" to MD_REP | MD_EXACT clears
// MD_REP, sets MD_OVER and keeps MD_EXACT. Deleting a mode that is not set is no error and leaves
// the others as they were.
constexpr ModeCase mode_cases[] = {
    {"add_lower_case",        "^XM",  "wrap",  0,                 MD_WRAP,           false},
    {"add_upper_case",        "^XM",  "MAGIC", MD_WRAP,           MD_WRAP | MD_MAGIC, false},
    {"over_clears_rep",       "^XM",  "over",  MD_REP | MD_EXACT, MD_OVER | MD_EXACT, false},
    {"rep_clears_over",       "^XM",  "Rep",   MD_OVER,           MD_REP,            false},
    {"delete",                "^X^M", "cmode", MD_CMODE | MD_WRAP, MD_WRAP,          false},
    {"delete_unset",          "^X^M", "view",  MD_WRAP,           MD_WRAP,           false},
    {"global_add",            "M-M",  "asave", 0,                 MD_ASAVE,          true},
    {"global_rep_clears_over", "M-M", "REP",   MD_OVER,           MD_REP,            true},
    {"global_delete",         "M-^M", "exact", MD_EXACT | MD_MAGIC, MD_MAGIC,        true},
};

INSTANTIATE_TEST_SUITE_P(Random, Modes, ::testing::ValuesIn(mode_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(Modes, GlobalChangeLeavesTheBuffer) {
  Editor ed;
  ed.keys("M-M");
  EXPECT_EQ(ed.msg(), "Global mode to add:");
  // The \r at the end acts as the RET that closes the reply.
  ed.type("wrap\r");
  EXPECT_EQ(curbp->modes, 0);
  EXPECT_EQ(gmode, MD_WRAP);
}

TEST(Modes, Prompts) {
  Editor ed;
  ed.keys("^XM");
  EXPECT_EQ(ed.msg(), "Mode to add:");
  // The ^G answers the prompt still open from the command before. Without it the next command's
  // keys would go into that reply.
  ed.keys("^G ^X^M");
  EXPECT_EQ(ed.msg(), "Mode to delete:");
  ed.keys("^G M-^M");
  EXPECT_EQ(ed.msg(), "Global mode to delete:");
  ed.keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(Modes, UnknownName) {
  Editor ed;
  ed.keys("^XM");
  // A valid name with one letter too many: a comparison that stopped at the end of "wrap" would
  // take it.
  ed.type("wrapx\r");
  EXPECT_EQ(ed.msg(), "No such mode!");
  EXPECT_EQ(curbp->modes, 0);
  ed.keys("^XM RET");  // an empty reply: nothing, no message
  EXPECT_EQ(ed.msg(), "");
}

struct ColorCase {
  const char* name;
  const char* keys;
  const char* reply;
  int fcolor, bcolor;    // of the window, or the global defaults
  bool global;
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class Colors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(Colors, SetForegroundOrBackground) {
  const ColorCase& c = GetParam();
  Editor ed;
  // Remembered because a global change must show in gfcolor and gbcolor alone and leave the
  // current window with the colours it had.
  int fg = curwp->fcolor, bg = curwp->bcolor;
  ed.keys(c.keys);
  ed.type(c.reply);
  ed.keys("RET");
  if (c.global) {
    EXPECT_EQ(gfcolor, c.fcolor);
    EXPECT_EQ(gbcolor, c.bcolor);
    EXPECT_EQ(curwp->fcolor, fg);
    EXPECT_EQ(curwp->bcolor, bg);
  } else {
    EXPECT_EQ(curwp->fcolor, c.fcolor);
    EXPECT_EQ(curwp->bcolor, c.bcolor);
  }
  // Colours are given at the same prompt as modes, so a colour name must not set a mode flag by
  // accident.
  EXPECT_EQ(curbp->modes, 0);
}

// The first letter's case decides what is set: "Blue" changes the foreground to 4, "red" the
// background to 1, and the other one stays at its default of 7 or 0. The add and delete commands
// do the same thing with a colour. The spellings grey and gray are two different colours, 7 and 8.
constexpr ColorCase color_cases[] = {
    {"gray_is_foreground_8",  "^XM",  "GRAY",    8, 0, false},
    {"grey_is_background_7",  "^XM",  "grey",    7, 7, false},
    {"red_is_background",     "^XM",  "red",     7, 1, false},
    {"capital_is_foreground", "^XM",  "Lmagenta", 13, 0, false},
    {"delete_sets_as_well",   "^X^M", "Blue",    4, 0, false},
    {"global_foreground",     "M-M",  "White",   15, 0, true},
    {"global_background",     "M-^M", "cyan",    7, 6, true},
};

INSTANTIATE_TEST_SUITE_P(Random, Colors, ::testing::ValuesIn(color_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(Colors, LookupIsExact) {
  EXPECT_EQ(lookup_color("BLACK"), 0);
  EXPECT_EQ(lookup_color("GREY"), 7);
  EXPECT_EQ(lookup_color("GRAY"), 8);
  EXPECT_EQ(lookup_color("WHITE"), 15);
  // Lower case is not matched here although it works at the mode prompt, so a caller has to pass
  // the name in capitals. A name that is not found gives -1, because 0 is a colour.
  EXPECT_EQ(lookup_color("white"), -1);
  EXPECT_EQ(lookup_color("RE"), -1);
  EXPECT_EQ(lookup_color(""), -1);
}

// ---------------------------------------------------------------- reports

struct PosCase {
  const char* name;
  const char* text;
  const char* msg;
  // Cases that leave this out run in the C locale, where a byte is a character.
  const char* locale = "C";
};

void PrintTo(const PosCase& c, std::ostream* os) { *os << c.name; }

class Position : public ::testing::TestWithParam<PosCase> {};

TEST_P(Position, Report) {
  // Chosen before the editor is made, so that the editor starts up under the locale of the case.
  use_locale(GetParam().locale);
  Editor ed;
  load_marked(GetParam().text);
  ed.keys("^X=");
  EXPECT_EQ(ed.msg(), GetParam().msg);
}

// The line total includes the end of the buffer, so ten lines give 11. Each line end counts as one
// character, the last one too, and is shown as 0xD: ten letters and ten ends make 20. The
// percentage is cut, not rounded: 3 of 7 bytes is 42.8 and reads 42%. An empty buffer reports 0%,
// a case apart because its total of 0 cannot be divided by. In UTF-8 an invalid byte is four
// columns wide, so "a" and 0xFF end at column 5.
constexpr PosCase pos_cases[] = {
    {"start_of_ten_lines", "|a\nb\nc\nd\ne\nf\ng\nh\ni\nj",
     "Line 1/11 Col 0/1 Char 0/20 (0%) char = 0x61"},
    {"end_of_ten_lines", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj[END]",
     "Line 11/11 Col 0/0 Char 20/20 (100%) char = 0xD"},
    {"line_end", "ab|\ncd", "Line 1/3 Col 2/2 Char 2/6 (33%) char = 0xD"},
    {"high_byte", "x\n|\xe9", "Line 2/3 Col 0/1 Char 2/4 (50%) char = 0xE9"},
    {"after_a_tab", "\t|x\x01", "Line 1/2 Col 8/11 Char 1/4 (25%) char = 0x78"},
    {"empty_buffer", "[END]", "Line 1/1 Col 0/0 Char 0/0 (0%) char = 0xD"},
    // In UTF-8 the columns are display columns and the character is its
    // code point (an invalid byte: the byte); Char counts bytes.
    {"utf8_wide", "\xe6\x97\xa5|\xe6\x9c\xac", "Line 1/2 Col 2/4 Char 3/7 (42%) char = 0x672C", "C.UTF-8"},
    {"utf8_invalid_byte", "a|\xff", "Line 1/2 Col 1/5 Char 1/3 (33%) char = 0xFF", "C.UTF-8"},
};

INSTANTIATE_TEST_SUITE_P(Random, Position, ::testing::ValuesIn(pos_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(FillColumn, TakesTheCountAlways) {
  Editor ed;
  ed.keys("^U 6 0 ^XF");
  EXPECT_EQ(fillcol, 60);
  EXPECT_EQ(ed.msg(), "[Fill column is 60]");
  ed.keys("^XF");
  // A command called without an argument gets the count 1, and this one uses it as it comes, so a
  // bare ^XF sets the column to 1.
  EXPECT_EQ(fillcol, 1);
  ed.keys("^U - 5 ^XF");
  EXPECT_EQ(fillcol, -5);
  EXPECT_EQ(ed.msg(), "[Fill column is -5]");
}

TEST(Messages, WriteShowsTheReplyAsItStands) {
  Editor ed;
  bindkey("^X^J", writemsg);
  ed.keys("^X^J");
  EXPECT_EQ(ed.msg(), "Message to write:");
  // The reply contains what printf would read as conversions. It has to be passed on as data: used
  // as a format, the %d would fetch an argument that was not given.
  ed.type("50% of %d done\r");
  EXPECT_EQ(ed.msg(), "50% of %d done");
  EXPECT_STREQ(lastmesg, "50% of %d done");
  // A control byte in a message is shown, never sent to the terminal.
  ed.keys("^X^J ^Q ESC [ 2 J RET");
  // ^Q puts the ESC into the reply instead of letting it act as a key. On the message line it
  // appears as the two characters ^ and [, so the terminal does not see the start of a control
  // sequence.
  EXPECT_EQ(ed.msg(), "^[[2J");
}

TEST(Messages, PrintIsWriteMessage) {
  // Two command names lead to one function, so a script or binding may use either. The name table
  // can be searched without an editor.
  EXPECT_EQ(fncmatch("print"), writemsg);
  EXPECT_EQ(fncmatch("write-message"), writemsg);
}

TEST(Messages, Clear) {
  Editor ed;
  bindkey("^X^H", clrmes);
  ed.keys("^XF");
  // Makes sure that there is a message to clear; with none, the checks below would pass without
  // showing anything.
  ASSERT_STREQ(lastmesg, "[Fill column is 1]");
  ed.keys("^X^H");
  EXPECT_STREQ(lastmesg, "");
  EXPECT_EQ(ed.msg(), "");
}

// ---------------------------------------------------------------- UTF-8

// Editing by character in UTF-8: steps alternate between key names and text
// typed as raw bytes, so that multi-byte characters arrive as a terminal
// sends them.
struct Utf8Case {
  const char* name;
  const char* before;
  std::vector<const char*> steps;  // key names, typed text, key names, ...
  const char* after;
  // Buffer modes that are added before the steps run. The cases for typing over existing text use
  // it for MD_OVER.
  int modes = 0;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Edits : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Edits, TakeWholeCharacters) {
  const Utf8Case& c = GetParam();
  // Has to come before the editor is made, as in the position tests, so that text is handled as
  // UTF-8 from the start.
  use_locale("C.UTF-8");
  Editor ed;
  bindkey("^X^Q", ovstring);
  load_marked(c.before);
  curbp->modes |= c.modes;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    // Even steps are key names and odd ones typed text. A case that begins with typing therefore
    // has an empty first step.
    if (i % 2 == 0) ed.keys(c.steps[i]);
    else ed.type(c.steps[i]);
  }
  EXPECT_EQ(marked(), c.after);
}

// Not constexpr like the other tables, because the cases hold a std::vector, which allocates its
// storage at run time. Moving down keeps the display column: from column 2 behind one wide
// character to "ab|cdef", and from column 4 to behind two wide ones. Column 3 falls inside the
// second wide character, so point stops before it, at column 2. In the case with invalid bytes
// five characters arrive, 0xE6, 0x97, x, 0xC3 and é, and four DELs leave the first.
const Utf8Case utf8_cases[] = {
    {"del_prev_wide", "日本|語", {"DEL"}, "日|語"},
    {"del_prev_count", "aé日|b", {"^U 2 DEL"}, "a|b"},
    {"del_next_count", "|é日b", {"^U 2 ^D"}, "|b"},
    {"del_next_line_end_counts_one", "é|\n日x", {"^U 2 ^D"}, "é|x"},
    {"del_next_past_end", "a|é", {"^U 5 ^D"}, "a|"},
    {"del_prev_invalid_bytes_one_at_a_time", "\xe6\x97|x", {"DEL"}, "\xe6|x"},
    {"del_prev_kills_in_order", "aé日|", {"^U 2 DEL ^E ^Y"}, "aé日|"},
    {"forward_count", "|é日x", {"^U 2 ^F"}, "é日|x"},
    {"backward_over_a_letter_with_its_mark", "ae\xcc\x81|", {"^B"}, "a|e\xcc\x81"},
    {"goal_column_wide_to_narrow", "日|本語\nabcdef", {"^N"}, "日本語\nab|cdef"},
    {"goal_column_narrow_to_wide", "abcd|ef\n日本語", {"^N"}, "abcdef\n日本|語"},
    {"goal_column_inside_wide", "abc|def\n日本語", {"^N"}, "abcdef\n日|本語"},
    {"twiddle_inside_mixed", "é|日", {"^T"}, "日|é"},
    {"twiddle_at_end_mixed", "a日|", {"^T"}, "日a|"},
    {"self_insert", "a|b", {"", "é"}, "aé|b"},
    {"self_insert_count", "|", {"^U 3", "日"}, "日日日|"},
    {"quote", "|", {"^Q", "é"}, "é|"},
    {"quote_count", "|", {"^U 2 ^Q", "\xf0\x9f\x98\x80"}, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80|"},
    // é, the lone lead byte before it, the x, then the cut character's
    // second byte: each invalid byte is a character of its own.
    {"typed_invalid_bytes_are_bytes", "|", {"", "\xe6\x97x\xc3\xc3\xa9", "DEL DEL DEL DEL"}, "\xe6|"},
    {"overwrite_wide", "|日本", {"", "é"}, "é|本", MD_OVER},
    {"overwrite_by_ascii", "|日x", {"", "ab"}, "ab|", MD_OVER},
    {"overwrite_string", "|日本語", {"^X^Q", "éa", "ESC"}, "éa|語"},
    // A tab's width counts the characters before it, as in bytes.
    {"detab_counts_characters", "é\tb", {"^U 1 ^X^D"}, "é       b[END]"},
    {"soft_tab_by_columns", "日|", {"^U 4 TAB TAB"}, "日  |"},
};

INSTANTIATE_TEST_SUITE_P(Random, Utf8Edits, ::testing::ValuesIn(utf8_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

}  // namespace
