#include "fake_term.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "char.h"
#include "display.h"
#include "orvane.h"
#include "shell.h"

namespace fake {
namespace {

struct State {
  std::mutex mu;
  std::condition_variable cv;
  int nrows = 24, ncols = 80;
  // A cell holds what was written there; in UTF-8 mode a character with the
  // zero-width ones after it, and "" for the right half of a wide one.
  std::vector<std::vector<std::string>> grid;
  std::vector<std::string> attr;
  std::vector<std::string> ink;  // per cell: the foreground it was written in
  int fg = 7, bg = 0;            // the colours set
  std::string seq;  // UTF-8 mode: the bytes of a character still arriving
  int row = 0, col = 0;
  bool reverse = false;
  std::deque<int> keys;
  bool waiting = false;
  bool stopping = false;
  bool done = false;
  int forced_typahead = -1;
  int typahead_in = -1;  // asks answered "none" before input appears
  int rtop = 0, rbot = 23;  // the scroll region
  Caps caps;
  bool resume_fails = false;
  bool jobcontrol = true;
  int awayrows = 0, awaycols = 0;  // the size the terminal comes back with
  std::vector<Spot> rests;
  Counters n;
};

State& st() {
  static State s;
  return s;
}

void clear_locked(State& s) {
  s.grid.assign(s.nrows, std::vector<std::string>(s.ncols, " "));
  s.attr.assign(s.nrows, std::string(s.ncols, ' '));
  s.ink.assign(s.nrows, std::string(s.ncols, ' '));
}

// What a cell written now shows as its foreground; a blank shows none.
char inkof(const State& s, const std::string& glyph) {
  if (glyph == " " || s.fg < 0 || (s.fg == 7 && s.bg == 0)) return ' ';
  return "0123456789abcdef"[s.fg & 15];
}

// Put what a character shows as at the cursor, as a terminal does: a wide
// character takes two cells, a zero-width one joins the cell before, and
// writing over half of a wide character blanks the other half.
void place_locked(State& s, const std::string& glyph, int width) {
  if (s.row < 0 || s.row >= s.nrows || s.col < 0 || s.col + std::max(width, 1) > s.ncols) {
    s.n.out_of_bounds++;
    s.col += width;
    return;
  }
  auto& cells = s.grid[s.row];
  if (width <= 0) {
    int c = s.col - 1;
    if (c > 0 && cells[c].empty()) --c;
    if (c < 0) return;
    cells[c] += glyph;
    // A glyph it turns into a picture (a flag, an emoji selector) grows to
    // two cells, as the editor counts it.
    if (width < 0 && c == s.col - 1 && s.col < s.ncols) {
      cells[s.col].clear();
      s.attr[s.row][s.col] = s.attr[s.row][c];
      s.ink[s.row][s.col] = s.ink[s.row][c];
      ++s.col;
    }
    return;
  }
  for (int c = s.col; c < s.col + width; ++c) {
    if (cells[c].empty() && c > 0) cells[c - 1].assign(1, ' ');
    if (c + 1 < s.ncols && cells[c + 1].empty()) cells[c + 1].assign(1, ' ');
  }
  cells[s.col] = glyph;
  if (width == 2) cells[s.col + 1].clear();
  for (int c = s.col; c < s.col + width; ++c) {
    s.attr[s.row][c] = s.reverse ? 'R' : ' ';
    s.ink[s.row][c] = inkof(s, glyph);
  }
  s.col += width;
}

// UTF-8 mode: gather the bytes of a character; an invalid one shows as '?'.
void utf8_locked(State& s, unsigned char b) {
  if (!s.seq.empty() && (b < 0x80 || b > 0xBF)) {
    s.seq.clear();
    place_locked(s, "?", 1);
  }
  s.seq.push_back(static_cast<char>(b));
  const int need = seqlen(static_cast<unsigned char>(s.seq[0]));
  if (need == 0) {
    s.seq.clear();
    place_locked(s, "?", 1);
    return;
  }
  if (static_cast<int>(s.seq.size()) < need) return;
  int len;
  const int c = decodech(reinterpret_cast<const unsigned char*>(s.seq.data()), need, &len);
  std::string glyph;
  glyph.swap(s.seq);
  if (len != need) {
    place_locked(s, "?", 1);
    return;
  }
  int w = c < 0x80 ? 1 : glyphwidth(c);
  if (w < 0) w = 1;
  // The emoji selector and the second letter of a flag widen the glyph
  // before them (-1), as the editor's width rule says.
  if (s.col > 0 && s.row >= 0 && s.row < s.nrows && s.col <= s.ncols) {
    const std::string& before = s.grid[s.row][s.col - 1];
    const bool flag = c >= 0x1F1E6 && c <= 0x1F1FF && before.size() == 4 &&
                      static_cast<unsigned char>(before[0]) == 0xF0 &&
                      static_cast<unsigned char>(before[2]) == 0x87;
    const bool select = c == 0xFE0F && !before.empty();
    if (flag || select) w = -1;
  }
  place_locked(s, glyph, w);
}

int f_open() {
  State& s = st();
  std::lock_guard lk(s.mu);
  term.max_last_row = s.nrows - 1;
  term.last_row = s.nrows - 1;
  term.max_cols = s.ncols;
  term.cols = s.ncols;
  // As the real driver does: margins scale with the width.
  term.margin = s.ncols / 10;
  // At 80 columns the margin is 8 and this is 64.
  term.scroll_size = s.ncols - 2 * (s.ncols / 10);
  s.n.opened++;
  return TRUE;
}
int f_close() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.closed++;
  return TRUE;
}
int f_nop() { return TRUE; }

int f_read_char() {
  State& s = st();
  std::unique_lock lk(s.mu);
  while (s.keys.empty()) {
    // Checked only with an empty queue, so items queued before the shutdown are still delivered
    // first.
    if (s.stopping) return 7;  // ^G ends whatever is asking
    if (winchflag) {
      // As the real driver does: the wait for a key takes the new size.
      s.waiting = false;
      // vtresize must run unlocked, since the driver functions, f_winsize among them, take this
      // mutex themselves. The loop then checks the queue again, as keys may have come meanwhile.
      lk.unlock();
      vtresize();
      lk.lock();
      continue;
    }
    // Announced under the lock that wait releases, so a push cannot slip in between and be missed.
    s.waiting = true;
    s.cv.notify_all();
    s.cv.wait(lk);
  }
  s.waiting = false;
  int c = s.keys.front();
  s.keys.pop_front();
  return c;
}

int f_write_char(int c) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.chars++;
  if (utf8mode) {
    utf8_locked(s, static_cast<unsigned char>(c));
    return TRUE;
  }
  if (s.row < 0 || s.row >= s.nrows || s.col < 0 || s.col >= s.ncols) {
    s.n.out_of_bounds++;
  } else {
    s.grid[s.row][s.col] = std::string(1, static_cast<char>(c));
    s.attr[s.row][s.col] = s.reverse ? 'R' : ' ';
    s.ink[s.row][s.col] = inkof(s, s.grid[s.row][s.col]);
  }
  s.col++;
  return TRUE;
}

