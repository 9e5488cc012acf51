// Reading and saving a large file: wall time and peak resident memory of
// readin and writeout, beside `cat FILE >/dev/null` on the same file.
// Each step runs in a child process of its own, so that its peak memory is
// its own. Usage: file_bench [megabytes] (default 100).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench.h"
#include "display.h"
#include "file.h"
#include "main.h"

namespace {

using Clock = std::chrono::steady_clock;

// The time spans fork, exec and exit of cat, so process start is part of the baseline.
StepResult runcat(const std::string& fname) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execlp("cat", "cat", fname.c_str(), static_cast<char*>(nullptr));
    // Reached only when the exec fails; _exit skips the flush of stdio buffers copied from the
    // parent, which would print their text twice.
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would give the largest peak
  // among all children waited for so far.
  wait4(pid, &status, 0, &ru);
  StepResult r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  r.peak_kb = ru.ru_maxrss;
  return r;
}

// Called only in the forked child, so each run starts from editor globals that no earlier run has
// touched.
void setup() {
  bench_start();
}

// The clock starts after setup, so only readin is timed; the peak covers setup too. Lines are
// counted last, outside both figures.
StepResult runread(const std::string& fname) {
  return inchild([&] {
    setup();
    auto t0 = Clock::now();
    readin(fname.c_str(), FALSE);
    StepResult r;
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.peak_kb = vmhwm_kb();
    for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) ++r.lines;
    return r;
  });
}

// The read is not timed, but the peak is the high-water mark of the whole process and so includes
// it.
StepResult runwrite(const std::string& fname, const std::string& out) {
  return inchild([&] {
    setup();
    readin(fname.c_str(), FALSE);
    auto t0 = Clock::now();
    writeout(out.c_str(), "w");
    StepResult r;
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.peak_kb = vmhwm_kb();
    return r;
  });
}

template <typename Fn>
StepResult best(int runs, Fn fn) {
  StepResult b;
  for (int i = 0; i < runs; ++i) {
    StepResult r = fn();
    // The first run is taken unconditionally, since b.ms starts at 0 and no real time is below
    // that. The whole result is copied, so time, peak and lines belong to the same run.
    if (i == 0 || r.ms < b.ms) b = r;
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  long mb = argc > 1 ? std::atol(argv[1]) : 100;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane_bench_XXXXXX";
  // mkdtemp fills in the X's in place, so the file names can be built only after it.
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string fname = tmpl + "/input.txt";
  const std::string out = tmpl + "/output.txt";
  long lines = makefile(fname, mb * 1000 * 1000);
  struct stat st {};
  stat(fname.c_str(), &st);
  const double filemb = static_cast<double>(st.st_size) / 1e6;
  std::printf("file: %.1f MB, %ld lines\n", filemb, lines);

  runcat(fname);  // into the page cache
  StepResult cat = best(3, [&] { return runcat(fname); });
  StepResult rd = best(3, [&] { return runread(fname); });
  // Saving over an existing file: the safe save, with its flush to disk.
  runcat(fname);
  std::string cp = "cp '" + fname + "' '" + out + "'";
  if (std::system(cp.c_str()) != 0) return 1;
  StepResult wr = best(3, [&] { return runwrite(fname, out); });

  std::printf("%-28s %9.1f ms  peak %7.1f MB\n", "cat FILE >/dev/null", cat.ms, cat.peak_kb / 1024.0);
  // Peaks are in units of 1024 bytes, the file size in millions: 204800 prints as 200.0 MB, but
  // against a 100 MB file gives 209.7 / 100, or 2.10x.
  std::printf("%-28s %9.1f ms  peak %7.1f MB  (%.2fx cat, memory %.2fx file)  %ld lines\n", "readin",
              rd.ms, rd.peak_kb / 1024.0, rd.ms / cat.ms, rd.peak_kb * 1024.0 / 1e6 / filemb, rd.lines);
  std::printf("%-28s %9.1f ms  peak %7.1f MB  (buffer included)\n", "writeout (safe save)", wr.ms,
              wr.peak_kb / 1024.0);
  // cmp exits with 0 only for identical files, and this result also decides the exit status.
  bool same = std::system(("cmp -s '" + fname + "' '" + out + "'").c_str()) == 0;
  std::printf("saved file %s the input\n", same ? "equals" : "DIFFERS FROM");

  std::system(("rm -rf '" + tmpl + "'").c_str());
  return same ? 0 : 1;
}
