// The redisplay. Commands only set window flags; update() renders what
// changed into the virtual screen, compares it with the physical screen and
// sends the differing characters. The message line is written directly.
#include "display.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "char.h"
#include "colmap.h"
#include "input.h"
#include "lexer.h"
#include "line.h"
#include "main.h"
#include "plan.h"
#include "random.h"
#include "tcap.h"
#include "unix.h"
#include "window.h"

VideoRow** vscreen = nullptr;
VideoRow** pscreen = nullptr;
int vtrow = 0;
int vtcol = 0;
int ttrow = 1000;
int ttcol = 1000;
int taboff = 0;
int lbound = 0;
int currow = 0;
int curcol = 0;
int sgarbf = TRUE;
volatile std::sig_atomic_t winchflag = 0;
int disphigh = FALSE;
int hscroll = TRUE;
int hjump = 1;
int sscroll = FALSE;
int modeflag = TRUE;
int hilite = 10;
int mmove_flag = TRUE;
Shown hlmatch = {};
int vtink = 0;
int cellw = 1;

const char* const cname[NCOLORS] = {"BLACK", "RED",  "GREEN",    "YELLOW", "BLUE",   "MAGENTA",
                                    "CYAN",  "GREY", "GRAY",     "LRED",   "LGREEN", "LYELLOW",
                                    "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};

namespace {

// The terminal was opened by vtinit, so vttidy has something to tidy.
bool vtopen = false;

// Rows of each of the two screens.
int nvrows = 0;
// The rows and columns the terminal has; fewer than the screen's only when
// it is smaller than 3 x 10, and then only what fits is sent.
int shownrows = INT_MAX;
int showncols = INT_MAX;
// A resize is being drawn: the redisplay it calls does not start another.
bool resizing = false;

// A redisplay that is not forced gives up as soon as a key waits, also in
// the middle of walking a line of millions of characters, so that the key
// (the abort key above all) is answered at once; the next redisplay draws
// every window anew.
bool mayyield = false;  // the redisplay running may give up
bool yielded = false;   // it has given up
long walked = 0;        // characters walked since typeahead was last asked
constexpr int WALKLOOK = 1 << 14;  // characters walked between two asks

bool keywaits(long work = 1) {
  if (!mayyield || yielded) return yielded;
  if ((walked += work) < WALKLOOK) return false;
  walked = 0;
  yielded = term.typahead() != 0;
  return yielded;
}

// Columns of the virtual rows in use; rows are allocated for max_cols.
int ncols() { return std::min(term.cols, term.max_cols); }

bool rowok(int row) { return vscreen && row >= 0 && row < term.max_last_row; }

void putblanks(unsigned char* cell, int count);

// Cells a row has room for.
int rowroom() { return std::max(term.max_cols, 1); }

// A blank row of cols cells, their inks after them in the same block; the
// terminal's size may not be set yet.
VideoRow* newrow(int cols) {
  const int n = std::max(cols, 1);
  const auto width = static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw);
  auto* vp = static_cast<VideoRow*>(std::calloc(1, sizeof(VideoRow) + width + static_cast<std::size_t>(n)));
  if (vp) {
    putblanks(vtext(vp), n);
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    vp->ink = vtext(vp) + width;
  }
  return vp;
}

// The row's cells from `from` on lose their inks.
void clearink(VideoRow* vp, int from = 0) {
  if (!(vp->flags & VR_INK)) return;
  const int n = rowroom();
  if (from < n) std::memset(vp->ink + from, 0, static_cast<std::size_t>(n - from));
  if (from == 0) vp->flags &= ~VR_INK;
}

// The cell at col was just written: it takes vtink. Rendering starts a
// row with vtmove, which takes the old inks away, so a cell without an ink
// needs nothing.
void putink(VideoRow* vp, int col) {
  if (!vtink) return;
  vp->ink[col] = static_cast<unsigned char>(vtink);
  vp->flags |= VR_INK;
}

// A cell of the current width is the right half of a wide character.
bool iscont(const unsigned char* cell) { return cellw > 1 && cell[0] == 0; }

// An ASCII character as a whole cell.
void putascii(unsigned char* cell, int c) {
  if (cellw == 1) {
    *cell = static_cast<unsigned char>(c);
    return;
  }
  static_assert(CELLW == sizeof(std::uint64_t));
  // One store of the byte and its NULs.
  std::uint64_t v = static_cast<unsigned char>(c);
  if constexpr (std::endian::native == std::endian::big) v <<= 56;
  std::memcpy(cell, &v, CELLW);
}

// `count` blank cells from `cell` on.
void putblanks(unsigned char* cell, int count) {
  if (cellw == 1) {
    std::memset(cell, ' ', static_cast<std::size_t>(count));
    return;
  }
  const std::uint64_t blank = blankbits<CELLW>();
  for (int i = 0; i < count; ++i, cell += CELLW) std::memcpy(cell, &blank, CELLW);
}

void putglyph(unsigned char* cell, const char* s, int len) {
  std::memcpy(cell, s, static_cast<std::size_t>(len));
  std::memset(cell + len, 0, static_cast<std::size_t>(cellw - len));
}

// An ASCII character written over a cell after the row was rendered (the
// '$' of a cut line): a wide character it cuts in half becomes a blank.
void setedge(VideoRow* vp, int col, int ch) {
  const int n = ncols();
  unsigned char* cell = vcell(vp, col);
  if (cellw > 1) {
    if (iscont(cell) && col > 0) putglyph(vcell(vp, col - 1), " ", 1);
    else if (col + 1 < n && iscont(vcell(vp, col + 1))) putglyph(vcell(vp, col + 1), " ", 1);
  }
  const char c = static_cast<char>(ch);
  if (cellw > 1) putglyph(cell, &c, 1);
  else *cell = static_cast<unsigned char>(ch);
  // A mark of the row's edge, not of the text: in the row's colours.
  if (vp->flags & VR_INK) vp->ink[col] = 0;
}

// The internal errors of the redisplay: shown even with messages off, once,
// and never waited on. The line feed that ends their text is left out: on
// the bottom row it would scroll the terminal under the physical screen.
void display_bug(const char* msg) { mlforce(msg); }

}  // namespace

