// The system clipboard: the bytes of the clipboard sequence, and the kills
// and copies of the running editor reaching the terminal through it.
#include "clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "buffer.h"
#include "editor.h"
#include "line.h"
#include "main.h"
#include "tcap.h"

namespace {

TEST(Base64, Table) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},      {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {std::string("\xff\0\x10", 3), "/wAQ"},
      {"\n\n", "Cgo="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64(c.in), c.out) << c.in;
}

TEST(Osc52, PlainAndThroughScreen) {
  EXPECT_EQ(osc52("hi", false), "\033]52;c;aGk=\a");
  // Screen passes on short strings only: the sequence in pieces, each in
  // its passthrough, which together are the plain sequence.
  const std::string text(300, 'x');
  const std::string plain = osc52(text, false);
  const std::string wrapped = osc52(text, true);
  std::string joined;
  for (std::size_t at = 0; at < wrapped.size();) {
    ASSERT_EQ(wrapped.compare(at, 2, "\033P"), 0) << at;
    const std::size_t end = wrapped.find("\033\\", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - at - 2, 76u);
    joined += wrapped.substr(at + 2, end - at - 2);
    at = end + 2;
  }
  EXPECT_EQ(joined, plain);
}

// The editor on the in-memory terminal; what the driver sends goes to a
// file, as it would to the terminal.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("STY");
    char name[] = "/tmp/orvane-clip-XXXXXX";
    out_ = mkstemp(name);
    ASSERT_GE(out_, 0);
    unlink(name);
    tcapio(-1, out_);
  }
  void TearDown() override { close(out_); }
  // What was sent since the last look.
  std::string sent() {
    std::string s;
    char buf[65536];
    for (ssize_t n; (n = pread(out_, buf, sizeof buf, seen_)) > 0; seen_ += n)
      s.append(buf, static_cast<std::size_t>(n));
    return s;
  }
  static void on(Editor& ed) { ed.keys("M-^X").type("set $clipboard TRUE\r"); }

  int out_ = -1;
  off_t seen_ = 0;
};

TEST_F(Clipboard, EachKillAndCopyIsSent) {
  Editor ed;
  ed.set_text("one two\nthree");
  ed.keys("^K");
  EXPECT_EQ(sent(), "") << "off until asked for";
  on(ed);
  EXPECT_EQ(sent(), "") << "a kill made before is not sent";
  ed.keys("^K");
  EXPECT_EQ(sent(), osc52("\n", false)) << "the line end";
  // A kill that goes on is sent whole, its line ends as line feeds.
  ed.keys("^K");
  EXPECT_EQ(sent(), osc52("\nthree", false));
  // A copy too; and a key that kills nothing sends nothing.
  ed.set_text("alpha beta");
  ed.keys("M-. ^E M-W");
  EXPECT_EQ(sent(), osc52("alpha beta", false));
  ed.keys("^B");
  EXPECT_EQ(sent(), "");
  // A carriage return in the text stays one; only the line end is a line feed.
  ed.set_text("a\rb\nc");
  ed.keys("^K ^K");
  EXPECT_EQ(sent(), osc52("a\rb", false) + osc52("a\rb\n", false));
  ed.keys("M-^X").type("set $clipboard FALSE\r").keys("^A ^K");
  EXPECT_EQ(sent(), "");
}

TEST_F(Clipboard, InsideScreenItGoesThroughItsPassthrough) {
  setenv("STY", "1234.pts-0.host", 1);
  Editor ed;
  on(ed);
  ed.set_text("word");
  ed.keys("^K");
  EXPECT_EQ(sent(), osc52("word", true));
}

TEST_F(Clipboard, NeverFromAnEncryptedBuffer) {
  Editor ed;
  on(ed);
  ed.set_text("secret\nplain");
  curbp->modes |= MD_CRYPT;
  ed.keys("^K");
  EXPECT_EQ(sent(), "");
  // Nor a kill that goes on in another buffer: part of it is secret.
  curbp->modes &= ~MD_CRYPT;
  ed.keys("^K");
  EXPECT_EQ(sent(), "");
  ed.keys("^A ^K");
  EXPECT_EQ(sent(), osc52("plain", false)) << "a new kill is sent again";
}

TEST_F(Clipboard, TooLargeAKillIsSaidSo) {
  Editor ed;
  on(ed);
  ed.set_text(std::string(CLIPMAX, 'a') + "\n" + std::string(10, 'b'));
  ed.keys("^K");
  EXPECT_EQ(sent(), osc52(std::string(CLIPMAX, 'a'), false)) << "the largest that fits";
  ed.keys("^K");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(ed.msg(), "[Kill too large for the clipboard]");
}

}  // namespace
