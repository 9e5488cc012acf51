// The virtual and physical screens and the redisplay.
//
// Commands never draw: they change text through the line primitives, which
// set flags on the windows that show it (WF_ bits), or set `sgarbf` when the
// terminal's contents are unknown. `update` then renders what the flags ask
// for into the virtual screen `vscreen`, one row of cells per terminal row
// but the last, compares it with the physical screen `pscreen` (what the
// terminal is believed to show) and sends only what differs.
//
// What to send is decided by the pure plans of plan.h (a row, the rows of a
// window that moved, a region's highlight) and carried out here. The
// message line, the mode lines and pop-up text are in message.h.
//
// A row is shown in its colours (want_fg, want_bg: the window's), and a
// cell may have an ink of its own, a foreground that the lexer's class of
// its text gives it (lexer.h) on a terminal with colours. A window's text
// is lexed from its top line as it is rendered; a lexing stopped by the
// abort key or typeahead leaves the window plain for that update, and the
// next one renders it again.
#pragma once

#include <csignal>
#include <cstddef>

#include "message.h"
#include "orvane.h"

constexpr int VR_NEW = 0x01;       // physical row of unknown contents
constexpr int VR_CHANGED = 0x02;   // virtual row changed since last sent
constexpr int VR_EXTENDED = 0x04;  // virtual row shows the point line shifted
constexpr int VR_INK = 0x08;       // some cell may have an ink; none has without it

// The highlight span of a row that has none.
constexpr int HL_NONE_LEFT = 999;
constexpr int HL_NONE_RIGHT = 0;

// One row of the virtual or physical screen; text follows in the same block.
struct VideoRow {
  int flags;      // VR_ bits
  int fg, bg;     // colours the row was last sent in
  int want_fg;    // colours the row is to be shown in
  int want_bg;
  int hl_left;    // reverse-video span [hl_left, hl_right); 999, 0 = none
  int hl_right;
  unsigned char* ink;  // per cell: its own foreground, colour + 1, or 0 for
                       // the row's; read only with VR_INK; null: no room
};

inline unsigned char* vtext(VideoRow* vp) {
  return reinterpret_cast<unsigned char*>(vp + 1);
}

// Text of the current window shown in reverse video in place of the marked
// region while a command wants it seen (a match found): from line[0]/off[0]
// to line[1]/off[1]; line[0] null when nothing is. It holds for the text as
// it was: once any text changes or a line is released (textgen moved on) it
// shows nothing.
struct Shown {
  Line* line[2];  // start and end lines
  int off[2];     // offsets in them
  long gen;       // textgen when it was set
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
extern volatile std::sig_atomic_t winchflag;  // the terminal's size changed: read it anew
extern int disphigh;        // show bytes of 128 and above as ^!x
extern int hscroll;         // shift the whole window sideways
extern int hjump;           // columns per window shift
extern int sscroll;         // smooth scrolling
extern int modeflag;        // mode lines shown
extern int hilite;          // first of the two marks of the highlighted region
extern int mmove_flag;      // mouse-move reports wanted
extern Shown hlmatch;       // a match shown in reverse video, or none
extern int vtink;           // the ink vtputc gives the cells it writes (0: none)

extern const char* const cname[NCOLORS];  // colour names in index order

// ---------------------------------------------------------------- the redisplay

// Open the terminal and allocate both screens; FALSE (and an exit of 1
// requested) when that fails.
int vtinit();
// Leave the terminal tidy at exit: the message line erased, the cursor on it.
void vttidy();
// Bring the terminal up to date with the windows of the current screen.
// Unless `force`, it gives up at once while keys wait or a keyboard macro
// plays, and stops sending rows when a key comes, leaving the rest marked
// for the next update. In order: every flagged window is reframed when its
// point left it and rendered (its point line alone for WF_EDIT, all rows
// otherwise, its mode line for WF_MODE); the point's row and column are
// found and the current window shifted sideways when the point is past an
// edge; stale line shifts are undone and the region highlight set; a full
// repaint is done when sgarbf asks for one, else rows that moved are moved
// on the terminal; the changed rows are sent, and the cursor put on the
// point. A size change taken first draws everything itself.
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

// Show the text from l0/o0 to l1/o1 of the current window in reverse video
// (the match a command found), until unshowtext or a change of any text.
void showtext(Line* l0, int o0, Line* l1, int o1);
// Nothing shown any more: the window is drawn again without it.
void unshowtext();

void upmode();  // every window of the current screen redraws its mode line
void upwind();  // every window of the current screen redraws everything
int upscreen(int f, int n);  // "update-screen"
// A screen became current: take its origin and size into the driver.
void update_size();

// ---- rendering into the virtual screen
// The virtual row `row`, or null outside the screen.
VideoRow* vrow(int row);
// Columns of the virtual rows in use.
int vtwidth();
// Start rendering row `row` at column `col`: what the row's cells were
// before, their inks too, is rendered over.
void vtmove(int row, int col);
// One character (a value as lgetch gives it) at (vtrow, vtcol), its cells
// given the ink vtink.
void vtputc(int c);
// A character of several code points, its n bytes at s, shown as one glyph
// w (1 or 2) columns wide at (vtrow, vtcol).
void vtputcluster(const unsigned char* s, int n, int w);
// The characters of a string, one vtputc each.
void vtputs(const char* s);
// A line's text at (vtrow, vtcol): characters left of the row only advance
// the column, and rendering stops once the row is full. With `ink`, each
// character's cells take the ink of its first byte (ink[i] for byte i).
// Returns the offset of the first byte not rendered.
int vtline(const Line* lp, const unsigned char* ink = nullptr);
// Blank the rest of the row from vtcol.
void vteeol();
// Send every changed row (unless `force`, stopping when a key comes).
void updupd(int force);
// Send one row: plan it, carry the plan out, and make the physical row
// what the terminal now shows.
void update_line(int row, VideoRow* vp, VideoRow* pp);
// Move the terminal cursor unless ttrow/ttcol say it is there already.
void movecursor(int row, int col);
