// The redisplay's plans: what to send to bring one row of the terminal up
// to date, whether to move rows of a window that the terminal already
// shows, and where a region's highlight falls. Each is a pure function of
// the rows and of what the terminal can do, so that tables can test it; the
// redisplay (display.cpp) carries the plans out.
//
// Sending a row is planned on cells that carry their attributes (a
// character, its look, colours): `planrow` turns the two rows into a
// RowPlan, a short list of steps, and the redisplay's emitter plays the
// steps to the terminal.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "display.h"

// A cell's bytes as one number, for W bytes a cell (1, or CELLW in UTF-8
// mode): one load to compare two cells.
template <int W>
std::uint64_t cellbits(const unsigned char* cell) {
  if constexpr (W == 1) {
    return *cell;
  } else {
    std::uint64_t v;
    std::memcpy(&v, cell, sizeof v);
    return v;
  }
}
// The number of a blank cell.
template <int W>
std::uint64_t blankbits() {
  if constexpr (W == 1 || std::endian::native == std::endian::little) return ' ';
  else return std::uint64_t{' '} << 56;
}
// The right half of a wide character: a cell whose first byte is NUL.
template <int W>
bool iscont(const unsigned char* cell) {
  return W > 1 && cell[0] == 0;
}

// ---------------------------------------------------------------- the row plan

// A cell as the plan sees it: the character and its attributes. Its look
// is what the terminal is switched to while the cell is written: reverse
// video, or else the cell's ink (its own foreground) in the bits from
// LOOK_INKSHIFT up; 0 is the plain look, the row's colours, in which alone
// cells may be skipped and erased. A highlighted cell shows as the region
// does, in reverse video without its ink. The plan compares cells and
// follows their looks; the rows' cells are read in one place (plan.cpp's
// RowPair), and the emitter's RO_LOOK switches reverse video and colours.
constexpr int LOOK_REVERSE = 0x01;
constexpr int LOOK_INKSHIFT = 1;
struct Cell {
  std::uint64_t glyph;  // the cell's bytes (cellw of them, as a number): ' ' is a blank
  bool cont;            // the right half of a wide character, which the terminal
                        // moves over when the character is written
  int look;             // LOOK_ bits
  int fg, bg;           // the row's colours
  int ink;              // its own foreground, colour + 1; 0: the row's
};

// One step of sending a row. The cursor starts at the plan's `start`, in
// the plain look.
enum RowOpKind : std::uint8_t {
  RO_WRITE,  // write the cells [a, b) of the wanted row; the cursor follows
  RO_JUMP,   // move the cursor to column a over cells the terminal shows already
  RO_LOOK,   // switch the terminal to look a for the cells that follow
  RO_ERASE,  // erase from column a, where the cursor is, to the row's end
};
struct RowOp {
  RowOpKind kind;
  int a, b;
};

struct RowPlan {
  bool send = false;        // false: the terminal shows the row already
  int start = 0;            // the column the cursor goes to first
  int stop = 0;             // cells start..stop are the wanted row's afterwards,
  bool erase = false;       // and, when erased, the blanks from stop on
  std::vector<RowOp> ops;   // the steps, in order; the look ends plain
};

// What the terminal can do, as the plan weighs it.
struct PlanTerm {
  int row;                         // the row planned
  bool eraseeol;                   // it erases to the end of a row
  bool erasecolour;                // an erase fills with the background in force
  int (*move)(int row, int col);   // bytes of a cursor move there, -1 when it
                                   // cannot; null: cells are never skipped
};

// Plan turning the physical row pp into the virtual row vp over n columns.
// Sent are the cells from the first to the last that differ in character,
// colours or ink, the whole row when pp's contents are unknown (VR_NEW); a
// change of the highlight widens that over both highlighted spans; a wide
// character is never cut at either end. Blanks at the end are erased
// instead of written where more than 3 would be and the rest of the row is
// blank. Inside the span, a run of cells the terminal already shows outside
// reverse video is jumped over when the move is shorter than the run.
void planrow(const VideoRow* vp, const VideoRow* pp, int n, const PlanTerm& t, RowPlan& plan);

// ---------------------------------------------------------------- the highlight plan

// A row's reverse-video span in the columns of its line; HL_NONE_LEFT,
// HL_NONE_RIGHT for none.
struct HiliteSpan {
  long left, right;
};

// The region from row r1, column c1 to row r2, column c2 (rows counted from
// the window's first, either end first) as a span for each of the window's
// `rows` rows: from the start column on its first row, to the end column
// on its last, and over the whole line (width(row) columns) between; none
// outside. False, with no spans, when the region lies wholly above or
// below the window.
bool planhilite(long r1, long c1, long r2, long c2, int rows, const std::function<long(int)>& width,
                std::vector<HiliteSpan>& spans);

// ---------------------------------------------------------------- the scroll plan

// How rows the terminal shows are moved: by deleting and inserting lines
// (the rows below the window go up and come back), or in a scroll region
// set around them and reset afterwards.
enum ScrollWay : std::uint8_t { SW_NONE, SW_LINES, SW_REGION };

struct ScrollPlan {
  ScrollWay way = SW_NONE;  // SW_NONE: nothing is moved
  int top = 0;              // the first row that moves; the rows top..bot move
  int k = 0;                // rows up (> 0) or down (< 0)
};

// What the terminal can do, as the scroll plan weighs it.
struct ScrollTerm {
  int (*cost)(int op, int a, int b);  // bytes of a TC_ operation, -1 when it lacks it
  bool eraseeol;                      // it erases to the end of a row
  bool erasecolour;                   // an erase fills with the background in force
  int crow, ccol;                     // where its cursor is
  int lastrow;                        // max_last_row: the region of the whole screen
};

// Whether to move the rows top..bot of a window (virtual rows v, physical
// rows p, by screen row; n columns) on the terminal before they are sent,
// and how: every shift of every tail of the window is weighed, the bytes of
// the move against those of sending the rows it does not make right, and
// the cheapest taken when it beats sending the rows as they are. Nothing
// moves where fewer than two rows differ, a row's contents are unknown, the
// rows are of several colours, or a coloured window would get the
// terminal's own background.
ScrollPlan planscroll(VideoRow* const* v, VideoRow* const* p, int top, int bot, int n, const ScrollTerm& t);
