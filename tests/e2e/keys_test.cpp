// Keys from a real terminal: function keys arrive as one key each, and ESC
// alone is still the META prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// One key of each form that terminals send, under each terminal type: the
// modifier forms, the keypad, F12 and F13, and a sequence of no key known
// here. Each starts with the point on "two" of "one two three" and must
// do its work and type nothing. Keys tmux has no name for are sent as the
// bytes a terminal sends.
struct FormKey {
  const char* name;
  const char* keys;   // tmux key names, or null
  const char* bytes;  // else these bytes
  const char* row;    // the first row afterwards
  int ccol;           // the cursor's column afterwards (on row 0)
  const char* msg;    // the message, or null
};

const FormKey kFormKeys[] = {
    {"csi_modifier", "C-Right", nullptr, "one two three", 8, nullptr},
    {"csi_tilde_modifier", "C-NPage", nullptr, "one two three", 13, nullptr},
    {"ss3_modifier", nullptr, "\033O5D", "one two three", 0, nullptr},
    {"keypad", "KP1", nullptr, "one 1two three", 5, nullptr},
    {"f12", "F12", nullptr, "one two three", 4, "[Key not bound]"},
    {"f13", nullptr, "\033[25~", "one two three", 4, "Macro not defined"},
    {"unknown", nullptr, "\033[99x", "one two three", 4, "[Key not bound]"},
};

class KeyFormsPerType : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyFormsPerType, DoTheirWorkAndTypeNothing) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit({}, {std::string("TERM=") + GetParam()}));
  for (const FormKey& k : kFormKeys) {
    SCOPED_TRACE(k.name);
    // The text afresh, the point on "two", the message line clear.
    t.keys("Escape < C-k C-k");
    t.type("one two three");
    t.keys("C-a C-f C-f C-f C-f");
    ASSERT_TRUE(t.wait_cursor(0, 4));
    ASSERT_TRUE(t.wait_until([&] { return t.row(23).find_first_not_of(' ') == std::string::npos; }))
        << t.row(23);
    if (k.keys) t.keys(k.keys);
    else t.type(k.bytes);
    if (k.msg) {
      EXPECT_TRUE(t.wait_row(23, k.msg)) << t.row(23);
    }
    EXPECT_TRUE(t.wait_cursor(0, k.ccol)) << t.cursor_col();
    EXPECT_TRUE(t.wait_row(0, k.row)) << t.row(0);
    EXPECT_EQ(t.row(0).substr(std::string(k.row).size()).find_first_not_of(' '), std::string::npos)
        << t.row(0);
    EXPECT_EQ(t.row(1).find_first_not_of(' '), std::string::npos) << t.row(1);
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, KeyFormsPerType,
                         ::testing::Values("xterm-256color", "screen-256color", "tmux-256color", "vt100", "linux"),
                         [](const auto& tp) {
                           std::string n = tp.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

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

// ^X alone is shown as "^X-" after about a second; the key after it is still
// its second key.
TEST(E2eKeys, APendingPrefixIsShownAfterAPause) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("abc");
  ASSERT_TRUE(t.wait_cursor(0, 3));
  const auto typed = std::chrono::steady_clock::now();
  t.keys("C-x");
  ASSERT_TRUE(t.wait_row(23, "^X-")) << t.row(23);
  EXPECT_GE(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(800));
  EXPECT_TRUE(t.wait_cursor(0, 3));
  t.keys("=");
  EXPECT_TRUE(t.wait_row(23, "Line 1/2 Col 3/3")) << t.row(23);
}

}  // namespace
