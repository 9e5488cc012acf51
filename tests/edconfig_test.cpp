#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "buffer.h"
#include "display.h"
#include "edconfig.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "files_fixture.h"
#include "main.h"
#include "random.h"
#include "undo.h"

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

TEST(EditorConfigSettings, FromTheProperties) {
  const struct {
    const char* name;
    Props props;
    int flags, tab, soft, fill;
  } cases[] = {
      {"spaces_of_a_size", {{"indent_style", "space"}, {"indent_size", "4"}}, EC_TAB | EC_SOFT, 4, 4, 0},
      {"tabs_of_a_width", {{"indent_style", "tab"}, {"tab_width", "3"}}, EC_TAB | EC_SOFT, 3, 0, 0},
      {"size_and_width", {{"indent_size", "2"}, {"tab_width", "8"}, {"indent_style", "space"}},
       EC_TAB | EC_SOFT, 8, 2, 0},
      {"size_of_a_tab", {{"indent_style", "space"}, {"indent_size", "tab"}, {"tab_width", "6"}},
       EC_TAB | EC_SOFT, 6, 6, 0},
      {"spaces_of_no_size", {{"indent_style", "space"}}, EC_SOFT, 0, 5, 0},
      {"size_alone_sets_the_width", {{"indent_size", "2"}}, EC_TAB, 2, 0, 0},
      {"bad_sizes", {{"indent_size", "0"}, {"tab_width", "257"}, {"max_line_length", "-3"}}, 0, 0, 0, 0},
      {"fill", {{"max_line_length", "100"}}, EC_FILL, 0, 0, 100},
      {"fill_off", {{"max_line_length", "off"}}, 0, 0, 0, 0},
      {"save_rules", {{"trim_trailing_whitespace", "true"}, {"insert_final_newline", "true"}}, EC_TRIM | EC_FINALNL,
       0, 0, 0},
      {"keep_rules", {{"trim_trailing_whitespace", "false"}, {"insert_final_newline", "false"}}, EC_KEEPFINAL, 0, 0,
       0},
      {"line_ends", {{"end_of_line", "crlf"}}, EC_CRLF, 0, 0, 0},
      {"lone_cr_is_ignored", {{"end_of_line", "cr"}}, 0, 0, 0, 0},
      {"unknown_and_unset", {{"charset", "utf-8"}, {"indent_style", "unset"}, {"x", "$(rm -rf /)"}}, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const EditorConf c = ecsettings(k.props, 5);
    EXPECT_EQ(c.flags, k.flags);
    EXPECT_EQ(c.flags & EC_TAB ? c.tab : 0, k.tab);
    EXPECT_EQ(c.flags & EC_SOFT ? c.soft : 0, k.soft);
    EXPECT_EQ(c.flags & EC_FILL ? c.fill : 0, k.fill);
  }
}

class EditorConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
  int find(const std::string& name) { return docmd(("find-file " + name).c_str()); }
  files::TempDir dir;
};

// Each buffer keeps its file's sizes; the globals hold the current one's,
// and the user's own values come back in a buffer without any.
TEST_F(EditorConfigFiles, SizesFollowTheCurrentBuffer) {
  files::put(dir / ".editorconfig",
             "root = true\n[*.c]\nindent_style = space\nindent_size = 4\ntab_width = 8\nmax_line_length = 100\n"
             "[*.mk]\nindent_style = tab\ntab_width = 3\n");
  files::put(dir / "x.c", "int x;\n");
  files::put(dir / "r.mk", "a:\n");
  files::put(dir / "notes", "n\n");
  Editor ed;
  // Each step a command line, then $hardtab, $softtab and $fillcol.
  const struct {
    const char* command;
    const char* sizes;
  } steps[] = {
      {"set $hardtab 5", "5 0 72"},
      {"set $fillcol 60", "5 0 60"},
      {"find-file x.c", "8 4 100"},
      {"find-file r.mk", "3 0 60"},
      {"find-file notes", "5 0 60"},
      // What the user sets stays with the buffer it was set in.
      {"set $fillcol 50", "5 0 50"},
      {"find-file x.c", "8 4 100"},
      {"set $softtab 2", "8 2 100"},
      {"find-file notes", "5 0 50"},
      {"find-file x.c", "8 2 100"},
      // Through the windows as through the buffers.
      {"split-current-window", "8 2 100"},
      {"find-file notes", "5 0 50"},
      {"next-window", "8 2 100"},
      // Read again, a buffer takes its file's values anew; the user's own stay.
      {"read-file x.c", "8 4 100"},
      {"find-file notes", "5 0 50"},
      {"find-file x.c", "8 4 100"},
      // Off: every buffer has the user's values.
      {"set $editorconfig FALSE", "5 0 50"},
      {"set $editorconfig TRUE", "8 4 100"},
  };
  for (const auto& k : steps) {
    SCOPED_TRACE(k.command);
    ASSERT_EQ(docmd(k.command), TRUE);
    EXPECT_EQ(gtenv("hardtab") + " " + gtenv("softtab") + " " + gtenv("fillcol"), k.sizes);
  }
}

