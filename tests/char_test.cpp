#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "char.h"
#include "display.h"
#include "editor.h"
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

// ---------------------------------------------------------------- encodings

namespace {

// Choose the encoding as the editor does at start.
void uselocale(const char* name) {
  setenv("LC_ALL", name, 1);
  initlocale();
}

// A line holding s, freed with std::free.
Line* mkline(const std::string& s) {
  auto* lp = static_cast<Line*>(std::malloc(sizeof(Line) + s.size() + 1));
  lp->next = lp->prev = lp;
  lp->size = lp->used = static_cast<int32_t>(s.size());
  std::memcpy(ltext(lp), s.data(), s.size());
  return lp;
}

}  // namespace

// The first of LC_ALL, LC_CTYPE and LANG that is set names the locale; with
// none set, the text is UTF-8, and so it is under a locale not installed
// whose name says UTF-8.
TEST(Locale, ChoosesTheEncoding) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    int utf8;
  } cases[] = {
      {"C", nullptr, nullptr, FALSE},
      {"POSIX", nullptr, nullptr, FALSE},
      {"C.UTF-8", nullptr, nullptr, TRUE},
      {nullptr, nullptr, nullptr, TRUE},
      {"", "", "", TRUE},  // empty is unset
      {nullptr, nullptr, "C", FALSE},
      {nullptr, "C.UTF-8", "C", TRUE},
      {"C", "C.UTF-8", "C.UTF-8", FALSE},
      {nullptr, nullptr, "xx_NO.UTF-8", TRUE},
      {nullptr, nullptr, "xx_NO.utf8", TRUE},
      {"xx_NO.such", nullptr, nullptr, FALSE},
      {nullptr, nullptr, "xx_NO.ISO-8859-1", FALSE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.all ? k.all : "-") + " " + (k.ctype ? k.ctype : "-") + " " +
                 (k.lang ? k.lang : "-"));
    for (auto [var, value] : {std::pair{"LC_ALL", k.all}, {"LC_CTYPE", k.ctype}, {"LANG", k.lang}}) {
      if (value) setenv(var, value, 1);
      else unsetenv(var);
    }
    initlocale();
    EXPECT_EQ(utf8mode, k.utf8);
    // The widths come from the system, which must read UTF-8 too.
    if (k.utf8) {
      EXPECT_EQ(charwidth(0x4E2D), 2);
    }
  }
}

// $utf8's work in the character tables: chosen both ways at run time.
TEST(Locale, ChosenAtRunTime) {
  uselocale("C");
  initchars();
  EXPECT_TRUE(isletter(0xE9));
  setutf8(TRUE);
  EXPECT_EQ(utf8mode, TRUE);
  EXPECT_FALSE(isletter(0xE9)) << "part of a character now";
  EXPECT_EQ(charwidth(0x4E2D), 2);
  setutf8(FALSE);
  EXPECT_EQ(utf8mode, FALSE);
  EXPECT_TRUE(isletter(0xE9));
}

TEST(Locale, Utf8CaseIsAsciiOnly) {
  uselocale("C.UTF-8");
  initchars();
  EXPECT_EQ(upperc('q'), 'Q');
  EXPECT_EQ(lowerc('Q'), 'q');
  // Bytes above 127 are parts of characters: no case, and none can be given.
  for (int c = 0x80; c < 0x100; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(isletter(c));
    EXPECT_EQ(chcase(c), c);
  }
  setlower(0xE9, 0xC9);
  setupper(0xC9, 'e');
  EXPECT_FALSE(isletter(0xE9));
  EXPECT_FALSE(isletter(0xC9));
}

