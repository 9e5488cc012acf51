// An in-memory terminal for tests: a character grid that the editor draws
// into through `term`, and a key queue that `read_char` takes from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fake {

// Put the fake operations into `term` with a terminal of that size.
void install(int rows = 24, int cols = 80);

// The terminal takes a new size, blank, as a resized window does, and the
// editor is told as SIGWINCH tells it.
void resize(int rows, int cols);

// The same, but the editor is not told: the signal went to another program.
void resize_unseen(int rows, int cols);

// Queue raw input items (bytes 0-255; the extended form 0, high, low).
void push(int item);
// Several items at once, so that the editor sees them all as typeahead.
void push_all(const std::vector<int>& items);
void push_bytes(std::string_view bytes);

// Block until the editor waits for input with an empty queue, or has
// finished; false on time-out.
bool wait_idle(double seconds = 20.0);
// Tell a waiting editor to stop: every later read gives the abort key.
void shutdown();
// The editor thread is done (orvane_main returned).
void set_finished();
bool finished();

// The text of a row, cols characters; in UTF-8 mode the characters of its
// cells, a wide one once.
std::string row(int r);
std::string rev(int r);              // 'R' where a cell is in reverse video
// Each cell's foreground as it was written: ' ' for the terminal's own
// (-1, or the pair 7 on 0) and for a blank, else the colour's hex digit.
std::string fg(int r);
std::vector<std::string> screen();   // every row
int cursor_row();
int cursor_col();
int rows();
int cols();

// What the terminal can do beyond addressing the cursor and erasing. All
// but `forget` by default, with the sizes an xterm has for them.
struct Caps {
  bool lines = true;    // insert and delete lines
  bool region = true;   // a scroll region, scrolling forward and back in it
  bool nextrow = true;  // carriage return and line feed
  bool forget = false;  // the cursor lands elsewhere after each of those that move rows
};
void set_caps(const Caps& caps);

struct Counters {
  int bells = 0;          // beep calls
  int flushes = 0;        // flush calls
  long chars = 0;         // write_char calls
  int moves = 0;          // move calls
  int eeols = 0;          // erase_eol calls
  int clears = 0;         // erase_eop and clear_desk calls
  int shifts = 0;         // insert_lines, delete_lines, scroll_up and scroll_down calls
  int regions = 0;        // set_region calls
  int nextrows = 0;       // next_row calls
  int out_of_bounds = 0;  // a move or write outside the grid
  int opened = 0;
  int closed = 0;
  int suspended = 0;      // suspend calls: the terminal handed to a program
  int resumed = 0;        // resume calls
  int stops = 0;          // the editor's job stopped (and continued at once)
};
Counters counters();
void reset_counters();  // the counters and the rests

// Where the cursor stood each time the editor waited for input with a
// time-out (term.wait), which the fake answers at once.
struct Spot {
  int row, col;
  bool operator==(const Spot&) const = default;
};
std::vector<Spot> rests();

// Make typahead report input even when the queue is empty (or not).
void set_typahead(int forced);  // -1: follow the queue
// Answer "no input" to the next `asks` typeahead checks, then "input" until
// set_typahead is called: an update stops part way.
void typahead_after(int asks);

// Make resume fail, as when the line settings cannot be applied again.
void fail_resume(bool fail);

// The editor's job: by default a shell has job control over it, and a stop
// is continued at once; off, nothing could continue it.
void set_jobcontrol(bool on);
// The next time the terminal is handed over (a shell command, a stop), it
// takes this size, blank, and the editor is not told: the resize was told
// to the program that had the terminal.
void resize_away(int rows, int cols);

}  // namespace fake
