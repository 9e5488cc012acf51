// Searching: MAGIC patterns against texts, the literal scanner against a
// plain model, the search commands at the keyboard, and bad patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "char.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "main.h"
#include "marked.h"
#include "search.h"

namespace {


// A start that cannot be written as a fixed index in a table, since it depends on the length of
// the text; place() works it out.
constexpr long END_OF_BUFFER = -1;

// Sets the pattern without the prompt. The rest of pat is zeroed, longer patterns are cut at NPAT
// - 1 characters, and the jump tables are rebuilt because they describe the previous pattern until
// then. MAGIC patterns still have to be compiled with mcstr().
void setpat(const std::string& p) {
  std::memset(pat, 0, sizeof pat);
  std::strncpy(pat, p.c_str(), NPAT - 1);
  setjtable();
}

// Put the point at an index, or on the header for END_OF_BUFFER.
void place(Editor& ed, long at) {
  // The text's size is the index of the last line's end, and the header comes one later: for
  // "a\na" the end is 3 and the header 4.
  if (at == END_OF_BUFFER) at = static_cast<long>(ed.text().size()) + 1;
  set_point(at);
}

// ---------------------------------------------------------------- MAGIC

struct MagicCase {
  const char* name;
  const char* pattern;
  const char* text;        // '|' marks the point (at the start without one)
  int dir;
  int modes;               // added to MD_MAGIC
  const char* match;       // expected $match, line breaks as CR; null: not found
  long at;                 // index of the match's leftmost character
  // Expected text of the groups from the first one on. Only the groups listed are checked, so an
  // empty list says nothing about them.
  std::vector<std::string> groups;
  // In the C locale a byte is a character, so high bytes such as \xe9 stand on their own.
  const char* locale = "C";
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const MagicCase& c, std::ostream* os) { *os << c.name; }

class MagicTest : public ::testing::TestWithParam<MagicCase> {};

TEST_P(MagicTest, Matches) {
  const MagicCase& c = GetParam();
  use_locale(c.locale);
  Editor ed;
  load_marked(c.text);
  const long start = point();
  curbp->modes |= MD_MAGIC | c.modes;
  setpat(c.pattern);
  ASSERT_EQ(mcstr(), TRUE);
  int status = c.dir == DIR_FORWARD ? forwhunt(FALSE, 1) : backhunt(FALSE, 1);
  if (!c.match) {
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(point(), start);
    EXPECT_EQ(ed.msg(), "Not found");
    return;
  }
  ASSERT_EQ(status, TRUE);
  ASSERT_NE(patmatch, nullptr);
  EXPECT_STREQ(patmatch, c.match);
  EXPECT_EQ(grpmatch[0], patmatch);
  EXPECT_EQ(index_of(matchline, matchoff), c.at);
  long len = static_cast<long>(std::strlen(c.match));
  EXPECT_EQ(point(), c.dir == DIR_FORWARD ? c.at + len : c.at);
  for (std::size_t g = 0; g < c.groups.size(); ++g) {
    SCOPED_TRACE(g + 1);
    ASSERT_NE(grpmatch[g + 1], nullptr);
    EXPECT_EQ(std::string(grpmatch[g + 1]), c.groups[g]);
  }
  EXPECT_EQ(parse_marked(c.text).text, ed.text());
}

constexpr int F = DIR_FORWARD;
constexpr int R = DIR_REVERSE;

// In "star_backtracks", a* first takes all three letters of "xaaab" and gives one back for the ab
// that follows, so the match is "aaab" at 1. In "class_backwards_range", a range that runs
// downwards is read as the three characters z, - and a. In "run_to_end" the match includes the
// last line's break, so its six characters leave the point on the header. Many plain cases hold a
// '.' so that the pattern is compiled as a MAGIC one. The names become part of the test names and
// must be unique here.
INSTANTIATE_TEST_SUITE_P(
    Dialect, MagicTest,
    ::testing::Values(
        // Anchors, and where '^' and '$' are plain characters.
        MagicCase{"bol", "^abc", "xabc\nabc", F, 0, "abc", 5, {}},
        MagicCase{"eol", "abc$", "abcx\nabc", F, 0, "abc", 5, {}},
        MagicCase{"empty_line", "^$", "a\n\nb", F, 0, "", 2, {}},
        MagicCase{"empty_line_reverse", "^$", "a\n\nb|", R, 0, "", 2, {}},
        MagicCase{"caret_inside", "a^b.", "ab a^bc", F, 0, "a^bc", 3, {}},
        MagicCase{"dollar_inside", "a$b.", "ab a$bc", F, 0, "a$bc", 3, {}},
        MagicCase{"bol_not_mid_line", "^b", "ab", F, 0, nullptr, 0, {}},
        MagicCase{"dollar_alone", "$", "ab\ncd", F, 0, "", 2, {}},
        // Any character, never the line break; a typed CR crosses lines.
        MagicCase{"any", "a.c", "xabc", F, 0, "abc", 1, {}},
        MagicCase{"any_not_cr", "a.c", "xa\ncabc", F, 0, "abc", 4, {}},
        MagicCase{"cr_in_pattern", "a\r.", "xa\ncd", F, 0, "a\rc", 1, {}},
        MagicCase{"cr_in_pattern_reverse", "a\r.", "xa\ncd|", R, 0, "a\rc", 1, {}},
        // Classes: ranges, negation, escapes, '-' at the ends, case folding.
        MagicCase{"class_range", "[a-c]+", "xxbcaz", F, 0, "bca", 2, {}},
        MagicCase{"class_fold", "[A-Z]", "1q", F, 0, "q", 1, {}},
        MagicCase{"class_exact", "[A-Z]", "1q", F, MD_EXACT, nullptr, 0, {}},
        MagicCase{"nclass_fold", "[^a]", "aAb", F, 0, "b", 2, {}},
        MagicCase{"nclass_exact", "[^a]", "aAb", F, MD_EXACT, "A", 1, {}},
        MagicCase{"nclass_range_fold", "[^a-z]", "abC1", F, 0, "1", 3, {}},
        MagicCase{"class_escaped_bracket", "[\\]]", "a]", F, 0, "]", 1, {}},
        MagicCase{"nclass_escaped_bracket", "[^\\]]+", "]]ab]", F, 0, "ab", 2, {}},
        MagicCase{"class_escaped_dash", "[a\\-z]", "b-", F, 0, "-", 1, {}},
        MagicCase{"class_dash_first", "[-a]+", "x-a-", F, 0, "-a-", 1, {}},
        MagicCase{"class_dash_last", "[a-]+", "x-a-", F, 0, "-a-", 1, {}},
        MagicCase{"class_backwards_range", "[z-a]+", "bmz-a", F, 0, "z-a", 2, {}},
        MagicCase{"class_single_range", "[m-m]", "lmn", F, 0, "m", 1, {}},
        MagicCase{"class_union", "[a-c0-9_]+", "x-b_7q", F, 0, "b_7", 2, {}},
        MagicCase{"class_high_byte_never", "[\xe9]", "\xe9", F, 0, nullptr, 0, {}},
        MagicCase{"nclass_high_byte_always", "[^\xe9]", "\xe9", F, 0, "\xe9", 0, {}},
        // Repeats: greedy, with their minimum; literal where nothing repeats.
        MagicCase{"plus", "fo+", "foooo", F, 0, "foooo", 0, {}},
        MagicCase{"optional", "fo?o", "foo", F, 0, "foo", 0, {}},
        MagicCase{"optional_none", "fo?x", "fx", F, 0, "fx", 0, {}},
        MagicCase{"star_greedy", "a.*b", "aXbYb", F, 0, "aXbYb", 0, {}},
        MagicCase{"star_greedy_reverse", "a.*b", "aXbYb|", R, 0, "aXbYb", 0, {}},
        MagicCase{"star_backtracks", "a*ab", "xaaab", F, 0, "aaab", 1, {}},
        MagicCase{"empty_at_point", "x*", "ab|c", F, 0, "", 2, {}},
        MagicCase{"plus_needs_one", "ab+c", "ac abc", F, 0, "abc", 3, {}},
        MagicCase{"star_first_literal", "*a.", "b*ab", F, 0, "*ab", 1, {}},
        MagicCase{"star_after_star_literal", "a**", "xa*", F, 0, "a*", 1, {}},
        MagicCase{"star_after_group_literal", "\\(*\\)", "a*b", F, 0, "*", 1, {"*"}},
        MagicCase{"star_after_caret_literal", "^*", "a*\n*", F, 0, "*", 3, {}},
        MagicCase{"plus_first_literal", "+.", "a+b", F, 0, "+b", 1, {}},
        MagicCase{"question_first_literal", "?.", "a?b", F, 0, "?b", 1, {}},
        // Groups, nested, in either direction.
        MagicCase{"groups", "\\(ab\\)\\(cd\\)", "xabcd", F, 0, "abcd", 1, {"ab", "cd"}},
        MagicCase{"groups_reverse", "\\(ab\\)\\(cd\\)", "xabcdx|", R, 0, "abcd", 1, {"ab", "cd"}},
        MagicCase{"nested_groups", "\\(a\\(b+\\)\\)c", "abbbc", F, 0, "abbbc", 0, {"abbb", "bbb"}},
        MagicCase{"nested_groups_reverse", "\\(a\\(b+\\)\\)c", "abbbc|", R, 0, "abbbc", 0,
                  {"abbb", "bbb"}},
        MagicCase{"group_with_class", "\\([a-z]+\\)=\\([0-9]+\\)", "x=10", F, 0, "x=10", 0,
                  {"x", "10"}},
        MagicCase{"empty_group", "a\\(x*\\)b", "ab", F, 0, "ab", 0, {""}},
        MagicCase{"group_across_lines", "\\(b\r.\\)", "ab\ncd", F, 0, "b\rc", 1, {"b\rc"}},
        MagicCase{"unopened_paren_literal", "a\\)", "a)", F, 0, "a)", 0, {}},
        // Escapes and a final backslash.
        MagicCase{"escaped_dot", "a\\.b", "axb a.b", F, 0, "a.b", 4, {}},
        MagicCase{"final_backslash", "a\\", "xa\\", F, 0, "a\\", 1, {}},
        MagicCase{"escaped_digit_plain", "a\\1", "a1", F, 0, "a1", 0, {}},
        // Case folding.
        MagicCase{"fold", "h.llo", "HELLO", F, 0, "HELLO", 0, {}},
        MagicCase{"exact", "h.llo", "HELLO hello", F, MD_EXACT, "hello", 6, {}},
        MagicCase{"fold_high_bytes", "\xc9.", "caf\xe9!", F, 0, "\xe9!", 3, {}},
        // Reverse searches find the nearest match before the point.
        MagicCase{"reverse_nearest", "a.c", "abc abc|", R, 0, "abc", 4, {}},
        MagicCase{"reverse_from_middle", "a.c", "abc a|bc", R, 0, "abc", 0, {}},
        MagicCase{"reverse_bol", "^ab", "ab\nab|", R, 0, "ab", 3, {}},
        // Runs over characters that include the line break stop at the ends
        // of the buffer instead of running round it.
        MagicCase{"run_to_end", "[^x]*", "ab\ncd", F, 0, "ab\rcd\r", 0, {}},
        MagicCase{"run_to_start", "[^x]*", "ab\ncd|", R, 0, "ab\rcd", 0, {}},
        MagicCase{"run_then_fail_ends", "[^x]*y", "ab\ncd", F, 0, nullptr, 0, {}},
        MagicCase{"run_then_fail_ends_reverse", "y[^x]*", "ab\ncd|", R, 0, nullptr, 0, {}},
        MagicCase{"repeated_cr", "\r*x", "\n\n", F, 0, nullptr, 0, {}}),
    [](const ::testing::TestParamInfo<MagicCase>& pi) { return pi.param.name; });

// In UTF-8 '.' and a class take one whole character, a character of the
// pattern is one element, only ASCII letters fold, and no match begins or
// ends inside a character.
constexpr const char* U = "C.UTF-8";

// Indexes and lengths still count bytes: in "class_range_from_ascii" the first character takes two
// bytes and lies just above the range, so the match starts at 2. Literals such as "\xa5" "c" are
// written in two pieces because c is a hex digit and would be read as part of the escape. The
// prefix Utf8 lets case names like "any" be used again.
INSTANTIATE_TEST_SUITE_P(
    Utf8, MagicTest,
    ::testing::Values(
        MagicCase{"any", "a.c", "xa\xe6\x97\xa5" "c", F, 0, "a\xe6\x97\xa5" "c", 1, {}, U},
        MagicCase{"any_reverse", "a.c", "xa\xe6\x97\xa5" "c|", R, 0, "a\xe6\x97\xa5" "c", 1, {}, U},
        MagicCase{"any_takes_an_invalid_byte", "a.c", "a\xff" "c", F, 0, "a\xff" "c", 0, {}, U},
        MagicCase{"star_of_a_character", "x\xc3\xa9*y", "x\xc3\xa9\xc3\xa9y", F, 0, "x\xc3\xa9\xc3\xa9y", 0, {}, U},
        MagicCase{"star_gives_back_whole_characters", ".*\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac\xe6\x9c\xac!", F, 0,
                  "\xe6\x97\xa5\xe6\x9c\xac\xe6\x9c\xac", 0, {}, U},
        MagicCase{"class_member", "[\xc3\xa9\xc3\xa8]", "cafe caf\xc3\xa8", F, 0, "\xc3\xa8", 8, {}, U},
        MagicCase{"class_range", "[\xce\xb1-\xcf\x89]+", "abc \xce\xb1\xce\xb2\xce\xb3.", F, 0,
                  "\xce\xb1\xce\xb2\xce\xb3", 4, {}, U},
        MagicCase{"class_range_from_ascii", "[a-\xc3\xbf]+", "\xc4\x80z\xc3\xa9!", F, 0, "z\xc3\xa9", 2, {}, U},
        MagicCase{"nclass_takes_a_whole_character", "[^a]", "a\xe6\x97\xa5", F, 0, "\xe6\x97\xa5", 1, {}, U},
        MagicCase{"groups_of_characters", "\\(\xe6\x97\xa5+\\)\\(.\\)", "\xe6\x97\xa5\xe6\x97\xa5\xc3\xa9", F, 0,
                  "\xe6\x97\xa5\xe6\x97\xa5\xc3\xa9", 0, {"\xe6\x97\xa5\xe6\x97\xa5", "\xc3\xa9"}, U},
        MagicCase{"fold_ascii", "d\xc3\xa9J\xc3\xa0", "D\xc3\xa9j\xc3\xa0", F, 0, "D\xc3\xa9j\xc3\xa0", 0, {}, U},
        MagicCase{"no_fold_beyond_ascii", "\xc3\x89", "\xc3\xa9", F, 0, nullptr, 0, {}, U},
        MagicCase{"no_class_fold_beyond_ascii", "[\xc3\x89]", "\xc3\xa9", F, 0, nullptr, 0, {}, U},
        MagicCase{"piece_of_a_character", "\x97\xa5", "\xe6\x97\xa5", F, 0, nullptr, 0, {}, U},
        MagicCase{"invalid_byte_finds_itself", "\xff.", "a\xff\xe6\x97\xa5", F, 0, "\xff\xe6\x97\xa5", 1, {}, U}),
    [](const ::testing::TestParamInfo<MagicCase>& pi) { return pi.param.name; });

// A pattern whose matches stay within a line is looked for only in lines
// holding a character every match holds; one that can cross a line end is
// not. The '|' of a reverse case is where it starts.
INSTANTIATE_TEST_SUITE_P(
    NeededCharacter, MagicTest,
    ::testing::Values(
        MagicCase{"on_a_later_line", "[0-9]+=x", "12=y\n3\n45=x", F, 0, "45=x", 7, {}},
        MagicCase{"reverse_on_an_earlier_line", "[0-9]+=x", "45=x\n3\n12=y|", R, 0, "45=x", 0, {}},
        MagicCase{"before_the_point_in_its_line", "a+x", "ax ab|\nb", F, 0, nullptr, 0, {}},
        MagicCase{"reverse_after_the_point", "xa+", "b\n|ba xa", R, 0, nullptr, 0, {}},
        MagicCase{"folded", "Q[0-9]", "xq\nq1", F, 0, "q1", 3, {}},
        MagicCase{"exact", "Q[0-9]", "q1\nQ2", F, MD_EXACT, "Q2", 3, {}},
        MagicCase{"one_or_more", "b+c", "aab\nabbc", F, 0, "bbc", 5, {}},
        MagicCase{"not_an_optional_one", "ab?c", "ac", F, 0, "ac", 0, {}},
        MagicCase{"across_a_line_end", "a[^b]*c", "xa\nc", F, 0, "a\rc", 1, {}},
        MagicCase{"wide_literal_skipped", "\xc3\xa9+x", "a\n\xc3\xa9\xc3\xa9x", F, 0,
                  "\xc3\xa9\xc3\xa9x", 2, {}, U}),
    [](const ::testing::TestParamInfo<MagicCase>& pi) { return pi.param.name; });

// Random patterns of single-character elements (escaped characters, '.',
// classes and negated classes), with or without anchors and a group, against
// a plain model of the text, in both directions and both case modes.
TEST(Magic, AgreesWithThePlainModel) {
  Editor ed;
  // A fixed seed gives the same rounds on every run, so a failure can be repeated from the round
  // number in the trace.
  std::mt19937 rng(4321);
  const std::string alphabet = "aAbB\xe9\xc9\n";
  using Pred = std::function<bool(unsigned char)>;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    int len = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
    ed.set_text(text);
    // The model holds one character for each editor position, with a CR for each line break and
    // one more for the last line, so its indexes can be compared directly with index_of() and
    // point().
    std::string model = text + "\r";
    for (char& ch : model)
      if (ch == '\n') ch = '\r';
    bool exactmode = rng() % 2;
    // Assigned rather than added, so that MD_EXACT from an earlier round does not stay on.
    curbp->modes = MD_MAGIC | (exactmode ? MD_EXACT : 0);

    // Patterns hold a line break as CR, the form it also has in the model.
    auto pick = [&] {
      unsigned char c = static_cast<unsigned char>(alphabet[rng() % alphabet.size()]);
      return c == '\n' ? static_cast<unsigned char>('\r') : c;
    };
    auto same = [exactmode](unsigned char a, unsigned char b) {
      return exactmode ? a == b : upperc(a) == upperc(b);
    };
    std::string p;
    // One predicate for each pattern element, added in step with the pattern string. Each takes
    // exactly one character, so the number of predicates is the length of any match.
    std::vector<Pred> elems;
    bool bol = rng() % 4 == 0, eol = rng() % 4 == 0, group = rng() % 3 == 0;
    if (bol) p += "^";
    if (group) p += "\\(";
    int plen = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < plen; ++i) {
      switch (rng() % 4) {
        case 0:
        case 1: {
          unsigned char c = pick();
          // Every literal is written with a backslash, which leaves letters, high bytes and CR
          // with their plain meaning.
          p += '\\';
          p += static_cast<char>(c);
          elems.push_back([=](unsigned char t) { return same(t, c); });
          break;
        }
        case 2:
          p += '.';
          // The '.' refuses only the line break, as the dialect asks.
          elems.push_back([](unsigned char t) { return t != '\r'; });
          break;
        default: {
          bool neg = rng() % 2;
          // The index runs from 0 to 3, so the string's closing zero is never drawn. Both members
          // may turn out the same, which makes a class with a duplicate.
          unsigned char a = "aBb\r"[rng() % 4], b = "aBb\r"[rng() % 4];
          p += neg ? "[^" : "[";
          p += static_cast<char>(a);
          p += static_cast<char>(b);
          p += ']';
          // Captured by value, because a, b and neg are gone by the time the predicate is called.
          elems.push_back([=](unsigned char t) {
            auto member = [&](unsigned char x) { return x == a || x == b; };
            // Folding comes before negation: without MD_EXACT, [^aB] refuses a, A, b and B, since
            // each letter or its other case is a member.
            bool in = member(t) || (!exactmode && isletter(t) && member(chcase(t)));
            return in != neg;
          });
        }
      }
    }
    if (group) p += "\\)";
    if (eol) p += "$";
    setpat(p);
    ASSERT_EQ(mcstr(), TRUE) << p;

