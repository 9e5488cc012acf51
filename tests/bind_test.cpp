// Key names, the command-name table, the default key table and the lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "basic.h"
#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "exec.h"
#include "fake_term.h"
#include "file.h"
#include "input.h"
#include "main.h"
#include "random.h"
#include "word.h"

namespace {

// stock on a heap copy of exactly the name and its NUL, so that the
// sanitizer sees any read past the end; the text stock leaves behind too.
struct Stocked {
  // What stock returned: prefix flags in the high bits, the character in the low byte.
  int code;
  // Read back as a C string, so a NUL that stock wrote too early would show here as a shorter
  // text.
  std::string text;
};
// The name is copied to the heap because stock writes into its argument. The text is taken out
// into a string before the buffer is freed on return.
Stocked stocked(const std::string& name) {
  std::unique_ptr<char[]> buf(new char[name.size() + 1]);
  std::memcpy(buf.get(), name.c_str(), name.size() + 1);
  int code = stock(buf.get());
  return {code, std::string(buf.get())};
}

// cmdstr fills the caller's buffer, so the result is copied into a string before buf goes out of
// scope.
std::string name_of(int code) {
  char buf[NKEYNAME];
  return cmdstr(code, buf);
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { initchars(); }  // stock upper-cases through the tables
};

// ---------------------------------------------------------------- names

TEST(Names, SortedByteWiseWithoutDuplicates) {
  // With an empty table both loops below would pass without checking anything.
  ASSERT_GT(numfunc, 0);
  // Strictly ascending neighbours prove two things at once: the order that a binary search needs,
  // and that no name occurs twice.
  for (int i = 1; i < numfunc; ++i)
    EXPECT_LT(std::strcmp(namval(i - 1), namval(i)), 0) << namval(i - 1) << " / " << namval(i);
  for (int i = 0; i < numfunc; ++i) {
    EXPECT_NE(names[i].function, nullptr) << namval(i);
    EXPECT_EQ(std::strlen(namval(i)), names[i].name.size());  // NUL right behind the view
  }
}

// Looks each name up through binary, which must give its own index, and through fncmatch, which
// must give its function. Then it tries names that differ by very little, where a comparison that
// stops early or runs too far would report a match.
TEST(Names, BinaryFindsEveryNameAndNothingElse) {
  for (int i = 0; i < numfunc; ++i) {
    EXPECT_EQ(binary(namval(i), namval, numfunc), i) << namval(i);
    EXPECT_EQ(fncmatch(namval(i)), names[i].function);
    // Neighbours of a name are not names.
    std::string s = namval(i);
    // For "next-line" the variants are "next-line ", "next-line-", "next-lin" and "Xnext-line":
    // one character more at the end, one less, and one more in front.
    for (const std::string& miss : {s + " ", s + "-", s.substr(0, s.size() - 1), "X" + s}) {
      // A variant may be a real name itself: "execute-macro-10" without its last character is
      // "execute-macro-1". So a hit is not an error as such; it must only be a hit on exactly the
      // text asked for.
      if (binary(miss.c_str(), namval, numfunc) >= 0) {
        EXPECT_STREQ(namval(binary(miss.c_str(), namval, numfunc)), miss.c_str());
      }
    }
  }
  // The empty name, names near the ends of the order, a wrong case, a trailing blank, a bare
  // prefix, a byte above 127 and a trailing newline must all miss, and the search must end for
  // each of them.
  for (const char* miss : {"", "a", "zzzz", "Forward-character", "forward-character ", "forward",
                           "\xff", "next-line\n"})
    EXPECT_EQ(binary(miss, namval, numfunc), -1) << miss;
  EXPECT_EQ(fncmatch("no-such-command"), nullptr);
  // With a count of 0 there is no entry to compare, so even a name that exists elsewhere must give
  // -1.
  EXPECT_EQ(binary("forward-character", namval, 0), -1);  // an empty table
}

// Checks only that these names resolve to some function, not to which one.
TEST(Names, MotionCommandsAreNamed) {
  for (const char* n : {"backward-character", "beginning-of-file", "beginning-of-line",
                        "end-of-file", "end-of-line", "exchange-point-and-mark",
                        "forward-character", "goto-line", "goto-mark", "next-line", "next-page",
                        "next-paragraph", "previous-line", "previous-page", "previous-paragraph",
                        "remove-mark", "set-mark", "begin-macro", "end-macro", "execute-macro"})
    EXPECT_NE(fncmatch(n), nullptr) << n;
}

// ---------------------------------------------------------------- default table

struct DefaultRow {
  // Spelled the way cmdstr writes it, since the rows are compared in both directions: name to code
  // and code to name.
  const char* key;
  // Control adds 0x100, M- 0x200, ^X 0x400, FN 0x800, MS 0x1000, S- 0x2000 and A- 0x4000 to the
  // character. So S-FN1 is 0x2000 + 0x800 + 0x31 = 0x2831.
  int code;
  // Kept as text and looked up when a test runs, so a row may name a command that the name table
  // lacks; KeyTable tests skip such rows.
  const char* command;
};

// The default bindings in table order, written independently of the source.
const DefaultRow kDefaults[] = {
    {"MSm", 0x106d, "mouse-move"},
    {"MS^m", 0x116d, "mouse-move"},
    {"S-MSm", 0x306d, "mouse-move"},
    {"S-MS^m", 0x316d, "mouse-move"},
    {"MSa", 0x1061, "mouse-move-down"},
    {"MSb", 0x1062, "mouse-move-up"},
    {"MSe", 0x1065, "mouse-region-down"},
    {"MSf", 0x1066, "mouse-region-up"},
    {"MS1", 0x1031, "mouse-resize-screen"},
    {"MSg", 0x1067, "mouse-wheel-up"},
    {"MSi", 0x1069, "mouse-wheel-down"},
    {"^A", 0x141, "beginning-of-line"},
    {"^B", 0x142, "backward-character"},
    {"^C", 0x143, "insert-space"},
    {"^D", 0x144, "delete-next-character"},
    {"^E", 0x145, "end-of-line"},
    {"^F", 0x146, "forward-character"},
    {"^G", 0x147, "abort-command"},
    {"^H", 0x148, "delete-previous-character"},
    {"^I", 0x149, "handle-tab"},
    {"^J", 0x14a, "newline-and-indent"},
    {"^K", 0x14b, "kill-to-end-of-line"},
    {"^L", 0x14c, "clear-and-redraw"},
    {"^M", 0x14d, "newline"},
    {"^N", 0x14e, "next-line"},
    {"^O", 0x14f, "open-line"},
    {"^P", 0x150, "previous-line"},
    {"^Q", 0x151, "quote-character"},
    {"^R", 0x152, "search-reverse"},
    {"^S", 0x153, "search-forward"},
    {"^T", 0x154, "transpose-characters"},
    {"^U", 0x155, "universal-argument"},
    {"^V", 0x156, "next-page"},
    {"^W", 0x157, "kill-region"},
    {"^X", 0x158, "ctlx-prefix"},
    {"^Y", 0x159, "yank"},
    {"^Z", 0x15a, "previous-page"},
    {"^[", 0x15b, "meta-prefix"},
    {"^\\", 0x15c, "search-forward"},
    {"^^", 0x15e, "quote-character"},
    {"^X^A", 0x541, "append-file"},
    {"^X^B", 0x542, "list-buffers"},
    {"^X^C", 0x543, "exit-orvane"},
    {"^X^D", 0x544, "detab-region"},
    {"^X^E", 0x545, "entab-region"},
    {"^X^F", 0x546, "find-file"},
    {"^X^I", 0x549, "insert-file"},
    {"^X^K", 0x54b, "macro-to-key"},
    {"^X^L", 0x54c, "case-region-lower"},
    {"^X^M", 0x54d, "delete-mode"},
    {"^X^N", 0x54e, "move-window-down"},
    {"^X^O", 0x54f, "delete-blank-lines"},
    {"^X^P", 0x550, "move-window-up"},
    {"^X^R", 0x552, "read-file"},
    {"^X^S", 0x553, "save-file"},
    {"^X^T", 0x554, "trim-region"},
    {"^X^U", 0x555, "case-region-upper"},
    {"^X^V", 0x556, "view-file"},
    {"^X^W", 0x557, "write-file"},
    {"^X^X", 0x558, "exchange-point-and-mark"},
    {"^X^Z", 0x55a, "shrink-window"},
    {"^X^\\", 0x55c, "save-file"},
    {"^X?", 0x43f, "describe-key"},
    {"^X!", 0x421, "shell-command"},
    {"^X@", 0x440, "pipe-command"},
    {"^X#", 0x423, "filter-buffer"},
    {"^X$", 0x424, "execute-program"},
    {"^X=", 0x43d, "buffer-position"},
    {"^X(", 0x428, "begin-macro"},
    {"^X)", 0x429, "end-macro"},
    {"^X<", 0x43c, "narrow-to-region"},
    {"^X>", 0x43e, "widen-from-region"},
    {"^X^", 0x45e, "grow-window"},
    {"^X ", 0x420, "remove-mark"},
    {"^X0", 0x430, "delete-window"},
    {"^X1", 0x431, "delete-other-windows"},
    {"^X2", 0x432, "split-current-window"},
    {"^XA", 0x441, "set"},
    {"^XB", 0x442, "select-buffer"},
    {"^XC", 0x443, "i-shell"},
    {"^XE", 0x445, "execute-macro"},
    {"^XF", 0x446, "set-fill-column"},
    {"^XG", 0x447, "display"},
    {"^XK", 0x44b, "delete-buffer"},
    {"^XM", 0x44d, "add-mode"},
    {"^XN", 0x44e, "change-file-name"},
    {"^XO", 0x44f, "next-window"},
    {"^XP", 0x450, "previous-window"},
    {"^XR", 0x452, "reverse-incremental-search"},
    {"^XS", 0x453, "incremental-search"},
    {"^XW", 0x457, "resize-window"},
    {"^XX", 0x458, "next-buffer"},
    {"^XY", 0x459, "cycle-ring"},
    {"^XZ", 0x45a, "grow-window"},
    {"M-^C", 0x343, "count-words"},
    {"M-^E", 0x345, "execute-procedure"},
    {"M-^F", 0x346, "goto-matching-fence"},
    {"M-^G", 0x347, "goto-mark"},
    {"M-^H", 0x348, "delete-previous-word"},
    {"M-^K", 0x34b, "unbind-key"},
    {"M-^L", 0x34c, "redraw-display"},
    {"M-^M", 0x34d, "delete-global-mode"},
    {"M-^N", 0x34e, "name-buffer"},
    {"M-^R", 0x352, "query-replace-string"},
    {"M-^S", 0x353, "execute-file"},
    {"M-^V", 0x356, "scroll-next-down"},
    {"M-^W", 0x357, "kill-paragraph"},
    {"M-^X", 0x358, "execute-command-line"},
    {"M-^Y", 0x359, "delete-kill-ring"},
    {"M-^Z", 0x35a, "scroll-next-up"},
    {"M-^\\", 0x35c, "execute-file"},
    {"M- ", 0x220, "set-mark"},
    {"M-?", 0x23f, "help"},
    {"M-!", 0x221, "redraw-display"},
    {"M-)", 0x229, "indent-region"},
    {"M-(", 0x228, "undent-region"},
    {"M-.", 0x22e, "set-mark"},
    {"M->", 0x23e, "end-of-file"},
    {"M-<", 0x23c, "beginning-of-file"},
    {"M-~", 0x27e, "unmark-buffer"},
    {"M-A", 0x241, "apropos"},
    {"M-B", 0x242, "previous-word"},
    {"M-C", 0x243, "case-word-capitalize"},
    {"M-D", 0x244, "delete-next-word"},
    {"M-E", 0x245, "set-encryption-key"},
    {"M-F", 0x246, "next-word"},
    {"M-G", 0x247, "goto-line"},
    {"M-K", 0x24b, "bind-to-key"},
    {"M-L", 0x24c, "case-word-lower"},
    {"M-M", 0x24d, "add-global-mode"},
    {"M-N", 0x24e, "next-paragraph"},
    {"M-P", 0x250, "previous-paragraph"},
    {"M-Q", 0x251, "fill-paragraph"},
    {"M-R", 0x252, "replace-string"},
    {"M-U", 0x255, "case-word-upper"},
    {"M-V", 0x256, "previous-page"},
    {"M-W", 0x257, "copy-region"},
    {"M-X", 0x258, "execute-named-command"},
    {"M-Y", 0x259, "yank-pop"},
    {"M-Z", 0x25a, "quick-exit"},
    {"A-B", 0x4042, "list-screens"},
    {"A-C", 0x4043, "cycle-screens"},
    {"A-D", 0x4044, "delete-screen"},
    {"A-F", 0x4046, "find-screen"},
    {"A-N", 0x404e, "rename-screen"},
    {"A-R", 0x4052, "hunt-backward"},
    {"A-S", 0x4053, "hunt-forward"},
    {"FN<", 0x83c, "beginning-of-file"},
    {"FNP", 0x850, "previous-line"},
    {"FNZ", 0x85a, "previous-page"},
    {"FNB", 0x842, "backward-character"},
    {"FNL", 0x84c, "redraw-display"},
    {"FNF", 0x846, "forward-character"},
    {"FN>", 0x83e, "end-of-file"},
    {"FNN", 0x84e, "next-line"},
    {"FNV", 0x856, "next-page"},
    {"FNC", 0x843, "insert-space"},
    {"FND", 0x844, "delete-next-character"},
    {"FN^B", 0x942, "previous-word"},
    {"FN^F", 0x946, "next-word"},
    {"FN^Z", 0x95a, "previous-paragraph"},
    {"FN^V", 0x956, "next-paragraph"},
    {"FNa", 0x861, "beginning-of-file"},
    {"FNb", 0x862, "previous-line"},
    {"FNc", 0x863, "previous-page"},
    {"FNd", 0x864, "backward-character"},
    {"FNe", 0x865, "redraw-display"},
    {"FNf", 0x866, "forward-character"},
    {"FNg", 0x867, "end-of-file"},
    {"FNh", 0x868, "next-line"},
    {"FNi", 0x869, "next-page"},
    {"FNj", 0x86a, "insert-space"},
    {"FNk", 0x86b, "delete-next-character"},
    {"FN^c", 0x963, "previous-paragraph"},
    {"FN^d", 0x964, "previous-word"},
    {"FN^f", 0x966, "next-word"},
    {"FN^i", 0x969, "next-paragraph"},
    {"S-FN1", 0x2831, "execute-macro-1"},
    {"S-FN2", 0x2832, "execute-macro-2"},
    {"S-FN3", 0x2833, "execute-macro-3"},
    {"S-FN4", 0x2834, "execute-macro-4"},
    {"S-FN5", 0x2835, "execute-macro-5"},
    {"S-FN6", 0x2836, "execute-macro-6"},
    {"S-FN7", 0x2837, "execute-macro-7"},
    {"S-FN8", 0x2838, "execute-macro-8"},
    {"S-FN9", 0x2839, "execute-macro-9"},
    {"S-FN0", 0x2830, "execute-macro-10"},
    {"^?", 0x13f, "delete-previous-character"},
    {"^_", 0x15f, "undo"},
    {"^XU", 0x455, "undo"},
    {"M-_", 0x25f, "redo"},
    {"FN^P", 0x950, "previous-paragraph"},
    {"FN^N", 0x94e, "next-paragraph"},
    {"FN1", 0x831, "help"},
    {"^@", 0x120, "set-mark"},
};

// Runs each row three ways: stock reads the name into the code, cmdstr writes the code back as the
// same name, and key agrees with stock.
TEST_F(Keys, DefaultKeyNamesAndCodesAgree) {
  // The loop sees only the rows that are present, so a row lost or added by accident is caught by
  // this count. Change it together with the table.
  ASSERT_EQ(std::size(kDefaults), 195u);
  for (const DefaultRow& r : kDefaults) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(stocked(r.key).code, r.code);
    EXPECT_EQ(name_of(r.code), r.key);
    EXPECT_EQ(key(r.key), r.code);
  }
}

