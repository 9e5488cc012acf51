// Cursor motion and marks. These commands only move positions: the point
// and marks of the current window; they never change text.
#include "basic.h"

#include <cstring>

#include "char.h"
#include "line.h"
#include "display.h"
#include "eval.h"
#include "input.h"
#include "main.h"
#include "random.h"
#include "word.h"

int overlap = 2;
char paralead[NSTRING] = " \t";
char fmtlead[NSTRING] = "";

namespace {

// Whether the line's first character is in set. The set's terminator
// counts as a member, so an empty set matches only a NUL; an empty line
// has no first character.
bool leads(const Line* lp, const char* set) {
  return llength(lp) > 0 && std::strchr(set, lgetc(lp, 0)) != nullptr;
}

// The mark that a command's argument names: 0 without one, else n
// modulo 16 taken into 0..15 for negative n too.
int marknum(int f, int n) { return f ? ((n % NMARKS) + NMARKS) % NMARKS : 0; }

// One turn of previous-paragraph.
void bop_once() {
  int s = backchar(FALSE, 1);
  while (s == TRUE && !inword()) s = backchar(FALSE, 1);
  curwp->dotoff = 0;
  Line* first = lforw(curbp->header);
  while (curwp->dotline != first && curwp->dotline != curbp->header) {
    Line* lp = curwp->dotline;
    if (llength(lp) == 0 || leads(lp, paralead) || leads(lback(lp), fmtlead)) break;
    curwp->dotline = lback(lp);
  }
  while (!inword() && forwchar(FALSE, 1) == TRUE) {
  }
}

// One turn of next-paragraph.
void eop_once() {
  int s = forwchar(FALSE, 1);
  while (s == TRUE && !inword()) s = forwchar(FALSE, 1);
  curwp->dotoff = 0;
  if (s == TRUE) curwp->dotline = lforw(curwp->dotline);
  while (curwp->dotline != curbp->header) {
    Line* lp = curwp->dotline;
    if (llength(lp) == 0 || leads(lp, paralead) || leads(lp, fmtlead)) break;
    curwp->dotline = lforw(lp);
  }
  while (backchar(FALSE, 1) == TRUE && !inword()) {
  }
  curwp->dotoff = llength(curwp->dotline);
}

// Repeat a paragraph step n times. A step depends only on where the point
// is, so once one leaves the point in place every later one would too:
// stop there instead of spinning through a huge count.
int paragraphs(void (*step)(), int n) {
  while (n-- > 0) {
    Line* lp = curwp->dotline;
    int off = curwp->dotoff;
    step();
    if (curwp->dotline == lp && curwp->dotoff == off) break;
  }
  curwp->flags |= WF_MOVE;
  return TRUE;
}

}  // namespace

int forwchar(int f, int n) {
  if (n < 0) return backchar(f, negate(n));
  while (n--) {
    Line* lp = curwp->dotline;
    if (curwp->dotoff == llength(lp)) {
      if (lp == curbp->header) return FALSE;
      curwp->dotline = lforw(lp);
      curwp->dotoff = 0;
      curwp->flags |= WF_MOVE;
    } else {
      curwp->dotoff = nextoff(lp, curwp->dotoff);
    }
  }
  return TRUE;
}

int backchar(int f, int n) {
  if (n < 0) return forwchar(f, negate(n));
  while (n--) {
    if (curwp->dotoff == 0) {
      Line* lp = lback(curwp->dotline);
      if (lp == curbp->header) return FALSE;
      curwp->dotline = lp;
      curwp->dotoff = llength(lp);
      curwp->flags |= WF_MOVE;
    } else {
      curwp->dotoff = prevoff(curwp->dotline, curwp->dotoff);
    }
  }
  return TRUE;
}

int gotobol(int, int) {
  curwp->dotoff = 0;
  return TRUE;
}

int gotoeol(int, int) {
  curwp->dotoff = llength(curwp->dotline);
  return TRUE;
}

int gotobob(int, int) {
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  return TRUE;
}

int gotoeob(int, int) {
  curwp->dotline = curbp->header;
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  return TRUE;
}

