// Prompts: the reply editor, the yes/no question, the search prompt, the
// echo routines, as the message line shows them, and the completing reader
// of buffer, command, file and mode names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "search.h"
#include "tcap.h"

namespace {

// A command that asks and keeps what it got.
char reply[NFILEN + 8];
// Size handed to mlreply, the ending null included: with 32, a reply keeps 31 characters.
int replysize = NSTRING;
int status = -1;
bool noecho = false;

// Echo is switched off here, inside the command, just before the prompt starts reading.
int askreply(int, int) {
  if (noecho) disinp = FALSE;
  status = mlreply("Reply: ", reply, replysize);
  return status;
}

int askyesno(int, int) {
  status = mlyesno("Really");
  return status;
}

// The pointer gtfilename returned, not a copy of the name; null when the prompt gave no name.
const char* gotname = nullptr;
// Nothing in these tests sets this back to zero, so those that expect an exact count need a
// process in which no earlier test has answered a name prompt.
int answers = 0;  // replies the name prompts have returned
// Counting after the prompt returns lets a test tell a prompt that is still asking from one that
// returned null.
int askfile(int, int) {
  gotname = gtfilename("Find file");
  ++answers;
  return gotname ? TRUE : FALSE;
}

// The search prompt with a default and a terminator chosen by the test.
const char* promptdefault = "";
int promptterm = 0;
int promptcol = -1;
// Writes the prompt and reads no reply, so promptcol is the column where a reply would begin.
int askprompt(int, int) {
  promptcol = mlprompt("Search", promptdefault, promptterm);
  return TRUE;
}

// The editor with the reply command on ^X^Y and the question on ^X^Q.
struct Prompting : ::testing::Test {
  // A member is built before the constructor's body runs, so the editor exists by the time the
  // keys are bound.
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

// Googletest finds this by argument type and prints the case's name in failures instead of the
// bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, Edit) {
  const ReplyCase& c = GetParam();
  Editor ed;
  bindkey("^X^Y", askreply);
  ed.keys("^X^Y");
  ed.keys(c.keys);
  EXPECT_EQ(status, c.status);
  // After an abort the contents of the reply are left open; only the status counts.
  if (c.status != ABORT) {
    EXPECT_STREQ(reply, c.reply);
  }
}

// RETURN on an empty reply gives FALSE, but ^K ends the reply at once with TRUE and an empty
// string. ^Q takes the next key as text, whatever it would otherwise do. A function key has no
// byte of its own: unquoted it is dropped, quoted it goes in as its name, so "a ^Q FNP" gives
// "aFNP".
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

// The name becomes part of the test's name, so within a table it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Input, Replies, ::testing::ValuesIn(reply_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST_F(Prompting, AbortReportsIt) {
  ed.keys("^X^Y a b ^G");
  EXPECT_EQ(status, ABORT);
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

// Of 40 characters typed into a field of 32, 31 are kept. DEL leaves 30, y fills the last place
// and z is dropped.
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
  // Two places are left after 29 characters, so the three-letter key name "FNP" is cut to "FN".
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
  // The steps build on each other in one reply. The prompt ends at column 7, "ab" takes it to 9,
  // the quoted ^X shows as two columns (11) and the quoted RETURN as four (15). One DEL then takes
  // back the whole "<NL>", from 15 to 11.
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
    // The column the display code believes in must agree with the fake terminal's own cursor, or
    // later output would land in the wrong place.
    EXPECT_EQ(ttcol, s.col) << s.keys;
  }
  ed.keys("z RET");
  EXPECT_EQ(ed.msg(), "");
  EXPECT_STREQ(reply, "z");
}

// The record is read while the prompt is still open: it follows the editing and holds the visible
// form "^B", not the raw byte.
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
  // The prompt's 7 columns and 72 characters fill columns 0 to 78. The other 28 characters are in
  // the reply but not on the screen, and ttcol counts them all: 7 + 100 = 107.
  EXPECT_EQ(ed.msg(), "Reply: " + std::string(72, 'x'));
  EXPECT_EQ(ttcol, 107);
  // The first 28 deletions remove characters that were never shown; the last two blank visible
  // ones, leaving 70 and column 77.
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
  // The c is deleted and the quoted RETURN is taken back by ^H, which leaves "abde", four
  // characters.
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
    // Switched off inside the command, so that it is in force exactly when mlreply would write its
    // prompt. The lambda captures nothing, since it is bound as a plain function, and so it leaves
    // its result in the file's variables.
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

// A plain y or Y is the one way to say yes. The same letter with Control, Alt, ESC or ^X counts as
// no, as does any other key tried here, and ^G is kept apart as ABORT.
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

