// Mouse commands: placing the point, marking, copying and killing regions,
// scrolling, resizing windows by their mode lines, and moving, resizing,
// making and deleting screens, at the position a mouse key brought.
#pragma once

#include "orvane.h"

extern int lastxpos;  // screen column of the previous press or release
extern int lastypos;  // screen row of the previous press or release
extern int lastmcmd;  // kind of the previous action: MC_LEFT, MC_REGDOWN, MC_REGUP
extern int nclicks;   // consecutive presses at one position
extern int diagflag;  // a drag may change row and column at once

constexpr int MC_LEFT = 1;     // a left press
constexpr int MC_REGDOWN = 2;  // a region press
constexpr int MC_REGUP = 3;    // a region release

// The window of the current screen whose rows (text and mode line) hold
// the row, or null (above the screen, the message line and below).
Window* mousewindow(int row);
// The line shown on that row of the window: the header on the row just past
// the text, null on the mode line and further down.
Line* mouseline(Window* wp, int row);
// The offset of the character of the line shown at window column col,
// counting from the window's first column; the line's end past its text.
int mouseoffset(Window* wp, Line* lp, int col);
// When the mouse is outside the current screen, select the first other
// screen that holds it.
void mouse_screen();
// TRUE when the row is the window's mode line and mode lines are shown.
int ismodeline(const Window* wp, int row);
// The mouse reports the editor wants from the terminal (MOUSE_ bits of the
// driver): presses and releases while a mouse key is bound, drags too while
// a drag key (MSm, with any flags) is; none while $msflag is FALSE.
int mousewanted();

int movemd(int f, int n);      // "mouse-move-down"
int movemu(int f, int n);      // "mouse-move-up"
int mregdown(int f, int n);    // "mouse-region-down"
int mregup(int f, int n);      // "mouse-region-up"
int mmove(int f, int n);       // "mouse-move"
int resizm(int f, int n);      // "mouse-resize-screen"
int mwheelup(int f, int n);    // "mouse-wheel-up"
int mwheeldown(int f, int n);  // "mouse-wheel-down"