    long n = static_cast<long>(model.size());  // n - 1: the last break; n: the header
    long m = static_cast<long>(elems.size());
    // Tells whether the pattern matches at i. The range test comes first, as later tests index the
    // model; i may be negative when a reverse match would begin before the text.
    auto at = [&](long i) {
      if (i < 0 || i + m > n) return false;
      if (bol && !(i < n && (i == 0 || model[i - 1] == '\r'))) return false;
      // An end anchor needs a line break still to come after the match. A match that takes the
      // last break itself ends at n, where nothing follows, and so fails.
      if (eol && !(i + m < n && model[i + m] == '\r')) return false;
      for (long k = 0; k < m; ++k)
        if (!elems[k](static_cast<unsigned char>(model[i + k]))) return false;
      return true;
    };
    // The range includes n, so some rounds start on the header, behind the last break.
    long from = static_cast<long>(rng() % (n + 1));
    int dir = rng() % 2 ? DIR_FORWARD : DIR_REVERSE;
    long want = -1;
    if (dir == DIR_FORWARD) {
      // The last start tried is n - 2: a forward match may run over the last break at n - 1 but
      // does not begin on it. For the text "ab" the model has n = 3 and the starts are 0 and 1.
      for (long i = from; i <= n - 2 && want < 0; ++i)
        if (at(i)) want = i;
    } else {
      // Walks the match's end leftwards from the point, so the first hit is the nearest match that
      // ends at or before it.
      for (long e = from; e >= 1 && want < 0; --e)
        if (at(e - m)) want = e - m;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " pattern " << p << " from " << from
                                    << " dir " << dir);
    set_point(from);
    // PLACE_START leaves the point on the first character of the match in both directions, so one
    // expected index serves for both.
    int status = mcscanner(dir, PLACE_START, 1);
    ASSERT_EQ(status, want >= 0 ? TRUE : FALSE);
    if (want >= 0) {
      EXPECT_EQ(index_of(matchline, matchoff), want);
      EXPECT_EQ(point(), want);
      EXPECT_EQ(static_cast<long>(std::strlen(patmatch)), m);
      // The group encloses all elements and leaves out only the anchors, which take no characters,
      // so group 1 must equal the whole match.
      if (group) {
        EXPECT_STREQ(grpmatch[1], patmatch);
      }
    } else {
      EXPECT_EQ(point(), from);
    }
  }
}

