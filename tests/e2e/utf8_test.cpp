// The same file under a UTF-8 locale and under the C locale: how it shows,
// where the cursor goes, what editing takes, and the bytes saved.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

const std::string kFile =
    "plain ascii\n"
    "d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80!\n"
    "e\xcc\x81 \xff\xfe end\xe6\x97\n";

TEST(E2eUtf8, CharactersUnderAUtf8Locale) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("mixed.txt", kFile, {"LANG=C.UTF-8"}));
  ASSERT_TRUE(t.wait_row(0, "plain ascii"));
  // Wide characters take two columns, so '!' is in column 12; invalid bytes
  // show as "^!" forms.
  ASSERT_TRUE(t.wait_row(1, "d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80!")) << t.row(1);
  EXPECT_TRUE(t.wait_row(2, " ^!^?^!~ end^!f^!^W")) << t.row(2);

  t.keys("C-n C-e");
  EXPECT_TRUE(t.wait_cursor(1, 13));
  t.keys("C-a C-f C-f C-f");
  EXPECT_TRUE(t.wait_cursor(1, 3));
  // A character typed goes in whole; delete-next-character takes one.
  t.type("\xc3\xbc");
  t.keys("C-d");
  ASSERT_TRUE(t.wait_row(1, "d\xc3\xa9j\xc3\xbc \xe6\x97\xa5")) << t.row(1);
  EXPECT_TRUE(t.wait_cursor(1, 4));
  // Transposing across a wide character keeps both whole.
  t.keys("C-f C-f C-t");
  ASSERT_TRUE(t.wait_row(1, "d\xc3\xa9j\xc3\xbc \xe6\x9c\xac\xe6\x97\xa5")) << t.row(1);

  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 3 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("mixed.txt"),
            "plain ascii\n"
            "d\xc3\xa9j\xc3\xbc \xe6\x9c\xac\xe6\x97\xa5 \xf0\x9f\x98\x80!\n"
            "e\xcc\x81 \xff\xfe end\xe6\x97\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Many systems name no locale at all: the text is UTF-8 there too.
TEST(E2eUtf8, CharactersWhenNoLocaleIsNamed) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("mixed.txt", kFile, {"LANG", "LC_ALL", "LC_CTYPE"}));
  ASSERT_TRUE(t.wait_row(1, "d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80!")) << t.row(1);
  t.keys("C-n C-e");
  EXPECT_TRUE(t.wait_cursor(1, 13));
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2eUtf8, BytesUnderTheCLocale) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("mixed.txt", kFile, {"LANG=C"}));
  ASSERT_TRUE(t.wait_row(0, "plain ascii"));
  // Every byte is a character of one column: the end of line 2 is at the
  // column of its byte count.
  t.keys("C-n C-e");
  EXPECT_TRUE(t.wait_cursor(1, 19));
  t.keys("C-a C-f C-f");
  EXPECT_TRUE(t.wait_cursor(1, 2));
  // Inside the é: one byte of it goes.
  t.keys("C-d");
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 3 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("mixed.txt"),
            "plain ascii\n"
            "d\xc3j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80!\n"
            "e\xcc\x81 \xff\xfe end\xe6\x97\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace

// A letter with its combining mark is one character: one C-f passes it,
// and C-b C-d takes it whole.
namespace {

TEST(E2eUtf8, ALetterWithItsMarkIsOneCharacter) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("marks.txt", "e\xcc\x81x\n", {"LANG=C.UTF-8"}));
  t.keys("C-f");
  EXPECT_TRUE(t.wait_cursor(0, 1));
  t.keys("C-b C-d");
  ASSERT_TRUE(t.wait_until([&] { return t.row(0).rfind("x", 0) == 0; })) << t.row(0);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  EXPECT_EQ(t.read_file("marks.txt"), "x\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
