// The editor in-process for the fuzz targets: the test terminal, a keyboard
// that only ever offers the abort key, and buffer text set directly.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffer.h"
#include "char.h"
#include "display.h"
#include "fake_term.h"
#include "fuzz.h"
#include "line.h"
#include "main.h"

namespace fuzz {
namespace {

long left = 0;         // looks at the keyboard left before the abort key shows
bool started = false;  // the editor is up

// The abort key as a raw byte.
int readkey() { return abortc & 0x1f; }

// Input waits once the budget is spent: the abort key, read once.
int waiting() {
  if (left <= 0) return 0;
  return --left == 0 ? 1 : 0;
}

int nowait(int) { return waiting(); }

}  // namespace

void editor() {
  if (started) return;
  started = true;
  fake::install(24, 80);
  term.read_char = readkey;
  term.typahead = waiting;
  term.wait = nowait;
  vtinit();
  edinit("main");
  initchars();
}

void budget(long polls) { left = polls; }

void fail(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

void settext(std::string_view text, int line, int off) {
  Buffer* bp = curbp;
  bp->flags &= ~BF_CHANGED;
  (void)bclear(bp);
  std::size_t i = 0;
  while (!text.empty()) {
    std::size_t j = text.find('\r', i);
    std::string_view part = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    Line* lp = lalloc(static_cast<int>(part.size()));
    if (!lp) std::abort();
    std::memcpy(ltext(lp), part.data(), part.size());
    lp->prev = bp->header->prev;
    lp->next = bp->header;
    bp->header->prev->next = lp;
    bp->header->prev = lp;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  Line* lp = linesdown(lforw(bp->header), bp, line);
  curwp->dotline = lp;
  // The point stands where a character starts, as everywhere in the editor.
  int at = 0;
  while (at < off && at < llength(lp)) at = nextoff(lp, at);
  curwp->dotoff = at;
  for (int m = 0; m < NMARKS; ++m) curwp->markline[m] = nullptr;
  curwp->topline = lforw(bp->header);
  curwp->flags |= WF_HARD;
}

}  // namespace fuzz