int vtline(const Line* lp, const unsigned char* ink) {
  const int stop = ncols();
  int i = 0;
  if (vtcol < 0 && vtcol + taboff == 0) {
    // A row shifted right of the line's start: the first character that
    // reaches into it, found by the column checkpoints of a long line.
    int start;
    i = colreach(lp, taboff, &start, keywaits);
    if (i < 0) return 0;  // the redisplay gives up
    vtcol = start - taboff;
  }
  while (i < llength(lp) && vtcol < 0) {
    if (keywaits()) return i;
    const int next = linecol(lp, i, vtcol + taboff) - taboff;
    if (next > 0) break;  // reaches into the row: rendered below
    vtcol = next;
    i = nextoff(lp, i);
  }
  const unsigned char* t = ltext(lp);
  while (i < llength(lp) && vtcol <= stop) {
    if (ink) vtink = ink[i];
    if (!utf8mode || (t[i] < 0x80 && (i + 1 == llength(lp) || t[i + 1] < 0x80))) {
      vtputc(t[i++]);
      continue;
    }
    int c;
    int len;
    const int end = clusterend(t, llength(lp), i, &c, &len);
    // A character of several code points shows as one glyph of its first
    // one's width; what has no glyph of its own shows a code point at a time.
    if (i + len < end && ((c >= 0x20 && c < 0x7f) || glyphwidth(c) > 0)) {
      vtputcluster(t + i, end - i, clustercol(t, i, end, 0));
      i = end;
    } else {
      vtputc(c);
      i += len;
    }
  }
  vtink = 0;
  return i;
}

namespace {

// ---------------------------------------------------------------- colours of the text

// Windows whose lexing the abort key or typeahead stopped in this update:
// drawn plain now, and again by the next update.
std::vector<Window*> plainwins;

// What each virtual row shows of a lexed line: the line and the lexer's
// state at its start; `known` false for a row shown plain or not a text
// row. While no text changes (textgen) nor the buffer's type, the entry is
// also a place to lex on from: paging lexes only the lines it brings.
struct RowLex {
  bool known;
  LexState in;
  const Line* lp;
  long long no;  // its number, as the lexer counts
  const Buffer* bp;
  int ft;
  long gen;
};
std::vector<RowLex> rowlex;

void setrowlex(int row, bool known, const LexCursor* lc = nullptr) {
  if (row < 0) return;
  if (rowlex.size() <= static_cast<std::size_t>(row)) rowlex.resize(static_cast<std::size_t>(row) + 1);
  RowLex& r = rowlex[static_cast<std::size_t>(row)];
  r.known = known && lc;
  if (r.known) r = {true, lc->state, lc->lp, lc->no, lc->bp, lc->bp->ftype, textgen};
}

// A cursor on line lp of bp from a row that showed it with nothing
// changed since.
bool shownstate(const Buffer* bp, const Line* lp, LexCursor& lc) {
  for (const RowLex& r : rowlex)
    if (r.known && r.lp == lp && r.bp == bp && r.gen == textgen && r.ft == bp->ftype) {
      lc = {const_cast<Buffer*>(bp), lp, r.no, r.in};
      return true;
    }
  return false;
}

// A window's text is shown in the colours of its classes: the terminal has
// colours and the buffer is coloured.
bool colourwin(const Window* wp) { return ncolors > 0 && colouring(wp->buffer); }

// A cursor on line lp of the window's buffer, when its text is coloured.
// False, and the window drawn plain, when it is not, or when the lexing down
// to lp was stopped: the window is then drawn again by the next update.
bool lexwin(Window* wp, const Line* lp, LexCursor& lc) {
  if (lp == wp->buffer->header || !colourwin(wp)) return false;
  if (shownstate(wp->buffer, lp, lc) || lexstart(lc, wp->buffer, lp)) return true;
  if (std::find(plainwins.begin(), plainwins.end(), wp) == plainwins.end()) plainwins.push_back(wp);
  return false;
}

// The ink of each of the first `upto` bytes of the cursor's line, as
// vtline takes it (the bytes after them have none), and the cursor on the
// next line; null when no byte has one.
const unsigned char* lexinks(LexCursor& lc, int upto) {
  static std::vector<unsigned char> inks;
  const int n = std::min(llength(lc.lp), upto);
  inks.resize(static_cast<std::size_t>(llength(lc.lp)) + 1);
  unsigned char* ink = inks.data();
  lexnext(lc, ink, upto);
  std::memset(ink + n, 0, inks.size() - static_cast<std::size_t>(n));
  unsigned char of[NHLCLASSES];
  for (int k = 0; k < NHLCLASSES; ++k) of[k] = hlcolor[k] >= 0 ? static_cast<unsigned char>((hlcolor[k] & 15) + 1) : 0;
  // Most bytes of most lines are plain: the first that is not, a word at a time.
  int i = 0;
  if (!of[HL_PLAIN]) {
    for (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, ink + i, 8), w == 0);) i += 8;
    while (i < n && !ink[i]) ++i;
    if (i == n) return nullptr;
  }
  unsigned char seen = 0;
  for (; i < n; ++i) seen |= ink[i] = of[ink[i]];
  return seen || of[HL_PLAIN] ? ink : nullptr;
}

