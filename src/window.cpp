// Windows of the current screen: moving between them, splitting, deleting,
// sizes, scrolling, and the screen area on the terminal.
#include "window.h"

#include <cstdlib>

#include "basic.h"
#include "display.h"
#include "edconfig.h"
#include "line.h"
#include "main.h"
#include "screen.h"

// Keeps the current screen's windows as a singly linked list, top to bottom, headed by wheadp and
// mirrored in the screen's winhead. Each window covers nrows text rows plus one mode-line row, so
// the next begins at toprow + nrows + 1, and splitting, deleting and resizing must preserve that
// sum. Commands act on curwp and curbp, which setwind changes together, and set flags that ask for
// redrawing. Windows are unlinked first, then released through freewind, which keeps the buffer's
// window count and the saved window right. Screen-size changes pass through fitrows, which trims
// the list from the bottom.
Window* swindow = nullptr;

namespace {

// Null means wp is the head. Any other wp must be in the list, or the walk runs off its end.
Window* prevof(Window* wp) {
  Window* pwp = wheadp;
  if (pwp == wp) return nullptr;
  while (pwp->next != wp) pwp = pwp->next;
  return pwp;
}

Window* lastwind() {
  Window* wp = wheadp;
  while (wp->next) wp = wp->next;
  return wp;
}

}  // namespace

void setwind(Window* wp) {
  curwp = wp;
  curbp = wp->buffer;
  eccurrent();
  upmode();
}

void savewindpos(const Window* wp, Buffer* bp) { copypos(bp, wp); }

void freewind(Window* wp) {
  // Detaching comes first because it still reads the window's positions and buffer.
  detachwind(wp);
  // Forgotten, so that save-window cannot return to it.
  if (swindow == wp) swindow = nullptr;
  std::free(wp);
}

void detachwind(Window* wp) {
  Buffer* bp = wp->buffer;
  // Only the last window on a buffer hands over its point and marks; while others remain, the
  // buffer's own copy is left alone.
  if (--bp->nwindows == 0) savewindpos(wp, bp);
}

int nextwind(int f, int n) {
  Window* wp;
  if (f) {
    long count = gettwnum();
    long k = n;
    if (k < 0) k += count + 1;
    if (k < 1 || k > count) return mlfail("Window number out of range");
    wp = wheadp;
    while (--k > 0) wp = wp->next;
  } else {
    wp = curwp->next ? curwp->next : wheadp;
  }
  setwind(wp);
  return TRUE;
}

int prevwind(int f, int n) {
  if (f) return nextwind(f, negate(n));
  Window* wp = prevof(curwp);
  setwind(wp ? wp : lastwind());
  return TRUE;
}

int splitwind(int f, int n) {
  Window* wp = curwp;
  if (wp->nrows < (modeflag ? 3 : 2)) return mlfail("Cannot split a %d line window", wp->nrows);
  auto* nwp = static_cast<Window*>(std::calloc(1, sizeof(Window)));
  if (!nwp) {
    mlforce("%%Out of memory");
    return FALSE;
  }
  ++curbp->nwindows;
  nwp->buffer = curbp;
  copypos(nwp, wp);
  nwp->fcolor = gfcolor;
  nwp->bcolor = gbcolor;

  // One row of the old window becomes the upper window's mode line.
  int upper = (wp->nrows - 1) / 2;
  int lower = wp->nrows - 1 - upper;
  Line* top = wp->topline;
  long d = 0;
  for (Line* lp = top; lp != wp->dotline && lp != curbp->header; lp = lforw(lp)) ++d;

  if ((!f && d <= upper) || (f && n == 1)) {
    // The point would sit on the new mode line: keep it in view.
    if (d == upper) top = linesdown(top, curbp, 1);
    wp->nrows = upper;
    nwp->next = wp->next;
    wp->next = nwp;
    nwp->toprow = wp->toprow + upper + 1;
    nwp->nrows = lower;
  } else {
    Window* pwp = prevof(wp);
    if (pwp) {
      pwp->next = nwp;
    } else {
      wheadp = nwp;
      first_screen->winhead = nwp;
    }
    nwp->next = wp;
    nwp->toprow = wp->toprow;
    nwp->nrows = upper;
    wp->toprow += upper + 1;
    wp->nrows = lower;
    top = linesdown(top, curbp, upper + 1);
  }
  wp->topline = nwp->topline = top;
  wp->flags |= WF_HARD | WF_MODE;
  nwp->flags |= WF_HARD | WF_MODE;
  return TRUE;
}

int delwind(int, int) {
  Window* wp = curwp;
  if (wheadp == wp && !wp->next) return mlfail("Can not delete this window");
  Window* receiver = nullptr;
  for (Window* lwp = wheadp; lwp; lwp = lwp->next) {
    if (lwp == wp) continue;
    if (wp->toprow == 0 ? lwp->toprow == wp->nrows + 1
                        : lwp->toprow + lwp->nrows == wp->toprow - 1) {
      receiver = lwp;
      break;
    }
  }
  if (!receiver) return FALSE;
  if (wp->toprow == 0) receiver->toprow = 0;
  receiver->nrows += wp->nrows + 1;

  Window* pwp = prevof(wp);
  if (pwp) {
    pwp->next = wp->next;
  } else {
    wheadp = wp->next;
    first_screen->winhead = wheadp;
  }
  freewind(wp);
  setwind(receiver);
  receiver->flags |= WF_HARD;
  return TRUE;
}