// Random bytes from the metacharacters and a few letters, compiled and
// searched both ways: every pattern either compiles or fails with a
// message, and no scan reads outside the text or runs for ever.
TEST(Magic, RandomPatternsAreSafe) {
  Editor ed;
  // The text holds the metacharacters themselves and an empty line, so that odd patterns have
  // something to match and anchors meet in one place.
  ed.set_text("ab]\n\n[a-b\\(c)*\nx^y$");
  curbp->modes |= MD_MAGIC;
  std::mt19937 rng(99);
  const std::string bytes = "ab^$.*+?[]-\\()\r\xe9";
  for (int round = 0; round < 3000; ++round) {
    std::string p;
    // Lengths run from 0 to 11, so the empty pattern is among them.
    int len = static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) p += bytes[rng() % bytes.size()];
    setpat(p);
    if (mcstr() != TRUE) {
      // A pattern that fails to compile leaves just an end marker, not the elements read before
      // the error.
      EXPECT_EQ(mcpat[0].kind, ME_END) << p;
      continue;
    }
    for (int dir : {DIR_FORWARD, DIR_REVERSE}) {
      // The text has 19 characters, so the point lands anywhere from its start to the end of the
      // last line, but not on the header.
      set_point(static_cast<long>(rng() % 20));
      long before = point();
      int st = mcscanner(dir, PLACE_END, 1 + static_cast<int>(rng() % 3));
      if (st != TRUE) {
        // A search that finds fewer matches than the count asks for fails as a whole and leaves
        // the point alone.
        EXPECT_EQ(point(), before) << p;
      } else {
        ASSERT_NE(patmatch, nullptr);
      }
    }
  }
}

