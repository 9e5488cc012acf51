// Cursor motion and marks. These commands only move positions.
#include "basic.h"

#include "char.h"
#include "main.h"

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
