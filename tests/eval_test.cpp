// Variables and functions: the conversions, the random generator, every
// function with its edge cases, the environment variables' reads and
// assignments, user variables, and set, display and describe-variables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "search.h"
#include "window.h"

namespace {

// The value of one expression, as an argument of a command line.
std::string value(const std::string& expr) {
  // Emptied first, so that a caller who checks lastmesg afterwards sees only what this evaluation
  // left there.
  lastmesg[0] = 0;
  // macarg reads from execstr, which here points into the caller's string. It goes back to null
  // before the return, since that string may be a temporary that dies with the calling statement.
  execstr = expr.c_str();
  std::string v;
  // TRUE is expected even where the function itself fails: "&div 1 0" still yields a value, the
  // text "ERROR". A status other than TRUE is recorded as a failure, and v is returned all the
  // same.
  EXPECT_EQ(macarg(v), TRUE) << expr;
  execstr = nullptr;
  return v;
}

// Stores v through svar without evaluating it, so a value such as "%q" is kept as text. The
// indirection tests depend on that; a set command line would put the value of %q there instead.
void setu(const std::string& name, const std::string& v) {
  std::string ref = "%" + name;
  svar(findvar(ref), v);
}

// Hands v to svar as it stands, so empty texts, blanks and carriage returns need no quoting. The
// status comes back for the tests of refused values, and the type check catches a misspelt name.
int assign(const std::string& name, const std::string& v) {
  std::string ref = "$" + name;
  VarRef var = findvar(ref);
  EXPECT_EQ(var.type, TOK_ENVVAR) << name;
  return svar(var, v);
}

// ---------------------------------------------------------------- conversions

TEST(Conversions, Numbers) {
  struct Case {
    const char* text;
    int num;
  };
  // A minus may stand before a plus but not after it: "-+7" is -7, while "+-7" stops at the minus
  // and gives 0. Numbers out of range saturate at INT_MAX or -INT_MAX, so even "-2147483648" is
  // read as -2147483647.
  const Case cases[] = {
      {"12abc", 12},         {"abc", 0},          {"-+7", -7},            {"+-7", 0},
      {" \t42", 42},         {"", 0},             {"-", 0},               {"007", 7},
      {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
      {"-2147483648", -INT_MAX}, {"-99999999999", -INT_MAX}, {"1 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(asc_int(c.text), c.num) << c.text;
  // Writing has no such limit: INT_MIN comes out in full, though asc_int would not read the same
  // number back.
  for (int n : {0, 1, -1, 72, INT_MAX, INT_MIN}) EXPECT_EQ(int_asc(n), std::to_string(n));
  EXPECT_EQ(long_asc(-3L), "-3");
}

TEST(Conversions, TruthAndNumberTests) {
  struct Case {
    const char* text;
    int truth;   // stol
    int number;  // is_num
  };
  // A capital T at the start is true; other text is true when its leading number is not 0. So
  // "true" is false, "12a" is true by its 12, and "+.5" is false since its whole part is 0. is_num
  // judges the entire text: blanks around it and one decimal point are allowed, and no digit is
  // required, so "", "-" and "." pass.
  const Case cases[] = {
      {"TRUE", TRUE, FALSE},  {"T", TRUE, FALSE},    {"Tx", TRUE, FALSE}, {"FALSE", FALSE, FALSE},
      {"F1", FALSE, FALSE},   {"true", FALSE, FALSE}, {"yes", FALSE, FALSE}, {"1", TRUE, TRUE},
      {"-3", TRUE, TRUE},     {"0", FALSE, TRUE},    {"", FALSE, TRUE},   {"-", FALSE, TRUE},
      {".", FALSE, TRUE},     {" -3.5 ", TRUE, TRUE}, {"1.2.3", TRUE, FALSE}, {"12a", TRUE, FALSE},
      {"a", FALSE, FALSE},    {"+.5\t", FALSE, TRUE}, {"ERROR", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    // The leading :: picks the editor's own truth test; std::stol, of the same name, converts text
    // to a long.
    EXPECT_EQ(::stol(c.text), c.truth) << c.text;
    EXPECT_EQ(is_num(c.text), c.number) << c.text;
  }
  EXPECT_STREQ(ltos(0), "FALSE");
  // ABORT is not zero, so it reads as TRUE here although it is no success.
  EXPECT_STREQ(ltos(ABORT), "TRUE");
}

TEST(Conversions, Strings) {
  // The place of a character in the second argument picks its replacement from the third: l is at
  // 0 and gives '0', o is at 1 and gives '1'.
  EXPECT_EQ(xlat("hello", "lo", "01"), "he001");
  EXPECT_EQ(xlat("hello", "lo", "0"), "he00o");  // past the translation: kept
  EXPECT_EQ(xlat("aa", "aa", "xy"), "xx");       // the first occurrence counts
  // trimstr changes the string in place and takes blanks and tabs off the end. The second case has
  // nothing else in it, so the trimming has to stop at an empty string.
  std::string s = "ab \t \t";
  trimstr(s);
  EXPECT_EQ(s, "ab");
  s = " \t";
  trimstr(s);
  EXPECT_EQ(s, "");
}

TEST(Random, MinimalStandardSequence) {
  // Each step multiplies the state by 16807 modulo 2147483647, and ernd returns the new state.
  // From 1 that gives 16807, then 16807 squared, 282475249; the third product is the first to be
  // reduced.
  seed = 1;
  EXPECT_EQ(ernd(), 16807);
  EXPECT_EQ(ernd(), 282475249);
  EXPECT_EQ(ernd(), 1622650073);
  // Every state stays in 1 .. 2^31-2.
  seed = 2147483646;
  // The start is the largest state, whose product with 16807 does not fit in 32 bits. Since
  // 2147483646 is -1 modulo 2147483647, the first result is 2147483647 - 16807 = 2147466840.
  for (int i = 0; i < 1000; ++i) {
    int r = ernd();
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 2147483646);
  }
}

// ---------------------------------------------------------------- functions

struct FunCase {
  std::string expr;
  std::string result;
  // The text expected in lastmesg; empty where the function has to stay silent, even if its result
  // is ERROR.
  const char* message;
};

// Evaluates each expression of one table in the same editor and compares both the value and the
// message. The state is shared, so the "&gro 0" row relies on no search having been made before
// it.
TEST(Functions, EveryFunction) {
  Editor ed;
  files::TempDir dir;
  files::put(dir / "there", "x");
  ::setenv("ORVANE_TEST_ENV", "env value", 1);
  ::setenv("HOME", dir.path().c_str(), 1);
  // Two links for &ind: its argument %p evaluates to the text "%q", and evaluating that once more
  // gives "deep".
  setu("p", "%q");
  setu("q", "deep");
  const std::string there = dir / "there";
  const std::string exi = "&exi " + there;
  // asc_int stops at -2147483647, so this number has to be computed: -2147483647 - 1. As an
  // argument its text is read back as -2147483647, and dividing that by -1 gives 2147483647
  // without overflow.
  const std::string min = "&sub -2147483647 1";  // the most negative number
  const std::string bigtext(300, 'z');
  // Three letters in either case choose the function: &isnum is &isn, and &Additional and &ADD are
  // both &add. Positions in strings count from 1, so "&sin Hello ll" is 3. Characters turn into
  // signed numbers: 200 reads as 200 - 256 = -56. &chr keeps the low byte: 321 - 256 = 65, an A.
  const FunCase cases[] = {
      {"&abs -5", "5", ""},
      {"&abs 5", "5", ""},
      {"&abs 2147483647", "2147483647", ""},
      {"&add 2 3", "5", ""},
      {"&add 2147483647 1", "-2147483648", ""},  // wraps at 32 bits
      {"&add x 1", "1", ""},
      {"&add 1", "1", ""},                       // a missing argument is empty
      {"&and T 0", "FALSE", ""},
      {"&and TRUE 5", "TRUE", ""},
      {"&and yes 1", "FALSE", ""},
      {"&asc A", "65", ""},
      {"&asc \"\"", "0", ""},
      {"&asc &chr 200", "-56", ""},              // a signed byte
      {"&ban 12 10", "8", ""},
      {"&bin ^F", "forward-character", ""},
      {"&bin ^X^F", "find-file", ""},
      {"&bin M-x", "execute-named-command", ""},
      {"&bin ^XA", "set", ""},
      {"&bin FN9", "ERROR", ""},
      {"&bno 0", "-1", ""},
      {"&bor 12 10", "14", ""},
      {"&bxo 12 10", "6", ""},
      {"&cat ab cd", "abcd", ""},
      {"&cat \"\" \"\"", "", ""},
      {"&chr 65", "A", ""},
      {"&chr 321", "A", ""},                     // the low byte
      {"&chr 0", "", ""},
      {"&div 7 2", "3", ""},
      {"&div -7 2", "-3", ""},
      {"&div 1 0", "ERROR", "%Division by Zero is illegal"},
      {"&div -2147483647 -1", "2147483647", ""},
      {"&div " + min + " -1", "2147483647", ""},  // read back, it saturates
      {"&env ORVANE_TEST_ENV", "env value", ""},
      {"&env ORVANE_NO_SUCH_ENV", "", ""},
      {"&equ 3 03", "TRUE", ""},
      {"&equ a 0", "TRUE", ""},
      {"&equ 3 4", "FALSE", ""},
      {exi, "TRUE", ""},
      {"&exi /no/such/file", "FALSE", ""},
      {"&fin there", there, ""},                 // found in HOME
      {"&fin no-such-file-anywhere", "", ""},
      {"&fin /no/such/dir/there", "", ""},
      {"&gre 3 2", "TRUE", ""},
      {"&gre 2 2", "FALSE", ""},
      {"&gro 0", "", ""},                        // no search yet
      {"&gro 10", "ERROR", ""},
      {"&gro -1", "ERROR", ""},
      {"&ind %p", "deep", ""},
      {"&ind 5", "5", ""},
      {"&ind \"!x\"", "", ""},                  // the second evaluation has no value
      {"&isnum 3.14", "TRUE", ""},
      {"&isn 3.1.4", "FALSE", ""},
      {"&isn \"\"", "TRUE", ""},
      {"&lef abcdef 3", "abc", ""},
      {"&lef abc 9", "abc", ""},
      {"&lef abc 0", "", ""},
      {"&lef abc -1", "", ""},
      {"&len abc", "3", ""},
      {"&len \"\"", "0", ""},
      {"&len " + bigtext, "300", ""},
      {"&les 1 2", "TRUE", ""},
      {"&les 2 1", "FALSE", ""},
      {"&low AbC1", "abc1", ""},
      {"&mid abcdef 2 3", "bcd", ""},
      {"&mid abc 9 2", "c", ""},                 // past the end: the last character
      {"&mid abc 0 2", "ab", ""},
      {"&mid abc -5 1", "a", ""},
      {"&mid \"\" 1 1", "", ""},
      {"&mid abc 2 -1", "", ""},
      {"&mid abc 2 100", "bc", ""},
      {"&mod -7 2", "-1", ""},
      {"&mod 7 0", "ERROR", "%Division by Zero is illegal"},
      {"&mod 5 -1", "0", ""},
      {"&neg 3", "-3", ""},
      {"&neg -2147483647", "2147483647", ""},
      {"&not true", "TRUE", ""},                 // neither T nor a number other than 0
      {"&not T", "FALSE", ""},
      {"&or F 5", "TRUE", ""},
      {"&or F 0", "FALSE", ""},
      {"&rev abc", "cba", ""},
      {"&rev \"\"", "", ""},
      {"&rig abcdef 2", "ef", ""},
      {"&rig ab 5", "ab", ""},
      {"&rig ab 0", "", ""},
      {"&rig ab -1", "", ""},
      {"&seq abc ABC", "FALSE", ""},
      {"&seq abc abc", "TRUE", ""},
      {"&sgr b a", "TRUE", ""},
      {"&sgr a a", "FALSE", ""},
      {"&sle abc abd", "TRUE", ""},
      {"&sle a &chr 200", "TRUE", ""},           // bytes compare unsigned
      {"&sin Hello ll", "3", ""},
      {"&sin Hello LL", "3", ""},
      {"&sin Hello xyz", "0", ""},
      {"&sin \"\" a", "0", ""},
      {"&sin abc \"\"", "1", ""},
      {"&sin ab abc", "0", ""},
      {"&sub 2 3", "-1", ""},
      {min, "-2147483648", ""},
      {"&tim 65536 65536", "0", ""},
      {"&tim 3 -4", "-12", ""},
      {"&tri \"ab  ~t\"", "ab", ""},
      {"&tru 42", "TRUE", ""},
      {"&tru 41", "FALSE", ""},
      {"&upp aBc1", "ABC1", ""},
      {"&xla hello lo 01", "he001", ""},
      {"&foo 1", "ERROR", "%No such function as 'foo'"},
      {"&Additional 1 2", "3", ""},
      {"&ADD 1 2", "3", ""},
      {"&", "ERROR", "%No such function as ''"},
      {"&add 1 #no-such-buffer", "ERROR", ""},   // an argument without a value
  };
  for (const FunCase& c : cases) {
    // Cut to 40 characters, so that the row with 300 letters does not flood a failure report.
    SCOPED_TRACE(c.expr.substr(0, 40));
    EXPECT_EQ(value(c.expr), c.result);
    EXPECT_STREQ(lastmesg, c.message);
  }
  // In EXACT mode the index compares case.
  curbp->modes |= MD_EXACT;
  // The same expression gave 3 in the table; only the mode bit of the current buffer differs.
  EXPECT_EQ(value("&sin Hello LL"), "0");
  curbp->modes &= ~MD_EXACT;
  EXPECT_EQ(check_positions(), "");
}

TEST(Functions, UnknownFunctionLeavesItsArguments) {
  Editor ed;
  // The command fails, yet the assignment is made: %r holds the text ERROR afterwards.
  EXPECT_EQ(run("set %r &foo 1"), FALSE);
  EXPECT_EQ(gtusr("r"), "ERROR");
  // The 1 stays on the line: here it is the value of set.
  EXPECT_EQ(run("set %r &foo"), FALSE);
  EXPECT_EQ(run("set %s 2"), TRUE);
  const char* line = "&foo 7";
  // Set by hand and not through value(), which clears execstr: what is left of the line after the
  // unknown function is the thing to check.
  execstr = line;
  std::string v;
  macarg(v);
  EXPECT_STREQ(execstr, "7");
  execstr = nullptr;
}

TEST(Functions, RandomNumbers) {
  Editor ed;
  // A fixed seed makes the first draw predictable; the second check shows that a draw moves the
  // seed one step.
  seed = 1;
  EXPECT_EQ(value("&rnd 10"), "8");  // 16807 mod 10, plus 1
  EXPECT_EQ(seed, 16807);
  EXPECT_EQ(value("&rnd 0"), "0");   // a zero range leaves the seed
  EXPECT_EQ(seed, 16807);
  // The sign of a range is dropped, so -10 draws from 1 to 10, and a range of 1 can only give 1.
  for (const char* range : {"-10", "1", "2147483647", "&sub -2147483647 1"}) {
    int r = asc_int(value(std::string("&rnd ") + range));
    EXPECT_GE(r, 1) << range;
    // The last range evaluates to -2147483648, which asc_int reads as -2147483647. Without that
    // limit std::abs would be given INT_MIN, whose magnitude does not fit in an int.
    EXPECT_LE(r, std::abs(asc_int(value(range)))) << range;
  }
  struct Case {
    const char* set;
    int seed;
  };
  // A negative seed loses its sign. 0 and 2147483647 become 1, because both are 0 modulo
  // 2147483647 and the generator would then give 0 for good. asc_int reads -2147483648 as
  // -2147483647, which has the same magnitude as that modulus.
  const Case seeds[] = {{"-5", 5}, {"0", 1}, {"2147483647", 1}, {"-2147483648", 1}, {"77", 77}};
  for (const Case& c : seeds) {
    EXPECT_EQ(assign("seed", c.set), TRUE);
    EXPECT_EQ(seed, c.seed) << c.set;
  }
}

TEST(Functions, CaseTablesAndGroups) {
  Editor ed;
  // &sup makes the first character of x upper case, with y its partner.
  EXPECT_EQ(value("&sup &chr 198 &chr 230"), "");
  EXPECT_EQ(value("&asc &low &chr 198"), "-26");  // 230 as a signed byte
  // &slo works the other way round: its first argument becomes the lower case letter, 231 here,
  // with 199 as its upper case partner. &upp then gives 199, which &asc shows as 199 - 256 = -57.
  EXPECT_EQ(value("&slo &chr 231 &chr 199"), "");
  EXPECT_EQ(value("&asc &upp &chr 231"), "-57");
  EXPECT_EQ(value("&sup \"\" x"), "");  // nothing to change
  // The groups of the last MAGIC search.
  ed.set_text("key=value");
  curbp->modes |= MD_MAGIC;
  // After C++ has read the doubled backslashes the pattern is \(k..\)=\(v.*\). Group 0 is the
  // whole match, 1 and 2 are the bracketed parts. Group 3 took no part and reads as empty, unlike
  // 10 and -1, which gave ERROR in the table above.
  EXPECT_EQ(run("search-forward \\(k..\\)=\\(v.*\\)"), TRUE);
  EXPECT_EQ(value("&gro 0"), "key=value");
  EXPECT_EQ(value("&gro 1"), "key");
  EXPECT_EQ(value("&gro 2"), "value");
  EXPECT_EQ(value("&gro 3"), "");
  EXPECT_EQ(gtenv("match"), "key=value");
}

TEST(Functions, KeysReadAtTheKeyboard) {
  Editor ed;
  ed.keys("M-^X");
  // The return starts the command, which then stops inside &gtc to wait for a key. The keys sent
  // next are therefore its input, and the name comes back in capitals: M-f as M-F.
  ed.type("set %c &gtc\r");
  ed.keys("M-f");
  EXPECT_EQ(gtusr("c"), "M-F");
  ed.keys("M-^X");
  ed.type("set %c &gtc\r");
  // The prefix and the key after it are taken together as one key, and find-file is not run.
  ed.keys("^X^F");
  EXPECT_EQ(gtusr("c"), "^X^F");
  ed.keys("M-^X");
  ed.type("set %k &gtk\r");
  ed.type("q");
  EXPECT_EQ(gtusr("k"), "q");
  EXPECT_EQ(ed.text(), "");  // the keys were taken, not typed into the text
}

// ---------------------------------------------------------------- environment variables

TEST(EnvVars, TableAndInitialValues) {
  Editor ed;
  // Adding or removing a variable means changing this count, and the table must stay strictly
  // ascending, which also rules out a name given twice.
  ASSERT_EQ(nevars, 100);
  for (int i = 1; i < nevars; ++i) EXPECT_LT(std::string(envval(i - 1)), envval(i));
  for (int i = 0; i < nevars; ++i) {
    std::string name = std::string("$") + envval(i);
    // Looks each name up again, to show that the lookup reaches every entry, the first and the
    // last included.
    EXPECT_EQ(findvar(name).index, i) << name;
  }
  struct Case {
    const char* name;
    const char* value;
  };
  // Values in a fresh editor of 80 columns and 24 rows. $wline is 22 because the mode line and the
  // message line take one row each. $curchar is 13 in the empty buffer, since the point stands at
  // a line end. Unknown names, the empty one included, read as ERROR.
  const Case cases[] = {
      {"acount", "256"},    {"asave", "256"},     {"fillcol", "72"},    {"gflags", "1"},
      {"gmode", "0"},       {"hardtab", "8"},     {"hilight", "10"},    {"hjump", "1"},
      {"mmove", "1"},       {"overlap", "2"},     {"searchpnt", "0"},   {"seed", "1"},
      {"softtab", "0"},     {"target", "0"},      {"debug", "FALSE"},   {"discmd", "TRUE"},
      {"disinp", "TRUE"},   {"disphigh", "FALSE"}, {"flicker", "TRUE"}, {"hscroll", "TRUE"},
      {"popflag", "TRUE"},  {"posflag", "FALSE"}, {"ssave", "TRUE"},    {"sscroll", "FALSE"},
      {"status", "TRUE"},   {"timeflag", "FALSE"}, {"yankflag", "FALSE"}, {"deskcolor", "BLACK"},
      {"isterm", "^["},     {"sterm", "^["},      {"paralead", " \t"},  {"fmtlead", ""},
      {"lterm", ""},        {"search", ""},       {"replace", ""},      {"kill", ""},
      {"language", "english"}, {"progname", "Orvane"}, {"ram", "0"},
      {"rval", "0"},        {"version", "3.12"},  {"cbufname", "main"}, {"cfname", ""},
      {"scrname", "MAIN"},  {"curwidth", "80"},   {"pagelen", "24"},    {"numwind", "1"},
      {"curwind", "1"},     {"wline", "22"},      {"curline", "1"},     {"curcol", "0"},
      {"curchar", "13"},    {"line", ""},         {"lwidth", "0"},      {"cwline", "1"},
      {"region", "ERROR"},  {"match", ""},        {"pending", "FALSE"}, {"wchars", ""},
      {"cmdhook", "nop"},   {"wraphook", "wrap-word"}, {"bufhook", "nop"}, {"cbflags", "0"},
      {"cmode", "0"},       {"fcol", "0"},        {"orgrow", "0"},      {"orgcol", "0"},
      {"nosuch", "ERROR"},  {"", "ERROR"},
  };
  for (const Case& c : cases) EXPECT_EQ(gtenv(c.name), c.value) << c.name;
  // The clock moves, so only the length can be checked: 24 is that of a ctime text without its
  // newline.
  EXPECT_EQ(gtenv("time").size(), 24u);
}

TEST(EnvVars, Assignments) {
  Editor ed;  // 80 columns
  struct Case {
    const char* name;
    std::string assign;
    // What svar returns. TRUE does not prove a change: assigning to $version or $numwind gives
    // TRUE and leaves the value alone.
    int status;
    std::string after;  // its value afterwards
  };
  // The rows build on each other, so their order matters: "hardtab" keeps 4 after 0 and 257 are
  // refused because an earlier row set it. Some values are pulled into range and accepted, as
  // $hjump 500 becomes 79, one less than the 80 columns. Others are refused with FALSE and change
  // nothing. Texts too long are cut for $palette and $paralead but refused for $cbufname. $wchars
  // is kept as a set and reads back in order, "cba" as "abc".
  const Case cases[] = {
      {"fillcol", "60", TRUE, "60"},       {"fillcol", "abc", TRUE, "0"},
      {"discmd", "T", TRUE, "TRUE"},       {"discmd", "F", TRUE, "FALSE"},
      {"discmd", "-5", TRUE, "TRUE"},      {"discmd", "true", TRUE, "FALSE"},
      {"discmd", "x", TRUE, "FALSE"},      {"discmd", "1", TRUE, "TRUE"},
      {"hjump", "500", TRUE, "79"},        {"hjump", "0", TRUE, "1"},
      {"hjump", "-3", TRUE, "1"},          {"hilight", "20", TRUE, "255"},
      {"hilight", "16", TRUE, "16"},       {"hardtab", "4", TRUE, "4"},
      {"hardtab", "0", FALSE, "4"},        {"hardtab", "257", FALSE, "4"},
      {"softtab", "-3", TRUE, "0"},        {"softtab", "4", TRUE, "4"},
      {"searchpnt", "3", TRUE, "0"},       {"searchpnt", "2", TRUE, "2"},
      {"mmove", "-1", TRUE, "0"},          {"mmove", "5", TRUE, "2"},
      {"fcol", "-4", TRUE, "0"},           {"fcol", "5", TRUE, "5"},
      {"deskcolor", "red", TRUE, "RED"},   {"deskcolor", "puce", TRUE, "RED"},
      {"isterm", "^G", TRUE, "^G"},        {"isterm", "", FALSE, "^G"},
      {"sterm", "M-x", TRUE, "M-X"},       {"sterm", "a-very-long-key-name", FALSE, "M-X"},
      {"sterm", "M-", FALSE, "M-X"},       {"isterm", "FN", FALSE, "^G"},
      {"lastmesg", "hello", TRUE, "hello"}, {"status", "FALSE", TRUE, "FALSE"},
      {"search", "abc", TRUE, "abc"},      {"replace", "xyz", TRUE, "xyz"},
      {"wchars", "cba", TRUE, "abc"},      {"wchars", "", TRUE, ""},
      {"cfname", "notes.txt", TRUE, "notes.txt"}, {"cbufname", "renamed", TRUE, "renamed"},
      {"cbufname", "", FALSE, "renamed"},  {"cbufname", "[Buffers]", FALSE, "renamed"},
      {"cbufname", "x-name-of-more-than-31-characters", FALSE, "renamed"},
      {"cmdhook", "next-line", TRUE, "next-line"}, {"cmdhook", "no-such", TRUE, "next-line"},
      {"cmdhook", "", TRUE, ""},           {"language", "klingon", TRUE, "english"},
      {"version", "9", TRUE, "3.12"},      {"numwind", "9", TRUE, "1"},
      {"kill", "x", TRUE, ""},             {"region", "x", TRUE, "ERROR"},
      {"popflag", "F", TRUE, "FALSE"},     {"yankflag", "T", TRUE, "TRUE"},
      {"gmode", "8", TRUE, "8"},           {"cmode", "1", TRUE, "1"},
      {"overlap", "5", TRUE, "5"},         {"tpause", "3", TRUE, "3"},
      {"palette", std::string(60, 'p'), TRUE, std::string(48, 'p')},
      {"paralead", std::string(200, 'l'), TRUE, std::string(127, 'l')},
      {"debug", "TRUE", TRUE, "TRUE"},     {"debug", "FALSE", TRUE, "FALSE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.assign.substr(0, 20));
    EXPECT_EQ(assign(c.name, c.assign), c.status);
    EXPECT_EQ(gtenv(c.name), c.after);
    // Several rows switch $discmd off; each row starts with it on again. This has to come after
    // the gtenv check, which would otherwise read the reset value.
    discmd = TRUE;
  }
  // The colour is held as a number, 1 for RED; the unknown "puce" left it as it was.
  EXPECT_EQ(deskcolor, 1);
  EXPECT_EQ(tabsize, 4);
  EXPECT_STREQ(curbp->bname, "renamed");
  // A refused pattern must leave the old one whole: "abc" is still there from the table.
  EXPECT_EQ(assign("search", std::string(200, 's')), FALSE);
  EXPECT_STREQ(lastmesg, "%Pattern too long");
  EXPECT_EQ(gtenv("search"), "abc");
  // NFILEN characters are already too many, and the earlier file name stays.
  EXPECT_EQ(assign("cfname", std::string(NFILEN, 'f')), FALSE);
  EXPECT_EQ(gtenv("cfname"), "notes.txt");
  restflag = TRUE;
  EXPECT_EQ(assign("cfname", "other"), FALSE);
  EXPECT_STREQ(lastmesg, "[That command is RESTRICTED]");
  // restflag is a global, so it is put back here, before it can restrict later tests.
  restflag = FALSE;
}

TEST(EnvVars, CursorAndText) {
  Editor ed;
  ed.set_text("first\nsecond line\nthird");
  // Lines count from 1 and offsets from 0: offset 3 of "second line" is the o, character 111.
  at(2, 3);
  struct Case {
    const char* name;
    const char* value;
  };
  const Case reads[] = {{"curline", "2"}, {"curcol", "3"}, {"curchar", "111"}, {"lwidth", "11"},
                        {"line", "second line"}, {"cwline", "2"}};
  for (const Case& c : reads) EXPECT_EQ(gtenv(c.name), c.value) << c.name;
  // These variables can be written as well as read, and writing them moves the point. $curline
  // counts from 1, so 0 is refused.
  EXPECT_EQ(assign("curcol", "6"), TRUE);
  EXPECT_EQ(ed.offset(), 6);
  EXPECT_EQ(assign("curline", "3"), TRUE);
  EXPECT_EQ(ed.line(), 3);
  EXPECT_EQ(assign("curline", "0"), FALSE);
  EXPECT_EQ(assign("cwline", "1"), TRUE);
  EXPECT_EQ(ed.line(), 1);
  // $curchar replaces the character at the point and stays before it.
  at(1, 0);
  EXPECT_EQ(assign("curchar", "70"), TRUE);
  EXPECT_EQ(getctext(), "First");
  EXPECT_EQ(ed.offset(), 0);
  at(1, 5);
  EXPECT_EQ(gtenv("curchar"), "13");
  EXPECT_EQ(assign("curchar", "-56"), TRUE);  // 200: the line end goes, the byte comes
  EXPECT_EQ(ed.text(), "First\xc8second line\nthird");
  EXPECT_EQ(gtenv("curchar"), "-56");
  // $line replaces the line in place; a carriage return breaks it.
  at(2, 4);
  EXPECT_EQ(assign("line", "new~"), TRUE);
  EXPECT_EQ(assign("line", std::string("two\rlines")), TRUE);
  EXPECT_EQ(ed.text(), "First\xc8second line\ntwo\nlines");
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 0);
  std::string longline(300, 'L');
  EXPECT_EQ(assign("line", longline), TRUE);  // the last line: no empty line added
  EXPECT_EQ(ed.text(), "First\xc8second line\n" + longline + "\nlines");
  EXPECT_EQ(gtenv("line"), longline);
  EXPECT_EQ(getkill(), "");  // nothing went into the kill ring
  // In view mode both assignments that change text must fail; the mode is taken off again
  // afterwards.
  curbp->modes |= MD_VIEW;
  EXPECT_EQ(assign("line", "x"), FALSE);
  EXPECT_EQ(assign("curchar", "65"), FALSE);
  curbp->modes &= ~MD_VIEW;
  EXPECT_EQ(check_positions(), "");
}

TEST(EnvVars, KillRegionAndFlags) {
  Editor ed;
  std::string longline(300, 'k');
  ed.set_text(longline + "\nnext");
  at(1, 0);
  curwp->markline[0] = nth(2);
  curwp->markoff[0] = 2;
  EXPECT_EQ(gtenv("region"), longline + "\rne");
  // Without an argument the kill stops at the line end, so $kill holds the 300 letters and no
  // carriage return.
  ASSERT_EQ(killtext(FALSE, 1), TRUE);
  EXPECT_EQ(gtenv("kill"), longline);
  // Only the invisible and changed bits are taken, and the buffer ends changed.
  EXPECT_EQ(assign("cbflags", "0"), TRUE);
  // 0 was assigned, but the assignment itself marks the buffer changed, and that bit is the 2.
  EXPECT_EQ(gtenv("cbflags"), "2");
  EXPECT_EQ(assign("cbflags", "255"), TRUE);
  EXPECT_EQ(curbp->flags, BF_INVISIBLE | BF_CHANGED);
  EXPECT_NE(curwp->flags & WF_MODE, 0);
}

TEST(EnvVars, TargetKeepsTheGoalColumn) {
  Editor ed;
  ed.set_text("abcdefgh\nab\nabcdefgh");
  at(1, 6);
  // Line motion from column 6, through a short line; the macro reads and
  // restores the goal, and the next line motion keeps it.
  EXPECT_EQ(run("next-line"), TRUE);
  // "ab" has only two characters, so the point stops at 2 while the goal column stays 6.
  EXPECT_EQ(ed.offset(), 2);
  EXPECT_EQ(run("set %g $target"), TRUE);
  EXPECT_EQ(gtusr("g"), "6");
  EXPECT_EQ(run("set $target %g"), TRUE);
  EXPECT_EQ(run("next-line"), TRUE);
  EXPECT_EQ(ed.offset(), 6);
}

TEST(EnvVars, WindowsAndScreens) {
  Editor ed;
  ed.set_text("1\n2\n3\n4\n5\n6");
  EXPECT_EQ(run("split-current-window"), TRUE);
  EXPECT_EQ(gtenv("numwind"), "2");
  EXPECT_EQ(assign("curwind", "2"), TRUE);
  EXPECT_EQ(gtenv("curwind"), "2");
  // There are only two windows; a number beyond them is refused.
  EXPECT_EQ(assign("curwind", "7"), FALSE);
  EXPECT_EQ(assign("wline", "5"), TRUE);
  EXPECT_EQ(gtenv("wline"), "5");
  EXPECT_EQ(assign("pagelen", "20"), TRUE);
  EXPECT_EQ(gtenv("pagelen"), "20");
  EXPECT_EQ(assign("pagelen", "2"), FALSE);
  EXPECT_EQ(assign("curwidth", "60"), TRUE);
  EXPECT_EQ(gtenv("curwidth"), "60");
  EXPECT_EQ(assign("orgcol", "5"), TRUE);
  EXPECT_EQ(gtenv("orgcol"), "5");
  EXPECT_EQ(assign("orgrow", "99"), FALSE);
  // find-screen makes the screen when there is none of that name. Assigning $scrname only switches
  // between existing screens, so "nowhere" further down creates nothing, though the status is
  // TRUE.
  EXPECT_EQ(run("find-screen other"), TRUE);
  EXPECT_EQ(gtenv("scrname"), "other");
  EXPECT_EQ(assign("scrname", "MAIN"), TRUE);
  EXPECT_EQ(gtenv("scrname"), "MAIN");
  EXPECT_STREQ(lastmesg, "[Switched to screen MAIN]");
  EXPECT_EQ(assign("scrname", "nowhere"), TRUE);  // nothing changes
  EXPECT_EQ(gtenv("scrname"), "MAIN");
  EXPECT_EQ(check_positions(), "");
}

// $utf8 chooses the encoding at once: the same bytes are one character or
// two, on the screen and for the cursor, without a key to redraw.
TEST(EnvVars, Utf8ChoosesTheEncodingAndRedraws) {
  Editor ed;  // a C locale: bytes
  EXPECT_EQ(gtenv("utf8"), "FALSE");
  ed.type("\xc3\xa9x");
  // Two bytes and the x, one column each.
  EXPECT_EQ(ed.cursor_col(), 3);
  ed.keys("M-^X").type("set $utf8 TRUE\r");
  EXPECT_EQ(gtenv("utf8"), "TRUE");
  EXPECT_EQ(ed.row(0), "\xc3\xa9x");
  EXPECT_EQ(ed.cursor_col(), 2);
  // The point is at offset 3: the first ^B passes the x to 2, the second passes both bytes of the
  // letter to 0.
  ed.keys("^B ^B");
  EXPECT_EQ(ed.offset(), 0) << "one character of two bytes";
  ed.keys("M-^X").type("set $utf8 FALSE\r");
  ed.keys("^E");
  EXPECT_EQ(ed.cursor_col(), 3);
  EXPECT_EQ(ed.text(), "\xc3\xa9x");
}

// ---------------------------------------------------------------- user variables

TEST(UserVars, CreatedByUseCutToNineCharacters) {
  Editor ed;
  EXPECT_EQ(gtusr("x"), "ERROR");
  EXPECT_EQ(run("set %x 5"), TRUE);
  EXPECT_EQ(gtusr("x"), "5");
  EXPECT_EQ(run("set %abcdefghijk 1"), TRUE);
  EXPECT_EQ(gtusr("abcdefghi"), "1");
  EXPECT_EQ(run("set %abcdefghiZZ 2"), TRUE);  // the same variable
  EXPECT_EQ(gtusr("abcdefghi"), "2");
  // Variables are numbered from 0 as they are made: x is 0 and abcdefghi is 1. A third would mean
  // that the longer spellings had not been cut to the same name.
  EXPECT_EQ(uvname(2), nullptr);
  // Assigning ERROR is made, and fails.
  EXPECT_EQ(run("set %x ERROR"), FALSE);
  EXPECT_EQ(gtusr("x"), "ERROR");
  // More than the 512 records of old.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(run("set %v" + std::to_string(i) + " " + std::to_string(i)), TRUE);
  EXPECT_EQ(gtusr("v599"), "599");
  // The 600 new ones follow the first two, so the order of creation held while the list grew.
  EXPECT_STREQ(uvname(2), "v0");
}

TEST(UserVars, Indirection) {
  Editor ed;
  setu("p", "%q");
  // As a target, &ind evaluates %p to the text "%q" and assigns to the variable so named; %p
  // itself keeps its value.
  EXPECT_EQ(run("set &ind %p 3"), TRUE);
  EXPECT_EQ(gtusr("q"), "3");
  EXPECT_EQ(run("set &indirect %p 4"), TRUE);  // four characters count
  EXPECT_EQ(gtusr("q"), "4");
  setu("r", "&ind");  // indirection twice
  setu("s", "%t");
  // %r evaluates to "&ind", which asks for a further indirection: that one takes %s from the line,
  // finds "%t" and assigns 9 to it.
  EXPECT_EQ(run("set &ind %r %s 9"), TRUE);
  EXPECT_EQ(gtusr("t"), "9");
  setu("e", "");
  EXPECT_EQ(run("set &ind %e 1"), FALSE);
  EXPECT_STREQ(lastmesg, "%No such variable as ''");
  // &inx differs within the four characters that count, so it is no indirection and cannot be a
  // target.
  EXPECT_EQ(run("set &inx %p 1"), FALSE);
  EXPECT_EQ(run("display &ind %p"), TRUE);
  // The name shown is the one reached, %q, and not the %p that was given.
  EXPECT_STREQ(lastmesg, "%q = 4");
}

// ---------------------------------------------------------------- the commands

TEST(SetDisplay, AtTheKeyboard) {
  Editor ed;
  ed.keys("^XA");
  EXPECT_EQ(ed.msg(), "Variable to set:");
  ed.type("$fillcol\r");
  EXPECT_EQ(ed.msg(), "Value:");
  ed.type("50\r");
  EXPECT_EQ(fillcol, 50);
  // With a numeric argument the number is the value, and the command is done once the name is
  // entered.
  ed.keys("^U 7 ^XA");
  ed.type("%n\r");
  EXPECT_EQ(gtusr("n"), "7");
  ed.keys("^XA");
  ed.type("%e\r\r");  // an empty value is assigned
  EXPECT_EQ(gtusr("e"), "");
  ed.keys("^XA");
  ed.type("%e\r");
  // Giving up at the value prompt leaves the variable as it was.
  ed.keys("^G");
  EXPECT_EQ(gtusr("e"), "");
  ed.keys("^XA");
  ed.type("bogus\r");
  EXPECT_EQ(ed.msg(), "%No such variable as 'bogus'");
  ed.keys("^XG");
  EXPECT_EQ(ed.msg(), "Variable to display:");
  ed.type("$fillcol\r");
  EXPECT_EQ(ed.msg(), "$fillcol = 50");
  ed.keys("^XG");
  ed.type("%y\r");
  EXPECT_EQ(ed.msg(), "%y = ERROR");  // made by the lookup, still without a value
  // %n and %e were made first, so %y is the third, at index 2.
  EXPECT_STREQ(uvname(2), "y");
}

TEST(SetDisplay, VariableNamesComplete) {
  Editor ed;
  run("set %counter 1");
  run("set %color 2");
  ed.keys("^XA");
  ed.type("$fill ");  // one name starts so: taken at once
  EXPECT_EQ(ed.msg(), "Value:");
  ed.type("33\r");
  EXPECT_EQ(fillcol, 33);
  ed.keys("^XG");
  ed.type("%co ");  // as far as both names agree, then the list
  // Both names begin with "%co", so the candidates are listed, in the order they were made and not
  // by alphabet.
  EXPECT_EQ(ed.row(0), "%counter");
  EXPECT_EQ(ed.row(1), "%color");
  // "%cou" fits one name only, so the blank completes and accepts it.
  ed.type("u ");
  EXPECT_EQ(ed.msg(), "%counter = 1");
  ed.keys("^XG");
  ed.keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(SetDisplay, DisplayShowsOutsideTextLiterally) {
  Editor ed;
  // The value holds a percent sequence, a tilde and an escape character. The first two must appear
  // as typed and the escape as ^[, so that it never acts on the terminal.
  setu("p", "50%d~\x1b[2J");
  EXPECT_EQ(run("display %p"), TRUE);
  EXPECT_EQ(ed.msg(), "%p = 50%d~^[[2J");
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
  EXPECT_EQ(run("display $nosuch"), FALSE);
  EXPECT_EQ(ed.msg(), "%No such variable as '$nosuch'");
}

TEST(SetDisplay, DebuggerShowsEachAssignment) {
  Editor ed;
  // While macbug is on, an assignment is shown and waits for a key before the command goes on: a
  // space continues, ^G aborts the macro.
  macbug = TRUE;
  ed.keys("M-^X");
  ed.type("set %x 5%\r");
  // The percent sign of the value must come through literally here too.
  EXPECT_EQ(ed.msg(), "(((%x <- 5%)))");
  ed.keys("SPC");
  EXPECT_EQ(gtusr("x"), "5%");
  EXPECT_EQ(cmdstatus, TRUE);
  ed.keys("M-^X");
  ed.type("set %x 6\r");
  ed.keys("^G");
  EXPECT_STREQ(lastmesg, "[Macro aborted]");
  EXPECT_EQ(cmdstatus, FALSE);
  // The tracked expression of the debugger is not shown.
  ed.keys("M-^X");
  ed.type("set %track 1\r");
  // No key is sent after the command: an assignment to %track does not stop and wait.
  EXPECT_EQ(gtusr("track"), "1");
  // macbug is a global as well, and left on it would stop the assignments of later tests.
  macbug = FALSE;
}

TEST(DescribeVariables, ListsEveryVariable) {
  Editor ed;
  run("set %first one");
  // Displaying an unknown user variable creates it without a value, which gives the list its ERROR
  // entry.
  run("display %novalue");
  run("set %long " + std::string(300, 'x'));
  ed.keys("M-^X");
  ed.type("describe-variables\r");
  Buffer* bp = bfind("Variable list", FALSE, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_NE(bp->flags & BF_INVISIBLE, 0);
  std::string text = Editor::text(bp);
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Splits the text at its newlines. The piece after the last one is stored before the loop ends,
  // so a text without a final newline loses nothing; substr cuts the oversized length at the end
  // of the text.
  for (;;) {
    std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  const auto ne = static_cast<std::size_t>(nevars);
  // One line for each environment variable, an empty line, then the three user variables made
  // above.
  ASSERT_EQ(lines.size(), ne + 1 + 3);
  EXPECT_EQ(lines[0], "$acount       256");
  std::string fillvar = "$fillcol";
  // The list follows the variable table, so a variable's index is also its line here. Values start
  // at column 14, after the padded name.
  EXPECT_EQ(lines[static_cast<std::size_t>(findvar(fillvar).index)], "$fillcol      72");
  EXPECT_EQ(lines[ne - 1], "$ypos         0");
  EXPECT_EQ(lines[ne], "");
  EXPECT_EQ(lines[ne + 1], "%first        one");
  EXPECT_EQ(lines[ne + 2], "%novalue      ERROR");
  // A long value is listed whole, without being cut or broken into lines.
  EXPECT_EQ(lines[ne + 3], "%long         " + std::string(300, 'x'));
  EXPECT_EQ(ed.row(0), "$acount       256");  // shown in a pop-up
  EXPECT_EQ(ed.msg(), "--- more ---");
  ed.keys("^G");  // ends the list; the key then runs as a command
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

}  // namespace