// Line lp at (vtrow, vtcol), as vtline renders it, in the inks of its
// classes when the cursor lc is on it (then moved to the next line). Only
// the bytes a row can show are given classes: one a column, or four in
// UTF-8; a line of characters that take no column is lexed again whole.
void vtlexed(const Line* lp, LexCursor* lc) {
  if (!lc) {
    vtline(lp);
    return;
  }
  const LexCursor at = *lc;
  const int row = vtrow;
  const int col = vtcol;
  const int cols = taboff + ncols() + 2;
  const int upto = utf8mode ? 4 * cols : cols;
  if (vtline(lp, lexinks(*lc, upto)) <= upto) return;
  LexCursor again = at;
  vtmove(row, col);
  vtline(lp, lexinks(again, INT_MAX));
}

// Render one text row of a window from its first column, in the inks of
// the lexer's classes when lc is on its line.
void vtwinline(const Window* wp, const Line* lp, int row, LexCursor* lc) {
  taboff = wp->firstcol;
  vtmove(row, -wp->firstcol);
  if (lp != wp->buffer->header) vtlexed(lp, lc);
  vteeol();
  taboff = 0;
}

// Smooth scrolling: the row that shows the point after scrolling no more than
// needed: the last row when the point went down, the first when it went up.
int smoothrow(const Window* wp, int rows) {
  const Line* header = wp->buffer->header;
  const Line* top = wp->topline;
  if (top == header) return 0;
  const Line* fwd = top;
  const Line* bwd = top;
  bool fdone = false;
  bool bdone = false;
  while (!fdone || !bdone) {
    if (!fdone) {
      fwd = lforw(fwd);
      if (fwd == wp->dotline) return rows - 1;
      if (fwd == header) {
        fdone = true;
      } else if (fwd == top) {  // a list without its header
        display_bug("BUG IN SMOOTH SCROLL--GET VOSK!");
        return 0;
      }
    }
    if (!bdone) {
      bwd = lback(bwd);
      if (bwd == header) {
        bdone = true;
      } else if (bwd == wp->dotline) {
        return 0;
      } else if (bwd == top) {
        display_bug("BUG IN SMOOTH SCROLL--GET VOSK!");
        return 0;
      }
    }
  }
  return 0;
}

void reframe(Window* wp) {
  Line* header = wp->buffer->header;
  const int rows = winrows(wp);
  if (!(wp->flags & WF_FORCE)) {
    const Line* lp = wp->topline;
    for (int i = 0; i < rows; ++i) {
      if (lp == wp->dotline) return;
      if (lp == header) break;
      lp = lforw(lp);
    }
  }
  int r;
  if (sscroll && !(wp->flags & WF_FORCE)) r = smoothrow(wp, rows);
  else if (wp->force > 0) r = std::min(wp->force - 1, rows - 1);
  else if (wp->force < 0) r = std::max(rows + wp->force, 0);
  else r = rows / 2;
  if (r < 0) {  // a window without rows
    display_bug("OTHER BUG IN DISPLAY --- GET VOSK!!!");
    r = 0;
  }
  wp->topline = linesup(wp->dotline, wp->buffer, r);
  wp->flags |= WF_HARD;
  wp->flags &= ~WF_FORCE;
}

void updall(Window* wp);

void updone(Window* wp) {
  const int rows = winrows(wp);
  int row = wp->toprow;
  // reframe keeps the point inside the window; a window without rows has
  // nowhere to show it.
  for (const Line* lp = wp->topline; lp != wp->dotline; lp = lforw(lp)) {
    if (lp == wp->buffer->header || row >= wp->toprow + rows) return;
    ++row;
  }
  if (row >= wp->toprow + rows || !rowok(row)) return;
  VideoRow* vp = vscreen[row];
  vp->flags |= VR_CHANGED;
  LexCursor lc;
  const bool lexed = lexwin(wp, wp->dotline, lc);
  setrowlex(row, lexed, &lc);
  vtwinline(wp, wp->dotline, row, lexed ? &lc : nullptr);
  vp->want_fg = wp->fcolor;
  vp->want_bg = wp->bcolor;
  // The line now ends in another state than the one the row below was
  // shown from (a comment opened or closed): the rows below change too.
  const auto below = static_cast<std::size_t>(row) + 1;
  if (lexed && row + 1 < wp->toprow + rows && rowok(row + 1) && lforw(wp->dotline) != wp->buffer->header &&
      (below >= rowlex.size() || !rowlex[below].known || rowlex[below].in != lc.state))
    updall(wp);
}

void updall(Window* wp) {
  const Line* lp = wp->topline;
  const Line* header = wp->buffer->header;
  const int end = wp->toprow + winrows(wp);
  LexCursor lc;
  const bool lexed = lexwin(wp, lp, lc);
  for (int row = wp->toprow; row < end; ++row) {
    if (!rowok(row)) break;
    VideoRow* vp = vscreen[row];
    vp->flags |= VR_CHANGED;
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    const bool text = lexed && lp != header;
    setrowlex(row, text, &lc);
    vtwinline(wp, lp, row, text ? &lc : nullptr);
    if (lp != header) lp = lforw(lp);
    vp->want_fg = wp->fcolor;
    vp->want_bg = wp->bcolor;
  }
}

void updext() {
  const int scroll = std::max(term.scroll_size, 1);
  lbound = curcol + 1 - (term.margin + (curcol - term.cols) % scroll);
  // On a narrow terminal the margin is too small to keep the cursor right of
  // the '$' in column 0.
  lbound = std::min(lbound, curcol - 1);
  taboff = lbound + curwp->firstcol;
  vtmove(currow, -taboff);
  LexCursor lc;
  if (curwp->dotline != curbp->header) vtlexed(curwp->dotline, lexwin(curwp, curwp->dotline, lc) ? &lc : nullptr);
  vteeol();
  taboff = 0;
  setedge(vscreen[currow], 0, '$');
}

