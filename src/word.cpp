// Words and paragraphs: word motion, case changes and kills, word wrap,
// paragraph filling and killing, and the region's word count.
#include "word.h"

#include <cstdlib>
#include <cstring>

#include "basic.h"
#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "region.h"

int wlflag = FALSE;
unsigned char wordlist[256];

int inword() {
  if (curwp->dotoff == llength(curwp->dotline)) return FALSE;
  return wordchar(lgetch(curwp->dotline, curwp->dotoff));
}

int wordchar(int c) {
  // In UTF-8 the letters of every script are word characters; the list of
  // word characters holds bytes, so it speaks for ASCII only there.
  if (utf8mode && c >= 0x80) return uniletter(c);
  c &= 0xff;
  if (wlflag) return wordlist[c] != 0;
  return isletter(c) || (c >= '0' && c <= '9') || c == '_';
}

void setwlist(const char* wclist) {
  std::memset(wordlist, 0, sizeof wordlist);
  for (const char* p = wclist; *p; ++p)
    wordlist[static_cast<unsigned char>(*p)] = 1;
  wlflag = *wclist != '\0';
}

char* getwlist(char* buf) {
  char* p = buf;
  if (wlflag)
    for (int c = 1; c < 256; ++c)
      if (wordlist[c]) *p++ = static_cast<char>(c);
  *p = '\0';
  return buf;
}

namespace {

bool forw1() { return forwchar(FALSE, 1) == TRUE; }
bool back1() { return backchar(FALSE, 1) == TRUE; }

bool ateol() { return curwp->dotoff == llength(curwp->dotline); }

// The point is on a space or a tab.
bool onblank() {
  if (ateol()) return false;
  int c = lgetc(curwp->dotline, curwp->dotoff);
  return c == ' ' || c == '\t';
}

// Bytes of the character at the point: its line end counts one.
int here() { return ateol() ? 1 : charlen(curwp->dotline, curwp->dotoff); }

// Move n bytes back (forward when negative), a line end counting one, as
// far as the buffer goes: false when it ends first.
bool moveback(long n) {
  Line* lp = curwp->dotline;
  long off = curwp->dotoff;
  bool ok = true;
  while (n > 0 && ok) {
    if (off > 0) {
      const long step = n < off ? n : off;
      off -= step;
      n -= step;
    } else if (lback(lp) == curbp->header) {
      ok = false;
    } else {
      lp = lback(lp);
      off = llength(lp);
      --n;
    }
  }
  while (n < 0 && ok) {
    if (off < llength(lp)) {
      const long step = -n < llength(lp) - off ? -n : llength(lp) - off;
      off += step;
      n += step;
    } else if (lp == curbp->header) {
      ok = false;
    } else {
      lp = lforw(lp);
      off = 0;
      ++n;
    }
  }
  if (lp != curwp->dotline) curwp->flags |= WF_MOVE;
  curwp->dotline = lp;
  curwp->dotoff = static_cast<int>(off);
  return ok;
}

// Text filled past a window's left edge would be out of sight.
void unscroll() {
  if (curwp->firstcol != 0) {
    curwp->firstcol = 0;
    curwp->flags |= WF_MOVE | WF_HARD | WF_MODE;
  }
}

// Change the case of n words; each round takes the next word whole.
template <typename Change>
int caseword(int n, Change change) {
  if (noedit()) return FALSE;
  if (n < 0) return FALSE;
  while (n-- > 0) {
    while (!inword())
      if (!forw1()) return FALSE;
    bool first = true;
    while (inword()) {
      int c = lgetc(curwp->dotline, curwp->dotoff);
      int to = change(c, first);
      if (to != c) {
        lsetc(curwp->dotline, curwp->dotoff, to);
        lchange(WF_HARD);
      }
      first = false;
      if (!forw1()) return FALSE;
    }
  }
  return TRUE;
}

// Characters from (lp, off) forward to (to, tooff); -1 when that lies behind.
long ahead(const Line* lp, int off, const Line* to, int tooff) {
  long d = -static_cast<long>(off);
  for (; lp != to; lp = lforw(lp)) {
    if (lp == curbp->header) return -1;
    d += llength(lp) + 1L;
  }
  d += tooff;
  return d < 0 ? -1 : d;
}

bool isbreak(const unsigned char* bits, std::size_t i) { return bits[i / 8] & (1u << (i % 8)); }
void setbreak(unsigned char* bits, std::size_t i) {
  bits[i / 8] = static_cast<unsigned char>(bits[i / 8] | (1u << (i % 8)));
}

// Choose the blanks of text at which lines end so that no line passes the
// fill column, unless one word alone does. The breaks are kept apart from
// the text, which may hold any byte (a carriage return or a NUL included).
void reform(const unsigned char* text, std::size_t len, unsigned char* breaks) {
  constexpr int tabstop = 8;  // filled text keeps its tabs at every eighth column
  std::size_t after = 0;      // just past the last blank seen; 0 = none yet
  long col = 0;
  std::size_t i = 0;
  while (i < len) {
    int c = text[i];
    if (c == ' ' || c == '\t') {
      col = c == ' ' ? col + 1 : (col / tabstop + 1) * tabstop;
      if (col > fillcol) {
        setbreak(breaks, i);
        col = 0;
      }
      after = ++i;
    } else {
      // A character of 128 or more in UTF-8 takes its display columns.
      int n = 1;
      int w = 1;
      if (c >= 0x80 && utf8mode) w = charwidth(decodech(text + i, static_cast<int>(len - i), &n));
      if ((col += w) > fillcol && after != 0 && !isbreak(breaks, after - 1)) {
        setbreak(breaks, after - 1);
        col = 0;
        i = after;
      } else {
        i += static_cast<std::size_t>(n);
      }
    }
  }
}

}  // namespace

