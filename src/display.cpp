// The redisplay. Commands only set window flags; update() renders what
// changed into the virtual screen, compares it with the physical screen and
// sends the differing characters. The message line is written directly.
#include "display.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "char.h"
#include "input.h"
#include "main.h"
#include "random.h"
#include "tcap.h"
#include "unix.h"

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
char lastmesg[NSTRING];
char* lastptr = lastmesg;

const char* const cname[NCOLORS] = {"BLACK", "RED",  "GREEN",  "YELLOW",  "BLUE",     "MAGENTA",
                                    "CYAN",  "GREY", "GRAY",   "LRED",    "LGREEN",   "LYELLOW",
                                    "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};
const char* const modename[NUMMODES] = {"WRAP", "CMODE", "SPELL", "EXACT", "VIEW",
                                        "OVER", "MAGIC", "CRYPT", "ASAVE", "REP"};
const char modecode[NUMMODES + 1] = "WCSEVOMYAR";

namespace {

constexpr int HL_NONE_LEFT = 999;
constexpr int HL_NONE_RIGHT = 0;

// Text rows of a window: the mode-line row is a text row when they are off.
int winrows(const Window* wp) { return wp->nrows + (modeflag ? 0 : 1); }

VideoRow* newrow() {
  auto* vp = static_cast<VideoRow*>(
      std::calloc(1, sizeof(VideoRow) + static_cast<std::size_t>(term.max_cols > 0 ? term.max_cols : 1)));
  if (vp) std::memset(vtext(vp), ' ', static_cast<std::size_t>(term.max_cols));
  return vp;
}

// The internal errors of the redisplay: shown once, never waited on.
void display_bug(const char* msg) {
  int saved = discmd;
  discmd = TRUE;
  mlwrite("%s", msg);
  discmd = saved;
}

// Render one line's text into the current virtual row, stopping once the
// row is full (the '$' is already in its last column then).
void vtline(const Line* lp) {
  for (int i = 0; i < lp->used && vtcol <= term.cols; i = nextoff(lp, i)) vtputc(lgetc(lp, i));
}

void reframe(Window* wp) {
  Buffer* bp = wp->buffer;
  int rows = winrows(wp);
  if (!(wp->flags & WF_FORCE)) {
    Line* lp = wp->topline;
    for (int i = 0; i < rows; ++i) {
      if (lp == wp->dotline) return;
      if (lp == bp->header) break;
      lp = lforw(lp);
    }
  }
  int r;
  if (sscroll && !(wp->flags & WF_FORCE)) {
    r = 0;
    Line* fwd = wp->topline;
    Line* bwd = wp->topline;
    if (fwd != bp->header) {
      bool fdone = false, bdone = false;
      bool bugged = false;
      for (;;) {
        if (!fdone) {
          if (fwd == bp->header) {
            fdone = true;
          } else {
            fwd = lforw(fwd);
            if (fwd == wp->dotline) {
              r = rows - 1;
              break;
            }
            if (fwd == wp->topline && !bugged) {
              display_bug("BUG IN SMOOTH SCROLL--GET VOSK!\n");
              bugged = true;
            }
          }
        }
        if (!bdone) {
          bwd = lback(bwd);
          if (bwd == bp->header) {
            bdone = true;
          } else if (bwd == wp->dotline) {
            r = 0;
            break;
          }
        }
        if (fdone && bdone) break;
      }
    }
  } else if (wp->force > 0) {
    r = std::min(wp->force - 1, rows - 1);
  } else if (wp->force < 0) {
    r = std::max(rows + wp->force, 0);
  } else {
    r = rows / 2;
  }
  if (r < 0) r = 0;  // a window without rows
  Line* lp = wp->dotline;
  while (r-- > 0 && lback(lp) != bp->header) lp = lback(lp);
  wp->topline = lp;
  wp->flags |= WF_HARD;
  wp->flags &= ~WF_FORCE;
}

void updone(Window* wp) {
  int row = wp->toprow;
  int rows = winrows(wp);
  for (Line* lp = wp->topline; lp != wp->dotline; lp = lforw(lp)) {
    ++row;
    if (row >= wp->toprow + rows || lp == wp->buffer->header) {
      display_bug("OTHER BUG IN DISPLAY --- GET VOSK!!!\n");
      return;
    }
  }
  VideoRow* vp = vscreen[row];
  vp->flags |= VR_CHANGED;
  taboff = wp->firstcol;
  vtrow = row;
  vtcol = -wp->firstcol;
  if (wp->dotline != wp->buffer->header) vtline(wp->dotline);
  vp->want_fg = wp->fcolor;
  vp->want_bg = wp->bcolor;
  if (vtcol < 0) vtcol = 0;
  vteeol();
  taboff = 0;
}

void updall(Window* wp) {
  Line* lp = wp->topline;
  Line* header = wp->buffer->header;
  int rows = winrows(wp);
  taboff = wp->firstcol;
  for (int row = wp->toprow; row < wp->toprow + rows; ++row) {
    VideoRow* vp = vscreen[row];
    vp->flags |= VR_CHANGED;
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    vtrow = row;
    vtcol = -wp->firstcol;
    if (lp != header) {
      vtline(lp);
      lp = lforw(lp);
    }
    if (vtcol < 0) vtcol = 0;
    vp->want_fg = wp->fcolor;
    vp->want_bg = wp->bcolor;
    vteeol();
  }
  taboff = 0;
}

void updext() {
  lbound = curcol + 1 - (term.margin + (curcol - term.cols) % term.scroll_size);
  taboff = lbound + curwp->firstcol;
  vtrow = currow;
  vtcol = -taboff;
  if (curwp->dotline != curbp->header) vtline(curwp->dotline);
  if (vtcol < 0) vtcol = 0;
  vteeol();
  taboff = 0;
  vtext(vscreen[currow])[0] = '$';
}

void updpos() {
  Window* wp = curwp;
  int rows = winrows(wp);
  currow = wp->toprow;
  for (Line* lp = wp->topline; lp != wp->dotline; lp = lforw(lp)) {
    if (currow >= wp->toprow + rows - 1 || lp == wp->buffer->header) break;
    ++currow;
  }
  curcol = 0;
  const Line* lp = wp->dotline;
  for (int i = 0; i < wp->dotoff && i < lp->used; i = nextoff(lp, i)) curcol = nextcol(lgetc(lp, i), curcol);
  curcol -= wp->firstcol;
  while (curcol < 0) {
    if (wp->firstcol < hjump) {
      curcol += wp->firstcol;
      wp->firstcol = 0;
    } else {
      curcol += hjump;
      wp->firstcol -= hjump;
    }
    wp->flags |= WF_HARD | WF_MODE;
  }
  if (!hscroll) {
    if (curcol < term.cols - 1) {
      lbound = 0;
    } else {
      vscreen[currow]->flags |= VR_EXTENDED | VR_CHANGED;
      updext();
    }
  } else {
    lbound = 0;
    while (curcol >= term.cols - 1) {
      curcol -= hjump;
      wp->firstcol += hjump;
      wp->flags |= WF_HARD | WF_MODE;
    }
  }
}

void upddex() {
  for (Window* wp = wheadp; wp; wp = wp->next) {
    Line* lp = wp->topline;
    Line* header = wp->buffer->header;
    int rows = winrows(wp);
    for (int row = wp->toprow; row < wp->toprow + rows; ++row) {
      VideoRow* vp = vscreen[row];
      if ((vp->flags & VR_EXTENDED) &&
          (wp != curwp || lp != wp->dotline || curcol < term.cols - 1)) {
        taboff = wp->firstcol;
        vtrow = row;
        vtcol = -wp->firstcol;
        if (lp != header) vtline(lp);
        if (vtcol < 0) vtcol = 0;
        vteeol();
        taboff = 0;
        vp->flags &= ~VR_EXTENDED;
        vp->flags |= VR_CHANGED;
      }
      if (lp != header) lp = lforw(lp);
    }
  }
}

void update_hilite() {
  if (hilite < 0 || hilite > 14) return;
  Window* wp = curwp;
  Line* m1 = wp->markline[hilite];
  Line* m2 = wp->markline[hilite + 1];
  if (!m1 || !m2) return;
  Line* header = wp->buffer->header;
  int rows = winrows(wp);
  long r1 = 0, r2 = 0;
  bool f1 = false, f2 = false;
  {
    Line* fwd = wp->topline;
    Line* bwd = wp->topline;
    long frow = 0, brow = 0;
    bool fdone = false, bdone = false;
    while (!(f1 && f2) && !(fdone && bdone)) {
      if (!fdone) {
        if (fwd == m1 && !f1) { r1 = frow; f1 = true; }
        if (fwd == m2 && !f2) { r2 = frow; f2 = true; }
        if (fwd == header) fdone = true;
        else { fwd = lforw(fwd); ++frow; }
      }
      if (!bdone) {
        bwd = lback(bwd);
        --brow;
        if (bwd == header) {
          bdone = true;
        } else {
          if (bwd == m1 && !f1) { r1 = brow; f1 = true; }
          if (bwd == m2 && !f2) { r2 = brow; f2 = true; }
        }
      }
    }
  }
  if (!f1) r1 = rows;
  if (!f2) r2 = rows;
  long c1 = findcol(m1, wp->markoff[hilite]);
  long c2 = findcol(m2, wp->markoff[hilite + 1]);
  if ((r1 < 0 && r2 < 0) || (r1 >= rows && r2 >= rows)) return;
  if (r1 > r2 || (r1 == r2 && c1 > c2)) {
    std::swap(r1, r2);
    std::swap(c1, c2);
  }
  Line* lp = wp->topline;
  for (int i = 0; i < rows; ++i) {
    VideoRow* vp = vscreen[wp->toprow + i];
    if (i < r1 || i > r2) {
      vp->hl_left = HL_NONE_LEFT;
      vp->hl_right = HL_NONE_RIGHT;
    } else {
      long left = 0;
      long right = (lp != header) ? findcol(lp, lp->used) : 0;
      if (i == r1) left = c1;
      if (i == r2) right = c2;
      left -= wp->firstcol;
      right -= wp->firstcol;
      if (vp->flags & VR_EXTENDED) {
        left -= lbound;
        right -= lbound;
      }
      vp->hl_left = static_cast<int>(left);
      vp->hl_right = static_cast<int>(right);
    }
    if (lp != header) lp = lforw(lp);
  }
  wp->flags |= WF_HARD;
}

void updgar() {
  for (int i = 0; i < term.max_last_row; ++i) {
    vscreen[i]->flags |= VR_CHANGED;
    vscreen[i]->fg = gfcolor;
    vscreen[i]->bg = gbcolor;
    VideoRow* pp = pscreen[i];
    pp->hl_left = HL_NONE_LEFT;
    pp->hl_right = HL_NONE_RIGHT;
    std::memset(vtext(pp), ' ', static_cast<std::size_t>(term.max_cols));
    pp->flags &= ~VR_NEW;
  }
  if (ttrow != 0 || ttcol != 0) {
    term.move(0, 0);
    ttrow = ttcol = 0;
  }
  term.erase_eop();
  sgarbf = FALSE;
  mpresf = FALSE;
  mlerase();
}

}  // namespace

// ---------------------------------------------------------------- screens

int vtinit() {
  term.open();
  if (eexitflag) return FALSE;
  term.key_open();
  term.set_reverse(0);
  int nrows = term.max_last_row > 0 ? term.max_last_row : 1;
  vscreen = static_cast<VideoRow**>(std::calloc(static_cast<std::size_t>(nrows), sizeof(VideoRow*)));
  pscreen = static_cast<VideoRow**>(std::calloc(static_cast<std::size_t>(nrows), sizeof(VideoRow*)));
  if (!vscreen || !pscreen) return meexit(1);
  for (int i = 0; i < nrows; ++i) {
    VideoRow* vp = newrow();
    VideoRow* pp = newrow();
    if (!vp || !pp) return meexit(1);
    vp->hl_left = pp->hl_left = HL_NONE_LEFT;
    vp->hl_right = pp->hl_right = HL_NONE_RIGHT;
    vp->want_fg = 7;
    vp->want_bg = 0;
    pp->flags = VR_NEW;
    vscreen[i] = vp;
    pscreen[i] = pp;
  }
  return TRUE;
}

void vttidy() {
  mlerase();
  movecursor(term.last_row, 0);
  term.flush();
  term.close();
  term.key_close();
}

void vtputc(int c) {
  c &= 0xff;
  if (vtrow < 0 || vtrow >= term.max_last_row) return;
  VideoRow* vp = vscreen[vtrow];
  if (c == '\t') {
    do {
      vtputc(' ');
    } while ((vtcol + taboff) % tabsize != 0 && vtcol <= term.cols);
    return;
  }
  if (vtcol >= term.cols) {
    vtext(vp)[term.cols - 1] = '$';
    ++vtcol;
    return;
  }
  if (disphigh && c >= 0x80) {
    vtputc('^');
    vtputc('!');
    c -= 0x80;
    if (c == '\t') {
      vtputc('^');
      vtputc('I');
    } else {
      vtputc(c);
    }
    return;
  }
  if (c < 0x20 || c == 0x7f) {
    vtputc('^');
    vtputc(c ^ 0x40);
    return;
  }
  if (vtcol >= 0) vtext(vp)[vtcol] = static_cast<unsigned char>(c);
  ++vtcol;
}

void vteeol() {
  if (vtrow < 0 || vtrow >= term.max_last_row) return;
  unsigned char* vt = vtext(vscreen[vtrow]);
  for (int c = std::max(vtcol, 0); c < term.cols; ++c) vt[c] = ' ';
  vtcol = std::max(vtcol, term.cols);
}

void upmode() {
  for (Window* wp = wheadp; wp; wp = wp->next) wp->flags |= WF_MODE;
}

void upwind() {
  for (Window* wp = wheadp; wp; wp = wp->next) wp->flags |= WF_HARD | WF_MODE;
}

int upscreen(int f, int n) {
  (void)f;
  (void)n;
  update(TRUE);
  return TRUE;
}

void update_size() {
  Screen* sp = first_screen;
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
  if (!force && typahead()) return;
  if (!force && kbdmode == PLAY) return;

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
  if (curwp->flags & WF_HARD) updall(curwp);
  if (curwp->flags & WF_MODE) modeline(curwp);
  curwp->flags = 0;
  update_hilite();
  upddex();
  if (sgarbf) {
    if (gflags & 0x02) sgarbf = FALSE;
    else updgar();
  }
  updupd(force);
  movecursor(currow, curcol - lbound);
  term.flush();
}

void updupd(int force) {
  for (int i = 0; i < term.last_row; ++i) {
    if (!(vscreen[i]->flags & VR_CHANGED)) continue;
    if (!force && typahead()) return;
    update_line(i, vscreen[i], pscreen[i]);
  }
}

void update_line(int row, VideoRow* vp, VideoRow* pp) {
  const int n = term.cols;
  unsigned char* vt = vtext(vp);
  unsigned char* pt = vtext(pp);
  int start = 0;
  int end = n;
  bool nbtail = false;
  if (pp->flags & VR_NEW) {
    nbtail = true;
  } else {
    while (start < n && vt[start] == pt[start]) ++start;
    if (start < n && vt[n - 1] == pt[n - 1]) {
      while (end > start && vt[end - 1] == pt[end - 1]) {
        if (vt[end - 1] != ' ') nbtail = true;
        --end;
      }
    }
    if (start == n) end = n;
  }
  if (vp->want_fg != vp->fg || vp->want_bg != vp->bg) {
    vp->fg = vp->want_fg;
    vp->bg = vp->want_bg;
    start = 0;
    end = n;
    nbtail = false;
  }
  term.set_fg(vp->fg);
  term.set_bg(vp->bg);
  if (vp->hl_left != pp->hl_left || vp->hl_right != pp->hl_right) {
    start = std::min({start, vp->hl_left, pp->hl_left});
    end = std::max({end, vp->hl_right, pp->hl_right});
    pp->hl_left = vp->hl_left;
    pp->hl_right = vp->hl_right;
  }
  start = std::max(start, 0);
  end = std::min(end, n);
  if (!(pp->flags & VR_NEW) && start >= end) {
    vp->flags &= ~VR_CHANGED;
    return;
  }
  int stop = end;
  bool erase = false;
  if (!nbtail && eolexist) {
    int blanks = 0;
    while (stop - blanks > start && vt[stop - blanks - 1] == ' ') ++blanks;
    if (blanks > 3) {
      stop -= blanks;
      erase = true;
    }
  }
  movecursor(row, start);
  bool rev = false;
  for (int c = start; c < stop; ++c) {
    bool want = pp->hl_left <= c && c < pp->hl_right;
    if (want != rev) {
      term.set_reverse(want);
      rev = want;
    }
    term.write_char(vt[c]);
    pt[c] = vt[c];
    ++ttcol;
  }
  if (erase) {
    bool want = pp->hl_left <= stop && stop < pp->hl_right;
    if (want != rev) {
      term.set_reverse(want);
      rev = want;
    }
    term.erase_eol();
    for (int c = stop; c < end; ++c) pt[c] = ' ';
  }
  vp->flags &= ~VR_CHANGED;
  if (rev) term.set_reverse(0);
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
  int row = wp->toprow + wp->nrows;
  if (row < 0 || row >= term.max_last_row) return;
  VideoRow* vp = vscreen[row];
  vp->flags |= VR_CHANGED;
  vp->hl_left = 0;
  vp->hl_right = term.cols;
  vp->want_fg = 7;
  vp->want_bg = 0;
  vtrow = row;
  vtcol = 0;
  taboff = 0;
  const int lchar = (wp == curwp) ? '=' : (revexist ? ' ' : '-');
  Buffer* bp = wp->buffer;
  vtputc((bp->flags & BF_TRUNCATED) ? '#' : lchar);
  vtputc((bp->flags & BF_CHANGED) ? '*' : lchar);
  if (bp->flags & BF_NARROWED) {
    vtputc('<');
    vtputc('>');
  } else {
    vtputc(lchar);
    vtputc(lchar);
  }
  std::string t = " Orvane 3.12 ";
  if (timeflag && wp->next == nullptr) {
    char ts[6];
    getdtime(ts);
    if (ts[0]) {
      t += "[";
      t += ts;
      t += "] ";
      std::strcpy(lasttime, ts);
    }
  }
  if (wp->firstcol > 0) t += "[<" + std::to_string(wp->firstcol) + "]";
  if (posflag && wp == curwp)
    t += "L:" + std::to_string(getlinenum(bp, wp->dotline)) + " C:" +
         std::to_string(getccol(FALSE)) + " ";
  t += "(";
  bool first = true;
  for (int i = 0; i < NUMMODES; ++i)
    if (bp->modes & (1 << i)) {
      if (!first) t += ' ';
      t += modename[i];
      first = false;
    }
  t += ") ";
  for (unsigned char c : t) vtputc(c);
  vtputc(lchar);
  vtputc(lchar);
  vtputc(' ');
  for (const char* s = bp->bname; *s; ++s) vtputc(static_cast<unsigned char>(*s));
  vtputc(' ');
  vtputc(lchar);
  vtputc(lchar);
  if (bp->fname[0]) {
    vtputc(' ');
    for (const char* s = "File: "; *s; ++s) vtputc(*s);
    for (const char* s = bp->fname; *s && vtcol <= term.cols; ++s) vtputc(static_cast<unsigned char>(*s));
    vtputc(' ');
  }
  while (vtcol < term.cols) vtputc(lchar);
}

// ---------------------------------------------------------------- messages

void movecursor(int row, int col) {
  if (row != ttrow || col != ttcol) {
    ttrow = row;
    ttcol = col;
    term.move(row, col);
  }
}

void mlout(int c) {
  if (ttcol + 1 < term.cols) term.write_char(c);
  if (c == '\b') {
    if (lastptr > lastmesg) --lastptr;
  } else if (lastptr < lastmesg + NSTRING - 1) {
    *lastptr++ = static_cast<char>(c);
  }
}

void mlputs(const char* s) {
  for (; *s; ++s) {
    mlout(static_cast<unsigned char>(*s));
    ++ttcol;
  }
}

namespace {

void mlputmag(unsigned long long v, int r) {
  static const char hexdigits[] = "0123456789ABCDEF";
  if (v / static_cast<unsigned>(r) != 0) mlputmag(v / static_cast<unsigned>(r), r);
  mlout(hexdigits[v % static_cast<unsigned>(r)]);
  ++ttcol;
}

void mlputnum(long long v, int r) {
  unsigned long long m = static_cast<unsigned long long>(v);
  if (v < 0) {
    mlout('-');
    ++ttcol;
    m = 0ULL - m;
  }
  mlputmag(m, r);
}

// Outside text: control characters show as ^X, never reach the terminal raw.
void mlputsafe(const char* s) {
  for (; *s; ++s) {
    int c = static_cast<unsigned char>(*s);
    if (c < 0x20 || c == 0x7f) {
      mlout('^');
      ++ttcol;
      c ^= 0x40;
    }
    mlout(c);
    ++ttcol;
  }
}

}  // namespace

void mlputi(int i, int r) { mlputnum(i, r); }
void mlputli(long l, int r) { mlputnum(l, r); }

void mlputf(int s) {
  mlputi(s / 100, 10);
  int f = s % 100;
  if (f < 0) f = -f;
  mlout('.');
  mlout(f / 10 + '0');
  mlout(f % 10 + '0');
  ttcol += 3;
}

void mlwrite(const char* fmt, ...) {
  if (!discmd) return;
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  if (!eolexist) {
    mlerase();
    term.flush();
  }
  movecursor(term.last_row, 0);
  lastptr = lastmesg;
  va_list ap;
  va_start(ap, fmt);
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      mlout(static_cast<unsigned char>(*p));
      ++ttcol;
      continue;
    }
    ++p;
    if (!*p) break;
    switch (*p) {
      case 'd': mlputi(va_arg(ap, int), 10); break;
      case 'D': mlputli(va_arg(ap, long), 10); break;
      case 'o': mlputi(va_arg(ap, int), 8); break;
      case 'x': mlputi(va_arg(ap, int), 16); break;
      case 'f': mlputf(va_arg(ap, int)); break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        mlputsafe(s ? s : "");
        break;
      }
      default:
        mlout(static_cast<unsigned char>(*p));
        ++ttcol;
    }
  }
  va_end(ap);
  if (eolexist) term.erase_eol();
  term.flush();
  mpresf = TRUE;
  *lastptr = 0;
}

