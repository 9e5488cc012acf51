// Shell commands on large text: filter-buffer over a buffer of two million
// lines (100 MB) through `cat` and through `sort`, beside the same commands
// run by the shell on the same text in a file, and pipe-command taking 50 MB
// of output into its buffer. Each step runs in a child process of its own,
// so that its peak memory is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench.h"
#include "fake_term.h"
#include "line.h"
#include "main.h"
#include "shell.h"

namespace {

constexpr int NLINES = 2'000'000;
constexpr int LINELEN = 49;  // and the line break: 100 MB in all

using Clock = std::chrono::steady_clock;

std::string make_line(unsigned& seed) {
  std::string s;
  while (s.size() < LINELEN) {
    seed = seed * 1103515245u + 12345u;
    s += static_cast<char>('a' + (seed >> 16) % 26);
  }
  return s;
}

// The buffer's lines, linked directly: the set-up is not what is measured.
void fill() {
  unsigned seed = 7;
  for (int i = 0; i < NLINES; ++i) {
    std::string s = make_line(seed);
    Line* lp = lalloc(static_cast<int>(s.size()));
    std::memcpy(ltext(lp), s.data(), s.size());
    Line* header = curbp->header;
    lp->prev = header->prev;
    lp->next = header;
    header->prev->next = lp;
    header->prev = lp;
  }
  curwp->dotline = curwp->topline = lforw(curbp->header);
  curwp->dotoff = 0;
}

long countlines() {
  long n = 0;
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) ++n;
  return n;
}

// Run a command with its reply already typed.
StepResult runcmd(int (*cmd)(int, int), const std::string& reply) {
  fake::push_bytes(reply + "\r");
  auto t0 = Clock::now();
  int s = cmd(FALSE, 1);
  StepResult r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  r.peak_kb = vmhwm_kb();
  r.lines = s == TRUE ? countlines() : -1;
  return r;
}

double shell_ms(const std::string& cmd) {
  auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void show(const char* what, const StepResult& r, double shell) {
  std::printf("%-36s %9.1f ms  peak %7.1f MB  %8ld lines  (shell alone %.1f ms)\n", what, r.ms,
              r.peak_kb / 1024.0, r.lines, shell);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane_bench_XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string file = dir + "/text";
  {
    FILE* fp = std::fopen(file.c_str(), "w");
    unsigned seed = 7;
    for (int i = 0; i < NLINES; ++i) std::fprintf(fp, "%s\n", make_line(seed).c_str());
    std::fclose(fp);
  }
  std::printf("buffer: %d lines of %d bytes\n", NLINES, LINELEN);

  StepResult cat = inchild([] {
    bench_start();
    fill();
    return runcmd(filter, "cat");
  });
  show("filter-buffer through cat", cat, shell_ms("cat '" + file + "' > '" + dir + "/out'"));
  StepResult sorted = inchild([] {
    bench_start();
    fill();
    return runcmd(filter, "sort");
  });
  show("filter-buffer through sort", sorted, shell_ms("sort '" + file + "' > '" + dir + "/out'"));
  const std::string big = "yes 0123456789012345678901234567890123456789012345678 | head -n 1000000";
  StepResult pipe = inchild([&] {
    bench_start();
    return runcmd(pipecmd, big);
  });
  show("pipe-command of 50 MB", pipe, shell_ms(big + " > '" + dir + "/out'"));

  std::system(("rm -rf '" + dir + "'").c_str());
  const bool ok = cat.lines == NLINES && sorted.lines == NLINES && pipe.lines == 1'000'000;
  if (!ok) std::printf("A COMMAND FAILED\n");
  return ok ? 0 : 1;
}