// The typed "a" makes the buffer a changed one, which is what brings up the question. Both ^G and
// n keep the editor running, but n leaves the message line empty.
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
  // The column counts the blank after the colon: "Search[abc]<META>:" is 18 characters, so the
  // reply starts at 19. An empty default gets no brackets. Control characters are shown in their
  // visible form in the default, and the terminator is shown by name.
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
  // promptdefault points into this string, so it has to outlive the key that runs the command.
  std::string dflt(100, 'd');
  promptdefault = dflt.c_str();
  promptterm = sterm;
  ed.keys("^X^Y");
  // "Search[" is 7 columns: 57 characters reach column 64, then the '$'.
  EXPECT_EQ(ed.msg(), "Search[" + std::string(57, 'd') + "$]<META>:");
  // The '$' takes column 64 and ends at 65; "]<META>:" and the blank add 9.
  EXPECT_EQ(promptcol, 65 + 9);
}

// With messages off, mlprompt writes nothing and gives column 0, so a reply would start at the
// left edge.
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
  // The bound function can capture nothing, so it reaches col through a static pointer; col is
  // still alive when the key below runs it.
  static int* out = &col;
  bindkey("^X^Y", [](int, int) {
    mlerase();
    // Each call takes the column to write at and returns the next one: "a" ends at 1, "<NL>" at 5,
    // "^_" at 7, "^?" at 9 and the high byte at 10. echostring then has room for three characters
    // up to column 13 and marks the cut with '$', which ends at 14.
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
  // A null string writes nothing and gives back the column it was handed.
  EXPECT_EQ(echostring(nullptr, 5, 10), 5);
}

TEST(Echo, KeyNameAfterAPromptOnlyWithMessages) {
  Editor ed;
  bindkey("^X^Y", [](int, int) {
    mlwrite("Key: ");
    ostring("M-X");
    // ostring is silent once messages are off, so the "^Q" must not appear after the "M-X".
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

// The 73 characters over the limit are dropped without ending the prompt, and the ESC after them
// still ends it normally.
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
  // NFILEN - 1 characters are the longest name that fits together with its ending null.
  std::string longest(NFILEN - 1, 'f');
  ed.type(longest);
  ed.keys("RET");
  ASSERT_NE(gotname, nullptr);
  EXPECT_EQ(std::string(gotname), longest);
  // One more is refused, never cut.
  ed.keys("^X^Y");
  // A name cut short could be that of a different file, so a null and a message come back instead
  // of the part that fits.
  ed.type(longest + "gh");
  ed.keys("RET");
  EXPECT_EQ(gotname, nullptr);
  EXPECT_EQ(ed.msg(), "%File name too long");
}

// ---------------------------------------------------------------- names

// The lines of "[Completion list]", or {"(none)"} when no list was made.
std::vector<std::string> listed() {
  const Buffer* bp = bfind("[Completion list]", FALSE, 0);
  if (!bp) return {"(none)"};
  std::vector<std::string> v;
  for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp))
    v.emplace_back(reinterpret_cast<char*>(ltext(lp)), static_cast<std::size_t>(llength(lp)));
  return v;
}

// Takes a copy, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

using Lines = std::vector<std::string>;

// select-buffer over the buffers main, makefile and other, from other.
struct BufferCase {
  const char* name;
  const char* keys;   // after ^XB
  const char* shown;  // the message line then
  Lines list;         // "[Completion list]"
  // Bells rung by `keys` alone; the counters are cleared after the prompt is up.
  int bells;
  const char* current;  // the buffer selected, or null when still asking
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferNames : public ::testing::TestWithParam<BufferCase> {};

TEST_P(BufferNames, Complete) {
  const BufferCase& c = GetParam();
  Editor ed;
  ASSERT_NE(bfind("makefile", TRUE, 0), nullptr);
  // Coming from main makes main the default that the prompt offers in brackets.
  ASSERT_EQ(swbuffer(bfind("other", TRUE, 0)), TRUE);
  ed.keys("^XB");
  fake::reset_counters();
  ed.keys(c.keys);
  EXPECT_EQ(ed.msg(), c.shown);
  EXPECT_EQ(listed(), c.list);
  EXPECT_EQ(fake::counters().bells, c.bells);
  // A null `current` means the reply must still be open: other has to be unchanged, and ^G has to
  // reach the prompt.
  if (c.current) {
    EXPECT_STREQ(curbp->bname, c.current);
  } else {
    EXPECT_STREQ(curbp->bname, "other");
    ed.keys("^G");
    EXPECT_EQ(ed.msg(), "[Aborted]");
  }
}

// Objects in one file are initialised in order of definition, so this stands before the tables
// that copy it.
const Lines none{"(none)"};
// "m" fits main and makefile, so SPC extends it to the shared "ma" and lists both. With "i" added
// only main fits, and the next SPC accepts it with no RETURN. No match rings the bell and leaves
// an empty list. An empty reply gives the default, also when ^U emptied it. Bracketed buffers are
// in the list for a bare "?" but not once "ma" is typed. Function keys and unquoted control
// characters add nothing to the reply.
const BufferCase buffer_cases[] = {
    {"extends_then_lists",   "m SPC",           "Use buffer[main]: ma", {"main", "makefile"}, 0, nullptr},
    {"then_accepts",         "m SPC i SPC",     "",                     {"main", "makefile"}, 0, "main"},
    {"unique_at_once",       "m a k TAB",       "",                     none,                 0, "makefile"},
    {"escape_completes",     "o ESC",           "",                     none,                 0, "other"},
    {"typed_in_full",        "m a i n RET",     "",                     none,                 0, "main"},
    {"nothing_matches",      "x SPC",           "Use buffer[main]: x",  {},                   1, nullptr},
    {"empty_gives_default",  "RET",             "",                     none,                 0, "main"},
    {"erased_gives_default", "m a ^U RET",      "",                     none,                 0, "main"},
    {"delete_then_complete", "m a DEL DEL o TAB", "",                   none,                 0, "other"},
    {"question_lists_all",   "?",               "Use buffer[main]:",
     {"[Buffers]", "[Completion list]", "[Screens]", "main", "makefile", "other"}, 0, nullptr},
    {"question_lists_match", "m a ?",           "Use buffer[main]: ma", {"main", "makefile"}, 0, nullptr},
    {"keys_without_a_byte",  "m FNP a FN1 k TAB", "",                   none,                 0, "makefile"},
    {"space_is_no_text",     "^A m ^K a TAB",   "Use buffer[main]: ma", {"main", "makefile"}, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Input, BufferNames, ::testing::ValuesIn(buffer_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(BufferNames, AbortGivesNothing) {
  Editor ed;
  ed.keys("^XB m ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_STREQ(curbp->bname, "main");
  // The "m" typed before the abort must not have made a buffer of that name.
  EXPECT_EQ(bfind("m", FALSE, 0), nullptr);
}

// The list covers the text but not the message line, where the reply stays. Only main and makefile
// are there to choose from, and main is current, so the default is makefile.
TEST(BufferNames, ListPopsUpOverTheScreen) {
  Editor ed;
  ed.set_text("the text");
  ASSERT_NE(bfind("makefile", TRUE, 0), nullptr);
  ed.keys("^XB m a ?");
  EXPECT_EQ(ed.row(0), "main");
  EXPECT_EQ(ed.row(1), "makefile");
  EXPECT_EQ(ed.row(2), "------------------------------------------");
  EXPECT_EQ(ed.msg(), "Use buffer[makefile]: ma");
  // The next key closes the list and goes on with the reply.
  ed.keys("i");
  EXPECT_EQ(ed.row(0), "the text");
  EXPECT_EQ(ed.msg(), "Use buffer[makefile]: mai");
  EXPECT_EQ(ed.cursor_row(), term.last_row);
  // "Use buffer[makefile]: " is 22 columns and "mai" adds three.
  EXPECT_EQ(ed.cursor_col(), 25);
  ed.keys("TAB");
  EXPECT_STREQ(curbp->bname, "main");
}

TEST(BufferNames, ListInAWindowWithoutPopUps) {
  Editor ed;
  popflag = FALSE;
  ed.set_text("the text");
  ASSERT_NE(bfind("makefile", TRUE, 0), nullptr);
  // Kept so that the test can tell the list's window from the one being edited, whichever of the
  // two comes first.
  Window* wp = curwp;
  ed.keys("^XB m SPC");
  // The list is shown in the other half; the reply goes on being typed.
  ASSERT_NE(wheadp->next, nullptr);
  const Window* list = wheadp == wp ? wheadp->next : wheadp;
  EXPECT_STREQ(list->buffer->bname, "[Completion list]");
  EXPECT_EQ(curwp, wp);
  EXPECT_EQ(ed.msg(), "Use buffer[makefile]: ma");
  EXPECT_EQ(ed.cursor_row(), term.last_row);
  ed.keys("k TAB");
  EXPECT_STREQ(curbp->bname, "makefile");
  // Accepting the name must switch the buffer in the original window, not in the one showing the
  // list.
  EXPECT_EQ(curwp, wp);
}

// A command that reads a command name.
Command gotcmd = nullptr;
// getname is given the whole prompt, the colon and the blank included.
int askcmd(int, int) {
  gotcmd = getname(": ");
  ++answers;
  return gotcmd ? TRUE : FALSE;
}

TEST(CommandNames, ExtendListAndAccept) {
  Editor ed;
  bindkey("^X^Y", askcmd);
  ed.keys("^X^Y");
  EXPECT_EQ(ed.msg(), ":");  // the prompt as given, no default
  ed.keys("s e a SPC");
  EXPECT_EQ(ed.msg(), ": search-");
  EXPECT_EQ(listed(), (Lines{"search-forward", "search-reverse"}));
  // The list is up but the prompt has not returned: "search-" still fits two commands.
  EXPECT_EQ(answers, 0);
  ed.keys("f SPC");
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(gotcmd, forwsearch);

  // Typed in full, or not a name at all.
  ed.keys("^X^Y s e a r c h - r e v e r s e RET");
  EXPECT_EQ(gotcmd, backsearch);
  // RETURN on a name no command has ends the prompt with null instead of asking again, which makes
  // this the third answer.
  ed.keys("^X^Y s e a r c h - x RET");
  EXPECT_EQ(answers, 3);
  EXPECT_EQ(gotcmd, nullptr);
}

// The lists are compared unsorted, because command names must come in the order of the function
// table.
TEST(CommandNames, QuestionListsTheTableInOrder) {
  Editor ed;
  bindkey("^X^Y", askcmd);
  ed.keys("^X^Y ?");
  Lines all;
  for (int i = 0; i < numfunc; ++i) all.emplace_back(namval(i));
  EXPECT_EQ(listed(), all);
  ed.keys("^G");
  EXPECT_EQ(gotcmd, nullptr);
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

// File names under a fresh directory: the files to make ("/" at the end
// makes a directory), what is typed after the directory and its '/', and
// the reply then, relative to the directory.
struct FileCase {
  const char* name;
  Lines files;
  const char* keys;
  bool accepted;  // the prompt returned at once (never, for a file name: RETURN takes it)
  const char* reply;
  Lines list;     // sorted, relative to the directory; none when not shown
  int bells;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileNames : public ::testing::TestWithParam<FileCase> {};

// Make files and directories under dir.
void makefiles(const files::TempDir& dir, const Lines& names) {
  for (const std::string& f : names) {
    for (std::size_t slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1))
      mkdir((dir / f.substr(0, slash)).c_str(), 0700);
    if (f.back() != '/') files::put(dir / f, "x\n");
  }
}

TEST_P(FileNames, Complete) {
  const FileCase& c = GetParam();
  files::TempDir dir;
  makefiles(dir, c.files);
  Editor ed;
  bindkey("^X^Y", askfile);
  ed.keys("^X^Y");
  ed.type(dir.path() + "/");
  // Cleared after the long directory name has been typed, so that the bells counted are those of
  // the case's keys.
  fake::reset_counters();
  ed.keys(c.keys);
  EXPECT_EQ(answers, c.accepted ? 1 : 0);
  if (!c.accepted) ed.keys("RET");
  ASSERT_NE(gotname, nullptr);
  EXPECT_EQ(std::string(gotname), dir / c.reply);
  Lines list = listed();
  // The placeholder is shorter than the directory's path, and substr would throw on it, so it is
  // left as it is.
  if (list != none)
    for (std::string& l : list) l = l.substr(dir.path().size() + 1);
  // A directory may be read in any order, so the names are sorted before they are compared.
  EXPECT_EQ(sorted(list), c.list);
  EXPECT_EQ(fake::counters().bells, c.bells);
}

// A file name that completes in full still waits for RETURN. A directory gets its '/' and its
// contents are listed at once, with "./" and "../" among them. In "inside_it" the second TAB finds
// page.1 alone, and the list from the first TAB remains. SPC, "?" and control characters have to
// be quoted to become part of a name, and control bytes are shown as "^A" in the list. When
// nothing fits, the reply is kept, the bell rings and the list is empty.
const FileCase file_cases[] = {
    {"only_a_file",      {"src/main.c"},              "s r c / m a TAB", false, "src/main.c", none, 0},
    {"only_a_directory", {"src/man/"},                "s r c / m a TAB", false, "src/man/",
     {"src/man/../", "src/man/./"}, 0},
    {"inside_it",        {"src/man/page.1"},          "s r c / m a TAB p TAB", false, "src/man/page.1",
     {"src/man/../", "src/man/./", "src/man/page.1"}, 0},
    {"part_at_once",     {"src/main.c", "src/man/"},  "s r c / m a TAB", false, "src/ma",
     {"src/main.c", "src/man/"}, 0},
    {"common_text",      {"src/main.c", "src/main.h"}, "s r c / m TAB", false, "src/main.",
     {"src/main.c", "src/main.h"}, 0},
    {"one_is_a_prefix",  {"a", "ab"},                 "a TAB", false, "a", {"a", "ab"}, 0},
    {"nothing_matches",  {"src/main.c"},              "s r c / x TAB", false, "src/x", {}, 1},
    {"no_such_directory", {},                         "n o / a TAB", false, "no/a", {}, 1},
    {"question_lists",   {"src/a", "src/b/"},         "s r c / ?", false, "src/",
     {"src/../", "src/./", "src/a", "src/b/"}, 0},
    {"quoted_space",     {"a b", "ab"},               "a ^Q SPC TAB", false, "a b", none, 0},
    {"quoted_control",   {"a\x01z"},                  "a ^Q ^A TAB", false, "a\x01z", none, 0},
    {"control_listed",   {"a\tb", "a\x01z"},          "a ?", false, "a", {"a^Az", "a^Ib"}, 0},
    {"quoted_question",  {"a?b"},                     "a ^Q ? TAB", false, "a?b", none, 0},
};

INSTANTIATE_TEST_SUITE_P(Input, FileNames, ::testing::ValuesIn(file_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(FileNames, EchoShowsControlBytes) {
  files::TempDir dir;
  files::put(dir / "a\x01z", "");
  Editor ed;
  bindkey("^X^Y", askfile);
  ed.keys("^X^Y");
  ed.type(dir.path() + "/");
  ed.keys("a ^Q ^A");
  EXPECT_EQ(ed.msg(), "Find file: " + dir.path() + "/a^A");
  // DEL takes back both columns of "^A" as one byte; the TAB then finds the file by "a" alone and
  // puts the control byte back.
  ed.keys("DEL TAB");  // completed, with the same echo
  EXPECT_EQ(std::string(lastmesg), "Find file: " + dir.path() + "/a^Az");
  EXPECT_EQ(answers, 0);
  ed.keys("RET");
  EXPECT_EQ(answers, 1);
}

TEST(FileNames, EmptyReplyScansNothing) {
  Editor ed;
  bindkey("^X^Y", askfile);
  fake::reset_counters();
  ed.keys("^X^Y TAB");
  EXPECT_EQ(fake::counters().bells, 0);
  ed.keys("^G");
}

// '/' after "~", "~user" or "$NAME", with HOME set to /home/u.
struct ExpandCase {
  const char* name;
  const char* keys;
  // A string and not a pointer, because the row for root is put together when the table is built.
  std::string reply;
  int bells;
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class Expansion : public ::testing::TestWithParam<ExpandCase> {};

// Asks the system's password database, since root's home differs between systems. The fallback has
// the form "/home/" and the name, the same that the row for an unknown user expects.
std::string roothome() {
  const passwd* pw = getpwnam("root");
  return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : "/home/root";
}

TEST_P(Expansion, Slash) {
  const ExpandCase& c = GetParam();
  setenv("HOME", "/home/u", 1);
  setenv("SLASHED", "/tmp/", 1);
  setenv("EMPTY", "", 1);
  // Without its terminator this value is already NFILEN long, so it can never fit in a reply.
  setenv("LONG", std::string(NFILEN, 'v').c_str(), 1);
  unsetenv("NOSUCH");
  Editor ed;
  bindkey("^X^Y", askfile);
  ed.keys("^X^Y");
  fake::reset_counters();
  ed.keys(c.keys);
  EXPECT_EQ(ed.msg(), "Find file: " + c.reply);
  ed.keys("RET");
  ASSERT_NE(gotname, nullptr);
  EXPECT_EQ(std::string(gotname), c.reply);
  EXPECT_EQ(fake::counters().bells, c.bells);
}

// The '/' typed after a leading "~" or "$" name puts the value in its place. A value that ends in
// '/' does not get a second one, and an unset or empty variable leaves just the '/'. A quoted '/'
// expands nothing, nor does a "~" further in. When the value does not fit, the reply stays as
// typed, the '/' is not added and the bell rings.
const ExpandCase expand_cases[] = {
    {"home",             "~ /",                 "/home/u/",           0},
    {"home_variable",    "$ H O M E /",         "/home/u/",           0},
    {"unset_variable",   "$ N O S U C H /",     "/",                  0},
    {"empty_variable",   "$ E M P T Y /",       "/",                  0},
    {"value_with_slash", "$ S L A S H E D /",   "/tmp/",              0},
    {"known_user",       "~ r o o t /",         roothome() + "/",     0},
    {"unknown_user",     "~ n o b o d y x /",   "/home/nobodyx/",     0},
    {"once_only",        "~ / a /",             "/home/u/a/",         0},
    {"dollar_alone",     "$ /",                 "$/",                 0},
    {"not_at_the_start", "a ~ /",               "a~/",                0},
    {"quoted_slash",     "~ ^Q /",              "~/",                 0},
    {"too_long_to_fit",  "$ L O N G /",         "$LONG",              1},
};

INSTANTIATE_TEST_SUITE_P(Input, Expansion, ::testing::ValuesIn(expand_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(Expansion, WithoutHomeTildeIsText) {
  unsetenv("HOME");
  Editor ed;
  bindkey("^X^Y", askfile);
  ed.keys("^X^Y ~ / RET");
  ASSERT_NE(gotname, nullptr);
  EXPECT_STREQ(gotname, "~/");
}

TEST(FileNames, RefusedWhenRestricted) {
  files::TempDir dir;
  makefiles(dir, {"src/main.c"});
  setenv("HOME", dir.path().c_str(), 1);
  Editor ed;
  bindkey("^X^Y", askfile);
  // From here file names may neither be completed nor listed, though they can still be typed.
  restflag = TRUE;
  ed.keys("^X^Y");
  ed.type(dir.path() + "/src/ma");
  const std::string prompt = "Find file: " + dir.path() + "/src/ma";
  fake::reset_counters();
  for (const char* key : {"TAB", "SPC", "ESC", "?"}) {
    ed.keys(key);
    EXPECT_EQ(ed.msg(), "[That command is RESTRICTED]") << key;
    // The message has covered the prompt; the next ordinary key brings it back. The DEL below then
    // restores "ma", so that each refused key meets the same reply.
    ed.keys("i");  // the prompt comes back with the reply
    EXPECT_EQ(ed.msg(), prompt + "i") << key;
    ed.keys("DEL");
  }
  // One bell for each of the four refused keys, counted before the '/' below, which is refused as
  // well.
  EXPECT_EQ(fake::counters().bells, 4);
  EXPECT_EQ(listed(), none);
  EXPECT_EQ(answers, 0);
  ed.keys("^U ~ /");  // nor is the home directory looked up
  EXPECT_EQ(ed.msg(), "[That command is RESTRICTED]");
  ed.keys("RET");
  ASSERT_NE(gotname, nullptr);
  // The refused '/' was not added, so the reply is the bare "~" and not "~/".
  EXPECT_STREQ(gotname, "~");

  // Other names still complete.
  ed.keys("^XB m TAB");
  EXPECT_STREQ(curbp->bname, "main");
}

// The mode prompts complete mode names and colour names in either case.
struct ModeCase {
  const char* name;
  const char* keys;  // after ^XM
  const char* shown; // the message line then
  Lines list;
  int modes;         // of the buffer afterwards
  // Colour numbers of the window afterwards; -1 means that the colour it had before must be
  // unchanged.
  int fcolor, bcolor;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeNames : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeNames, Complete) {
  const ModeCase& c = GetParam();
  Editor ed;
  const int fg = curwp->fcolor, bg = curwp->bcolor;
  ed.keys("^XM");
  fake::reset_counters();
  ed.keys(c.keys);
  EXPECT_EQ(ed.msg(), c.shown);
  EXPECT_EQ(listed(), c.list);
  // Ends a prompt that is still open. What is left there, such as "re", names no mode or colour,
  // so nothing may change.
  ed.keys("RET");
  EXPECT_EQ(curbp->modes, c.modes);
  EXPECT_EQ(curwp->fcolor, c.fcolor < 0 ? fg : c.fcolor);
  EXPECT_EQ(curwp->bcolor, c.bcolor < 0 ? bg : c.bcolor);
}

// REP and RED share "re", so completion stops there until "d" leaves RED alone. The case of the
// typed letters picks the colour's place: "r" sets the background and "R" the foreground, even
// when the rest is in lower case. For a mode the case makes no difference. Lists keep the order of
// the tables, which is why GREY comes before GRAY.
const ModeCase mode_cases[] = {
    {"lower_case",     "w r TAB",     "",                  none,                   MD_WRAP,  -1, -1},
    {"upper_case",     "W R TAB",     "",                  none,                   MD_WRAP,  -1, -1},
    {"mode_or_colour", "r SPC",       "Mode to add: re",   {"REP", "RED"},         0,        -1, -1},
    {"background",     "r SPC d SPC", "",                  {"REP", "RED"},         0,        -1, 1},
    {"foreground",     "R TAB D TAB", "",                  {"REP", "RED"},         0,        1,  -1},
    {"mixed_case",     "R e TAB d TAB", "",                {"REP", "RED"},         0,        1,  -1},
    {"three_colours",  "g r ?",       "Mode to add: gr",   {"GREEN", "GREY", "GRAY"}, 0,     -1, -1},
    {"no_such",        "q TAB",       "Mode to add: q",    {},                     0,        -1, -1},
};

INSTANTIATE_TEST_SUITE_P(Input, ModeNames, ::testing::ValuesIn(mode_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

// The four prompts add to the buffer, delete from the buffer, add to the global modes and delete
// from them. The last list has the mode names first and the colours after them.
TEST(ModeNames, EveryModePrompt) {
  Editor ed;
  ed.keys("^XM c m TAB");
  EXPECT_EQ(curbp->modes, MD_CMODE);
  ed.keys("^X^M c m TAB");
  EXPECT_EQ(curbp->modes, 0);
  ed.keys("M-M e x TAB");
  EXPECT_EQ(gmode, MD_EXACT);
  ed.keys("M-^M e x TAB");
  EXPECT_EQ(gmode, 0);
  ed.keys("^XM ?");
  Lines all(modename, modename + NUMMODES);
  all.insert(all.end(), cname, cname + NCOLORS);
  EXPECT_EQ(listed(), all);
}

// In UTF-8 a name reply takes characters whole: typed, erased and
// completed; names that part inside a character complete to the characters
// they share.
TEST(Names, Utf8CharactersWhole) {
  use_locale("C.UTF-8");
  Editor ed;
  ASSERT_NE(bfind("d\xc3\xa9j\xc3\xa0", TRUE, 0), nullptr);
  ASSERT_NE(bfind("d\xc3\xa9j\xc3\xa8", TRUE, 0), nullptr);  // parts from the one above in its last byte
  ed.keys("^XB d");
  ed.type("\xc3\xa9");
  // The two names also share the first byte of their last letter. Completion must stop before it,
  // at "d\xc3\xa9j", or the reply would end in half a character.
  ed.keys("TAB");
  EXPECT_EQ(ed.msg(), "Use buffer[d\xc3\xa9j\xc3\xa0]: d\xc3\xa9j");
  ed.type("\xc3\xa8");
  // One DEL has to remove both bytes of the letter.
  ed.keys("DEL");
  EXPECT_EQ(ed.msg(), "Use buffer[d\xc3\xa9j\xc3\xa0]: d\xc3\xa9j");
  // The prompt takes 18 columns, counting each accented letter as one, and the reply three.
  EXPECT_EQ(ed.cursor_col(), 21);
  ed.type("\xc3\xa0");
  ed.keys("RET");
  EXPECT_STREQ(curbp->bname, "d\xc3\xa9j\xc3\xa0");
}

TEST(Names, PromptWithMessagesOff) {
  // No prompt, but the reply is echoed from the start of the message line,
  // also after a list.
  Editor ed;
  ASSERT_NE(bfind("makefile", TRUE, 0), nullptr);
  bindkey("^X^Y", [](int, int) {
    discmd = FALSE;
    Buffer* bp = getcbuf("Use buffer", "main", TRUE);
    // Messages go back on before the switch, so that only the prompt runs without them.
    discmd = TRUE;
    return bp ? swbuffer(bp) : FALSE;
  });
  ed.keys("^X^Y m SPC k");
  EXPECT_EQ(ed.msg(), "mak");
  EXPECT_EQ(ed.cursor_row(), term.last_row);
  EXPECT_EQ(ed.cursor_col(), 3);
  ed.keys("TAB");
  EXPECT_STREQ(curbp->bname, "makefile");
}

// ---------------------------------------------------------------- ESC

// Where a lone ESC ends what is read, the terminal driver is told, so that
// the ESC takes effect at once instead of waiting for the rest of a key
// that a slow line may have split. Where ESC is a prefix, it waits.
struct EscCase {
  const char* name;
  const char* keys;  // typed before the editor waits for the next key
  // Whether escends must be set once the keys are used up and the editor waits for another.
  bool ends;
};

void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class EscEnds : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscEnds, WhileTheReaderWaits) {
  Editor ed;
  ed.keys(GetParam().keys);
  EXPECT_EQ(escends, GetParam().ends);
  // Two, because some rows are inside a prompt and a quoting at once. Back in the command loop ESC
  // is a prefix again.
  ed.keys("^G ^G");
  EXPECT_FALSE(escends);
}

// The searches and name prompts end on ESC, so the flag is set there, also in the second prompt of
// a replace. After ^Q the next key is text and ESC would end nothing, so the flag is off although
// the prompt is the same. In the command loop and after a prefix it is off too.
constexpr EscCase esc_cases[] = {
    {"command_loop",      "",               false},
    {"after_meta",        "ESC",            false},
    {"after_ctlx",        "^X",             false},
    {"search_forward",    "^S",             true},
    {"search_reverse",    "^R a",           true},
    {"search_quoting",    "^S ^Q",          false},
    {"isearch",           "^XS",            true},
    {"isearch_after_key", "^XR a",          true},
    {"isearch_quoting",   "^XS ^Q",         false},
    {"replace_with",      "M-R a ESC",      true},
    {"command_name",      "M-X",            true},
    {"file_name",         "^X^F",           true},
    {"inserted_string",   "M-X i n s e r t - s t r i n g RET", true},
    {"line_number",       "M-G",            false},
    {"yes_no",            "a ^X^C",         false},
};

INSTANTIATE_TEST_SUITE_P(Input, EscEnds, ::testing::ValuesIn(esc_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

// The flag follows the terminator in force and not the command: with RETURN as terminator, the
// same two searches leave it off. Plain and incremental search have one each, sterm and isterm.
TEST(EscEnds, FollowsTheTerminator) {
  Editor ed;
  sterm = ctoec('\r');
  ed.keys("^S");
  EXPECT_FALSE(escends) << "ESC is text in a reply that RETURN ends";
  ed.keys("^G");
  isterm = ctoec('\r');
  ed.keys("^XS");
  EXPECT_FALSE(escends);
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
  // The offset counts bytes, 2 + 4, while the cursor counts columns, one for the letter and two
  // for the wide character.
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
  // A character recorded once per key and once per byte would make this larger than 7.
  EXPECT_EQ(kbdend - kbdm, 2 + 3 + 2);  // the two characters' bytes, and ^X )
  ed.keys("^U 2 ^X e");
  EXPECT_EQ(ed.text(), std::string("\xc3\xa9\xe6\x97\xa5") + "\xc3\xa9\xe6\x97\xa5" + "\xc3\xa9\xe6\x97\xa5");
  ed.keys("^B");
  // Three copies of five bytes make 15; one step back passes the whole three-byte character.
  EXPECT_EQ(ed.offset(), 12);
}

TEST(Utf8Keys, BytesThatEndNoCharacterAreKeysOfTheirOwn) {
  use_locale("C.UTF-8");
  Editor ed;
  // A cut four-byte form, then a character whose first byte cut it short:
  // three invalid bytes, then the character whole.
  ed.type("\xf0\x9f\x98\xe6\x97\xa5");
  // The byte \xe6 cannot continue the four-byte form, so it has to start a character of its own
  // instead of being lost with the broken one.
  EXPECT_EQ(ed.text(), "\xf0\x9f\x98\xe6\x97\xa5");
  std::vector<int> offsets;
  for (int i = 0; i < 4; ++i) {
    ed.keys("^B");
    offsets.push_back(ed.offset());
  }
  // The first step back crosses the whole character, from 6 to 3; the next three cross one invalid
  // byte each.
  EXPECT_EQ(offsets, (std::vector<int>{3, 2, 1, 0}));
  // An overlong form and a surrogate are invalid bytes too.
  ed.set_text("");
  ed.type("\xc0\xaf\xed\xa0\x80z");
  EXPECT_EQ(ed.text(), "\xc0\xaf\xed\xa0\x80z");
  // Each of the three steps must cross a single byte: \xc0 and \xaf do not pair up, and \xed
  // stands apart from what follows it.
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
  // The character is two columns wide, so "Search[", the default and "]<META>: " add up to 7 + 2 +
  // 9.
  EXPECT_EQ(promptcol, 18);
  ed.set_text("x");
  ed.keys("^S").type("\xe6\x97\xa5\xe6\x9c\xac");
  const int after2 = ed.cursor_col();
  ed.keys("DEL");
  // One DEL takes back three bytes but two columns.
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
  // Ten characters fill 30 bytes. Two more bytes would fit, but the eleventh character needs
  // three, so all of it is left out.
  EXPECT_EQ(std::string(curbp->bname), eleven.substr(0, 30));
}

}  // namespace
