// The region between the point and mark 0, and narrowing.
#include "region.h"

#include "display.h"
#include "main.h"

int getregion(Region* rp) {
  Line* markp = curwp->markline[0];
  if (!markp) {
    mlwrite("No mark set in this window");
    return FALSE;
  }
  Line* dotp = curwp->dotline;
  int doto = curwp->dotoff;
  int marko = curwp->markoff[0];
  if (dotp == markp) {
    rp->line = dotp;
    rp->offset = doto < marko ? doto : marko;
    rp->size = doto < marko ? marko - doto : doto - marko;
    return TRUE;
  }
  // Search both ways at once: the mark is usually near the point.
  Line* flp = dotp;
  Line* blp = dotp;
  long fsize = static_cast<long>(llength(dotp)) - doto + 1;
  long bsize = doto;
  for (;;) {
    if (flp != curbp->header) {
      flp = lforw(flp);
      if (flp == markp) {
        rp->line = dotp;
        rp->offset = doto;
        rp->size = fsize + marko;
        return TRUE;
      }
      fsize += llength(flp) + 1;
    }
    if (lback(blp) != curbp->header) {
      blp = lback(blp);
      bsize += llength(blp) + 1;
      if (blp == markp) {
        rp->line = blp;
        rp->offset = marko;
        rp->size = bsize - marko;
        return TRUE;
      }
    }
    if (flp == curbp->header && lback(blp) == curbp->header) {
      // The mark points at no line of the buffer: forget it.
      curwp->markline[0] = nullptr;
      curwp->markoff[0] = 0;
      mlwrite("Bug: lost mark");
      return FALSE;
    }
  }
}

long reglines() {
  Region region;
  if (getregion(&region) != TRUE) return 0;
  Line* lp = region.line;
  long k = region.offset + region.size;
  long count = 0;
  while (k > 0) {
    k -= llength(lp) + 1;
    lp = lforw(lp);
    ++count;
  }
  curwp->dotline = region.line;
  curwp->dotoff = region.offset;
  curwp->flags |= WF_MOVE;
  return count;
}

char* regtostr(char* buf, const Region* rp) {
  Line* lp = rp->line;
  int off = rp->offset;
  char* ptr = buf;
  for (long n = rp->size; n > 0; --n) {
    if (off == llength(lp)) {
      *ptr++ = '\r';
      lp = lforw(lp);
      off = 0;
    } else {
      *ptr++ = static_cast<char>(lgetc(lp, off));
      ++off;
    }
  }
  *ptr = 0;
  return buf;
}
