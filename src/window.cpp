// Windows of the current screen: splitting, deleting, sizes, scrolling,
// and the screen area on the terminal.
#include "window.h"

#include <cstdlib>

#include "display.h"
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

int splitwind(int f, int n) {
  Window* wp = curwp;
  if (wp->nrows < (modeflag ? 3 : 2)) {
    mlwrite("Cannot split a %d line window", wp->nrows);
    return FALSE;
  }
  auto* nwp = static_cast<Window*>(std::calloc(1, sizeof(Window)));
  if (!nwp) {
    mlforce("%%Out of memory");
    return FALSE;
  }
  ++curbp->nwindows;
  nwp->buffer = curbp;
  nwp->dotline = wp->dotline;
  nwp->dotoff = wp->dotoff;
  for (int i = 0; i < NMARKS; ++i) {
    nwp->markline[i] = wp->markline[i];
    nwp->markoff[i] = wp->markoff[i];
  }
  nwp->firstcol = wp->firstcol;
  nwp->fcolor = gfcolor;
  nwp->bcolor = gbcolor;
  int upper = (wp->nrows - 1) / 2;
  int lower = wp->nrows - 1 - upper;
  int d = 0;
  Line* top = wp->topline;
  for (Line* lp = top; lp != wp->dotline && lp != curbp->header; lp = lforw(lp)) ++d;
  if ((!f && d <= upper) || (f && n == 1)) {
    if (d == upper && top != curbp->header) top = lforw(top);
    wp->nrows = upper;
    nwp->next = wp->next;
    wp->next = nwp;
    nwp->toprow = wp->toprow + upper + 1;
    nwp->nrows = lower;
  } else {
    if (wheadp == wp) {
      wheadp = nwp;
      first_screen->winhead = nwp;
    } else {
      Window* pwp = wheadp;
      while (pwp->next != wp) pwp = pwp->next;
      pwp->next = nwp;
    }
    nwp->next = wp;
    nwp->toprow = wp->toprow;
    nwp->nrows = upper;
    wp->toprow += upper + 1;
    wp->nrows = lower;
    for (int i = 0; i < upper + 1 && top != curbp->header; ++i) top = lforw(top);
  }
  wp->topline = nwp->topline = top;
  wp->flags |= WF_HARD | WF_MODE;
  nwp->flags |= WF_HARD | WF_MODE;
  return TRUE;
}

int wpopup(Buffer* bp) {
  if (bp->nwindows == 0 && popflag) return pop(bp);
  if (bp->nwindows == 0) {
    if (!wheadp->next && splitwind(FALSE, 0) != TRUE) return FALSE;
    Window* wp = wheadp;
    if (wp == curwp) wp = wp->next;
    detachwind(wp);
    wp->buffer = bp;
    ++bp->nwindows;
  }
  for (Window* wp = wheadp; wp; wp = wp->next) {
    if (wp->buffer != bp) continue;
    wp->topline = wp->dotline = lforw(bp->header);
    wp->dotoff = 0;
    for (int i = 0; i < NMARKS; ++i) {
      wp->markline[i] = nullptr;
      wp->markoff[i] = 0;
    }
    wp->flags |= WF_HARD | WF_MODE;
  }
  bp->modes |= MD_VIEW;
  upmode();
  return TRUE;
}