int forwword(int f, int n) {
  if (n < 0) return backword(f, negate(n));
  while (n-- > 0) {
    while (inword())
      if (!forw1()) return FALSE;
    while (!inword())
      if (!forw1()) return FALSE;
  }
  return TRUE;
}

int backword(int f, int n) {
  if (n < 0) return forwword(f, negate(n));
  if (!back1()) return FALSE;
  while (n-- > 0) {
    while (!inword())
      if (!back1()) return FALSE;
    while (inword())
      if (!back1()) return FALSE;
  }
  return forwchar(FALSE, 1);
}

int endword(int f, int n) {
  if (n < 0) return backword(f, negate(n));
  while (n-- > 0) {
    while (!inword())
      if (!forw1()) return FALSE;
    while (inword())
      if (!forw1()) return FALSE;
  }
  return TRUE;
}

int upperword(int, int n) {
  return caseword(n, [](int c, bool) { return is_lower(c) ? upperc(c) : c; });
}

int lowerword(int, int n) {
  return caseword(n, [](int c, bool) { return is_upper(c) ? lowerc(c) : c; });
}

int capword(int, int n) {
  return caseword(n, [](int c, bool first) {
    if (first) return is_lower(c) ? upperc(c) : c;
    return is_upper(c) ? lowerc(c) : c;
  });
}

int delfword(int, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return FALSE;
  kill_start();
  Line* dotp = curwp->dotline;
  int doto = curwp->dotoff;
  long size = 0;
  auto take = [&size]() {
    const int b = here();
    if (!forw1()) return false;
    size += b;
    return true;
  };

  while (!inword())
    if (!take()) return FALSE;
  if (n == 0) {
    while (inword())
      if (!take()) return FALSE;
  } else {
    while (n-- > 0) {
      while (ateol())
        if (!take()) return FALSE;
      while (inword())
        if (!take()) return FALSE;
      if (n > 0)
        while (!inword())
          if (!take()) return FALSE;
    }
    // The blanks after the last word go with it, through line ends; the
    // last line's end is the end of the buffer, with nothing to take.
    auto blankahead = []() {
      if (!ateol()) return onblank();
      return curwp->dotline != curbp->header && lforw(curwp->dotline) != curbp->header;
    };
    if (ateol() || onblank())
      while (blankahead())
        if (!take()) break;
  }
  curwp->dotline = dotp;
  curwp->dotoff = doto;
  return ldelete(size, TRUE);
}

