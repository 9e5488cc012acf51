// Macro buffers and command files: the directives, the error reports, store
// mode, the commands that run macros, an executing buffer that cannot be
// changed, runaway runs, the debugger and hooks.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "invariants.h"
#include "line.h"
#include "macro.h"
#include "main.h"

namespace {

// A procedure buffer "[name]" holding text ('\n' between lines).
Buffer* proc(const std::string& name, const std::string& text) {
  Buffer* bp = bfind(("[" + name + "]").c_str(), TRUE, BF_INVISIBLE);
  std::size_t i = 0;
  for (;;) {
    std::size_t j = text.find('\n', i);
    EXPECT_EQ(addline(bp, text.substr(i, j == std::string::npos ? std::string::npos : j - i)), TRUE);
    if (j == std::string::npos || j + 1 == text.size()) break;
    i = j + 1;
  }
  return bp;
}

class CommandFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
  // Put a file in the directory and run it with execute-file; the status.
  int runfile(const std::string& text, const std::string& name = "f.cmd") {
    files::put(dir / name, text);
    return run("execute-file " + name);
  }
  files::TempDir dir;
};

// A condition typed at the keyboard and aborted ends the run as aborted.
TEST(DirectiveArgument, AbortedReplyAbortsTheRun) {
  Editor ed;
  proc("q", "!if @\"Sure? \"\ninsert-string y\n!endif\ninsert-string after");
  ed.keys("M-^X");
  ed.type("q\r");
  EXPECT_EQ(ed.msg(), "Sure?");
  ed.keys("^G");
  EXPECT_EQ(cmdstatus, ABORT);
  EXPECT_EQ(exec_error, TRUE);
  ed.keys("SPC");
  EXPECT_EQ(ed.text(), "");
  // Answered, it runs.
  ed.keys("M-^X");
  ed.type("q\r");
  ed.type("TRUE\r");
  EXPECT_EQ(ed.text(), "yafter");
}

