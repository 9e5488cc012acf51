// What every benchmark needs: the editor's state on an in-memory terminal,
// without the command loop.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "char.h"
#include "display.h"
#include "fake_term.h"
#include "line.h"
#include "main.h"
#include "window.h"

inline void bench_start(int rows = 24, int cols = 80) {
  fake::install(rows, cols);
  vtinit();
  edinit("main");
  initchars();
}

// The file of the file benchmark: lines of 0 to 100 bytes, about 50 on
// average, up to `bytes` in all. Returns the number of lines.
inline long makefile(const std::string& fname, long bytes) {
  FILE* fp = std::fopen(fname.c_str(), "w");
  if (!fp) {
    std::perror(fname.c_str());
    std::exit(1);
  }
  unsigned long seed = 12345;
  long written = 0;
  long lines = 0;
  std::string line;
  while (written < bytes) {
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    int len = static_cast<int>((seed >> 33) % 101);
    line.clear();
    for (int i = 0; i < len; ++i) line += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + (seed >> (i % 40)) % 26);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), fp);
    written += static_cast<long>(line.size());
    ++lines;
  }
  std::fclose(fp);
  return lines;
}

// Line i of the page file of the paging benchmarks: random words, one line
// in five 300 characters long, the others up to 60. Lines are made in
// order, each call the next; line 0 starts the same text again.
inline const std::string& pageline(int i) {
  static std::string s;
  static unsigned seed = 7;
  if (i == 0) seed = 7;
  auto next = [] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  const int len = i % 5 == 4 ? 300 : static_cast<int>(next() % 61);
  s.clear();
  while (static_cast<int>(s.size()) < len) {
    if (!s.empty()) s += ' ';
    for (int w = 2 + static_cast<int>(next() % 8); w > 0; --w) s += static_cast<char>('a' + next() % 26);
  }
  s.resize(static_cast<std::size_t>(len));
  return s;
}

// Replace the current buffer's text ('\n' between lines) and put the
// point at its start.
inline void settext(const std::string& s) {
  while (lforw(curbp->header) != curbp->header)
    lfree(lforw(curbp->header));
  std::size_t i = 0;
  for (;;) {
    std::size_t j = s.find('\n', i);
    std::string line = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!addline(curbp, line.c_str())) return;
    if (j == std::string::npos) break;
    i = j + 1;
  }
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
}

// Time one command-like step and print it with its status.
template <typename Fn>
void timed(const char* what, Fn fn) {
  auto t0 = std::chrono::steady_clock::now();
  int status = fn();
  auto t1 = std::chrono::steady_clock::now();
  std::printf("%-48s %9.2f ms  (status %d)\n", what,
              std::chrono::duration<double, std::milli>(t1 - t0).count(), status);
}

// Words of 2 to 9 letters and a space, a line break ('\r') about every 70.
inline std::string prose(long size) {
  std::string s;
  unsigned seed = 7;
  long col = 0;
  while (static_cast<long>(s.size()) < size) {
    seed = seed * 1103515245u + 12345u;
    int w = 2 + static_cast<int>((seed >> 16) % 8);
    for (int k = 0; k < w; ++k) {
      seed = seed * 1103515245u + 12345u;
      s += static_cast<char>('a' + (seed >> 16) % 26);
    }
    col += w + 1;
    if (col > 70) {
      s += '\r';
      col = 0;
    } else {
      s += ' ';
    }
  }
  s.resize(static_cast<std::size_t>(size));
  return s;
}

// What a step run in a child process of its own reports.
struct StepResult {
  double ms = 0;     // wall time of the step
  long peak_kb = 0;  // peak resident memory of the process
  long lines = 0;
};

// This process's peak resident memory.
inline long vmhwm_kb() {
  FILE* fp = std::fopen("/proc/self/status", "r");
  if (!fp) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, fp))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(fp);
  return kb;
}

// Run fn in a child process, so that its peak memory is its own; it
// writes its StepResult to a pipe. ms is -1 when the child gave none.
template <typename Fn>
StepResult inchild(Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    StepResult r = fn();
    [[maybe_unused]] ssize_t w = write(fds[1], &r, sizeof r);
    _exit(0);
  }
  close(fds[1]);
  StepResult r;
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r.ms = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return r;
}
