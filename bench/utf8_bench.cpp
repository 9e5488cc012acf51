// What UTF-8 text costs: on the 100 MB file of the file benchmark, reading
// it, a literal search from the top to its last line, and paging through
// 1000 pages with a full redisplay each, in the C locale (bytes) and in
// C.UTF-8; then the same on a file of mixed Latin, CJK and emoji text.
// Each locale runs in a child process of its own, since the encoding is
// chosen once at start. Usage: utf8_bench [megabytes] (default 100).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basic.h"
#include "bench.h"
#include "display.h"
#include "file.h"
#include "main.h"
#include "search.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* MARKER = "the-last-line-of-the-file";
constexpr int PAGES = 1000;

struct Result {
  double read_ms = 0;
  double search_ms = 0;
  double page_ms = 0;
  int ok = 0;
};

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A terminal that takes everything and shows nothing: the editor's own
// work is what is measured.
int t_open() {
  term.max_last_row = term.last_row = 23;
  term.max_cols = term.cols = 80;
  term.margin = 8;
  term.scroll_size = 64;
  return TRUE;
}
int t_nop() { return TRUE; }
int t_int(int) { return TRUE; }
int t_move(int, int) { return TRUE; }
int t_str(const char*) { return TRUE; }
int t_read() { return ctrl('G'); }
int t_typahead() { return 0; }

void install() {
  term.open = t_open;
  term.close = t_nop;
  term.key_open = t_nop;
  term.key_close = t_nop;
  term.read_char = t_read;
  term.write_char = t_int;
  term.flush = t_nop;
  term.move = t_move;
  term.erase_eol = t_nop;
  term.erase_eop = t_nop;
  term.clear_desk = t_nop;
  term.beep = t_nop;
  term.set_reverse = t_int;
  term.set_resolution = t_str;
  term.set_fg = t_int;
  term.set_bg = t_int;
  term.typahead = t_typahead;
}

void top() {
  curwp->topline = curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  curwp->flags |= WF_HARD;
}

Result run(const char* locale, const std::string& fname) {
  setenv("LC_ALL", locale, 1);
  initlocale();
  install();
  if (vtinit() != TRUE || edinit("main") != TRUE) std::exit(2);
  initchars();
  Result r;
  auto t0 = Clock::now();
  readin(fname.c_str(), FALSE);
  r.read_ms = ms_since(t0);

  bytecopy(pat, MARKER, NPAT - 1);
  setjtable();
  r.search_ms = 1e18;
  r.ok = 1;
  for (int i = 0; i < 5; ++i) {
    top();
    t0 = Clock::now();
    if (forwhunt(FALSE, 1) != TRUE) r.ok = 0;
    r.search_ms = std::min(r.search_ms, ms_since(t0));
  }
  // The match is shown until the next command, which the command loop
  // would run: the pages are drawn without it.
  unshowtext();

  // Short and easily disturbed on a shared machine: the best of several.
  r.page_ms = 1e18;
  for (int i = 0; i < 9; ++i) {
    top();
    update(TRUE);
    t0 = Clock::now();
    for (int p = 0; p < PAGES; ++p) {
      forwpage(FALSE, 1);
      update(TRUE);
    }
    r.page_ms = std::min(r.page_ms, ms_since(t0));
  }
  return r;
}

Result child(const char* locale, const std::string& fname) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result r = run(locale, fname);
    [[maybe_unused]] ssize_t w = write(fds[1], &r, sizeof r);
    _exit(0);
  }
  close(fds[1]);
  Result r;
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::exit(1);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return r;
}

void keepbest(Result& best, const Result& r, bool first) {
  if (first) {
    best = r;
    return;
  }
  best.read_ms = std::min(best.read_ms, r.read_ms);
  best.search_ms = std::min(best.search_ms, r.search_ms);
  best.page_ms = std::min(best.page_ms, r.page_ms);
  best.ok &= r.ok;
}

void append_marker(const std::string& fname) {
  FILE* fp = std::fopen(fname.c_str(), "a");
  if (!fp) std::exit(1);
  std::fprintf(fp, "%s\n", MARKER);
  std::fclose(fp);
}

// Lines of words in several scripts, about 50 bytes each, up to `bytes`.
void makemixed(const std::string& fname, long bytes) {
  static const char* const words[] = {"déjà",  "naïve", "Straße", "日本語", "文字",  "😀",
                                      "e\xcc\x81t\xcc\x81", "ascii", "words", "Ελληνικά", "кириллица", "\t"};
  FILE* fp = std::fopen(fname.c_str(), "w");
  if (!fp) std::exit(1);
  unsigned seed = 777;
  long written = 0;
  std::string line;
  while (written < bytes) {
    line.clear();
    while (line.size() < 50) {
      seed = seed * 1103515245u + 12345u;
      line += words[(seed >> 16) % 12];
      line += ' ';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), fp);
    written += static_cast<long>(line.size());
  }
  std::fclose(fp);
}

bool compare(const char* what, const std::string& fname) {
  // The two locales take turns, so that a busy moment of a shared machine
  // falls on both; the best of each is kept.
  Result c;
  Result u;
  for (int k = 0; k < 5; ++k) {
    keepbest(c, child("C", fname), k == 0);
    keepbest(u, child("C.UTF-8", fname), k == 0);
  }
  std::printf("%s\n", what);
  std::printf("  %-34s %10s %10s %7s\n", "", "C", "C.UTF-8", "ratio");
  auto row = [](const char* name, double a, double b) {
    std::printf("  %-34s %8.1f ms %7.1f ms %6.2fx\n", name, a, b, b / a);
  };
  row("readin", c.read_ms, u.read_ms);
  row("literal search to the last line", c.search_ms, u.search_ms);
  row("1000 pages, redisplay each", c.page_ms, u.page_ms);
  if (!c.ok || !u.ok) std::printf("  THE SEARCH FAILED\n");
  return c.ok && u.ok;
}

}  // namespace

int main(int argc, char** argv) {
  const long mb = argc > 1 ? std::atol(argv[1]) : 100;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane_utf8_XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string ascii = dir + "/ascii.txt";
  const std::string mixed = dir + "/mixed.txt";
  makefile(ascii, mb * 1000 * 1000);
  append_marker(ascii);
  makemixed(mixed, mb * 1000 * 1000);
  append_marker(mixed);
  bool ok = compare("the file benchmark's file (ASCII text):", ascii);
  ok = compare("mixed Latin, Greek, Cyrillic, CJK, emoji and combining marks:", mixed) && ok;
  std::system(("rm -rf '" + dir + "'").c_str());
  return ok ? 0 : 1;
}