TEST(Magic, RunsStopAtTheHeaderFromTheEnd) {
  // From the end of the buffer a reverse run reads the last line's break
  // and everything before it, but never through the header.
  Editor ed;
  ed.set_text("ab\ncd");
  // From the header at 6 the last break at 5 lies before the point and belongs to the run. The
  // table case "run_to_start" begins at 5 and so gets "ab\rcd" without it.
  place(ed, END_OF_BUFFER);
  curbp->modes |= MD_MAGIC;
  setpat("[^x]*");
  ASSERT_EQ(mcstr(), TRUE);
  ASSERT_EQ(backhunt(FALSE, 1), TRUE);
  EXPECT_STREQ(patmatch, "ab\rcd\r");
  EXPECT_EQ(point(), 0);
}

TEST(Magic, LongRunsAndLongLines) {
  // A run of a million characters is read in a loop: no deep recursion,
  // and backing over it for the rest of the pattern stays linear.
  Editor ed;
  std::string line(1'000'000, 'a');
  // The first line ends in the b that the pattern needs, so the match is the whole line, one
  // longer than the run.
  ed.set_text(line + "b\n" + line);
  curbp->modes |= MD_MAGIC;
  setpat("a*b");
  ASSERT_EQ(mcstr(), TRUE);
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_EQ(std::strlen(patmatch), line.size() + 1);
  // This index is just behind the b. The reverse scan takes the b first and then runs back over
  // all the letters to 0.
  set_point(static_cast<long>(line.size()) + 1);
  ASSERT_EQ(backhunt(FALSE, 1), TRUE);
  EXPECT_EQ(point(), 0);
  EXPECT_EQ(std::strlen(patmatch), line.size() + 1);
}

// The compiler clears magical when a pattern has nothing special in it, and the hunt then goes
// through the literal scanner even with MAGIC on.
TEST(Magic, PlainPatternUsesLiteralScanner) {
  Editor ed;
  ed.set_text("a.b axb");
  curbp->modes |= MD_MAGIC;
  setpat("a.b");
  ASSERT_EQ(mcstr(), TRUE);
  EXPECT_TRUE(magical);
  setpat("axb");
  ASSERT_EQ(mcstr(), TRUE);
  EXPECT_FALSE(magical);
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  // The pattern "a.b" of before would also fit at 0, so a match at 4 shows that the new pattern
  // was used.
  EXPECT_EQ(index_of(matchline, matchoff), 4);
  setpat("\\.");
  ASSERT_EQ(mcstr(), TRUE);
  // A backslash makes the pattern magical even if only plain text is meant: the literal scanner
  // would look for the backslash itself.
  EXPECT_TRUE(magical);
  set_point(0);
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_EQ(index_of(matchline, matchoff), 1);
}

TEST(Magic, LiteralMatchDropsOldGroups) {
  // Groups of a MAGIC match must not be refilled from stale positions when
  // the same compiled pattern is searched literally in another buffer.
  Editor ed;
  ed.set_text("ab");
  curbp->modes |= MD_MAGIC;
  setpat("\\(a\\)b");
  ASSERT_EQ(mcstr(), TRUE);
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  ASSERT_STREQ(grpmatch[1], "a");
  // The new text spells out the pattern's seven characters, which is what a literal search for it
  // has to find.
  ed.set_text("xx\\(a\\)b");  // frees the lines the groups pointed into
  curbp->modes &= ~MD_MAGIC;
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_STREQ(patmatch, "\\(a\\)b");
  // A literal match has no groups, so the pointer from the MAGIC match must be gone rather than
  // kept.
  EXPECT_EQ(grpmatch[1], nullptr);
}

TEST(Magic, CountsAndEmptyMatches) {
  Editor ed;
  ed.set_text("ab ab ab");
  curbp->modes |= MD_MAGIC;
  setpat("a.");
  ASSERT_EQ(mcstr(), TRUE);
  // The matches start at 0, 3 and 6, so the third is at 6 and a fourth does not exist.
  ASSERT_EQ(forwhunt(TRUE, 3), TRUE);
  EXPECT_EQ(index_of(matchline, matchoff), 6);
  set_point(0);
  EXPECT_EQ(forwhunt(TRUE, 4), FALSE);
  EXPECT_EQ(point(), 0);  // a failed search leaves the point
  // Adjacent matches each count.
  ed.set_text("ababab");
  ASSERT_EQ(forwhunt(TRUE, 2), TRUE);
  // The second match starts at 2, right where the first one ended; a scan that skipped a character
  // between matches would miss it.
  EXPECT_EQ(index_of(matchline, matchoff), 2);
  // An empty match is counted once per position.
  setpat("x*");
  ASSERT_EQ(mcstr(), TRUE);
  set_point(0);
  // There is no x, so the pattern matches nothing at 0, at 1 and at 2. The scan must move on after
  // an empty match, or it would count the same place for ever.
  ASSERT_EQ(forwhunt(TRUE, 3), TRUE);
  EXPECT_EQ(index_of(matchline, matchoff), 2);
}

// ---------------------------------------------------------------- bad patterns

