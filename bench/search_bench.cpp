// Search and replace on a 100 MB buffer of two million lines: a literal
// string found only on the last line (forward and reverse, beside grep on
// the same text), a MAGIC class-and-closure pattern found only at the end,
// and replace-string over a million matches.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench.h"
#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "replace.h"
#include "search.h"

namespace {

constexpr int NLINES = 2'000'000;
constexpr int LINELEN = 49;  // and the line break: 100 MB in all
const char* const NEEDLE = "needle-in-the-haystack";  // on the last line only
const char* const FIRST = "first-line-marker";        // on the first line only

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Lines of lower-case words; every other line holds the word "target", and
// the last line the needle and the MAGIC pattern's only match.
std::string make_line(int i, unsigned& seed) {
  std::string s;
  if (i == NLINES - 1) {
    s = std::string(NEEDLE) + " 2024=done;";
  } else if (i == 0) {
    s = FIRST;
  } else {
    if (i % 2 == 0) s = "target ";
    while (static_cast<int>(s.size()) < LINELEN) {
      int w = 3 + static_cast<int>((seed >> 16) % 7);
      for (int k = 0; k < w; ++k) {
        seed = seed * 1103515245u + 12345u;
        s += static_cast<char>('a' + (seed >> 16) % 26);
      }
      s += ' ';
    }
  }
  s.resize(LINELEN, ' ');
  return s;
}

// The best of three runs, the file in the page cache.
double grep_time(const char* flags, const char* path, long* count) {
  std::string cmd = std::string("grep ") + flags + " -c -- '" + NEEDLE + "' " + path;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    long n = -1;
    if (p) {
      if (std::fscanf(p, "%ld", &n) != 1) n = -1;
      pclose(p);
    }
    *count = n;
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

// Time one hunt from the given position.
double hunt_time(int (*hunt)(int, int), Line* lp, int* status) {
  curwp->dotline = lp;
  curwp->dotoff = 0;
  auto t0 = std::chrono::steady_clock::now();
  *status = hunt(FALSE, 1);
  return seconds_since(t0);
}

void setpattern(const char* s) {
  std::strncpy(pat, s, NPAT - 1);
  setjtable();
}

}  // namespace

int main() {
  bench_start();

  char path[] = "/tmp/orvane-search-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  FILE* fp = fdopen(fd, "w");

  auto t0 = std::chrono::steady_clock::now();
  unsigned seed = 1;
  for (int i = 0; i < NLINES; ++i) {
    std::string s = make_line(i, seed);
    if (!addline(curbp, s.c_str())) {
      std::fprintf(stderr, "out of memory at line %d\n", i);
      return 1;
    }
    std::fputs(s.c_str(), fp);
    std::fputc('\n', fp);
  }
  std::fclose(fp);
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  std::printf("buffer: %d lines, %.1f MB, built in %.2f s\n", NLINES,
              NLINES * (LINELEN + 1) / 1e6, seconds_since(t0));

  // The page cache holds the file for grep, as the buffer is in memory.
  long count = 0;
  double g = grep_time("", path, &count);
  double gi = grep_time("-i", path, &count);
  std::printf("grep -c:                 %.3f s (%ld line)\n", g, count);
  std::printf("grep -ci:                %.3f s\n", gi);

  for (int exactmode = 0; exactmode < 2; ++exactmode) {
    curbp->modes = exactmode ? MD_EXACT : 0;
    const char* how = exactmode ? "exact" : "folded";
    int st = 0;
    setpattern(NEEDLE);
    double t = hunt_time(forwhunt, lforw(curbp->header), &st);
    std::printf("literal %-6s forward, top to last line:   %.3f s (%s, %.2fx grep)\n", how, t,
                st == TRUE ? "found" : "NOT FOUND", t / g);
    t = hunt_time(backhunt, curbp->header, &st);
    std::printf("literal %-6s reverse, end to last line:   %.3f s (%s)\n", how, t,
                st == TRUE ? "found" : "NOT FOUND");
    setpattern(FIRST);
    t = hunt_time(backhunt, curbp->header, &st);
    std::printf("literal %-6s reverse, end to first line:  %.3f s (%s, %.2fx grep)\n", how, t,
                st == TRUE ? "found" : "NOT FOUND", t / g);
  }

  curbp->modes = MD_MAGIC;
  const char* magicpats[] = {"[0-9]+=[a-z]*;", "e-[a-z]+-t.*[0-9]+=done;"};
  for (const char* mp : magicpats) {
    setpattern(mp);
    mcstr();
    curwp->dotline = lforw(curbp->header);
    curwp->dotoff = 0;
    t0 = std::chrono::steady_clock::now();
    int st = forwhunt(FALSE, 1);
    double tm = seconds_since(t0);
    std::printf("MAGIC %-26s forward: %.3f s (%s)\n", mp, tm, st == TRUE ? patmatch : "NOT FOUND");
  }

  curbp->modes = 0;
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  fake::push_bytes("target\x1bhit\x1b");
  t0 = std::chrono::steady_clock::now();
  sreplace(FALSE, 1);
  double tr = seconds_since(t0);
  std::printf("replace-string:          %.3f s (%s)\n", tr, lastmesg);

  curbp->modes = MD_MAGIC;
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  fake::push_bytes("\\(h\\)i\\(t\\)\x1b\\2&\\1\x1b");
  t0 = std::chrono::steady_clock::now();
  sreplace(FALSE, 1);
  tr = seconds_since(t0);
  std::printf("replace-string MAGIC:    %.3f s (%s)\n", tr, lastmesg);

  unlink(path);
  return 0;
}
