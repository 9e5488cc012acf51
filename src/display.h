// The virtual and physical screens, redisplay, mode lines, the message line
// and pop-up text.
#pragma once

#include <csignal>
#include <cstddef>

#include "orvane.h"

constexpr int VR_NEW = 0x01;       // physical row of unknown contents
constexpr int VR_CHANGED = 0x02;   // virtual row changed since last sent
constexpr int VR_EXTENDED = 0x04;  // virtual row shows the point line shifted

// One row of the virtual or physical screen; text follows in the same block.
struct VideoRow {
  int flags;      // VR_ bits
  int fg, bg;     // colours the row was last sent in
  int want_fg;    // colours the row is to be shown in
  int want_bg;
  int hl_left;    // reverse-video span [hl_left, hl_right); 999, 0 = none
  int hl_right;
};

inline unsigned char* vtext(VideoRow* vp) {
  return reinterpret_cast<unsigned char*>(vp + 1);
}

// Text of the current window shown in reverse video in place of the marked
// region while a command wants it seen (incremental search's match): from
// line[0]/off[0] to line[1]/off[1]; line[0] null when nothing is.
struct Shown {
  Line* line[2];  // start and end lines
  int off[2];     // offsets in them
};

// A screen cell is one byte, the byte shown there; in UTF-8 mode it is
// CELLW bytes: the character shown there followed by the zero-width ones
// printed with it, padded with NULs, and a first byte NUL marks the right
// half of a wide character.
constexpr int CELLW = 8;
extern int cellw;  // bytes per cell: 1, or CELLW in UTF-8 mode
inline unsigned char* vcell(VideoRow* vp, int col) {
  return vtext(vp) + static_cast<std::ptrdiff_t>(col) * cellw;
}
// Every cell of the row a blank.
void blankrow(VideoRow* vp);

extern VideoRow** vscreen;  // virtual rows 0 .. max_last_row - 1
extern VideoRow** pscreen;  // what the terminal is believed to show
extern int vtrow, vtcol;    // write position in the virtual screen
extern int ttrow, ttcol;    // believed terminal cursor; 1000 = unknown
extern int taboff;          // column offset for tab stops of a shifted line
extern int lbound;          // columns cut off the shifted point line
extern int currow, curcol;  // screen row and window column of the point
extern int sgarbf;          // terminal contents unknown: repaint everything
extern int mpresf;          // a message stands on the message line
extern volatile std::sig_atomic_t winchflag;  // the terminal's size changed: read it anew
extern int discmd;          // messages are shown
extern int disinp;          // replies are echoed
extern int disphigh;        // show bytes of 128 and above as ^!x
extern int hscroll;         // shift the whole window sideways
extern int hjump;           // columns per window shift
extern int sscroll;         // smooth scrolling
extern int modeflag;        // mode lines shown
extern int hilite;          // first of the two marks of the highlighted region
extern int popflag;         // lists pop up over the screen
extern int mmove_flag;      // mouse-move reports wanted
extern Shown hlmatch;       // a match shown in reverse video, or none
extern char lastmesg[NSTRING];  // the last message written
extern char* lastptr;           // where the next message character is recorded

extern const char* const cname[NCOLORS];  // colour names in index order
extern const char* const modename[NUMMODES];
extern const char modecode[NUMMODES + 1];  // "WCSEVOMYARL"

int vtinit();
void vttidy();
void update(int force);
// The terminal's size changed: take the new size, reallocate both screens,
// lay out every screen's windows for it and repaint everything, the
// message line (a prompt and its reply) included. A terminal below 3 rows
// or 10 columns gets as much of a 3 x 10 screen as it has room for. The
// wait for a key and the redisplay call it when winchflag is set.
void vtresize();
// The terminal is back from another program that may have drawn on it,
// resized it or left it another size: the same as vtresize, whatever the
// size now.
void vtretake();
// The encoding changed: both screens get cells of its width, and
// everything is drawn again. False, nothing changed, when memory is short.
bool vtrecode();
// Whether the terminal has that cell; false only on a terminal smaller
// than the screen laid out for it.
bool vtshown(int row, int col);
// Text rows of a window: the mode-line row is a text row when they are off.
int winrows(const Window* wp);

void upmode();
void upwind();
int upscreen(int f, int n);  // "update-screen"
void update_size();
// One character (a value as lgetch gives it) at (vtrow, vtcol).
void vtputc(int c);
// The characters of a string, one vtputc each.
void vtputs(const char* s);
void vteeol();
void updupd(int force);
void update_line(int row, VideoRow* vp, VideoRow* pp);

void modeline(Window* wp);
void getdtime(char* ts);

void mlwrite(const char* fmt, ...);
void mlforce(const char* s);
// Show outside text as it stands, even with messages off: a '%' shows as
// itself and a control byte as ^X.
void forcetext(const char* s);
void mlabort(const char* s);
void mlerase();
void mlferase();
void mlout(int c);
// One character of the message text at s, n bytes left: shown where it fits
// before the last column, control characters as ^X when `safe`; the believed
// column moves by its width. Returns the bytes taken.
int mlputch(const char* s, int n, bool safe);
void mlputs(const char* s);
void mlputi(int i, int r);
void mlputli(long l, int r);
void mlputf(int s);
void movecursor(int row, int col);
int pop(Buffer* bp);
