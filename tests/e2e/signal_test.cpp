// Signals on a real terminal: the ones that end the editor save the
// changed text first and say where; the fatal ones still give the terminal
// its settings back; a broken pipe does not end it.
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
  t.write_file("draft", "old text\n");
  ASSERT_TRUE(t.edit({"draft"}));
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

}  // namespace
