// The region between the point and mark 0, the commands on it, and
// narrowing a buffer to the lines of a region.
#include "region.h"

#include "basic.h"
#include "char.h"
#include "display.h"
#include "lexer.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "undo.h"

namespace {

// Moves the point of the current window. WF_MOVE is set only when the line changes; a move within
// the line sets no flag here.
void setdot(Line* lp, int off) {
  if (curwp->dotline != lp) curwp->flags |= WF_MOVE;
  curwp->dotline = lp;
  curwp->dotoff = off;
}

// Lines touched by the region from its start line, counting a region that
// ends at the start of a line as not touching that line.
long countlines(const Region& r) {
  // k counts from the start of the first line, and each line uses up its length plus one for its
  // end. From offset 2, a size of 10 over lines of 5 characters gives 12, then 6, then 0: two
  // lines, the third not touched.
  long k = r.offset + r.size;
  long count = 0;
  for (Line* lp = r.line; k > 0 && lp != curbp->header; lp = lforw(lp)) {
    k -= llength(lp) + 1L;
    ++count;
  }
  return count;
}

// Every window on every screen that shows the current buffer.
template <typename Fn>
void each_buffer_window(Fn fn) {
  for_each_window([&](Window* wp) {
    if (wp->buffer == curbp) fn(wp);
  });
}

// Runs conv over the region byte by byte, leaving the point where it is. A line end uses up one
// step of the size without being converted, which matches how getregion counts.
int caseregion(int (*conv)(int)) {
  if (noedit()) return FALSE;
  Region r;
  int s = getregion(&r);
  if (s != TRUE) return s;
  lchange(WF_HARD);
  Line* lp = r.line;
  int off = r.offset;
  for (long n = r.size; n > 0; --n) {
    if (off == llength(lp)) {
      lp = lforw(lp);
      off = 0;
    } else {
      lsetc(lp, off, conv(lgetc(lp, off)));
      ++off;
    }
  }
  return TRUE;
}

}  // namespace

// Gives the region as its earlier end plus a size in bytes, each line end counting as one,
// whichever of point and mark comes first.
int getregion(Region* rp) {
  Window* wp = curwp;
  Line* mlp = wp->markline[0];
  if (!mlp) return mlfail("No mark set in this window");
  // The walk below tests a line only after stepping onto it, so a mark on the point's own line
  // must be settled here. Equal offsets give a size of 0.
  if (mlp == wp->dotline) {
    rp->line = wp->dotline;
    if (wp->dotoff < wp->markoff[0]) {
      rp->offset = wp->dotoff;
      rp->size = wp->markoff[0] - wp->dotoff;
    } else {
      rp->offset = wp->markoff[0];
      rp->size = wp->dotoff - wp->markoff[0];
    }
    return TRUE;
  }
  // Walk both ways at once, so a mark near the point is found quickly.
  Line* header = curbp->header;
  Line* flp = wp->dotline;
  Line* blp = wp->dotline;
  // Bytes from the point to the start of the line after flp. With the point at 4 in a line of 10
  // this is 7; a mark at 3 on the next line makes the size 10.
  long fsize = static_cast<long>(llength(flp)) - wp->dotoff + 1;
  // Bytes from the start of blp to the point; the mark's offset comes off once its line is
  // reached.
  long bsize = wp->dotoff;
  while (flp != header || lback(blp) != header) {
    if (flp != header) {
      flp = lforw(flp);
      // Tested before the loop can end on the header, so a mark at the very end of the buffer is
      // found too.
      if (flp == mlp) {
        rp->line = wp->dotline;
        rp->offset = wp->dotoff;
        rp->size = fsize + wp->markoff[0];
        return TRUE;
      }
      fsize += llength(flp) + 1L;
    }
    if (lback(blp) != header) {
      blp = lback(blp);
      bsize += llength(blp) + 1L;
      if (blp == mlp) {
        rp->line = blp;
        rp->offset = wp->markoff[0];
        rp->size = bsize - wp->markoff[0];
        return TRUE;
      }
    }
  }
  // The mark is on no line of this buffer: forget it rather than use it.
  wp->markline[0] = nullptr;
  wp->markoff[0] = 0;
  return mlfail("Bug: lost mark");
}

