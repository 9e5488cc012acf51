// Keys from a real terminal: function keys arrive as one key each, and ESC
// alone is still the META prefix.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

struct KeyCase {
  const char* name;
  const char* keys;  // tmux key names, after "hello world" was typed
  const char* row;   // the first row afterwards
  int crow, ccol;    // the cursor afterwards
  const char* msg;   // expected on the message line, or null
};

void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.name; }

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, ArriveAsOneKey) {
  const KeyCase& c = GetParam();
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("hello world");
  ASSERT_TRUE(t.wait_cursor(0, 11));
  t.keys(c.keys);
  if (c.msg) {
    EXPECT_TRUE(t.wait_row(23, c.msg)) << t.row(23);
  }
  EXPECT_TRUE(t.wait_cursor(c.crow, c.ccol)) << t.cursor_row() << "," << t.cursor_col();
  // A key that came apart would have typed its tail into the text.
  EXPECT_TRUE(t.wait_row(0, c.row)) << t.row(0);
  EXPECT_EQ(t.row(0).substr(std::string(c.row).size()).find_first_not_of(' '), std::string::npos)
      << t.row(0);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, Keys,
    ::testing::Values(
        KeyCase{"left", "Left Left", "hello world", 0, 9, nullptr},
        KeyCase{"right", "Left Left Left Right", "hello world", 0, 9, nullptr},
        KeyCase{"home", "Home", "hello world", 0, 0, nullptr},
        // The end of the text is past the last line's end.
        KeyCase{"end", "Home End", "hello world", 1, 0, nullptr},
        KeyCase{"insert", "Left IC", "hello worl d", 0, 10, nullptr},
        // Unbound: one bell and one message, nothing typed.
        KeyCase{"f5", "F5", "hello world", 0, 11, "[Key not bound]"},
        // ESC then a letter is META and the letter (M-J has no binding).
        KeyCase{"meta", "Escape j", "hello world", 0, 11, "[Key not bound]"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(E2eKeys, TypingAfterAnArrowGoesAtThePoint) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("abcdef");
  ASSERT_TRUE(t.wait_cursor(0, 6));
  t.keys("Left Left");
  t.type("X");
  EXPECT_TRUE(t.wait_row(0, "abcdXef")) << t.row(0);
  EXPECT_TRUE(t.wait_cursor(0, 5));
}

}  // namespace