void updpos() {
  Window* wp = curwp;
  const int rows = winrows(wp);
  currow = wp->toprow;
  for (const Line* lp = wp->topline; lp != wp->dotline; lp = lforw(lp)) {
    if (lp == wp->buffer->header || currow >= wp->toprow + rows - 1) break;
    ++currow;
  }
  const int col = findcol(wp->dotline, wp->dotoff, keywaits);
  if (col < 0) return;  // the redisplay gives up
  curcol = col - wp->firstcol;
  // A wide character at the point is shown whole: its right half must stay
  // left of the edge column as well.
  int wide = 0;
  if (utf8mode && wp->dotoff < llength(wp->dotline)) {
    const int c = lgetch(wp->dotline, wp->dotoff);
    wide = glyphwidth(c) >= 0 && linecol(wp->dotline, wp->dotoff, 0) == 2;
  }
  const int edge = term.cols - 1;
  // A shift never carries the point past the other edge, whatever $hjump
  // says after a resize or with a wide character at the point.
  const int jump = std::clamp(hjump, 1, std::max(edge - wide, 1));
  // Whole jumps back until the point is in view, or back to the start.
  if (curcol < 0) {
    const long long back = (-static_cast<long long>(curcol) + jump - 1) / jump * jump;
    const int by = back <= wp->firstcol ? static_cast<int>(back) : wp->firstcol;
    curcol += by;
    wp->firstcol -= by;
    wp->flags |= WF_HARD | WF_MODE;
  }
  if (!hscroll) {
    if (curcol + wide < edge || rows <= 0 || !rowok(currow)) {
      lbound = 0;
    } else {
      vscreen[currow]->flags |= VR_EXTENDED | VR_CHANGED;
      updext();
    }
  } else {
    lbound = 0;
    // Whole jumps on until the point is left of the edge.
    if (curcol + wide >= edge) {
      const auto by = static_cast<int>((static_cast<long long>(curcol) + wide - edge) / jump * jump + jump);
      curcol -= by;
      wp->firstcol += by;
      wp->flags |= WF_HARD | WF_MODE;
    }
  }
}

void upddex() {
  const int edge = term.cols - 1;
  for (Window* wp = wheadp; wp; wp = wp->next) {
    const Line* lp = wp->topline;
    const Line* header = wp->buffer->header;
    const int end = wp->toprow + winrows(wp);
    for (int row = wp->toprow; row < end && rowok(row); ++row) {
      VideoRow* vp = vscreen[row];
      if ((vp->flags & VR_EXTENDED) && (wp != curwp || lp != wp->dotline || curcol < edge)) {
        LexCursor lc;
        vtwinline(wp, lp, row, lp != header && lexwin(wp, lp, lc) ? &lc : nullptr);
        vp->flags &= ~VR_EXTENDED;
        vp->flags |= VR_CHANGED;
      }
      if (lp != header) lp = lforw(lp);
    }
  }
}

// The two ends of the region shown in reverse video in the current window:
// a shown match, else the region between the marks hilite and hilite + 1.
bool hiliteends(const Window* wp, Line*& m1, int& o1, Line*& m2, int& o2) {
  // A match shown for text that has changed since may name lines gone.
  if (hlmatch.line[0] && hlmatch.gen != textgen) hlmatch = {};
  if (hlmatch.line[0]) {
    m1 = hlmatch.line[0];
    o1 = hlmatch.off[0];
    m2 = hlmatch.line[1];
    o2 = hlmatch.off[1];
  } else {
    if (hilite < 0 || hilite > 14) return false;
    m1 = wp->markline[hilite];
    o1 = wp->markoff[hilite];
    m2 = wp->markline[hilite + 1];
    o2 = wp->markoff[hilite + 1];
  }
  return m1 && m2;
}

// The rows of the lines m1 and m2 relative to the window's first, walking
// from its top line down and up at once until both are met; a line never
// met counts as below the window (row `rows`).
void markrows(const Window* wp, const Line* m1, const Line* m2, int rows, long& r1, long& r2) {
  const Line* header = wp->buffer->header;
  r1 = r2 = rows;
  bool f1 = false;
  bool f2 = false;
  const Line* fwd = wp->topline;
  const Line* bwd = wp->topline;
  long frow = 0;
  long brow = 0;
  bool fdone = false;
  bool bdone = false;
  while (!(f1 && f2) && !(fdone && bdone)) {
    if (!fdone) {
      if (!f1 && fwd == m1) r1 = frow, f1 = true;
      if (!f2 && fwd == m2) r2 = frow, f2 = true;
      if (fwd == header) {
        fdone = true;
      } else {
        fwd = lforw(fwd);
        ++frow;
      }
    }
    if (!bdone) {
      bwd = lback(bwd);
      --brow;
      if (bwd == header) {
        bdone = true;
      } else {
        if (!f1 && bwd == m1) r1 = brow, f1 = true;
        if (!f2 && bwd == m2) r2 = brow, f2 = true;
      }
    }
  }
}

// The spans of the current window's rows for the region it highlights,
// moved with the window's first column and a shifted row's bound; the
// window is drawn again in full by the next update, which resets them.
void update_hilite() {
  Window* wp = curwp;
  Line* m1;
  Line* m2;
  int o1;
  int o2;
  if (!hiliteends(wp, m1, o1, m2, o2)) return;
  const int rows = winrows(wp);
  long r1;
  long r2;
  markrows(wp, m1, m2, rows, r1, r2);
  if ((r1 < 0 && r2 < 0) || (r1 >= rows && r2 >= rows)) return;
  int shown = 0;
  while (shown < rows && rowok(wp->toprow + shown)) ++shown;
  // The line of each row, for the width of a row the region runs through.
  static std::vector<Line*> lines;
  static std::vector<HiliteSpan> spans;
  lines.clear();
  Line* header = wp->buffer->header;
  for (Line* lp = wp->topline; static_cast<int>(lines.size()) < shown; lp = lp != header ? lforw(lp) : lp)
    lines.push_back(lp);
  auto width = [header](int i) { return lines[i] != header ? static_cast<long>(findcol(lines[i], llength(lines[i]))) : 0L; };
  planhilite(r1, findcol(m1, o1), r2, findcol(m2, o2), shown, width, spans);
  for (int i = 0; i < shown; ++i) {
    VideoRow* vp = vscreen[wp->toprow + i];
    const HiliteSpan& sp = spans[i];
    if (sp.left == HL_NONE_LEFT && sp.right == HL_NONE_RIGHT) {
      vp->hl_left = HL_NONE_LEFT;
      vp->hl_right = HL_NONE_RIGHT;
      continue;
    }
    const long shift = wp->firstcol + ((vp->flags & VR_EXTENDED) ? lbound : 0);
    vp->hl_left = static_cast<int>(sp.left - shift);
    vp->hl_right = static_cast<int>(sp.right - shift);
  }
  wp->flags |= WF_HARD;
}

