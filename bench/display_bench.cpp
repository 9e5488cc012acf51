// What the redisplay costs: the bytes it sends to an xterm for common edits,
// and the time of whole updates. The editor state is built with vtinit and
// edinit; keys run through execute() and update() is called after each, as
// the command loop does. Each screen size runs in its own child process, so
// the globals start fresh.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "basic.h"
#include "bench.h"
#include "display.h"
#include "filetype.h"
#include "lexer.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "tcap.h"
#include "window.h"

namespace {

// The bytes are what the capability driver itself sends for the
// xterm-256color description: its output goes to a scratch file, whose
// length is the count. Only the open is the benchmark's own (no terminal
// line to set, the size of the run's screen).
struct Out {
  int rows = 24;
  int cols = 80;
  int fd = -1;
  long mark = 0;
} xt;

long sent() { return static_cast<long>(lseek(xt.fd, 0, SEEK_CUR)) - xt.mark; }
void restart() { xt.mark = static_cast<long>(lseek(xt.fd, 0, SEEK_CUR)); }

int x_open() {
  term.max_last_row = term.last_row = xt.rows - 1;
  term.max_cols = term.cols = xt.cols;
  term.margin = xt.cols / 10;
  term.scroll_size = xt.cols - 2 * (xt.cols / 10);
  return TRUE;
}

void install() {
  char name[] = "/tmp/orvane_display_bench_XXXXXX";
  xt.fd = mkstemp(name);
  int in[2];
  if (xt.fd < 0 || pipe(in) != 0) std::exit(2);
  unlink(name);
  // Input is an empty pipe: nothing is ever waiting.
  tcapio(in[0], xt.fd);
  if (tcapload("xterm-256color") != TRUE) std::exit(2);
  term.open = x_open;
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
  restart();
}

// A page-test text: the page file's lines.
const std::string& words_line(int i) { return pageline(i); }

void clearbuffer() {
  while (lforw(curbp->header) != curbp->header) lfree(lforw(curbp->header));
}

// Run keys as the command loop does, each followed by an update; the bytes
// of them all. `fresh`: the buffer is unchanged before, so the first change
// also puts '*' into the mode line.
long keys_bytes(std::initializer_list<int> keys, bool fresh) {
  if (fresh) curbp->flags &= ~BF_CHANGED;
  else curbp->flags |= BF_CHANGED;
  curwp->flags |= WF_MODE;
  settle();
  for (int k : keys) {
    if (execute(k, FALSE, 1) != TRUE) std::exit(2);
    update(FALSE);
  }
  return sent();
}

// Put the window's top line and the point at line n, offset 0.
void topat(int n) {
  curwp->topline = curwp->dotline = nth(n);
  curwp->dotoff = 0;
  curwp->flags |= WF_HARD;
  settle();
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
    std::printf("  typed character at end of line (%s):  %ld bytes\n",
                k ? "later ones" : "first change, mode line too", sent());
    restart();
  }

  // Rows that move: the top line of the window killed, a line opened above
  // it. The mean over 50 places in the same text, the window's top line at
  // line 1001, 1011, ...: the bytes depend on the line that comes into view.
  for (bool fresh : {false, true}) {
    const char* how = fresh ? "first change, '*' too" : "buffer already changed";
    long kill = 0;
    long open = 0;
    constexpr int places = 50;
    for (int i = 0; i < places; ++i) {
      clearbuffer();
      fill(5000, program_line);
      topat(1001 + 10 * i);
      kill += keys_bytes({ctrl('K'), ctrl('K')}, fresh);
      clearbuffer();
      fill(5000, program_line);
      topat(1001 + 10 * i);
      open += keys_bytes({ctrl('M')}, fresh);
    }
    std::printf("  kill the top line (^K ^K), %s:  %ld bytes (mean of %d places)\n", how,
                kill / places, places);
    std::printf("  newline at the start of the top line (RET), %s:  %ld bytes (mean of %d places)\n",
                how, open / places, places);
  }