// Besides counting, this moves the point to the region's start, from where the callers work
// downwards line by line. Without a region it returns 0 and the point stays.
long reglines() {
  Region r;
  if (getregion(&r) != TRUE) return 0;
  long count = countlines(r);
  setdot(r.line, r.offset);
  return count;
}

// buf must hold the region's size plus one byte for the closing NUL. Line ends become '\r'.
char* regtostr(char* buf, const Region* rp) {
  Line* lp = rp->line;
  int off = rp->offset;
  char* ptr = buf;
  for (long n = rp->size; n > 0; --n) {
    if (off == llength(lp)) {
      *ptr++ = '\r';
      lp = lforw(lp);
      off = 0;
    } else {
      *ptr++ = static_cast<char>(lgetc(lp, off));
      ++off;
    }
  }
  *ptr = 0;
  return buf;
}

std::string getreg() {
  Region r;
  if (getregion(&r) != TRUE) return "ERROR";
  std::string s(static_cast<std::size_t>(r.size), '\0');
  regtostr(s.data(), &r);
  return s;
}

// The point goes to the region's start first, because ldelete with a positive count removes text
// forward from the point.
int killregion(int, int) {
  if (noedit()) return FALSE;
  Region r;
  int s = getregion(&r);
  if (s != TRUE) return s;
  kill_start();
  setdot(r.line, r.offset);
  return ldelete(r.size, TRUE);
}

int copyregion(int, int) {
  Region r;
  int s = getregion(&r);
  if (s != TRUE) return s;
  kill_start();
  Line* lp = r.line;
  int off = r.offset;
  for (long left = r.size; left > 0; --left) {
    if (off == llength(lp)) {
      // A line end goes into the kill as KILLEOL, not as a character of the line.
      s = kinsert(KFORW, KILLEOL);
      lp = lforw(lp);
      off = 0;
    } else {
      s = kinsert(KFORW, lgetc(lp, off));
      ++off;
    }
    if (s != TRUE) return s;
  }
  mlwrite("[region copied]");
  return TRUE;
}

int lowerregion(int, int) {
  return caseregion(lowerc);
}

int upperregion(int, int) {
  return caseregion(upperc);
}

int indent_region(int f, int n) {
  if (noedit()) return FALSE;
  if (!f) n = 1;
  long count = reglines();
  int status = TRUE;
  for (long i = 0; i < count; ++i) {
    curwp->dotoff = 0;
    Line* lp = curwp->dotline;
    // In CMODE a line starting with '#' keeps its place; empty lines do get the tabs.
    if (n > 0 && !((curbp->modes & MD_CMODE) && llength(lp) > 0 && lgetc(lp, 0) == '#')) {
      status = linsert(n, '\t');
      if (status != TRUE) break;
    }
    (void)forwline(TRUE, 1);
  }
  curwp->dotoff = 0;
  thisflag &= ~CF_LINE;
  lchange(WF_EDIT);
  return status;
}

// Takes up to n leading tabs off each line, and leaves leading spaces alone. With n at 3, a line
// with two tabs loses both and the third round stops.
int undent_region(int f, int n) {
  if (noedit()) return FALSE;
  if (!f) n = 1;
  long count = reglines();
  int status = TRUE;
  for (long i = 0; i < count && status == TRUE; ++i) {
    // Stop at the first character that is no tab: further rounds would
    // find the same line and do nothing.
    for (int k = 0; k < n; ++k) {
      curwp->dotoff = 0;
      Line* lp = curwp->dotline;
      if (llength(lp) == 0 || lgetc(lp, 0) != '\t') break;
      status = ldelete(1, FALSE);
      if (status != TRUE) break;
    }
    (void)forwline(TRUE, 1);
  }
  thisflag &= ~CF_LINE;
  lchange(WF_EDIT);
  return status;
}

