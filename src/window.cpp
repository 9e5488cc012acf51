// Windows of the current screen: splitting, deleting, sizes, scrolling,
// and the screen area on the terminal.
#include "window.h"

#include "main.h"

Window* swindow = nullptr;

void savewindpos(const Window* wp, Buffer* bp) {
  bp->dotline = wp->dotline;
  bp->dotoff = wp->dotoff;
  for (int i = 0; i < NMARKS; ++i) {
    bp->markline[i] = wp->markline[i];
    bp->markoff[i] = wp->markoff[i];
  }
  bp->firstcol = wp->firstcol;
}

void detachwind(Window* wp) {
  Buffer* bp = wp->buffer;
  if (--bp->nwindows == 0) savewindpos(wp, bp);
}