int delbword(int, int n) {
  if (noedit()) return FALSE;
  if (n < 1) return FALSE;
  kill_start();
  if (!back1()) return FALSE;
  long size = 0;
  bool atstart = false;  // the start of the buffer was met inside a word
  while (n-- > 0 && !atstart) {
    while (!inword()) {
      const int b = here();
      if (!back1()) return FALSE;
      size += b;
    }
    while (inword()) {
      size += here();
      if (!back1()) {
        atstart = true;
        break;
      }
    }
  }
  if (!atstart && !forw1()) return FALSE;
  if (!moveback(-size)) return FALSE;
  return ldelete(-size, TRUE);
}

int wrapword(int, int) {
  if (!back1()) return FALSE;
  int cnt = 0;
  auto breakatend = []() {
    curwp->dotoff = llength(curwp->dotline);
    return lnewline();
  };
  if (!onblank()) {
    // A word that begins its line cannot move down: break after it.
    if (curwp->dotoff == 0) return breakatend();
    while (!onblank()) {
      ++cnt;
      if (!back1()) return FALSE;
      if (curwp->dotoff == 0) return breakatend();
    }
  }
  if (ldelete(1, FALSE) != TRUE || lnewline() != TRUE) return FALSE;
  if (forwchar(FALSE, cnt) != TRUE) return FALSE;
  unscroll();
  return TRUE;
}

int fillpara(int, int) {
  if (noedit()) return FALSE;
  if (fillcol == 0) return mlfail("No fill column set");
  Line* const pline = curwp->dotline;
  const int poff = curwp->dotoff;
  auto restore = [&]() {
    curwp->dotline = pline;
    curwp->dotoff = poff;
    curwp->flags |= WF_MOVE;
  };

  gotoeop(FALSE, 1);
  Line* const eopline = curwp->dotline == curbp->header ? curbp->header : lforw(curwp->dotline);
  gotobop(FALSE, 1);
  Line* const bopline = curwp->dotline;

  std::size_t total = 0;
  long nlines = 0;
  for (Line* lp = bopline; lp != eopline; lp = lforw(lp)) {
    if (lp == curbp->header) {  // no word ahead: no paragraph
      total = 0;
      break;
    }
    total += static_cast<std::size_t>(llength(lp)) + 1;
    ++nlines;
  }
  if (total == 0) {
    restore();
    return TRUE;
  }

  // Where the point goes back to, counted back from the start of the line
  // after the paragraph; filling keeps the number of characters.
  long back = ahead(pline, poff, eopline, 0);
  if (back < 0) back = -ahead(eopline, 0, pline, poff);

  const std::size_t nbits = total / 8 + 1;
  auto* text = static_cast<unsigned char*>(std::malloc(total + 10 + nbits));
  if (!text) {
    mlabort("%%Out of memory");
    restore();
    return FALSE;
  }
  unsigned char* breaks = text + total + 10;
  std::memset(breaks, 0, nbits);
  std::size_t len = 0;
  for (Line* lp = bopline; lp != eopline; lp = lforw(lp)) {
    std::memcpy(text + len, ltext(lp), static_cast<std::size_t>(llength(lp)));
    len += static_cast<std::size_t>(llength(lp));
    text[len++] = ' ';
  }
  --len;  // no blank after the last line
  reform(text, len, breaks);

  // The new text goes onto an empty line of its own before the line after
  // the paragraph, so that no text is shifted for each line inserted. The
  // old lines go only once all of it is in; a failed insertion takes its
  // part out again and leaves the paragraph as it was.
  curwp->dotline = eopline;
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  int status = lnewline();
  if (status != TRUE) {
    std::free(text);
    moveback(back);
    return status;
  }
  (void)backchar(FALSE, 1);
  long inserted = 0;
  for (std::size_t i = 0; i < len && status == TRUE;) {
    if (isbreak(breaks, i)) {
      status = lnewline();
      if (status == TRUE) ++inserted;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < len && !isbreak(breaks, j))
      ++j;
    const std::size_t run = j - i;
    if (run > static_cast<std::size_t>(MAXLINE)) {
      mlforce("%%Line too long");
      status = FALSE;
      break;
    }
    status = linsrun(reinterpret_cast<const char*>(text + i), static_cast<int>(run));
    if (status == TRUE) inserted += static_cast<long>(run);
    i = j;
  }
  std::free(text);
  if (status != TRUE) {
    (void)ldelete(-inserted, FALSE);
    (void)ldelete(1, FALSE);
    moveback(back);
    return status;
  }
  for (Line* lp = bopline; nlines-- > 0;) {
    Line* next = lforw(lp);
    lfree(lp);
    lp = next;
  }
  lchange(WF_HARD);

  // From the start of the line after the paragraph back to the point's character.
  moveback(back - 1);
  unscroll();
  return TRUE;
}

