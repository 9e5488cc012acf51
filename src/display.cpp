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
#include <string>
#include <utility>
#include <vector>

#include "char.h"
#include "input.h"
#include "line.h"
#include "main.h"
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
int mpresf = FALSE;
volatile std::sig_atomic_t winchflag = 0;
int discmd = TRUE;
int disinp = TRUE;
int disphigh = FALSE;
int hscroll = TRUE;
int hjump = 1;
int sscroll = FALSE;
int modeflag = TRUE;
int hilite = 10;
int popflag = TRUE;
int mmove_flag = TRUE;
Shown hlmatch = {};
char lastmesg[NSTRING];
char* lastptr = lastmesg;
int cellw = 1;

const char* const cname[NCOLORS] = {"BLACK", "RED",  "GREEN",    "YELLOW", "BLUE",   "MAGENTA",
                                    "CYAN",  "GREY", "GRAY",     "LRED",   "LGREEN", "LYELLOW",
                                    "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};
const char* const modename[NUMMODES] = {"WRAP", "CMODE", "SPELL", "EXACT", "VIEW",
                                        "OVER", "MAGIC", "CRYPT", "ASAVE", "REP",  "CRLF"};
const char modecode[NUMMODES + 1] = "WCSEVOMYARL";

namespace {

constexpr int HL_NONE_LEFT = 999;
constexpr int HL_NONE_RIGHT = 0;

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
int walked = 0;         // characters walked since typeahead was last asked
constexpr int WALKLOOK = 1 << 14;  // characters walked between two asks

bool keywaits() {
  if (!mayyield || yielded) return yielded;
  if (++walked < WALKLOOK) return false;
  walked = 0;
  yielded = term.typahead() != 0;
  return yielded;
}

// Columns of the virtual rows in use; rows are allocated for max_cols.
int ncols() { return std::min(term.cols, term.max_cols); }

bool rowok(int row) { return vscreen && row >= 0 && row < term.max_last_row; }

void putblanks(unsigned char* cell, int count);

// A blank row of cols cells; the terminal's size may not be set yet.
VideoRow* newrow(int cols) {
  const int n = std::max(cols, 1);
  const auto width = static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw);
  auto* vp = static_cast<VideoRow*>(std::calloc(1, sizeof(VideoRow) + width));
  if (vp) {
    putblanks(vtext(vp), n);
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
  }
  return vp;
}

// Cells of W bytes: the comparisons the row diff makes for every column,
// written for each width so that they compile to plain loads.
template <int W>
bool iscont(const unsigned char* cell) {
  return W > 1 && cell[0] == 0;
}
bool iscont(const unsigned char* cell) { return cellw > 1 && cell[0] == 0; }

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

template <int W>
std::uint64_t blankbits() {
  if constexpr (W == 1 || std::endian::native == std::endian::little) return ' ';
  else return std::uint64_t{' '} << 56;
}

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
}

// The internal errors of the redisplay: shown even with messages off, once,
// and never waited on. The line feed that ends their text is left out: on
// the bottom row it would scroll the terminal under the physical screen.
void display_bug(const char* msg) { mlforce(msg); }

// Render a line's text at (vtrow, vtcol). Characters wholly left of the row
// only advance the column; rendering stops once the row is full (its '$' is
// in place by then), so the rest of a long line costs nothing.
void vtline(const Line* lp) {
  const int stop = ncols();
  int i = 0;
  while (i < llength(lp) && vtcol < 0) {
    if (keywaits()) return;
    const int next = nextcol(lgetch(lp, i), vtcol + taboff) - taboff;
    if (next > 0) break;  // reaches into the row: rendered below
    vtcol = next;
    i = nextoff(lp, i);
  }
  // The character and its step in one decoding.
  const unsigned char* t = ltext(lp);
  while (i < llength(lp) && vtcol <= stop) {
    int len = 1;
    vtputc(t[i] < 0x80 ? t[i] : decodech(t + i, llength(lp) - i, &len));
    i += len;
  }
}

