// Mouse commands. A mouse key brings the terminal position of the action in
// xpos and ypos; each command first makes it relative to the current
// screen. Presses and releases are remembered, so that a release knows what
// was pressed and repeated presses at one spot count as double and triple
// clicks.
#include "mouse.h"

#include <climits>
#include <string>

#include "basic.h"
#include "bind.h"
#include "char.h"
#include "display.h"
#include "eval.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "region.h"
#include "screen.h"
#include "tcap.h"
#include "window.h"

int lastxpos = 1000;
int lastypos = 1000;
int lastmcmd = 0;
int nclicks = 0;
int diagflag = FALSE;

int mousewanted() {
  if (!mouseflag) return 0;
  int want = 0;
  for (const KeyBinding& kb : keytab) {
    if (kb.kind == KB_NONE) break;
    if (!(kb.code & KF_MOUSE)) continue;
    want |= MOUSE_PRESS;
    if ((kb.code & 0xff) == 'm') want |= MOUSE_DRAG;
  }
  return want;
}

namespace {

constexpr int WHEEL_LINES = 3;  // lines a wheel notch scrolls

int screencount = 0;  // number in the next new screen's name

// The position becomes relative to the current screen.
void locate() {
  xpos -= term.col_origin;
  ypos -= term.row_origin;
}

// One more click when the previous action was of kind k1 or k2, at the
// same position.
void countclicks(int k1, int k2) {
  if ((lastmcmd == k1 || lastmcmd == k2) && xpos == lastxpos && ypos == lastypos)
    nclicks = nclicks < INT_MAX ? nclicks + 1 : nclicks;
  else
    nclicks = 1;
}

void record(int kind) {
  lastxpos = xpos;
  lastypos = ypos;
  lastmcmd = kind;
}

// The column of the text under the mouse on row lp of a window: the point
// line of the current window may be shown shifted, lbound columns on.
int textcol(const Window* wp, const Line* lp) {
  return (wp == curwp && lp == wp->dotline) ? xpos + lbound : xpos;
}

// The window under the mouse becomes current, and its point goes to the
// character under the mouse when there is one. Null when there is no window.
Window* topointer() {
  Window* wp = mousewindow(ypos);
  if (!wp) return nullptr;
  Line* lp = mouseline(wp, ypos);
  const int col = lp ? textcol(wp, lp) : 0;
  setwind(wp);
  if (lp) {
    wp->dotline = lp;
    wp->dotoff = mouseoffset(wp, lp, col);
    wp->flags |= WF_MOVE;
  }
  return wp;
}

// Scroll a window sideways by n columns, not before its first column.
void shiftwind(Window* wp, int n) {
  const long long col = static_cast<long long>(wp->firstcol) + n;
  wp->firstcol = col < 0 ? 0 : sat(col);
  wp->flags |= WF_HARD | WF_MODE;
}

// Make the screen area `cols` wide and `rows` high; the screens behind are
// repainted when it shrank, since they show again where it was.
int resizeto(int cols, int rows) {
  const int oldrows = term.last_row;
  const int oldcols = term.cols;
  newwidth(TRUE, cols);
  newsize(TRUE, rows);
  if (term.last_row < oldrows || term.cols < oldcols) refresh_screen(first_screen);
  return TRUE;
}

// Move the screen's origin to a terminal row and column.
int moveorigin(int row, int col) {
  new_row_org(TRUE, row);
  new_col_org(TRUE, col);
  refresh_screen(first_screen);
  return TRUE;
}

// A new screen on the current buffer, at the current window's point, named
// "SCREEN" and the first number not in use.
int newscreen() {
  std::string name;
  do {
    name = "SCREEN" + std::to_string(screencount);
    screencount = screencount < INT_MAX ? screencount + 1 : 0;
  } while (lookup_screen(name.c_str()));
  curbp->dotline = curwp->dotline;
  curbp->dotoff = curwp->dotoff;
  return select_screen(init_screen(name.c_str(), curbp), FALSE);
}

// Delete the current screen; the editor ends with the last one.
int dropscreen() {
  Screen* sp = first_screen;
  if (!sp->next) return quit(FALSE, 0);
  select_screen(sp->next, FALSE);
  unlist_screen(sp);
  free_screen(sp);
  refresh_screen(first_screen);
  return TRUE;
}

// Scroll the window under the mouse by n lines back (forward when
// negative); it does not become current.
int wheel(long long n) {
  locate();
  Window* wp = mousewindow(ypos);
  if (!wp) return FALSE;
  Window* was = curwp;
  curwp = wp;
  curbp = wp->buffer;
  int s = mvupwind(TRUE, sat(n));
  curwp = was;
  curbp = was->buffer;
  return s;
}

}  // namespace

Window* mousewindow(int row) {
  if (row < 0) return nullptr;
  for (Window* wp = wheadp; wp; wp = wp->next)
    if (row <= wp->toprow + wp->nrows) return wp;
  return nullptr;
}

Line* mouseline(Window* wp, int row) {
  int r = row - wp->toprow;
  if (r < 0 || r > wp->nrows || (modeflag && r == wp->nrows)) return nullptr;
  Line* lp = wp->topline;
  for (; r > 0; --r) {
    if (lp == wp->buffer->header) return nullptr;
    lp = lforw(lp);
  }
  return lp;
}

int mouseoffset(Window* wp, Line* lp, int col) {
  const long long target = static_cast<long long>(col) + wp->firstcol;
  int c = 0;
  for (int off = 0; off < llength(lp); off = nextoff(lp, off)) {
    c = linecol(lp, off, c);
    if (c > target) return off;
  }
  return llength(lp);
}