// Both screens, nrows rows of cols columns each, in place of the old ones;
// false, with nothing changed, when memory runs out.
bool newscreens(int nrows, int cols) {
  const auto n = static_cast<std::size_t>(std::max(nrows, 1));
  auto** v = static_cast<VideoRow**>(std::calloc(n, sizeof(VideoRow*)));
  auto** p = static_cast<VideoRow**>(std::calloc(n, sizeof(VideoRow*)));
  bool ok = v && p;
  for (std::size_t i = 0; ok && i < n; ++i) {
    v[i] = newrow(cols);
    p[i] = newrow(cols);
    ok = v[i] && p[i];
    if (ok) {
      v[i]->want_fg = 7;
      v[i]->want_bg = 0;
      p[i]->flags = VR_NEW;
    }
  }
  auto release = [](VideoRow** rows, std::size_t count) {
    if (!rows) return;
    for (std::size_t i = 0; i < count; ++i) std::free(rows[i]);
    std::free(rows);
  };
  if (!ok) {
    release(v, n);
    release(p, n);
    return false;
  }
  release(vscreen, static_cast<std::size_t>(nvrows));
  release(pscreen, static_cast<std::size_t>(nvrows));
  vscreen = v;
  pscreen = p;
  nvrows = static_cast<int>(n);
  return true;
}

// Take the size the terminal reports, when it differs from the one drawn
// for (or always), and repaint: true when it did.
bool takesize(bool always = false) {
  if (resizing) return false;  // taken when the one being drawn is done
  winchflag = 0;
  // Before the screens exist the size they are made for is the latest.
  if (!vscreen || !first_screen || !curwp) return false;
  int rows = 0;
  int cols = 0;
  if (!term.winsize || !term.winsize(&rows, &cols) || rows < 1 || cols < 1) return false;
  const int lrows = std::max(rows, 3);
  const int lcols = std::max(cols, 10);
  if (!always && lrows - 1 == term.max_last_row && lcols == term.max_cols && rows == shownrows &&
      cols == showncols)
    return false;
  // A prompt in progress keeps its place: the cursor stands in its reply.
  const bool prompt = ttrow == term.last_row;
  const int col = ttcol;
  const std::string msg = mpresf ? std::string(lastmesg) : std::string();
  if (!newscreens(lrows - 1, lcols)) return false;  // drawn as before
  term.max_last_row = term.last_row = lrows - 1;
  term.max_cols = term.cols = lcols;
  term.row_origin = term.col_origin = 0;
  term.margin = lcols / 10;
  term.scroll_size = lcols - 2 * (lcols / 10);
  shownrows = rows;
  showncols = cols;
  for (Screen* sp = first_screen; sp; sp = sp->next) {
    sp->roworg = sp->colorg = 0;
    sp->nrows = term.last_row;
    sp->ncols = term.cols;
  }
  fitscreens(cmdwait);
  lbound = 0;
  ttrow = ttcol = 1000;
  sgarbf = TRUE;
  resizing = true;
  update(TRUE);
  resizing = false;
  if (!msg.empty() || prompt) {
    movecursor(term.last_row, 0);
    lastptr = lastmesg;
    for (unsigned char c : msg) {
      mlout(c);
      ++ttcol;
    }
    *lastptr = 0;
    mpresf = !msg.empty();
    if (prompt) {
      movecursor(term.last_row, std::min(col, term.cols - 1));
      ttcol = col;
    } else {
      movecursor(std::min(currow, shownrows - 1), std::min(curcol - lbound, showncols - 1));
    }
  }
  term.flush();
  return true;
}

void updgar() {
  for (int i = 0; i < term.max_last_row; ++i) {
    vscreen[i]->flags |= VR_CHANGED;
    vscreen[i]->fg = gfcolor;
    vscreen[i]->bg = gbcolor;
    VideoRow* pp = pscreen[i];
    pp->hl_left = HL_NONE_LEFT;
    pp->hl_right = HL_NONE_RIGHT;
    blankrow(pp);
    clearink(pp);
    pp->flags &= ~VR_NEW;
  }
  movecursor(0, 0);
  // The rows count as sent in the default colours: the clear paints in them.
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  term.erase_eop();
  sgarbf = FALSE;
  mpresf = FALSE;
  mlerase();
}

// ---------------------------------------------------------------- rows that move

// Bytes the terminal takes for an operation, -1 when it cannot do it.
int opcost(int op, int a, int b = 0) { return term.cost ? term.cost(op, a, b) : -1; }

// The terminal's costs as the scroll plan weighs them: an operation whose
// slot the driver leaves empty cannot be done.
int shiftcost(int op, int a, int b) {
  switch (op) {
    case TC_DELETE: if (!term.delete_lines) return -1; break;
    case TC_INSERT: if (!term.insert_lines) return -1; break;
    case TC_REGION: if (!term.set_region) return -1; break;
    case TC_UP: if (!term.scroll_up) return -1; break;
    case TC_DOWN: if (!term.scroll_down) return -1; break;
    default: break;
  }
  return opcost(op, a, b);
}

