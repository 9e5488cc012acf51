// Killing 10 MB as a region and yanking it back, as lines of 80 characters
// and as one long line. Prints the times; both must grow linearly.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "region.h"

namespace {

constexpr long TOTAL = 10L * 1024 * 1024;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long buffer_bytes() {
  long n = 0;
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) n += llength(lp) + 1;
  return n;
}

void empty_buffer() {
  curbp->flags &= ~BF_CHANGED;
  bclear(curbp);
  curwp->dotline = curwp->topline = curbp->header;
  curwp->dotoff = 0;
  for (int i = 0; i < NMARKS; ++i) curwp->markline[i] = nullptr;
}

bool round_trip(const char* what, int linelen) {
  empty_buffer();
  std::string line(static_cast<std::size_t>(linelen), 'x');
  for (long made = 0; made < TOTAL; made += linelen + 1)
    if (addline(curbp, line.c_str()) != TRUE) return false;
  const long before = buffer_bytes();

  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  // To the end of the last line: the kill leaves that line empty, and the
  // yank into it gives back exactly the text.
  curwp->markline[0] = lback(curbp->header);
  curwp->markoff[0] = llength(lback(curbp->header));
  lastflag = thisflag = 0;

  auto t0 = std::chrono::steady_clock::now();
  int s = killregion(FALSE, 1);
  double kill_ms = ms_since(t0);
  if (s != TRUE || buffer_bytes() != 1) return false;

  lastflag = thisflag = 0;
  t0 = std::chrono::steady_clock::now();
  s = yank(FALSE, 1);
  double yank_ms = ms_since(t0);
  if (s != TRUE || buffer_bytes() != before) return false;

  std::printf("%-22s %8.1f MB  kill %8.1f ms  yank %8.1f ms\n", what, before / 1048576.0, kill_ms,
              yank_ms);
  return true;
}

}  // namespace

int main() {
  bench_start();
  bool ok = round_trip("lines of 80 characters", 80) && round_trip("one line", TOTAL - 1);
  if (!ok) std::printf("FAILED: the text did not come back whole\n");
  return ok ? 0 : 1;
}
