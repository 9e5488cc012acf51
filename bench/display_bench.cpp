// What the redisplay costs: the bytes it would send to an xterm for common
// edits, and the time of whole updates. The editor state is built with
// vtinit and edinit on an in-memory terminal; update() is called directly,
// as the command loop does before each key. Each screen size runs in its
// own child process, so the globals start fresh.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basic.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "tcap.h"

namespace {

// Bytes an xterm is sent for each terminal operation (its terminfo strings):
//   a character             1
//   cursor address (cup)    ESC [ row ; col H, 1-based: 4 + digits of each
//   erase to end of line    ESC [ K = 3
//   clear screen            ESC [ H ESC [ 2 J = 7
//   standout on / off       ESC [ 7 m = 4 / ESC [ 2 7 m = 5
//   bell                    1
// Colours cost nothing: the capability driver sends none.
struct Xterm {
  int rows = 24;
  int cols = 80;
  long bytes = 0;
  long moves = 0;
  long chars = 0;
} xt;

int digits(int v) {
  int n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

int x_open() {
  term.max_last_row = term.last_row = xt.rows - 1;
  term.max_cols = term.cols = xt.cols;
  term.margin = xt.cols / 10;
  term.scroll_size = xt.cols - 2 * (xt.cols / 10);
  return TRUE;
}
int x_nop() { return TRUE; }
int x_read() { return ctrl('G'); }
int x_write(int) {
  ++xt.bytes;
  ++xt.chars;
  return TRUE;
}
int x_move(int r, int c) {
  xt.bytes += 4 + digits(r + 1) + digits(c + 1);
  ++xt.moves;
  return TRUE;
}
int x_eeol() {
  xt.bytes += 3;
  return TRUE;
}
int x_eeop() {
  xt.bytes += 7;
  return TRUE;
}
int x_beep() {
  ++xt.bytes;
  return TRUE;
}
int x_rev(int on) {
  xt.bytes += on ? 4 : 5;
  return TRUE;
}
int x_res(const char*) { return TRUE; }
int x_color(int) { return TRUE; }
int x_typahead() { return 0; }

void install() {
  term.open = x_open;
  term.close = x_nop;
  term.key_open = x_nop;
  term.key_close = x_nop;
  term.read_char = x_read;
  term.write_char = x_write;
  term.flush = x_nop;
  term.move = x_move;
  term.erase_eol = x_eeol;
  term.erase_eop = x_eeop;
  term.clear_desk = x_eeop;
  term.beep = x_beep;
  term.set_reverse = x_rev;
  term.set_resolution = x_res;
  term.set_fg = x_color;
  term.set_bg = x_color;
  term.typahead = x_typahead;
}

// A program-like text: indented lines of words, some empty, up to ~110
// columns, deterministic.
std::string text_line(int i) {
  static const char* const words[] = {"int", "count", "=", "buffer->used;", "if", "(n", "<", "0)",
                                      "return", "FALSE;", "while", "next", "line", "+", "offset", "//"};
  unsigned v = static_cast<unsigned>(i) * 2654435761u;
  if (v % 7 == 0) return "";
  std::string s(v % 4, '\t');
  const int n = 2 + static_cast<int>((v >> 8) % 14);
  for (int w = 0; w < n; ++w) {
    if (w) s += ' ';
    s += words[(v >> (w % 24)) % 16];
    v = v * 1103515245u + 12345u;
  }
  return s;
}

Line* nth(int n) {
  Line* lp = lforw(curbp->header);
  while (--n > 0 && lp != curbp->header) lp = lforw(lp);
  return lp;
}

void fill(int nlines, const std::string& (*make)(int)) {
  for (int i = 0; i < nlines; ++i)
    if (addline(curbp, make(i).c_str()) != TRUE) std::exit(2);
  curwp->topline = curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  curwp->flags |= WF_HARD | WF_MODE;
}

const std::string& program_line(int i) {
  static std::string s;
  s = text_line(i);
  return s;
}

const std::string& long_line(int i) {
  static std::string s;
  s.assign(100000, static_cast<char>('a' + i % 26));
  return s;
}

// Mean time of one call, repeated for at least a quarter of a second.
template <typename F>
double mean_us(F f) {
  using clock = std::chrono::steady_clock;
  f();
  long n = 0;
  const auto t0 = clock::now();
  auto t = t0;
  do {
    for (int i = 0; i < 16; ++i) f();
    n += 16;
    t = clock::now();
  } while (t - t0 < std::chrono::milliseconds(250));
  return std::chrono::duration<double, std::micro>(t - t0).count() / static_cast<double>(n);
}

void settle() {
  update(TRUE);
  xt.bytes = xt.moves = xt.chars = 0;
}

void measure(int rows, int cols) {
  xt.rows = rows;
  xt.cols = cols;
  install();
  if (vtinit() != TRUE || edinit("main") != TRUE) std::exit(2);
  fill(5000, program_line);
  settle();
  std::printf("%dx%d screen (window of %d rows)\n", cols, rows, curwp->nrows);

  // One typed character at the end of a line, the cursor already there. The
  // first change of a buffer also puts '*' into its mode line.
  int line = 1;
  while (llength(nth(line)) < 10 || findcol(nth(line), llength(nth(line))) >= cols - 2) ++line;
  curwp->dotline = nth(line);
  curwp->dotoff = llength(curwp->dotline);
  curwp->flags |= WF_MOVE;
  settle();
  for (int k = 0; k < 2; ++k) {
    if (linsert(1, 'x') != TRUE) std::exit(2);
    update(FALSE);
    std::printf("  typed character at end of line (%s):  %ld bytes (%ld chars, %ld moves)\n",
                k ? "later ones" : "first change, mode line too", xt.bytes, xt.chars, xt.moves);
    xt.bytes = xt.moves = xt.chars = 0;
  }

  // Page down as next-page does: top line and point nrows - overlap lines on.
  curwp->dotline = curwp->topline = nth(1);
  curwp->dotoff = 0;
  curwp->flags |= WF_HARD;
  settle();
  constexpr int pages = 20;
  long total = 0;
  for (int p = 0; p < pages; ++p) {
    Line* lp = curwp->topline;
    for (int i = 0; i < std::max(curwp->nrows - overlap, 1) && lp != curbp->header; ++i) lp = lforw(lp);
    curwp->topline = curwp->dotline = lp;
    curwp->dotoff = 0;
    curwp->flags |= WF_HARD;
    update(FALSE);
    total += xt.bytes;
    xt.bytes = xt.moves = xt.chars = 0;
  }
  std::printf("  page down:  %ld bytes per page (mean of %d pages)\n", total / pages, pages);

  // Whole updates. Unchanged: every window marked for redraw, nothing differs.
  curwp->dotline = curwp->topline = nth(1);
  curwp->dotoff = 0;
  curwp->flags |= WF_HARD;
  settle();
  const double nop = mean_us([] { update(TRUE); });
  const double same = mean_us([] {
    upwind();
    update(TRUE);
  });
  // Fully changed: alternate between two screenfuls of different text.
  Line* pagea = nth(1);
  Line* pageb = nth(1 + rows);
  bool flip = false;
  xt.bytes = 0;
  long updates = 0;
  const double changed = mean_us([&] {
    flip = !flip;
    curwp->topline = curwp->dotline = flip ? pageb : pagea;
    curwp->dotoff = 0;
    curwp->flags |= WF_HARD;
    update(TRUE);
    ++updates;
  });
  std::printf("  update, nothing to do:              %8.2f us\n", nop);
  std::printf("  update, all redrawn, none changed:  %8.2f us (0 bytes)\n", same);
  std::printf("  update, every row changed:          %8.2f us (%ld bytes)\n", changed, xt.bytes / updates);

  // Lines of 100000 bytes: rendering stops at the row's end, except that the
  // columns left of a sideways-scrolled window must be walked for tab stops.
  while (lforw(curbp->header) != curbp->header) lfree(lforw(curbp->header));
  fill(rows, long_line);
  settle();
  const double longl = mean_us([] {
    upwind();
    update(TRUE);
  });
  curwp->dotoff = llength(curwp->dotline);
  curwp->flags |= WF_MOVE;
  settle();
  const double longr = mean_us([] {
    upwind();
    update(TRUE);
  });
  std::printf("  update, 100000-byte lines, all redrawn:              %8.2f us\n", longl);
  std::printf("  the same scrolled to column %6d (point at the end): %8.2f us\n\n",
              static_cast<int>(curwp->firstcol), longr);
}

}  // namespace

int main() {
  std::printf(
      "Bytes are counted as an xterm would receive them: 1 per character, the\n"
      "cursor-address sequence ESC[r;cH (4 + digits) per move, 3 per erase to\n"
      "end of line, 7 per clear, 4/5 for standout on/off; colours send nothing.\n\n");
  std::fflush(stdout);
  const int sizes[][2] = {{24, 80}, {60, 200}};
  for (const auto& s : sizes) {
    const pid_t pid = fork();
    if (pid == 0) {
      measure(s[0], s[1]);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
