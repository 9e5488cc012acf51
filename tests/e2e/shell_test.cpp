// Shell commands on a real terminal: the terminal handed to the command
// and taken back, real commands piped into a buffer and filtering it, and
// the current directory's files left alone.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// Run a command through its prompt.
void run(e2e::Tmux& t, const char* key, const std::string& cmd) {
  t.keys(key);
  t.type(cmd);
  t.keys("Enter");
}

bool modeline_of(e2e::Tmux& t, int r, const std::string& name) {
  return t.row(r).find(" " + name + " ") != std::string::npos;
}

TEST(E2eShell, PipeAndFilterWithRealCommands) {
  e2e::Tmux t;
  for (const char* f : {"command", "fltinp", "fltout"}) t.write_file(f, std::string(f) + "\n");
  ASSERT_TRUE(t.edit());

  run(t, "C-x @", "seq 5");
  ASSERT_TRUE(t.wait_until([&] { return modeline_of(t, 10, "command") && t.row(4)[0] == '5'; }))
      << t.row(10);
  EXPECT_NE(t.row(10).find("(VIEW)"), std::string::npos);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.row(i).substr(0, 2), std::to_string(i + 1) + " ");
  EXPECT_TRUE(t.wait_row(23, "[Read 5 lines]"));
  EXPECT_TRUE(modeline_of(t, 22, "main"));

  // Into the text of the other window, then through a pipeline.
  t.keys("C-x o");
  t.type("b\ra\rb\rc");
  run(t, "C-x #", "sort | uniq");
  ASSERT_TRUE(t.wait_row(23, "[Read 3 lines]")) << t.row(23);
  // The message comes first; the text with the next redisplay.
  ASSERT_TRUE(t.wait_row(13, "c "));
  EXPECT_EQ(t.row(11).substr(0, 2), "a ");
  EXPECT_EQ(t.row(12).substr(0, 2), "b ");
  EXPECT_EQ(t.row(22)[1], '*') << "the buffer is changed";

  // A failing filter: the text stays, the status says why.
  run(t, "C-x #", "false");
  ASSERT_TRUE(t.wait_row(23, "[Exit status 1]")) << t.row(23);
  EXPECT_EQ(t.row(11).substr(0, 2), "a ");
  EXPECT_EQ(t.row(13).substr(0, 2), "c ");

  for (const char* f : {"command", "fltinp", "fltout"}) EXPECT_EQ(t.read_file(f), std::string(f) + "\n");
  EXPECT_EQ(t.leave(), 0);
  EXPECT_EQ(t.shell("ls"), "command\nfltinp\nfltout\n");
}

TEST(E2eShell, TheCommandHasTheTerminalAsTheUserHadIt) {
  e2e::Tmux t;
  std::string before = t.shell("stty -g");
  ASSERT_TRUE(t.edit());
  EXPECT_EQ(t.format("#{mouse_sgr_flag}#{mouse_button_flag}"), "11") << "mouse reports asked for";

  // The command reads the terminal: while it waits, the line is cooked and
  // the mouse and keypad are the user's again.
  run(t, "C-x @", "stty -g > settings; read line; echo \"got $line\"");
  ASSERT_TRUE(t.wait_until([&] { return t.exists("settings") && t.read_file("settings") != ""; }));
  EXPECT_EQ(t.read_file("settings"), before);
  EXPECT_EQ(t.format("#{mouse_any_flag}#{keypad_cursor_flag}"), "00");
  t.type("typed");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(0, "got typed")) << t.row(0);
  EXPECT_EQ(t.format("#{mouse_sgr_flag}#{mouse_button_flag}"), "11") << "taken back";

  EXPECT_EQ(t.leave(), 0);
  EXPECT_EQ(t.format("#{mouse_any_flag}"), "0");
  EXPECT_EQ(t.shell("stty -g"), before);
}

TEST(E2eShell, ShellCommandPausesThenRepaints) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("kept");
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  run(t, "C-x !", "echo from-the-command");
  ASSERT_TRUE(t.wait_row(23, "[End]"));
  EXPECT_TRUE(t.wait_text("from-the-command"));
  // The output is read on the shell's own screen; the key brings back the
  // editor's.
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  t.keys("x");
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).find("[End]") == std::string::npos; }));
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  EXPECT_EQ(t.row(0).substr(0, 5), "kept ") << "repainted, and the key not typed";
  for (int r = 1; r < 22; ++r) EXPECT_EQ(t.row(r).find("from-the-command"), std::string::npos) << r;

  run(t, "C-x $", "exit 7");
  ASSERT_TRUE(t.wait_row(23, "[End]"));
  t.keys("Enter");
  EXPECT_TRUE(t.wait_row(23, "[Exit status 7]")) << t.row(23);
  EXPECT_EQ(t.leave(), 0);
}

TEST(E2eShell, InteractiveShellWithoutShellIsBinSh) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());  // the editor's environment has no SHELL
  t.keys("C-x C");
  t.type("echo \"$0\" > which; exit");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return t.row(22).find(" main ") != std::string::npos &&
                                        t.row(22)[0] == '='; }));
  EXPECT_EQ(t.read_file("which"), "/bin/sh\n");
  EXPECT_EQ(t.leave(), 0);
}

// A shell with job control has the terminal's resizes to itself: the editor
// learns the new size when it takes the terminal back.
TEST(E2eShell, ResizeDuringAnInteractiveShellIsTakenBack) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("kept");
  t.keys("C-x C");
  t.type("echo in-the-shell");
  t.keys("Enter");
  auto ran = [&] {
    for (const std::string& r : t.screen())
      if (r.starts_with("in-the-shell")) return true;
    return false;
  };
  ASSERT_TRUE(t.wait_until(ran));
  t.resize(30, 100);
  t.type("exit");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return t.row(28).starts_with("=*="); })) << t.row(28);
  EXPECT_EQ(t.row(28).substr(90), std::string(10, '='));
  EXPECT_EQ(t.row(0).substr(0, 5), "kept ");
  for (int r = 1; r < 28; ++r) EXPECT_EQ(t.row(r), std::string(100, ' ')) << r;
  EXPECT_EQ(t.leave(), 0);
}

TEST(E2eShell, BigOutputDoesNotStall) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  // 5 MB through the output file and back through a filter.
  run(t, "C-x @", "yes 0123456789 | head -n 500000");
  ASSERT_TRUE(t.wait_row(23, "[Read 500000 lines]", 60)) << t.row(23);
  t.keys("C-x o");
  run(t, "C-x #", "yes abc | head -n 200000");
  ASSERT_TRUE(t.wait_row(23, "[Read 200000 lines]", 60)) << t.row(23);
  run(t, "C-x #", "wc -l");
  ASSERT_TRUE(t.wait_row(23, "[Read 1 line]", 60)) << t.row(23);
  EXPECT_TRUE(t.wait_row(11, "200000 ")) << t.row(11);
  EXPECT_EQ(t.leave(), 0);
}

}  // namespace