int f_flush() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.flushes++;
  return 0;
}

int f_move(int r, int c) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.moves++;
  // A character cut short by a move vanishes without a '?'.
  s.seq.clear();
  if (r < 0 || r >= s.nrows || c < 0 || c >= s.ncols) s.n.out_of_bounds++;
  // Stored even when out of range; the writing and erasing functions check the bounds again.
  s.row = r;
  s.col = c;
  return TRUE;
}

int f_eeol() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.eeols++;
  if (s.row >= 0 && s.row < s.nrows)
    for (int c = s.col; c < s.ncols; ++c) {
      if (c < 0) continue;
      if (c == s.col && c > 0 && s.grid[s.row][c].empty()) s.grid[s.row][c - 1].assign(1, ' ');
      s.grid[s.row][c].assign(1, ' ');
      s.attr[s.row][c] = s.reverse ? 'R' : ' ';
      s.ink[s.row][c] = ' ';
    }
  return TRUE;
}

int f_eeop() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.clears++;
  // Blanks the whole grid wherever the cursor stands, and leaves the cursor there.
  clear_locked(s);
  return TRUE;
}

int f_beep() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.bells++;
  return TRUE;
}

int f_rev(int on) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.reverse = on != 0;
  return TRUE;
}

// Rows top..bot move by k (up when positive); the rows they leave are blank.
void shift_locked(State& s, int top, int bot, int k) {
  if (top < 0 || bot >= s.nrows || top > bot) return;
  auto rotate = [&](auto& g, const auto& blank) {
    auto old = std::vector(g.begin() + top, g.begin() + bot + 1);
    for (int r = top; r <= bot; ++r) {
      const int from = r + k;
      g[r] = (from >= top && from <= bot) ? old[from - top] : blank;
    }
  };
  rotate(s.grid, std::vector<std::string>(s.ncols, " "));
  rotate(s.attr, std::string(s.ncols, ' '));
  rotate(s.ink, std::string(s.ncols, ' '));
}