// Render one text row of a window from its first column.
void vtwinline(const Window* wp, const Line* lp, int row) {
  taboff = wp->firstcol;
  vtrow = row;
  vtcol = -wp->firstcol;
  if (lp != wp->buffer->header) vtline(lp);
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
  vtwinline(wp, wp->dotline, row);
  vp->want_fg = wp->fcolor;
  vp->want_bg = wp->bcolor;
}

void updall(Window* wp) {
  const Line* lp = wp->topline;
  const Line* header = wp->buffer->header;
  const int end = wp->toprow + winrows(wp);
  for (int row = wp->toprow; row < end; ++row) {
    if (!rowok(row)) break;
    VideoRow* vp = vscreen[row];
    vp->flags |= VR_CHANGED;
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    vtwinline(wp, lp, row);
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
  vtrow = currow;
  vtcol = -taboff;
  if (curwp->dotline != curbp->header) vtline(curwp->dotline);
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
    wide = glyphwidth(lgetch(wp->dotline, wp->dotoff)) == 2;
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
        vtwinline(wp, lp, row);
        vp->flags &= ~VR_EXTENDED;
        vp->flags |= VR_CHANGED;
      }
      if (lp != header) lp = lforw(lp);
    }
  }
}

void update_hilite() {
  Window* wp = curwp;
  Line* m1;
  Line* m2;
  int o1;
  int o2;
  if (hlmatch.line[0]) {
    m1 = hlmatch.line[0];
    o1 = hlmatch.off[0];
    m2 = hlmatch.line[1];
    o2 = hlmatch.off[1];
  } else {
    if (hilite < 0 || hilite > 14) return;
    m1 = wp->markline[hilite];
    o1 = wp->markoff[hilite];
    m2 = wp->markline[hilite + 1];
    o2 = wp->markoff[hilite + 1];
  }
  if (!m1 || !m2) return;
  const Line* header = wp->buffer->header;
  const int rows = winrows(wp);

  // Rows of the two mark lines relative to the window, searching both ways.
  long r1 = rows;
  long r2 = rows;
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
  if ((r1 < 0 && r2 < 0) || (r1 >= rows && r2 >= rows)) return;
  long c1 = findcol(m1, o1);
  long c2 = findcol(m2, o2);
  if (r1 > r2 || (r1 == r2 && c1 > c2)) {
    std::swap(r1, r2);
    std::swap(c1, c2);
  }

  Line* lp = wp->topline;
  for (int i = 0; i < rows && rowok(wp->toprow + i); ++i) {
    VideoRow* vp = vscreen[wp->toprow + i];
    if (i < r1 || i > r2) {
      vp->hl_left = HL_NONE_LEFT;
      vp->hl_right = HL_NONE_RIGHT;
    } else {
      long left = (i == r1) ? c1 : 0;
      long right = (i == r2) ? c2 : (lp != header ? findcol(lp, llength(lp)) : 0);
      long shift = wp->firstcol + ((vp->flags & VR_EXTENDED) ? lbound : 0);
      vp->hl_left = static_cast<int>(left - shift);
      vp->hl_right = static_cast<int>(right - shift);
    }
    if (lp != header) lp = lforw(lp);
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

// What a row shows, for finding rows that moved: its cells and its span.
std::uint64_t rowhash(VideoRow* vp, int n) {
  std::uint64_t h = 14695981039346656037ULL;
  const unsigned char* t = vtext(vp);
  const auto bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw);
  for (std::size_t i = 0; i < bytes; ++i) h = (h ^ t[i]) * 1099511628211ULL;
  h = (h ^ static_cast<unsigned>(vp->hl_left)) * 1099511628211ULL;
  return (h ^ static_cast<unsigned>(vp->hl_right)) * 1099511628211ULL;
}

bool samecells(const unsigned char* a, const unsigned char* b) {
  return cellw == 1 ? *a == *b : std::memcmp(a, b, CELLW) == 0;
}

// About the bytes update_line sends to turn the cells pt into vt on a row:
// a move, the differing span (a byte a cell), its blank end erased.
int rowcost(int row, const unsigned char* vt, const unsigned char* pt, int n) {
  auto at = [](const unsigned char* t, int c) { return t + static_cast<std::ptrdiff_t>(c) * cellw; };
  int s = 0;
  while (s < n && samecells(at(vt, s), at(pt, s))) ++s;
  if (s == n) return 0;
  int e = n;
  while (samecells(at(vt, e - 1), at(pt, e - 1))) --e;
  int text = e;
  while (text > s && at(vt, text - 1)[0] == ' ' && (cellw == 1 || at(vt, text - 1)[1] == 0)) --text;
  const int chars = (eolexist && e - text > 3) ? text - s + 3 : e - s;
  return std::max(opcost(TC_MOVE, row, s), 0) + chars;
}

// How rows of the terminal are moved: by deleting and inserting lines (the
// rows below the window go up and come back), or in a scroll region set
// around them and reset afterwards.
enum class Way { NONE, LINES, REGION };

// What moving rows costs on this terminal, for the rows top..bot of one
// window; -1 where it cannot.
struct ShiftCosts {
  int top, bot;
  bool lines, region;
  std::vector<int> move;    // to column 0 of row top + i
  std::vector<int> setreg;  // a region from row top + i to bot
  int reset = -1;           // the whole screen as the region again

  ShiftCosts(int t, int b) : top(t), bot(b) {
    lines = term.delete_lines && term.insert_lines && opcost(TC_DELETE, 1) >= 0 &&
            opcost(TC_INSERT, 1) >= 0;
    region = term.set_region && term.scroll_up && term.scroll_down &&
             (reset = opcost(TC_REGION, 0, term.max_last_row)) >= 0 && opcost(TC_UP, 1) >= 0 &&
             opcost(TC_DOWN, 1) >= 0;
    for (int r = t; r <= b; ++r) {
      move.push_back(std::max(opcost(TC_MOVE, r, 0), 0));
      setreg.push_back(region && r < b ? opcost(TC_REGION, r, b) : -1);
    }
  }
  int moveto(int r) const { return r == ttrow && ttcol == 0 ? 0 : move[r - top]; }

  // Rows t..bot moved k up (k > 0) or down: the cheaper way, with its cost.
  // `del`, `ins` and `roll` are the costs of the operations for |k| rows.
  std::pair<Way, int> best(int t, int k, int del, int ins, int roll) const {
    const int m = std::abs(k);
    std::pair<Way, int> b{Way::NONE, 0};
    if (lines && del >= 0 && ins >= 0)
      b = {Way::LINES, (k > 0 ? moveto(t) + move[bot - m + 1 - top]
                              : moveto(bot - m + 1) + move[t - top]) + del + ins};
    const int reg = setreg[t - top];
    if (region && reg >= 0 && roll >= 0) {
      const int c = reg + move[(k > 0 ? bot : t) - top] + roll + reset;
      if (b.first == Way::NONE || c < b.second) b = {Way::REGION, c};
    }
    return b;
  }
};

// Move terminal rows top..bot k rows up (k > 0) or down, blank the rows
// they leave, and make the physical screen follow.
void shiftrows(int top, int bot, int k, Way way) {
  const int m = std::abs(k);
  // Blank rows take the colours in force; the rows are all in one colour.
  term.set_fg(vscreen[top]->fg);
  term.set_bg(vscreen[top]->bg);
  auto unknown = [] { ttrow = ttcol = 1000; };
  if (way == Way::LINES) {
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
  const int n = ncols();
  const int top = wp->toprow;
  const int bot = std::min({top + winrows(wp), term.last_row, term.max_last_row}) - 1;
  const int rows = bot - top + 1;
  if (rows < 2) return;

  // Two rows at least must differ, or nothing can be saved; rows of
  // unknown contents cannot be moved, nor rows of several colours.
  int differ = 0;
  for (int r = top; r <= bot; ++r) {
    const VideoRow* vp = vscreen[r];
    const VideoRow* pp = pscreen[r];
    if (pp->flags & VR_NEW) return;
    if (vp->fg != vscreen[top]->fg || vp->bg != vscreen[top]->bg || vp->want_fg != vp->fg ||
        vp->want_bg != vp->bg)
      return;
    if ((vp->flags & VR_CHANGED) &&
        (std::memcmp(vtext(vscreen[r]), vtext(pscreen[r]),
                     static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw)) != 0 ||
         vp->hl_left != pp->hl_left || vp->hl_right != pp->hl_right))
      ++differ;
  }
  if (differ < 2) return;
  // Rows moved in take the background in force, or where the terminal
  // cannot, its own: only then right for a coloured window.
  if (!bceexist && !(vscreen[top]->fg == 7 && vscreen[top]->bg == 0)) return;
  const ShiftCosts costs(top, bot);
  if (!costs.lines && !costs.region) return;

  // Per row r (counted from the window's first): the cost of sending it
  // over what is there now, over a blank row, and over some other text.
  std::vector<std::uint64_t> hv(static_cast<std::size_t>(rows)), hp(hv);
  std::vector<int> same(static_cast<std::size_t>(rows)), blank(same), other(same);
  std::vector<unsigned char> blanks(static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw));
  putblanks(blanks.data(), n);
  int nomove = 0;
  for (int i = 0; i < rows; ++i) {
    const int r = top + i;
    hv[i] = rowhash(vscreen[r], n);
    hp[i] = rowhash(pscreen[r], n);
    const unsigned char* vt = vtext(vscreen[r]);
    same[i] = (vscreen[r]->flags & VR_CHANGED) ? rowcost(r, vt, vtext(pscreen[r]), n) : 0;
    blank[i] = rowcost(r, vt, blanks.data(), n);
    other[i] = blank[i] + 3;
    nomove += same[i];
  }

  // Try every shift k and every first row t of the rows that move: rows
  // t..bot move k up (or down); the rows above t stay; the rows the move
  // leaves are blank (the last m when moving up, the first m down).
  int bestcost = nomove;
  int bestk = 0;
  int bestt = 0;
  Way bestway = Way::NONE;
  auto prefix = [rows](auto&& cost, std::vector<int>& sum) {
    sum.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (int i = 0; i < rows; ++i) sum[i + 1] = sum[i] + cost(i);
  };
  std::vector<int> psame, pblank, pmoved;
  prefix([&](int i) { return same[i]; }, psame);
  prefix([&](int i) { return blank[i]; }, pblank);
  for (int k = -(rows - 1); k <= rows - 1; ++k) {
    if (k == 0) continue;
    const int m = std::abs(k);
    const int del = costs.lines ? opcost(TC_DELETE, m) : -1;
    const int ins = costs.lines ? opcost(TC_INSERT, m) : -1;
    const int roll = costs.region ? opcost(k > 0 ? TC_UP : TC_DOWN, m) : -1;
    // The cost of row i when it shows the old row i + k.
    prefix(
        [&](int i) {
          const int j = i + k;
          return j < 0 || j >= rows ? 0 : hv[i] == hp[j] ? 0 : other[i];
        },
        pmoved);
    for (int t = 0; t + m < rows; ++t) {
      const int c = k > 0 ? psame[t] + pmoved[rows - m] - pmoved[t] + pblank[rows] - pblank[rows - m]
                          : psame[t] + pblank[t + m] - pblank[t] + pmoved[rows] - pmoved[t + m];
      if (c >= bestcost) continue;
      const auto [way, cost] = costs.best(top + t, k, del, ins, roll);
      if (way != Way::NONE && c + cost < bestcost) {
        bestcost = c + cost;
        bestk = k;
        bestt = t;
        bestway = way;
      }
    }
  }
  if (bestk != 0) shiftrows(top + bestt, bot, bestk, bestway);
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
  if (vtcol >= n || (w == 2 && (vtcol == n - 1 || vtcol == -1))) {
    // Never half a character: the '$' of a cut line takes its place.
    if (vtcol == -1) setedge(vp, 0, '$');
    // The last cell is not written yet: what an older rendering left there
    // is nothing of this one, and nothing beside it is to be cleared.
    else if (vtcol == n - 1) putglyph(vcell(vp, vtcol), "$", 1);
    else if (n > 0) setedge(vp, n - 1, '$');
    vtcol += w;
    return;
  }
  if (vtcol >= 0) {
    putglyph(vcell(vp, vtcol), bytes, len);
    if (w == 2) std::memset(vcell(vp, vtcol + 1), 0, CELLW);
  }
  vtcol += w;
}

}  // namespace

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
    putascii(vcell(vscreen[vtrow], vtcol++), c);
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
  if (vtcol >= 0) putascii(vcell(vscreen[vtrow], vtcol), c);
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

