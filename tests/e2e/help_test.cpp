// Help on a real terminal: the help file found in the binary's own tree,
// shown in a window of its own; the binding list popped up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tmux.h"

namespace fs = std::filesystem;

namespace {

TEST(E2eHelp, FoundBesideTheBinarysTree) {
  e2e::Tmux t;
  // An installed layout: tree/bin/orvane and tree/share/orvane/orvane.hlp.
  const fs::path tree = fs::path(t.dir()) / "tree";
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "share/orvane");
  fs::copy_file(ORVANE_BIN, tree / "bin/orvane");
  fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "share/orvane/orvane.hlp",
                tree / "share/orvane/orvane.hlp");
  t.use_binary((tree / "bin/orvane").string());
  ASSERT_TRUE(t.edit());
  t.type("my text");
  t.keys("Escape ?");
  ASSERT_TRUE(t.wait_row(0, "Orvane: a short guide")) << t.row(0);
  EXPECT_TRUE(t.wait_row(10, "orvane.hlp"));  // the help window's mode line
  EXPECT_TRUE(t.wait_row(11, "my text"));
  t.keys("C-v");
  EXPECT_TRUE(t.wait_until([&] { return t.row(0).find("Orvane: a short guide") == std::string::npos; }));
  t.type("x");
  EXPECT_TRUE(t.wait_row(23, "[Key illegal in VIEW mode]"));
  t.keys("C-x 1");
  EXPECT_TRUE(t.wait_row(22, "orvane.hlp"));
}

TEST(E2eHelp, NotOnline) {
  if (fs::exists(ORVANE_DATADIR "orvane.hlp")) GTEST_SKIP() << "a help file is installed";
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.keys("Escape ?");
  EXPECT_TRUE(t.wait_row(23, "[Help file is not online]")) << t.row(23);
}

TEST(E2eHelp, AproposPopsUpItsList) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.keys("Escape a");
  ASSERT_TRUE(t.wait_row(23, "Apropos string: "));
  t.type("screen");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(0, "change-screen-column")) << t.row(0);
  EXPECT_TRUE(t.wait_row(4, "cycle-screens            A-C"));
  // The next key closes the list and runs.
  t.keys("C-g");
  EXPECT_TRUE(t.wait_row(23, "[Aborted]"));
  EXPECT_TRUE(t.wait_until([&] { return t.row(0).find("change-screen") == std::string::npos; }));
}

}  // namespace