// Where a terminal that does not keep the cursor leaves it: anywhere.
void lose_cursor_locked(State& s) {
  if (!s.caps.forget) return;
  // A fixed formula rather than a random place, so a failing test repeats: on 24 by 80, (0, 0)
  // becomes (3, 11).
  s.row = (s.row * 7 + 3) % s.nrows;
  s.col = (s.col * 5 + 11) % s.ncols;
}

bool in_region(const State& s) { return s.row >= s.rtop && s.row <= s.rbot; }

// A line feed: at the region's last row it scrolls the region.
void linefeed_locked(State& s) {
  // When the region scrolls, the cursor stays on its row. Below the region it stops at the last
  // row of the screen without scrolling.
  if (s.row == s.rbot) shift_locked(s, s.rtop, s.rbot, 1);
  else if (s.row < s.nrows - 1) ++s.row;
}

int f_region(int top, int bot) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.regions++;
  // A region needs at least two rows; a bad one is counted and the old one stays.
  if (top < 0 || bot >= s.nrows || top >= bot) {
    s.n.out_of_bounds++;
    return TRUE;
  }
  s.rtop = top;
  s.rbot = bot;
  s.row = s.col = 0;  // as an xterm does
  lose_cursor_locked(s);
  return TRUE;
}

int f_insert_lines(int n) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.shifts++;
  // Rows from the cursor to the region's end move down, and those pushed past it are lost. With
  // the cursor outside the region no row moves, but the call still counts and the column returns
  // to 0.
  if (in_region(s)) shift_locked(s, s.row, s.rbot, -n);
  s.col = 0;
  lose_cursor_locked(s);
  return TRUE;
}

int f_delete_lines(int n) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.shifts++;
  if (in_region(s)) shift_locked(s, s.row, s.rbot, n);
  s.col = 0;
  lose_cursor_locked(s);
  return TRUE;
}

int f_scroll_up(int n) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.shifts++;
  // Scrolling starts only once the cursor reaches the region's last row: from row 20 with rbot 23,
  // n = 5 moves down three rows and scrolls twice.
  for (int i = 0; i < n; ++i) linefeed_locked(s);
  lose_cursor_locked(s);
  return TRUE;
}

int f_scroll_down(int n) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.shifts++;
  for (int i = 0; i < n; ++i) {
    // The mirror of a line feed: only at the region's first row do the rows move down.
    if (s.row == s.rtop) shift_locked(s, s.rtop, s.rbot, -1);
    else if (s.row > 0) --s.row;
  }
  lose_cursor_locked(s);
  return TRUE;
}

int f_next_row() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.nextrows++;
  s.col = 0;
  linefeed_locked(s);
  return TRUE;
}

int digits(int v) {
  int d = 1;
  while (v >= 10) v /= 10, ++d;
  return d;
}

// The sizes of an xterm's sequences for these operations.
int f_cost(int op, int a, int b) {
  State& s = st();
  std::lock_guard lk(s.mu);
  // A count of one is left out of the sequence: inserting 1 line costs 3, inserting 12 costs 3 + 2
  // = 5. -1 means the terminal lacks the operation.
  const auto counted = [a](int one, int many) { return a == 1 ? one : many + digits(a); };
  switch (op) {
    case TC_MOVE:
      // Rows and columns are sent counting from 1, so moving to (9, 0) costs 4 + 2 + 1 = 7.
      return 4 + digits(a + 1) + digits(b + 1);
    case TC_REGION:
      return s.caps.region ? 4 + digits(a + 1) + digits(b + 1) : -1;
    case TC_INSERT:
    case TC_DELETE:
      return s.caps.lines ? counted(3, 3) : -1;
    case TC_UP:
      return s.caps.region ? counted(1, 3) : -1;
    case TC_DOWN:
      return s.caps.region ? counted(2, 3) : -1;
    case TC_NEXTROW:
      return s.caps.nextrow ? 2 : -1;
  }
  return -1;
}

