// Shell commands and filters with real commands: what reaches the buffers
// and the message line, the terminal handed over and taken back, and the
// files of the current directory left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "buffer.h"
#include "crypt.h"
#include "display.h"
#include "editor.h"
#include "exec.h"
#include "fake_term.h"
#include "fileio.h"
#include "files_fixture.h"
#include "invariants.h"
#include "main.h"
#include "shell.h"

namespace {

using files::get;
using files::listdir;
using files::put;

// Each test runs in a directory of its own, with the commands' private
// directories made in another, so that both can be looked at.
class Shell : public ::testing::Test {
 protected:
  // The working directory and TMPDIR belong to the whole process, so both are set again for every
  // test before its body builds an Editor. A test may therefore point TMPDIR elsewhere without
  // upsetting the next one.
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "cwd").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0755), 0);
    ASSERT_EQ(chdir((dir / "cwd").c_str()), 0);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  }

  // A command with its prompt's key and the reply.
  static void run(Editor& ed, const char* key, const std::string& cmd) {
    // keys() takes key names such as ^X@ or RET, while type() sends the characters themselves. The
    // command must go through type() so that its own characters are not read as key names; the
    // final "\r" answers the prompt.
    ed.keys(key);
    ed.type(cmd + "\r");
  }

  files::TempDir dir;
};

Buffer* buffer(const char* name) { return bfind(name, FALSE, 0); }

int windows() {
  int n = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) ++n;
  return n;
}

// ---------------------------------------------------------------- pipe-command

TEST_F(Shell, PipeCommandShowsTheOutputInAViewBuffer) {
  Editor ed;
  ed.set_text("mine");
  run(ed, "^X@", "seq 3");
  Buffer* out = buffer("command");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(curbp, out) << "the current window shows the output";
  EXPECT_EQ(Editor::text(out), "1\n2\n3");
  EXPECT_TRUE(out->modes & MD_VIEW);
  EXPECT_STREQ(out->fname, "") << "nothing can save it over a file";
  EXPECT_EQ(windows(), 2);
  EXPECT_EQ(ed.msg(), "[Read 3 lines]");
  EXPECT_EQ(ed.row(0), "1");
  EXPECT_EQ(fake::counters().suspended, 1);
  EXPECT_EQ(fake::counters().resumed, 1);

  // Again, from the output's own window: the same buffer, filled afresh.
  run(ed, "^X@", "echo again");
  // The pointers are compared, not just the names: the second run must refill the same Buffer, and
  // its window is reused, so the count stays at 2.
  EXPECT_EQ(buffer("command"), out);
  EXPECT_EQ(curbp, out);
  EXPECT_EQ(Editor::text(out), "again");
  EXPECT_EQ(windows(), 2);
  EXPECT_EQ(Editor::text(buffer("main")), "mine");
  EXPECT_EQ(check_positions(), "");
  EXPECT_EQ(listdir(dir / "tmp"), std::set<std::string>{}) << "the private directory is gone";
}

TEST_F(Shell, PipeCommandRunsTheTextAsTyped) {
  Editor ed;
  // Quotes, a pipe, a list and a redirection of its own: nothing is added.
  run(ed, "^X@", "printf '%s\\n' 'a  b' | tr a A; echo x > own; cat own");
  // printf gives "a  b", tr makes it "A  b", the redirected echo adds nothing, and cat prints the
  // x. The two spaces survive only if the quotes reach the shell untouched.
  EXPECT_EQ(Editor::text(buffer("command")), "A  b\nx");
  EXPECT_EQ(get(dir / "cwd/own"), "x\n");
}