int onlywind(int, int) {
  while (wheadp != curwp) {
    Window* wp = wheadp;
    wheadp = wp->next;
    freewind(wp);
  }
  while (curwp->next) {
    Window* wp = curwp->next;
    curwp->next = wp->next;
    freewind(wp);
  }
  first_screen->winhead = wheadp;
  // The text that was on the terminal's rows stays where it was.
  curwp->topline = linesup(curwp->topline, curbp, curwp->toprow);
  curwp->toprow = 0;
  curwp->nrows = term.last_row - 1;
  curwp->flags |= WF_HARD | WF_MODE;
  return TRUE;
}

int enlargewind(int f, int n) {
  if (n < 0) return shrinkwind(f, negate(n));
  if (wheadp == curwp && !curwp->next) return mlfail("Only one window");
  Window* adjwp = curwp->next ? curwp->next : prevof(curwp);
  if (n >= static_cast<long>(adjwp->nrows) + (modeflag ? 0 : 1)) return mlfail("Impossible change");
  if (curwp->next) {
    adjwp->topline = linesdown(adjwp->topline, adjwp->buffer, n);
    adjwp->toprow += n;
  } else {
    curwp->topline = linesup(curwp->topline, curbp, n);
    curwp->toprow -= n;
  }
  curwp->nrows += n;
  adjwp->nrows -= n;
  curwp->flags |= WF_HARD | WF_MODE;
  adjwp->flags |= WF_HARD | WF_MODE;
  return TRUE;
}

int shrinkwind(int f, int n) {
  if (n < 0) return enlargewind(f, negate(n));
  if (wheadp == curwp && !curwp->next) return mlfail("Only one window");
  Window* adjwp = curwp->next ? curwp->next : prevof(curwp);
  if (n >= static_cast<long>(curwp->nrows) + (modeflag ? 0 : 1)) return mlfail("Impossible change");
  if (curwp->next) {
    adjwp->topline = linesup(adjwp->topline, adjwp->buffer, n);
    adjwp->toprow -= n;
  } else {
    curwp->topline = linesdown(curwp->topline, curbp, n);
    curwp->toprow += n;
  }
  curwp->nrows -= n;
  adjwp->nrows += n;
  curwp->flags |= WF_HARD | WF_MODE;
  adjwp->flags |= WF_HARD | WF_MODE;
  return TRUE;
}

int resize(int f, int n) {
  if (!f) return TRUE;
  if (n == curwp->nrows) return TRUE;
  // The difference is taken in long long, so an extreme n cannot overflow before sat brings it
  // back to an int.
  return enlargewind(TRUE, sat(static_cast<long long>(n) - curwp->nrows));
}

int mvupwind(int, int n) {
  Window* wp = curwp;
  if (n >= 0) wp->topline = linesup(wp->topline, curbp, n);
  else wp->topline = linesdown(wp->topline, curbp, negate(n));
  wp->flags |= WF_HARD;

  const int rows = winrows(wp);
  Line* lp = wp->topline;
  for (int i = 0; i < rows; ++i) {
    if (lp == wp->dotline) return TRUE;
    if (lp == curbp->header) break;
    lp = lforw(lp);
  }
  wp->dotline = linesdown(wp->topline, curbp, rows / 2);
  wp->dotoff = 0;
  wp->flags |= WF_MOVE;
  return TRUE;
}

int mvdnwind(int f, int n) { return mvupwind(f, negate(n)); }

int nextdown(int f, int n) {
  // Without an argument, nextwind and prevwind wrap round and undo each other, so the starting
  // window is current again; a lone window scrolls itself.
  nextwind(FALSE, 1);
  forwpage(f, n);
  prevwind(FALSE, 1);
  return TRUE;
}

int nextup(int f, int n) {
  nextwind(FALSE, 1);
  backpage(f, n);
  prevwind(FALSE, 1);
  return TRUE;
}

int reposition(int f, int n) {
  curwp->force = f ? n : 0;
  curwp->flags |= WF_FORCE;
  return TRUE;
}

int refresh(int f, int) {
  if (f) {
    curwp->force = 0;
    curwp->flags |= WF_FORCE;
  } else {
    sgarbf = TRUE;
    // A resize the editor was not told of is taken too.
    winchflag = 1;
  }
  return TRUE;
}

int savewnd(int, int) {
  swindow = curwp;
  return TRUE;
}

int restwnd(int, int) {
  for (Window* wp = wheadp; wp; wp = wp->next)
    if (wp == swindow) {
      setwind(wp);
      return TRUE;
    }
  return mlfail("[No such window exists]");
}

