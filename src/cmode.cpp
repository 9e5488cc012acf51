// C-mode aids and fence matching. The scans read a line end as CR, so it
// never counts as a fence, and know nothing of strings or comments: every
// fence character counts.
#include "cmode.h"

#include <string>

#include "basic.h"
#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "search.h"

namespace {

constexpr int CR = '\r';

// The most blanks a new line takes over from the line above.
constexpr int MAXINDENT = 127;

bool isspacetab(int c) { return c == ' ' || c == '\t'; }

// The character at the point; a line end reads as CR.
int dotchar() {
  const Line* lp = curwp->dotline;
  return curwp->dotoff == llength(lp) ? CR : lgetc(lp, curwp->dotoff);
}

// The other half of a fence pair, or 0.
int partner(int c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default:  return 0;
  }
}

bool isclosing(int c) { return c == ')' || c == ']' || c == '}'; }

// Only spaces and tabs stand before the point on its line.
bool blankbefore() {
  const Line* lp = curwp->dotline;
  for (int i = 0; i < curwp->dotoff; i = nextoff(lp, i))
    if (!isspacetab(lgetc(lp, i))) return false;
  return true;
}

// Move the point one character at a time in `dir`, reading the character
// it lands on: `fence` adds one to a depth that starts at 1, its partner
// takes one away. TRUE with the point on the character that brings the
// depth to 0; FALSE at the buffer's boundary or once the point has reached
// the line `limit`; ABORT when the work is asked to stop. The point stays
// where the walk ended.
int fencewalk(int fence, int dir, const Line* limit) {
  const int other = partner(fence);
  long depth = 1;
  for (;;) {
    if (boundry(curwp->dotline, curwp->dotoff, dir)) return FALSE;
    (void)(dir == DIR_FORWARD ? forwchar(FALSE, 1) : backchar(FALSE, 1));
    if (interrupted()) return ABORT;
    const int c = dotchar();
    if (c == fence) ++depth;
    else if (c == other && --depth == 0) return TRUE;
    if (curwp->dotline == limit) return FALSE;
  }
}

// The point as it was before a scan moved it.
struct Spot {
  Line* line;
  int off;
  void restore() const {
    curwp->dotline = line;
    curwp->dotoff = off;
  }
};

Spot here() { return {curwp->dotline, curwp->dotoff}; }

}  // namespace

int cinsert() {
  while (curwp->dotoff > 0 &&
         isspacetab(lgetc(curwp->dotline, prevoff(curwp->dotline, curwp->dotoff))))
    if (int status = backdel(FALSE, 1); status != TRUE) return status;
  const bool brace =
      curwp->dotoff > 0 && lgetc(curwp->dotline, prevoff(curwp->dotline, curwp->dotoff)) == '{';
  if (lnewline() != TRUE) return FALSE;
  // Breaking a line in its middle indents nothing.
  if (llength(curwp->dotline) != 0) return TRUE;

  const Line* lp = lback(curwp->dotline);
  while (lp != curbp->header && llength(lp) == 0) lp = lback(lp);
  std::string blanks;
  if (lp != curbp->header)
    for (int i = 0; i < llength(lp) && isspacetab(lgetc(lp, i)) && blanks.size() < MAXINDENT;
         i = nextoff(lp, i))
      blanks += static_cast<char>(lgetc(lp, i));
  if (int status = linstr(blanks.c_str()); status != TRUE) return status;
  if (brace) return tab(FALSE, 1);
  return TRUE;
}

int insbrace(int n, int c) {
  if (!blankbefore()) return linsert(n, c);
  if (!isclosing(c)) return FALSE;

  const Spot start = here();
  int target = -1;  // the column of the partner line's first non-blank
  if (fencewalk(c, DIR_REVERSE, nullptr) == TRUE) target = getccol(TRUE);
  start.restore();

  for (int col; target >= 0 && (col = getccol(FALSE)) != target;) {
    int status;
    if (col < target) status = target - col >= tabsize ? linsert(1, '\t') : linsert(target - col, ' ');
    else status = backdel(FALSE, 1);  // a tab may overshoot; spaces fill up again
    if (status != TRUE) return status;
  }
  return linsert(n, c);
}

int inspound(int n) {
  if (curwp->dotoff > 0 && blankbefore())
    if (int status = ldelete(-static_cast<long>(curwp->dotoff), FALSE); status != TRUE)
      return status;
  return linsert(n, '#');
}

int cinschar(int c, std::string_view text, int n) {
  int status;
  if (c == '}') status = insbrace(n, c);
  else if (c == '#') status = inspound(n);
  else status = linsrun(text.data(), static_cast<int>(text.size()), n);
  if (c == ')' || c == ']' || c == '}') fmatch(c);
  return status;
}

int fmatch(int c) {
  update(FALSE);
  const Spot start = here();
  // Only what the window shows is searched, from its top line down.
  const Line* limit = lback(curwp->topline);
  if (backchar(FALSE, 1) == TRUE && curwp->dotline != limit &&
      fencewalk(c, DIR_REVERSE, limit) == TRUE) {
    for (int i = 0; i < term.pause; ++i) {
      update(FALSE);
      // Playback types no keys that could end the rest.
      if (kbdmode == PLAY || term.wait(FLASH_STEP_MS)) break;
    }
  }
  start.restore();
  return TRUE;
}

int getfence(int, int) {
  const int c = dotchar();
  if (!partner(c)) {
    term.beep();
    return FALSE;
  }
  const Spot start = here();
  const int status = fencewalk(c, isclosing(c) ? DIR_REVERSE : DIR_FORWARD, nullptr);
  if (status == TRUE) {
    curwp->flags |= WF_MOVE;
    return TRUE;
  }
  start.restore();
  if (status == ABORT) {
    mlwrite("[Aborted]");
    return ABORT;
  }
  term.beep();
  return FALSE;
}
