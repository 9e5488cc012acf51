// Windows of the current screen, and the screen area on the terminal.
#pragma once

#include "orvane.h"

extern Window* swindow;  // the window remembered by save-window

// Take a window off its buffer: the last one leaves its positions there.
void detachwind(Window* wp);
// Detach a window and free it.
void freewind(Window* wp);
// Copy a window's point, marks and first column into its buffer.
void savewindpos(const Window* wp, Buffer* bp);
// Make a window of the current screen current, with its buffer.
void setwind(Window* wp);

// Copy the point, the marks and the first column from one window or buffer
// to another: they are the same fields in both records.
template <typename To, typename From>
void copypos(To* to, const From* from) {
  to->dotline = from->dotline;
  to->dotoff = from->dotoff;
  for (int i = 0; i < NMARKS; ++i) {
    to->markline[i] = from->markline[i];
    to->markoff[i] = from->markoff[i];
  }
  to->firstcol = from->firstcol;
}

extern int winparked;    // a resize left windows below the screen, to be freed

// Lay out the windows of every screen for its size, as change-screen-size
// and change-screen-width do: windows that would keep no text row go, the
// last one reaches the message line, all are redrawn. Without `remove` the
// windows that go are parked below the screen instead, since a command
// waiting for a key may hold one; the command loop removes them.
void fitscreens(int remove);

int wpopup(Buffer* bp);
// Every window of the current screen on bp starts again at its first line,
// with its marks cleared.
void wintop(Buffer* bp);
int getwpos();
int getcwnum();
int gettwnum();

int nextwind(int f, int n);      // "next-window"
int prevwind(int f, int n);      // "previous-window"
int splitwind(int f, int n);     // "split-current-window"
int delwind(int f, int n);       // "delete-window"
int onlywind(int f, int n);      // "delete-other-windows"
int enlargewind(int f, int n);   // "grow-window"
int shrinkwind(int f, int n);    // "shrink-window"
int resize(int f, int n);        // "resize-window"
int mvupwind(int f, int n);      // "move-window-up"
int mvdnwind(int f, int n);      // "move-window-down"
int nextdown(int f, int n);      // "scroll-next-down"
int nextup(int f, int n);        // "scroll-next-up"
int reposition(int f, int n);    // "redraw-display"
int refresh(int f, int n);       // "clear-and-redraw"
int savewnd(int f, int n);       // "save-window"
int restwnd(int f, int n);       // "restore-window"
int newsize(int f, int n);       // "change-screen-size"
int newwidth(int f, int n);      // "change-screen-width"
int new_col_org(int f, int n);   // "change-screen-column"
int new_row_org(int f, int n);   // "change-screen-row"
