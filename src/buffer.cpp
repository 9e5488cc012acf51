// Buffers: the list in name order, finding and creating, clearing,
// deleting, switching the current window, and the buffer list.
#include "buffer.h"

#include <cstdlib>
#include <cstring>

#include "bind.h"
#include "display.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "window.h"

Buffer* bfind(const char* bname, int cflag, int bflag) {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    if (std::strcmp(bname, bp->bname) == 0) return bp;
  if (!cflag) return nullptr;
  if (std::strlen(bname) >= static_cast<std::size_t>(NBUFN)) {
    mlwrite("%%Buffer name too long");
    return nullptr;
  }
  auto* bp = static_cast<Buffer*>(std::calloc(1, sizeof(Buffer)));
  if (!bp) return nullptr;
  Line* lp = lalloc(0);
  if (!lp) {
    std::free(bp);
    return nullptr;
  }
  if (!bheadp || std::strcmp(bheadp->bname, bname) > 0) {
    bp->next = bheadp;
    bheadp = bp;
  } else {
    Buffer* sb = bheadp;
    while (sb->next && std::strcmp(sb->next->bname, bname) <= 0) sb = sb->next;
    bp->next = sb->next;
    sb->next = bp;
  }
  bp->active = TRUE;
  bp->dotline = lp;
  bp->dotoff = 0;
  bp->flags = bflag;
  bp->modes = gmode;
  bp->header = lp;
  lp->next = lp->prev = lp;
  bytecopy(bp->bname, bname, NBUFN - 1);
  return bp;
}

int bclear(Buffer* bp) {
  if (!(bp->flags & BF_INVISIBLE) && (bp->flags & BF_CHANGED)) {
    int s = mlyesno("Discard changes");
    if (s != TRUE) return s;
  }
  bp->flags &= ~BF_CHANGED;
  // lfree works on the current buffer's windows; make it this one for now.
  Buffer* saved = curbp;
  curbp = bp;
  Line* lp;
  while ((lp = lforw(bp->header)) != bp->header) lfree(lp);
  curbp = saved;
  bp->dotline = bp->header;
  bp->dotoff = 0;
  for (int i = 0; i < NMARKS; ++i) {
    bp->markline[i] = nullptr;
    bp->markoff[i] = 0;
  }
  bp->firstcol = 0;
  return TRUE;
}

int anycb() {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    if (!(bp->flags & BF_INVISIBLE) && (bp->flags & BF_CHANGED)) return TRUE;
  return FALSE;
}

int swbuffer(Buffer* bp) {
  execkey(&exbhook, FALSE, 1);
  if (--curbp->nwindows == 0) savewindpos(curwp, curbp);
  curbp = bp;
  if (bp->active != TRUE) {
    bp->dotline = lforw(bp->header);
    bp->dotoff = 0;
    bp->active = TRUE;
  }
  curwp->buffer = bp;
  curwp->topline = bp->header;
  curwp->flags |= WF_FORCE | WF_HARD | WF_MODE;
  if (bp->nwindows++ > 0) {
    const Window* found = nullptr;
    for (Screen* sp = first_screen; sp; sp = sp->next)
      for (Window* wp = sp->winhead; wp; wp = wp->next)
        if (wp != curwp && wp->buffer == bp) {
          found = wp;
          break;
        }
    if (found) {
      curwp->dotline = found->dotline;
      curwp->dotoff = found->dotoff;
      for (int i = 0; i < NMARKS; ++i) {
        curwp->markline[i] = found->markline[i];
        curwp->markoff[i] = found->markoff[i];
      }
      curwp->firstcol = found->firstcol;
    }
  } else {
    curwp->dotline = bp->dotline;
    curwp->dotoff = bp->dotoff;
    for (int i = 0; i < NMARKS; ++i) {
      curwp->markline[i] = bp->markline[i];
      curwp->markoff[i] = bp->markoff[i];
    }
    curwp->firstcol = bp->firstcol;
  }
  execkey(&bufhook, FALSE, 1);
  return TRUE;
}