  // Page down (^V) over a file of short and 300-character lines.
  clearbuffer();
  fill(10000, words_line);
  topat(1);
  constexpr int pages = 40;
  curbp->flags |= BF_CHANGED;
  settle();
  for (int p = 0; p < pages; ++p) {
    if (execute(ctrl('V'), FALSE, 1) != TRUE) std::exit(2);
    update(FALSE);
  }
  std::printf("  page down (^V), short and 300-character lines:  %ld bytes per page (mean of %d)\n",
              sent() / pages, pages);

  // Page down over the program text, as the top line and point move.
  clearbuffer();
  fill(5000, program_line);
  topat(1);
  long total = 0;
  for (int p = 0; p < 20; ++p) {
    Line* lp = curwp->topline;
    for (int i = 0; i < std::max(curwp->nrows - overlap, 1) && lp != curbp->header; ++i) lp = lforw(lp);
    curwp->topline = curwp->dotline = lp;
    curwp->dotoff = 0;
    curwp->flags |= WF_HARD;
    update(FALSE);
    total += sent();
    restart();
  }
  std::printf("  page down, program text:  %ld bytes per page (mean of 20 pages)\n", total / 20);

  // Whole updates. Unchanged: every window marked for redraw, nothing differs.
  topat(1);
  const double nop = mean_us([] { update(TRUE); });
  const double same = mean_us([] {
    upwind();
    update(TRUE);
  });
  // Fully changed: alternate between two screenfuls of different text.
  Line* pagea = nth(1);
  Line* pageb = nth(1 + rows);
  bool flip = false;
  restart();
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
  std::printf("  update, every row changed:          %8.2f us (%ld bytes)\n", changed, sent() / updates);

  // Lines of 100000 bytes: rendering stops at the row's end, except that the
  // columns left of a sideways-scrolled window must be walked for tab stops.
  clearbuffer();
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

// C lines, as a program has them, numbered so that no two pages are alike;
// a comment opened above one of them runs to the end of the file (there is
// no block comment below to close it).
const std::string& c_line(int i) {
  static const char* const body[] = {
      "static int count(const char *s, size_t n) {",
      "  int k = %d;  // how many",
      "  for (size_t i = 0; i < n; ++i)",
      "    if (s[i] == '\\n' || s[i] == 0x0A) k += 1;",
      "  return k > %d ? k : -1;",
      "}",
      "#define MAX(a, b) ((a) > (b) ? (a) : (b))",
      "// a line comment with \"quotes\" in it",
      "const char *msg = \"a string with \\\"escapes\\\" and 1.5e3\";",
      "",
  };
  static std::string s;
  s = body[i % 10];
  if (const std::size_t at = s.find("%d"); at != std::string::npos) s.replace(at, 2, std::to_string(i));
  return s;
}

// The same work on a C buffer, with its colours ($syntax) and without.
struct CFigures {
  long first;        // bytes of the first character typed at the end of a line
  long typed;        // of the next ones
  long midtyped;     // of one typed in front of a line's code, its rest sent again
  long pagebytes;    // bytes per page down over the page file
  double pageus;     // time per page down, the update included
  long progbytes;    // bytes per page down over program text
  double relex_us;   // the update after a comment is opened at the top of
                     // 100 000 lines, the end shown in a second window
};

CFigures c_work(bool colour) {
  syntaxon = colour;
  CFigures f{};
  setfiletype(FT_C);
  clearbuffer();
  fill(5000, c_line);
  settle();
  int line = 2;
  curwp->dotline = nth(line);
  curwp->dotoff = llength(curwp->dotline);
  curwp->flags |= WF_MOVE;
  // Shown unchanged, so that the first character brings the '*' either way.
  curbp->flags &= ~BF_CHANGED;
  upmode();
  settle();
  for (int k = 0; k < 3; ++k) {
    if (linsert(1, 'x') != TRUE) std::exit(2);
    update(FALSE);
    if (k == 0) f.first = sent();
    else f.typed = sent();
    restart();
  }
  // In front of "if (s[i] == '\n' || s[i] == 0x0A) k += 1;": the rest of the
  // line moves, in its colours.
  curwp->dotline = nth(4);
  curwp->dotoff = 4;
  curwp->flags |= WF_MOVE;
  settle();
  f.midtyped = 0;
  for (int k = 0; k < 4; ++k) {
    if (linsert(1, ' ') != TRUE) std::exit(2);
    update(FALSE);
    f.midtyped += sent();
    restart();
  }
  f.midtyped /= 4;

  // Page down over the page file, and over the program text.
  clearbuffer();
  fill(10000, words_line);
  constexpr int pages = 40;
  double best = 1e30;
  for (int round = 0; round < 9; ++round) {
    topat(1);
    curbp->flags |= BF_CHANGED;
    settle();
    const auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < pages; ++p) {
      if (execute(ctrl('V'), FALSE, 1) != TRUE) std::exit(2);
      update(FALSE);
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, us / pages);
    f.pagebytes = sent() / pages;
  }
  f.pageus = best;
  clearbuffer();
  fill(5000, c_line);
  topat(1);
  settle();
  for (int p = 0; p < pages; ++p) {
    if (execute(ctrl('V'), FALSE, 1) != TRUE) std::exit(2);
    update(FALSE);
  }
  f.progbytes = sent() / pages;