int killpara(int, int n) {
  if (noedit()) return FALSE;
  // Backward: go back to the start of the paragraph at or before the
  // point, and of each one before it, then kill that many forward, so that
  // the kill reads in text order. Fewer paragraphs than asked for: those
  // are killed, and the result is FALSE as it is forward.
  bool fewer = false;
  if (n < 0) {
    const int want = negate(n);
    for (n = 0; n < want; ++n) {
      if (interrupted()) return ABORT;
      Line* const lp = curwp->dotline;
      const int off = curwp->dotoff;
      gotobop(FALSE, 1);
      if (!inword() || (curwp->dotline == lp && curwp->dotoff == off)) break;
    }
    fewer = n < want;
    if (n == 0) return FALSE;
  }
  for (bool first = true; n > 0; --n, first = false) {
    if (interrupted()) return ABORT;
    gotoeop(FALSE, 1);
    curwp->markline[0] = curwp->dotline;
    curwp->markoff[0] = curwp->dotoff;
    gotobop(FALSE, 1);
    if (!inword()) return FALSE;  // no paragraph is left
    curwp->dotoff = 0;
    // The paragraphs of one command make one kill.
    if (!first) lastflag |= CF_KILL;
    int status = killregion(FALSE, 1);
    if (status != TRUE) return status;
    // The line break after the paragraph, and the empty line after that
    // (never the first character of text that follows at once).
    status = ldelete(1, TRUE);
    if (status == TRUE && curwp->dotline != curbp->header && llength(curwp->dotline) == 0)
      status = ldelete(1, TRUE);
  }
  return fewer ? FALSE : TRUE;
}

int wordcount(int, int) {
  Region region;
  int status = getregion(&region);
  if (status != TRUE) return status;
  const Line* lp = region.line;
  int off = region.offset;
  long nwords = 0;
  long nchars = 0;
  long nlines = 0;
  bool inw = false;
  for (long size = region.size; size > 0;) {
    int ch;
    if (off == llength(lp)) {
      lp = lforw(lp);
      off = 0;
      ch = '\r';
      ++nlines;
      --size;
    } else {
      ch = lgetch(lp, off);
      const int next = nextoff(lp, off);
      size -= next - off;
      off = next;
    }
    // Words here are runs of ASCII letters and digits (and in UTF-8 of the
    // letters and digits of other scripts), whatever $wchars says.
    bool w = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
             uniletter(ch);
    if (w && !inw) ++nwords;
    inw = w;
    ++nchars;
  }
  int avg = nwords > 0 ? sat(100LL * nchars / nwords) : 0;
  mlwrite("Words %D Chars %D Lines %d Avg chars/word %f", nwords, nchars, sat(nlines + 1LL), avg);
  return TRUE;
}
