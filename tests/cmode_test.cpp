// C-mode typing (newline, braces, '#', the fence flash) and
// goto-matching-fence, through the keys.
#include <gtest/gtest.h>

#include <string>

#include "cmode.h"
#include "editor.h"
#include "fake_term.h"
#include "main.h"
#include "marked.h"

namespace {

// The marked text in the current buffer, in these modes.
void load(const std::string& text, int modes) {
  load_marked(text);
  // The modes are set as a whole, not added to what is there, so a row with 0 runs without C mode.
  curbp->modes = modes;
}

// One row: the text before, the keys typed and the text wanted after. A '|' stands for the point
// in both texts, so one string comparison checks text and position together. The modes default to
// C mode, and a row names them only to turn it off.
struct TypeCase {
  std::string name;
  std::string before;
  std::string keys;
  std::string after;
  int modes = MD_CMODE;
};

// GoogleTest finds this by argument-dependent lookup and so prints a failing row by its name.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class CmodeTyping : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CmodeTyping, GivesTextAndPoint) {
  const TypeCase& c = GetParam();
  Editor ed;
  load(c.before, c.modes);
  ed.keys(c.keys);
  EXPECT_EQ(marked(), c.after);
}

// Must stay above the table: both are initialised at run time in order of definition, and a row
// builds its texts from this string.
const std::string blanks200(200, ' ');

// In ret_after_brace_soft_tab, ^U 4 TAB first sets the indentation step to 4, so the new line goes
// from 4 columns to 8 in spaces. In brace_tab_overshoots the blank line's tab reaches column 8 but
// the partner's line starts at 4, so the tab has to give way to four spaces. In
// brace_fills_tabs_then_spaces, the indentation is rebuilt with tabs as far as they fit, then
// three spaces. ret_in_middle_no_indent also shows the blank before the break being dropped.
const TypeCase typing[] = {
    // Newline at a line's end: the indentation of the line above, one more
    // step after an opening brace.
    {"ret_keeps_indent",          "    x = 1;|",              "RET",      "    x = 1;\n    |"},
    {"ret_after_brace_adds_tab",  "\tif (x) {|",              "RET",      "\tif (x) {\n\t\t|"},
    {"ret_after_brace_soft_tab",  "    if (x) {|",            "^U 4 TAB RET", "    if (x) {\n        |"},
    {"ret_trims_blanks_first",    "\tx;  \t|",                "RET",      "\tx;\n\t|"},
    {"ret_brace_behind_blanks",   "\tif (x) {  |",            "RET",      "\tif (x) {\n\t\t|"},
    {"ret_in_middle_no_indent",   "\tf(a, |b);",              "RET",      "\tf(a,\n|b);"},
    {"ret_skips_empty_lines",     "\tx;\n|",                  "RET",      "\tx;\n\n\t|"},
    {"ret_nothing_above",         "|",                        "RET",      "\n|"},
    {"ret_indent_at_most_127",    blanks200 + "x|",           "RET",      blanks200 + "x\n" + std::string(127, ' ') + "|"},
    {"ret_with_count_is_plain",   "\tx {|",                   "^U 2 RET", "\tx {\n\n|"},
    {"ret_without_cmode",         "\tx {|",                   "RET",      "\tx {\n|", 0},
    // A closing brace on a blank line goes under its partner's line.
    {"brace_under_tab_block",     "\tif (x) {\n\t\tf();\n\t\t|", "}",     "\tif (x) {\n\t\tf();\n\t}|"},
    {"brace_under_4_columns",     "    if (x) {\n        y;\n        |", "}", "    if (x) {\n        y;\n    }|"},
    {"brace_partner_at_col_0",    "x;\n{\n\ty;\n\t|",         "}",        "x;\n{\n\ty;\n}|"},
    {"brace_partner_buffer_start", "{\n|",                    "}",        "{\n}|"},
    {"brace_skips_inner_pairs",   "{\n\tif (a) {\n\t\tb;\n\t}\n\t|", "}", "{\n\tif (a) {\n\t\tb;\n\t}\n}|"},
    {"brace_fills_tabs_then_spaces", "\t\t   {\n|",           "}",        "\t\t   {\n\t\t   }|"},
    {"brace_tab_overshoots",      "    {\n\t|",               "}",        "    {\n    }|"},
    {"brace_keeps_text_after",    "{\n\t|x",                  "}",        "{\n}|x"},
    {"brace_count",               "{\n\t|",                   "^U 3 }",   "{\n}}}|"},
    {"brace_after_text_in_place", "{\n\tx = a|",              "}",        "{\n\tx = a}|"},
    {"brace_no_partner_in_place", "\tx;\n\t|",                "}",        "\tx;\n\t}|"},
    {"brace_without_cmode",       "{\n\t\t|",                 "}",        "{\n\t\t}|", 0},
    {"paren_is_inserted_plainly", "(\n\t|",                   ")",        "(\n\t)|"},
    // '#' on a blank line goes to the left margin.
    {"pound_to_margin",           "\t  |",                    "#",        "#|"},
    {"pound_keeps_text_after",    "\t|define X",              "#",        "#|define X"},
    {"pound_after_text_in_place", "x = |",                    "#",        "x = #|"},
    {"pound_count",               "\t|",                      "^U 3 #",   "###|"},
    {"pound_without_cmode",       "\t|",                      "#",        "\t#|", 0},
};

