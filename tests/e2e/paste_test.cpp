// Pasting into the real editor: the terminal is asked for paste mode, a
// paste into a C buffer arrives byte for byte without being re-indented,
// and the terminal is out of paste mode again once the editor has left.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// Indented against every C-mode rule: typed, each line break, '}' and '#'
// would move text.
const std::string csource =
    "#include <stdio.h>\n"
    "\n"
    "int main(int argc, char **argv) {\n"
    "    if (argc > 1) {\n"
    "\tputs(\"{[(\");   \n"
    "      }\n"
    "  #ifdef DEBUG\n"
    "        fprintf(stderr, \"%s\\n\", argv[0]);\n"
    "  #endif\n"
    "\n"
    "return 0;}\n";

TEST(E2ePaste, CodeIntoACBufferArrivesByteForByte) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit({"x.c"}));
  ASSERT_TRUE(t.wait_row(23, "[New file]")) << t.row(23);
  t.keys("C-x M");
  ASSERT_TRUE(t.wait_row(23, "Mode to add: "));
  t.type("cmode");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("(CMODE)"));
  // The last line break is the one the save adds.
  t.paste(csource.substr(0, csource.size() - 1));
  ASSERT_TRUE(t.wait_row(10, "return 0;}")) << t.row(10);
  EXPECT_TRUE(t.wait_cursor(10, 10));
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 11 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("x.c"), csource);

  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);

  // Paste mode is off again: the shell gets the text without markers.
  t.paste("echo pasted-$((6*7))\n");
  EXPECT_TRUE(t.wait_text("pasted-42")) << t.text();
  EXPECT_EQ(t.text().find("200~"), std::string::npos) << t.text();
}

TEST(E2ePaste, TypedBraceIsPlacedButPastedOneIsNot) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit({"y.c"}));
  ASSERT_TRUE(t.wait_row(23, "[New file]")) << t.row(23);
  t.keys("C-x M");
  ASSERT_TRUE(t.wait_row(23, "Mode to add: "));
  t.type("cmode");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_text("(CMODE)"));
  t.type("f() {");
  t.keys("Enter");
  t.type("x = 1");  // a final ";" would end the tmux command
  t.keys("Enter");
  t.type("}");
  auto starts = [&](int r, const std::string& s) {
    return t.wait_until([&] { return t.row(r).substr(0, s.size()) == s; });
  };
  EXPECT_TRUE(starts(1, "        x = 1 ")) << t.row(1);
  EXPECT_TRUE(starts(2, "} ")) << t.row(2);
  t.keys("Enter");
  t.type("g() {");
  t.keys("Enter");
  t.paste("\t}");
  EXPECT_TRUE(starts(4, "                } ")) << t.row(4);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 5 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("y.c"), "f() {\n\tx = 1\n}\ng() {\n\t\t}\n");
}

}  // namespace
