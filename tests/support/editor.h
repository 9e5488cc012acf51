// The editor running in-process on the fake terminal, for editor tests:
// type keys, let the loop run until it waits, then look at the screen,
// the message line, the cursor and the buffers.
#pragma once

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orvane.h"

class Editor {
 public:
  // Start the editor with these command-line arguments (after argv[0]).
  explicit Editor(int rows = 24, int cols = 80, std::vector<std::string> args = {});
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Raw bytes, exactly as a terminal sends them; then wait until idle.
  Editor& type(std::string_view bytes);
  // Space-separated key names ("^X^F", "M-x", "FNP", "S-FN1"), with the
  // aliases SPC, RET, TAB, ESC and DEL; then wait until idle.
  Editor& keys(std::string_view keynames);
  // A paste as the terminal driver hands it on: the text, then its key;
  // then wait until idle.
  Editor& paste(std::string_view text);
  // Wait until the editor waits for a key or has ended.
  void idle();

  bool finished() const;
  int status() const { return status_; }

  std::string row(int r) const;          // a screen row, trailing blanks cut
  std::vector<std::string> screen() const;
  std::string msg() const;               // the message line, trailing blanks cut
  int cursor_row() const;
  int cursor_col() const;

  // The current buffer's text, lines joined with '\n' (no final newline
  // after the last line).
  std::string text() const;
  static std::string text(const Buffer* bp);
  // Replace the current buffer's text with s ('\n' separates lines) and
  // put the point at the start.
  static void set_text(std::string_view s);
  long line() const;  // point line number, 1 = first line
  int offset() const; // point offset

 private:
  std::thread thread_;
  int status_ = -1;
  std::vector<std::string> args_;
};

// The locale (LC_ALL) the next Editor starts in: "C", bytes as characters,
// unless a test asks for another such as "C.UTF-8".
void use_locale(const char* name);

// Turn key names into the raw input the terminal would send.
std::vector<int> raw_keys(std::string_view keynames);

// Bind a key to a command (in place of what it runs, when it is bound), for
// commands that have no default key; call while the editor is idle.
void bindkey(int code, Command fn);
void bindkey(std::string_view keyname, Command fn);

// Run a command as the command loop runs the key bound to it: a step of
// its own in the undo history, thisflag cleared before it and kept as
// lastflag after. Its status.
int run(Command fn, int f = FALSE, int n = 1);
// Run a command line (docmd), the record of the last message emptied
// first. Its status.
int run(const std::string& line);

// Answer a file prompt: the keys that ask (key names), then the name and
// RET, a space in it quoted, since alone it completes.
void ask(Editor& ed, std::string_view keynames, std::string_view fname);

// Line n of the current buffer, 1 = first; the header past the end.
Line* nth(int n);
// Put the current window's point on line n at offset off.
void at(int line, int off);