// Walks the expected rows and keytab in step. Nothing here sets the table up, so it must still
// hold the default bindings when this test runs.
TEST(KeyTable, HoldsExactlyTheDefaultsWhoseCommandExists) {
  std::size_t n = 0;
  for (const DefaultRow& r : kDefaults) {
    Command fn = fncmatch(r.command);
    // n stays where it is for a skipped row: the records are packed, so the next existing command
    // is expected at the same index.
    if (!fn) continue;
    SCOPED_TRACE(r.key);
    // Must stop the test on failure, because the next lines index keytab with n.
    ASSERT_LT(n, keytab.size());
    EXPECT_EQ(keytab[n].code, r.code);
    EXPECT_EQ(keytab[n].kind, KB_COMMAND);
    EXPECT_EQ(keytab[n].command, fn);
    EXPECT_EQ(keytab[n].macro, nullptr);
    // Comparing addresses, not contents, also rules out two default records with the same code:
    // for one of them getbind would return the other.
    EXPECT_EQ(getbind(r.code), &keytab[n]);
    ++n;
  }
  // From the end record on, everything must be cleared; a leftover record there would come alive
  // once the table grew over it.
  for (std::size_t i = n; i < keytab.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keytab[i].kind, KB_NONE);
    EXPECT_EQ(keytab[i].code, 0);
    EXPECT_EQ(keytab[i].command, nullptr);
  }
  // A default whose command is missing is not bound.
  for (const DefaultRow& r : kDefaults)
    if (!fncmatch(r.command)) {
      EXPECT_EQ(getbind(r.code), nullptr) << r.key;
    }
}