// Move terminal rows top..bot k rows up (k > 0) or down, blank the rows
// they leave, and make the physical screen follow.
void shiftrows(int top, int bot, int k, ScrollWay way) {
  const int m = std::abs(k);
  // Blank rows take the colours in force; the rows are all in one colour.
  term.set_fg(vscreen[top]->fg);
  term.set_bg(vscreen[top]->bg);
  auto unknown = [] { ttrow = ttcol = 1000; };
  if (way == SW_LINES) {
    movecursor(k > 0 ? top : bot - m + 1, 0);
    term.delete_lines(m);
    unknown();
    movecursor(k > 0 ? bot - m + 1 : top, 0);
    term.insert_lines(m);
  } else {
    // The cursor is lost when the region is set on some terminals.
    term.set_region(top, bot);
    unknown();
    movecursor(k > 0 ? bot : top, 0);
    if (k > 0) term.scroll_up(m);
    else term.scroll_down(m);
    term.set_region(0, term.max_last_row);
  }
  unknown();

  VideoRow** first = pscreen + top;
  VideoRow** last = pscreen + bot + 1;
  if (k > 0) std::rotate(first, first + m, last);
  else std::rotate(first, last - m, last);
  VideoRow** blank = k > 0 ? last - m : first;
  for (int i = 0; i < m; ++i) {
    VideoRow* pp = blank[i];
    blankrow(pp);
    clearink(pp);
    pp->hl_left = HL_NONE_LEFT;
    pp->hl_right = HL_NONE_RIGHT;
  }
  // Every moved row is compared again, whether or not it was rendered.
  for (int r = top; r <= bot; ++r) vscreen[r]->flags |= VR_CHANGED;
}

// When a window's text moved up or down on it (lines deleted or inserted
// above others, paging with overlap, reframing), and moving the rows the
// terminal already shows costs less than rewriting them, move them. The
// rows are then sent as usual; only the new ones differ.
void scrollwin(const Window* wp) {
  const int top = wp->toprow;
  const int bot = std::min({top + winrows(wp), term.last_row, term.max_last_row}) - 1;
  const ScrollTerm t{shiftcost, eolexist != 0, bceexist != 0, ttrow, ttcol, term.max_last_row};
  const ScrollPlan plan = planscroll(vscreen, pscreen, top, bot, ncols(), t);
  if (plan.way != SW_NONE) shiftrows(plan.top, bot, plan.k, plan.way);
}

// Before the rows are sent: move what moved in each window.
void updscroll() {
  // Not on a terminal smaller than the screen: its rows are not ours to move.
  if (!term.cost || shownrows <= term.max_last_row || showncols < term.max_cols) return;
  for (const Window* wp = wheadp; wp; wp = wp->next) scrollwin(wp);
}

}  // namespace

// ---------------------------------------------------------------- screens

int winrows(const Window* wp) { return wp->nrows + (modeflag ? 0 : 1); }

int vtinit() {
  cellw = utf8mode ? CELLW : 1;
  term.open();
  if (eexitflag) return FALSE;
  vtopen = true;
  term.key_open();
  term.set_reverse(0);
  if (!newscreens(term.max_last_row, term.max_cols)) {
    meexit(1);
    return FALSE;
  }
  shownrows = term.max_last_row + 1;
  showncols = term.max_cols;
  return TRUE;
}

void vttidy() {
  if (!vtopen) return;  // the terminal never opened: leave it alone
  mlerase();
  movecursor(term.last_row, 0);
  term.flush();
  term.close();
  term.key_close();
  vtopen = false;
}

void vtresize() { (void)takesize(); }

void vtretake() {
  if (!takesize(true)) update(TRUE);
}

bool vtrecode() {
  const int old = cellw;
  cellw = utf8mode ? CELLW : 1;
  if (vscreen && cellw != old && !newscreens(term.max_last_row, term.max_cols)) {
    cellw = old;
    return false;
  }
  upwind();
  sgarbf = TRUE;
  return true;
}

bool vtshown(int row, int col) { return row < shownrows && col < showncols; }

VideoRow* vrow(int row) { return rowok(row) ? vscreen[row] : nullptr; }

int vtwidth() { return ncols(); }

namespace {

// A byte shown as "^!" and its low half, as a high byte is with disphigh on.
void vthigh(int b) {
  vtputc('^');
  vtputc('!');
  const int low = b & 0x7f;
  if (low == '\t') {
    vtputc('^');
    vtputc('I');
  } else {
    vtputc(low);
  }
}

// A glyph of w (1 or 2) columns, its len bytes at bytes, at (vtrow, vtcol)
// of a row of n columns.
void putwide(const char* bytes, int len, int w, int n) {
  VideoRow* vp = vscreen[vtrow];
  if (vtcol >= n || (w == 2 && (vtcol == n - 1 || vtcol == -1))) {
    // Never half a character: the '$' of a cut line takes its place.
    if (vtcol == -1) setedge(vp, 0, '$');
    // The last cell is not written yet: what an older rendering left there
    // is nothing of this one, and nothing beside it is to be cleared.
    else if (vtcol == n - 1) {
      putglyph(vcell(vp, vtcol), "$", 1);
      if (vp->flags & VR_INK) vp->ink[vtcol] = 0;
    }
    else if (n > 0) setedge(vp, n - 1, '$');
    vtcol += w;
    return;
  }
  if (vtcol >= 0) {
    putglyph(vcell(vp, vtcol), bytes, len);
    putink(vp, vtcol);
    if (w == 2) {
      std::memset(vcell(vp, vtcol + 1), 0, CELLW);
      putink(vp, vtcol + 1);
    }
  }
  vtcol += w;
}

// vtputc in UTF-8 mode for a character of 128 or more.
void vtputwide(int c, int n) {
  if (c & RAWBYTE) {
    vthigh(c);
    return;
  }
  const int w = glyphwidth(c);
  char bytes[4];
  const int len = encodech(c, bytes);
  if (w < 0) {  // no glyph of its own: its bytes
    for (int i = 0; i < len; ++i) vthigh(static_cast<unsigned char>(bytes[i]));
    return;
  }
  VideoRow* vp = vscreen[vtrow];
  if (w == 0) {
    // Printed with the character before it, where that one is shown.
    if (vtcol <= 0 || vtcol > n) return;
    int col = vtcol - 1;
    if (iscont(vcell(vp, col)) && col > 0) --col;
    unsigned char* cell = vcell(vp, col);
    int used = 0;
    while (used < cellw && cell[used]) ++used;
    if (used + len <= cellw) std::memcpy(cell + used, bytes, static_cast<std::size_t>(len));
    return;
  }
  putwide(bytes, len, w, n);
}

}  // namespace

