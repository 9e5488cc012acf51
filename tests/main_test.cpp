// The command loop: start-up state, argument prefixes, self-insert modes,
// the exit commands and keyboard macros.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "main.h"

namespace {

TEST(Startup, FirstBufferWindowAndScreen) {
  Editor ed;
  ASSERT_NE(curbp, nullptr);
  EXPECT_STREQ(curbp->bname, "main");
  EXPECT_EQ(lforw(curbp->header), curbp->header);  // empty: the header alone
  EXPECT_EQ(curwp->dotline, curbp->header);
  EXPECT_EQ(curwp->topline, curbp->header);
  EXPECT_EQ(curwp->toprow, 0);
  EXPECT_EQ(curwp->nrows, 22);  // every row but the mode line and the message line
  EXPECT_EQ(curwp->next, nullptr);
  EXPECT_STREQ(first_screen->name, "MAIN");
  EXPECT_EQ(first_screen->next, nullptr);
  EXPECT_EQ(first_screen->winhead, wheadp);
  ASSERT_NE(blistp, nullptr);
  ASSERT_NE(slistp, nullptr);
  EXPECT_STREQ(blistp->bname, "[Buffers]");
  EXPECT_STREQ(slistp->bname, "[Screens]");
  EXPECT_TRUE(blistp->flags & BF_INVISIBLE);
  EXPECT_TRUE(slistp->flags & BF_INVISIBLE);
  // In name order: "[Buffers]", "[Screens]", "main".
  EXPECT_EQ(bheadp, blistp);
  EXPECT_EQ(bheadp->next, slistp);
  EXPECT_EQ(bheadp->next->next, curbp);
}

struct ArgCase {
  std::string name;
  std::string keys;
  std::string text;     // the buffer afterwards
  std::string lastmsg;  // the last "Arg:" message shown
};

void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.keys; }

class ArgumentTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentTest, InsertsCount) {
  Editor ed;
  ed.keys(GetParam().keys);
  EXPECT_EQ(ed.text(), GetParam().text);
  EXPECT_EQ(std::string(lastmesg), GetParam().lastmsg);
}

INSTANTIATE_TEST_SUITE_P(
    Loop, ArgumentTest,
    ::testing::Values(
        ArgCase{"plain", "a", "a", ""},
        ArgCase{"universal", "^U a", "aaaa", "Arg: 4"},
        ArgCase{"universal_twice", "^U ^U a", std::string(16, 'a'), "Arg: 16"},
        ArgCase{"universal_minus", "^U - a", "", "Arg: -1"},
        ArgCase{"digits_times_four", "^U 1 2 ^U x", std::string(48, 'x'), "Arg: 48"},
        ArgCase{"minus_digits_minus", "^U - 3 - z", "z", "Arg: -3"},
        ArgCase{"meta_digit", "M-5 x", "xxxxx", "Arg: 5"},
        ArgCase{"meta_minus", "M-- x", "", "Arg:"},
        ArgCase{"meta_digits", "M-1 2 q", std::string(12, 'q'), "Arg: 12"},
        ArgCase{"zero", "^U 0 y", "", "Arg: 0"}),
    [](const ::testing::TestParamInfo<ArgCase>& pi) { return pi.param.name; });

TEST(Arguments, SaturateInsteadOfOverflowing) {
  Editor ed;
  // Twenty ^U would be 4^21; the count stops at the largest int.
  std::string k;
  for (int i = 0; i < 20; ++i) k += "^U ";
  k += "^G";
  ed.keys(k);
  EXPECT_STREQ(lastmesg, "[Aborted]");
  ed.keys("^U 9 9 9 9 9 9 9 9 9 9 9 9 ^G");
  EXPECT_EQ(ed.text(), "");
}

TEST(Arguments, MinusAfterDigitsEndsTheArgument) {
  Editor ed;
  // ^U 3 - : the '-' is the key, inserted 3 times.
  ed.keys("^U 3 -");
  EXPECT_EQ(ed.text(), "---");
}

TEST(Loop, UnboundKeyRingsAndSays) {
  Editor ed;
  fake::reset_counters();
  ed.keys("FN9");
  EXPECT_EQ(ed.msg(), "[Key not bound]");
  EXPECT_EQ(fake::counters().bells, 1);
  EXPECT_EQ(ed.text(), "");
}

TEST(Loop, MetaPrefixUppercases) {
  Editor ed;
  // ESC then lower-case b is the key M-B, previous-word.
  ed.set_text("foo bar");
  curwp->dotoff = 7;
  ed.keys("ESC b");
  EXPECT_EQ(ed.offset(), 4);
}

TEST(Loop, AbortCommand) {
  Editor ed;
  fake::reset_counters();
  ed.keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(fake::counters().bells, 1);
}

// An allocation that throws inside a command (a standard container that
// finds no memory) fails that command; the editor goes on.
int throws(int, int) { throw std::bad_alloc(); }

TEST(Loop, CommandOutOfMemoryFailsOnlyThatCommand) {
  Editor ed;
  ed.type("abc");
  bindkey("FN9", throws);
  ed.keys("FN9");
  EXPECT_EQ(ed.msg(), "%Out of memory");
  EXPECT_EQ(execute(KF_FUNCTION | '9', FALSE, 1), FALSE);
  EXPECT_FALSE(ed.finished());
  ed.type("d");
  EXPECT_EQ(ed.text(), "abcd");
}

