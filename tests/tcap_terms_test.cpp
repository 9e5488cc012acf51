// The capability driver under the terminal types people use, with the
// descriptions the system has for them: every key form each sends, decoded
// and then run by the editor, and the bytes the driver sends for reverse
// video and the alternate screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "input.h"
#include "main.h"
#include "ptypair.h"
#include "tcap.h"

namespace {

const char* const kTypes[] = {"xterm-256color", "screen-256color", "tmux-256color", "vt100", "linux"};

// The driver opened on a pty of 24 x 80, which gives the size the console's
// description leaves out, with the system's description of a type.
class Terminal : public ::testing::Test {
 protected:
  void TearDown() override {
    if (opened_) term.close();
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }
  // The pty as the driver's terminal, described as the system has `type`.
  void attach(const char* type) {
    ASSERT_TRUE(pty_open(&master_, &slave_, 24, 80));
    unsetenv("TERMINFO");
    setenv("TERM", type, 1);
    tcapio(slave_, slave_);
  }
  void open(const char* type) {
    ASSERT_NO_FATAL_FAILURE(attach(type));
    ASSERT_TRUE(term.open()) << type;
    opened_ = true;
    term.flush();
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What reached the terminal within `ms` milliseconds of quiet.
  std::string shown(int ms = 50) const { return pty_drain(master_, ms); }
  // The raw items the driver hands on for the bytes.
  std::vector<int> items(const std::string& bytes) {
    send(bytes);
    std::vector<int> v;
    do v.push_back(term.read_char());
    while (typahead());
    return v;
  }

  int master_ = -1, slave_ = -1;
  bool opened_ = false;
};

// ---------------------------------------------------------------- keys

// One key as a terminal sends it, the key code the key reader makes of it,
// and what the editor then does: with the text below and the point on
// "two", the key, then "X" typed.
struct Form {
  const char* name;
  std::string bytes;
  int code;
  const char* text;  // the buffer afterwards
  const char* msg;   // the message line afterwards
};

constexpr const char* kText = "one two three\n\nfour five";
const std::string E = "\033";
constexpr int FN = KF_FUNCTION;
constexpr int CT = KF_CONTROL;
constexpr int SH = KF_SHIFT;
constexpr int ME = KF_META;
constexpr const char* kUnbound = "[Key not bound]";

const Form kForms[] = {
    // ESC [ 1 ; m X: the modifier on a cursor key or F1-F4.
    {"ctrl_right", E + "[1;5C", FN | CT | 'F', "one two Xthree\n\nfour five", ""},
    {"ctrl_left", E + "[1;5D", FN | CT | 'B', "Xone two three\n\nfour five", ""},
    {"ctrl_down", E + "[1;5B", FN | CT | 'N', "one two threeX\n\nfour five", ""},
    {"ctrl_up", E + "[1;5A", FN | CT | 'P', "Xone two three\n\nfour five", ""},
    {"alt_right", E + "[1;3C", ME | FN | 'F', "one Xtwo three\n\nfour five", kUnbound},
    {"shift_ctrl_left", E + "[1;6D", SH | FN | CT | 'B', "one Xtwo three\n\nfour five", kUnbound},
    {"shift_f1", E + "[1;2P", SH | FN | '1', "one Xtwo three\n\nfour five", "Macro not defined"},
    // ESC [ n ; m ~: the modifier on the editing keys and F5-F12.
    {"ctrl_page_down", E + "[6;5~", FN | CT | 'V', "one two threeX\n\nfour five", ""},
    {"ctrl_page_up", E + "[5;5~", FN | CT | 'Z', "Xone two three\n\nfour five", ""},
    {"ctrl_delete", E + "[3;5~", FN | CT | 'D', "one Xtwo three\n\nfour five", kUnbound},
    {"shift_f5", E + "[15;2~", SH | FN | '5', "one Xtwo three\n\nfour five", "Macro not defined"},
    {"f11", E + "[23~", FN | '-', "one Xtwo three\n\nfour five", kUnbound},
    {"f12", E + "[24~", FN | '=', "one Xtwo three\n\nfour five", kUnbound},
    // F13-F20, as the console sends Shift-F1 to Shift-F8.
    {"f13", E + "[25~", SH | FN | '1', "one Xtwo three\n\nfour five", "Macro not defined"},
    {"f20", E + "[34~", SH | FN | '8', "one Xtwo three\n\nfour five", "Macro not defined"},
    // ESC O m X, the older form of the modifier.
    {"ss3_ctrl_left", E + "O5D", FN | CT | 'B', "Xone two three\n\nfour five", ""},
    {"ss3_shift_f2", E + "O2Q", SH | FN | '2', "one Xtwo three\n\nfour five", "Macro not defined"},
    // The keypad in application mode gives its characters.
    {"keypad_1", E + "Oq", '1', "one 1Xtwo three\n\nfour five", ""},
    {"keypad_4", E + "Ot", '4', "one 4Xtwo three\n\nfour five", ""},
    {"keypad_plus", E + "Ok", '+', "one +Xtwo three\n\nfour five", ""},
    {"keypad_enter", E + "OM", CT | 'M', "one \nXtwo three\n\nfour five", ""},
    // Well formed, but no key known here: dropped whole.
    {"unknown_final", E + "[99x", FN | '?', "one Xtwo three\n\nfour five", kUnbound},
    {"unknown_number", E + "[77~", FN | '?', "one Xtwo three\n\nfour five", kUnbound},
    {"unknown_ss3", E + "OZ", FN | '?', "one Xtwo three\n\nfour five", kUnbound},
    {"terminal_report", E + "[?64;1;2c", FN | '?', "one Xtwo three\n\nfour five", kUnbound},
};

using TypeForm = std::tuple<const char*, Form>;

void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

class KeyForms : public Terminal, public ::testing::WithParamInterface<TypeForm> {};

TEST_P(KeyForms, DecodeToTheirKeyAndTypeNothing) {
  const auto& [type, form] = GetParam();
  open(type);
  send(form.bytes);
  EXPECT_EQ(getkey(), form.code);
  EXPECT_EQ(typahead(), 0) << "the key took every byte";
  const std::vector<int> keyitems = items(form.bytes);
  term.close();
  opened_ = false;

  // The same items, now as the editor's keys.
  Editor ed;
  ed.set_text(kText);
  at(1, 4);
  fake::push_all(keyitems);
  ed.idle();
  const std::string msg = ed.msg();
  ed.type("X");
  EXPECT_EQ(ed.text(), form.text);
  EXPECT_EQ(msg, form.msg);
}

INSTANTIATE_TEST_SUITE_P(Tcap, KeyForms, ::testing::Combine(::testing::ValuesIn(kTypes), ::testing::ValuesIn(kForms)),
                         [](const auto& tp) {
                           std::string n = std::string(std::get<0>(tp.param)) + "_" + std::get<1>(tp.param).name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// ---------------------------------------------------------------- screen

// The whole first screen as the editor draws it, and what leaving sends.
class Drawn : public Terminal {
 protected:
  void draw(const char* type) {
    ASSERT_NO_FATAL_FAILURE(attach(type));
    ASSERT_TRUE(vtinit()) << type;
    ASSERT_TRUE(edinit("main"));
    update(TRUE);
    term.flush();
    first = shown();
    vttidy();
    last = shown();
  }
  std::string first, last;
};

struct Reverse {
  const char* type;
  const char* on, *off;  // what starts and ends reverse video
  const char* never;     // what must not be sent for it
};

void PrintTo(const Reverse& c, std::ostream* os) { *os << c.type; }

class ModeLine : public Drawn, public ::testing::WithParamInterface<Reverse> {};

// Reverse video is the entry's "mr" where standout ("so") is something
// else, as it is italics for screen, ended by the end of all attributes.
TEST_P(ModeLine, IsDrawnInReverseVideo) {
  const Reverse& c = GetParam();
  draw(c.type);
  const std::size_t on = first.find(c.on);
  ASSERT_NE(on, std::string::npos) << first;
  const std::size_t off = first.find(c.off, on + 1);
  ASSERT_NE(off, std::string::npos) << first;
  EXPECT_NE(first.substr(on, off - on).find(" Orvane "), std::string::npos) << "the mode line";
  if (c.never) {
    EXPECT_EQ(first.find(c.never), std::string::npos) << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Tcap, ModeLine,
                         ::testing::Values(Reverse{"screen-256color", "\033[7m", "\033[0m", "\033[3m"},
                                           Reverse{"xterm-256color", "\033[7m", "\033[27m", nullptr},
                                           Reverse{"tmux-256color", "\033[7m", "\033[27m", nullptr},
                                           Reverse{"vt100", "\033[7m", "\033[m", nullptr},
                                           Reverse{"linux", "\033[7m", "\033[27m", nullptr}),
                         [](const auto& tp) {
                           std::string n = tp.param.type;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

struct Alternate {
  const char* type;
  const char* enter, *leave;  // null: the entry has no alternate screen
};

void PrintTo(const Alternate& c, std::ostream* os) { *os << c.type; }

class AltScreen : public Drawn, public ::testing::WithParamInterface<Alternate> {};

// The editor draws on the alternate screen, entered before anything else
// and left after everything else, so that the shell's screen comes back.
TEST_P(AltScreen, IsEnteredFirstAndLeftLast) {
  const Alternate& c = GetParam();
  draw(c.type);
  if (!c.enter) {
    EXPECT_EQ(first.find("\033[?1049"), std::string::npos) << first;
    EXPECT_EQ(last.find("\033[?1049"), std::string::npos) << last;
    return;
  }
  EXPECT_TRUE(first.starts_with(c.enter)) << first;
  EXPECT_TRUE(last.ends_with(c.leave)) << last;
  EXPECT_EQ(last.find(c.enter), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tcap, AltScreen,
                         ::testing::Values(Alternate{"xterm-256color", "\033[?1049h\033[22;0;0t", "\033[?1049l\033[23;0;0t"},
                                           Alternate{"screen-256color", "\033[?1049h", "\033[?1049l"},
                                           Alternate{"tmux-256color", "\033[?1049h", "\033[?1049l"},
                                           Alternate{"vt100", nullptr, nullptr},
                                           Alternate{"linux", nullptr, nullptr}),
                         [](const auto& tp) {
                           std::string n = tp.param.type;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