void vtputcluster(const unsigned char* s, int n, int w) {
  if (!rowok(vtrow)) return;
  // A cell holds CELLW bytes: as many whole code points as fit, never
  // ending in a joiner, which would join what the terminal shows next.
  int keep = 0;
  for (int i = 0; i < n && i < CELLW;) {
    int len;
    const int c = decodech(s + i, n - i, &len);
    if (i + len > CELLW) break;
    i += len;
    if (c != 0x200D) keep = i;
  }
  putwide(reinterpret_cast<const char*>(s), keep, w, ncols());
}

void blankrow(VideoRow* vp) {
  const int n = std::max(term.max_cols, 1);
  putblanks(vtext(vp), n);
}

void vtputc(int c) {
  if (!rowok(vtrow)) return;
  if (!utf8mode) c &= 0xff;
  const int n = ncols();
  // The common case first: a printable ASCII character inside the row.
  if (c >= 0x20 && c < 0x7f && vtcol >= 0 && vtcol < n) {
    VideoRow* vp = vscreen[vtrow];
    putascii(vcell(vp, vtcol), c);
    putink(vp, vtcol++);
    return;
  }
  if (c == '\t') {
    // Spaces to the next tab stop; past the row's end one is enough.
    do {
      vtputc(' ');
    } while ((vtcol + taboff) % tabsize != 0 && vtcol <= n);
    return;
  }
  if (c >= 0x80 && utf8mode) {
    vtputwide(c, n);
    return;
  }
  if (vtcol >= n) {
    if (n > 0) setedge(vscreen[vtrow], n - 1, '$');
    ++vtcol;
    return;
  }
  if (disphigh && c >= 0x80) {
    vthigh(c);
    return;
  }
  if (c < 0x20 || c == 0x7f) {
    vtputc('^');
    vtputc(c ^ 0x40);
    return;
  }
  if (vtcol >= 0) {
    putascii(vcell(vscreen[vtrow], vtcol), c);
    putink(vscreen[vtrow], vtcol);
  }
  ++vtcol;
}

void vtputs(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  const int n = static_cast<int>(std::strlen(s));
  for (int i = 0; i < n;) {
    int len;
    vtputc(decodech(p + i, n - i, &len));
    i += len;
  }
}

void vtmove(int row, int col) {
  vtrow = row;
  vtcol = col;
  if (rowok(row)) clearink(vscreen[row]);
}

void vteeol() {
  if (!rowok(vtrow)) return;
  const int n = ncols();
  if (vtcol < n) {
    putblanks(vcell(vscreen[vtrow], std::max(vtcol, 0)), n - std::max(vtcol, 0));
    clearink(vscreen[vtrow], std::max(vtcol, 0));
  }
  vtcol = std::max(vtcol, n);
}

void showtext(Line* l0, int o0, Line* l1, int o1) {
  unshowtext();
  hlmatch = {{l0, l1}, {o0, o1}, textgen};
  curwp->flags |= WF_HARD;
}

void unshowtext() {
  if (hlmatch.line[0] && curwp) curwp->flags |= WF_HARD;
  hlmatch = {};
}

void upmode() {
  for (Window* wp = wheadp; wp; wp = wp->next) wp->flags |= WF_MODE;
}

void upwind() {
  for (Window* wp = wheadp; wp; wp = wp->next) wp->flags |= WF_HARD | WF_MODE;
}

int upscreen(int /*f*/, int /*n*/) {
  update(TRUE);
  return TRUE;
}

void update_size() {
  const Screen* sp = first_screen;
  if (sp->roworg != term.row_origin || sp->colorg != term.col_origin ||
      sp->nrows != term.last_row || sp->ncols != term.cols) {
    term.row_origin = sp->roworg;
    term.col_origin = sp->colorg;
    term.last_row = sp->nrows;
    term.cols = sp->ncols;
    sgarbf = TRUE;
  }
}

void update(int force) {
  if (winchflag && takesize()) return;
  // A playing macro first: it needs no question to the terminal line.
  if (!force && (kbdmode == PLAY || typahead())) return;
  if (!vscreen || !curwp) return;
  mayyield = !force;
  yielded = false;
  walked = 0;

  plainwins.clear();
  for (Window* wp = wheadp; wp; wp = wp->next) {
    if (wp->flags == 0) continue;
    reframe(wp);
    if ((wp->flags & ~WF_MODE) == WF_EDIT) updone(wp);
    else if (wp->flags & ~WF_MOVE) updall(wp);
    if (wp->flags & WF_MODE) modeline(wp);
    wp->flags = 0;
    wp->force = 0;
  }
  updpos();
  if (!yielded) {
    if (curwp->flags & WF_HARD) updall(curwp);
    if (curwp->flags & WF_MODE) modeline(curwp);
    curwp->flags = 0;
    // Stale shifts are undone before the spans are computed, so that only
    // the row that stays shifted has its span moved by lbound.
    upddex();
  }
  mayyield = false;
  if (yielded) {
    // Nothing was sent: all of it is drawn by the next redisplay.
    upwind();
    return;
  }
  update_hilite();
  if (sgarbf) {
    if (gflags & 0x02) sgarbf = FALSE;
    else updgar();
  } else if (force || !typahead()) {
    updscroll();
  }
  updupd(force);
  // On a terminal too small for the screen the cursor stays inside it.
  movecursor(std::min(currow, shownrows - 1), std::min(curcol - lbound, showncols - 1));
  term.flush();
  for (Window* wp : plainwins) wp->flags |= WF_HARD;
  plainwins.clear();
}

