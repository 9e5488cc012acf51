// Searching and replacing on a real terminal: ^S and ^R reach the editor,
// the prompts and the question are drawn, and the cursor follows the match.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

TEST(E2eSearch, ForwardAndReverse) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_lines({"alpha beta", "gamma beta"}));
  t.keys("C-s");
  ASSERT_TRUE(t.wait_row(23, "Search <META>: "));
  t.type("beta");
  ASSERT_TRUE(t.wait_row(23, "Search <META>: beta"));
  t.keys("Escape");
  EXPECT_TRUE(t.wait_cursor(0, 10)) << t.cursor_row() << "," << t.cursor_col();
  // Again with the old pattern.
  t.keys("C-s");
  ASSERT_TRUE(t.wait_row(23, "Search [beta]<META>: "));
  t.keys("Escape");
  EXPECT_TRUE(t.wait_cursor(1, 10)) << t.cursor_row() << "," << t.cursor_col();
  t.keys("C-r");
  ASSERT_TRUE(t.wait_row(23, "Reverse search [beta]<META>: "));
  t.keys("Escape");
  EXPECT_TRUE(t.wait_cursor(1, 6)) << t.cursor_row() << "," << t.cursor_col();
  t.keys("C-s");
  t.type("zebra");
  t.keys("Escape");
  EXPECT_TRUE(t.wait_row(23, "Not found")) << t.row(23);
  EXPECT_TRUE(t.wait_cursor(1, 6));
  // Nothing was typed into the text on the way.
  EXPECT_TRUE(t.wait_row(0, "alpha beta "));
  EXPECT_TRUE(t.wait_row(1, "gamma beta "));
}

TEST(E2eSearch, QueryReplace) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_lines({"alpha beta", "gamma beta"}));
  t.keys("Escape C-r");
  ASSERT_TRUE(t.wait_row(23, "Query replace <META>: "));
  t.type("beta");
  t.keys("Escape");
  ASSERT_TRUE(t.wait_row(23, "with <META>: "));
  t.type("delta");
  t.keys("Escape");
  ASSERT_TRUE(t.wait_row(23, "Replace 'beta' with 'delta'? ")) << t.row(23);
  EXPECT_TRUE(t.wait_cursor(0, 6));  // on the match while it asks
  t.keys("y");
  ASSERT_TRUE(t.wait_row(0, "alpha delta "));
  ASSERT_TRUE(t.wait_row(23, "Replace 'beta' with 'delta'? "));
  EXPECT_TRUE(t.wait_cursor(1, 6));
  t.keys("n");
  EXPECT_TRUE(t.wait_row(23, "1 substitutions")) << t.row(23);
  EXPECT_TRUE(t.wait_row(1, "gamma beta "));
}

TEST(E2eSearch, ReplaceString) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_lines({"alpha beta", "gamma beta"}));
  t.keys("Escape r");
  ASSERT_TRUE(t.wait_row(23, "Replace <META>: "));
  t.type("a");
  t.keys("Escape");
  t.type("aa");
  t.keys("Escape");
  EXPECT_TRUE(t.wait_row(23, "6 substitutions")) << t.row(23);
  EXPECT_TRUE(t.wait_row(0, "aalphaa betaa "));
  EXPECT_TRUE(t.wait_row(1, "gaammaa betaa "));
}

// The match found shows in reverse video on the terminal until the next
// key, which puts the row back as it was.
TEST(E2eSearch, TheMatchShowsUntilTheNextKey) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_lines({"alpha beta gamma"}));
  t.keys("C-s");
  ASSERT_TRUE(t.wait_row(23, "Search <META>: "));
  t.type("beta");
  t.keys("Escape");
  std::string row;
  EXPECT_TRUE(t.wait_until([&] {
    row = t.screen_escapes()[0];
    // Reverse video on just before the match and off (in tmux's words) just after.
    return row.find("alpha \033[7mbeta\033[") != std::string::npos && row.find(" gamma") != std::string::npos;
  })) << row;
  t.keys("C-f");
  EXPECT_TRUE(t.wait_until([&] {
    row = t.screen_escapes()[0];
    return row.find("alpha beta gamma") != std::string::npos;
  })) << row;
  EXPECT_EQ(row.find("\033[7m"), std::string::npos) << row;
}

}  // namespace