void vteeol() {
  if (!rowok(vtrow)) return;
  const int n = ncols();
  if (vtcol < n) putblanks(vcell(vscreen[vtrow], std::max(vtcol, 0)), n - std::max(vtcol, 0));
  vtcol = std::max(vtcol, n);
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
}

void updupd(int force) {
  const int last = std::min({term.last_row, term.max_last_row, shownrows});
  for (int i = 0; i < last; ++i) {
    if (!(vscreen[i]->flags & VR_CHANGED)) continue;
    if (!force && typahead()) return;
    update_line(i, vscreen[i], pscreen[i]);
  }
}

namespace {

template <int W>
void sendrow(int row, VideoRow* vp, VideoRow* pp) {
  const int n = std::min(ncols(), showncols);
  unsigned char* const vtx = vtext(vp);
  unsigned char* const ptx = vtext(pp);
  auto vt = [vtx](int c) { return vtx + static_cast<std::ptrdiff_t>(c) * W; };
  auto pt = [ptx](int c) { return ptx + static_cast<std::ptrdiff_t>(c) * W; };
  auto samecell = [](const unsigned char* a, const unsigned char* b) { return cellbits<W>(a) == cellbits<W>(b); };
  auto isblank = [](const unsigned char* cell) { return cellbits<W>(cell) == blankbits<W>(); };
  const bool fresh = pp->flags & VR_NEW;

  // The span [start, end) holds every column where the row and the terminal
  // differ; an empty span is start n, end 0, so that a highlight change
  // widens it to the highlight alone.
  int start = 0;
  int end = n;
  if (!fresh) {
    while (start < n && samecell(vt(start), pt(start))) ++start;
    if (start == n) {
      end = 0;
    } else {
      while (samecell(vt(end - 1), pt(end - 1))) --end;
    }
  }
  const bool recolour = vp->want_fg != vp->fg || vp->want_bg != vp->bg;
  if (recolour) {
    vp->fg = vp->want_fg;
    vp->bg = vp->want_bg;
    start = 0;
    end = n;
  }
  term.set_fg(vp->fg);
  term.set_bg(vp->bg);
  // Cells the terminal already shows may be skipped by a cursor move: not
  // on a row of unknown contents or of new colours, nor where reverse video
  // was or is to be.
  const bool skippable = !fresh && !recolour && term.cost;
  const int oldleft = pp->hl_left;
  const int oldright = pp->hl_right;
  if (vp->hl_left != pp->hl_left || vp->hl_right != pp->hl_right) {
    start = std::min({start, vp->hl_left, pp->hl_left});
    end = std::max({end, vp->hl_right, pp->hl_right});
    pp->hl_left = vp->hl_left;
    pp->hl_right = vp->hl_right;
  }
  start = std::max(start, 0);
  end = std::min(end, n);
  // Never half a wide character, on the row or on the terminal: the span
  // takes the whole of one it cuts.
  if (start > 0 && start < n && (iscont<W>(vt(start)) || iscont<W>(pt(start)))) --start;
  if (end > 0 && end < n && (iscont<W>(vt(end)) || iscont<W>(pt(end)))) ++end;
  if (!fresh && start >= end) {
    vp->flags &= ~VR_CHANGED;
    return;
  }

  // Trailing blanks may be erased instead of written when everything after
  // them is blank too (a row of unknown contents counts as not blank), and
  // none of the erased columns is to be in reverse video: an erase does not
  // reliably keep standout.
  bool tail = fresh;
  for (int c = end; c < n && !tail; ++c) tail = !isblank(vt(c));
  int stop = end;
  bool erase = false;
  // Where an erase leaves the terminal's own background, a coloured row
  // gets its blanks written.
  const bool plain = vp->fg == 7 && vp->bg == 0;
  if (!tail && eolexist && (bceexist || plain)) {
    int s = end;
    while (s > start && isblank(vt(s - 1))) --s;
    const bool revtail = std::max(s, pp->hl_left) < std::min(n, pp->hl_right);
    if (end - s > 3 && !revtail) {
      stop = s;
      erase = true;
    }
  }

  movecursor(row, start);
  bool rev = false;
  auto writecell = [&](int c) {
    const unsigned char* cell = vt(c);
    if constexpr (W == 1) {
      term.write_char(cell[0]);
    } else {
      // Nothing for the right half of a wide character (a cell of NULs),
      // which the terminal moved over when the character was written.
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
  };
  // A cell the terminal shows already, outside reverse video before and after.
  auto unchanged = [&](int c) {
    return samecell(vt(c), pt(c)) && !(oldleft <= c && c < oldright) &&
           !(pp->hl_left <= c && c < pp->hl_right);
  };
  int c = start;
  while (c < stop) {
    if (skippable && !rev && unchanged(c)) {
      int e = c + 1;
      while (e < stop && unchanged(e)) ++e;
      if (e == stop && !erase) {
        stop = c;  // the rest is there already
        break;
      }
      // Never onto the right half of a wide character.
      const int to = (e < n && (iscont<W>(vt(e)) || iscont<W>(pt(e)))) ? e - 1 : e;
      const int jump = opcost(TC_MOVE, row, to);
      if (to > c && jump >= 0 && jump < to - c) {
        ttcol = c;
        movecursor(row, to);
        std::memcpy(pt(start), vt(start), static_cast<std::size_t>(c - start) * W);
        start = c = to;
        continue;
      }
      for (; c < e; ++c) writecell(c);
      continue;
    }
    const bool want = pp->hl_left <= c && c < pp->hl_right;
    if (want != rev) {
      term.set_reverse(want);
      rev = want;
    }
    writecell(c);
    ++c;
  }
  if (stop > start) {
    std::memcpy(pt(start), vt(start), static_cast<std::size_t>(stop - start) * W);
    ttcol += stop - start;
  }
  if (erase) {
    if (rev) {
      term.set_reverse(0);
      rev = false;
    }
    term.erase_eol();
    putblanks(pt(stop), n - stop);
  }
  vp->flags &= ~VR_CHANGED;
  if (rev) term.set_reverse(0);
}

}  // namespace

void update_line(int row, VideoRow* vp, VideoRow* pp) {
  if (cellw == 1) sendrow<1>(row, vp, pp);
  else sendrow<CELLW>(row, vp, pp);
}

// ---------------------------------------------------------------- mode lines

void getdtime(char* ts) {
  const char* t = timeset();
  if (std::strcmp(t, "ERROR") == 0 || std::strlen(t) < 16) {
    ts[0] = 0;
    return;
  }
  std::memcpy(ts, t + 11, 5);
  ts[5] = 0;
}

void modeline(Window* wp) {
  if (!modeflag) return;
  const int row = wp->toprow + wp->nrows;
  if (!rowok(row)) return;
  VideoRow* vp = vscreen[row];
  vp->flags |= VR_CHANGED;
  vp->hl_left = 0;
  vp->hl_right = term.cols;
  vp->want_fg = 7;
  vp->want_bg = 0;
  vtrow = row;
  vtcol = 0;
  taboff = 0;

  const int fill = (wp == curwp) ? '=' : (revexist ? ' ' : '-');
  const Buffer* bp = wp->buffer;
  std::string t;
  t += (bp->flags & BF_TRUNCATED) ? '#' : static_cast<char>(fill);
  t += (bp->flags & BF_CHANGED) ? '*' : static_cast<char>(fill);
  if (bp->flags & BF_NARROWED) t += "<>";
  else t.append(2, static_cast<char>(fill));
  t += ' ';
  t += PROGNAME;
  t += ' ';
  t += PROGVERSION;
  t += ' ';
  if (timeflag && wp->next == nullptr) {
    char ts[6];
    getdtime(ts);
    if (ts[0]) {
      t += '[';
      t += ts;
      t += "] ";
      std::memcpy(lasttime, ts, sizeof ts);
    }
  }
  if (wp->firstcol > 0) t += "[<" + std::to_string(wp->firstcol) + "]";
  if (posflag && wp == curwp)
    t += "L:" + std::to_string(getlinenum(wp->buffer, wp->dotline)) + " C:" +
         std::to_string(getccol(FALSE)) + " ";
  t += '(';
  bool first = true;
  for (int i = 0; i < NUMMODES; ++i) {
    if (!(bp->modes & (1 << i))) continue;
    if (!first) t += ' ';
    t += modename[i];
    first = false;
  }
  t += ") ";
  t.append(2, static_cast<char>(fill));
  t += ' ';
  t += bp->bname;
  t += ' ';
  t.append(2, static_cast<char>(fill));
  const int n = ncols();
  vtputs(t.c_str());
  if (bp->fname[0]) {
    vtputs(" File: ");
    const auto* f = reinterpret_cast<const unsigned char*>(bp->fname);
    const int flen = static_cast<int>(std::strlen(bp->fname));
    for (int i = 0; i < flen && vtcol <= n;) {
      int len;
      vtputc(decodech(f + i, flen - i, &len));
      i += len;
    }
    vtputc(' ');
  }
  while (vtcol < n) vtputc(fill);
}

// ---------------------------------------------------------------- messages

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

void mlout(int c) {
  if (ttcol + 1 < term.cols && vtshown(ttrow, ttcol)) term.write_char(c);
  if (c == '\b') {
    if (lastptr > lastmesg) --lastptr;
  } else if (lastptr < lastmesg + NSTRING - 1) {
    *lastptr++ = static_cast<char>(c);
  }
}

namespace {

void mlrecord(int c) {
  if (lastptr < lastmesg + NSTRING - 1) *lastptr++ = static_cast<char>(c);
}

// A byte shown as "^!" and its low half.
void mlhigh(int b) {
  mlout('^');
  mlout('!');
  ttcol += 2;
  int low = b & 0x7f;
  if (low < 0x20 || low == 0x7f) {
    mlout('^');
    ++ttcol;
    low ^= 0x40;
  }
  mlout(low);
  ++ttcol;
}

}  // namespace

int mlputch(const char* s, int n, bool safe) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  int len;
  const int c = decodech(p, n, &len);
  if (!utf8mode || c < 0x80) {
    int b = c;
    if (safe && (b < 0x20 || b == 0x7f)) {
      mlout('^');
      ++ttcol;
      b ^= 0x40;
    }
    mlout(b);
    ++ttcol;
    return 1;
  }
  const int w = glyphwidth(c);
  if (w < 0) {
    for (int i = 0; i < len; ++i) mlhigh(p[i]);
    return len;
  }
  // Whole or not at all; a zero-width character goes with the one before.
  const bool shown = w > 0 ? ttcol + w < term.cols : ttcol > 0 && ttcol < term.cols;
  for (int i = 0; i < len; ++i) {
    if (shown) term.write_char(p[i]);
    mlrecord(p[i]);
  }
  ttcol += w;
  return len;
}