void updupd(int force) {
  const int last = std::min({term.last_row, term.max_last_row, shownrows});
  for (int i = 0; i < last; ++i) {
    if (!(vscreen[i]->flags & VR_CHANGED)) continue;
    if (!force && typahead()) return;
    update_line(i, vscreen[i], pscreen[i]);
  }
}

// ---------------------------------------------------------------- the row plan

namespace {

int movecost(int row, int col) { return opcost(TC_MOVE, row, col); }

// One cell to the terminal: its bytes, nothing for the right half of a
// wide character, which the terminal moved over when the character was
// written.
template <int W>
void writecell(const unsigned char* cell) {
  if constexpr (W == 1) {
    term.write_char(cell[0]);
  } else {
    constexpr bool little = std::endian::native == std::endian::little;
    const std::uint64_t bits = cellbits<W>(cell);
    if (little && bits - 1 < 0xff) {  // the common case: one byte
      term.write_char(static_cast<int>(bits));
    } else {
      unsigned char bytes[W];  // a copy the terminal's calls cannot change
      std::memcpy(bytes, cell, W);
      for (int k = 0; k < W && bytes[k]; ++k) term.write_char(bytes[k]);
    }
  }
}

// The terminal's colours for cells of ink k of the row vp: the row's own
// for none, else the ink's foreground on the row's background, which is
// the terminal's own background when the row is in the default colours.
void inkcolours(const VideoRow* vp, int k) {
  if (!k) {
    term.set_fg(vp->fg);
    term.set_bg(vp->bg);
    return;
  }
  term.set_fg(k - 1);
  term.set_bg(vp->fg == 7 && vp->bg == 0 ? -1 : vp->bg);
}

// Carry out a plan on the terminal, and make the physical row what it now
// shows.
template <int W>
void sendplan(int row, const RowPlan& plan, const VideoRow* vp, VideoRow* pp, int n) {
  const unsigned char* vt = reinterpret_cast<const unsigned char*>(vp + 1);
  unsigned char* pt = vtext(pp);
  auto at = [](auto* t, int c) { return t + static_cast<std::ptrdiff_t>(c) * W; };
  movecursor(row, plan.start);
  int look = 0;  // what the terminal is switched to
  for (const RowOp& op : plan.ops) {
    switch (op.kind) {
      case RO_WRITE:
        for (int c = op.a; c < op.b; ++c) writecell<W>(at(vt, c));
        ttcol += op.b - op.a;
        break;
      case RO_JUMP:
        movecursor(row, op.a);
        break;
      case RO_LOOK:
        // The colours before reverse video, which sends them first.
        if ((op.a ^ look) >> LOOK_INKSHIFT) inkcolours(vp, op.a >> LOOK_INKSHIFT);
        if ((op.a ^ look) & LOOK_REVERSE) term.set_reverse(op.a & LOOK_REVERSE ? 1 : 0);
        look = op.a;
        break;
      case RO_ERASE:
        term.erase_eol();
        break;
    }
  }
  // Cells skipped by a jump were the same already.
  std::memcpy(at(pt, plan.start), at(vt, plan.start), static_cast<std::size_t>(plan.stop - plan.start) * W);
  if ((vp->flags | pp->flags) & VR_INK) {
    const auto sent = static_cast<std::size_t>(plan.stop - plan.start);
    if (vp->flags & VR_INK) std::memcpy(pp->ink + plan.start, vp->ink + plan.start, sent);
    else std::memset(pp->ink + plan.start, 0, sent);
    pp->flags |= VR_INK;
  }
  if (plan.erase) {
    putblanks(at(pt, plan.stop), n - plan.stop);
    clearink(pp, plan.stop);
  }
}

template <int W>
void sendrow(int row, VideoRow* vp, VideoRow* pp) {
  static RowPlan plan;
  const int n = std::min(ncols(), showncols);
  planrow(vp, pp, n, PlanTerm{row, eolexist != 0, bceexist != 0, term.cost ? movecost : nullptr}, plan);
  // The row counts as sent in its colours and highlight from here on.
  vp->fg = vp->want_fg;
  vp->bg = vp->want_bg;
  term.set_fg(vp->fg);
  term.set_bg(vp->bg);
  pp->hl_left = vp->hl_left;
  pp->hl_right = vp->hl_right;
  if (plan.send) sendplan<W>(row, plan, vp, pp, n);
  vp->flags &= ~VR_CHANGED;
}

}  // namespace

void update_line(int row, VideoRow* vp, VideoRow* pp) {
  if (cellw == 1) sendrow<1>(row, vp, pp);
  else sendrow<CELLW>(row, vp, pp);
}

// ---------------------------------------------------------------- the cursor

void movecursor(int row, int col) {
  if (row == ttrow && col == ttcol) return;
  const bool shown = vtshown(row, col);
  // From a row to the start of the next, CR LF is shorter than an address.
  if (shown && col == 0 && row == ttrow + 1 && ttcol >= 0 && ttcol <= term.cols && term.next_row) {
    const int step = opcost(TC_NEXTROW, ttcol >= term.cols ? 1 : 0);
    if (step >= 0 && step < opcost(TC_MOVE, row, col)) {
      term.next_row();
      ttrow = row;
      ttcol = 0;
      return;
    }
  }
  ttrow = row;
  ttcol = col;
  if (shown) term.move(row, col);
}
