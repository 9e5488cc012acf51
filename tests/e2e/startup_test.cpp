// Starting and leaving the editor on a real terminal: the refusals, the
// exit commands and the terminal's settings afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tmux.h"

namespace {

// One launch the editor has to turn down. The name becomes the test's suffix, so it must keep to
// letters, digits and underscores. redirect must not be null, since it is converted to std::string
// for start(); an empty one adds nothing.
struct Refusal {
  const char* name;
  int rows, cols;
  std::vector<std::string> env;
  const char* entry;     // terminfo source to compile, or null
  const char* redirect;  // shell text after the command
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in place of the struct's
// raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, PrintsWhyAndLeavesTheTerminalAsFound) {
  const Refusal& c = GetParam();
  e2e::Tmux t(c.rows, c.cols);
  std::string before = t.shell("stty -g");
  // An empty result means stty gave no settings. Without this check two failed calls would compare
  // equal at the end and the test would pass.
  ASSERT_NE(before, "");
  std::vector<std::string> env = c.env;
  // The entry is compiled into the test's own directory, so the editor needs TERMINFO to find it.
  if (c.entry) env.push_back("TERMINFO=" + t.terminfo(c.entry));
  t.start({}, env, c.redirect);
  EXPECT_EQ(t.wait_exit(), 1);
  // The message follows the echo of the command line: nothing was drawn
  // and nothing cleared.
  EXPECT_NE(t.text().find(std::string("status.1'\n") + c.message), std::string::npos) << t.text();
  EXPECT_EQ(t.shell("stty -g"), before);
}

// The entry has no cup capability, the one that moves the cursor to a given row and column. It
// still has to compile, because terminfo() fails the test when tic refuses it.
constexpr const char* kNoCursorAddressing =
    "orvnocup|a terminal without cursor addressing,\n"
    "\tlines#24, cols#80, clear=\\E[H\\E[J, cuu1=\\E[A, el=\\E[K,\n";

INSTANTIATE_TEST_SUITE_P(
    E2e, Refused,
    ::testing::Values(
        Refusal{"no_term", 24, 80, {"TERM"}, nullptr, "",
                "Environment variable TERM not defined!"},
        Refusal{"unknown_term", 24, 80, {"TERM=orvnosuch"}, nullptr, "",
                "Unknown terminal type orvnosuch!"},
        Refusal{"incomplete_entry", 24, 80, {"TERM=orvnocup"}, kNoCursorAddressing, "",
                "Incomplete termcap entry"},
        Refusal{"not_a_terminal", 24, 80, {}, nullptr, "< /dev/null",
                "Standard input is not a terminal"},
        Refusal{"two_rows", 2, 80, {}, nullptr, "", "Terminal too small"},
        Refusal{"nine_columns", 24, 9, {}, nullptr, "", "Terminal too small"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The console's description has no size: the terminal line gives it.
TEST(E2eStart, OnTheLinuxConsoleTypeTheLineGivesTheSize) {
  // With 30 rows the mode line is row 28 and the message line row 29, so an editor that assumed 24
  // rows would fail here.
  e2e::Tmux t(30, 90);
  ASSERT_TRUE(t.edit({}, {"TERM=linux"}));
  EXPECT_EQ(t.row(28).substr(0, 17), "==== Orvane 3.12 ");
  t.type("console");
  EXPECT_TRUE(t.wait_row(0, "console"));
  EXPECT_TRUE(t.wait_cursor(0, 7));
  t.keys("C-x C-c");
  EXPECT_TRUE(t.wait_row(29, "Leave anyway"));
  t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
}

struct ExitCase {
  const char* name;
  const char* typed;  // text typed first
  const char* keys;
  int status;
};

void PrintTo(const ExitCase& e, std::ostream* os) { *os << e.name; }

class Exit : public ::testing::TestWithParam<ExitCase> {};

// Text and keys are sent without waiting for the screen in between. The second stty has to follow
// wait_exit(), because until then the editor, not the shell, reads what is typed.
TEST_P(Exit, EndsWithItsStatusAndRestoresTheLine) {
  const ExitCase& c = GetParam();
  e2e::Tmux t;
  std::string before = t.shell("stty -g");
  ASSERT_NE(before, "");
  ASSERT_TRUE(t.edit());
  t.type(c.typed);
  t.keys(c.keys);
  EXPECT_EQ(t.wait_exit(), c.status);
  EXPECT_EQ(t.shell("stty -g"), before);
}

// C-u with a number makes that number the exit status, 5 here, while a bare C-u counts as 4.
INSTANTIATE_TEST_SUITE_P(
    E2e, Exit,
    ::testing::Values(ExitCase{"plain", "", "C-x C-c", 0},
                      ExitCase{"argument", "", "C-u 5 C-x C-c", 5},
                      // An argument leaves without asking about changed text.
                      ExitCase{"argument_changed", "abc", "C-u 5 C-x C-c", 5},
                      ExitCase{"universal", "", "C-u C-x C-c", 4}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(E2eExit, ChangedBufferAsksFirst) {
  e2e::Tmux t;
  ASSERT_TRUE(t.edit());
  t.type("abc");
  ASSERT_TRUE(t.wait_row(0, "abc"));
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Modified buffers exist. Leave anyway [y/n]? "));
  t.keys("n");
  // A blank message row shows that the prompt is gone, so the d typed next is text and not another
  // answer.
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).find_first_not_of(' ') == std::string::npos; }))
      << t.row(23);
  EXPECT_FALSE(t.exited());
  t.type("d");
  ASSERT_TRUE(t.wait_row(0, "abcd")) << "still editing";
  t.keys("C-x C-c");
  ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
  t.keys("y");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
