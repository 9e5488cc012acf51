// File types and .editorconfig files as the real editor reads them: a C
// file opens in C mode, and a directory's .editorconfig sets the soft tabs
// and has a save trim the blanks at the ends of the lines.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

TEST(E2eFileTypes, CFileOpensInCMode) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("prog.c", "int main() {\n"));
  EXPECT_TRUE(t.wait_row(22, "(CMODE)")) << t.row(22);
  // C mode's newline: after an opening brace the next line is indented.
  t.keys("C-e Enter");
  t.type("x");
  EXPECT_TRUE(t.wait_row(1, "        x")) << t.row(1);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 2 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("prog.c"), "int main() {\n\tx\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2eFileTypes, EditorConfigSetsSoftTabsAndTrims) {
  e2e::Tmux t;
  t.write_file(".editorconfig",
               "root = true\n[*.txt]\nindent_style = space\nindent_size = 4\ntrim_trailing_whitespace = true\n");
  ASSERT_TRUE(t.edit_file("notes.txt", "a  \nb\n"));
  t.keys("C-n Tab");
  t.type("c");
  EXPECT_TRUE(t.wait_row(1, "    cb")) << t.row(1);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 2 lines, 1 trimmed]")) << t.row(23);
  EXPECT_EQ(t.read_file("notes.txt"), "a\n    cb\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
