// Command lines: tokens, the values of tokens, counts, the reply reader in
// command-line mode, execute-named-command and execute-command-line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "fake_term.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "window.h"

namespace {

std::vector<std::string> tokens(const char* line) {
  std::vector<std::string> out;
  const char* p = line;
  for (;;) {
    std::string tok;
    const char* next = token(p, tok);
    if (tok.empty() && !*next) break;
    out.push_back(tok);
    p = next;
  }
  return out;
}

// Give a user variable a value.
void setu(const std::string& name, const std::string& value) {
  std::string ref = "%" + name;
  svar(findvar(ref), value);
}

// Run one command line as a macro line would, with the message line clear.
// ---------------------------------------------------------------- tokens

TEST(Token, Cutting) {
  const std::string longtok(10000, 'w');
  struct Case {
    std::string line;
    std::vector<std::string> toks;
  };
  const Case cases[] = {
      {"set %a \"x y\"", {"set", "%a", "\"x y"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"ab\"c d\"e", {"ab\"c d", "e"}},  // quoting from the middle; the closing quote ends it
      {"a~nb a~lb", {"a\rb", "a\nb"}},
      {"~b~f~t~r~x", {"\b\f\t\rx"}},
      {"~~ ~\"a b", {"~", "\"a", "b"}},  // an escaped quote neither opens nor closes
      {"\"a~\"b\" c", {"\"a\"b", "c"}},
      {"x~", {"x"}},                     // a tilde at the end is dropped
      {"\"never closed", {"\"never closed"}},
      {"\"\" z", {"\"", "z"}},
      {"\"in quotes~ttab\"", {"\"in quotes\ttab"}},
      {longtok + " next", {longtok, "next"}},  // whole, and the next one after all of it
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(tokens(c.line.c_str()), c.toks);
  }
  std::string tok;
  EXPECT_EQ(token(nullptr, tok), nullptr);
  EXPECT_EQ(tok, "");
}

TEST(Token, TypeByFirstCharacter) {
  struct Case {
    const char* text;
    int type;
  };
  const Case cases[] = {
      {"", TOK_EMPTY},       {"@p", TOK_ASK},        {"#b", TOK_BUFFER},   {"%u", TOK_USERVAR},
      {"$e", TOK_ENVVAR},    {"&f", TOK_FUNCTION},   {"!if", TOK_DIRECTIVE}, {"*l", TOK_LABEL},
      {"0", TOK_NUMBER},     {"9x", TOK_NUMBER},     {"\"s", TOK_STRING},  {"-3", TOK_WORD},
      {"word", TOK_WORD},    {"\xc3", TOK_WORD},
  };
  for (const Case& c : cases) EXPECT_EQ(gettyp(c.text), c.type) << c.text;
}

// ---------------------------------------------------------------- values

// A command line, the value it leaves in %r, its status and its message.
struct LineCase {
  const char* line;
  const char* value;
  int status;
  const char* message;
};

TEST(CmdLine, ValuesStatusesAndMessages) {
  Editor ed;
  const LineCase cases[] = {
      {"set %r \"x y\"", "x y", TRUE, ""},
      {"set %r hello", "hello", TRUE, ""},
      {"set %r -3", "-3", TRUE, ""},
      {"set %r \"\"", "", TRUE, ""},
      {"set %r", "", TRUE, ""},                         // a missing argument is empty
      {"set %r \"100% of ~\"it~\"\"", "100% of \"it\"", TRUE, ""},
      {"set %r a~tb", "a\tb", TRUE, ""},
      {"set %r $fillcol", "72", TRUE, ""},
      {"set %r $nosuch", "ERROR", FALSE, ""},           // assigning ERROR fails, yet assigns
      {"set %r %never", "ERROR", FALSE, ""},
      {"set %r &add &tim 2 3 4", "10", TRUE, ""},
      {"set %r &neg 1 2 3", "-1", TRUE, ""},           // tokens left over are ignored
      {"set %r &cat \"a \" &cat b \"c\"", "a bc", TRUE, ""},
      {"set %r &foo 1", "ERROR", FALSE, "%No such function as 'foo'"},
      {"set %r &ADDITIONAL 1 2", "3", TRUE, ""},
      {"set %r &div 7 0", "ERROR", FALSE, "%Division by Zero is illegal"},
      {"set %r &add 2147483647 1", "-2147483648", TRUE, ""},
      {"set %r &add 99999999999 0", "2147483647", TRUE, ""},  // numbers saturate
      {"set %r &sub -99999999999 1", "-2147483648", TRUE, ""},
      {"set %r !else", "", TRUE, ""},                   // no value: the reply is empty
      {"set %r &add 1 #no-such-buffer", "ERROR", FALSE, ""},
      {"set %r &chr 0", "", TRUE, ""},
      {"7 set %r", "7", TRUE, ""},                      // a count is the value
      {"set %abcdefghijk 1", "", TRUE, ""},
      {"set nonsense 1", "", FALSE, "%No such variable as 'nonsense'"},
      {"set $nosuch 1", "", FALSE, "%No such variable as '$nosuch'"},
      {"set % 1", "", FALSE, "%No such variable as '%'"},
      {"set", "", FALSE, "%No such variable as ''"},
      {"no-such-command", "", FALSE, "[No such function]"},
      {"-3 forward-character", "", FALSE, "[No such function]"},
      {"&neg 3 forward-character", "", FALSE, "[No such function]"},
      {"%never", "", FALSE, "[No such function]"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    setu("r", "");
    EXPECT_EQ(run(c.line), c.status);
    EXPECT_EQ(gtusr("r"), c.value);
    EXPECT_STREQ(lastmesg, c.message);
  }
  EXPECT_EQ(gtusr("abcdefghi"), "1");  // the name was cut to nine characters
  EXPECT_EQ(gtusr("abcdefghijk"), "1");
  EXPECT_EQ(check_positions(), "");
}

TEST(CmdLine, VeryLongValuesStayWhole) {
  Editor ed;
  std::string big(10000, 'v');
  EXPECT_EQ(run("set %big " + big), TRUE);
  EXPECT_EQ(gtusr("big"), big);
  EXPECT_EQ(run("set %two &cat %big %big"), TRUE);
  EXPECT_EQ(gtusr("two").size(), 20000u);
  EXPECT_EQ(run("insert-string %two"), TRUE);
  EXPECT_EQ(ed.text(), big + big);
  EXPECT_EQ(run("set %r &len $line"), TRUE);
  EXPECT_EQ(gtusr("r"), "20000");
  // A value with NULs, control characters and '%' signs goes through too.
  setu("big", std::string("a%d\0b\x01", 6));
  EXPECT_EQ(run("set %r &len %big"), TRUE);
  EXPECT_EQ(gtusr("r"), "6");
}

TEST(CmdLine, Counts) {
  Editor ed;
  ed.set_text("abcdefghij");
  struct Case {
    const char* line;
    int status;
    int offset;
  };
  const Case cases[] = {
      {"forward-character", TRUE, 1},
      {"3 forward-character", TRUE, 3},
      {"%n forward-character", TRUE, 2},   // a count from a variable
      {"&add 2 2 forward-character", TRUE, 4},
      {"\"5\" forward-character", TRUE, 5},  // a string is no word: its value is the count
      {"0 forward-character", TRUE, 0},
      {"-3 forward-character", FALSE, 0},
      {"99 forward-character", FALSE, -1},
  };
  run("set %n 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    at(1, 0);
    EXPECT_EQ(run(c.line), c.status);
    if (c.offset >= 0) {
      EXPECT_EQ(ed.offset(), c.offset);
    }
  }
  // A count reaches the command as an argument: set-fill-column takes it.
  EXPECT_EQ(run("33 set-fill-column"), TRUE);
  EXPECT_EQ(fillcol, 33);
  EXPECT_EQ(std::string(lastmesg), "[Fill column is 33]");
}

TEST(CmdLine, StatusOfTheLastCommand) {
  Editor ed;
  ed.set_text("ab");
  struct Case {
    const char* line;
    int before;          // cmdstatus before the line
    const char* status;  // $status after it
  };
  const Case cases[] = {
      {"forward-character", FALSE, "TRUE"},
      {"9 forward-character", TRUE, "FALSE"},
      {"abort-command", FALSE, "TRUE"},       // ABORT reads as TRUE
      {"set $status FALSE", TRUE, "TRUE"},    // then set's own status is stored
      {"no-such-command", FALSE, "FALSE"},    // left as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    cmdstatus = c.before;
    run(c.line);
    EXPECT_EQ(gtenv("status"), c.status);
  }
}

TEST(CmdLine, SkippedWhileAConditionIsFalse) {
  Editor ed;
  ed.set_text("abc");
  execlevel = 1;
  EXPECT_EQ(run("no-such-command"), TRUE);
  EXPECT_EQ(run("2 forward-character"), TRUE);
  EXPECT_EQ(ed.offset(), 0);
  EXPECT_STREQ(lastmesg, "");
  execlevel = 0;
}

TEST(CmdLine, ModeAndPositionAreRestored) {
  Editor ed;
  const char* outer = "outer line";
  execstr = outer;
  clexec = FALSE;
  EXPECT_EQ(run("set %r inner"), TRUE);
  EXPECT_EQ(execstr, outer);
  EXPECT_EQ(clexec, FALSE);
  execstr = nullptr;
}

TEST(CmdLine, NestingStopsWithAMessage) {
  Editor ed;
  // A line that runs itself again, and an expression nested past the limit.
  EXPECT_EQ(run("set %a \"execute-command-line %a\""), TRUE);
  EXPECT_EQ(run("execute-command-line %a"), ABORT);
  EXPECT_STREQ(lastmesg, "%Nesting too deep");
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "&neg ";
  setu("r", "before");
  EXPECT_EQ(run("set %r " + deep + "1"), ABORT);
  EXPECT_STREQ(lastmesg, "%Nesting too deep");
  EXPECT_EQ(gtusr("r"), "before");
  // Nested prompts stop without asking at all.
  EXPECT_EQ(run("set %r " + std::string(5000, '@')), ABORT);
  EXPECT_STREQ(lastmesg, "%Nesting too deep");
  EXPECT_EQ(gtusr("r"), "before");
  EXPECT_EQ(run("set %r &add 1 1"), TRUE);  // the counter came back down
  EXPECT_EQ(gtusr("r"), "2");
}

// ---------------------------------------------------------------- # and @

TEST(BufferToken, ReadsLinesAndMovesThePoint) {
  Editor ed;
  ed.set_text("first line\nsecond\n\nlast");
  at(1, 6);
  EXPECT_EQ(run("set %a #main"), TRUE);
  EXPECT_EQ(gtusr("a"), "line");  // from the point
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 0);
  run("set %a #main");
  EXPECT_EQ(gtusr("a"), "second");
  run("set %a #main");
  EXPECT_EQ(gtusr("a"), "");
  run("set %a #main");
  EXPECT_EQ(gtusr("a"), "last");
  for (int i = 0; i < 2; ++i) {
    run("set %a #main");
    EXPECT_EQ(gtusr("a"), "<END>");
  }
  // The name may come from a variable; a missing buffer has no value.
  run("set %b main");
  at(2, 0);
  run("set %a #%b");
  EXPECT_EQ(gtusr("a"), "second");
  EXPECT_EQ(run("insert-string #nosuch"), FALSE);
  EXPECT_EQ(ed.text(), "first line\nsecond\n\nlast");
}

TEST(BufferToken, ABufferShownElsewhereReadsAtItsWindow) {
  Editor ed;
  ed.set_text("main text");
  Buffer* other = bfind("other", TRUE, 0);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(addline(other, "one"), TRUE);
  ASSERT_EQ(addline(other, "two"), TRUE);
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  ASSERT_EQ(nextwind(FALSE, 1), TRUE);
  ASSERT_EQ(swbuffer(other), TRUE);
  Window* shown = curwp;
  ASSERT_EQ(prevwind(FALSE, 1), TRUE);
  ASSERT_EQ(curbp->bname, std::string("main"));
  // Deleting a line of the shown buffer frees it; the read must not use
  // the buffer's stale record of where its point was.
  Window* here = curwp;
  curwp = shown;
  curbp = other;
  ASSERT_EQ(ldelete(4, FALSE), TRUE);
  curwp = here;
  curbp = here->buffer;
  EXPECT_EQ(run("set %a #other"), TRUE);
  EXPECT_EQ(gtusr("a"), "two");
  EXPECT_EQ(shown->dotline, other->header);
  EXPECT_EQ(curwp->dotoff, 0);
  EXPECT_EQ(check_positions(), "");
}

TEST(AskToken, PromptsAtTheKeyboard) {
  Editor ed;
  ed.keys("M-^X");
  ed.type("set %x @\"Name 100%: \"\r");
  EXPECT_EQ(ed.msg(), "Name 100%:");
  ed.type("bob\r");
  EXPECT_EQ(gtusr("x"), "bob");
  // The prompt may be a variable; an empty reply is a value, an abort none.
  setu("p", "Who? ");
  ed.keys("M-^X");
  ed.type("set %x @%p\r");
  EXPECT_EQ(ed.msg(), "Who?");
  ed.type("\r");
  EXPECT_EQ(gtusr("x"), "");
  ed.keys("M-^X");
  ed.type("insert-string @%p\r");
  ed.keys("^G");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(cmdstatus, FALSE);
}

// ---------------------------------------------------------------- the commands

TEST(NamedCommand, TypedAtThePrompt) {
  Editor ed;
  ed.set_text("abcdef");
  ed.keys("^U 3 M-X");
  EXPECT_EQ(ed.msg(), ":");
  ed.type("forward-character\r");
  EXPECT_EQ(ed.offset(), 3);
  ed.keys("M-X");
  ed.type("no-such\r");
  EXPECT_EQ(ed.msg(), "[No such function]");
  EXPECT_EQ(ed.offset(), 3);
}

// The abort key at the prompt, at the list of names (handed back to the
// prompt from its "--- more ---") or after a completion ends the command
// as aborted, not as a name that was not found.
TEST(NamedCommand, AbortAtThePromptOrItsList) {
  Editor ed;
  for (const char* keys : {"^G", "? ^G", "? SPC ^G", "s e a SPC ^G", "f o ^G"}) {
    SCOPED_TRACE(keys);
    ed.keys("M-X");
    ed.keys(keys);
    EXPECT_EQ(ed.msg(), "[Aborted]");
    ed.keys("x");
    EXPECT_EQ(ed.text(), "x") << "the next key is a command again";
    ed.set_text("");
  }
}

TEST(NamedCommand, OnALineItAsksAtTheKeyboard) {
  Editor ed;
  ed.keys("M-^X");
  ed.type("execute-named-command insert-string\r");
  EXPECT_EQ(ed.msg(), "String to insert:");  // not taken from the line
  ed.type("typed\x1b");
  EXPECT_EQ(ed.text(), "typed");
  // An undefined variable names nothing, silently; a bad name says so.
  lastmesg[0] = 0;
  EXPECT_EQ(run("execute-named-command %undefined"), FALSE);
  EXPECT_STREQ(lastmesg, "");
  EXPECT_EQ(run("execute-named-command no-such"), FALSE);
  EXPECT_STREQ(lastmesg, "[No such function]");
  EXPECT_EQ(clexec, FALSE);
}

TEST(ExecLine, TypedLines) {
  Editor ed;
  ed.set_text("one two three");
  ed.keys("M-^X");
  EXPECT_EQ(ed.msg(), ":");
  ed.type("2 next-word\r");
  EXPECT_EQ(ed.offset(), 8);
  ed.keys("M-^X");
  ed.type("insert-string \"[~\"x~\"] \"\r");
  EXPECT_EQ(ed.text(), "one two [\"x\"] three");
  // An empty reply runs nothing; an aborted one neither.
  ed.keys("M-^X");
  ed.type("\r");
  ed.keys("M-^X");
  ed.type("next-word");
  ed.keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(ed.offset(), 14);
  // On a command line its argument is the line to run.
  EXPECT_EQ(run("execute-command-line \"2 backward-character\""), TRUE);
  EXPECT_EQ(ed.offset(), 12);
}

TEST(ExecLine, ReplyPromptsTakeTokens) {
  Editor ed;
  ed.set_text("1\n2\n3\n4\n5");
  EXPECT_EQ(run("goto-line 4"), TRUE);
  EXPECT_EQ(ed.line(), 4);
  EXPECT_EQ(run("goto-line &sub 4 2"), TRUE);
  EXPECT_EQ(ed.line(), 2);
  // Search patterns: whole or refused, never cut to another pattern.
  EXPECT_EQ(run("search-forward 4"), TRUE);
  EXPECT_EQ(ed.line(), 4);
  EXPECT_EQ(run("search-forward " + std::string(200, 'x')), FALSE);
  EXPECT_STREQ(lastmesg, "%Pattern too long");
  EXPECT_EQ(ed.line(), 4);
  EXPECT_EQ(gtenv("search"), "4");
}

TEST(ExecLine, NameBufferInUseFailsInsteadOfAskingAgain) {
  Editor ed;
  ASSERT_NE(bfind("taken", TRUE, 0), nullptr);
  EXPECT_EQ(run("name-buffer taken"), FALSE);
  EXPECT_STREQ(lastmesg, "[Buffer name in use]");
  EXPECT_EQ(run("name-buffer"), FALSE);  // an empty name is refused
  EXPECT_STREQ(curbp->bname, "main");
  EXPECT_EQ(run("name-buffer main"), TRUE);  // its own name is fine
  EXPECT_EQ(run("name-buffer fresh"), TRUE);
  EXPECT_STREQ(curbp->bname, "fresh");
  EXPECT_EQ(run("select-buffer"), ABORT);  // no buffer is made without a name
  EXPECT_EQ(bfind("", FALSE, 0), nullptr);
}

}  // namespace
