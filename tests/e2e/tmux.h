// End-to-end harness: the real editor binary in a tmux pane of its own.
//
//   e2e::Tmux t;                              // 24 x 80, sh in a fresh directory
//   std::string before = t.shell("stty -g");  // a command in the pane
//   ASSERT_TRUE(t.edit({"-v"}));              // start the editor, wait for its mode line
//   t.type("hello");                          // literal text
//   t.keys("Left C-x C-c");                   // tmux key names
//   ASSERT_TRUE(t.wait_row(23, "Leave anyway"));
//   t.keys("y");
//   EXPECT_EQ(t.wait_exit(), 0);
//   EXPECT_EQ(t.shell("stty -g"), before);
//
// Each Tmux has its own server socket, working directory and HOME, all under
// one temporary directory. The destructor kills the server and removes the
// directory, also when an assertion has ended the test early, and fails the
// test when the editor left a sanitizer report. Waits poll the pane; none
// sleeps for a fixed time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Terminal type given to the editor unless a test says otherwise.
inline constexpr const char* TERMTYPE = "tmux-256color";

class Tmux {
 public:
  explicit Tmux(int rows = 24, int cols = 80);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  const std::string& dir() const { return work_; }   // the pane's working directory
  const std::string& home() const { return home_; }  // the pane's HOME
  std::string path(std::string_view name) const;     // dir()/name

  void write_file(std::string_view name, std::string_view text) const;  // in dir()
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;

  // Compile a terminfo source with tic; returns the directory to give the
  // editor as TERMINFO. Fails the test when tic refuses the source.
  std::string terminfo(std::string_view source);

  // Run a shell command in the pane's shell (not while the editor runs) and
  // return what it printed on standard output and error.
  std::string shell(const std::string& cmd);

  // Start the editor in the pane with these arguments and a clean
  // environment: PATH, HOME, TERM=TERMTYPE and the sanitizer options. An
  // `env` entry "NAME=value" sets or replaces a variable; "NAME" alone
  // removes it. Its standard error goes to a file (see errors()).
  // `redirect` is shell text placed after the command, e.g. "< /dev/null";
  // `input`, shell text whose output is piped into the editor, e.g.
  // "printf 'a\\n'". Returns at once.
  void start(const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {}, const std::string& redirect = {},
             const std::string& input = {});
  // start(), then wait until the mode line of the first window is drawn.
  bool edit(const std::vector<std::string>& args = {},
            const std::vector<std::string>& env = {});
  // write_file(), then edit() that file.
  bool edit_file(std::string_view name, std::string_view text,
                 const std::vector<std::string>& env = {});
  // edit(), type these lines into the buffer and go back to its start:
  // false when a step was not seen.
  bool edit_lines(const std::vector<std::string>& lines);

  // Keys: tmux key names separated by spaces ("C-x C-c", "Left", "Escape j").
  void keys(std::string_view names);
  // Literal text, each byte as typed.
  void type(std::string_view text);
  // Text pasted into the pane as the terminal pastes it: wrapped in the
  // paste markers when the program asked for paste mode, line feeds sent
  // as carriage returns.
  void paste(std::string_view text);

  // Keep every byte the program in the pane writes from now on; recorded()
  // gives what has come so far, in order.
  void record();
  std::string recorded() const;

  // Give the pane a new size, as a user resizing the terminal window does.
  void resize(int rows, int cols);

  // Start this binary instead of the one built with the tests.
  void use_binary(std::string path) { bin_ = std::move(path); }

  std::vector<std::string> screen();  // every row, padded to cols()
  // Every row with the escape sequences of its colours and attributes.
  std::vector<std::string> screen_escapes();
  std::string row(int r);             // one row, padded to cols()
  std::string text();                 // scroll-back and screen, wrapped lines joined
  int cursor_row();
  int cursor_col();
  // The pane's value of a tmux format, e.g. "#{mouse_sgr_flag}": what the
  // terminal was asked for.
  std::string format(const std::string& fmt);

  // Poll until `pred` holds; false when `seconds` pass first.
  bool wait_until(const std::function<bool()>& pred, double seconds = 5);
  bool wait_text(std::string_view s, double seconds = 5);         // s anywhere in text()
  bool wait_row(int r, std::string_view s, double seconds = 5);   // s in row r
  bool wait_cursor(int r, int c, double seconds = 5);

  // Send a signal to the running editor (the pane shell's child); false
  // when it cannot be found.
  bool signal(int sig);
  // The running editor's state as the process table has it ('S' sleeping,
  // 'T' stopped, ...), or 0 when there is none.
  char state();

  // The editor's exit status once it has ended; -1 when it has not ended
  // within `seconds`.
  int wait_exit(double seconds = 10);
  bool exited() const;
  // Leave with C-x C-c, and y to the question changed buffers bring; the
  // exit status as wait_exit gives it. With `asks` the question must come:
  // -2 when it does not.
  int leave(bool asks = false);
  // What the editor last started wrote on standard error.
  std::string errors() const;

 private:
  int tmux(const std::vector<std::string>& args, std::string* out = nullptr) const;
  long editor();  // the editor's process id below the pane's shell, or -1
  void check_sanitizers() const;

  int rows_, cols_;
  std::string bin_ = ORVANE_BIN;
  std::string base_, work_, home_, ctl_, sock_;
  int nshell_ = 0;
  int nstart_ = 0;
  bool up_ = false;
};

}  // namespace e2e