namespace {

// Fit the windows of a screen into n terminal rows, its message line
// included. A window that would keep no text row goes, with every one below
// it; the first window always keeps one, since n >= 3. With `park` they are
// not freed but wait below the screen, for the command loop to free when no
// command can be holding one. The last window that stays reaches down to the
// message line, whichever way the size changed. True when the screen's
// current window went.
bool fitrows(Screen* sp, int n, bool park) {
  const int extra = modeflag ? 0 : 1;
  // A parked window does not follow on from the one above it.
  auto fits = [n, extra](const Window* above, const Window* wp) {
    // For n = 24, a window at row 21 keeps 24 - 21 - 2 = 1 text row and stays; at row 22 it stays
    // only when modeflag is off.
    return wp->toprow == above->toprow + above->nrows + 1 && n - wp->toprow - 2 + extra >= 1;
  };
  Window* keep = sp->winhead;
  while (keep->next && fits(keep, keep->next)) keep = keep->next;
  const Window* cur = (sp == first_screen) ? curwp : sp->curwin;
  bool curgone = false;
  if (park) {
    for (Window* wp = keep->next; wp; wp = wp->next) {
      // Row n cannot follow on from the last kept window, whose successor would start at n - 1, so
      // later calls still see this one as parked.
      wp->toprow = n;
      wp->nrows = 0;
      winparked = TRUE;
    }
  } else {
    while (keep->next) {
      Window* wp = keep->next;
      keep->next = wp->next;
      // The caller must choose another current window when this is reported, since the old one is
      // freed here.
      if (wp == cur) curgone = true;
      freewind(wp);
    }
  }
  keep->nrows = n - keep->toprow - 2;
  keep->flags |= WF_HARD | WF_MODE;
  return curgone;
}

}  // namespace

int winparked = FALSE;

void fitscreens(int remove) {
  for (Screen* sp = first_screen; sp; sp = sp->next) {
    // Both last_row and a screen's nrows number the last row from 0, so one is added to get a
    // count.
    const int n = (sp == first_screen ? term.last_row : sp->nrows) + 1;
    if (fitrows(sp, n, !remove)) {
      if (sp == first_screen) setwind(wheadp);
      else sp->curwin = sp->winhead;
    }
    for (Window* wp = sp->winhead; wp; wp = wp->next) wp->flags |= WF_HARD | WF_MOVE | WF_MODE;
  }
  if (remove) winparked = FALSE;
}

int newsize(int f, int n) {
  if (!f) n = term.max_last_row + 1;
  if (n < 3 || n > term.max_last_row + 1) return mlfail("%%Screen size out of range");
  if (n == term.last_row + 1) return TRUE;
  if (fitrows(first_screen, n, false)) setwind(wheadp);
  term.last_row = n - 1;
  // The current screen keeps the new size, so a later comparison with the
  // terminal table finds nothing to restore.
  keepsize(first_screen);
  sgarbf = TRUE;
  return TRUE;
}

int newwidth(int f, int n) {
  if (!f) n = term.max_cols;
  if (n < 10 || n > term.max_cols) return mlfail("%%Screen width out of range");
  term.cols = n;
  term.margin = n / 10;
  term.scroll_size = n - 2 * (n / 10);
  for (Window* wp = wheadp; wp; wp = wp->next) wp->flags |= WF_HARD | WF_MOVE | WF_MODE;
  keepsize(first_screen);
  sgarbf = TRUE;
  return TRUE;
}

int new_col_org(int f, int n) {
  if (!f) n = 0;
  if (n < 0 || n > term.max_cols - term.cols) return mlfail("%%Column origin out of range");
  term.col_origin = n;
  keepsize(first_screen);
  sgarbf = TRUE;
  return TRUE;
}

int new_row_org(int f, int n) {
  if (!f) n = 0;
  if (n < 0 || n > term.max_last_row - term.last_row) return mlfail("%%Row origin out of range");
  term.row_origin = n;
  keepsize(first_screen);
  sgarbf = TRUE;
  return TRUE;
}

void wintop(Buffer* bp) {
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
}

int wpopup(Buffer* bp) {
  // A buffer shown only on another screen is not on this one.
  bool shown = false;
  for (Window* wp = wheadp; wp; wp = wp->next)
    if (wp->buffer == bp) shown = true;
  if (!shown && popflag) return pop(bp);
  if (!shown) {
    if (!wheadp->next && splitwind(FALSE, 0) != TRUE) return FALSE;
    Window* wp = wheadp;
    if (wp == curwp) wp = wp->next;
    // Must precede the change of buffer, because it lowers the count of the buffer the window
    // still names.
    detachwind(wp);
    wp->buffer = bp;
    ++bp->nwindows;
  }
  wintop(bp);
  bp->modes |= MD_VIEW;
  upmode();
  return TRUE;
}

int getwpos() {
  int pos = 1;
  for (Line* lp = curwp->topline; lp != curwp->dotline && lp != curbp->header; lp = lforw(lp))
    ++pos;
  return pos;
}

int getcwnum() {
  int num = 1;
  // Relies on curwp being in the list; nothing else ends the loop.
  for (Window* wp = wheadp; wp != curwp; wp = wp->next) ++num;
  return num;
}

int gettwnum() {
  int num = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) ++num;
  return num;
}