TEST_F(CommandFile, BufferGoesAfterSuccessAndStaysAfterFailure) {
  Editor ed;
  EXPECT_EQ(runfile("insert-string a\n", "good.cmd"), TRUE);
  EXPECT_EQ(bfind("good.cmd", FALSE, 0), nullptr);
  EXPECT_EQ(runfile("insert-string b\nno-such-command\n", "bad.cmd"), FALSE);
  Buffer* bp = bfind("bad.cmd", FALSE, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_TRUE(bp->modes & MD_VIEW);
  EXPECT_EQ(bp->nexec, 0);
  EXPECT_EQ(exec_error, TRUE);
}

TEST_F(CommandFile, StoredProcedureKeepsItsCommandLinesUnindented) {
  Editor ed;
  ASSERT_EQ(runfile("store-procedure p\n"
                    "  insert-string a\n"
                    "insert-string b\n"
                    "; a comment\n"
                    "\n"
                    "!if TRUE\n"
                    "\tinsert-string c\n"
                    "!endif\n"
                    "!endm\n"
                    "insert-string after\n"),
            TRUE);
  Buffer* bp = bfind("[p]", FALSE, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_TRUE(bp->flags & BF_INVISIBLE);
  EXPECT_EQ(Editor::text(bp), "insert-string a\ninsert-string b\n!if TRUE\ninsert-string c\n!endif");
  EXPECT_EQ(ed.text(), "after");
  // Named on a line it runs like a command.
  EXPECT_EQ(run("p"), TRUE);
  EXPECT_EQ(ed.text(), "afterabc");
}

TEST_F(CommandFile, NumberedMacros) {
  Editor ed;
  EXPECT_EQ(run("store-macro"), FALSE);
  EXPECT_STREQ(lastmesg, "No macro specified");
  for (const char* line : {"0 store-macro", "41 store-macro"}) {
    EXPECT_EQ(run(line), FALSE);
    EXPECT_STREQ(lastmesg, "Macro number out of range");
  }
  EXPECT_EQ(run("execute-macro-5"), FALSE);
  EXPECT_STREQ(lastmesg, "Macro not defined");
  ASSERT_EQ(runfile("5 store-macro\ninsert-string five\n!endm\n"), TRUE);
  Buffer* bp = bfind("[Macro 05]", FALSE, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_TRUE(bp->flags & BF_INVISIBLE);
  EXPECT_EQ(run("2 execute-macro-5"), TRUE);
  EXPECT_EQ(ed.text(), "fivefive");
  // Storing again replaces the old lines.
  ASSERT_EQ(runfile("5 store-macro\ninsert-string V\n!endm\n"), TRUE);
  EXPECT_EQ(Editor::text(bp), "insert-string V");
  // Its shifted function key runs it.
  ed.keys("S-FN5");
  EXPECT_EQ(ed.text(), "fivefiveV");
}

TEST_F(CommandFile, CountsRunUntilARunFails) {
  Editor ed;
  proc("p", "set %n &add %n 1\n!if &equ %n 2\nno-such-command\n!endif");
  struct Case {
    const char* line;
    const char* start;  // %n before
    int status;
    const char* runs;   // %n afterwards
  };
  const Case cases[] = {
      {"3 execute-procedure p", "0", FALSE, "2"},  // the second run fails
      {"3 run p", "2", TRUE, "5"},                 // no run fails
      {"0 execute-procedure p", "0", TRUE, "0"},   // a count of 0 runs nothing
      {"0 execute-buffer [p]", "0", TRUE, "0"},
      {"execute-procedure nosuch", "0", FALSE, "0"},
      {"execute-buffer nosuch", "0", ABORT, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    run(std::string("set %n ") + c.start);
    EXPECT_EQ(run(c.line), c.status);
    EXPECT_EQ(gtusr("n"), c.runs);
  }
  EXPECT_EQ(run("execute-procedure nosuch"), FALSE);
  EXPECT_STREQ(lastmesg, "No such procedure");
  EXPECT_EQ(bfind("nosuch", FALSE, 0), nullptr);
}

TEST_F(CommandFile, TheFileIsSearchedWithCmdAddedWhenItHasNoDot) {
  Editor ed;
  files::put(dir / "abc.cmd", "insert-string abc\n");
  files::put(dir / "a.b.cmd", "insert-string wrong\n");
  EXPECT_EQ(run("execute-file abc"), TRUE);
  EXPECT_EQ(ed.text(), "abc");
  // A name with a '.' is tried as it is, and only so; from a command line
  // without a message.
  EXPECT_EQ(run("execute-file a.b"), FALSE);
  EXPECT_STREQ(lastmesg, "");
  ed.keys("M-^S");
  ed.type("a.b\r");
  EXPECT_EQ(ed.msg(), "%No such file as a.b");
  ed.keys("M-^S");
  ed.type("nope\r");
  EXPECT_EQ(ed.msg(), "%No such file as nope.cmd");
  EXPECT_EQ(ed.text(), "abc");
  // The home directory is searched too.
  files::TempDir home;
  files::put(home / "inhome.cmd", "insert-string H\n");
  setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(run("source inhome"), TRUE);
  EXPECT_EQ(ed.text(), "abcH");
  // A file name longer than any file name is refused, not cut.
  EXPECT_EQ(run("execute-file " + std::string(5000, 'n')), FALSE);
  EXPECT_STREQ(lastmesg, "%File name too long");
}

// ---------------------------------------------------------------- no pulling the rug

// Each line, run from a procedure, tries to change a buffer that is running.
// It fails; the procedure's text and every position stay sound.
TEST(Executing, ABufferThatRunsCannotBeChanged) {
  files::TempDir dir;
  files::put(dir / "g.txt", "from g\n");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  Editor ed;
  const char* attempts[] = {
      "insert-string x",     "kill-to-end-of-line", "newline",       "set $line replaced",
      "delete-blank-lines",  "2 delete-next-character", "case-word-upper",
      "read-file g.txt",     "insert-file g.txt",   "store-procedure p",
      "narrow-to-region",    "fill-paragraph",
  };
  const std::string body = "select-buffer [p]\nset-mark\nnext-line\n";
  for (const char* attempt : attempts) {
    SCOPED_TRACE(attempt);
    Buffer* bp = proc("p", body + attempt + "\nselect-buffer main");
    const std::string before = Editor::text(bp);
    EXPECT_EQ(run("p"), FALSE);
    EXPECT_EQ(Editor::text(bp), before);
    EXPECT_FALSE(bp->flags & BF_NARROWED);
    EXPECT_EQ(bp->nexec, 0);
    EXPECT_EQ(check_positions(), "");
    EXPECT_EQ(run("select-buffer main"), TRUE);
    ASSERT_EQ(zotbuf(bp), TRUE);
  }
  // Deleting itself is refused as well.
  proc("q", "delete-buffer [q]");
  EXPECT_EQ(run("q"), FALSE);
  EXPECT_NE(bfind("[q]", FALSE, 0), nullptr);
  // Once the run is over the buffer is an ordinary one again.
  EXPECT_EQ(run("store-procedure q"), TRUE);
  EXPECT_EQ(mstore, TRUE);
}

TEST(Executing, TheRefusalIsSaidAtTheLine) {
  Editor ed;
  ed.set_text("end-of-file\ninsert-string x");
  EXPECT_EQ(run("execute-buffer main"), FALSE);
  EXPECT_EQ(ed.text(), "end-of-file\ninsert-string x");
  EXPECT_STREQ(lastmesg, "\n%Macro Failed in < main> at line 2: %Cannot change an executing buffer");
  exec_error = FALSE;  // the loop, waiting for a key, would pause for it after the next command
  // A command typed while it runs is refused too: the debugger waits in it.
  macbug = TRUE;
  ed.keys("M-^X");
  ed.type("execute-buffer main\r");
  EXPECT_EQ(ed.msg(), "<<<main:end-of-file>>>");
  ed.keys("c");
  ed.type("insert-string typed\r");
  EXPECT_EQ(ed.text(), "end-of-file\ninsert-string x");
  ed.keys("^G");
  macbug = FALSE;
}

TEST(StoreMode, EndsWhenItsTargetIsDeletedOrRunning) {
  Editor ed;
  // Begun at the keyboard, store mode waits for the next run.
  EXPECT_EQ(run("store-procedure q"), TRUE);
  Buffer* q = bstore;
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(run("delete-buffer [q]"), TRUE);
  EXPECT_EQ(mstore, FALSE);
  EXPECT_EQ(bstore, nullptr);
  proc("p", "insert-string ran");
  EXPECT_EQ(run("p"), TRUE);
  EXPECT_EQ(ed.text(), "ran");
  // Storing a run's own lines into itself would never end.
  EXPECT_EQ(run("store-procedure p"), TRUE);
  proc("p", "insert-string again");
  EXPECT_EQ(run("p"), FALSE);
  EXPECT_STREQ(lastmesg, "\n%Cannot change an executing buffer in < [p]> at line 1");
  EXPECT_EQ(mstore, FALSE);
  EXPECT_EQ(Editor::text(bfind("[p]", FALSE, 0)), "insert-string again");
}

// ---------------------------------------------------------------- runaway runs

TEST(Runaway, SelfCallingProcedureStopsAtTheDepthLimit) {
  Editor ed;
  proc("p", "insert-string x\np");
  EXPECT_NE(run("p"), TRUE);
  EXPECT_STREQ(lastmesg, "%Nesting too deep");
  const std::string t = ed.text();
  EXPECT_LE(t.size(), static_cast<std::size_t>(MAXNEST));
  EXPECT_EQ(t.find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(bfind("[p]", FALSE, 0)->nexec, 0);
  // Everything works again afterwards.
  EXPECT_EQ(run("set %r &add 1 1"), TRUE);
  EXPECT_EQ(gtusr("r"), "2");
}

// A hook whose command sets the same hook off again: the command was
// called straight from the hook, so only the nesting limit can stop it.
TEST(Runaway, HookThatSetsItselfOffStopsAtTheDepthLimit) {
  Editor ed;
  ASSERT_NE(bfind("other", TRUE, 0), nullptr);
  EXPECT_EQ(run("set $bufhook next-buffer"), TRUE);
  ed.keys("^X x");
  EXPECT_STREQ(lastmesg, "%Nesting too deep");
  EXPECT_EQ(run("set $bufhook nop"), TRUE);
  ed.keys("^X x");
  EXPECT_EQ(ed.msg(), "");
  ed.type("ok");
  EXPECT_EQ(ed.text().substr(0, 2), "ok");
}

TEST(Runaway, EndlessLoopStopsAtTheAbortKey) {
  Editor ed;
  proc("p", "!while TRUE\n  set %n &add %n 1\n!endwhile");
  // The abort key is typed while the loop runs.
  ed.keys("M-^E");
  ed.type("p\r\x07");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_GT(asc_int(gtusr("n")), 0);
  EXPECT_EQ(bfind("[p]", FALSE, 0)->nexec, 0);
  EXPECT_EQ(exec_error, FALSE);  // no failure to report
  ed.type("ok");
  EXPECT_EQ(ed.text(), "ok");
}

// ---------------------------------------------------------------- failures and hooks

TEST(Failure, PointsAtTheLineAndWaitsForAKey) {
  Editor ed;
  Buffer* p = proc("p", "insert-string a\ninsert-string b\nno-such-command\ninsert-string c");
  // [p] shown in a second window, its point elsewhere.
  ed.keys("^X2 ^XB");
  ed.type("[p]\r");
  ed.keys("^XO");
  ed.keys("M-^E");
  ed.type("p\r");
  EXPECT_STREQ(lastmesg, "\n--- Press any key to Continue ---");
  EXPECT_EQ(ed.text(), "ab");
  Window* shown = wheadp;
  ASSERT_EQ(shown->buffer, p);
  EXPECT_EQ(shown->dotline, lforw(lforw(lforw(p->header))));
  EXPECT_EQ(shown->dotoff, 0);
  ed.keys("x");  // the key that continues is not a command
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(exec_error, FALSE);
}

// The report names the procedure and the line, then says why the line
// failed: what its command said, the refusal to change a running buffer
// (not the insert's failure after it), or the report of the run it started.
struct WhyCase {
  const char* name;
  const char* p;     // the procedure [p], which is run
  const char* q;     // [q], or null
  const char* main;  // the text of main
  const char* report;
};

void PrintTo(const WhyCase& c, std::ostream* os) { *os << c.name; }

class FailureWhy : public ::testing::TestWithParam<WhyCase> {};

TEST_P(FailureWhy, ReportNamesTheLineAndWhy) {
  const WhyCase& c = GetParam();
  Editor ed;
  ed.set_text(c.main);
  proc("p", c.p);
  if (c.q) proc("q", c.q);
  EXPECT_EQ(run("p"), FALSE);
  EXPECT_EQ(std::string(lastmesg), c.report);
  EXPECT_EQ(exec_error, TRUE);
  exec_error = FALSE;
}

INSTANTIATE_TEST_SUITE_P(
    Failure, FailureWhy,
    ::testing::Values(
        WhyCase{"unknown_command", "insert-string a\n; two\nno-such-command", nullptr, "",
                "\n%Macro Failed in < [p]> at line 3: [No such function]"},
        WhyCase{"silent_failure", "insert-string a\n9 forward-character", nullptr, "",
                "\n%Macro Failed in < [p]> at line 2"},
        WhyCase{"own_buffer", "select-buffer main\nexecute-buffer main", nullptr, "end-of-file\ninsert-string x",
                "\n%Macro Failed in < [p]> at line 2: %Macro Failed in < main> at line 2: "
                "%Cannot change an executing buffer"},
        WhyCase{"nested", "insert-string a\nq", "insert-string b\nno-such-command", "",
                "\n%Macro Failed in < [p]> at line 2: %Macro Failed in < [q]> at line 2: [No such function]"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Hooks, RunProcedures) {
  Editor ed;
  proc("entered", "set %e &add %e 1");
  proc("each", "set %c &add %c 1");
  EXPECT_EQ(run("set $bufhook entered"), TRUE);
  EXPECT_EQ(gtenv("bufhook"), "[entered]");
  ed.keys("^XB");
  ed.type("other\r");
  EXPECT_EQ(gtusr("e"), "1");
  EXPECT_EQ(run("set $cmdhook each"), TRUE);
  ed.keys("^F ^B ^F");
  EXPECT_EQ(asc_int(gtusr("c")), 3);
  // A hook whose procedure goes away runs nothing.
  EXPECT_EQ(run("delete-buffer [each]"), TRUE);
  EXPECT_EQ(gtenv("cmdhook"), "nop");
  ed.keys("^F");
}

// ---------------------------------------------------------------- the debugger

class Debugger : public ::testing::Test {
 protected:
  void SetUp() override {
    proc("inner", "insert-string b\ninsert-string B");
    proc("outer", "insert-string a\ninner\n  insert-string c");
    macbug = TRUE;
    ed.keys("M-^E");
    ed.type("outer\r");
  }
  void TearDown() override { macbug = FALSE; }
  Editor ed;
};

TEST_F(Debugger, StopsAtEachLineAndStepsOverCalls) {
  EXPECT_EQ(ed.msg(), "<<<[outer]:insert-string a>>>");
  ed.keys("SPC");
  EXPECT_EQ(ed.msg(), "<<<[outer]:inner>>>");
  EXPECT_EQ(ed.text(), "a");
  ed.keys("s");  // the procedure runs without stops
  EXPECT_EQ(ed.msg(), "<<<[outer]:insert-string c>>>");
  EXPECT_EQ(ed.text(), "abB");
  EXPECT_EQ(macbug, TRUE);
  ed.keys("SPC");
  EXPECT_EQ(ed.text(), "abBc");
}

TEST_F(Debugger, KeysThatDoNotRunTheLine) {
  ed.keys("?");
  EXPECT_EQ(ed.msg(), "(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop debug");
  ed.keys("q");  // no such answer: the bell, and the line again
  EXPECT_EQ(fake::counters().bells, 1);
  EXPECT_EQ(ed.msg(), "<<<[outer]:insert-string a>>>");
  ed.keys("e");
  ed.type("&add 2 3\r");
  EXPECT_EQ(ed.msg(), " = [5]");
  ed.keys("z");
  EXPECT_EQ(ed.msg(), "<<<[outer]:insert-string a>>>");
  ed.keys("t");
  ed.type("&len $line\r");
  EXPECT_EQ(ed.msg(), "<<<[=0][outer]:insert-string a>>>");
  ed.keys("c");
  ed.type("insert-string Z\r");
  EXPECT_EQ(ed.msg(), "<<<[=1][outer]:insert-string a>>>");
  EXPECT_EQ(ed.text(), "Z");
  EXPECT_EQ(gtenv("status"), "TRUE");
  ed.keys("ESC");  // the meta key: the debugger goes off, the run goes on
  EXPECT_EQ(macbug, FALSE);
  EXPECT_EQ(ed.text(), "ZabBc");
}

TEST_F(Debugger, AbortKeyEndsTheRun) {
  ed.keys("SPC ^G");
  EXPECT_STREQ(lastmesg, "\n--- Press any key to Continue ---");
  ed.keys("SPC");
  EXPECT_EQ(ed.text(), "a");
  EXPECT_EQ(bfind("[outer]", FALSE, 0)->nexec, 0);
}

TEST(DebuggerLines, LongLinesAndPercentSignsShowAsTheyAre) {
  Editor ed(24, 40);
  proc("p", "write-message \"100% " + std::string(200, 'w') + "\"");
  macbug = TRUE;
  ed.keys("M-^E");
  ed.type("p\r");
  EXPECT_EQ(ed.msg(), ("<<<[p]:write-message \"100% " + std::string(200, 'w')).substr(0, 39));
  ed.keys("SPC");
  macbug = FALSE;
}

}  // namespace
