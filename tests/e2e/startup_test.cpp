// Starting and leaving the editor on a real terminal.
#include <gtest/gtest.h>

#include "tmux.h"

namespace {

TEST(Startup, ExitRestoresTheTerminal) {
  e2e::Tmux t;
  std::string before = t.shell("stty -g");
  ASSERT_NE(before, "");
  ASSERT_TRUE(t.edit());
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.shell("stty -g"), before);
}

}  // namespace