void mlputs(const char* s) {
  for (int n = static_cast<int>(std::strlen(s)); n > 0;) {
    const int len = mlputch(s, n, false);
    s += len;
    n -= len;
  }
}

namespace {

// Digits of a magnitude, most significant first.
void mlputmag(unsigned long long v, unsigned r) {
  static constexpr char digits[] = "0123456789ABCDEF";
  if (v / r != 0) mlputmag(v / r, r);
  mlout(digits[v % r]);
  ++ttcol;
}

// Signed: the magnitude is taken unsigned, so the most negative value prints.
void mlputnum(long long v, int r) {
  auto m = static_cast<unsigned long long>(v);
  if (v < 0) {
    mlout('-');
    ++ttcol;
    m = 0ULL - m;
  }
  mlputmag(m, static_cast<unsigned>(std::clamp(r, 2, 16)));
}

// Outside text: control characters show as ^X and never reach the terminal
// raw.
void mlputsafe(const char* s) {
  for (int n = static_cast<int>(std::strlen(s)); n > 0;) {
    const int len = mlputch(s, n, true);
    s += len;
    n -= len;
  }
}

// Write the message; without arguments (ap null) the directives that take
// one write nothing, so a stray directive in a forced text reads no garbage.
void mlformat(const char* fmt, va_list* ap) {
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  if (!eolexist) mlerase();  // flushes
  movecursor(term.last_row, 0);
  lastptr = lastmesg;
  const char* const end = fmt + std::strlen(fmt);
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      p += mlputch(p, static_cast<int>(end - p), false) - 1;
      continue;
    }
    const char d = *++p;
    if (!d) break;
    switch (d) {
      case 'd':
        if (ap) mlputi(va_arg(*ap, int), 10);
        break;
      case 'D':
        if (ap) mlputli(va_arg(*ap, long), 10);
        break;
      case 'o':
        if (ap) mlputi(va_arg(*ap, int), 8);
        break;
      case 'x':
        if (ap) mlputi(va_arg(*ap, int), 16);
        break;
      case 'f':
        if (ap) mlputf(va_arg(*ap, int));
        break;
      case 's':
        if (ap) {
          const char* s = va_arg(*ap, const char*);
          mlputsafe(s ? s : "");
        }
        break;
      default:
        mlout(static_cast<unsigned char>(d));
        ++ttcol;
    }
  }
  if (eolexist && vtshown(ttrow, std::min(ttcol, term.cols - 1))) term.erase_eol();
  term.flush();
  mpresf = TRUE;
  *lastptr = 0;
}

}  // namespace