struct BadCase {
  const char* name;
  const char* pattern;
  const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadPatternTest : public ::testing::TestWithParam<BadCase> {};

// A pattern that cannot be compiled must leave no trace: no elements, no groups, magical off, and
// neither point nor text changed. The message has to be the same from the compiler and from a
// hunt.
TEST_P(BadPatternTest, FailsWithMessageAndChangesNothing) {
  const BadCase& c = GetParam();
  Editor ed;
  // The text contains the brackets and backslash of the patterns, so a bad pattern that was
  // searched literally after all could find something.
  ed.set_text("ab(cd[]\\");
  set_point(1);
  curbp->modes |= MD_MAGIC;
  setpat(c.pattern);
  EXPECT_EQ(mcstr(), FALSE);
  EXPECT_EQ(ed.msg(), c.message);
  EXPECT_EQ(mcpat[0].kind, ME_END);
  EXPECT_FALSE(magical);
  EXPECT_EQ(group_count, 0);
  // The hunt compiles again and fails the same way, without "Not found ".
  mlerase();
  // The message line was cleared, so the message checked next can only come from this hunt.
  EXPECT_EQ(forwhunt(FALSE, 1), FALSE);
  EXPECT_EQ(ed.msg(), c.message);
  EXPECT_EQ(point(), 1);
  EXPECT_EQ(ed.text(), "ab(cd[]\\");
}

// In "nested_not_ended" one closing mark serves two openings. "too_many_groups" opens ten, one
// more than allowed. In "class_final_backslash" the backslash has no character left to escape, so
// the class never ends.
INSTANTIATE_TEST_SUITE_P(
    Search, BadPatternTest,
    ::testing::Values(BadCase{"group_not_ended", "\\(ab", "Group not ended"},
                      BadCase{"nested_not_ended", "\\(a\\(b\\)", "Group not ended"},
                      BadCase{"too_many_groups",
                              "\\(\\)\\(\\)\\(\\)\\(\\)\\(\\)\\(\\)\\(\\)\\(\\)\\(\\)\\(\\)",
                              "Too many groups"},
                      BadCase{"empty_class", "[]", "%No characters in character class"},
                      BadCase{"empty_nclass", "a[^]", "%No characters in character class"},
                      BadCase{"class_not_ended", "[ab", "%Character class not ended"},
                      BadCase{"bracket_alone", "[", "%Character class not ended"},
                      BadCase{"class_final_backslash", "[a\\", "%Character class not ended"},
                      BadCase{"class_after_group", "\\(a\\)[b-", "%Character class not ended"}),
    [](const ::testing::TestParamInfo<BadCase>& pi) { return pi.param.name; });

TEST(Magic, NineGroupsAreAllowed) {
  Editor ed;
  ed.set_text("abcdefghi");
  curbp->modes |= MD_MAGIC;
  setpat("\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)");
  ASSERT_EQ(mcstr(), TRUE);
  // Nine is the highest number that compiles; with the whole match in entry 0, grpmatch is used
  // from 0 to 9.
  EXPECT_EQ(group_count, 9);
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_STREQ(grpmatch[9], "i");
}

TEST(Magic, PatternAtTheFieldLimit) {
  // 127 characters, each its own element, and the end marker: the element
  // array is full but not overrun.
  Editor ed;
  ed.set_text(std::string(127, 'x'));
  curbp->modes |= MD_MAGIC;
  setpat(std::string(127, '.'));
  ASSERT_EQ(mcstr(), TRUE);
  // The 127 elements take the indexes 0 to 126 and the end marker 127. The array tapcm is filled
  // to the same length and needs its marker at the same place.
  EXPECT_EQ(mcpat[126].kind, ME_ANY);
  EXPECT_EQ(mcpat[127].kind, ME_END);
  EXPECT_EQ(tapcm[127].kind, ME_END);
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_EQ(point(), 127);
  setpat(std::string(126, 'a') + "*");
  ASSERT_EQ(mcstr(), TRUE);
  // A star is stored in the element it repeats instead of taking one of its own: 127 characters
  // make 126 elements, and the marker moves down to 126.
  EXPECT_EQ(mcpat[125].kind, ME_CHAR | ME_STAR);
  EXPECT_EQ(mcpat[126].kind, ME_END);
}

// ---------------------------------------------------------------- literal

// The plain model: the text with a CR for every line break, the last one
// included, searched position by position.
long model_find(const std::string& t, const std::string& p, long from, int dir, bool fold) {
  // Compares two characters, both raised to upper case when folding, so the order of the arguments
  // does not matter.
  auto same = [fold](unsigned char a, unsigned char b) {
    if (fold) {
      a = static_cast<unsigned char>(upperc(a));
      b = static_cast<unsigned char>(upperc(b));
    }
    return a == b;
  };
  // Reads the text without a range test; the loops below keep i from 0 up to the text's length
  // less the pattern's.
  auto at = [&](long i) {
    for (std::size_t k = 0; k < p.size(); ++k)
      if (!same(static_cast<unsigned char>(t[i + k]), static_cast<unsigned char>(p[k])))
        return false;
    return true;
  };
  long m = static_cast<long>(p.size());
  long n = static_cast<long>(t.size());
  if (dir == DIR_FORWARD) {
    // Unlike the MAGIC model above, this one lets a match begin on the last line break, so a lone
    // CR can be found there.
    for (long i = from; i + m <= n; ++i)
      if (at(i)) return i;
  } else {
    // A match must end at or before the starting point, so the first try is m characters to its
    // left. For "axb" from 2 with a pattern of one character that is index 1.
    for (long i = from - m; i >= 0; --i)
      if (at(i)) return i;
  }
  return -1;
}

TEST(Literal, AgreesWithThePlainModel) {
  // Random texts and patterns over a few bytes: letters of both cases, a
  // high letter pair and line breaks, so jumps, folding and line crossing
  // all come into play.
  Editor ed;
  std::mt19937 rng(12345);
  const std::string alphabet = "aAbB\xe9\xc9\n";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    int len = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
    std::string p;
    int plen = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < plen; ++i) p += alphabet[rng() % alphabet.size()];
    // The pattern needs CR where the text has a newline, just as a line break typed at the prompt
    // is stored.
    for (char& ch : p)
      if (ch == '\n') ch = '\r';
    ed.set_text(text);
    std::string model = text + "\r";
    for (char& ch : model)
      if (ch == '\n') ch = '\r';
    bool exactmode = rng() % 2;
    // Assigned, so MAGIC and the case mode of the round before are both off unless set here.
    curbp->modes = exactmode ? MD_EXACT : 0;
    setpat(p);
    long from = static_cast<long>(rng() % (model.size() + 1));
    int dir = rng() % 2 ? DIR_FORWARD : DIR_REVERSE;
    SCOPED_TRACE(testing::Message() << "round " << round << " from " << from << " dir " << dir);
    long want = model_find(model, p, from, dir, !exactmode);
    set_point(from);
    // Calls the scanner itself, below the hunt commands, so there are no messages and the
    // placement is chosen here.
    int status = scanner(dir, PLACE_START, 1);
    ASSERT_EQ(status, want >= 0 ? TRUE : FALSE);
    if (want >= 0) {
      EXPECT_EQ(index_of(matchline, matchoff), want);
      EXPECT_EQ(point(), want);
      EXPECT_EQ(std::strlen(patmatch), p.size());
    } else {
      EXPECT_EQ(point(), from);
    }
  }
}