// The row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cmode, CmodeTyping, ::testing::ValuesIn(typing),
                         [](const auto& tp) { return tp.param.name; });

TEST(Cmode, NewlineAtTheEndOfTheBufferIsPlain) {
  Editor ed;
  ed.set_text("\tx {");
  curbp->modes = MD_CMODE;
  // The point is put by hand on the header line, which ends the buffer and is not a line of text.
  curwp->dotline = curbp->header;
  curwp->dotoff = 0;
  ed.keys("RET");
  // One empty line is added without indentation, although the text above it ends in an opening
  // brace.
  EXPECT_EQ(ed.text(), "\tx {\n");
  EXPECT_EQ(curwp->dotline, curbp->header);
}

// ---------------------------------------------------------------- fence flash

TEST(Cmode, ClosingFenceRestsTheCursorOnItsPartner) {
  Editor ed;
  load("x = f(a, [b|", MD_CMODE);
  ed.keys("]");
  // The ']' has a partner of its own, so what its flash recorded is dropped before the ')' is
  // typed.
  fake::reset_counters();
  ed.keys(")");
  std::vector<fake::Spot> rests = fake::rests();
  // With no key waiting, the cursor rests once for each unit of the terminal's pause.
  ASSERT_EQ(rests.size(), static_cast<std::size_t>(term.pause));
  // Row 0, column 5 is the '(' after "x = f". The '[' at column 9 belongs to the ']' and must not
  // be taken.
  EXPECT_EQ(rests.front(), (fake::Spot{0, 5}));
  EXPECT_EQ(marked(), "x = f(a, [b])|");
  EXPECT_EQ(ed.cursor_col(), 13) << "the cursor is back after the fence";
  EXPECT_EQ(fake::counters().bells, 0);
}

TEST(Cmode, FlashEndsAtTheNextKey) {
  Editor ed;
  load("(a|", MD_CMODE);
  // The b is already waiting when the ')' flashes, so the flash ends after a single rest and the b
  // is still inserted.
  ed.keys(") b");
  EXPECT_EQ(fake::rests().size(), 1u);
  EXPECT_EQ(marked(), "(a)b|");
}

struct NoFlashCase {
  const char* name;
  const char* before;
  const char* key;
  int modes;
};

void PrintTo(const NoFlashCase& c, std::ostream* os) { *os << c.name; }

class NoFlash : public ::testing::TestWithParam<NoFlashCase> {};

// Nothing to show, and nothing said.
TEST_P(NoFlash, ShowsNothing) {
  const NoFlashCase& c = GetParam();
  Editor ed;
  load(c.before, c.modes);
  fake::reset_counters();
  ed.keys(c.key);
  EXPECT_TRUE(fake::rests().empty());
  EXPECT_EQ(fake::counters().bells, 0);
  EXPECT_EQ(ed.msg(), "");
}

