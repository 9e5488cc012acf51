// Cursor motion and marks. These commands only move positions.
#include "basic.h"

#include "char.h"
#include "main.h"
#include "word.h"

int overlap = 2;
char paralead[NSTRING] = " \t";
char fmtlead[NSTRING] = "";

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

int gotobol(int f, int n) {
  (void)f;
  (void)n;
  curwp->dotoff = 0;
  return TRUE;
}

int gotoeol(int f, int n) {
  (void)f;
  (void)n;
  curwp->dotoff = llength(curwp->dotline);
  return TRUE;
}

int gotobob(int f, int n) {
  (void)f;
  (void)n;
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  return TRUE;
}

int gotoeob(int f, int n) {
  (void)f;
  (void)n;
  curwp->dotline = curbp->header;
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  return TRUE;
}

namespace {

// Whether the line's first byte is one of the set. Like a search of the
// set's C string, a NUL first byte matches any set, even an empty one.
bool leads(const Line* lp, const char* set) {
  if (llength(lp) == 0) return false;
  int c = lgetc(lp, 0);
  if (c == 0) return true;
  for (const char* p = set; *p; ++p)
    if (static_cast<unsigned char>(*p) == c) return true;
  return false;
}

bool samepoint(const Line* lp, int off) { return curwp->dotline == lp && curwp->dotoff == off; }

}  // namespace

int gotobop(int f, int n) {
  if (n < 0) return gotoeop(f, negate(n));
  while (n-- > 0) {
    Line* oldline = curwp->dotline;
    int oldoff = curwp->dotoff;
    int status = backchar(FALSE, 1);
    while (status && !inword()) status = backchar(FALSE, 1);
    curwp->dotoff = 0;
    while (lback(curwp->dotline) != curbp->header) {
      Line* lp = curwp->dotline;
      if (llength(lp) == 0 || leads(lp, paralead) || leads(lback(lp), fmtlead)) break;
      curwp->dotline = lback(lp);
    }
    while (!inword())
      if (!forwchar(FALSE, 1)) break;
    // At the start of the buffer every further round ends here again.
    if (samepoint(oldline, oldoff)) break;
  }
  curwp->flags |= WF_MOVE;
  return TRUE;
}

int gotoeop(int f, int n) {
  if (n < 0) return gotobop(f, negate(n));
  while (n-- > 0) {
    Line* oldline = curwp->dotline;
    int oldoff = curwp->dotoff;
    int status = forwchar(FALSE, 1);
    while (status && !inword()) status = forwchar(FALSE, 1);
    curwp->dotoff = 0;
    if (status) curwp->dotline = lforw(curwp->dotline);
    while (curwp->dotline != curbp->header) {
      Line* lp = curwp->dotline;
      if (llength(lp) == 0 || leads(lp, paralead) || leads(lp, fmtlead)) break;
      curwp->dotline = lforw(lp);
    }
    while (backchar(FALSE, 1) && !inword()) {
    }
    curwp->dotoff = llength(curwp->dotline);
    // At the end of the buffer every further round ends here again.
    if (samepoint(oldline, oldoff)) break;
  }
  curwp->flags |= WF_MOVE;
  return TRUE;
}