TEST(Decode, ValidAndInvalidForms) {
  uselocale("C.UTF-8");
  constexpr int RAW = RAWBYTE;
  const struct {
    const char* name;
    std::string bytes;
    int value;
    int len;
  } cases[] = {
      {"ascii", "a", 'a', 1},
      {"two_bytes", "\xc3\xa9", 0xE9, 2},
      {"three_bytes", "\xe6\x97\xa5", 0x65E5, 3},
      {"four_bytes", "\xf0\x9f\x98\x80", 0x1F600, 4},
      {"last_code_point", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"lone_continuation", "\x80", RAW | 0x80, 1},
      {"truncated_at_end", "\xe6\x97", RAW | 0xE6, 1},
      {"truncated_by_ascii", "\xe6\x97x", RAW | 0xE6, 1},
      {"overlong_two", "\xc0\xaf", RAW | 0xC0, 1},
      {"overlong_c1", "\xc1\xbf", RAW | 0xC1, 1},
      {"overlong_three", "\xe0\x80\xaf", RAW | 0xE0, 1},
      {"overlong_four", "\xf0\x80\x80\xaf", RAW | 0xF0, 1},
      {"surrogate", "\xed\xa0\x80", RAW | 0xED, 1},
      {"past_10ffff", "\xf4\x90\x80\x80", RAW | 0xF4, 1},
      {"f5_lead", "\xf5\x80\x80\x80", RAW | 0xF5, 1},
      {"ff", "\xff", RAW | 0xFF, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    int len = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(k.bytes.data());
    EXPECT_EQ(decodech(s, static_cast<int>(k.bytes.size()), &len), k.value);
    EXPECT_EQ(len, k.len);
    if (k.len > 1) {
      char out[4];
      ASSERT_EQ(encodech(k.value, out), k.len);
      EXPECT_EQ(std::string(out, 4).substr(0, k.len), k.bytes.substr(0, k.len));
    }
  }
  // Outside UTF-8 mode every byte is a character of its own.
  uselocale("C");
  int len = 0;
  EXPECT_EQ(decodech(reinterpret_cast<const unsigned char*>("\xc3\xa9"), 2, &len), 0xC3);
  EXPECT_EQ(len, 1);
}

// The character step forward and back, and the test for a character's
// start, agree on every text: random mixtures of valid characters, marks,
// joiners and flags, stray continuation bytes and cut sequences.
TEST(Decode, StepsAgreeBothWays) {
  const char* const parts[] = {"a", " ", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x98\x80", "\xcc\x81", "\x80",
                               "\xbf", "\xe6\x97", "\xf0\x9f", "\xc3", "\xff", "\xed\xa0\x80", "\xc0\xaf",
                               // joiners, flags, modifiers, selectors, Hangul jamo, a prepended
                               // mark, a control
                               "\xe2\x80\x8d", "\xf0\x9f\x87\xab", "\xf0\x9f\x8f\xbd", "\xef\xb8\x8f",
                               "\xe1\x84\x80", "\xe1\x85\xa1", "\xd8\x80", "\r"};
  std::mt19937 rng(2024);
  for (const char* loc : {"C.UTF-8", "C"}) {
    uselocale(loc);
    for (int round = 0; round < 2000; ++round) {
      std::string s;
      for (int n = static_cast<int>(rng() % 8); n > 0; --n) s += parts[rng() % std::size(parts)];
      SCOPED_TRACE(testing::Message() << loc << " round " << round << ": " << testing::PrintToString(s));
      Line* lp = mkline(s);
      std::vector<int> starts;
      for (int off = 0; off < lp->used; off = nextoff(lp, off)) starts.push_back(off);
      starts.push_back(lp->used);
      for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(prevoff(lp, starts[i]), starts[i - 1]);
        // A character is whole code points, or one invalid byte.
        EXPECT_TRUE(cpstart(lp, starts[i]));
        int len;
        decodech(ltext(lp) + starts[i - 1], lp->used - starts[i - 1], &len);
        EXPECT_GE(starts[i] - starts[i - 1], len);
      }
      for (int off = 0; off <= lp->used; ++off)
        EXPECT_EQ(charstart(lp, off), std::find(starts.begin(), starts.end(), off) != starts.end()) << off;
      if (!utf8mode) {
        EXPECT_EQ(static_cast<int>(starts.size()), lp->used + 1);
      }
      std::free(lp);
    }
  }
}

TEST(DisplayWidth, Utf8Characters) {
  uselocale("C.UTF-8");
  tabsize = 8;
  const struct {
    const char* name;
    int c;
    int width;
  } cases[] = {
      {"ascii", 'a', 1},          {"control", 1, 2},           {"latin", 0xE9, 1},
      {"cjk", 0x65E5, 2},         {"emoji", 0x1F600, 2},       {"combining", 0x301, 0},
      {"raw_letter", RAWBYTE | 0xE9, 3},  // ^!i
      {"raw_control", RAWBYTE | 0x80, 4},  // ^!^@
      {"raw_tab", RAWBYTE | 0x89, 4},      // ^!^I, never a tab
      {"c1_control", 0x85, 7},             // no glyph: ^!B^!^E, its two bytes
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(charwidth(k.c), k.width);
    EXPECT_EQ(nextcol(k.c, 3), 3 + k.width);
  }
  EXPECT_EQ(nextcol('\t', 3), 8);
  EXPECT_EQ(strwidth("a\xe6\x97\xa5\xcc\x81\t", 7), 8);
  // disphigh has no say over characters in UTF-8.
  disphigh = TRUE;
  EXPECT_EQ(charwidth(0xE9), 1);
  disphigh = FALSE;
}

