// Text editing commands, the column and line routines, modes, colours, the
// position report and messages.
#include "random.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "basic.h"
#include "bind.h"
#include "char.h"
#include "cmode.h"
#include "display.h"
#include "exec.h"
#include "file.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "paste.h"
#include "region.h"

int stabsize = 0;

namespace {

// Columns stop growing here: nextcol adds at most a tab's width, so a
// column never overflows on the longest line.
constexpr int COLMAX = INT32_MAX - 1024;

int toomany() {
  mlforce("%%Out of memory");
  return FALSE;
}

bool isspacetab(int c) { return c == ' ' || c == '\t'; }

// Insert head, then `copies` copies of s, with the result of inserting
// them character by character.
int insertcopies(std::string_view head, std::string_view s, int copies,
                 const char* failmsg) {
  int status = linstext(head);
  if (status == TRUE) status = linscopies(s, copies);
  if (status == FALSE) mlwrite(failmsg);
  return status;
}

// n line breaks at the point, stopping at the first failure; long work,
// stopped by the abort key.
int breaks(int n) {
  if (n > MAXBREAKS) return toomany();
  for (int i = 0; i < n; ++i) {
    if (i > 0 && interrupted()) return ABORT;
    if (int status = lnewline(); status != TRUE) return status;
  }
  return TRUE;
}

// The count of a killing delete: with an argument the text goes to the kill
// ring, continuing the kill of the previous command.
void killrule(int f) {
  if (f) kill_start();
}

// The region commands: fn on each of n lines from the point (the region's
// lines without an argument), downwards for a positive count and upwards
// for a negative one.
int regionlines(int f, int n, int (*fn)()) {
  if (noedit()) return FALSE;
  long count = n;
  if (!f) {
    Region region;
    if (getregion(&region) != TRUE) return FALSE;
    count = reglines();
  }
  int dir = count < 0 ? -1 : 1;
  for (long i = count < 0 ? -count : count; i > 0; --i) {
    if (int status = fn(); status != TRUE) return status;
    if ((dir > 0 ? forwline(TRUE, 1) : backline(TRUE, 1)) != TRUE) break;
  }
  thisflag &= ~CF_LINE;
  lchange(WF_EDIT);
  return TRUE;
}

// Trailing blanks go, but none before the point.
int trimline() {
  Line* lp = curwp->dotline;
  int offset = curwp->dotoff;
  int length = llength(lp);
  while (length > offset && isspacetab(lgetc(lp, length - 1))) --length;
  if (length == llength(lp)) return TRUE;
  curwp->dotoff = length;
  int status = ldelete(llength(lp) - length, FALSE);
  curwp->dotoff = offset;
  return status;
}

// A tab at offset o stands for tabsize - o % tabsize spaces.
int detabline() {
  curwp->dotoff = 0;
  long o = 0;  // characters before the point
  while (curwp->dotoff < llength(curwp->dotline)) {
    if (lgetc(curwp->dotline, curwp->dotoff) == '\t') {
      int k = tabsize - static_cast<int>(o % tabsize);
      if (int status = ldelete(1, FALSE); status != TRUE) return status;
      if (int status = linsert(k, ' '); status != TRUE) return status;
      o += k;
    } else {
      curwp->dotoff = nextoff(curwp->dotline, curwp->dotoff);
      ++o;
    }
  }
  curwp->dotoff = 0;
  return TRUE;
}

// Runs of two or more blanks that end at a tab stop become one tab; a run
// still open at the end of the line stays as spaces.
int entabline() {
  curwp->dotoff = 0;
  long c = 0;   // characters counted from the start of the line
  long s = -1;  // where the open run of blanks began; -1 = none
  while (curwp->dotoff < llength(curwp->dotline)) {
    if (s >= 0 && c >= s - s % tabsize + tabsize) {
      if (c - s >= 2) {
        curwp->dotoff -= static_cast<int>(c - s);
        if (int status = ldelete(c - s, FALSE); status != TRUE) return status;
        if (int status = linsert(1, '\t'); status != TRUE) return status;
      }
      s = -1;
    }
    int ch = lgetc(curwp->dotline, curwp->dotoff);
    if (ch == '\t') {
      int k = tabsize - static_cast<int>(c % tabsize);
      if (int status = ldelete(1, FALSE); status != TRUE) return status;
      if (int status = linsert(k, ' '); status != TRUE) return status;
      curwp->dotoff -= k;
      if (s < 0) s = c;
    } else if (ch == ' ') {
      if (s < 0) s = c;
    } else {
      s = -1;
    }
    curwp->dotoff = nextoff(curwp->dotline, curwp->dotoff);
    ++c;
  }
  curwp->dotoff = 0;
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- columns

int getccol(int bflg) {
  const Line* lp = curwp->dotline;
  int col = 0;
  for (int i = 0; i < curwp->dotoff && col <= COLMAX; i = nextoff(lp, i)) {
    if (bflg && !isspacetab(lgetc(lp, i))) break;
    col = linecol(lp, i, col);
  }
  return col;
}

int setccol(int pos) {
  const Line* lp = curwp->dotline;
  int col = 0;
  int i = 0;
  while (i < llength(lp) && col < pos && col <= COLMAX) {
    col = linecol(lp, i, col);
    i = nextoff(lp, i);
  }
  curwp->dotoff = i;
  return col >= pos ? TRUE : FALSE;
}

int findcol(Line* lp, int pos) { return findcol(lp, pos, nullptr); }

int findcol(Line* lp, int pos, bool (*stop)()) {
  int col = 0;
  for (int i = 0; i < pos && i < llength(lp) && col <= COLMAX; i = nextoff(lp, i)) {
    if (stop && stop()) return -1;
    col = linecol(lp, i, col);
  }
  return col;
}

long getlinenum(Buffer* bp, Line* sline) {
  long numlines = 1;
  for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) {
    if (lp == sline) return numlines;
    ++numlines;
  }
  return numlines;
}

int sethardtab(int n) {
  if (n < 1 || n > 256) return FALSE;
  tabsize = n;
  return TRUE;
}

int setsofttab(int n) {
  stabsize = n < 0 ? 0 : n;
  return TRUE;
}

// ---------------------------------------------------------------- deleting

int backdel(int f, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return forwdel(f, negate(n));
  // Nothing goes unless all n characters are there. They are deleted
  // backward from the point, so that a kill gets them at its front and a
  // run of kills reads in text order.
  Line* const lp = curwp->dotline;
  const int off = curwp->dotoff;
  int status = backchar(f, n);
  if (status != TRUE) return status;
  const long bytes = charbytes(n);  // from the first of them
  curwp->dotline = lp;
  curwp->dotoff = off;
  killrule(f);
  return ldelete(-bytes, f);
}

int forwdel(int f, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return backdel(f, negate(n));
  killrule(f);
  return ldelete(charbytes(n), f);
}

int killtext(int f, int n) {
  if (noedit()) return FALSE;
  kill_start();
  Line* dotp = curwp->dotline;
  long chunk;
  if (!f) {
    chunk = llength(dotp) - curwp->dotoff;
    if (chunk == 0) chunk = 1;
  } else if (n == 0) {
    return ldelete(-static_cast<long>(curwp->dotoff), TRUE);
  } else if (n > 0) {
    // Through the end of this line and n - 1 whole lines after it; all of
    // them must exist, or nothing goes.
    if (dotp == curbp->header) return FALSE;
    chunk = static_cast<long>(lspan(dotp) - curwp->dotoff);
    Line* lp = lforw(dotp);
    for (int i = 1; i < n; ++i) {
      if (lp == curbp->header) return FALSE;
      chunk += lspan(lp);
      lp = lforw(lp);
    }
  } else {
    chunk = curwp->dotoff;
    Line* lp = dotp;
    for (long i = n; i < 0; ++i) {
      lp = lback(lp);
      if (lp == curbp->header) return FALSE;
      chunk += lspan(lp);
    }
    return ldelete(-chunk, TRUE);
  }
  return ldelete(chunk, TRUE);
}

int twiddle(int, int) {
  if (noedit()) return FALSE;
  Line* dotp = curwp->dotline;
  int doto = curwp->dotoff;
  // At the end of a line the two characters before the point change places.
  if (doto == llength(dotp)) doto = prevoff(dotp, doto);
  if (doto < 0) return FALSE;
  int right = doto;
  int left = prevoff(dotp, doto);
  if (left < 0) return FALSE;
  // Characters of different lengths change places by turning their bytes
  // round; the point stays between the two. Each byte goes through lsetc
  // so that the change is recorded.
  const int end = nextoff(dotp, right);
  std::string turned(static_cast<std::size_t>(end - left), '\0');
  std::rotate_copy(ltext(dotp) + left, ltext(dotp) + right, ltext(dotp) + end, turned.begin());
  for (int i = left; i < end; ++i)
    if (lgetc(dotp, i) != static_cast<unsigned char>(turned[i - left])) lsetc(dotp, i, turned[i - left]);
  if (curwp->dotoff == right) curwp->dotoff = left + end - right;
  lchange(WF_EDIT);
  return TRUE;
}

// ---------------------------------------------------------------- inserting

namespace {

// In OVER and REP mode a typed character takes the place of the one at the
// point, whatever the count; in OVER mode a tab only where it is one column
// wide. False when that deletion fails.
bool typeover() {
  if (!(curbp->modes & (MD_OVER | MD_REP)) || curwp->dotoff >= llength(curwp->dotline)) return true;
  const bool replace = (curbp->modes & MD_REP) || lgetc(curwp->dotline, curwp->dotoff) != '\t' ||
                       getccol(FALSE) % tabsize == tabsize - 1;
  return !replace || ldelete(charlen(curwp->dotline, curwp->dotoff), FALSE) == TRUE;
}

}  // namespace

int selfinsert(int c, int n, const KeyText* typed) {
  if (c == ' ' && (curbp->modes & MD_WRAP) && fillcol > 0 && n >= 0 && getccol(FALSE) > fillcol &&
      !(curbp->modes & MD_VIEW))
    execkey(&wraphook, FALSE, 1);
  if (n <= 0) {
    lastflag = 0;
    return n < 0 ? FALSE : TRUE;
  }
  thisflag = 0;
  if (noedit() || !typeover()) return FALSE;
  // A multi-byte character typed goes in whole.
  char text[4] = {static_cast<char>(c)};
  const int len = typed ? keybytes(c, *typed, text) : 1;
  const int status = (curbp->modes & MD_CMODE) ? cinschar(c, {text, static_cast<std::size_t>(len)}, n)
                                                : linsrun(text, len, n);
  autosave();
  lastflag = thisflag;
  return status;
}

void autosave() {
  if (!(curbp->modes & MD_ASAVE)) return;
  // The interval can be set to zero or below: then every insertion saves.
  if (--gacount <= 0) {
    upscreen(FALSE, 0);
    savefile(true);
    gacount = gasave;
  }
}

int quote(int, int n) {
  if (noedit()) return FALSE;
  KeyText typed;
  int c = getkey(&typed);
  if (c == PASTEKEY) return inspaste();  // a paste is text already
  if (n < 0) return FALSE;
  if (n == 0) return TRUE;
  if (c & (KF_FUNCTION | KF_MOUSE)) {
    char name[16];
    cmdstr(c, name);
    return insertcopies("", name, n, "%%Can not insert string");
  }
  char text[4];
  const int len = keybytes(ectoc(c) & 0xff, typed, text);
  return linsrun(text, len, n);
}

int tab(int, int n) {
  if (n < 0) return FALSE;
  if (n != 1) return setsofttab(n);
  if (stabsize <= 0) return linsert(1, '\t');
  return linsert(stabsize - getccol(FALSE) % stabsize, ' ');
}

int istring(int f, int n) {
  std::string tstring;
  int status = nextarg("String to insert: ", tstring, NSTRING, sterm);
  if (status != TRUE) return status;
  if (!f) n = 1;
  if (n < 0) n = negate(n);
  std::string_view s(tstring);
  if (countbreaks(s) * n > MAXBREAKS) return toomany();
  return insertcopies("", s, n, "%%Can not insert string");
}

int ovstring(int f, int n) {
  std::string tstring;
  int status = nextarg("String to overwrite: ", tstring, NSTRING, sterm);
  if (status != TRUE) return status;
  if (!f) n = 1;
  if (n < 0) n = negate(n);
  std::string_view s(tstring);
  if (s.empty() || n == 0) return TRUE;
  if (countbreaks(s) * n > MAXBREAKS) return toomany();
  if (countbreaks(s) == 0 && static_cast<long long>(s.size()) * n > MAXLINE) {
    mlforce("%%Line too long");
    return mlfail("%%Out of memory while overwriting");
  }
  // Character by character while there is text ahead of the point to
  // overwrite; once the point is at the end of its line, the rest is plain
  // insertion and goes in at once.
  for (int round = 0; round < n; ++round) {
    for (std::size_t i = 0, len = 1; i < s.size(); i += len) {
      if (curwp->dotoff == llength(curwp->dotline))
        return insertcopies(s.substr(i), s, n - round - 1, "%%Out of memory while overwriting");
      int clen;
      decodech(reinterpret_cast<const unsigned char*>(s.data() + i), static_cast<int>(s.size() - i), &clen);
      len = static_cast<std::size_t>(clen);
      status = (s[i] == '\r') ? lnewline() : lowrite(s.data() + i, clen);
      if (status != TRUE) {
        mlwrite("%%Out of memory while overwriting");
        return status;
      }
    }
  }
  return TRUE;
}

int openline(int f, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return FALSE;
  if (n == 0) return TRUE;
  int status = breaks(n);
  if (status != TRUE) return status;
  return backchar(f, n);
}

int newline(int, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return FALSE;
  if (n == 1 && (curbp->modes & MD_CMODE) && curwp->dotline != curbp->header) return cinsert();
  if ((curbp->modes & MD_WRAP) && fillcol > 0 && getccol(FALSE) > fillcol)
    execkey(&wraphook, FALSE, 1);
  return breaks(n);
}

int indent(int, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return FALSE;
  if (n > MAXBREAKS) return toomany();
  for (int i = 0; i < n; ++i) {
    // The indentation of the whole line, wherever the point is in it.
    const Line* lp = curwp->dotline;
    int col = 0;
    for (int k = 0; k < llength(lp) && isspacetab(lgetc(lp, k)) && col <= COLMAX; k = nextoff(lp, k))
      col = nextcol(lgetc(lp, k), col);
    if (lnewline() != TRUE) return FALSE;
    if (col / tabsize > 0 && linsert(col / tabsize, '\t') != TRUE) return FALSE;
    if (col % tabsize > 0 && linsert(col % tabsize, ' ') != TRUE) return FALSE;
  }
  return TRUE;
}

int deblank(int, int) {
  if (noedit()) return FALSE;
  Line* lp1 = curwp->dotline;
  Line* lp2;
  while (llength(lp1) == 0 && (lp2 = lback(lp1)) != curbp->header) lp1 = lp2;
  lp2 = lp1;
  long nld = 0;
  while ((lp2 = lforw(lp2)) != curbp->header && llength(lp2) == 0) ++nld;
  if (nld == 0) return TRUE;
  curwp->dotline = lforw(lp1);
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  return ldelete(nld, FALSE);
}

int trim(int f, int n) { return regionlines(f, n, trimline); }
int entab(int f, int n) { return regionlines(f, n, entabline); }
int detab(int f, int n) { return regionlines(f, n, detabline); }

// ---------------------------------------------------------------- modes

int lookup_color(const char* sp) {
  for (int i = 0; i < NCOLORS; ++i)
    if (std::strcmp(sp, cname[i]) == 0) return i;
  return -1;
}

int adjustmode(int kind, int global) {
  std::string prompt = global ? "Global mode to " : "Mode to ";
  prompt += kind ? "add: " : "delete: ";
  const char* reply = complete(prompt.c_str(), nullptr, CMP_MODE, NSTRING);
  if (!reply) return ABORT;
  if (!*reply) return FALSE;
  char cbuf[NSTRING];
  bytecopy(cbuf, reply, NSTRING - 1);

  // An upper-case first letter names a foreground colour.
  bool uflag = cbuf[0] >= 'A' && cbuf[0] <= 'Z';
  for (char* p = cbuf; *p; ++p) *p = static_cast<char>(upperc(static_cast<unsigned char>(*p)));

  if (int color = lookup_color(cbuf); color >= 0) {
    if (global) (uflag ? gfcolor : gbcolor) = color;
    else (uflag ? curwp->fcolor : curwp->bcolor) = color;
    curwp->flags |= WF_COLOR;
    mlerase();
    return TRUE;
  }

  for (int i = 0; i < NUMMODES; ++i) {
    if (std::strcmp(cbuf, modename[i]) != 0) continue;
    int bit = 1 << i;
    int& modes = global ? gmode : curbp->modes;
    const int was = modes;
    if (kind) {
      modes |= bit;
      // Overwriting and replacing exclude each other.
      if (bit == MD_OVER) modes &= ~MD_REP;
      if (bit == MD_REP) modes &= ~MD_OVER;
    } else {
      modes &= ~bit;
    }
    // Other line ends are another file: a save must write it.
    if (!global && bit == MD_CRLF && modes != was) curbp->flags |= BF_CHANGED;
    if (!global) upmode();
    mlerase();
    return TRUE;
  }
  return mlfail("No such mode!");
}

int setmod(int, int) {
  return adjustmode(TRUE, FALSE);
}

int delmode(int, int) {
  return adjustmode(FALSE, FALSE);
}

int setgmode(int, int) {
  return adjustmode(TRUE, TRUE);
}

int delgmode(int, int) {
  return adjustmode(FALSE, TRUE);
}

// ---------------------------------------------------------------- reports

int showcpos(int, int) {
  long numlines = 0;
  long numchars = 0;
  long predlines = 0;
  long predchars = 0;
  int curchar = '\r';
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
    if (lp == curwp->dotline) {
      predlines = numlines;
      predchars = numchars + curwp->dotoff;
      if (curwp->dotoff < llength(lp)) curchar = lgetch(lp, curwp->dotoff) & ~RAWBYTE;
    }
    ++numlines;
    numchars += lspan(lp);
  }
  if (curwp->dotline == curbp->header) {
    predlines = numlines;
    predchars = numchars;
  }
  int col = getccol(FALSE);
  int saveoff = curwp->dotoff;
  curwp->dotoff = llength(curwp->dotline);
  int ecol = getccol(FALSE);
  curwp->dotoff = saveoff;
  int ratio = numchars > 0 ? static_cast<int>(100LL * predchars / numchars) : 0;
  mlwrite("Line %D/%D Col %d/%d Char %D/%D (%d%%) char = 0x%x", predlines + 1, numlines + 1, col,
          ecol, predchars, numchars, ratio, curchar);
  return TRUE;
}

int setfillcol(int, int n) {
  fillcol = n;
  mlwrite("[Fill column is %d]", n);
  return TRUE;
}

int writemsg(int, int) {
  std::string buf;
  int status = mlreply("Message to write: ", buf, NSTRING);
  if (status != TRUE) return status;
  forcetext(buf.c_str());
  return TRUE;
}

int clrmes(int, int) {
  mlforce("");
  return TRUE;
}
