#include <gtest/gtest.h>

#include <cstring>

#include "char.h"
#include "main.h"

namespace {

class CharTest : public ::testing::Test {
 protected:
  void SetUp() override { initchars(); }
};

TEST_F(CharTest, Conversions) {
  struct Case {
    int c, upper, lower, other;
  } cases[] = {
      {'a', 'A', 'a', 'A'},   {'A', 'A', 'a', 'a'},   {'1', '1', '1', '1'},
      {'_', '_', '_', '_'},   {0xE9, 0xC9, 0xE9, 0xC9}, {0xC9, 0xC9, 0xE9, 0xE9},
      {0xD7, 0xD7, 0xF7, 0xF7}, {0xDE, 0xDE, 0xDE, 0xDE}, {0xFF, 0xFF, 0xFF, 0xFF},
      {0x161, 'A', 'a', 'A'},  // only the low byte counts
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    EXPECT_EQ(upperc(k.c), k.upper);
    EXPECT_EQ(lowerc(k.c), k.lower);
    EXPECT_EQ(chcase(k.c), k.other);
  }
}

TEST_F(CharTest, Classes) {
  EXPECT_TRUE(isletter('q'));
  EXPECT_TRUE(isletter(0xE0));
  EXPECT_TRUE(is_upper(0xDD));
  EXPECT_FALSE(isletter('_'));
  EXPECT_FALSE(isletter(0xDF));
  EXPECT_FALSE(isletter(0xFE));
  EXPECT_FALSE(is_lower('A'));
  EXPECT_FALSE(is_upper('a'));
}

TEST_F(CharTest, SetPairAtRunTime) {
  ASSERT_FALSE(isletter(0xFE));
  setlower(0xFE, 0xDE);
  setupper(0xDE, 0xFE);
  EXPECT_TRUE(is_lower(0xFE));
  EXPECT_TRUE(is_upper(0xDE));
  EXPECT_EQ(upperc(0xFE), 0xDE);
  EXPECT_EQ(lowerc(0xDE), 0xFE);
  setlower(0xFE, 0);  // removes the letter
  EXPECT_FALSE(is_lower(0xFE));
}

TEST_F(CharTest, InPlace) {
  unsigned char c = 'x';
  uppercase(&c);
  EXPECT_EQ(c, 'X');
  lowercase(&c);
  EXPECT_EQ(c, 'x');
  c = '3';
  uppercase(&c);
  EXPECT_EQ(c, '3');
}

TEST(StrRev, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"abc", "cba"}, {"a", "a"}, {"", ""}, {"ab", "ba"}, {"abcd", "dcba"}};
  for (const Case& k : cases) {
    char buf[16];
    std::strcpy(buf, k.in);
    EXPECT_STREQ(strrev(buf), k.out);
  }
}

TEST(DisplayWidth, OneRule) {
  tabsize = 8;
  EXPECT_EQ(nextcol('a', 0), 1);
  EXPECT_EQ(nextcol('\t', 0), 8);
  EXPECT_EQ(nextcol('\t', 5), 8);
  EXPECT_EQ(nextcol('\t', 8), 16);
  EXPECT_EQ(nextcol(1, 3), 5);
  EXPECT_EQ(nextcol(0x7f, 0), 2);
  EXPECT_EQ(nextcol(200, 0), 1);
  tabsize = 4;
  EXPECT_EQ(nextcol('\t', 5), 8);
  tabsize = 8;
}

}  // namespace