struct LiteralCase {
  const char* name;
  const char* pattern;
  const char* text;
  long start;   // or END_OF_BUFFER
  int dir;
  int modes;
  long at;      // -1: not found
  const char* locale = "C";
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class LiteralTest : public ::testing::TestWithParam<LiteralCase> {};

// Like the MAGIC cases but without mcstr(): the jump tables made by setpat() are enough for a
// literal hunt. On success only the match's leftmost character is checked, not the point.
TEST_P(LiteralTest, Finds) {
  const LiteralCase& c = GetParam();
  use_locale(c.locale);
  Editor ed;
  ed.set_text(c.text);
  curbp->modes |= c.modes;
  place(ed, c.start);
  // Read back from the editor, because the table may give END_OF_BUFFER instead of a real index.
  long before = point();
  setpat(c.pattern);
  int status = c.dir == DIR_FORWARD ? forwhunt(FALSE, 1) : backhunt(FALSE, 1);
  if (c.at < 0) {
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(point(), before);
    EXPECT_EQ(ed.msg(), "Not found");
  } else {
    ASSERT_EQ(status, TRUE);
    EXPECT_EQ(index_of(matchline, matchoff), c.at);
  }
}

// In "long_pattern_skips" the first try, at 0, fails on the a at index 9, where the real match
// begins, so a jump of more than 9 would pass over it. "reverse_from_end" starts on the header, so
// the last line's break counts as text before the point and "a\r" is found at 2.
INSTANTIATE_TEST_SUITE_P(
    Search, LiteralTest,
    ::testing::Values(
        LiteralCase{"fold_upper", "hello", "say HELLO", 0, F, 0, 4},
        LiteralCase{"fold_mixed", "hello", "say Hello", 0, F, 0, 4},
        LiteralCase{"exact_skips", "hello", "HELLO Hello hello", 0, F, MD_EXACT, 12},
        LiteralCase{"exact_none", "hello", "HELLO", 0, F, MD_EXACT, -1},
        LiteralCase{"cr_between", "end\rbegin", "the end\nbegin here", 0, F, 0, 4},
        LiteralCase{"cr_between_reverse", "end\rbegin", "the end\nbegin here", 18, R, 0, 4},
        LiteralCase{"last_line_break", "c\r", "ab\nc", 0, F, 0, 3},
        LiteralCase{"one_char_at_point", "x", "axb", 1, F, 0, 1},
        LiteralCase{"one_char_reverse_at_point", "x", "axb", 2, R, 0, 1},
        LiteralCase{"forward_from_end", "a", "a\na", END_OF_BUFFER, F, 0, -1},
        LiteralCase{"forward_cr_from_end", "\r", "a\na", END_OF_BUFFER, F, 0, -1},
        LiteralCase{"reverse_from_start", "a", "a\na", 0, R, 0, -1},
        LiteralCase{"reverse_from_end", "a\r", "a\na", END_OF_BUFFER, R, 0, 2},
        LiteralCase{"high_bytes", "\xe9t\xe9", "caf\xc9 \xe9t\xe9", 0, F, 0, 5},
        LiteralCase{"high_bytes_fold", "\xc9T\xc9", "x\xe9t\xe9", 0, F, 0, 1},
        LiteralCase{"high_bytes_exact", "\xc9T\xc9", "x\xe9t\xe9", 0, F, MD_EXACT, -1},
        LiteralCase{"long_pattern_skips", "abcdefghij", "abcdefghiabcdefghij", 0, F, 0, 9},
        LiteralCase{"empty_buffer", "a", "", 0, F, 0, -1}),
    [](const ::testing::TestParamInfo<LiteralCase>& pi) { return pi.param.name; });

// In "after_a_false_start" the bytes at 2 agree, but 2 is inside a character, so the scanner must
// refuse them and go on to 5. "bytes_in_the_c_locale" repeats "not_the_tail_of_one" without UTF-8,
// where any byte may begin a match. In "fold_ascii_only" the first word differs in its last
// letter's case alone, beyond ASCII, so the second word at 6 is the match.
INSTANTIATE_TEST_SUITE_P(
    Utf8, LiteralTest,
    ::testing::Values(
        LiteralCase{"whole_character", "\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", 0, F, 0, 3, U},
        LiteralCase{"not_the_tail_of_one", "\x97\xa5", "\xe6\x97\xa5", 0, F, 0, -1, U},
        LiteralCase{"not_the_head_of_one", "a\xe6\x97", "a\xe6\x97\xa5", 0, F, 0, -1, U},
        LiteralCase{"tail_reverse", "\x97\xa5", "\xe6\x97\xa5 \xe6\x97\xa5", 7, R, 0, -1, U},
        LiteralCase{"after_a_false_start", "\xa5x", "\xe6\x97\xa5x \xa5x", 0, F, 0, 5, U},
        LiteralCase{"cut_sequence_finds_itself", "\xe6\x97", "\xe6\x97\xa5 \xe6\x97!", 0, F, 0, 4, U},
        LiteralCase{"fold_ascii_only", "CAF\xc3\xa9", "caf\xc3\x89 caf\xc3\xa9", 0, F, 0, 6, U},
        LiteralCase{"bytes_in_the_c_locale", "\x97\xa5", "\xe6\x97\xa5", 0, F, 0, 1}),
    [](const ::testing::TestParamInfo<LiteralCase>& pi) { return pi.param.name; });

// Patterns of one repeated byte, patterns longer than the lines they would
// cross, matches over several line ends (and a CR byte inside a line), and
// folded bytes above 127 as the byte the scan looks for.
INSTANTIATE_TEST_SUITE_P(
    HardPatterns, LiteralTest,
    ::testing::Values(
        LiteralCase{"one_byte_repeated", "aaa", "aa aaaa", 0, F, 0, 3},
        LiteralCase{"one_byte_repeated_reverse", "aaa", "aa aaaa", END_OF_BUFFER, R, 0, 4},
        LiteralCase{"line_breaks_only", "\r\r", "a\n\nb", 0, F, 0, 1},
        LiteralCase{"line_breaks_only_reverse", "\r\r", "a\n\nb", END_OF_BUFFER, R, 0, 1},
        LiteralCase{"more_line_breaks_than_there_are", "\r\r\r", "a\n\nb", 0, F, 0, -1},
        LiteralCase{"longer_than_the_line", "abcdef", "abc\ndef", 0, F, 0, -1},
        LiteralCase{"longer_than_the_line_reverse", "abcdef", "abc\ndef", END_OF_BUFFER, R, 0, -1},
        LiteralCase{"longer_than_the_buffer", "abcd", "abc", 0, F, 0, -1},
        LiteralCase{"longer_than_the_buffer_reverse", "abcd", "abc", END_OF_BUFFER, R, 0, -1},
        LiteralCase{"through_the_last_line_break", "c\rdef\r", "abc\ndef", 0, F, 0, 2},
        LiteralCase{"over_empty_lines", "x\r\r\ry", "x\n\n\ny", 0, F, 0, 0},
        LiteralCase{"over_empty_lines_reverse", "x\r\r\ry", "x\n\n\ny", END_OF_BUFFER, R, 0, 0},
        LiteralCase{"cr_byte_inside_a_line", "a\rb", "xa\rb", 0, F, 0, 1},
        LiteralCase{"cr_then_line_break", "\r\rz", "a\r\nz", 0, F, 0, 1},
        LiteralCase{"high_byte_other_case", "\xc9", "ab\xe9", 0, F, 0, 2},
        LiteralCase{"high_byte_other_case_reverse", "\xe9", "\xc9x\xe9y", END_OF_BUFFER, R, 0, 2},
        LiteralCase{"high_byte_exact", "\xc9", "ab\xe9", 0, F, MD_EXACT, -1},
        LiteralCase{"high_and_low_folded", "q\xc9", "Q\xe9 q\xc9", 0, F, 0, 0},
        LiteralCase{"high_and_low_folded_reverse", "q\xc9", "Q\xe9 q\xc9", END_OF_BUFFER, R, 0, 3},
        LiteralCase{"utf8_high_bytes_do_not_fold", "\xc3\xa9", "\xc3\x89\xc3\xa9", 0, F, 0, 2, U},
        LiteralCase{"utf8_ascii_beside_them_folds", "E\xc3\xa9", "x e\xc3\xa9", 0, F, 0, 2, U}),
    [](const ::testing::TestParamInfo<LiteralCase>& pi) { return pi.param.name; });

// The scan looks at the keyboard as it goes, over many short lines as over
// one long one; stopped, it is not "Not found".
TEST(Literal, StopsAtTheAbortKeyOverShortLines) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 400000; ++i) text += "x\n";
  ed.set_text(text);
  ed.keys("^S y ESC ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(ed.offset(), 0);
}