// The motions have two sets of function keys, one with mnemonic letters and one with the
// lower-case letters a to i. Both must reach the same functions, as FNP and FNb do with backline.
TEST(KeyTable, ArrowAndPageKeysReachMotion) {
  const std::pair<const char*, Command> fn[] = {
      {"FNP", backline}, {"FNN", forwline}, {"FNB", backchar}, {"FNF", forwchar},
      {"FN<", gotobob},  {"FN>", gotoeob},  {"FNZ", backpage}, {"FNV", forwpage},
      {"FNb", backline}, {"FNh", forwline}, {"FNd", backchar}, {"FNf", forwchar},
      {"FNa", gotobob},  {"FNg", gotoeob},  {"FNc", backpage}, {"FNi", forwpage}};
  for (auto [k, cmd] : fn) {
    KeyBinding* kb = getbind(key(k));
    ASSERT_NE(kb, nullptr) << k;
    EXPECT_EQ(kb->command, cmd) << k;
  }
}

// ---------------------------------------------------------------- key names

TEST_F(Keys, CmdstrAndStockEdgeCases) {
  // Name and shown text are separate because reading is more lenient than writing: several
  // spellings give one code, and cmdstr writes one spelling for it.
  struct Case {
    const char* name;  // read by stock
    int code;
    const char* shown;  // what cmdstr writes for the code
  };
  // M-b folds to 0x200 + 0x42, while FNb and A-b keep their lower case, since there the case tells
  // keys apart. ^X with nothing after it is the control character 0x158, but a prefix in ^X^F.
  // Only one character is read, so "ab" gives 'a'. Prefixes count in the order ^X, A-, S-, MS, M-,
  // FN, ^, which is why M-A-x ends at the A.
  const Case cases[] = {
      {"^@", 0x120, "^@"},       {"M-^ ", 0x320, "M-^ "},   {"M-b", 0x242, "M-B"},
      {"M-B", 0x242, "M-B"},     {"FNb", 0x862, "FNb"},     {"FNB", 0x842, "FNB"},
      {"^Xf", 0x446, "^XF"},     {"^X", 0x158, "^X"},       {"^X^F", 0x546, "^X^F"},
      {"^x^f", 0x178, "^x"},  // control with a lower-case x     {"^X^", 0x45e, "^X^"},     {"\x01", 0x141, "^A"},
      {"^c", 0x163, "^c"},       {"^C", 0x143, "^C"},       {"^Xa", 0x441, "^XA"},
      {"M-^b", 0x342, "M-^B"},   {"A-b", 0x4062, "A-b"},    {"S-FN1", 0x2831, "S-FN1"},
      {"M-^@", 0x320, "M-^ "},   {"^X^X", 0x558, "^X^X"},   {"M-^", 0x25e, "M-^"},
      {" ", 0x20, " "},          {"^", 0x5e, "^"},          {"ab", 0x61, "a"},
      {"M-A-x", 0x241, "M-A"},   // a prefix out of its place is the character
      {"FNM-x", 0x84d, "FNM"},   {"^XM-FN^x", 0xf78, "^XM-FN^x"},
      {"A-S-MSM-FN^z", 0x7b7a, "A-S-MSM-FN^z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stocked(c.name).code, c.code);
    EXPECT_EQ(name_of(c.code), c.shown);
  }
  // The longest name: every prefix and a control character, 14 characters.
  EXPECT_EQ(name_of(0x7fff), "^XA-S-MSM-FN^\xff");
  // Six prefixes of two characters, the caret and the character itself: 6 * 2 + 1 + 1 = 14. With
  // its NUL this has to fit the NKEYNAME buffer in name_of.
  EXPECT_EQ(name_of(0x7fff).size(), 14u);
}

// stock changes its argument in place to the character it settled on. For "\x01" the text becomes
// a plain "A" with no sign of control, so a caller must use the returned code and not read the
// text a second time.
TEST_F(Keys, StockWritesTheCharacterBack) {
  EXPECT_EQ(stocked("M-b").text, "M-B");
  EXPECT_EQ(stocked("^@").text, "^ ");
  EXPECT_EQ(stocked("\x01").text, "A");
  EXPECT_EQ(stocked("FNb").text, "FNb");
  EXPECT_EQ(stocked("^Xf").text, "^XF");
}

// Every key form that getkey can deliver reads back from its name.
TEST_F(Keys, EveryKeyNameRoundTrips) {
  // Bit b of set picks flags[b], so the 128 values of set cover all combinations of the seven
  // flags, with 0 standing for a plain character.
  const int flags[] = {KF_CONTROL, KF_META, KF_CTLX, KF_FUNCTION, KF_MOUSE, KF_SHIFT, KF_ALT};
  for (int set = 0; set < 128; ++set) {
    int fl = 0;
    for (int b = 0; b < 7; ++b)
      if (set & (1 << b)) fl |= flags[b];
    // Case folds under M- or ^X unless a function, mouse, shift or alt flag is present. So M-b
    // cannot be a code of its own and is left out below, while A-b, and ^b with control alone, are
    // tried in lower case.
    bool folds = !(fl & (KF_FUNCTION | KF_MOUSE | KF_SHIFT | KF_ALT)) && (fl & (KF_META | KF_CTLX));
    for (int ch = 0x20; ch < 0x7f; ++ch) {
      if ((fl & KF_CONTROL) && ch == '@') continue;  // "^@" is control-space
      if (folds && ch >= 'a' && ch <= 'z') continue;  // folded to upper case
      int code = fl | ch;
      std::string name = name_of(code);
      ASSERT_LE(name.size(), 14u);
      ASSERT_EQ(stocked(name).code, code) << name;
    }
  }
}

// Names that are incomplete, misspelled or hold bytes above 127. Each still has one fixed code,
// and stock must neither read nor write outside the string.
TEST_F(Keys, BadNamesGiveADefinedCodeAndStayInside) {
  struct Case {
    const char* name;
    int code;
  };
  // A name cut after its prefixes has no character: the flags alone.
  const Case cases[] = {
      {"", 0},        {"^", 0x5e},          {"M-", KF_META},     {"^X", 0x158},
      {"^XM-", KF_CTLX | KF_META},          {"FN", KF_FUNCTION}, {"S-", KF_SHIFT},
      {"A-", KF_ALT}, {"MS", KF_MOUSE},     {"^XA-S-MSM-FN", 0x7e00},
      {"^XFN^", KF_CTLX | KF_FUNCTION | '^'},
      {"Q-x", 'Q'},   {"m-x", 'm'},         {"M", 'M'},          {"^X^X^X", 0x558},
      {"\x7f", 0x7f}, {"\xe9", 0xe9},       {"FN\xe9", 0x8e9},   {"M-\xe9", KF_META | 0xc9},
      {"^\xe9", KF_CONTROL | 0xe9},         {"^X\x1b", KF_CTLX | KF_CONTROL | '['},
  };
  // A lower-case "m-x" has no prefix and gives 'm'. The byte 0xe9 stays positive as a code,
  // without sign extension, and under M- folds to 0xc9. In "^X\x1b" the control character 0x1b
  // becomes control plus 0x1b + 0x40, which is '['.
  for (const Case& c : cases) {
    // PrintToString escapes bytes such as 0xe9, so that the trace of a failure stays readable.
    SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
    Stocked s = stocked(c.name);
    EXPECT_EQ(s.code, c.code);
    // For "" and "M-" there is no character to write back. Storing one anyway would replace the
    // NUL, and the length would no longer match.
    EXPECT_EQ(s.text.size(), std::strlen(c.name));  // the terminator is never overwritten
  }
}

// Goes from the key's name to its command's name in one call, with ERROR for a key that runs
// nothing. "m-<" is such a key: the small m is no prefix, so it is read as the plain character
// 'm'.
TEST_F(Keys, TransbindNamesWhatAKeyRuns) {
  struct Case {
    const char* key;
    const char* runs;
  };
  const Case cases[] = {
      {"^F", "forward-character"},  {"FNN", "next-line"}, {"M-<", "beginning-of-file"}, {"m-<", "ERROR"},
      {"^X(", "begin-macro"},       {"FN9", "ERROR"},     {"", "ERROR"},
      {"M-", "ERROR"},
  };
  for (const Case& c : cases) {
    // transbind takes a writable string, so each case gets its own copy and the literals stay
    // untouched.
    std::string k = c.key;
    EXPECT_STREQ(transbind(k.data()), c.runs) << c.key;
  }
}

// ---------------------------------------------------------------- records

int seen_f, seen_n;
// Notes its arguments and returns ABORT, which differs from the TRUE that execkey gives for an
// empty record, so a test can tell whose status came back. It has no entry in the name table,
// which the getfname test relies on.
int recorder(int f, int n) {
  seen_f = f;
  seen_n = n;
  return ABORT;
}

TEST(Records, ExeckeyRunsByKind) {
  // The record holds a command although its kind is KB_NONE: the kind decides, not the pointer. A
  // wrong call would leave 7 in seen_n instead of 0.
  KeyBinding none{0, KB_NONE, recorder, nullptr};
  seen_n = 0;
  EXPECT_EQ(execkey(&none, TRUE, 7), TRUE);
  EXPECT_EQ(seen_n, 0);
  KeyBinding cmd{0, KB_COMMAND, recorder, nullptr};
  EXPECT_EQ(execkey(&cmd, TRUE, -3), ABORT);  // the command's own status
  EXPECT_EQ(seen_f, TRUE);
  EXPECT_EQ(seen_n, -3);
}

// Covers the ways a record can have no name: no record, kind KB_NONE in spite of a valid pointer,
// a function outside the name table, and a macro buffer that the buffer list does not hold.
TEST(Records, GetfnameByKind) {
  EXPECT_EQ(getfname(nullptr), nullptr);
  KeyBinding kb{0, KB_NONE, forwchar, nullptr};
  EXPECT_EQ(getfname(&kb), nullptr);
  kb.kind = KB_COMMAND;
  EXPECT_STREQ(getfname(&kb), "forward-character");
  kb.command = recorder;  // no name
  EXPECT_EQ(getfname(&kb), nullptr);
  Buffer gone{};  // a buffer that is not in the list
  kb = {0, KB_MACRO, nullptr, &gone};
  EXPECT_EQ(getfname(&kb), nullptr);
}

// setkey turns a text into a record: the empty text clears it, a command name makes it a command,
// and any other name is tried as a macro whose buffer carries the name in brackets.
TEST(Records, SetkeyPointsAHook) {
  Editor ed;
  KeyBinding hook{0, KB_COMMAND, nullproc, nullptr};
  EXPECT_EQ(setkey(&hook, ""), TRUE);
  EXPECT_EQ(hook.kind, KB_NONE);
  EXPECT_EQ(setkey(&hook, "next-line"), TRUE);
  EXPECT_EQ(hook.kind, KB_COMMAND);
  EXPECT_EQ(hook.command, forwline);

  Buffer* proc = bfind("[p]", TRUE, 0);
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(setkey(&hook, "p"), TRUE);
  EXPECT_EQ(hook.kind, KB_MACRO);
  EXPECT_EQ(hook.macro, proc);
  EXPECT_EQ(hook.command, forwline);  // the other kind's pointer stays
  EXPECT_STREQ(getfname(&hook), "[p]");

  // Neither a command nor a macro: refused, record unchanged.
  const KeyBinding before = hook;
  // The brackets are not part of what the user gives: "p" finds the buffer [p], whereas "[p]"
  // finds nothing. The long name must be refused in the same way.
  for (const char* bad : {"no-such", "[p]", "a-name-far-too-long-to-be-a-buffer-name"}) {
    EXPECT_EQ(setkey(&hook, bad), FALSE) << bad;
    EXPECT_EQ(std::string(lastmesg), "[No such function]");
    EXPECT_EQ(hook.kind, before.kind);
    EXPECT_EQ(hook.macro, before.macro);
  }
}

TEST(Records, DeletingAMacroBufferLeavesNoBindingOrHookToIt) {
  Editor ed;
  Buffer* proc = bfind("[p]", TRUE, 0);
  Buffer* other = bfind("[q]", TRUE, 0);
  ASSERT_NE(proc, nullptr);
  ASSERT_NE(other, nullptr);
  // Index of the end record. The three records below are written over it and the two after it, so
  // the table needs spare cleared records behind them.
  int used = 0;
  while (keytab[used].kind != KB_NONE) ++used;
  // The doomed records lie on both sides of one that must survive. If the last record fills a gap,
  // the third one, also on proc, lands in the place of the first, so that place has to be examined
  // again before the scan moves on.
  keytab[used] = {0x4041, KB_MACRO, nullptr, proc};
  keytab[used + 1] = {0x4045, KB_MACRO, nullptr, other};
  keytab[used + 2] = {0x4047, KB_MACRO, nullptr, proc};
  ASSERT_EQ(setkey(&cmdhook, "p"), TRUE);
  ASSERT_EQ(setkey(&wraphook, "q"), TRUE);
  ASSERT_EQ(zotbuf(proc), TRUE);
  EXPECT_EQ(getbind(0x4041), nullptr);
  EXPECT_EQ(getbind(0x4047), nullptr);
  ASSERT_NE(getbind(0x4045), nullptr);  // moved up: the table stays packed
  EXPECT_EQ(getbind(0x4045), &keytab[used]);
  EXPECT_EQ(keytab[used + 1].kind, KB_NONE);
  // A hook is not left empty: it goes back to nullproc, so that running it stays harmless. The
  // hook on the other macro must keep its buffer.
  EXPECT_EQ(cmdhook.kind, KB_COMMAND);
  EXPECT_EQ(cmdhook.command, nullproc);
  EXPECT_EQ(wraphook.macro, other);
}

// ---------------------------------------------------------------- getckey

TEST_F(Keys, GetckeyFoldsAPrefixUnlessRaw) {
  fake::install();
  struct Case {
    std::vector<int> in;
    int raw;
    int code;
  };
  // ESC and 'x' make 0x200 + 'X' = 0x258. After 0x18, the byte 6 is control-F, giving 0x400 +
  // 0x100 + 0x46 = 0x546. An item 0 announces a key sent as flag byte and character: 0x08 and 'P'
  // make 0x850.
  const Case cases[] = {
      {{0x1b, 'x'}, FALSE, 0x258},    {{0x18, 6}, FALSE, 0x546},  {{0x18, 'f'}, FALSE, 0x446},
      {{0x1b, 0x1b}, FALSE, 0x35b},   {{0x1b, 'x'}, TRUE, 0x15b}, {{6}, FALSE, 0x146},
      {{0, 0x08, 'P'}, FALSE, 0x850},
  };
  for (const Case& c : cases) {
    for (int i : c.in) fake::push(i);
    EXPECT_EQ(getckey(c.raw), c.code);
    if (c.raw) {
      // Taking this key also empties the queue, which would otherwise spill into the next case.
      EXPECT_EQ(getkey(), 'x');  // the key after the prefix is still waiting
    }
  }
}

TEST_F(Keys, GetckeyTakesAKeyNameInCommandLineMode) {
  fake::install();
  vtinit();
  clexec = TRUE;
  // Each call takes the next word of execstr as a whole key name. The raw flag makes no difference
  // here: ^X^F comes back as one code, not as its prefix.
  execstr = "M-x ^X^F";
  EXPECT_EQ(getckey(FALSE), 0x258);
  EXPECT_EQ(getckey(TRUE), 0x546);
  // These are globals and no Editor is built in this test, so they are put back by hand for the
  // tests that follow.
  clexec = FALSE;
  execstr = nullptr;
}

// ---------------------------------------------------------------- changing the table

// Records in use, before the end record.
std::size_t bindings() {
  // Relies on a KB_NONE record following the last binding; without it the count would run off the
  // table.
  std::size_t n = 0;
  while (keytab[n].kind != KB_NONE) ++n;
  return n;
}

// Gives nullptr for an unbound key and for a key on a macro alike; where the difference matters
// the tests call getbind.
Command bound(const char* keyname) {
  KeyBinding* kp = getbind(key(keyname));
  return kp && kp->kind == KB_COMMAND ? kp->command : nullptr;
}

TEST(BindToKey, ReplacesOrAddsAndSaysSo) {
  Editor ed;
  const std::size_t before = bindings();
  // Kept to show that rebinding reuses the record in place. The pointer is good only as long as
  // the table does not move to a larger array.
  KeyBinding* const rec = getbind(key("^T"));
  ed.keys("M-K").type("next-word\r");
  EXPECT_EQ(ed.msg(), ": bind-to-key next-word");
  ed.keys("^T");
  EXPECT_EQ(ed.msg(), ": bind-to-key next-word ^T");
  // A key that had a binding keeps its record.
  EXPECT_EQ(getbind(key("^T")), rec);
  EXPECT_EQ(rec->command, forwword);
  EXPECT_EQ(bindings(), before);
  // A new key gets the record after the last, and the end record follows.
  ed.keys("M-K").type("next-word\r").keys("^X ^Y");
  EXPECT_EQ(bindings(), before + 1);
  EXPECT_EQ(&keytab[before], getbind(key("^X^Y")));
  EXPECT_EQ(keytab[before + 1].kind, KB_NONE);
  // The new bindings work at once.
  ed.set_text("one two three");
  ed.keys("^T ^X ^Y");
  // Next-word runs once from each new key: the point goes from 0 to 4, the start of "two", and
  // then to 8, the start of "three".
  EXPECT_EQ(ed.offset(), 8);
}

TEST(BindToKey, RefusalsChangeNothing) {
  Editor ed;
  // The copy includes the end record, so a refused command that still appended a binding would be
  // noticed as well.
  const std::vector<KeyBinding> before(keytab.begin(), keytab.begin() + bindings() + 1);
  auto unchanged = [&] {
    // Ends this check before the loop can read past the records if the count is off. It returns
    // from the lambda only; the test itself goes on.
    ASSERT_EQ(bindings() + 1, before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(keytab[i].code, before[i].code) << i;
      EXPECT_EQ(keytab[i].command, before[i].command) << i;
    }
    EXPECT_EQ(abortc, ctrl('G'));
  };
  ed.keys("M-K").type("no-such-command\r");
  EXPECT_EQ(ed.msg(), "[No such function]");
  unchanged();
  ed.keys("M-K ^G");  // at the name
  EXPECT_EQ(ed.msg(), "[Aborted]");
  unchanged();
  // The abort key at the key prompt cancels: it is not bound away.
  ed.keys("M-K").type("next-word\r").keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  unchanged();
  ed.keys("^X ^K").type("no-such-macro\r");
  EXPECT_EQ(ed.msg(), "Macro not defined");
  unchanged();
  ed.keys("M-^K ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  unchanged();
  ed.keys("M-^K FN9");
  EXPECT_EQ(ed.msg(), "[Key not bound]");
  unchanged();
}

// The three keys the editor remembers go with their command, which keeps
// exactly one key; the meta key also ends search strings.
TEST(BindToKey, RememberedKeysFollowTheirCommand) {
  Editor ed;
  // quote-character starts out on two keys, ^Q and ^^. Moving it to ^T has to clear both, or the
  // remembered key would not be the only one left.
  ed.keys("M-K").type("quote-character\r").keys("^T");
  EXPECT_EQ(quotec, 0x154);
  EXPECT_EQ(bound("^T"), quote);
  EXPECT_EQ(getbind(key("^Q")), nullptr);
  EXPECT_EQ(getbind(key("^^")), nullptr);

  ed.keys("M-K").type("universal-argument\r").keys("^Z");
  EXPECT_EQ(reptc, key("^Z"));
  EXPECT_EQ(getbind(key("^U")), nullptr);
  ed.set_text("");
  // Universal-argument without digits means 4, so the x is inserted four times. This shows that
  // the key is recognised while arguments are read, not just listed in the table.
  ed.keys("^Z x");
  EXPECT_EQ(ed.text(), "xxxx");

  // Read as one plain key: ESC is not joined with the key after it.
  ed.keys("M-K").type("meta-prefix\r").keys("^O");
  EXPECT_EQ(sterm, key("^O"));
  EXPECT_EQ(isterm, key("^O"));
  // ^O now acts as the meta prefix, so this is M-<. The four inserted characters left the point
  // behind them, which makes offset 0 proof of a move.
  ed.keys("^O <");
  EXPECT_EQ(ed.offset(), 0);

  // A prefix key is read raw as well, and works as a prefix at once.
  ed.keys("M-K").type("ctlx-prefix\r").keys("FN9");
  EXPECT_EQ(bound("FN9"), cex);
  ed.keys("FN9 ^F");
  // rfind with position 0 is a test for the beginning of the message. The prompt is still open at
  // this point, hence the ^G after it.
  EXPECT_EQ(ed.msg().rfind("Find file", 0), 0u) << ed.msg();
  ed.keys("^G");

  ed.keys("M-K").type("abort-command\r").keys("^]");
  EXPECT_EQ(abortc, key("^]"));
  EXPECT_EQ(getbind(key("^G")), nullptr);
  ed.keys("^X ^F ^]");
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(UnbindKey, TheLastRecordTakesItsPlace) {
  Editor ed;
  const std::size_t before = bindings();
  KeyBinding* const rec = getbind(key("^A"));
  // A copy, not a pointer: this slot is cleared when its record moves into the gap.
  const KeyBinding last = keytab[before - 1];
  ed.keys("M-^K ^A");
  EXPECT_EQ(ed.msg(), ": unbind-key ^A");
  EXPECT_EQ(bindings(), before - 1);
  EXPECT_EQ(getbind(key("^A")), nullptr);
  EXPECT_EQ(rec->code, last.code);
  EXPECT_EQ(rec->command, last.command);
  EXPECT_EQ(getbind(last.code), rec);
  EXPECT_EQ(keytab[before - 1].kind, KB_NONE);
  ed.set_text("ab");
  // ^E moves the point to 2. The unbound ^A must leave it there, and the DEL that follows shows
  // that the editor still takes keys after the error.
  ed.keys("^E ^A");
  EXPECT_EQ(ed.msg(), "[Key not bound]");
  EXPECT_EQ(ed.offset(), 2);
  ed.keys("DEL");
  EXPECT_EQ(ed.text(), "a");
}

TEST(MacroToKey, BindsTheBracketedBuffer) {
  Editor ed;
  Buffer* bp = bfind("[p]", TRUE, 0);
  ASSERT_NE(bp, nullptr);
  ed.keys("^X ^K").type("p\r");
  EXPECT_EQ(ed.msg(), ": macro-to-key p");
  ed.keys("FN9");
  EXPECT_EQ(ed.msg(), ": macro-to-key p FN9");
  KeyBinding* kp = getbind(key("FN9"));
  ASSERT_NE(kp, nullptr);
  EXPECT_EQ(kp->kind, KB_MACRO);
  EXPECT_EQ(kp->macro, bp);
  ed.keys("^X ? FN9");
  EXPECT_EQ(ed.msg(), ": describe-key FN9 [p]");
  // The prompt's own status: an empty reply, an abort.
  ed.keys("^X ^K RET");
  EXPECT_EQ(getbind(key("FN8")), nullptr);
  ed.keys("^X ^K ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  // A name that cannot be a buffer name finds nothing, even when a cut one
  // would.
  ASSERT_NE(bfind("[abcdefghijklmnopqrstuvwxyz012]", TRUE, 0), nullptr);
  // The buffer made above has 29 characters in its brackets, 31 in all; the name typed here has 30
  // and would need 32. Shortened by its last character it would match that buffer, so it must be
  // refused rather than cut.
  ed.keys("^X ^K").type("abcdefghijklmnopqrstuvwxyz0123\r");
  EXPECT_EQ(ed.msg(), "Macro not defined");
}

TEST(DeleteBuffer, LeavesNoKeyOrHookOnIt) {
  Editor ed;
  Buffer* bp = bfind("[p]", TRUE, 0);
  ASSERT_NE(bp, nullptr);
  // Records in the order FN7, FN8, FN9, FN6. If the last one fills each gap, FN6 replaces FN7, and
  // then FN9 replaces FN8 and is itself due for removal, so a scan that skips a moved record would
  // leave FN9 behind.
  for (const char* k : {"FN7", "FN8", "FN9"}) ASSERT_EQ(addbind(key(k), KB_MACRO, nullptr, bp), TRUE);
  ASSERT_EQ(addbind(key("FN6"), KB_COMMAND, forwchar, nullptr), TRUE);
  ASSERT_EQ(setkey(&cmdhook, "p"), TRUE);
  ASSERT_EQ(setkey(&wraphook, "p"), TRUE);
  const std::size_t before = bindings();
  ed.keys("^X K").type("[p]\r");
  EXPECT_EQ(bfind("[p]", FALSE, 0), nullptr);
  // Exactly the three macro keys are gone; FN6, bound to a command, must not be lost with them.
  EXPECT_EQ(bindings(), before - 3);
  for (const char* k : {"FN7", "FN8", "FN9"}) EXPECT_EQ(getbind(key(k)), nullptr) << k;
  EXPECT_EQ(bound("FN6"), forwchar);
  for (KeyBinding* hook : {&cmdhook, &wraphook}) {
    EXPECT_EQ(hook->kind, KB_COMMAND);
    EXPECT_EQ(hook->command, nullproc);
  }
}

TEST(KeyTable, GrowsPastItsFirstSize) {
  Editor ed;
  const std::size_t before = bindings();
  // Function keys with every character: far more than the first array holds.
  std::vector<int> codes;
  // 94 characters with three flag sets each give 282 codes. All of them combine FN with A-, which
  // none of the defaults does, so every addbind below adds a record.
  for (int ch = 0x21; ch < 0x7f; ++ch)
    for (int fl : {KF_FUNCTION | KF_ALT, KF_FUNCTION | KF_SHIFT | KF_ALT, KF_FUNCTION | KF_META | KF_ALT})
      codes.push_back(fl | ch);
  for (int c : codes) ASSERT_EQ(addbind(c, KB_COMMAND, forwchar, nullptr), TRUE);
  // Checks the premise of the test: if KEYTAB_SIZE were raised above this count, the table would
  // not have to grow and the checks after it would prove little.
  ASSERT_GT(before + codes.size(), static_cast<std::size_t>(KEYTAB_SIZE));
  // One more than the bindings, for the end record.
  EXPECT_GE(keytab.size(), before + codes.size() + 1);
  EXPECT_EQ(bindings(), before + codes.size());
  for (int c : codes) EXPECT_EQ(getbind(c)->command, forwchar);
  EXPECT_EQ(bound("^X^F"), filefind);  // the old records came along
  // Unbinding keeps it packed; a rebinding does not grow it.
  ASSERT_EQ(unbindchar(codes[5]), TRUE);
  ASSERT_EQ(addbind(codes[6], KB_COMMAND, backchar, nullptr), TRUE);
  // One fewer for the unbound key, while the rebound one reuses its record.
  EXPECT_EQ(bindings(), before + codes.size() - 1);
  EXPECT_EQ(getbind(codes[5]), nullptr);
  // A key of the grown part, typed as the terminal sends it.
  const int c = codes[6];
  // codes runs by character and then by flag set, so index 6 is the third character, 0x23, with
  // the first set. The message expected below depends on this.
  ASSERT_EQ(c, KF_FUNCTION | KF_ALT | '#');
  ed.keys("^X ?");
  // With c = 0x4823 the items are 0, 0x48 and 0x23: the announcing zero, the flag byte and the
  // character.
  for (int item : {0, c >> 8, c & 0xff}) fake::push(item);
  ed.idle();
  EXPECT_EQ(ed.msg(), ": describe-key A-FN# backward-character");
}

TEST(DescribeKey, NamesWhatAKeyRuns) {
  Editor ed;
  ed.keys("^X ? ^X ^F");
  EXPECT_EQ(ed.msg(), ": describe-key ^X^F find-file");
  ed.keys("^X ? FN9");
  EXPECT_EQ(ed.msg(), ": describe-key FN9 Not Bound");
  ed.keys("^X ? ^G");  // the abort key is described, not obeyed
  EXPECT_EQ(ed.msg(), ": describe-key ^G abort-command");
}

// In command-line mode the command name and the key name are the line's
// next arguments, and nothing is asked.
TEST(BindingCommands, TakeTheirArgumentsFromACommandLine) {
  Editor ed;
  // Runs one command line through execute-command-line, so the words after the command name are
  // taken as its arguments.
  auto line = [&](const std::string& cl) { ed.keys("M-^X").type(cl + "\r"); };
  line("bind-to-key find-file ^X^F");
  EXPECT_EQ(bound("^X^F"), filefind);
  line("bind-to-key next-word FN9");
  EXPECT_EQ(bound("FN9"), forwword);
  // The abort key can be bound by name.
  line("bind-to-key next-word ^G");
  // At the prompt ^G cancels the command instead, so a name on the command line is the way to bind
  // it.
  EXPECT_EQ(bound("^G"), forwword);
  line("unbind-key FN9");
  EXPECT_EQ(getbind(key("FN9")), nullptr);
  line("describe-key ^X^F");
  EXPECT_EQ(ed.msg(), ": describe-key ^X^F find-file");
  ASSERT_NE(bfind("[p]", TRUE, 0), nullptr);
  line("macro-to-key p FN8");
  EXPECT_EQ(getbind(key("FN8"))->kind, KB_MACRO);
  line("bind-to-key no-such-command FN7");
  EXPECT_EQ(ed.msg(), "[No such function]");
  // Names that are no key names: none, prefixes alone, bytes above 127.
  for (const char* bad : {"", "M-", "^XFN", "\xe9", "M-\xe9"}) {
    SCOPED_TRACE(bad);
    // Counted anew for each name, since all three commands must refuse it without touching the
    // table. stock does give "M-\xe9" a code, so the refusal has to come from the commands' own
    // check of the name.
    const std::size_t before = bindings();
    line(std::string("bind-to-key next-word ") + bad);
    EXPECT_EQ(ed.msg(), "[Bad key name]");
    line(std::string("unbind-key ") + bad);
    EXPECT_EQ(ed.msg(), "[Bad key name]");
    line(std::string("describe-key ") + bad);
    EXPECT_EQ(ed.msg(), "[Bad key name]");
    EXPECT_EQ(bindings(), before);
  }
}

}  // namespace
