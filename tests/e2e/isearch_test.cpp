// Incremental search on a real terminal: the cursor follows the pattern as
// it grows, the delete key takes back, the match is in reverse video, and
// the search ends with ESC or with a command key that then runs.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

constexpr const char* REVERSE = "\033[7m";

TEST(E2eISearch, GrowsDeletesBackAndEndsWithEsc) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_lines({"alpha beta", "gamma beta"}));
  t.keys("C-x s");
  ASSERT_TRUE(t.wait_row(23, "ISearch: <META>: "));
  t.type("be");
  EXPECT_TRUE(t.wait_cursor(0, 8)) << t.cursor_row() << "," << t.cursor_col();
  EXPECT_NE(t.screen_escapes()[0].find(std::string(REVERSE) + "be"), std::string::npos) << t.screen_escapes()[0];
  t.type("tx");  // x does not match: the cursor stays after "bet"
  EXPECT_TRUE(t.wait_row(23, "ISearch: <META>: betx"));
  EXPECT_TRUE(t.wait_cursor(0, 9));
  t.keys("BSpace");
  EXPECT_TRUE(t.wait_until([&] { return t.row(23).find("betx") == std::string::npos; })) << t.row(23);
  EXPECT_TRUE(t.wait_row(23, "ISearch: <META>: bet"));
  t.keys("C-s");  // the next match
  EXPECT_TRUE(t.wait_cursor(1, 9)) << t.cursor_row() << "," << t.cursor_col();
  t.keys("Escape");
  EXPECT_TRUE(t.wait_until([&] { return t.row(23).find("ISearch") == std::string::npos; }));
  EXPECT_TRUE(t.wait_cursor(1, 9));
  EXPECT_EQ(t.screen_escapes()[1].find(REVERSE), std::string::npos) << t.screen_escapes()[1];
  // The pattern stays for the next search.
  t.keys("C-s");
  EXPECT_TRUE(t.wait_row(23, "Search [bet]<META>: "));
  t.keys("C-g");
}

TEST(E2eISearch, EndsWithACommandKeyThatRuns) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_lines({"alpha beta", "gamma beta"}));
  t.keys("C-x s");
  t.type("gam");
  ASSERT_TRUE(t.wait_cursor(1, 3));
  t.keys("C-e");  // ends the search and goes to the end of the line
  EXPECT_TRUE(t.wait_cursor(1, 10)) << t.cursor_row() << "," << t.cursor_col();
  EXPECT_TRUE(t.wait_until([&] { return t.row(23).find("ISearch") == std::string::npos; }));
  t.type("!");  // typing goes into the text again
  EXPECT_TRUE(t.wait_row(1, "gamma beta!"));
  EXPECT_TRUE(t.wait_row(0, "alpha beta "));
  // Backward, ended by the abort key: the cursor goes back.
  t.keys("C-x r");
  t.type("al");
  EXPECT_TRUE(t.wait_cursor(0, 0));
  t.keys("C-g");
  EXPECT_TRUE(t.wait_row(23, "[search failed]"));
  EXPECT_TRUE(t.wait_cursor(1, 11));
}

}  // namespace