TEST(Literal, CaseTablesChangedOneWay) {
  // A lower-case letter declared without its upper-case partner still
  // compares equal to it; the jump tables must not pass over it.
  Editor ed;
  // Only the lower-case letter is told of its partner; the upper-case one is left without a way
  // back.
  setlower(0xFE, 0xDE);
  ed.set_text("xx yy\xfe");
  setpat("yy\xde");
  ASSERT_EQ(forwhunt(FALSE, 1), TRUE);
  EXPECT_EQ(index_of(matchline, matchoff), 3);
}

TEST(Literal, ReverseSearchPlacement) {
  Editor ed;
  ed.set_text("xxabcxx");
  set_point(7);
  setpat("abc");
  ASSERT_EQ(backhunt(FALSE, 1), TRUE);
  EXPECT_EQ(point(), 2);
  // The matched text is kept in reading order even though it was searched backwards.
  EXPECT_STREQ(patmatch, "abc");
  // With 2 a reverse search leaves the point behind the match: abc covers 2 to 4, so the point
  // goes to 5.
  searchtype = 2;
  set_point(7);
  ASSERT_EQ(backhunt(FALSE, 1), TRUE);
  EXPECT_EQ(point(), 5);
  searchtype = 1;  // only forward searches are placed differently
  set_point(7);
  ASSERT_EQ(backhunt(FALSE, 1), TRUE);
  EXPECT_EQ(point(), 2);
}

// Counts ask for the nth match from the point, and a hunt that cannot reach it changes nothing.
// The matches here start at 0, 3 and 6.
TEST(Literal, Counts) {
  Editor ed;
  ed.set_text("ab ab ab");
  setpat("ab");
  ASSERT_EQ(forwhunt(TRUE, 2), TRUE);
  EXPECT_EQ(point(), 5);
  set_point(0);
  EXPECT_EQ(forwhunt(TRUE, 0), TRUE);  // a count below 1 counts as 1
  EXPECT_EQ(point(), 2);
  set_point(0);
  EXPECT_EQ(forwhunt(TRUE, 4), FALSE);
  EXPECT_EQ(point(), 0);
  set_point(8);
  // From the end the matches come in the order 6, 3, 0, so the third leaves the point at 0.
  ASSERT_EQ(backhunt(TRUE, 3), TRUE);
  EXPECT_EQ(point(), 0);
  // Negative counts search the other way.
  set_point(8);
  // The point is placed by the direction really searched: two steps back from 8 reach the match at
  // 3, and the point stays on its first character, as after a reverse hunt.
  ASSERT_EQ(forwhunt(TRUE, -2), TRUE);
  EXPECT_EQ(point(), 3);
  set_point(0);
  // Here the reverse command runs forward, so the point ends behind the first match, at 2.
  ASSERT_EQ(backhunt(TRUE, -1), TRUE);
  EXPECT_EQ(point(), 2);
  // Adjacent matches each count.
  ed.set_text("aaaa");
  setpat("aa");
  // Matches do not overlap: the first takes 0 and 1, the second 2 and 3, which leaves the point at
  // 4.
  ASSERT_EQ(forwhunt(TRUE, 2), TRUE);
  EXPECT_EQ(point(), 4);
  // The largest count does not overflow when a hunt steps over a match.
  searchtype = 1;
  // Makes the hunt believe the previous command was also a search, which is when it steps over the
  // match under the point and needs one match more than the count.
  lastflag = CF_SEARCH;
  set_point(0);
  EXPECT_EQ(forwhunt(TRUE, INT32_MAX), FALSE);
}

TEST(Literal, EmptyPattern) {
  Editor ed;
  ed.set_text("abc");
  setpat("");
  // With no pattern every jump is 0, so a scanner that relied on the tables would not advance; it
  // has to refuse an empty pattern before it starts.
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(deltaf[i], 0);
    ASSERT_EQ(deltab[i], 0);
  }
  EXPECT_EQ(scanner(DIR_FORWARD, PLACE_END, 1), FALSE);
  EXPECT_EQ(forwhunt(FALSE, 1), FALSE);
  EXPECT_EQ(ed.msg(), "No pattern set");
  mlerase();
  EXPECT_EQ(backhunt(FALSE, 1), FALSE);
  EXPECT_EQ(ed.msg(), "No pattern set");
}

// ---------------------------------------------------------------- at the keyboard

TEST(SearchKeys, ForwardAndReverse) {
  Editor ed;
  // The two matches cover 4 to 7 and 14 to 17, so forward searches stop at 7 and 17 and reverse
  // ones at 14 and 4.
  ed.set_text("one two\nthree two");
  ed.keys("^S t w o ESC");
  EXPECT_EQ(point(), 7);
  EXPECT_STREQ(pat, "two");
  ed.keys("^S");
  EXPECT_EQ(ed.msg(), "Search [two]<META>:");
  ed.keys("ESC");  // the old pattern again
  EXPECT_EQ(point(), 17);
  ed.keys("^R");
  EXPECT_EQ(ed.msg(), "Reverse search [two]<META>:");
  ed.keys("ESC");
  // The point was at 17, right behind the second match, so the nearest match before it is that
  // same one, at 14.
  EXPECT_EQ(point(), 14);
  ed.keys("^R ESC");
  EXPECT_EQ(point(), 4);
  ed.keys("^R ESC");
  EXPECT_EQ(ed.msg(), "Not found");
  EXPECT_EQ(point(), 4);
  // A count below zero turns the direction round.
  ed.keys("^U - ^S");
  EXPECT_EQ(ed.msg(), "Reverse search [two]<META>:");
  ed.keys("^G");
}

TEST(SearchKeys, PatternWithTypedLineBreak) {
  Editor ed;
  ed.set_text("the end\nbegin here");
  // The typed ^M becomes a CR in the pattern and matches the break between the lines; the prompt
  // shows it later as <NL>.
  ed.keys("^S e n d ^M b e g ESC");
  EXPECT_STREQ(pat, "end\rbeg");
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 3);
  ed.keys("^S");
  EXPECT_EQ(ed.msg(), "Search [end<NL>beg]<META>:");
  ed.keys("^G");
}

