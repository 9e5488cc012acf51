// A paste as the command loop gets it: one key whose text is inserted as it
// came, whatever the modes and the key bindings would do with typed keys.
#include <gtest/gtest.h>

#include <string>

#include "bind.h"
#include "editor.h"
#include "input.h"
#include "fake_term.h"
#include "line.h"
#include "main.h"
#include "marked.h"
#include "paste.h"
#include "random.h"

using namespace std::string_literals;

namespace {

// The marked text in the current buffer, in these modes.
void load(const std::string& text, int modes) {
  load_marked(text);
  curbp->modes = modes;
}

const std::string csource =
    "#include <stdio.h>\n"
    "\n"
    "int main(void) {\n"
    "    if (argc > 1) {\n"
    "\tputs(\"{[(\");\n"
    "  }\n"
    "#ifdef X\n"
    "        return 0;   \n"
    "}\n";

struct PasteCase {
  std::string name;
  std::string before;  // '|' is the point
  std::string pasted;
  std::string after;
  int modes = 0;
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, InsertsTheTextAsItCame) {
  const PasteCase& c = GetParam();
  Editor ed;
  fillcol = 10;
  load(c.before, c.modes);
  fake::reset_counters();
  ed.paste(c.pasted);
  EXPECT_EQ(marked(), c.after);
  EXPECT_TRUE(fake::rests().empty()) << "no fence was flashed";
  EXPECT_EQ(fake::counters().bells, 0);
}

const PasteCase pastes[] = {
    {"c_in_cmode", "|", csource, csource + "|", MD_CMODE},
    {"into_a_line", "ab|cd", "x\ny", "abx\ny|cd", MD_CMODE},
    {"no_wrap", "|", "aaaa bbbb cccc dddd", "aaaa bbbb cccc dddd|", MD_WRAP},
    {"inserts_in_over_mode", "ab|cd", "xy", "abxy|cd", MD_OVER},
    {"line_ends_of_every_kind", "|", "a\rb\nc\r\nd\n\re", "a\nb\nc\nd\n\ne|"},
    {"control_bytes_and_nul", "|", "\x01\x1b[A\x7f\0\t\x08z"s, "\x01\x1b[A\x7f\0\t\x08z|"s},
    {"empty", "a|b", "", "a|b"},
};

INSTANTIATE_TEST_SUITE_P(Paste, Paste, ::testing::ValuesIn(pastes),
                         [](const auto& tp) { return tp.param.name; });

TEST(Paste, IsOneInsertionOutsideTheKillRing) {
  Editor ed;
  load("one two|", 0);
  ed.keys("M-^H");  // kills "two"
  ed.paste("pasted");
  EXPECT_FALSE(lastflag & (CF_KILL | CF_YANK));
  ed.keys("M-^H");  // a new kill: the paste ended the run
  ed.keys("^Y");
  EXPECT_EQ(marked(), "one pasted|");
  ed.keys("M-Y");  // the kill before is the one of "two"
  EXPECT_EQ(marked(), "one two|");
}

// No save in the middle of a paste; one after it when the count runs out.
TEST(Paste, CountsOnceTowardsTheAutomaticSave) {
  Editor ed;
  load("|", MD_ASAVE);
  gasave = gacount = 256;
  ed.paste(std::string(1000, 'x'));
  EXPECT_EQ(gacount, 255);
  gacount = 1;
  ed.paste("y");
  EXPECT_EQ(gacount, 256);
}

TEST(Paste, RefusedInViewMode) {
  Editor ed;
  load("a|b", MD_VIEW);
  ed.paste("xyz");
  EXPECT_EQ(marked(), "a|b");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  // The text is gone with its key: the next paste brings its own.
  curbp->modes = 0;
  ed.paste("q");
  EXPECT_EQ(marked(), "aq|b");
}

TEST(Paste, GoesIntoAReplyAsFarAsItFits) {
  Editor ed;
  bindkey("^X^Y", istring);
  load("|", 0);
  ed.keys("^X^Y");
  ed.paste("ab\ncd");
  EXPECT_EQ(ed.msg(), "String to insert: ab<NL>cd");
  ed.keys("ESC");
  EXPECT_EQ(marked(), "ab\ncd|");
  ed.keys("^X^Y");
  ed.paste(std::string(500, 'z'));
  ed.keys("ESC");
  EXPECT_EQ(ed.text(), "ab\ncd" + std::string(NSTRING - 1, 'z'));
  // A NUL would end the reply where it stands: it is left out, and what
  // follows it still counts.
  ed.set_text("");
  ed.keys("^X^Y");
  ed.paste(std::string("ab\0cd", 5));
  ed.type("e");
  EXPECT_EQ(ed.msg(), "String to insert: abcde");
  ed.keys("ESC");
  EXPECT_EQ(ed.text(), "abcde");
}

TEST(Paste, PrefixesAndCountsDoNotApply) {
  Editor ed;
  load("|", 0);
  for (const char* keys : {"ESC", "^X", "^U 3", "M-5"}) {
    SCOPED_TRACE(keys);
    fake::reset_counters();
    ed.keys(keys);
    ed.paste("ab");
    EXPECT_EQ(fake::counters().bells, 0);
  }
  EXPECT_EQ(marked(), "abababab|");
  ed.keys("x");
  EXPECT_EQ(marked(), "ababababx|") << "the prefix is used up";
}

const char* pastedname = nullptr;
int askname(int, int) {
  pastedname = gtfilename("Find file");
  return TRUE;
}

// Spaces and all, as far as the first line break.
TEST(Paste, NameReplyTakesTheFirstLine) {
  Editor ed;
  bindkey("^X^Y", askname);
  ed.keys("^X^Y");
  ed.paste("dir/my file.c\nmore");
  EXPECT_EQ(ed.msg(), "Find file: dir/my file.c");
  ed.keys("RET");
  ASSERT_NE(pastedname, nullptr);
  EXPECT_STREQ(pastedname, "dir/my file.c");
}

TEST(Paste, QuotedIsStillText) {
  Editor ed;
  load("|", MD_CMODE);
  ed.keys("^Q");
  ed.paste("}\n");
  EXPECT_EQ(marked(), "}\n|");
}

TEST(Paste, MacroPlaysItsPastesBackWhole) {
  Editor ed;
  load("|", MD_CMODE);
  ed.keys("^X (");
  ed.paste("{\n}");
  ed.keys("RET");
  ed.paste("(x)");
  ed.keys("^X )");
  ASSERT_EQ(ed.text(), "{\n}\n(x)");
  // Later pastes do not change what the macro holds.
  ed.paste("-");
  ed.keys("RET ^U 2 ^X e");
  EXPECT_EQ(ed.text(), "{\n}\n(x)-\n{\n}\n(x){\n}\n(x)");
  EXPECT_LT(kbdend - kbdm, 12) << "each paste is one key in the macro";
  // A new recording starts with no pastes of its own.
  ed.keys("^X ( a ^X ) ^X e");
  EXPECT_EQ(ed.text(), "{\n}\n(x)-\n{\n}\n(x){\n}\n(x)aa");
}

}  // namespace