// In wrong_partner the one opening fence is of another kind. In not_cmode the partner is there, so
// it is the mode alone that keeps the flash away.
INSTANTIATE_TEST_SUITE_P(Cmode, NoFlash,
                         ::testing::Values(NoFlashCase{"unmatched", "a|", ")", MD_CMODE},
                                           NoFlashCase{"wrong_partner", "[a|", ")", MD_CMODE},
                                           NoFlashCase{"not_cmode", "(a|", ")", 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(Cmode, PartnerAboveTheWindowIsNotShown) {
  Editor ed;
  load("f(\nx,\ny,\nz|", MD_CMODE);
  // Puts the given line at the top of the window, redraws, and returns the rests made by typing a
  // ')'. The rests are taken before DEL removes the fence, so that the next call starts from the
  // same text.
  auto typeat = [&](int topline) {
    curwp->topline = nth(topline);
    curwp->flags |= WF_HARD;
    ed.keys("^L");
    fake::reset_counters();
    ed.keys(")");
    std::vector<fake::Spot> rests = fake::rests();
    ed.keys("DEL");
    return rests;
  };
  EXPECT_TRUE(typeat(2).empty());
  // With the partner's line in the window the same key shows it.
  std::vector<fake::Spot> rests = typeat(1);
  ASSERT_FALSE(rests.empty());
  EXPECT_EQ(rests.front(), (fake::Spot{0, 1}));
}

TEST(Cmode, MacroPlaybackDoesNotWait) {
  Editor ed;
  load("|", MD_CMODE);
  // Recording types the pair once, and may flash, so the counters are reset before playback types
  // the second pair.
  ed.keys("^X ( ( ) ^X )");
  fake::reset_counters();
  ed.keys("^X e");
  EXPECT_TRUE(fake::rests().empty());
  EXPECT_EQ(marked(), "()()|");
}

// ---------------------------------------------------------------- goto-matching-fence

struct FenceCase {
  const char* name;
  const char* before;
  const char* after;
  // When false, the row expects one bell and the point left where it was.
  bool found;
};

void PrintTo(const FenceCase& c, std::ostream* os) { *os << c.name; }

class GotoFence : public ::testing::TestWithParam<FenceCase> {};

TEST_P(GotoFence, MovesToThePartnerOrBeeps) {
  const FenceCase& c = GetParam();
  Editor ed;
  // No modes are set: the command finds fences outside C mode too.
  load(c.before, 0);
  fake::reset_counters();
  ed.keys("M-^F");
  EXPECT_EQ(marked(), c.after);
  EXPECT_EQ(fake::counters().bells, c.found ? 0 : 1);
}

// Only fences of the kind under the point are counted. In other_pairs_ignored the stray '(' and
// ']' therefore do not matter. In unbalanced_inside the depth goes 1, 2, then back to 1 at the
// ')', and the text ends before it reaches 0.
const FenceCase fences[] = {
    {"forward_nested",      "f|(a(b)c)",            "f(a(b)c|)",            true},
    {"backward_nested",     "f(a(b)c|)",            "f|(a(b)c)",            true},
    {"across_lines",        "|{\n  [x]\n}",         "{\n  [x]\n|}",         true},
    {"bracket_back",        "a[\n|]",               "a|[\n]",               true},
    {"partner_first_char",  "(abc|)",               "|(abc)",               true},
    {"partner_last_char",   "|(abc)",               "(abc|)",               true},
    {"other_pairs_ignored", "|{ ( ] }",             "{ ( ] |}",             true},
    {"not_a_fence",         "a|bc",                 "a|bc",                 false},
    {"line_end_not_a_fence", "(a|\n)",              "(a|\n)",               false},
    {"unmatched_open",      "|(abc",                "|(abc",                false},
    {"unmatched_close",     "abc|)",                "abc|)",                false},
    {"unbalanced_inside",   "|((a)",                "|((a)",                false},
};

INSTANTIATE_TEST_SUITE_P(Cmode, GotoFence, ::testing::ValuesIn(fences),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(Cmode, GotoFenceStatuses) {
  Editor ed;
  load("|(a)", 0);
  EXPECT_EQ(getfence(FALSE, 1), TRUE);
  EXPECT_TRUE(curwp->flags & WF_MOVE);
  // The first call left the point on the ')', so this one searches backward to the '('.
  EXPECT_EQ(getfence(FALSE, 1), TRUE);
  load("|(a", 0);
  EXPECT_EQ(getfence(FALSE, 1), FALSE);
}

TEST(Cmode, FenceSearchStopsWhenAskedTo) {
  Editor ed;
  std::string text = "(";
  // The fence has no partner, so an unstopped search would run through a thousand lines and return
  // FALSE. ABORT shows that it was cut short.
  for (int i = 0; i < 1000; ++i) text += "\nx";
  load("|" + text, 0);
  hupflag = TRUE;
  EXPECT_EQ(getfence(FALSE, 1), ABORT);
  // The flag is global and would stop later work too. EXPECT_EQ carries on after a failure, so
  // this line is reached either way.
  hupflag = FALSE;
  EXPECT_EQ(marked(), "|" + text) << "the point is put back";
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

}  // namespace