TEST_F(Shell, PipeCommandShowsAFailingCommandsOutputAndStatus) {
  Editor ed;
  run(ed, "^X@", "echo out; echo err >&2; exit 3");
  // Standard error lands in the buffer together with standard output, in the order written. Below,
  // 127 is the shell's own status for a command it cannot find, and only "not found" is looked for
  // because shells word the rest differently.
  EXPECT_EQ(Editor::text(buffer("command")), "out\nerr");
  EXPECT_EQ(ed.msg(), "[Exit status 3]");
  run(ed, "^X@", "no-such-command-here");
  EXPECT_NE(Editor::text(buffer("command")).find("not found"), std::string::npos);
  EXPECT_EQ(ed.msg(), "[Exit status 127]");
}

TEST_F(Shell, OutputBufferFromAnotherWindow) {
  Editor ed;
  run(ed, "^X@", "echo one");
  ed.keys("^XO");  // back to the other window
  ASSERT_STREQ(curbp->bname, "main");
  run(ed, "^X@", "echo two");
  EXPECT_STREQ(curbp->bname, "command") << "its window becomes current";
  EXPECT_EQ(windows(), 2);
  EXPECT_EQ(ed.text(), "two");
}

TEST_F(Shell, NamesInTheCurrentDirectoryAreNeverTouched) {
  // Each file holds its own name as its content, so the loop at the end can compare every file
  // with f and notice a file that was overwritten as well as one that was removed.
  for (const char* f : {"command", "fltinp", "fltout"}) put(dir / ("cwd/" + std::string(f)), f);
  Editor ed;
  // A buffer of the user's named "command", visited from the file.
  ed.keys("^X^F");
  ed.type("command\r");
  ASSERT_STREQ(curbp->bname, "command");
  ed.type("edited ");
  ed.keys("^XB");
  ed.type("main\r");
  ed.set_text("b\na");

  run(ed, "^X@", "echo out");
  EXPECT_STREQ(curbp->bname, "command0") << "the output gets a name of its own";
  EXPECT_EQ(ed.text(), "out");
  ed.keys("^XO");
  run(ed, "^X#", "sort");
  EXPECT_EQ(ed.text(), "a\nb");

  // The seven typed characters stand before the file's text in the buffer only. The buffer must
  // still be marked changed and the file on disk must still read "command", so the output was
  // neither put in this buffer nor saved through it.
  EXPECT_EQ(Editor::text(buffer("command")), "edited command");
  EXPECT_TRUE(buffer("command")->flags & BF_CHANGED);
  for (const char* f : {"command", "fltinp", "fltout"}) EXPECT_EQ(get(dir / ("cwd/" + std::string(f))), f);
  EXPECT_EQ(listdir(dir / "cwd"), (std::set<std::string>{"command", "fltinp", "fltout"}));
}

TEST_F(Shell, UnwritableCurrentDirectory) {
  // Mode 0555 lets the directory be entered and read but not written. TMPDIR still names a
  // writable place, so both commands can work as long as they need no file in the current
  // directory.
  ASSERT_EQ(chmod((dir / "cwd").c_str(), 0555), 0);
  Editor ed;
  ed.set_text("2\n1");
  run(ed, "^X#", "sort");
  EXPECT_EQ(ed.text(), "1\n2");
  run(ed, "^X@", "echo fine");
  EXPECT_EQ(ed.text(), "fine");
}

TEST_F(Shell, TmpdirThatCannotHoldADirectoryIsPassedOver) {
  // This path is never created, so no directory can be made under it. It replaces the value from
  // SetUp() before the Editor is built, and the sorted result shows that the filter found another
  // place to work.
  setenv("TMPDIR", (dir / "missing").c_str(), 1);
  Editor ed;
  ed.set_text("b\na");
  run(ed, "^X#", "sort");
  EXPECT_EQ(ed.text(), "a\nb");
}

// ---------------------------------------------------------------- filter-buffer