// A file name refused on the command line is still to be read after the
// first redraw.
TEST(Startup, RefusedFileNameIsShownAfterTheFirstRedraw) {
  Editor ed(24, 80, {std::string(4100, 'n')});
  EXPECT_EQ(ed.msg(), "%File name too long");
}

TEST(Exit, WithArgumentExitsWithThatStatus) {
  Editor ed;
  ed.type("abc");
  ed.keys("^U 5 ^X^C");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(ed.status(), 5);
}

TEST(Exit, AsksAboutChangedBuffers) {
  Editor ed;
  ed.type("abc");
  ed.keys("^X^C");
  EXPECT_FALSE(ed.finished());
  EXPECT_EQ(ed.msg(), "Modified buffers exist. Leave anyway [y/n]?");
  ed.keys("n");
  EXPECT_FALSE(ed.finished());
  EXPECT_EQ(ed.msg(), "");
  ed.keys("^X^C y");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(ed.status(), 0);
}

TEST(Exit, UnchangedExitsAtOnce) {
  Editor ed;
  ed.keys("^X^C");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(ed.status(), 0);
}

}  // namespace

namespace {

struct InsertCase {
  std::string name;
  int modes;
  std::string text;  // initial text
  int offset;        // initial point offset on the first line
  std::string keys;  // raw bytes typed
  std::string want;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class SelfInsertTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(SelfInsertTest, Modes) {
  const InsertCase& k = GetParam();
  Editor ed;
  ed.set_text(k.text);
  curbp->modes |= k.modes;
  curwp->dotoff = k.offset;
  ed.type(k.keys);
  EXPECT_EQ(ed.text(), k.want);
}

INSTANTIATE_TEST_SUITE_P(
    Loop, SelfInsertTest,
    ::testing::Values(
        InsertCase{"plain_inserts", 0, "abc", 1, "xy", "axybc"},
        InsertCase{"over_replaces", MD_OVER, "abc", 1, "xy", "axy"},
        InsertCase{"over_appends_at_end", MD_OVER, "ab", 2, "xy", "abxy"},
        InsertCase{"rep_replaces", MD_REP, "abc", 0, "x", "xbc"},
        // A tab is kept until the typing reaches its last column.
        InsertCase{"over_keeps_tab", MD_OVER, "a\tb", 1, "x", "ax\tb"},
        InsertCase{"over_last_tab_column", MD_OVER, "1234567\tb", 7, "x", "1234567xb"},
        InsertCase{"rep_replaces_tab", MD_REP, "a\tb", 1, "x", "axb"},
        InsertCase{"view_refuses", MD_VIEW, "abc", 0, "x", "abc"}),
    [](const ::testing::TestParamInfo<InsertCase>& pi) { return pi.param.name; });

TEST(Loop, OverModeReplacesOneCharacterWhateverTheCount) {
  Editor ed;
  ed.set_text("abcdef");
  curbp->modes |= MD_OVER;
  ed.keys("^U 3 x");
  EXPECT_EQ(ed.text(), "xxxbcdef");
}

TEST(Loop, ViewModeRefusesWithBell) {
  Editor ed;
  curbp->modes |= MD_VIEW;
  fake::reset_counters();
  ed.type("x");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  EXPECT_EQ(fake::counters().bells, 1);
}

// A prefix that waits for its second key is shown once the user pauses
// (at once here: the test terminal's waits end at once), the cursor back at
// the point; the next key is still its second key.
struct EchoCase {
  const char* name;
  const char* first;   // keys typed, then a pause
  const char* echo;    // the message line during the pause
  int crow, ccol;      // the cursor then
  const char* second;  // the key typed after it
  const char* msg;     // the message line then
  int offset;          // the point then, in "foo bar" from its end
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class PrefixEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(PrefixEcho, ShownAfterAPause) {
  const EchoCase& c = GetParam();
  Editor ed;
  ed.set_text("foo bar");
  curwp->dotoff = 7;
  ed.keys(c.first);
  EXPECT_EQ(ed.msg(), c.echo);
  EXPECT_EQ(ed.cursor_row(), c.crow);
  EXPECT_EQ(ed.cursor_col(), c.ccol);
  ed.keys(c.second);
  EXPECT_EQ(ed.msg(), c.msg);
  EXPECT_EQ(ed.offset(), c.offset);
  EXPECT_EQ(ed.text(), "foo bar");
}

INSTANTIATE_TEST_SUITE_P(
    Loop, PrefixEcho,
    ::testing::Values(
        EchoCase{"ctlx", "^X", "^X-", 0, 7, "=", "Line 1/2 Col 7/7 Char 7/8 (87%) char = 0xD", 7},
        EchoCase{"meta", "ESC", "M-", 0, 7, "b", "", 4},
        // With an argument before it, the prefix passes the argument on.
        EchoCase{"argument", "^U 2 ESC", "M-", 0, 7, "b", "", 0},
        // Recording a macro is typing too.
        EchoCase{"recording", "^X( ^X", "^X-", 0, 7, ")", "[End macro]", 7},
        // A prompt owns the message line: the key it reads is no prefix.
        EchoCase{"prompt", "^X? ^X", ": describe-key", 23, 15, "=", ": describe-key ^X= buffer-position", 7}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Loop, ZeroAndNegativeCountsClearTheLastFlag) {
  Editor ed;
  lastflag = CF_KILL;
  ed.keys("^U 0 x");
  EXPECT_EQ(lastflag, 0);
  EXPECT_EQ(ed.text(), "");
}

}  // namespace
