// The terminal the editor leaves behind: the shell's screen as it was, and
// the messages that must be read after the editor has gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;

bool onscreen(e2e::Tmux& t, const std::string& s) {
  for (const auto& r : t.screen())
    if (r.find(s) != std::string::npos) return true;
  return false;
}

TEST(E2eTerminal, TheShellsScreenComesBack) {
  e2e::Tmux t;
  t.type("echo marker-before");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return onscreen(t, "marker-before") && t.cursor_col() == 2; }));
  ASSERT_TRUE(t.edit());
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  EXPECT_FALSE(onscreen(t, "marker-before"));
  t.type("some text");
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_TRUE(t.wait_until([&] { return onscreen(t, "marker-before"); }));
  EXPECT_FALSE(onscreen(t, "some text"));
  EXPECT_FALSE(onscreen(t, " Orvane "));
}

// A lock that cannot be removed at exit: the message stands on the shell's
// screen, after the editor's has gone.
TEST(E2eTerminal, LockFailuresAreShownAfterTheScreenGoes) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit_file("f.txt", "text\n"));
  ASSERT_TRUE(t.wait_row(23, "[Read 1 line]")) << t.row(23);
  ASSERT_TRUE(fs::is_directory(t.path("_xlk")));
  fs::remove_all(t.path("_xlk"));
  std::ofstream(t.path("_xlk")) << "in the way\n";
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_TRUE(t.wait_until([&] { return onscreen(t, "could not remove lock file - Not a directory"); }))
      << t.text();
}

}  // namespace