  // A comment opened at the end of the first of 100 000 lines, the point
  // there in the top window, the last lines in the bottom one.
  clearbuffer();
  fill(100000, c_line);
  topat(1);
  if (splitwind(FALSE, 1) != TRUE) std::exit(2);
  if (nextwind(FALSE, 1) != TRUE) std::exit(2);
  curwp->dotline = lback(curbp->header);
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  settle();
  if (nextwind(FALSE, 1) != TRUE) std::exit(2);
  curwp->dotline = nth(1);
  curwp->dotoff = llength(curwp->dotline);
  curwp->flags |= WF_MOVE;
  settle();
  best = 1e30;
  for (int round = 0; round < 3; ++round) {
    if (linstr(round % 2 ? "*/" : " /*") != TRUE) std::exit(2);
    const auto t0 = std::chrono::steady_clock::now();
    update(FALSE);
    best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  f.relex_us = best;
  onlywind(FALSE, 1);
  settle();
  return f;
}

void measure_c(int rows, int cols) {
  xt.rows = rows;
  xt.cols = cols;
  install();
  if (vtinit() != TRUE || edinit("main") != TRUE) std::exit(2);
  lexinit();
  const CFigures on = c_work(true);
  const CFigures off = c_work(false);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("%dx%d screen, a C buffer: colours on, off (on / off)\n", cols, rows);
  std::printf("  typed character at end of line, first change:  %6ld %6ld bytes (%.2fx)\n", on.first, off.first,
              ratio(static_cast<double>(on.first), static_cast<double>(off.first)));
  std::printf("    and the next ones, in a comment:             %6ld %6ld bytes (%.2fx)\n", on.typed, off.typed,
              ratio(static_cast<double>(on.typed), static_cast<double>(off.typed)));
  std::printf("  a blank typed in front of a line of code:      %6ld %6ld bytes (%.2fx)\n", on.midtyped, off.midtyped,
              ratio(static_cast<double>(on.midtyped), static_cast<double>(off.midtyped)));
  std::printf("  page down (^V), the page file:    %6ld %6ld bytes per page (%.2fx)\n", on.pagebytes,
              off.pagebytes, ratio(static_cast<double>(on.pagebytes), static_cast<double>(off.pagebytes)));
  std::printf("    time per page, update included: %8.1f %8.1f us (%.2fx)\n", on.pageus, off.pageus,
              ratio(on.pageus, off.pageus));
  std::printf("  page down, C program text:        %6ld %6ld bytes per page (%.2fx)\n", on.progbytes,
              off.progbytes, ratio(static_cast<double>(on.progbytes), static_cast<double>(off.progbytes)));
  std::printf("  comment opened at the top of 100 000 lines, the end in a second window:\n"
              "    the update after it:          %8.1f %8.1f us\n\n",
              on.relex_us, off.relex_us);
}

}  // namespace

int main() {
  std::printf(
      "Bytes are those the capability driver sends for the xterm-256color\n"
      "description.\n\n");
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
  for (const auto& s : sizes) {
    const pid_t pid = fork();
    if (pid == 0) {
      measure_c(s[0], s[1]);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