long charbytes(long n) {
  if (!utf8mode) return n;
  const Line* lp = curwp->dotline;
  int off = curwp->dotoff;
  long bytes = 0;
  for (; n > 0 && lp != curbp->header; --n) {
    if (off == llength(lp)) {
      lp = lforw(lp);
      off = 0;
      ++bytes;
    } else {
      const int next = nextoff(lp, off);
      bytes += next - off;
      off = next;
    }
  }
  return bytes + n;
}

int getgoal(Line* dlp) {
  int col = 0;
  for (int off = 0; off < llength(dlp); off = nextoff(dlp, off)) {
    int next = linecol(dlp, off, col);
    if (next > curgoal) return off;
    col = next;
  }
  return llength(dlp);
}

int forwline(int f, int n) {
  if (n < 0) return backline(f, negate(n));
  if (curwp->dotline == curbp->header) return FALSE;
  // A run of line motions keeps the column its first one started from.
  if (!(lastflag & CF_LINE)) curgoal = getccol(FALSE);
  thisflag |= CF_LINE;
  Line* lp = linesdown(curwp->dotline, curbp, n);
  curwp->dotline = lp;
  curwp->dotoff = getgoal(lp);
  curwp->flags |= WF_MOVE;
  return TRUE;
}

int backline(int f, int n) {
  if (n < 0) return forwline(f, negate(n));
  if (lback(curwp->dotline) == curbp->header) return FALSE;
  if (!(lastflag & CF_LINE)) curgoal = getccol(FALSE);
  thisflag |= CF_LINE;
  Line* lp = linesup(curwp->dotline, curbp, n);
  curwp->dotline = lp;
  curwp->dotoff = getgoal(lp);
  curwp->flags |= WF_MOVE;
  return TRUE;
}

namespace {

// Without an argument a page is the window less the overlap, at least a line.
int pagelines(int f, int n) {
  if (f) return n;
  int lines = sat(static_cast<long long>(curwp->nrows) - overlap);
  return lines < 1 ? 1 : lines;
}

// The new top line becomes the point line too.
int settop(Line* lp) {
  curwp->topline = lp;
  curwp->dotline = lp;
  curwp->dotoff = 0;
  curwp->flags |= WF_HARD;
  return TRUE;
}

}  // namespace

int forwpage(int f, int n) {
  if (f && n < 0) return backpage(f, negate(n));
  n = pagelines(f, n);
  return settop(linesdown(curwp->topline, curbp, n));
}

int backpage(int f, int n) {
  if (f && n < 0) return forwpage(f, negate(n));
  n = pagelines(f, n);
  return settop(linesup(curwp->topline, curbp, n));
}

int gotobop(int f, int n) {
  if (n < 0) return gotoeop(f, negate(n));
  return paragraphs(bop_once, n);
}

int gotoeop(int f, int n) {
  if (n < 0) return gotobop(f, negate(n));
  return paragraphs(eop_once, n);
}

int gotoline(int f, int n) {
  if (!f) {
    char arg[NSTRING];
    int status = mlreply("Line to GOTO: ", arg, NSTRING);
    if (status != TRUE) {
      mlwrite("[Aborted]");
      return status;
    }
    n = asc_int(arg);
  }
  if (n < 1) return FALSE;
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  return forwline(f, n - 1);
}

int setmark(int f, int n) {
  int m = marknum(f, n);
  curwp->markline[m] = curwp->dotline;
  curwp->markoff[m] = curwp->dotoff;
  mlwrite("[Mark %d set]", m);
  return TRUE;
}

int remmark(int f, int n) {
  int m = marknum(f, n);
  curwp->markline[m] = nullptr;
  curwp->markoff[m] = 0;
  mlwrite("[Mark %d removed]", m);
  return TRUE;
}

int swapmark(int f, int n) {
  int m = marknum(f, n);
  if (!curwp->markline[m]) return mlfail("No mark %d in this window", m);
  Line* lp = curwp->dotline;
  int off = curwp->dotoff;
  curwp->dotline = curwp->markline[m];
  curwp->dotoff = curwp->markoff[m];
  curwp->markline[m] = lp;
  curwp->markoff[m] = off;
  curwp->flags |= WF_MOVE;
  return TRUE;
}

int gotomark(int f, int n) {
  int m = marknum(f, n);
  if (!curwp->markline[m]) return mlfail("No mark %d in this window", m);
  curwp->dotline = curwp->markline[m];
  curwp->dotoff = curwp->markoff[m];
  curwp->flags |= WF_MOVE;
  return TRUE;
}
