// The region between the point and mark 0, and narrowing.
#include "region.h"

#include <algorithm>
#include <cstdlib>

#include "display.h"
#include "line.h"
#include "main.h"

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

int getregion(Region* rp) {
  Line* mline = curwp->markline[0];
  if (!mline) {
    mlwrite("No mark set in this window");
    return FALSE;
  }
  const int moff = curwp->markoff[0];
  Line* dot = curwp->dotline;
  const int doff = curwp->dotoff;
  if (dot == mline) {
    rp->line = dot;
    rp->offset = std::min(doff, moff);
    rp->size = std::abs(doff - moff);
    return TRUE;
  }
  // Walk both ways at once, so a nearby mark is found quickly in a long buffer.
  Line* flp = dot;
  long fsize = static_cast<long>(llength(dot)) - doff + 1;
  Line* blp = dot;
  long bsize = doff;
  while (flp != curbp->header || lback(blp) != curbp->header) {
    if (flp != curbp->header) {
      flp = lforw(flp);
      if (flp == mline) {
        rp->line = dot;
        rp->offset = doff;
        rp->size = fsize + moff;
        return TRUE;
      }
      fsize += llength(flp) + 1;
    }
    if (lback(blp) != curbp->header) {
      blp = lback(blp);
      bsize += llength(blp) + 1;
      if (blp == mline) {
        rp->line = blp;
        rp->offset = moff;
        rp->size = bsize - moff;
        return TRUE;
      }
    }
  }
  // The mark points outside the buffer: forget it rather than trip on it again.
  curwp->markline[0] = nullptr;
  curwp->markoff[0] = 0;
  mlforce("Bug: lost mark");
  return FALSE;
}

int killregion(int f, int n) {
  (void)f;
  (void)n;
  if (curbp->modes & MD_VIEW) return rdonly();
  Region region;
  int status = getregion(&region);
  if (status != TRUE) return status;
  kill_start();
  if (curwp->dotline != region.line) curwp->flags |= WF_MOVE;
  curwp->dotline = region.line;
  curwp->dotoff = region.offset;
  return ldelete(region.size, TRUE);
}
