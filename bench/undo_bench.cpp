// The cost of the undo history: typing 20 000 characters with recording on
// and off, one undo (and redo) of a replace-string of a million matches on a
// 100 MB buffer, and the memory the history of 1 MB of typing takes.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench.h"
#include "buffer.h"
#include "line.h"
#include "main.h"
#include "replace.h"
#include "undo.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void empty_buffer() {
  curbp->flags &= ~BF_CHANGED;
  bclear(curbp);
  curwp->dotline = curwp->topline = curbp->header;
  curwp->dotoff = 0;
  for (int i = 0; i < NMARKS; ++i) curwp->markline[i] = nullptr;
}

// Type the text through the command loop's execute, key by key.
void type(const std::string& text) {
  for (unsigned char c : text) execute(c == '\r' ? (KF_CONTROL | 'M') : c, FALSE, 1);
}

// Typing the text into an empty buffer.
double typing_time(const std::string& text, bool recording) {
  empty_buffer();
  auto t0 = std::chrono::steady_clock::now();
  if (recording) {
    type(text);
  } else {
    UndoPause off;
    type(text);
  }
  return seconds_since(t0);
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Memory of the history of typing the text: what the accounts say, and
// what the heap gives back when the history goes.
void history_memory(const char* what, const std::string& text) {
  empty_buffer();
  type(text);
  const long long accounted = undo_memory();
  const long steps = undo_steps();
  const std::size_t with = heap_in_use();
  undo_clear(curbp);
  const std::size_t without = heap_in_use();
  const double mb = static_cast<double>(text.size()) / (1 << 20);
  const double heap = static_cast<double>(with - without);
  std::printf("history of %.0f MB typed, %s: %ld steps, %.2f MB accounted, %.2f MB of heap"
              " (%.2f bytes per byte typed)\n",
              mb, what, steps, static_cast<double>(accounted) / 1048576.0, heap / 1048576.0,
              heap / static_cast<double>(text.size()));
}

constexpr int NLINES = 2'000'000;
constexpr int LINELEN = 49;  // and the line break: 100 MB

}  // namespace

int main() {
  bench_start();

  // ---- typing
  const std::string text = prose(20000);
  // Runs alternate, the best of each kept: the machine's noise falls on both.
  double off = 1e9, on = 1e9;
  for (int run = 0; run < 51; ++run) {
    off = std::min(off, typing_time(text, false));
    on = std::min(on, typing_time(text, true));
  }
  std::printf("typing 20 000 characters: %.2f ms recording, %.2f ms not (%.2fx)\n", on * 1e3,
              off * 1e3, on / off);

  // ---- memory of 1 MB typed
  const std::string mb = prose(1 << 20);
  history_memory("at the bound of 10 000 steps", mb);
  const UndoLimits limits = undolimits;
  undolimits.steps = 1L << 30;
  undolimits.bytes = 1LL << 40;
  history_memory("every step kept", mb);
  undolimits = limits;

  // ---- replace-string on 100 MB, then undo
  empty_buffer();
  {
    std::string line;
    unsigned seed = 1;
    for (int i = 0; i < NLINES; ++i) {
      line.clear();
      if (i % 2 == 0) line = "target ";
      while (static_cast<int>(line.size()) < LINELEN) {
        seed = seed * 1103515245u + 12345u;
        line += static_cast<char>('a' + (seed >> 16) % 26);
      }
      if (addline(curbp, line.c_str()) != TRUE) {
        std::fprintf(stderr, "out of memory at line %d\n", i);
        return 1;
      }
    }
  }
  const std::string before = [] {
    std::string s;
    for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp))
      s.append(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp))) += '\n';
    return s;
  }();
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  undo_boundary(-1);
  fake::push_bytes("target\x1bhit\x1b");
  auto t0 = std::chrono::steady_clock::now();
  sreplace(FALSE, 1);
  const double tr = seconds_since(t0);
  std::printf("replace-string on 100 MB, recording: %.3f s (%s), history %.1f MB\n", tr, lastmesg,
              undo_memory() / 1048576.0);

  undo_boundary(-1);
  t0 = std::chrono::steady_clock::now();
  int s = undo(FALSE, 1);
  const double tu = seconds_since(t0);
  std::string after;
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp))
    after.append(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp))) += '\n';
  std::printf("undo of it:  %.3f s (%s, text %s)\n", tu, s == TRUE ? "done" : "FAILED",
              after == before ? "as before" : "DIFFERS");

  undo_boundary(-1);
  t0 = std::chrono::steady_clock::now();
  s = redo(FALSE, 1);
  std::printf("redo of it:  %.3f s (%s)\n", seconds_since(t0), s == TRUE ? "done" : "FAILED");

  // The same replacement without recording, for comparison.
  undo_boundary(-1);
  if (undo(FALSE, 1) != TRUE) return 1;
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  fake::push_bytes("target\x1bhit\x1b");
  {
    UndoPause quiet;
    t0 = std::chrono::steady_clock::now();
    sreplace(FALSE, 1);
  }
  std::printf("replace-string on 100 MB, not recording: %.3f s (%s)\n", seconds_since(t0), lastmesg);
  return 0;
}
