// Text editing commands, the column and line routines, modes, colours and
// the position report.
#include "random.h"

#include "basic.h"
#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"

int stabsize = 0;

int getccol(int bflg) {
  const Line* lp = curwp->dotline;
  int col = 0;
  for (int i = 0; i < curwp->dotoff; i = nextoff(lp, i)) {
    int c = lgetc(lp, i);
    if (bflg && c != ' ' && c != '\t') break;
    col = nextcol(c, col);
  }
  return col;
}

int setccol(int pos) {
  const Line* lp = curwp->dotline;
  int col = 0;
  int i = 0;
  while (i < lp->used && col < pos) {
    col = nextcol(lgetc(lp, i), col);
    i = nextoff(lp, i);
  }
  curwp->dotoff = i;
  return col >= pos;
}

int findcol(Line* lp, int pos) {
  int col = 0;
  for (int i = 0; i < pos && i < lp->used; i = nextoff(lp, i)) col = nextcol(lgetc(lp, i), col);
  return col;
}

long getlinenum(Buffer* bp, Line* sline) {
  long numlines = 1;
  for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) {
    if (lp == sline) return numlines;
    ++numlines;
  }
  return numlines;
}

int killtext(int f, int n) {
  if (curbp->modes & MD_VIEW) return rdonly();
  kill_start();
  long chunk;
  if (!f) {
    chunk = llength(curwp->dotline) - curwp->dotoff;
    if (chunk == 0) chunk = 1;
  } else if (n == 0) {
    return ldelete(-static_cast<long>(curwp->dotoff), TRUE);
  } else if (n > 0) {
    if (curwp->dotline == curbp->header) return FALSE;
    chunk = llength(curwp->dotline) - curwp->dotoff + 1;
    Line* nextp = lforw(curwp->dotline);
    for (int i = 1; i < n; ++i) {
      if (nextp == curbp->header) return FALSE;
      chunk += llength(nextp) + 1;
      nextp = lforw(nextp);
    }
  } else {
    chunk = curwp->dotoff;
    Line* lp = curwp->dotline;
    for (long i = 0; i < -static_cast<long>(n); ++i) {
      lp = lback(lp);
      if (lp == curbp->header) return FALSE;
      chunk += llength(lp) + 1;
    }
    return ldelete(-chunk, TRUE);
  }
  return ldelete(chunk, TRUE);
}
