// What a real terminal shows: the first screen, typed text, long lines,
// tabs and control characters, messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tmux.h"

namespace {

// Rows are compared at their full 80 columns, so an empty row equals this string, not "".
const std::string kBlank(80, ' ');

// Only the second character depends on changed. Both prefixes are 28 characters, so 52 '=' fill
// the row to 80.
std::string modeline(bool changed) {
  std::string s = changed ? "=*== Orvane 3.12 () == main " : "==== Orvane 3.12 () == main ";
  return s + std::string(80 - s.size(), '=');
}

TEST(E2eScreen, FirstScreen) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  // One snapshot serves all the rows and nothing here retries, so the first screen has to be drawn
  // by the time edit() returns.
  auto s = t.screen();
  for (int r = 0; r < 22; ++r) EXPECT_EQ(s[r], kBlank) << "row " << r;
  EXPECT_EQ(s[22], modeline(false));
  EXPECT_EQ(s[23], kBlank);
  EXPECT_EQ(t.cursor_row(), 0);
  EXPECT_EQ(t.cursor_col(), 0);
}

TEST(E2eScreen, TypedTextAndTheChangedMark) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("hello, world");
  // row() reads once without waiting, so the cursor reaching column 12 is what shows that the text
  // has arrived.
  ASSERT_TRUE(t.wait_cursor(0, 12));
  EXPECT_EQ(t.row(0), "hello, world" + std::string(68, ' '));
  EXPECT_TRUE(t.wait_row(22, modeline(true))) << t.row(22);
}

TEST(E2eScreen, LongLineEndsInADollar) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  t.type(text);
  t.keys("Home");
  ASSERT_TRUE(t.wait_cursor(0, 0));
  // Columns 0 to 78 hold text and the '$' takes column 79, where the 80th letter, a 'b', would
  // stand.
  EXPECT_TRUE(t.wait_row(0, text.substr(0, 79) + "$")) << t.row(0);
  EXPECT_EQ(t.row(1), kBlank) << "the rest of the line is not wrapped onto the next row";
}

TEST(E2eScreen, MessageLine) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.keys("C-u");
  EXPECT_TRUE(t.wait_row(23, "Arg: 4"));
  t.type("x");
  EXPECT_TRUE(t.wait_row(0, "xxxx    "));
}

TEST(E2eScreen, TabAndControlCharacters) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("a");
  t.keys("Tab");
  t.type("b");
  // C-q makes the next key text instead of a command, so C-a goes in as a control character.
  t.keys("Enter C-q C-a");
  t.type("c");
  t.keys("C-q BSpace");
  // "^A" and "^?" take two columns each and "c" one, which makes 5. On the row above, the tab runs
  // from column 1 to 8.
  ASSERT_TRUE(t.wait_cursor(1, 5));
  EXPECT_EQ(t.row(0), "a       b" + std::string(71, ' '));
  EXPECT_EQ(t.row(1), "^Ac^?" + std::string(75, ' '));
}

struct ColourCase {
  const char* name;
  const char* termtype;
  bool colour;  // the colour reaches the terminal
};

// GoogleTest finds this by argument type and prints the name in failures instead of the struct's
// raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colour : public ::testing::TestWithParam<ColourCase> {};

// A colour given with add-mode ("red": the window's background) shows on a
// terminal with colours and nowhere else; the mode line stays in reverse
// video either way.
TEST_P(Colour, AColourModeShowsOnlyWhereTheTerminalHasColours) {
  const ColourCase& c = GetParam();
  e2e::Tmux t;
  ASSERT_TRUE(t.edit({}, {std::string("TERM=") + c.termtype}));
  auto before = t.screen_escapes();
  // The cut-off sequence matches any background code from 40 to 47, not just red's 41.
  for (const auto& r : before) EXPECT_EQ(r.find("\033[4"), std::string::npos) << "no colour yet: " << r;
  t.type("shade");
  t.keys("C-x m");
  ASSERT_TRUE(t.wait_row(23, "Mode to add"));
  t.type("red");
  t.keys("Enter");
  std::vector<std::string> rows;
  // rows keeps the last snapshot polled, which the checks below read. Without colour the wait is
  // meant to run out, hence the short limit.
  bool coloured = t.wait_until([&] {
    rows = t.screen_escapes();
    return rows.size() > 22 && rows[0].find("\033[41m") != std::string::npos;
  }, c.colour ? 5 : 0.5);
  EXPECT_EQ(coloured, c.colour) << rows[0];
  ASSERT_GT(rows.size(), 22u);
  EXPECT_NE(rows[22].find("\033[7m"), std::string::npos) << "mode line in reverse: " << rows[22];
  EXPECT_EQ(rows[22].find("\033[41m"), std::string::npos) << "the mode line keeps its own colours";
  EXPECT_NE(t.row(0).find("shade"), std::string::npos);
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(E2e, Colour,
                         ::testing::Values(ColourCase{"colour_terminal", "tmux-256color", true},
                                           ColourCase{"no_colour", "vt100", false}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