void mlputi(int i, int r) { mlputnum(i, r); }
void mlputli(long l, int r) { mlputnum(l, r); }

void mlputf(int s) {
  long long v = s;
  if (v < 0) {
    mlout('-');
    ++ttcol;
    v = -v;
  }
  mlputnum(v / 100, 10);
  const int f = static_cast<int>(v % 100);
  mlout('.');
  mlout('0' + f / 10);
  mlout('0' + f % 10);
  ttcol += 3;
}

void mlwrite(const char* fmt, ...) {
  if (!discmd) return;
  va_list ap;
  va_start(ap, fmt);
  mlformat(fmt, &ap);
  va_end(ap);
}

void mlforce(const char* s) {
  const int saved = discmd;
  discmd = TRUE;
  mlformat(s, nullptr);
  discmd = saved;
}

void mlabort(const char* s) { mlforce(s); }

void forcetext(const char* s) {
  const int saved = discmd;
  discmd = TRUE;
  mlwrite("%s", s);
  discmd = saved;
}

void mlerase() {
  movecursor(term.last_row, 0);
  if (!discmd) return;
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  if (!vtshown(term.last_row, 0)) {
    // The message line is below what the terminal has.
  } else if (eolexist) {
    term.erase_eol();
  } else {
    for (int i = 0; i < term.cols - 1 && i < showncols; ++i) term.write_char(' ');
    term.move(term.last_row, 0);
    ttrow = term.last_row;
    ttcol = 0;
  }
  term.flush();
  mpresf = FALSE;
}