TEST(SearchKeys, AbortAndEmptyReplies) {
  Editor ed;
  ed.set_text("abc abc");
  // Ending the prompt at once means the old pattern, and there is none yet.
  ed.keys("^S ESC");
  EXPECT_EQ(ed.msg(), "No pattern set");
  ed.keys("A-S");
  EXPECT_EQ(ed.msg(), "No pattern set");
  ed.keys("A-R");
  EXPECT_EQ(ed.msg(), "No pattern set");
  ed.keys("^S b c ^G");
  // An aborted prompt must not store what was typed so far. Here pat stays empty, and further down
  // it keeps "bc".
  EXPECT_EQ(pat[0], 0);
  EXPECT_EQ(point(), 0);
  ed.keys("^S b c ESC");
  EXPECT_EQ(point(), 3);
  ed.keys("^S x y ^G");
  EXPECT_STREQ(pat, "bc");
  ed.keys("^S ^K");  // an empty reply: the old pattern
  EXPECT_EQ(point(), 7);
}

// Follows the point through repeated hunts under different settings of searchtype. The matches
// start at 0, 3, 6 and 9 and are two characters long.
TEST(SearchKeys, HuntsAndSearchPoint) {
  Editor ed;
  ed.set_text("ab ab ab ab");
  ed.keys("^S a b ESC");
  EXPECT_EQ(point(), 2);
  ed.keys("A-S");
  EXPECT_EQ(point(), 5);
  ed.keys("A-R");
  // The match that ends at 5 starts at 3, and a reverse hunt stops on its start.
  EXPECT_EQ(point(), 3);
  // With the point left on the match's start, a hunt after a hunt steps
  // over the match under the point.
  searchtype = 1;
  ed.keys("A-S");
  // The point is on the match at 3 and the last command was a hunt, so that match is passed over;
  // otherwise it would be found for ever.
  EXPECT_EQ(point(), 6);
  ed.keys("A-S");
  EXPECT_EQ(point(), 9);
  ed.keys("A-S");
  EXPECT_EQ(ed.msg(), "Not found");
  EXPECT_EQ(point(), 9);
  // After another command the match under the point is found again.
  ed.keys("^F ^B A-S");
  EXPECT_EQ(point(), 9);
  // Reverse hunts with the point left after the match.
  searchtype = 2;
  ed.keys("^E A-R");
  // The match at 9 ends at 11, the end of the line, so the point does not seem to move. The next
  // hunt has to pass over that match to reach the one at 6, which ends at 8.
  EXPECT_EQ(point(), 11);
  ed.keys("A-R");
  EXPECT_EQ(point(), 8);
  ed.keys("A-R");
  EXPECT_EQ(point(), 5);
}

TEST(SearchKeys, MagicAtThePrompt) {
  Editor ed;
  ed.set_text("x=10 yy=200");
  curbp->modes |= MD_MAGIC;
  // The bytes \x13 and \x1b are ^S and ESC, sent raw because the pattern itself is typed with them
  // in one string.
  ed.type("\x13[a-z]+=\\([0-9]+\\)\x1b");
  EXPECT_EQ(point(), 4);
  EXPECT_STREQ(grpmatch[1], "10");
  ed.keys("A-S");
  // The hunt uses the compiled pattern again from 4 and finds "yy=200" from 5 to 11.
  EXPECT_EQ(point(), 11);
  EXPECT_STREQ(patmatch, "yy=200");
  // A bad pattern: its message, no search, no change.
  ed.type("\x13[0-9\x1b");
  EXPECT_EQ(ed.msg(), "%Character class not ended");
  EXPECT_EQ(point(), 11);
  EXPECT_EQ(ed.text(), "x=10 yy=200");
  // Leaving MAGIC clears the compiled pattern when a pattern is read.
  curbp->modes &= ~MD_MAGIC;
  ed.type("\x13y\x1b");
  // An end marker in the first element means that no compiled pattern is left over for a later
  // MAGIC search to use by mistake.
  EXPECT_EQ(mcpat[0].kind, ME_END);
}

TEST(SearchKeys, RepliesAreCutAtTheField) {
  Editor ed;
  std::string longpat(130, 'q');
  ed.set_text(std::string(200, 'q'));
  // Of the 130 letters typed, 127 fit. The point at 127 shows that the search used the cut
  // pattern, not the full reply.
  ed.type("\x13" + longpat + "\x1b");
  EXPECT_EQ(std::strlen(pat), 127u);
  EXPECT_EQ(point(), 127);
  // Shown in the prompt cut with a '$'.
  ed.keys("^S");
  EXPECT_EQ(ed.msg().substr(0, 8), "Search [");
  EXPECT_NE(ed.msg().find("$]<META>:"), std::string::npos);
  ed.keys("^G");
  // The long pattern must not have made the prompt write past the edge of the screen.
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// ---------------------------------------------------------------- the match shown

struct ShowCase {
  const char* name;
  int modes;
  const char* text;
  const char* keys;
  const char* rev0;  // the reverse video of the first two rows after the keys
  const char* rev1;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class MatchShown : public ::testing::TestWithParam<ShowCase> {};

// A search shows what it found in reverse video, whichever end the point
// took, until the next command; no mark is set or moved.
TEST_P(MatchShown, UntilTheNextCommand) {
  const ShowCase& c = GetParam();
  Editor ed;
  ed.set_text(c.text);
  curbp->modes |= c.modes;
  ed.keys(c.keys);
  EXPECT_EQ(fake::rev(0).substr(0, 10), c.rev0);
  EXPECT_EQ(fake::rev(1).substr(0, 10), c.rev1);
  for (int m = 0; m < NMARKS; ++m) EXPECT_EQ(curwp->markline[m], nullptr) << "mark " << m;
  ed.keys("^F");
  EXPECT_EQ(fake::rev(0).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(fake::rev(1).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(hlmatch.line[0], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    SearchKeys, MatchShown,
    ::testing::Values(
        ShowCase{"forward", 0, "xx ab ab", "^S a b ESC", "   RR     ", "          "},
        ShowCase{"reverse", 0, "ab ab xx", "^E ^R a b ESC", "   RR     ", "          "},
        ShowCase{"hunt_again", 0, "ab ab ab", "^S a b ESC A-S", "   RR     ", "          "},
        ShowCase{"over_a_line_break", 0, "xab\ncd", "^S b ^M c ESC", "  R       ", "R         "},
        // a pattern of many lengths: what it matched this time
        ShowCase{"magic", MD_MAGIC, "a xyyyz", "^S x y * z ESC", "  RRRRR   ", "          "},
        ShowCase{"not_found", 0, "ab", "^S q ESC", "          ", "          "}),
    [](const ::testing::TestParamInfo<ShowCase>& pi) { return pi.param.name; });

// The match is shown instead of the highlighted region, which is back after
// the next command; typed text ends the showing as any command does.
TEST(SearchKeys, MatchShownOverTheRegionThenTheRegionAgain) {
  Editor ed;
  ed.set_text("abcdefgh cd");
  hilite = 3;
  curwp->markline[3] = nth(1);
  curwp->markoff[3] = 0;
  curwp->markline[4] = nth(1);
  curwp->markoff[4] = 2;
  curwp->flags |= WF_HARD;
  ed.keys("^L");
  EXPECT_EQ(fake::rev(0).substr(0, 11), "RR         ");
  ed.keys("^S c d ESC");
  EXPECT_EQ(fake::rev(0).substr(0, 11), "  RR       ");
  EXPECT_EQ(curwp->markline[3], nth(1));
  EXPECT_EQ(curwp->markoff[4], 2);
  ed.type("z");
  EXPECT_EQ(fake::rev(0).substr(0, 11), "RR         ");
}

}  // namespace
