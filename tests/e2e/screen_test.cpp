// What a real terminal shows: the first screen, typed text, long lines,
// tabs and control characters, messages.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

const std::string kBlank(80, ' ');

std::string modeline(bool changed) {
  std::string s = changed ? "=*== Orvane 3.12 () == main " : "==== Orvane 3.12 () == main ";
  return s + std::string(80 - s.size(), '=');
}

TEST(E2eScreen, FirstScreen) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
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
  t.keys("Enter C-q C-a");
  t.type("c");
  t.keys("C-q BSpace");
  ASSERT_TRUE(t.wait_cursor(1, 5));
  EXPECT_EQ(t.row(0), "a       b" + std::string(71, ' '));
  EXPECT_EQ(t.row(1), "^Ac^?" + std::string(75, ' '));
}

}  // namespace
