// Prompts: the reply editor, the yes/no question, the search prompt and the
// echo routines, as the message line shows them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "input.h"
#include "main.h"
#include "random.h"
#include "search.h"

namespace {

// A command that asks and keeps what it got.
char reply[NFILEN + 8];
int replysize = NSTRING;
int status = -1;
bool noecho = false;

int askreply(int, int) {
  if (noecho) disinp = FALSE;
  status = mlreply("Reply: ", reply, replysize);
  return status;
}

int askyesno(int, int) {
  status = mlyesno("Really");
  return status;
}

const char* gotname = nullptr;
int askfile(int, int) {
  gotname = gtfilename("Find file");
  return gotname ? TRUE : FALSE;
}

// The search prompt with a default and a terminator chosen by the test.
const char* promptdefault = "";
int promptterm = 0;
int promptcol = -1;
int askprompt(int, int) {
  promptcol = mlprompt("Search", promptdefault, promptterm);
  return TRUE;
}

// The editor with the reply command on ^X^Y and the question on ^X^Q.
struct Prompting : ::testing::Test {
  Editor ed;
  Prompting() {
    bindkey("^X^Y", askreply);
    bindkey("^X^Q", askyesno);
  }
};

// ---------------------------------------------------------------- replies

struct ReplyCase {
  const char* name;
  const char* keys;  // typed at the prompt
  const char* reply;
  int status;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, Edit) {
  const ReplyCase& c = GetParam();
  Editor ed;
  bindkey("^X^Y", askreply);
  ed.keys("^X^Y");
  ed.keys(c.keys);
  EXPECT_EQ(status, c.status);
  if (c.status != ABORT) {
    EXPECT_STREQ(reply, c.reply);
  }
}

constexpr ReplyCase reply_cases[] = {
    {"backspace",            "a b ^H c RET",      "ac",     TRUE},
    {"delete",               "a b DEL c RET",     "ac",     TRUE},
    {"empty",                "RET",               "",       FALSE},
    {"delete_all_is_empty",  "a DEL RET",         "",       FALSE},
    {"delete_on_empty",      "DEL ^H x RET",      "x",      TRUE},
    {"quoted_return",        "^Q RET RET",        "\r",     TRUE},
    {"quoted_abort",         "^Q ^G RET",         "\x07",   TRUE},
    {"quoted_quote",         "^Q ^Q RET",         "\x11",   TRUE},
    {"quoted_delete",        "a ^Q DEL RET",      "a\x7f",  TRUE},
    {"control_key_is_text",  "^A ^X RET",         "\x01\x18", TRUE},
    {"kill_ends_at_once",    "a b ^K",            "",       TRUE},
    {"erase_all",            "a b ^U c RET",      "c",      TRUE},
    {"abort",                "a ^G",              "",       ABORT},
    {"function_key_ignored", "a FNP b RET",       "ab",     TRUE},
    {"function_key_quoted",  "a ^Q FNP RET",      "aFNP",   TRUE},
    {"shifted_key_quoted",   "^Q S-FN1 RET",      "S-FN1",  TRUE},
    {"escape_is_text",       "a ESC RET",         "a\x1b",  TRUE},
    {"high_byte",            "\xe9 RET",          "\xe9",   TRUE},
};

INSTANTIATE_TEST_SUITE_P(Input, Replies, ::testing::ValuesIn(reply_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST_F(Prompting, AbortReportsIt) {
  ed.keys("^X^Y a b ^G");
  EXPECT_EQ(status, ABORT);
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST_F(Prompting, ReplyIsCutToItsField) {
  replysize = 32;
  ed.keys("^X^Y");
  ed.type(std::string(40, 'x'));
  EXPECT_EQ(ed.msg(), "Reply: " + std::string(31, 'x'));
  ed.keys("DEL y z RET");  // room for one again
  EXPECT_EQ(std::string(reply), std::string(30, 'x') + "y");
  EXPECT_EQ(status, TRUE);

  // A quoted key name goes in as far as there is room.
  ed.keys("^X^Y");
  ed.type(std::string(29, 'x'));
  ed.keys("^Q FNP RET");
  EXPECT_EQ(std::string(reply), std::string(29, 'x') + "FN");
}

TEST_F(Prompting, EchoAndCursorWhileTyping) {
  struct Step {
    const char* keys;
    const char* shown;
    int col;
  };
  const Step steps[] = {
      {"^X^Y", "Reply:", 7},
      {"a b", "Reply: ab", 9},
      {"^Q ^X", "Reply: ab^X", 11},
      {"^Q RET", "Reply: ab^X<NL>", 15},
      {"DEL", "Reply: ab^X", 11},
      {"DEL", "Reply: ab", 9},
      {"^Q ^A c ^U", "Reply:", 7},
  };
  for (const Step& s : steps) {
    ed.keys(s.keys);
    EXPECT_EQ(ed.msg(), s.shown) << s.keys;
    EXPECT_EQ(ed.cursor_row(), term.last_row) << s.keys;
    EXPECT_EQ(ed.cursor_col(), s.col) << s.keys;
    EXPECT_EQ(ttcol, s.col) << s.keys;
  }
  ed.keys("z RET");
  EXPECT_EQ(ed.msg(), "");
  EXPECT_STREQ(reply, "z");
}

TEST_F(Prompting, ReplyRecordedAsTheLastMessage) {
  ed.keys("^X^Y a ^Q ^B c DEL");
  EXPECT_STREQ(lastmesg, "Reply: a^B");
}

TEST_F(Prompting, LongReplyNeverWritesPastTheLine) {
  // Echo stops before the last column; taking characters back still
  // blanks the right columns.
  fake::reset_counters();
  ed.keys("^X^Y");
  ed.type(std::string(100, 'x'));
  EXPECT_EQ(ed.msg(), "Reply: " + std::string(72, 'x'));
  EXPECT_EQ(ttcol, 107);
  ed.type(std::string(30, '\x7f'));
  EXPECT_EQ(ed.msg(), "Reply: " + std::string(70, 'x'));
  EXPECT_EQ(ttcol, 77);
  ed.type(std::string(5, '\x7f'));
  EXPECT_EQ(ed.msg(), "Reply: " + std::string(65, 'x'));
  EXPECT_EQ(ed.cursor_col(), 72);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
  ed.keys("RET");
  EXPECT_EQ(std::strlen(reply), 65u);
}

TEST_F(Prompting, WithoutEchoEditsTheSame) {
  noecho = true;
  ed.keys("^X^Y");
  ed.keys("a b c DEL d ^Q RET ^H e");
  EXPECT_EQ(ed.msg(), "Reply:");
  EXPECT_EQ(ttcol, 7 + 4);  // the believed column follows the reply
  ed.keys("RET");
  EXPECT_STREQ(reply, "abde");
  EXPECT_EQ(status, TRUE);
}

TEST_F(Prompting, PromptWithMessagesOff) {
  // With messages off no prompt is written, but the reply is still echoed
  // on the message line.
  bindkey("^X^J", [](int, int) {
    discmd = FALSE;
    status = mlreply("Hidden: ", reply, NSTRING);
    return status;
  });
  ed.keys("^X^J a b");
  EXPECT_EQ(ed.msg(), "ab");
  ed.keys("RET");
  EXPECT_STREQ(reply, "ab");
}

// ---------------------------------------------------------------- yes or no

struct YesNoCase {
  const char* name;
  const char* keys;
  int status;
};

void PrintTo(const YesNoCase& c, std::ostream* os) { *os << c.name; }

class YesNo : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(YesNo, Answer) {
  Editor ed;
  bindkey("^X^Q", askyesno);
  ed.keys("^X^Q");
  EXPECT_EQ(ed.msg(), "Really [y/n]?");
  ed.keys(GetParam().keys);
  EXPECT_EQ(status, GetParam().status);
}

constexpr YesNoCase yesno_cases[] = {
    {"y",            "y",     TRUE},
    {"Y",            "Y",     TRUE},
    {"n",            "n",     FALSE},
    {"x",            "x",     FALSE},
    {"abort",        "^G",    ABORT},
    {"function_key", "FNP",   FALSE},
    {"control_y",    "^Y",    FALSE},
    {"meta_y",       "ESC y", FALSE},
    {"ctlx_y",       "^X y",  FALSE},
    {"alt_y",        "A-Y",   FALSE},
    {"return",       "RET",   FALSE},
};

INSTANTIATE_TEST_SUITE_P(Input, YesNo, ::testing::ValuesIn(yesno_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(YesNo, ExitAsksAboutChangedBuffers) {
  Editor ed;
  ed.keys("a ^X^C");
  EXPECT_EQ(ed.msg(), "Modified buffers exist. Leave anyway [y/n]?");
  ed.keys("^G");
  EXPECT_FALSE(ed.finished());
  ed.keys("^X^C n");
  EXPECT_FALSE(ed.finished());
  EXPECT_EQ(ed.msg(), "");
  ed.keys("^X^C y");
  EXPECT_TRUE(ed.finished());
}

// ---------------------------------------------------------------- prompts

TEST(SearchPrompt, DefaultAndTerminator) {
  Editor ed;
  bindkey("^X^Y", askprompt);
  struct Case {
    const char* dflt;
    int term;
    const char* shown;
    int col;
  };
  const Case cases[] = {
      {"abc", sterm, "Search[abc]<META>:", 19},
      {"", ctoec('\r'), "Search<NL>:", 12},
      {"a\rb", ctoec('\r'), "Search[a<NL>b]<NL>:", 20},
      {"x\x01", KF_META | 'S', "Search[x^A]<M-S>:", 18},
  };
  for (const Case& c : cases) {
    promptdefault = c.dflt;
    promptterm = c.term;
    ed.keys("^X^Y");
    EXPECT_EQ(ed.msg(), c.shown);
    EXPECT_EQ(promptcol, c.col) << c.shown;
  }
}

TEST(SearchPrompt, LongDefaultStopsAtColumn64) {
  Editor ed;
  bindkey("^X^Y", askprompt);
  std::string dflt(100, 'd');
  promptdefault = dflt.c_str();
  promptterm = sterm;
  ed.keys("^X^Y");
  // "Search[" is 7 columns: 57 characters reach column 64, then the '$'.
  EXPECT_EQ(ed.msg(), "Search[" + std::string(57, 'd') + "$]<META>:");
  EXPECT_EQ(promptcol, 65 + 9);
}

TEST(SearchPrompt, NothingWithMessagesOff) {
  Editor ed;
  bindkey("^X^Y", [](int, int) {
    discmd = FALSE;
    promptcol = mlprompt("Search", "abc", sterm);
    return TRUE;
  });
  ed.keys("^X^Y");
  EXPECT_EQ(promptcol, 0);
  EXPECT_EQ(ed.msg(), "");
}

TEST(Echo, CharactersAndStrings) {
  Editor ed;
  int col = -1;
  static int* out = &col;
  bindkey("^X^Y", [](int, int) {
    mlerase();
    int k = echochar('a', 0);
    k = echochar('\r', k);
    k = echochar(0x1f, k);
    k = echochar(0x7f, k);
    k = echochar(0xe9, k);
    *out = echostring("wxyz", k, k + 3);
    return TRUE;
  });
  ed.keys("^X^Y");
  EXPECT_EQ(ed.msg(), "a<NL>^_^?\xe9wxy$");
  EXPECT_EQ(col, 10 + 3 + 1);
  EXPECT_EQ(echostring(nullptr, 5, 10), 5);
}

TEST(Echo, KeyNameAfterAPromptOnlyWithMessages) {
  Editor ed;
  bindkey("^X^Y", [](int, int) {
    mlwrite("Key: ");
    ostring("M-X");
    discmd = FALSE;
    ostring("^Q");
    return TRUE;
  });
  ed.keys("^X^Y");
  EXPECT_EQ(ed.msg(), "Key: M-X");
}

// ---------------------------------------------------------------- commands

TEST(Commands, InsertStringEndsWithEscape) {
  Editor ed;
  bindkey("^X^Y", istring);
  ed.keys("^X^Y");
  EXPECT_EQ(ed.msg(), "String to insert:");
  ed.keys("a b ^H RET c ESC");
  EXPECT_EQ(ed.text(), "a\nc");
  EXPECT_EQ(ed.msg(), "");
  ed.keys("^X^Y x ^G");
  EXPECT_EQ(ed.text(), "a\nc");
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(Commands, InsertStringTakesAt127Characters) {
  Editor ed;
  bindkey("^X^Y", istring);
  ed.keys("^X^Y");
  ed.type(std::string(200, 'q'));
  ed.keys("ESC");
  EXPECT_EQ(ed.text(), std::string(127, 'q'));
}

TEST(Commands, WriteMessageReplyEdited) {
  Editor ed;
  bindkey("^X^J", writemsg);
  ed.keys("^X^J a b ^H c RET");
  EXPECT_EQ(ed.msg(), "ac");
  ed.keys("^X^J RET");  // an empty reply writes nothing
  EXPECT_EQ(ed.msg(), "");
}

TEST(Commands, FileNameTakesThePathLimit) {
  Editor ed;
  bindkey("^X^Y", askfile);
  ed.keys("^X^Y");
  EXPECT_EQ(ed.msg(), "Find file:");
  std::string longest(NFILEN - 1, 'f');
  ed.type(longest);
  ed.keys("RET");
  ASSERT_NE(gotname, nullptr);
  EXPECT_EQ(std::string(gotname), longest);
  // One more is refused, never cut.
  ed.keys("^X^Y");
  ed.type(longest + "gh");
  ed.keys("RET");
  EXPECT_EQ(gotname, nullptr);
  EXPECT_EQ(ed.msg(), "%File name too long");
}

// ---------------------------------------------------------------- UTF-8

// A multi-byte character typed is one key: inserted whole and once, however
// the terminal splits its bytes, and recorded once by a keyboard macro.
TEST(Utf8Keys, TypedCharacterIsOneKey) {
  use_locale("C.UTF-8");
  Editor ed;
  ed.type("\xc3\xa9");
  EXPECT_EQ(ed.text(), "\xc3\xa9");
  ed.type("\xf0\x9f");  // the rest has not come yet
  EXPECT_EQ(ed.text(), "\xc3\xa9");
  ed.type("\x98\x80");
  EXPECT_EQ(ed.text(), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(ed.offset(), 6);
  EXPECT_EQ(ed.cursor_col(), 3);
  // With a prefix the character is one key too: nothing of it is inserted.
  ed.keys("ESC").type("\xc3\xa9");
  EXPECT_EQ(ed.msg(), "[Key not bound]");
  EXPECT_EQ(ed.text(), "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(Utf8Keys, MacroRecordsTheBytesOnceAndPlaysCharacters) {
  use_locale("C.UTF-8");
  Editor ed;
  ed.keys("^X (").type("\xc3\xa9\xe6\x97\xa5").keys("^X )");
  EXPECT_EQ(kbdend - kbdm, 2 + 3 + 2);  // the two characters' bytes, and ^X )
  ed.keys("^U 2 ^X e");
  EXPECT_EQ(ed.text(), std::string("\xc3\xa9\xe6\x97\xa5") + "\xc3\xa9\xe6\x97\xa5" + "\xc3\xa9\xe6\x97\xa5");
  ed.keys("^B");
  EXPECT_EQ(ed.offset(), 12);
}

TEST(Utf8Keys, BytesThatEndNoCharacterAreKeysOfTheirOwn) {
  use_locale("C.UTF-8");
  Editor ed;
  // A cut four-byte form, then a character whose first byte cut it short:
  // three invalid bytes, then the character whole.
  ed.type("\xf0\x9f\x98\xe6\x97\xa5");
  EXPECT_EQ(ed.text(), "\xf0\x9f\x98\xe6\x97\xa5");
  std::vector<int> offsets;
  for (int i = 0; i < 4; ++i) {
    ed.keys("^B");
    offsets.push_back(ed.offset());
  }
  EXPECT_EQ(offsets, (std::vector<int>{3, 2, 1, 0}));
  // An overlong form and a surrogate are invalid bytes too.
  ed.set_text("");
  ed.type("\xc0\xaf\xed\xa0\x80z");
  EXPECT_EQ(ed.text(), "\xc0\xaf\xed\xa0\x80z");
  ed.keys("^A ^F ^F ^F");
  EXPECT_EQ(ed.offset(), 3);
}

TEST(Utf8Keys, RepliesTakeCharactersWhole) {
  use_locale("C.UTF-8");
  Editor ed;
  bindkey("^X^Y", askprompt);
  promptdefault = "\xe6\x97\xa5";
  promptterm = sterm;
  ed.keys("^X^Y");
  EXPECT_EQ(ed.msg(), "Search[\xe6\x97\xa5]<META>:");
  EXPECT_EQ(promptcol, 18);
  ed.set_text("x");
  ed.keys("^S").type("\xe6\x97\xa5\xe6\x9c\xac");
  const int after2 = ed.cursor_col();
  ed.keys("DEL");
  EXPECT_EQ(ed.cursor_col(), after2 - 2);
  EXPECT_EQ(ed.msg(), "Search <META>: \xe6\x97\xa5");
  EXPECT_EQ(ed.cursor_col(), 17);
  ed.type("\xc3\xa9").keys("ESC");
  EXPECT_STREQ(pat, "\xe6\x97\xa5\xc3\xa9");
}

TEST(Utf8Keys, ReplyLimitTakesNoPartOfACharacter) {
  use_locale("C.UTF-8");
  Editor ed;
  bindkey("^X^Y", namebuffer);
  ed.keys("^X^Y");
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "\xe6\x97\xa5";
  ed.type(eleven);  // 33 bytes; the reply holds 32
  ed.keys("RET");
  EXPECT_EQ(std::string(curbp->bname), eleven.substr(0, 30));
}

}  // namespace
