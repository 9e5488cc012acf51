// Commands by name and typed command lines on a real terminal: the screen
// commands and list-screens, which have only Alt keys, reached through
// execute-named-command; lines typed at execute-command-line; variables.
#include <gtest/gtest.h>

#include <string>

#include "tmux.h"

namespace {

// execute-named-command with a whole name.
void named(e2e::Tmux& t, const std::string& name) {
  // The prompt must be on the bottom row before the name is sent, or the letters could land in the
  // buffer as text. A failed ASSERT returns from this helper only, so the calling test still runs
  // on.
  t.keys("M-x");
  ASSERT_TRUE(t.wait_row(23, ": "));
  t.type(name);
  t.keys("Enter");
}

// Same handshake as named(), but the line carries arguments too, and Enter runs it as a whole.
void typedline(e2e::Tmux& t, const std::string& line) {
  t.keys("Escape C-x");
  ASSERT_TRUE(t.wait_row(23, ": "));
  t.type(line);
  t.keys("Enter");
}

TEST(E2eCommands, ScreensByName) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("on main");
  named(t, "find-screen");
  ASSERT_TRUE(t.wait_row(23, "Find Screen: "));
  t.type("work");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "[Switched to screen work]"));

  named(t, "list-screens");
  ASSERT_TRUE(t.wait_text("Screen         Buffers"));
  EXPECT_TRUE(t.wait_text("work           main"));
  EXPECT_TRUE(t.wait_text("MAIN           main"));
  t.keys("C-l");  // any key ends the list
  // The text must be back before the next M-x, since a key pressed while the list is up goes to
  // ending it.
  ASSERT_TRUE(t.wait_row(0, "on main"));

  named(t, "cycle-screens");
  ASSERT_TRUE(t.wait_row(23, "[Switched to screen MAIN]"));
  named(t, "delete-screen");
  ASSERT_TRUE(t.wait_row(23, "Delete Screen: "));
  t.type("work");
  t.keys("Enter");
  named(t, "list-screens");
  ASSERT_TRUE(t.wait_text("MAIN           main"));
  // A check for absence proves something only once the new list is drawn, which the wait for the
  // MAIN row ensures.
  EXPECT_EQ(t.text().find("work           main"), std::string::npos);
  t.keys("C-l");
  ASSERT_TRUE(t.wait_row(0, "on main"));
  EXPECT_EQ(t.leave(true), 0);
}

TEST(E2eCommands, NamesComplete) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.keys("M-x");
  ASSERT_TRUE(t.wait_row(23, ": "));
  t.type("find-sc");
  t.keys("Space");  // the only name that starts so: run at once
  ASSERT_TRUE(t.wait_row(23, "Find Screen: "));
  t.type("other");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "[Switched to screen other]"));
  t.keys("M-x");
  ASSERT_TRUE(t.wait_row(23, ": "));
  t.type("list-s");
  t.keys("Tab");
  ASSERT_TRUE(t.wait_text("other          main"));
  t.keys("C-l");
  ASSERT_TRUE(t.wait_until([&] { return t.text().find("other          main") == std::string::npos; }));
  t.keys("M-x");
  ASSERT_TRUE(t.wait_row(23, ": "));
  t.type("cycle-s");
  t.keys("Tab");
  ASSERT_TRUE(t.wait_row(23, "[Switched to screen MAIN]"));
  t.keys("C-x a");
  ASSERT_TRUE(t.wait_row(23, "Variable to set: "));
  // Tab completes this prefix and moves on to the value; reading $fillcol back below shows which
  // variable was set.
  t.type("$fill");
  t.keys("Tab");
  ASSERT_TRUE(t.wait_row(23, "Value: "));
  t.type("20");
  t.keys("Enter");
  t.keys("C-x g");
  ASSERT_TRUE(t.wait_row(23, "Variable to display: "));
  t.type("$fillc");
  t.keys("Tab");
  EXPECT_TRUE(t.wait_row(23, "$fillcol = 20"));
  t.keys("C-x C-c");  // nothing changed: no question
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2eCommands, NamesCountsAndUnknownNames) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("abcdefgh");
  // The count is given before M-x and has to outlast the name prompt: from column 0, three steps
  // end at column 3.
  t.keys("C-a C-u 3");
  named(t, "forward-character");
  EXPECT_TRUE(t.wait_cursor(0, 3));
  named(t, "no-such-command");
  EXPECT_TRUE(t.wait_row(23, "[No such function]"));
  EXPECT_TRUE(t.wait_cursor(0, 3));
  EXPECT_EQ(t.leave(true), 0);
}

TEST(E2eCommands, TypedLinesAndVariables) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  typedline(t, "insert-string \"hello, world\"");
  ASSERT_TRUE(t.wait_row(0, "hello, world"));
  // Functions come before their arguments and nest: 3 times 4 is 12, plus 2 makes 14.
  typedline(t, "set %n &add 2 &tim 3 4");
  // The variable serves as the repeat count. The cursor stands at column 12, after the inserted
  // text, so 14 steps back run out at the start of the buffer.
  typedline(t, "%n backward-character");
  EXPECT_TRUE(t.wait_cursor(0, 0));
  t.keys("C-x g");  // display
  ASSERT_TRUE(t.wait_row(23, "Variable to display: "));
  t.type("%n");
  t.keys("Enter");
  EXPECT_TRUE(t.wait_row(23, "%n = 14"));
  t.keys("C-x a");  // set
  ASSERT_TRUE(t.wait_row(23, "Variable to set: "));
  t.type("$line");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_row(23, "Value: "));
  t.type("replaced");
  t.keys("Enter");
  // The blanks after the 8 letters show that the tail of the longer "hello, world" is gone.
  EXPECT_TRUE(t.wait_row(0, "replaced     "));
  typedline(t, "&foo 1");
  EXPECT_TRUE(t.wait_row(23, "[No such function]"));
  EXPECT_EQ(t.leave(true), 0);
}

}  // namespace
