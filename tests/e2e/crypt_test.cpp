// Enciphered files on a real terminal: the key is typed without echo, the
// file on disk is cipher text, and a later session reads it back with the
// key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tmux.h"

namespace {

bool screen_shows(e2e::Tmux& t, std::string_view s) {
  for (const std::string& row : t.screen())
    if (row.find(s) != std::string::npos) return true;
  return false;
}

TEST(E2eCrypt, TypedKeyIsNotShownAndTheFileIsCipherText) {
  const std::string text = "the treasure is under the third palm tree";
  e2e::Tmux t;
  ASSERT_TRUE(t.edit({"map.txt"}));
  t.type(text);
  ASSERT_TRUE(t.wait_row(0, text));

  t.record();
  t.keys("Escape e");
  ASSERT_TRUE(t.wait_row(23, "Encryption String: "));
  t.type("sesame 42");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).find("Encryption") == std::string::npos; }));

  t.keys("C-x m");
  ASSERT_TRUE(t.wait_row(23, "Mode to add: "));
  // Everything written before this prompt has been recorded: the key never
  // reached the terminal.
  ASSERT_TRUE(t.wait_until([&] { return t.recorded().find("Mode to add") != std::string::npos; }));
  EXPECT_EQ(t.recorded().find("sesame"), std::string::npos);
  t.type("crypt");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_until([&] { return screen_shows(t, "(CRYPT)"); }));
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  const std::string ondisk = t.read_file("map.txt");
  EXPECT_EQ(ondisk.size(), text.size() + 1);
  EXPECT_EQ(ondisk.find("treasure"), std::string::npos) << ondisk;
  EXPECT_EQ(ondisk.back(), '\n');
  t.keys("C-x C-c");
  ASSERT_EQ(t.wait_exit(), 0);

  // A new session in CRYPT mode asks for the key before it reads.
  ASSERT_TRUE(t.edit());
  t.keys("Escape m");
  ASSERT_TRUE(t.wait_row(23, "Global mode to add: "));
  t.type("crypt");
  t.keys("Enter");
  t.keys("C-x C-f");
  ASSERT_TRUE(t.wait_row(23, "Find file"));
  t.type("map.txt");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "Encryption String: "));
  t.type("sesame 42");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(0, text)) << t.row(0);
  EXPECT_TRUE(t.wait_row(23, "[Read 1 line]")) << t.row(23);
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.read_file("map.txt"), ondisk);
}

}  // namespace