// ---------------------------------------------------------------- clusters

// What a reader sees as one character is one under UTF-8: between 'a' and
// 'b' the cluster takes one ^F and one ^B, goes with one ^D, swaps whole
// with ^T and takes its first code point's columns (two for a picture
// emoji and a flag). The screen shows what of it fits a cell.
namespace {

struct ClusterCase {
  const char* name;
  std::string cluster;
  int width;
  std::string shown;  // what row 0 shows of it
};

void PrintTo(const ClusterCase& k, std::ostream* os) { *os << k.name; }

class Clusters : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(Clusters, MoveDeleteSwapAndShowAsOne) {
  const ClusterCase& k = GetParam();
  use_locale("C.UTF-8");
  Editor ed;
  const std::string text = "a" + k.cluster + "b";
  const int len = static_cast<int>(k.cluster.size());
  ed.set_text(text);
  ed.keys("^F ^F");
  EXPECT_EQ(ed.offset(), 1 + len);
  EXPECT_EQ(ed.cursor_col(), 1 + k.width);
  ed.keys("^F");
  EXPECT_EQ(ed.cursor_col(), 2 + k.width);
  ed.keys("^B ^B");
  EXPECT_EQ(ed.offset(), 1);
  EXPECT_EQ(ed.row(0), "a" + k.shown + "b");
  ed.keys("^D");
  EXPECT_EQ(ed.text(), "ab");
  ed.set_text(text);
  ed.keys("^F ^F ^T");
  EXPECT_EQ(ed.text(), "ab" + k.cluster);
  ed.set_text(text);
  ed.keys("^E DEL DEL");
  EXPECT_EQ(ed.text(), "a");
}

const ClusterCase clusters[] = {
    {"letter_and_mark", "e\xcc\x81", 1, "e\xcc\x81"},
    {"letter_and_two_marks", "e\xcc\x81\xcc\xa3", 1, "e\xcc\x81\xcc\xa3"},
    {"wide_letter_and_mark", "\xe6\x97\xa5\xe3\x82\x99", 2, "\xe6\x97\xa5\xe3\x82\x99"},
    {"emoji_and_skin_tone", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 2, "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
    {"symbol_as_emoji", "\xe2\x9d\xa4\xef\xb8\x8f", 2, "\xe2\x9d\xa4\xef\xb8\x8f"},
    {"keycap", "1\xef\xb8\x8f\xe2\x83\xa3", 2, "1\xef\xb8\x8f\xe2\x83\xa3"},
    {"flag", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", 2, "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"},
    // Longer than a cell: the first person shows, without the joiner.
    {"family", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 2,
     "\xf0\x9f\x91\xa8"},
    {"hangul_jamo", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", 2, "\xe1\x84\x80\xe1\x85\xa1"},
};

INSTANTIATE_TEST_SUITE_P(Utf8, Clusters, ::testing::ValuesIn(clusters),
                         [](const ::testing::TestParamInfo<ClusterCase>& pi) { return std::string(pi.param.name); });

}  // namespace

TEST(Clusters, NeverJoinAcrossControlsOrInvalidBytes) {
  uselocale("C.UTF-8");
  const struct {
    const char* name;
    std::string text;
    std::vector<int> starts;
  } cases[] = {
      {"cr_lf_stay_two", "\r\n", {0, 1, 2}},
      {"mark_after_tab_stands_alone", "\t\xcc\x81", {0, 1, 3}},
      {"mark_after_invalid_byte", "\xff\xcc\x81", {0, 1, 3}},
      {"three_flags_pair_up", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9", {0, 8, 12}},
      // A run of marks longer than any real character is cut into pieces.
      {"endless_marks", [] {
         std::string m = "e";
         for (int i = 0; i < 40; ++i) m += "\xcc\x81";
         return m;
       }(), {0, 63, 81}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Line* lp = mkline(k.text);
    std::vector<int> starts;
    for (int off = 0; off < lp->used; off = nextoff(lp, off)) starts.push_back(off);
    starts.push_back(lp->used);
    EXPECT_EQ(starts, k.starts);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(prevoff(lp, starts[i]), starts[i - 1]);
    std::free(lp);
  }
}

// ---------------------------------------------------------------- texts

// Each kind of text under the two encodings, through the operations that
// depend on what a character is: how the line shows, where two
// forward-characters leave the point, what delete-next-character takes
// after one, what case-word-lower makes of the first word, and where a
// search for a piece of a character ends.
namespace {

struct Want {
  std::string row;      // screen row 0
  int off, col;         // point offset and cursor column after ^F ^F
  std::string deleted;  // the text after ^F ^D
  std::string lowered;  // the text after M-L
  int found;            // point offset after the search, -1 = not found
};

struct TextCase {
  const char* name;
  std::string text;
  std::string pattern;
  Want bytes;  // in the C locale
  Want utf8;   // in C.UTF-8
};

struct TextParam {
  TextCase c;
  bool utf8;
};

void PrintTo(const TextParam& p, std::ostream* os) { *os << p.c.name << (p.utf8 ? "_utf8" : "_bytes"); }

class Texts : public ::testing::TestWithParam<TextParam> {};

TEST_P(Texts, Operations) {
  const TextCase& k = GetParam().c;
  const bool utf8 = GetParam().utf8;
  const Want& w = utf8 ? k.utf8 : k.bytes;
  use_locale(utf8 ? "C.UTF-8" : "C");
  Editor ed;
  ASSERT_EQ(utf8mode, utf8);
  auto fresh = [&] {
    ed.set_text(k.text);
    ed.keys("^L");
  };
  fresh();
  EXPECT_EQ(ed.row(0), w.row);
  ed.keys("^F ^F");
  EXPECT_EQ(ed.offset(), w.off);
  EXPECT_EQ(ed.cursor_col(), w.col);
  fresh();
  ed.keys("^F ^D");
  EXPECT_EQ(ed.text(), w.deleted);
  fresh();
  ed.keys("M-L");
  EXPECT_EQ(ed.text(), w.lowered);
  fresh();
  ed.keys("^S").type(k.pattern).keys("ESC");
  if (w.found < 0) {
    EXPECT_EQ(ed.msg(), "Not found");
    EXPECT_EQ(ed.offset(), 0);
  } else {
    EXPECT_EQ(ed.offset(), w.found);
  }
  EXPECT_EQ(ed.text(), k.text);
}

const TextCase texts[] = {
    {"ascii", "ABC def", "def",
     {"ABC def", 2, 2, "AC def", "abc def", 7},
     {"ABC def", 2, 2, "AC def", "abc def", 7}},
    // Latin: the lead byte of É is an upper-case letter of the byte tables,
    // so lower-casing it by bytes breaks the character.
    {"latin", "D\xc3\x89J\xc3\x80 vu", "\x89J",
     {"D\xc3\x89J\xc3\x80 vu", 2, 2, "D\x89J\xc3\x80 vu", "d\xe3\x89J\xc3\x80 vu", 4},
     {"D\xc3\x89J\xc3\x80 vu", 3, 2, "DJ\xc3\x80 vu", "d\xc3\x89j\xc3\x80 vu", -1}},
    {"cjk", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e OK", "\xac\xe8",
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e OK", 2, 2, "\xe6\xa5\xe6\x9c\xac\xe8\xaa\x9e OK",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e OK", 7},
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e OK", 6, 4, "\xe6\x97\xa5\xe8\xaa\x9e OK",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e OK", -1}},
    // An emoji is no letter: M-L goes on to the next word.
    {"emoji", "\xf0\x9f\x98\x80 OK", "\x80 ",
     {"\xf0\x9f\x98\x80 OK", 2, 2, "\xf0\x98\x80 OK", "\xf0\x9f\x98\x80 OK", 5},
     {"\xf0\x9f\x98\x80 OK", 5, 3, "\xf0\x9f\x98\x80OK", "\xf0\x9f\x98\x80 ok", -1}},
    // A letter with its combining mark is one character, of the letter's
    // columns, and part of the word.
    {"combining", "E\xcc\x81TE", "\x81T",
     {"E\xcc\x81TE", 2, 2, "E\x81TE", "e\xec\x81TE", 4},
     {"E\xcc\x81TE", 4, 2, "E\xcc\x81" "E", "e\xcc\x81te", -1}},
    // Invalid bytes show as ^! forms, one character each, and can be found.
    {"invalid", "\xff\xc3(X", "\xc3(",
     {"\xff\xc3(X", 2, 2, "\xff(X", "\xff\xe3(X", 3},
     {"^!^?^!C(X", 2, 7, "\xff(X", "\xff\xc3(x", 3}},
};

std::vector<TextParam> params() {
  std::vector<TextParam> v;
  for (const TextCase& c : texts)
    for (bool u : {false, true}) v.push_back({c, u});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Encodings, Texts, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<TextParam>& pi) {
                           return std::string(pi.param.c.name) + (pi.param.utf8 ? "_utf8" : "_bytes");
                         });

}  // namespace