int f_cres(const char*) { return TRUE; }
int f_fcolor(int c) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.fg = c;
  return TRUE;
}
int f_bcolor(int c) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.bg = c;
  return TRUE;
}

int f_winsize(int* rows, int* cols) {
  State& s = st();
  std::lock_guard lk(s.mu);
  *rows = s.nrows;
  *cols = s.ncols;
  return TRUE;
}

int f_typahead() {
  State& s = st();
  std::lock_guard lk(s.mu);
  // The countdown goes before the forced answer. Once it is used up it is put back to 0, not -1,
  // so the answer stays 1.
  if (s.typahead_in >= 0) return s.typahead_in-- > 0 ? 0 : (s.typahead_in = 0, 1);
  if (s.forced_typahead >= 0) return s.forced_typahead;
  return !s.keys.empty();
}

int f_suspend() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.suspended++;
  if (s.awayrows > 0) {
    // Resized while another program has it: only that program is told.
    s.nrows = s.awayrows;
    s.ncols = s.awaycols;
    s.awayrows = s.awaycols = 0;
    clear_locked(s);
    s.rtop = 0;
    s.rbot = s.nrows - 1;
  }
  return 0;
}

bool f_controlled() {
  State& s = st();
  std::lock_guard lk(s.mu);
  return s.jobcontrol;
}

void f_stop() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.stops++;
}

int f_resume() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n.resumed++;
  return s.resume_fails ? -1 : 0;
}

// Never blocks: a test sees where the cursor rested instead of waiting.
int f_wait(int) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.rests.push_back({s.row, s.col});
  // The typahead_after countdown plays no part here and is not used up.
  if (s.forced_typahead >= 0) return s.forced_typahead;
  return !s.keys.empty();
}

}  // namespace

void install(int nrows, int ncols) {
  State& s = st();
  {
    std::lock_guard lk(s.mu);
    s.nrows = nrows;
    s.ncols = ncols;
    clear_locked(s);
    s.row = s.col = 0;
    s.fg = 7;
    s.bg = 0;
    s.rtop = 0;
    s.rbot = nrows - 1;
    s.caps = Caps{};
    s.jobcontrol = true;
    s.awayrows = s.awaycols = 0;
  }
  term.open = f_open;
  term.close = f_close;
  term.key_open = f_nop;
  term.key_close = f_nop;
  term.read_char = f_read_char;
  term.write_char = f_write_char;
  term.flush = f_flush;
  term.move = f_move;
  term.erase_eol = f_eeol;
  term.erase_eop = f_eeop;
  term.clear_desk = f_eeop;
  term.beep = f_beep;
  term.set_reverse = f_rev;
  term.set_resolution = f_cres;
  term.set_fg = f_fcolor;
  term.set_bg = f_bcolor;
  term.typahead = f_typahead;
  term.suspend = f_suspend;
  term.resume = f_resume;
  term.wait = f_wait;
  term.winsize = f_winsize;
  jobs = {f_controlled, f_stop};
  set_caps(Caps{});
}

void set_caps(const Caps& caps) {
  {
    State& s = st();
    std::lock_guard lk(s.mu);
    s.caps = caps;
  }
  // A terminal without them has no slots either.
  term.set_region = caps.region ? f_region : nullptr;
  term.scroll_up = caps.region ? f_scroll_up : nullptr;
  term.scroll_down = caps.region ? f_scroll_down : nullptr;
  term.insert_lines = caps.lines ? f_insert_lines : nullptr;
  term.delete_lines = caps.lines ? f_delete_lines : nullptr;
  term.next_row = caps.nextrow ? f_next_row : nullptr;
  term.cost = f_cost;
}

void resize(int nrows, int ncols) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.nrows = nrows;
  s.ncols = ncols;
  clear_locked(s);
  s.rtop = 0;
  s.rbot = nrows - 1;
  // The signal's work: the editor reads the size when it next waits.
  winchflag = 1;
  // The queue may be empty here, so without this wait_idle would return at once, before the editor
  // has taken the new size.
  s.waiting = false;
  s.cv.notify_all();
}

