// Signals on a real terminal: the ones that end the editor save the
// changed text first and say where; the fatal ones still give the terminal
// its settings back; a broken pipe does not end it; a stop gives the
// terminal to the shell and a continuation takes it back.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tmux.h"

namespace {

class Ending : public ::testing::TestWithParam<int> {};

TEST_P(Ending, SavesReleasesRestoresAndSaysWhere) {
  e2e::Tmux t;
  const std::string before = t.shell("stty -g");
  ASSERT_NE(before, "");
  ASSERT_TRUE(t.edit_file("draft", "old text\n"));
  ASSERT_TRUE(t.wait_row(0, "old text"));
  t.type("unsaved ");
  ASSERT_TRUE(t.wait_row(0, "unsaved old text"));
  ASSERT_TRUE(t.signal(GetParam()));
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_EQ(t.read_file("draft.save"), "unsaved old text\n");
  EXPECT_EQ(t.read_file("draft"), "old text\n");
  EXPECT_FALSE(t.exists("_xlk"));
  EXPECT_NE(t.errors().find("draft saved as draft.save"), std::string::npos) << t.errors();
  EXPECT_EQ(t.shell("stty -g"), before);
}

INSTANTIATE_TEST_SUITE_P(E2e, Ending, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& tp) { return std::string(sigabbrev_np(tp.param)); });

TEST(E2eSignal, FatalSignalRestoresTheTerminal) {
  e2e::Tmux t;
  const std::string before = t.shell("stty -g");
  ASSERT_TRUE(t.edit());
  ASSERT_TRUE(t.signal(SIGABRT));
  EXPECT_EQ(t.wait_exit(), 128 + SIGABRT);
  EXPECT_EQ(t.shell("stty -g"), before);
}

TEST(E2eSignal, BrokenPipeDoesNotEndTheEditor) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  ASSERT_TRUE(t.signal(SIGPIPE));
  t.type("still here");
  ASSERT_TRUE(t.wait_row(0, "still here"));
  t.keys("C-u 0 C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Stopped by a signal from outside or by the command: the shell has the
// terminal as the user had it; continued with fg, the editor has it raw
// again and has painted over what the shell wrote.
class Stop : public ::testing::TestWithParam<const char*> {};

TEST_P(Stop, GivesTheTerminalBackUntilContinued) {
  e2e::Tmux t;
  const std::string before = t.shell("stty -g");
  ASSERT_TRUE(t.edit());
  t.type("kept");
  ASSERT_TRUE(t.wait_row(0, "kept"));
  if (std::string(GetParam()) == "signal") {
    ASSERT_TRUE(t.signal(SIGTSTP));
  } else {
    t.keys("Escape x");
    t.type("suspend-orvane");
    t.keys("Enter");
  }
  ASSERT_TRUE(t.wait_until([&] { return t.state() == 'T'; })) << t.state();
  ASSERT_TRUE(t.wait_text("Stopped"));
  EXPECT_EQ(t.shell("stty -g"), before) << "keys echo, ^C interrupts";
  EXPECT_EQ(t.format("#{mouse_any_flag}#{keypad_cursor_flag}#{alternate_on}"), "000");

  t.type("echo shell-was-here; fg");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(0, "kept"));
  ASSERT_TRUE(t.wait_until([&] { return t.row(22).starts_with("=*="); })) << t.row(22);
  for (int r = 1; r < 24; ++r) {
    if (r == 22) continue;
    EXPECT_EQ(t.row(r), std::string(80, ' ')) << "row " << r << " repainted";
  }
  EXPECT_EQ(t.format("#{mouse_sgr_flag}#{mouse_button_flag}#{alternate_on}"), "111") << "taken back";
  // Raw again: ^C reaches the editor as a key.
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  ASSERT_TRUE(t.wait_until([&] { return t.state() == 0; }));
  EXPECT_EQ(t.shell("stty -g"), before);
}

INSTANTIATE_TEST_SUITE_P(E2e, Stop, ::testing::Values("signal", "command"),
                         [](const auto& tp) { return std::string(tp.param); });

// A stop while a prompt waits: continued, the prompt and its reply are
// back on the message line and the reply goes on.
TEST(E2eSignal, StopAtAPromptKeepsTheReply) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.keys("Escape x");
  t.type("insert-str");
  ASSERT_TRUE(t.wait_row(23, ": insert-str"));
  ASSERT_TRUE(t.signal(SIGTSTP));
  ASSERT_TRUE(t.wait_until([&] { return t.state() == 'T'; }));
  t.type("fg");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return t.row(22).starts_with("===="); })) << t.row(22);
  EXPECT_TRUE(t.wait_row(23, ": insert-str")) << t.row(23);
  EXPECT_TRUE(t.wait_cursor(23, 12));
  t.type("ing");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "String to insert"));
  t.type("back");
  t.keys("Escape");
  EXPECT_TRUE(t.wait_row(0, "back"));
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  EXPECT_TRUE(t.wait_until([&] { return t.state() == 0; }));
}

// Started in a session of its own, nothing could continue the editor: the
// command says so and a stop from outside changes nothing.
TEST(E2eSignal, WithoutJobControlNothingStops) {
  e2e::Tmux t;
  t.use_binary("/usr/bin/setsid");
  t.start({"-w", ORVANE_BIN});
  ASSERT_TRUE(t.wait_until([&] { return t.row(22).find(" Orvane ") != std::string::npos; }));
  t.keys("Escape x");
  t.type("suspend-orvane");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "[Cannot suspend: no job control]")) << t.row(23);
  ASSERT_TRUE(t.signal(SIGTSTP));
  t.type("still");
  ASSERT_TRUE(t.wait_row(0, "still"));
  EXPECT_NE(t.state(), 'T');
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
