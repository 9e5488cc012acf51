// The region between the point and mark 0, and narrowing.
#include "region.h"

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