// The nearer file wins; a file marked root ends the search upwards.
TEST_F(EditorConfigFiles, NestedFiles) {
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "own").c_str(), 0755), 0);
  files::put(dir / ".editorconfig", "root = true\n[*]\nindent_style = space\nindent_size = 4\nmax_line_length = 70\n");
  files::put(dir / "sub/.editorconfig", "[*.c]\nindent_size = 2\n");
  files::put(dir / "own/.editorconfig", "root = true\n[*]\ntab_width = 6\n");
  for (const char* f : {"top.c", "sub/a.c", "sub/b.txt", "own/c.c"}) files::put(dir / f, "x\n");
  Editor ed;
  const struct {
    const char* file;
    const char* softtab;
    const char* hardtab;
    const char* fillcol;
  } cases[] = {
      {"top.c", "4", "4", "70"},
      {"sub/a.c", "2", "2", "70"},
      {"sub/b.txt", "4", "4", "70"},
      {"own/c.c", "0", "6", "72"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    ASSERT_EQ(find(k.file), TRUE);
    EXPECT_EQ(gtenv("softtab"), k.softtab);
    EXPECT_EQ(gtenv("hardtab"), k.hardtab);
    EXPECT_EQ(gtenv("fillcol"), k.fillcol);
  }
}

// A file that cannot be parsed is named once a run and gives nothing.
TEST_F(EditorConfigFiles, BrokenFile) {
  files::put(dir / ".editorconfig", "root = true\n[*]\nindent_size = 4\nthis line is no property\n");
  files::put(dir / "a.c", "x\n");
  files::put(dir / "b.c", "x\n");
  Editor ed;
  ASSERT_EQ(find("a.c"), TRUE);
  EXPECT_EQ(ed.msg(), "[Ignored " + dir.path() + "/.editorconfig: line 4]");
  EXPECT_EQ(gtenv("softtab"), "0");
  EXPECT_EQ(gtenv("hardtab"), "8");
  ASSERT_EQ(find("b.c"), TRUE);
  EXPECT_EQ(ed.msg(), "[Read 1 line]");
}

// A save trims the blanks at the ends of the lines, never a CR, as one
// change that undo takes back; the message counts the lines trimmed.
TEST_F(EditorConfigFiles, SaveTrimsTrailingBlanks) {
  files::put(dir / ".editorconfig", "root = true\n[*]\ntrim_trailing_whitespace = true\n[keep]\ntrim_trailing_whitespace = false\n");
  files::put(dir / "t", "a  \nb\t \t\nc\r \nd\n   \n");
  files::put(dir / "keep", "a  \n");
  Editor ed;
  ASSERT_EQ(find("t"), TRUE);
  ed.keys("^E ^E x DEL");  // a change, undone, so that there is one to save
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 5 lines, 4 trimmed]");
  EXPECT_EQ(files::get(dir / "t"), "a\nb\nc\r\nd\n\n");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "a  \nb\t \t\nc\r \nd\n   ");
  ASSERT_EQ(find("keep"), TRUE);
  ed.keys("x DEL");
  ASSERT_EQ(docmd("save-file"), TRUE);
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_EQ(files::get(dir / "keep"), "a  \n");
  // Off: nothing is trimmed.
  ASSERT_EQ(find("t"), TRUE);
  ASSERT_EQ(docmd("set $editorconfig FALSE"), TRUE);
  ed.keys("x DEL");
  ASSERT_EQ(docmd("save-file"), TRUE);
  EXPECT_EQ(ed.msg(), "[Wrote 5 lines]");
}

// insert_final_newline true adds a missing last line end at a save, false
// keeps what the file had; end_of_line chooses the line ends of a new file
// only, an existing one keeping its own.
TEST_F(EditorConfigFiles, FinalLineEndAndLineEnds) {
  files::put(dir / ".editorconfig",
             "root = true\n[*]\ninsert_final_newline = true\nend_of_line = crlf\n"
             "[keep*]\ninsert_final_newline = false\n");
  files::put(dir / "add", "x");
  files::put(dir / "keep", "x");
  files::put(dir / "old", "a\nb\n");
  Editor ed;
  const struct {
    const char* file;
    const char* keys;
    std::string saved;
  } cases[] = {
      {"add", "y", "yx\n"},
      {"keep", "y", "yx"},
      {"old", "y", "ya\nb\n"},
      {"new", "a RET b", "a\r\nb\r\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    ASSERT_NE(find(k.file), ABORT);
    ed.keys(k.keys);
    ed.keys("^X^S");
    EXPECT_EQ(files::get(dir / k.file), k.saved);
  }
}

}  // namespace
