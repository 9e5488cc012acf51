// File types and .editorconfig files as the real editor reads them: a C
// file opens in C mode, and a directory's .editorconfig sets the soft tabs
// and has a save trim the blanks at the ends of the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

// A captured row with its escapes made readable for a failure.
std::string readable(std::string s) {
  for (std::size_t i = 0; (i = s.find('\033', i)) != std::string::npos;) s.replace(i, 1, "<ESC>");
  return s;
}

// The colours a captured row sets, as SGR numbers, foreground (3x, 9x) and
// background (4x, 10x) alike; the defaults (39, 49) are left out.
std::vector<int> colourcodes(const std::string& row) {
  std::vector<int> codes;
  for (std::size_t i = 0; (i = row.find("\033[", i)) != std::string::npos;) {
    i += 2;
    const std::size_t end = row.find('m', i);
    if (end == std::string::npos) break;
    for (std::size_t p = i; p < end;) {
      const std::size_t semi = std::min(row.find(';', p), end);
      const int k = std::atoi(row.substr(p, semi - p).c_str());
      if ((k >= 30 && k <= 48 && k != 39) || (k >= 90 && k <= 107)) codes.push_back(k);
      p = semi + 1;
    }
    i = end;
  }
  return codes;
}

struct SyntaxCase {
  const char* name;
  const char* termtype;
  std::vector<const char*> sent;  // in row 0's capture, in this order
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

class SyntaxColours : public ::testing::TestWithParam<SyntaxCase> {};

// A C file is shown in its classes' colours, foreground only, on a terminal
// with colours, and plainly on one without; the mode line keeps its looks.
TEST_P(SyntaxColours, SentOnlyWhereTheTerminalHasColours) {
  const SyntaxCase& c = GetParam();
  e2e::Tmux t;
  t.write_file("prog.c", "int n = 42; // done\n");
  ASSERT_TRUE(t.edit({"prog.c"}, {std::string("TERM=") + c.termtype}));
  ASSERT_TRUE(t.wait_row(0, "int n = 42; // done"));
  std::string row;
  const bool seen = t.wait_until([&] {
    row = t.screen_escapes()[0];
    std::size_t at = 0;
    for (const char* s : c.sent)
      if ((at = row.find(s, at)) == std::string::npos) return false;
    return true;
  });
  EXPECT_TRUE(seen) << readable(row);
  // Foreground colours only, and none without colours.
  for (int k : colourcodes(row)) EXPECT_TRUE(k >= 31 && k <= 36) << k << " in " << readable(row);
  if (c.sent.empty()) {
    EXPECT_EQ(colourcodes(row), std::vector<int>{}) << readable(row);
  }
  const std::string mode = t.screen_escapes()[22];
  EXPECT_NE(mode.find("[c]"), std::string::npos) << mode;
  EXPECT_EQ(colourcodes(mode), std::vector<int>{}) << readable(mode);
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SyntaxColours,
    ::testing::Values(
        // type BLUE, number RED, comment CYAN, the rest in the terminal's own
        SyntaxCase{"xterm_256color", "xterm-256color",
                   {"\033[34mint", "\033[39mn = ", "\033[31m42", "\033[39m;", "\033[36m// done"}},
        SyntaxCase{"vt100", "vt100", {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