void mlforce(const char* s) {
  int saved = discmd;
  discmd = TRUE;
  mlwrite(s);
  discmd = saved;
}

void mlabort(const char* s) { mlforce(s); }

void mlerase() {
  movecursor(term.last_row, 0);
  if (!discmd) return;
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  if (eolexist) {
    term.erase_eol();
  } else {
    for (int i = 0; i < term.cols - 1; ++i) term.write_char(' ');
    term.move(term.last_row, 0);
    ttrow = term.last_row;
    ttcol = 0;
  }
  term.flush();
  mpresf = FALSE;
}

void mlferase() {
  int saved = discmd;
  discmd = TRUE;
  mlerase();
  discmd = saved;
}

// ---------------------------------------------------------------- pop-up text

int pop(Buffer* bp) {
  static const char trailer[] = "------------------------------------------";
  mmove_flag = FALSE;
  const int page = term.last_row - 1;
  int row = 0;
  Line* lp = lforw(bp->header);
  bool done_trailer = false;
  bool ended = false;

  auto showpage = [&](bool more) {
    updupd(FALSE);
    if (more) mlwrite("--- more ---");
    term.flush();
    int c = tgetc();
    if (c != ' ') {
      cpending = TRUE;
      charpending = c;
      return false;
    }
    return true;
  };

  while (!ended) {
    if (lp == bp->header && done_trailer) {
      if (row > 0 || page <= 0) showpage(false);
      break;
    }
    VideoRow* vp = vscreen[row];
    vtrow = row;
    vtcol = 0;
    taboff = 0;
    if (lp != bp->header) {
      vtline(lp);
      lp = lforw(lp);
    } else {
      for (const char* s = trailer; *s; ++s) vtputc(*s);
      done_trailer = true;
    }
    vteeol();
    vp->want_fg = gfcolor;
    vp->want_bg = gbcolor;
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    vp->flags |= VR_CHANGED;
    if (++row >= page) {
      row = 0;
      bool more = !(lp == bp->header && done_trailer);
      if (!showpage(more)) ended = true;
      if (!more) break;
    }
  }
  upwind();
  mmove_flag = TRUE;
  return TRUE;
}