void mlferase() {
  const int saved = discmd;
  discmd = TRUE;
  mlerase();
  discmd = saved;
}

// ---------------------------------------------------------------- pop-up text

int pop(Buffer* bp) {
  // The closing rule is drawn, not added to the buffer: showing a buffer
  // never changes it.
  static constexpr char trailer[] = "------------------------------------------";
  mmove_flag = FALSE;
  const int page = std::max(term.last_row - 1, 1);
  const Line* lp = lforw(bp->header);
  bool ended = false;
  int row = 0;
  while (!ended) {
    VideoRow* vp = vscreen[row];
    vtrow = row;
    vtcol = 0;
    taboff = 0;
    if (lp != bp->header) {
      vtline(lp);
      lp = lforw(lp);
    } else {
      for (const char* s = trailer; *s; ++s) vtputc(*s);
      ended = true;
    }
    vteeol();
    vp->want_fg = gfcolor;
    vp->want_bg = gbcolor;
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    vp->flags |= VR_CHANGED;
    if (++row < page && !ended) continue;
    updupd(FALSE);
    if (!ended) mlwrite("--- more ---");
    term.flush();
    const int c = tgetc();
    if (c != ' ') {
      // The key is the user's next command.
      cpending = TRUE;
      charpending = c;
      break;
    }
    row = 0;
  }
  upwind();
  mmove_flag = TRUE;
  return TRUE;
}