int narrow(int, int) {
  Buffer* bp = curbp;
  if (executing(bp)) return FALSE;
  if (bp->flags & BF_NARROWED) return mlfail("%%This buffer is already narrowed");
  Region r;
  int s = getregion(&r);
  if (s != TRUE) return s;
  Line* first = r.line;
  setdot(first, 0);
  long k = r.offset + r.size;
  // In a first line of 5 characters, k up to 5 ends inside that line and is refused; 6 is the
  // start of the next line and passes. So at least one line stays visible.
  if (k <= llength(first)) return mlfail("%%Must narrow at least 1 full line");
  Line* header = bp->header;

  // The line that holds the region's end is the first one hidden below.
  Line* endlp = first;
  while (endlp != header && k > llength(endlp)) {
    k -= llength(endlp) + 1L;
    endlp = lforw(endlp);
  }

  if (lback(first) != header) {
    // The hidden lines above become a chain of their own, ended by a null forward link. Its head
    // and its last line must be read before the header and first are linked to each other, or the
    // chain would be lost.
    bp->hidtop = lforw(header);
    lsetforw(lback(first), nullptr);
    lsetforw(header, first);
    lsetback(first, header);
  }
  if (endlp != header) {
    Line* last = lback(header);
    Line* keep = lback(endlp);
    bp->hidbot = endlp;
    lsetforw(last, nullptr);
    lsetforw(keep, header);
    lsetback(header, keep);
  }

  // Any window on this buffer may have its top line, point or marks in the hidden text, so all of
  // them go to the first visible line.
  each_buffer_window([first](Window* wp) {
    wp->topline = first;
    wp->dotline = first;
    wp->dotoff = 0;
    for (int i = 0; i < NMARKS; ++i) {
      wp->markline[i] = first;
      wp->markoff[i] = 0;
    }
    wp->flags |= WF_HARD | WF_MODE;
  });
  bp->flags |= BF_NARROWED;
  undo_relist(bp);
  lexrelist(bp);
  mlwrite("[Buffer is narrowed]");
  return TRUE;
}

int widen(int, int) {
  Buffer* bp = curbp;
  if (executing(bp)) return FALSE;
  if (!(bp->flags & BF_NARROWED)) return mlfail("%%This buffer is not narrowed");
  Line* header = bp->header;
  if (bp->hidtop) {
    Line* last = bp->hidtop;
    while (lforw(last)) last = lforw(last);
    // Were the narrowed list empty, this would be the header itself, and the same links would
    // still close the ring.
    Line* firstvis = lforw(header);
    lsetforw(last, firstvis);
    lsetback(firstvis, last);
    lsetforw(header, bp->hidtop);
    lsetback(bp->hidtop, header);
    bp->hidtop = nullptr;
  }
  if (bp->hidbot) {
    // The end of the narrowed text is the start of the lines below it.
    if (curwp->dotline == header) {
      curwp->dotline = bp->hidbot;
      curwp->dotoff = 0;
    }
    // A mark left on the header would otherwise jump to the end of the whole buffer.
    for (int i = 0; i < NMARKS; ++i)
      if (curwp->markline[i] == header) {
        curwp->markline[i] = bp->hidbot;
        curwp->markoff[i] = 0;
      }
    Line* last = bp->hidbot;
    while (lforw(last)) last = lforw(last);
    // Read before the header's back link is changed below, since that link is the only way used
    // here to find the last visible line.
    Line* lastvis = lback(header);
    lsetforw(lastvis, bp->hidbot);
    lsetback(bp->hidbot, lastvis);
    lsetforw(last, header);
    lsetback(header, last);
    bp->hidbot = nullptr;
  }
  each_buffer_window([](Window* wp) { wp->flags |= WF_HARD | WF_MODE; });
  bp->flags &= ~BF_NARROWED;
  undo_relist(bp);
  lexrelist(bp);
  mlwrite("[Buffer is widened]");
  return TRUE;
}