void mouse_screen() {
  if (ypos >= term.row_origin && ypos <= term.row_origin + term.last_row &&
      xpos >= term.col_origin && xpos <= term.col_origin + term.cols - 1)
    return;
  for (Screen* sp = first_screen->next; sp; sp = sp->next)
    if (ypos >= sp->roworg && ypos <= sp->roworg + sp->nrows && xpos >= sp->colorg &&
        xpos <= sp->colorg + sp->ncols) {
      select_screen(sp, FALSE);
      lastxpos = lastypos = -1;
      return;
    }
}

int ismodeline(const Window* wp, int row) {
  return (wp && modeflag && row == wp->toprow + wp->nrows) ? TRUE : FALSE;
}

int movemd(int, int) {
  mouse_screen();
  locate();
  countclicks(MC_LEFT, MC_LEFT);
  const Window* lastwp = mousewindow(lastypos);
  record(MC_LEFT);
  Window* wp = topointer();
  if (!wp) return FALSE;
  if (wp != lastwp) upmode();
  return TRUE;
}

int movemu(int, int) {
  locate();
  const int px = lastxpos;
  const int py = lastypos;
  if (xpos == px && ypos == py) return FALSE;  // a click: nothing was dragged
  if (py == term.last_row && px == term.cols - 1) return resizeto(xpos + 1, ypos + 1);
  if (py == 0 && px == 0) return moveorigin(term.row_origin + ypos, term.col_origin + xpos);

  Window* pwp = mousewindow(py);
  Window* wp = mousewindow(ypos);
  if (!pwp || !wp) return FALSE;
  lastxpos = xpos;
  lastypos = ypos;
  const int d = py - ypos;  // rows dragged up
  const bool sideways = xpos != px && (diagflag || d == 0);

  if (ismodeline(pwp, py)) {
    if (sideways) shiftwind(pwp, px - xpos);
    if (d == 0) return TRUE;
    if (!pwp->next) return FALSE;  // the last mode line stays above the message line
    if (d > 0) {
      if (wp != pwp) return FALSE;
      setwind(pwp);
      return shrinkwind(TRUE, d);
    }
    if (wp != pwp->next) return FALSE;
    setwind(pwp);
    return enlargewind(TRUE, -d);
  }

  if (ismodeline(wp, ypos) || wp != pwp) return FALSE;
  if (sideways) shiftwind(wp, px - xpos);
  if (wp != curwp) setwind(wp);
  // The text follows the mouse: dragged up, it moves up.
  return mvdnwind(TRUE, d);
}

int mregdown(int, int) {
  mouse_screen();
  locate();
  countclicks(MC_REGDOWN, MC_REGUP);
  const Window* lastwp = mousewindow(lastypos);
  record(MC_REGDOWN);
  if (xpos == 0 && ypos == 0) return newscreen();

  Window* wp = topointer();
  if (!wp) return FALSE;
  if (wp != lastwp) upmode();
  if (nclicks != 1) {
    lastflag &= ~CF_KILL;
    return killregion(FALSE, 1);
  }
  // The highlighted region starts here, and ends where a drag takes it.
  if (hilite >= 0 && hilite <= 14) {
    wp->markline[hilite + 1] = nullptr;
    wp->markoff[hilite + 1] = 0;
    wp->markline[hilite] = wp->dotline;
    wp->markoff[hilite] = wp->dotoff;
  }
  return setmark(FALSE, 0);
}

int mmove(int, int) {
  if (lastmcmd != MC_REGDOWN || hilite < 0 || hilite > 14) return TRUE;
  locate();
  Window* pwp = mousewindow(lastypos);
  if (!pwp || ismodeline(pwp, lastypos)) return FALSE;
  Window* wp = mousewindow(ypos);
  if (wp != pwp) return FALSE;
  Line* lp = mouseline(wp, ypos);
  if (!lp) return FALSE;
  wp->markline[hilite + 1] = lp;
  wp->markoff[hilite + 1] = mouseoffset(wp, lp, textcol(wp, lp));
  wp->flags |= WF_HARD;
  return TRUE;
}

int mregup(int, int) {
  locate();
  countclicks(MC_REGDOWN, MC_REGUP);
  const int px = lastxpos;
  const int py = lastypos;
  const Window* pwp = mousewindow(py);
  if (px == 0 && py == 0) return moveorigin(term.row_origin + ypos, term.col_origin + xpos);
  record(MC_REGUP);

  if (ismodeline(pwp, py)) return delwind(FALSE, 1);
  if (py == term.last_row) return ypos == term.last_row ? dropscreen() : TRUE;

  // From the third click on, the point stays where the clicks are.
  const Window* wp = curwp;
  if (nclicks < 3 && !(wp = topointer())) return FALSE;
  if (wp != pwp) {
    upmode();
    return TRUE;
  }
  if (nclicks == 1) return copyregion(FALSE, 0);
  if (nclicks == 2) return yank(FALSE, 1);
  nclicks = 0;
  return TRUE;
}

int resizm(int, int) {
  mouse_screen();
  locate();
  return resizeto(xpos + 1, ypos + 1);
}

int mwheelup(int, int n) {
  return wheel(static_cast<long long>(n) * WHEEL_LINES);
}

int mwheeldown(int, int n) {
  return wheel(-static_cast<long long>(n) * WHEEL_LINES);
}
