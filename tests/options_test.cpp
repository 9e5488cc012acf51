// The command line: the options, the buffers made for the files named, the
// start-up files and where they are looked for, and what runs after them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "buffer.h"
#include "crypt.h"
#include "display.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "file.h"
#include "files_fixture.h"
#include "main.h"
#include "options.h"
#include "search.h"

namespace {

// A working directory with files, and a home directory of its own.
class Invocation : public ::testing::Test {
 protected:
  // Runs before each test body, so the directory and the environment are in place before an Editor
  // is built and looks for its start-up file. Both belong to the whole process and are not put
  // back afterwards; the next test's SetUp sets these again. Unsetting XDG_CONFIG_HOME keeps the
  // tester's own configuration out.
  void SetUp() override {
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    files::put(dir / "a.txt", "alpha\nbeta\ngamma\n");
    files::put(dir / "b.txt", "bee\n");
    std::string many;
    // Twenty lines, so that a goto such as +12 lands inside the text.
    for (int i = 1; i <= 20; ++i) many += "line " + std::to_string(i) + "\n";
    files::put(dir / "long.txt", many);
  }
  // A start-up file of the user's.
  void rc(const std::string& text) const { files::put(home / ".orvanerc", text); }
  // As members of the fixture both directories outlive the Editor, which is a local of the test
  // body.
  files::TempDir dir;
  files::TempDir home;
};

// One command line and the state it must leave. Lines count from 1 as on the command line, but
// offset counts from 0, so -p5 is expected as offset 4.
struct ArgCase {
  const char* name;
  std::vector<std::string> args;
  const char* buffer;   // current afterwards
  long line;            // point line, 0: not looked at
  int offset;
  const char* message;  // the message line
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// bytes of the struct.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

// Invocation already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Arguments : public Invocation, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(Arguments, PointAndMessage) {
  const ArgCase& c = GetParam();
  Editor ed(24, 80, c.args);
  EXPECT_STREQ(curbp->bname, c.buffer);
  if (c.line) {
    EXPECT_EQ(ed.line(), c.line);
    EXPECT_EQ(ed.offset(), c.offset);
  }
  EXPECT_EQ(ed.msg(), c.message);
  // Holds for the bad arguments too: a bogus goto or an unknown variable gives a message but does
  // not count as a failed command.
  EXPECT_EQ(exec_error, FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Arguments,
    ::testing::Values(
        ArgCase{"none", {}, "main", 1, 0, ""},
        ArgCase{"first_file_shown", {"a.txt", "b.txt"}, "a.txt", 1, 0, "[Read 3 lines]"},
        ArgCase{"goto_line_and_position", {"+12", "-p5", "long.txt"}, "long.txt", 12, 4, "[Read 20 lines]"},
        ArgCase{"goto_upper_case", {"-G3", "a.txt"}, "a.txt", 3, 0, "[Read 3 lines]"},
        ArgCase{"position_alone_is_on_line_1", {"-p3", "a.txt"}, "a.txt", 1, 2, "[Read 3 lines]"},
        ArgCase{"goto_junk", {"-gjunk", "a.txt"}, "a.txt", 1, 0, "[Bogus goto argument]"},
        ArgCase{"goto_past_the_end", {"-g99", "a.txt"}, "a.txt", 4, 0, "[Read 3 lines]"},
        ArgCase{"position_past_the_line", {"-g2", "-p99", "a.txt"}, "a.txt", 0, 0, "[Bogus goto argument]"},
        ArgCase{"search", {"-sgam", "a.txt"}, "a.txt", 3, 3, "[Read 3 lines]"},
        ArgCase{"search_and_goto", {"-sgam", "-g3", "a.txt"}, "a.txt", 1, 0,
                "[Can not search and goto at the same time!]"},
        ArgCase{"set_variable", {"-i$fillcol", "60", "a.txt"}, "a.txt", 1, 0, "[Read 3 lines]"},
        // The name that is no variable's leaves the next argument a file.
        ArgCase{"unknown_variable", {"-i$nosuch", "a.txt"}, "a.txt", 1, 0, "%No such variable as '$nosuch'"},
        ArgCase{"unknown_options", {"-z", "--nonsense", "a.txt"}, "a.txt", 1, 0, "[Read 3 lines]"},
        ArgCase{"file_name_too_long", {std::string(100000, 'n'), "a.txt"}, "a.txt", 1, 0,
                "%File name too long"},
        ArgCase{"missing_file", {"new.txt"}, "new.txt", 1, 0, "[New file]"},
        // Standing alone, -g and -p take a number that follows, -s anything.
        ArgCase{"goto_alone", {"-g", "12", "long.txt"}, "long.txt", 12, 0, "[Read 20 lines]"},
        ArgCase{"goto_and_position_alone", {"-G", "2", "-p", "3", "long.txt"}, "long.txt", 2, 2,
                "[Read 20 lines]"},
        ArgCase{"search_alone", {"-s", "gam", "a.txt"}, "a.txt", 3, 3, "[Read 3 lines]"},
        ArgCase{"search_alone_takes_a_dash", {"-s", "-x", "a.txt"}, "a.txt", 1, 0, "Not found"},
        // What follows is no number: it stays a file name.
        ArgCase{"goto_before_a_file", {"-g", "a.txt"}, "a.txt", 1, 0, "[Option -g needs a value]"},
        ArgCase{"position_before_a_file", {"-P", "a.txt"}, "a.txt", 1, 0, "[Option -P needs a value]"},
        ArgCase{"goto_at_the_end", {"a.txt", "-g"}, "a.txt", 1, 0, "[Option -g needs a value]"},
        ArgCase{"search_at_the_end", {"a.txt", "-s"}, "a.txt", 1, 0, "[Option -s needs a value]"}),
    [](const auto& pi) { return std::string(pi.param.name); });

// ---------------------------------------------------------------- "-"

// Standard input for "-": what a pipe gave, its writer gone.
class StdinArgument : public Invocation {
 protected:
  // Call this before the Editor is built, which reads stdinfd while it starts. All bytes are
  // written before anyone reads, so they must fit in the pipe's own buffer or write would block.
  // Closing the write end is what lets the reader see the end of the input. A failed ASSERT leaves
  // just this helper, not the test that called it.
  void given(const std::string& bytes) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(p[1]);
    stdinfd = p[0];
  }
};

// The expected text has no newline after the last line, whether or not the input ended with one:
// "a\nb\n" and "a\nb" both give "a\nb".
struct StdinCase {
  const char* name;
  std::string input;
  std::vector<std::string> args;
  const char* text;     // of the buffer stdin
  const char* current;  // the buffer shown
  const char* message;
  int modes;            // of the buffer stdin, besides the global ones
};

void PrintTo(const StdinCase& c, std::ostream* os) { *os << c.name; }

class StdinRead : public StdinArgument, public ::testing::WithParamInterface<StdinCase> {};

TEST_P(StdinRead, IntoABufferWithoutAFile) {
  const StdinCase& c = GetParam();
  given(c.input);
  Editor ed(24, 80, c.args);
  EXPECT_STREQ(curbp->bname, c.current);
  EXPECT_EQ(ed.msg(), c.message);
  // Looked up by name, as the buffer shown may be another one: in after_a_file b.txt is current,
  // yet standard input has been read.
  Buffer* bp = bfind("stdin", FALSE, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(Editor::text(bp), c.text);
  EXPECT_STREQ(bp->fname, "");
  EXPECT_EQ(bp->flags & (BF_CHANGED | BF_TRUNCATED), 0) << "an unchanged, whole buffer";
  // The global modes are masked out, so what is left came from the options (MD_VIEW) or from the
  // line ends found in the input (MD_CRLF).
  EXPECT_EQ(bp->modes & ~gmode, c.modes);
  EXPECT_EQ(stdinfd, -1) << "read once";
  EXPECT_EQ(bfind("stdin0", FALSE, 0), nullptr) << "one buffer";
}

// In search_for_a_dash the first dash after -s is the pattern and the second is standard input. In
// named_twice the second dash finds the buffer already made, so the input is not read again and no
// stdin0 appears.
INSTANTIATE_TEST_SUITE_P(
    Options, StdinRead,
    ::testing::Values(
        StdinCase{"lines", "a\nb\n", {"-"}, "a\nb", "stdin", "[Read 2 lines]", 0},
        StdinCase{"last_line_unended", "a\nb", {"-"}, "a\nb", "stdin", "[Read 2 lines]", 0},
        StdinCase{"line_ends_kept", "a\r\nb\r\n", {"-"}, "a\nb", "stdin", "[Read 2 lines]", MD_CRLF},
        StdinCase{"nothing", "", {"-"}, "", "stdin", "[Read 0 line]", 0},
        StdinCase{"in_view_mode", "a\n", {"-v", "-"}, "a", "stdin", "[Read 1 line]", MD_VIEW},
        StdinCase{"after_a_file", "a\n", {"b.txt", "-"}, "a", "b.txt", "[Read 1 line]", 0},
        StdinCase{"named_twice", "a\n", {"-", "b.txt", "-"}, "a", "stdin", "[Read 1 line]", 0},
        StdinCase{"goto_line", "a\nb\nc\n", {"-g", "2", "-"}, "a\nb\nc", "stdin", "[Read 3 lines]", 0},
        // A dash is no number for -g: it stays standard input.
        StdinCase{"goto_without_a_number", "a\n", {"-g", "-"}, "a", "stdin", "[Option -g needs a value]", 0},
        StdinCase{"search_for_a_dash", "a\n-\n", {"-s", "-", "-"}, "a\n-", "stdin", "[Read 2 lines]", 0}),
    [](const auto& pi) { return std::string(pi.param.name); });

// Goes through the three states in turn: unchanged, where saving does nothing and says nothing;
// changed without a name, where saving is refused; and written under a name, which the buffer then
// keeps, with its changed flag cleared.
TEST_F(StdinArgument, SavedOnlyUnderANameGiven) {
  given("a\nb\n");
  Editor ed(24, 80, {"-"});
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "") << "nothing to save yet";
  ed.type("x").keys("^X^S");
  EXPECT_EQ(ed.msg(), "No file name");
  ed.keys("^X^W").type(dir / "out.txt\r");
  EXPECT_EQ(files::get(dir / "out.txt"), "xa\nb\n");
  EXPECT_EQ(std::string(curbp->fname), dir / "out.txt");
  EXPECT_EQ(curbp->flags & BF_CHANGED, 0);
}

// Reading the pipe does not mark the buffer as changed, so ^X^C ends the editor at once, with no
// question about modified buffers.
TEST_F(StdinArgument, LeavesWithoutAQuestionWhenUnchanged) {
  given("a\n");
  Editor ed(24, 80, {"-"});
  ed.keys("^X^C");
  EXPECT_TRUE(ed.finished());
  EXPECT_EQ(ed.status(), 0);
}

// An emergency copy of what standard input gave goes to the home
// directory; with a file name given, beside that file as any other.
TEST_F(StdinArgument, EmergencyCopyInTheHomeDirectory) {
  given("a\n");
  Editor ed(24, 80, {"-"});
  ed.type("x");
  // The plain name is taken beforehand, so the copy has to go to stdin.save.1 and leave this file
  // alone.
  files::put(home / "stdin.save", "taken\n");
  std::string report;
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(files::get(home / "stdin.save.1"), "xa\n");
  EXPECT_EQ(report, "stdin saved as " + home / "stdin.save.1" + "\n");

  // Without HOME there is no place for the copy, and the failure is both returned and reported.
  // The report is cleared before each further call, so that each comparison sees the text of one
  // call.
  unsetenv("HOME");
  report.clear();
  EXPECT_EQ(emergency_save(report), FALSE);
  EXPECT_EQ(report, "Could not save stdin: HOME is not set\n");

  // The buffer still carries BF_STDIN here, so this shows that a file name takes precedence over
  // the flag. HOME is still unset and is not needed now.
  std::strcpy(curbp->fname, (dir / "named").c_str());
  report.clear();
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(files::get(dir / "named.save"), "xa\n");

  // Another buffer without a file name has no copy.
  curbp->fname[0] = 0;
  // With neither a name nor the flag the changed buffer is passed over, which counts as success:
  // TRUE and an empty report.
  curbp->flags &= ~BF_STDIN;
  report.clear();
  EXPECT_EQ(emergency_save(report), TRUE);
  EXPECT_EQ(report, "");
}

TEST_F(Invocation, EveryFileGetsABufferButOnlyTheFirstIsRead) {
  // Four arguments but two buffers: a.txt, named three times in two spellings, and b.txt.
  Editor ed(24, 80, {"a.txt", "b.txt", "a.txt", "./a.txt"});
  EXPECT_EQ(bfind("main", FALSE, 0), nullptr);
  Buffer* b = bfind("b.txt", FALSE, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->active, FALSE);
  // A header linked to itself is an empty line list: nothing of b.txt has been read yet.
  EXPECT_EQ(lforw(b->header), b->header);
  // The same file twice is one buffer, also by another name.
  EXPECT_EQ(bfind("a.txt0", FALSE, 0), nullptr);
  EXPECT_EQ(bfind("a.txt", FALSE, 0), curbp);
  // Shown, a buffer is read then.
  ed.keys("^XB");
  ed.type("b.txt\r");
  EXPECT_EQ(ed.text(), "bee");
}

TEST_F(Invocation, ViewAndKeyActOnTheFilesAfterThem) {
  // Options act by their place on the line. a.txt comes before them all and gets no mode; -v puts
  // b.txt in view mode; -c ends that again, so long.txt has just the key given by -ksecret; x.txt
  // takes the key asked for by -K. The Editor comes back from its constructor with that prompt
  // still open, so the key must be typed before the buffers are looked at.
  Editor ed(24, 80, {"a.txt", "-v", "b.txt", "-ksecret", "-c", "long.txt", "-K", "x.txt"});
  // -K alone asks for the key, without echo.
  EXPECT_EQ(ed.msg(), "Encryption String:");
  // The message line must stay the same while the key is typed; any echo would show up in it.
  ed.type("typed");
  EXPECT_EQ(ed.msg(), "Encryption String:");
  ed.type("\r");
  Buffer* a = bfind("a.txt", FALSE, 0);
  Buffer* b = bfind("b.txt", FALSE, 0);
  Buffer* l = bfind("long.txt", FALSE, 0);
  Buffer* x = bfind("x.txt", FALSE, 0);
  ASSERT_TRUE(a && b && l && x);
  EXPECT_EQ(a->modes & (MD_VIEW | MD_CRYPT), 0);
  EXPECT_EQ(b->modes & (MD_VIEW | MD_CRYPT), MD_VIEW);
  EXPECT_EQ(l->modes & (MD_VIEW | MD_CRYPT), MD_CRYPT);
  EXPECT_EQ(x->modes & (MD_VIEW | MD_CRYPT), MD_CRYPT);
  // Each holds its key as set-encryption-key would keep it.
  Buffer* probe = bfind("probe", TRUE, 0);
  // Keys are compared in their stored form, over all NKEY bytes, by storing the same string in a
  // scratch buffer. The scratch buffer is used again for the second key.
  ASSERT_EQ(storekey(probe, "secret"), TRUE);
  EXPECT_EQ(std::memcmp(l->key, probe->key, NKEY), 0);
  ASSERT_EQ(storekey(probe, "typed"), TRUE);
  EXPECT_EQ(std::memcmp(x->key, probe->key, NKEY), 0);
}

TEST_F(Invocation, LongValues) {
  // Values far longer than any fixed buffer must be kept whole or cut cleanly. The variable's
  // value stays whole, the name abcdefghijklmn is cut to its first nine characters, and the
  // pattern to NPAT - 1, which leaves room for the closing null. None of the values may be taken
  // for a file, so "main" stays current.
  const std::string big(100000, 'v');
  Editor ed(24, 80, {"-i%long", big, "-i%abcdefghijklmn", "cut", "-s" + big, "-k" + big});
  // Compared inside EXPECT_TRUE, so that a failure does not print two strings of 100000
  // characters.
  EXPECT_TRUE(gtusr("long") == big);  // values are whole
  EXPECT_EQ(gtusr("abcdefghi"), "cut");
  EXPECT_EQ(std::strlen(pat), static_cast<std::size_t>(NPAT - 1));
  EXPECT_STREQ(curbp->bname, "main");
  ed.type("ok");
  EXPECT_EQ(ed.text(), "ok");
}

TEST_F(Invocation, VariableIsSetBeforeTheFileIsRead) {
  Editor ed(24, 80, {"-i$fillcol", "60", "a.txt"});
  EXPECT_EQ(fillcol, 60);
  // The value was used up by -i; taken for a file name, it would have made a buffer called 60.
  EXPECT_EQ(bfind("60", FALSE, 0), nullptr);
}

TEST_F(Invocation, RestrictedModeHasNoWayOut) {
  // If the restriction failed, other.cmd would insert "ran", and the empty text checked below
  // would show it.
  files::put(home / "other.cmd", "insert-string ran\n");
  rc("execute-file other\n");
  Editor ed(24, 80, {"-r"});
  // The start-up file ran; what it tried to run did not.
  EXPECT_EQ(exec_error, TRUE);
  ed.keys("SPC");
  // Neither the command file's text nor the blank just sent has reached the buffer.
  EXPECT_EQ(ed.text(), "");
  for (const char* line : {"execute-file other", "source other", "show-files .", "set $cfname x",
                           "find-file a.txt", "shell-command true", "write-file w.txt"}) {
    SCOPED_TRACE(line);
    // Cleared each time round, or the message left by the command before would let a silent
    // refusal pass.
    lastmesg[0] = 0;
    EXPECT_EQ(docmd(line), FALSE);
    EXPECT_STREQ(lastmesg, "[That command is RESTRICTED]");
  }
  // Checks the effects as well as the messages: the file name was not set and nothing was written.
  EXPECT_STREQ(curbp->fname, "");
  EXPECT_FALSE(files::exists(dir / "w.txt"));
}

// ---------------------------------------------------------------- start-up files

TEST_F(Invocation, StartupFileComesBeforeTheFirstFile) {
  // Every setting here is seen on a.txt, so the file must have run before a.txt was shown. The
  // procedure counts its own calls in %seen: unset at first, it becomes 1, and a second call of
  // the hook would make it 2.
  rc("store-procedure seen\n"
     "  set %seen &add %seen 1\n"
     "!endm\n"
     "add-global-mode wrap\n"
     "set $fillcol 40\n"
     "set $bufhook seen\n"
     "bind-to-key next-line ^A\n");
  Editor ed(24, 80, {"a.txt"});
  EXPECT_STREQ(curbp->bname, "a.txt");
  EXPECT_TRUE(curbp->modes & MD_WRAP);
  EXPECT_EQ(fillcol, 40);
  EXPECT_EQ(gtusr("seen"), "1");  // the hook ran when the file was shown
  ed.keys("^A");
  EXPECT_EQ(ed.line(), 2);
  // The start-up file's buffer went when it had run.
  EXPECT_EQ(bfind(".orvanerc", FALSE, 0), nullptr);
}

TEST_F(Invocation, StartupFileThatClearsTheFirstFileFlagKeepsMain) {
  // Clearing the flags keeps the first file from being shown: its buffer exists but stays unread,
  // and "main" is current.
  rc("set $gflags 0\n");
  Editor ed(24, 80, {"a.txt"});
  EXPECT_STREQ(curbp->bname, "main");
  Buffer* a = bfind("a.txt", FALSE, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->active, FALSE);
}

TEST_F(Invocation, StartupFileThatDeletesTheFirstFileBuffer) {
  // The buffers for the files named exist before the start-up file runs, so it can delete one. The
  // editor must then fall back to "main" and not use the buffer that is gone.
  rc("delete-buffer a.txt\n");
  Editor ed(24, 80, {"a.txt"});
  EXPECT_STREQ(curbp->bname, "main");
  EXPECT_EQ(bfind("a.txt", FALSE, 0), nullptr);
}

// The example start-up file that is installed does what it says.
TEST_F(Invocation, ExampleStartupFileRunsCleanly) {
  rc(files::get(std::string(ORVANE_SOURCE_DIR) + "/share/orvane/example.orvanerc"));
  // Blanks and tabs at the ends of lines, and one line of nothing else, give ^XT something to trim
  // below.
  files::put(dir / "x.c", "int x;   \n  \t\nint y;\t\n");
  Editor ed(24, 80, {"x.c", "a.txt"});
  EXPECT_EQ(exec_error, FALSE) << lastmesg;
  EXPECT_STREQ(curbp->bname, "x.c");
  // The modes follow the file name: x.c gets C mode and exact search but no wrap, while a.txt
  // further down gets wrap and no C mode.
  EXPECT_EQ(curbp->modes & (MD_CMODE | MD_WRAP | MD_EXACT), MD_CMODE | MD_EXACT);
  EXPECT_EQ(fillcol, 76);
  ed.keys("^XT");
  EXPECT_EQ(ed.text(), "int x;\n\nint y;");
  EXPECT_EQ(ed.line(), 1);
  ed.keys("^XB");
  ed.type("a.txt\r");
  EXPECT_EQ(curbp->modes & (MD_CMODE | MD_WRAP), MD_WRAP);
}

// Where the start-up file is taken from, and where never.
struct Place {
  const char* name;
  const char* dir;  // under the home ("~") or the working directory (".")
  const char* xdg;  // XDG_CONFIG_HOME under the home, or null
  bool runs;
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

class StartupPlace : public Invocation, public ::testing::WithParamInterface<Place> {};

TEST_P(StartupPlace, RunsOnlyFromTheUsersOwnDirectories) {
  const Place& p = GetParam();
  // "~/xdg/orvane" loses its tilde and goes below the home directory; "." and "bin" go below the
  // working directory, which SetUp has made current.
  const std::string base = p.dir[0] == '~' ? home.path() + std::string(p.dir + 1) : dir.path() + "/" + p.dir;
  ASSERT_EQ(std::system(("mkdir -p '" + base + "'").c_str()), 0);
  files::put(base + "/.orvanerc", "insert-string ran\n");
  // SetUp has unset the variable, so a null leaves it unset and the default places under the home
  // directory apply.
  if (p.xdg) setenv("XDG_CONFIG_HOME", (home.path() + p.xdg).c_str(), 1);
  // The current directory is on PATH, as some users have it.
  setenv("PATH", (dir.path() + ":" + dir.path() + "/bin:/usr/bin:/bin").c_str(), 1);
  // Built last, since the places are looked up while the editor starts. With no arguments "main"
  // is current, and its text tells whether the file ran.
  Editor ed;
  EXPECT_EQ(ed.text(), p.runs ? "ran" : "");
}

// In xdg_dir XDG_CONFIG_HOME is the home directory plus /xdg, and the file is found in the orvane
// directory below it. The last two cases put the same file in the current directory and in a
// directory on PATH, where it must be ignored.
INSTANTIATE_TEST_SUITE_P(Options, StartupPlace,
                         ::testing::Values(Place{"home", "~", nullptr, true},
                                           Place{"config_dir", "~/.config/orvane", nullptr, true},
                                           Place{"xdg_dir", "~/xdg/orvane", "/xdg", true},
                                           Place{"current_directory", ".", nullptr, false},
                                           Place{"path_directory", "bin", nullptr, false}),
                         [](const auto& pi) { return std::string(pi.param.name); });

struct CmdFileCase {
  const char* name;
  std::vector<std::string> args;
  const char* text;  // "main" afterwards
};

void PrintTo(const CmdFileCase& c, std::ostream* os) { *os << c.name; }

class CommandFiles : public Invocation, public ::testing::WithParamInterface<CmdFileCase> {};

// Each file inserts a word of its own, so the text of "main" shows which files ran and in what
// order: "initerror" means init.cmd, then error.cmd, and no start-up file.
TEST_P(CommandFiles, NamedOnTheLineReplaceTheStartupFile) {
  rc("insert-string rc\n");
  files::put(home / "init.cmd", "insert-string init\n");
  files::put(home / "error.cmd", "insert-string error\n");
  files::put(dir / "here.cmd", "insert-string here\n");
  Editor ed(24, 80, GetParam().args);
  EXPECT_EQ(ed.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Options, CommandFiles,
                         ::testing::Values(CmdFileCase{"none", {}, "rc"},
                                           CmdFileCase{"cmd_added", {"@init"}, "init"},
                                           // Missing, it still counts: nothing runs at all.
                                           CmdFileCase{"missing", {"@nosuch"}, ""},
                                           CmdFileCase{"not_from_here", {"@here.cmd"}, ""},
                                           CmdFileCase{"here_when_said", {"@./here.cmd"}, "here"},
                                           CmdFileCase{"error_cmd", {"-e"}, "error"},
                                           CmdFileCase{"both", {"@init", "-e"}, "initerror"}),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST_F(Invocation, HelpAndVersionAnswerWithoutStarting) {
  // A null in starts means that the arguments do not ask for help or the version: infoopts must
  // then return -1 and print nothing, so that the editor can go on to start.
  struct Case {
    std::vector<const char*> args;
    const char* starts;
  };
  const Case cases[] = {
      {{"--version"}, "Orvane 3.12\n"},
      {{"a.txt", "--help"}, "Usage: orvane "},
      {{"-i%x", "--help"}, nullptr},  // a value, not the option
      {{"-s", "--help"}, nullptr},
      {{"-g", "--help"}, "Usage: orvane "},  // no number: an argument of its own
      {{"-h"}, nullptr},
  };
  for (const Case& c : cases) {
    // Built as main receives it: the program's name first and a null pointer last. The null is not
    // counted, hence size() - 1 as the argument count.
    std::vector<char*> argv{const_cast<char*>("orvane")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const int status = infoopts(static_cast<int>(argv.size() - 1), argv.data());
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (!c.starts) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.starts_with(c.starts)) << out;
  }
}

TEST_F(Invocation, UsageNamesEveryOption) {
  std::vector<char*> argv{const_cast<char*>("orvane"), const_cast<char*>("--help"), nullptr};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(infoopts(2, argv.data()), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The newline and two blanks before the name mean that the option must head a line of its own; a
  // mention inside another option's description is not enough.
  for (const char* opt : {"-c", "-e", "-g", "-i", "-k", "-p", "-r", "-s", "-v", "+N", "@FILE", "--help", "--version"})
    EXPECT_NE(out.find(std::string("\n  ") + opt), std::string::npos) << opt;
  // Only forms that work: a key and a variable's name are never separate
  // arguments.
  EXPECT_EQ(out.find("-k KEY"), std::string::npos) << out;
  EXPECT_EQ(out.find("-i VAR"), std::string::npos) << out;
  for (const char* form : {"-g N", "-gN", "-p N", "-pN", "-s PATTERN", "-sPATTERN", "-kKEY", "-iVAR VALUE"})
    EXPECT_NE(out.find(form), std::string::npos) << form;
}

}  // namespace