void resize_unseen(int nrows, int ncols) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.nrows = nrows;
  s.ncols = ncols;
  clear_locked(s);
  s.rtop = 0;
  s.rbot = nrows - 1;
}

void push(int item) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.keys.push_back(item);
  s.waiting = false;
  s.cv.notify_all();
}

void push_all(const std::vector<int>& items) {
  State& s = st();
  std::lock_guard lk(s.mu);
  // One insertion under one lock: the reader cannot run between two of the items.
  s.keys.insert(s.keys.end(), items.begin(), items.end());
  s.waiting = false;
  s.cv.notify_all();
}

void push_bytes(std::string_view bytes) {
  State& s = st();
  std::lock_guard lk(s.mu);
  // The unsigned type keeps bytes from 0x80 up positive: 0xC3 is queued as 195.
  for (unsigned char c : bytes) s.keys.push_back(c);
  s.waiting = false;
  s.cv.notify_all();
}

bool wait_idle(double seconds) {
  State& s = st();
  std::unique_lock lk(s.mu);
  // Fixed once, so repeated wake-ups do not lengthen the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!s.done && !(s.waiting && s.keys.empty())) {
    if (s.cv.wait_until(lk, deadline) == std::cv_status::timeout) return false;
  }
  return true;
}

void shutdown() {
  State& s = st();
  std::lock_guard lk(s.mu);
  // The waiting flag is left as it is, so a wait_idle straight after this could still see the old
  // idle state; a push in between clears it.
  s.stopping = true;
  s.cv.notify_all();
}

void set_finished() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.done = true;
  s.cv.notify_all();
}

bool finished() {
  State& s = st();
  std::lock_guard lk(s.mu);
  return s.done;
}

namespace {

std::string joined(const std::vector<std::string>& cells) {
  std::string out;
  // The right half of a wide character adds nothing, so an index into the result need not be a
  // column.
  for (const auto& c : cells) out += c;
  return out;
}

}  // namespace

std::string row(int r) {
  State& s = st();
  std::lock_guard lk(s.mu);
  return (r >= 0 && r < s.nrows) ? joined(s.grid[r]) : std::string();
}

std::string rev(int r) {
  State& s = st();
  std::lock_guard lk(s.mu);
  // One character for each cell, in UTF-8 mode too, so here the index is the column.
  return (r >= 0 && r < s.nrows) ? s.attr[r] : std::string();
}

std::string fg(int r) {
  State& s = st();
  std::lock_guard lk(s.mu);
  return (r >= 0 && r < s.nrows) ? s.ink[r] : std::string();
}

std::vector<std::string> screen() {
  State& s = st();
  std::lock_guard lk(s.mu);
  std::vector<std::string> rows;
  // All rows are read under one lock, so they belong to the same moment.
  for (const auto& r : s.grid) rows.push_back(joined(r));
  return rows;
}

int cursor_row() {
  State& s = st();
  std::lock_guard lk(s.mu);
  return s.row;
}

int cursor_col() {
  State& s = st();
  std::lock_guard lk(s.mu);
  return s.col;
}

int rows() { return st().nrows; }
int cols() { return st().ncols; }

std::vector<Spot> rests() {
  State& s = st();
  std::lock_guard lk(s.mu);
  return s.rests;
}

Counters counters() {
  State& s = st();
  std::lock_guard lk(s.mu);
  return s.n;
}

void reset_counters() {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.n = Counters{};
  s.rests.clear();
}

void set_typahead(int forced) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.forced_typahead = forced;
  // Also cancels a countdown begun by typahead_after, which would otherwise hide the forced value.
  s.typahead_in = -1;
}

}  // namespace fake

namespace fake {

void typahead_after(int asks) {
  State& s = st();
  std::lock_guard lk(s.mu);
  // With 0 the very next check already reports input.
  s.typahead_in = asks;
}

void fail_resume(bool fail) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.resume_fails = fail;
}

}  // namespace fake

namespace fake {

void set_jobcontrol(bool on) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.jobcontrol = on;
}

void resize_away(int rows, int cols) {
  State& s = st();
  std::lock_guard lk(s.mu);
  s.awayrows = rows;
  s.awaycols = cols;
}

}  // namespace fake