struct FilterCase {
  const char* name;
  const char* text;   // the buffer's text, '\n' between lines
  int line;           // the point's line before
  const char* cmd;
  const char* want;
  int wantline;       // the point's line after
  const char* msg;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case's name in a
// failure; without it the struct would appear as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Shell already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Filter : public Shell, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, ReplacesTheTextAndKeepsThePointLine) {
  const FilterCase& c = GetParam();
  Editor ed;
  ed.set_text(c.text);
  bytecopy(curbp->fname, "/some/file", NFILEN - 1);
  // The point is asked for at offset 1, so the offset of 0 expected below shows that a successful
  // filter moves it to the start of its line and does not merely leave it alone.
  at(c.line, 1);
  run(ed, "^X#", c.cmd);
  EXPECT_EQ(ed.text(), c.want);
  EXPECT_EQ(ed.line(), c.wantline);
  EXPECT_EQ(ed.offset(), 0);
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  EXPECT_STREQ(curbp->fname, "/some/file");
  EXPECT_EQ(ed.msg(), c.msg);
  EXPECT_EQ(check_positions(), "");
}

// Line counts follow the output's newlines, and an unfinished last line counts too: "p\nq" reads
// as 2 lines. The text "\n\nx\n" is four lines, the last one empty, which is why cat reports 4.
// The message uses the singular for 0 as well as for 1.
INSTANTIATE_TEST_SUITE_P(
    Shell, Filter,
    ::testing::Values(
        FilterCase{"sort", "b\na", 1, "sort", "a\nb", 1, "[Read 2 lines]"},
        FilterCase{"sort_uniq", "b\na\nb\nc", 3, "sort | uniq", "a\nb\nc", 3, "[Read 3 lines]"},
        FilterCase{"input_ignored", "x", 1, "seq 3", "1\n2\n3", 1, "[Read 3 lines]"},
        FilterCase{"shorter", "1\n2\n3\n4\n5", 5, "head -n 2", "1\n2", 2, "[Read 2 lines]"},
        FilterCase{"to_nothing", "a\nb", 2, "cat >/dev/null", "", 1, "[Read 0 line]"},
        FilterCase{"from_nothing", "", 1, "echo new", "new", 1, "[Read 1 line]"},
        FilterCase{"empty_lines", "\n\nx\n", 2, "cat", "\n\nx\n", 2, "[Read 4 lines]"},
        FilterCase{"no_final_newline", "a", 1, "printf 'p\\nq'", "p\nq", 1, "[Read 2 lines]"},
        // The output's bytes are kept: a CR is text here as in a file.
        FilterCase{"carriage_returns", "a", 1, "printf 'x\\r\\ny\\r\\n'", "x\r\ny\r", 1, "[Read 2 lines]"},
        FilterCase{"high_bytes", "caf\xc3\xa9", 1, "cat", "caf\xc3\xa9", 1, "[Read 1 line]"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Shell, FilterKeepsTheTextOfAFailingCommand) {
  struct Case {
    const char* cmd;
    const char* msg;
  };
  // Only the first line of standard error joins the status, so "more" is not shown. Sending
  // standard error to /dev/null silences the shell's own complaint and leaves the bare 127. A
  // shell killed by a signal is reported as 128 plus its number: 128 + 9 = 137.
  const Case cases[] = {
      {"false", "[Exit status 1]"},
      {"echo half; exit 4", "[Exit status 4]"},
      {"echo why >&2; echo more >&2; exit 2", "[Exit status 2] why"},
      {"exec 2>/dev/null; no-such-command-here", "[Exit status 127]"},
      {"kill -KILL $$", "[Exit status 137]"},
  };
  Editor ed;
  ed.set_text("keep\nthis");
  at(2, 3);
  curbp->flags &= ~BF_CHANGED;
  // One buffer goes through all the cases without being set up again, so text, point and change
  // flag must survive each failure for the next case to pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    run(ed, "^X#", c.cmd);
    EXPECT_EQ(ed.text(), "keep\nthis");
    EXPECT_EQ(ed.line(), 2);
    EXPECT_EQ(ed.offset(), 3);
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(ed.msg(), c.msg);
  }
  EXPECT_EQ(listdir(dir / "tmp"), std::set<std::string>{});
}

TEST_F(Shell, FilterOfANarrowedBufferKeepsTheHiddenText) {
  Editor ed;
  ed.set_text("top\nc\nb\na\nbottom");
  at(2, 0);
  ed.keys("M-.");
  at(5, 0);
  ed.keys("^X<");
  ASSERT_EQ(ed.text(), "c\nb\na");
  run(ed, "^X#", "sort");
  EXPECT_EQ(ed.text(), "a\nb\nc");
  ed.keys("^X>");
  EXPECT_EQ(ed.text(), "top\na\nb\nc\nbottom");
}

TEST_F(Shell, FilterPassesPlainTextOfACryptBuffer) {
  Editor ed;
  ed.set_text("abc");
  curbp->modes |= MD_CRYPT;
  ASSERT_TRUE(storekey(curbp, "secret"));
  // Enciphered text in or out would not come back as these letters.
  run(ed, "^X#", "tr a-z A-Z");
  EXPECT_EQ(ed.text(), "ABC");
  EXPECT_TRUE(curbp->modes & MD_CRYPT);
  EXPECT_EQ(cryptflag, FALSE);
}

TEST_F(Shell, EveryWindowOnTheBufferKeepsItsPlace) {
  Editor ed;
  std::string text;
  for (int i = 60; i > 0; --i) text += std::to_string(i) + (i > 1 ? "\n" : "");
  ed.set_text(text);
  ed.keys("^X2");
  Window* other = curwp;
  at(50, 1);
  ed.keys("M-.");
  other->topline = nth(45);
  ed.keys("^XO");
  curwp->topline = nth(21);
  at(30, 1);
  run(ed, "^X#", "sort -n");
  EXPECT_EQ(ed.line(), 30);
  EXPECT_EQ(ed.row(curwp->toprow), "21") << "the view stays where it was";
  // nth() is called again after the filter, so these pointers are compared with the lines now in
  // the buffer. A window still pointing at a replaced line would fail here.
  EXPECT_EQ(other->dotline, nth(50));
  EXPECT_EQ(other->topline, nth(45));
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Shell, FilterOfAnEmptyBufferShowsTheNewTextFromItsStart) {
  Editor ed;
  // The header linked to itself means the buffer has no lines at all, so the window has no earlier
  // line number to keep.
  ASSERT_EQ(lforw(curbp->header), curbp->header);
  run(ed, "^X#", "seq 50");
  EXPECT_EQ(ed.line(), 1);
  EXPECT_EQ(ed.row(0), "1");
}

TEST_F(Shell, AbortedFilterLeavesTheTextAsItWas) {
  // The abort key, typed while the filter runs, stops it; the output is
  // then not taken. (A hang-up stops it as well, and then saves and ends
  // the editor.)
  Editor ed;
  ed.set_text("keep");
  curbp->flags &= ~BF_CHANGED;
  // Enough output that the stop is seen while it is taken in.
  ed.keys("^X#");
  // The return and the abort key go in one call, so the abort is already waiting when the filter
  // starts. run() would return only after the command was over.
  ed.type("seq 100000\r\x07");
  EXPECT_EQ(ed.text(), "keep");
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Shell, FilterRefusesAViewBuffer) {
  Editor ed;
  ed.set_text("x");
  curbp->modes |= MD_VIEW;
  ed.keys("^X#");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  EXPECT_EQ(fake::counters().suspended, 0);
}

TEST_F(Shell, BigOutputAndInputDoNotStall) {
  Editor ed;
  run(ed, "^X@", "seq 200000");
  EXPECT_EQ(ed.msg(), "[Read 200000 lines]");
  // The output buffer is in view mode, where a filter is refused, so the other window has to be
  // current first.
  ed.keys("^XO");
  run(ed, "^X#", "seq 100000");
  run(ed, "^X#", "sort -rn");
  EXPECT_EQ(ed.msg(), "[Read 100000 lines]");
  // "100000\n99999" is 6 + 1 + 5 = 12 characters, enough to show reverse numeric order without
  // comparing the whole text.
  EXPECT_EQ(ed.text().substr(0, 12), "100000\n99999");
}

// ---------------------------------------------------------------- shell-command

TEST_F(Shell, ShellCommandWaitsForAKeyAndDropsIt) {
  Editor ed;
  ed.set_text("text\nmore");
  run(ed, "^X!", "echo > ran");
  EXPECT_EQ(ed.msg(), "[End]");
  EXPECT_TRUE(files::exists(dir / "cwd/ran"));
  // Resetting here leaves out the screen work of the command itself, so the clears counted below
  // come from the key that ends the pause.
  fake::reset_counters();
  ed.keys("x");
  EXPECT_EQ(ed.text(), "text\nmore") << "the key ends the pause, nothing more";
  EXPECT_GT(fake::counters().clears, 0) << "the screen is painted afresh";
  EXPECT_EQ(ed.row(0), "text");
  EXPECT_EQ(ed.msg(), "");

  // A function key (next-line) or a mouse key (a click on the second line)
  // is dropped whole.
  run(ed, "^X$", "true");
  ed.keys("FNN");
  run(ed, "^X!", "true");
  // The length is given because the sequence begins with a zero byte, which would otherwise end
  // the string at once. The literal is split before "a" because that letter is also a hexadecimal
  // digit and would be taken into \x01.
  fake::push_bytes(std::string("\0\x10\x03\x01" "a", 5));
  ed.idle();
  EXPECT_EQ(ed.line(), 1);
  EXPECT_EQ(ed.offset(), 0);
  EXPECT_EQ(ed.text(), "text\nmore");
}

TEST_F(Shell, ShellCommandSaysAFailingStatus) {
  Editor ed;
  run(ed, "^X!", "exit 5");
  ed.keys("x");
  EXPECT_EQ(ed.msg(), "[Exit status 5]");
}

TEST_F(Shell, ShellCommandFromACommandLineDoesNotWait) {
  Editor ed;
  run(ed, "M-^X", "shell-command \"echo > ran\"");
  EXPECT_TRUE(files::exists(dir / "cwd/ran"));
  // With no pause to swallow it, this first key is ordinary text and reaches the buffer.
  ed.type("x");
  EXPECT_EQ(ed.text(), "x");
}

TEST_F(Shell, InteractiveShellRunsShell) {
  const std::string script = dir / "myshell";
  // The script writes the path it was started by, so the file proves that the program named in
  // SHELL ran, and in the current directory.
  put(script, "#!/bin/sh\necho \"$0\" > started\n");
  chmod(script.c_str(), 0755);
  setenv("SHELL", script.c_str(), 1);
  Editor ed;
  ed.set_text("x");
  ed.keys("^XC");
  EXPECT_EQ(get(dir / "cwd/started"), script + "\n");
  EXPECT_EQ(ed.row(0), "x");
  EXPECT_EQ(fake::counters().resumed, 1);
}

TEST_F(Shell, EmptyOrAbortedReplyRunsNothing) {
  Editor ed;
  for (const char* key : {"^X!", "^X@", "^X#", "^X$"}) {
    SCOPED_TRACE(key);
    ed.keys(key);
    ed.keys("RET");
    ed.keys(key);
    ed.keys("^G");
  }
  EXPECT_EQ(fake::counters().suspended, 0);
  EXPECT_EQ(windows(), 1);
}

TEST_F(Shell, RestrictedModeRefusesAllFive) {
  Editor ed;
  restflag = TRUE;
  for (const char* key : {"^XC", "^X!", "^X$", "^X@", "^X#"}) {
    SCOPED_TRACE(key);
    ed.keys("^L");
    ed.keys(key);
    EXPECT_EQ(ed.msg(), "[That command is RESTRICTED]");
  }
  // restflag is a global that outlives this Editor; left set, it would make later tests in the
  // same process refuse their commands.
  restflag = FALSE;
  EXPECT_EQ(fake::counters().suspended, 0);
}

// ---------------------------------------------------------------- the terminal taken back

// The terminal resized while a command had it: the editor takes the new
// size when it takes the terminal back, without a resize of its own. The
// keys of the command, and the key that ends its pause.
class ResizedAway : public Shell, public ::testing::WithParamInterface<const char*> {};

TEST_P(ResizedAway, TheNewSizeIsTaken) {
  setenv("SHELL", "/bin/true", 1);
  Editor ed;
  ed.set_text("kept");
  fake::resize_away(30, 100);
  ed.keys(GetParam());
  // Rows count from 0, so 30 rows make 29 the last one. The mode line, which starts with "=", sits
  // just above the message line, on row 28.
  EXPECT_EQ(term.max_last_row, 29);
  EXPECT_EQ(term.cols, 100);
  EXPECT_EQ(ed.row(0), "kept");
  EXPECT_TRUE(fake::row(28).starts_with("=")) << fake::row(28);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// Only ^X! pauses, so only its keys end with an extra x. The cases are named i, c and f by their
// index into "icf".
INSTANTIATE_TEST_SUITE_P(Shell, ResizedAway,
                         ::testing::Values("^XC", "^X! t r u e RET x", "^X# c a t RET"),
                         [](const auto& p) { return std::string(1, "icf"[p.index]); });

TEST_F(Shell, SuspendStopsTheJobAndTakesTheTerminalBack) {
  Editor ed;
  ed.set_text("kept");
  fake::reset_counters();
  fake::resize_away(20, 60);
  ed.keys("M-X");
  ed.type("suspend-orvane\r");
  const fake::Counters n = fake::counters();
  EXPECT_EQ(n.stops, 1);
  EXPECT_EQ(n.suspended, 1) << "the terminal given back first";
  EXPECT_EQ(n.resumed, 1);
  EXPECT_EQ(term.cols, 60) << "the size read again";
  EXPECT_EQ(ed.row(0), "kept");
  EXPECT_TRUE(fake::row(18).starts_with("=")) << fake::row(18);
  EXPECT_EQ(ed.msg(), "");
}

struct SuspendRefusal {
  const char* name;
  bool restricted;
  bool jobcontrol;
  const char* msg;
};

void PrintTo(const SuspendRefusal& c, std::ostream* os) { *os << c.name; }

class SuspendRefused : public ::testing::TestWithParam<SuspendRefusal> {};

TEST_P(SuspendRefused, StopsNothing) {
  const SuspendRefusal& c = GetParam();
  Editor ed;
  restflag = c.restricted;
  fake::set_jobcontrol(c.jobcontrol);
  fake::reset_counters();
  ed.keys("M-X");
  ed.type("suspend-orvane\r");
  EXPECT_EQ(ed.msg(), c.msg);
  // The two refusals differ in sound: the restricted one rings the bell once, the lack of job
  // control only leaves its message.
  EXPECT_EQ(fake::counters().bells, c.restricted ? 1 : 0);
  EXPECT_EQ(fake::counters().stops, 0);
  EXPECT_EQ(fake::counters().suspended, 0);
  restflag = FALSE;
}

constexpr SuspendRefusal refusals[] = {
    {"restricted", true, true, "[That command is RESTRICTED]"},
    {"no_job_control", false, false, "[Cannot suspend: no job control]"},
};

INSTANTIATE_TEST_SUITE_P(Shell, SuspendRefused, ::testing::ValuesIn(refusals),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Shell, TerminalThatCannotBeTakenBackEndsTheEditor) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The statement runs in a child process, since the editor is expected to exit with status 1. The
  // pattern is matched against the child's standard error only, so standard output is joined to it
  // first and the message is found on either stream.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Editor ed;
        fake::fail_resume(true);
        run(ed, "^X!", "true");
      },
      ::testing::ExitedWithCode(1), "Error reopening terminal device");
}

}  // namespace
