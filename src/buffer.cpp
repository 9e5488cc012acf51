// Buffers: the list in name order, finding and creating, clearing,
// deleting, switching the current window, and the buffer list.
#include "buffer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bind.h"
#include "char.h"
#include "crypt.h"
#include "display.h"
#include "edconfig.h"
#include "exec.h"
#include "file.h"
#include "input.h"
#include "journal.h"
#include "lexer.h"
#include "line.h"
#include "macro.h"
#include "main.h"
#include "undo.h"
#include "window.h"

namespace {

// Free a chain of lines cut off by narrowing; it ends in a null next.
void freechain(Line* lp) {
  while (lp) {
    Line* next = lforw(lp);
    lrelease(lp);
    lp = next;
  }
}

// The mode letters of a mode word, '.' for each mode that is off.
std::string modeletters(int modes) {
  std::string s;
  for (int i = 0; i < NUMMODES; ++i) s += (modes & (1 << i)) ? modecode[i] : '.';
  return s;
}

// Characters of the buffer, each line end counting one.
long buffersize(const Buffer* bp) {
  long size = 0;
  for (const Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp))
    size += lspan(lp);
  return size;
}

// The buffer name offered by the buffer prompts.
const char* defbname() {
  const Buffer* bp = getdefb();
  return bp ? bp->bname : "main";
}

}  // namespace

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
  lsetforw(lp, lp);
  lsetback(lp, lp);
  bytecopy(bp->bname, bname, NBUFN - 1);
  return bp;
}

int bclear(Buffer* bp) {
  if (executing(bp)) return FALSE;
  if (!(bp->flags & BF_INVISIBLE) && (bp->flags & BF_CHANGED)) {
    int s = mlyesno("Discard changes");
    if (s != TRUE) return s;
  }
  bp->flags &= ~BF_CHANGED;
  // The text goes, and with it the history of how it came to be and the
  // journal of its unsaved changes.
  undo_clear(bp);
  journal_forget(bp);
  Line* lp;
  {
    UndoPause quiet;
    while ((lp = lforw(bp->header)) != bp->header) lfree(lp);
  }
  // Text hidden by narrowing goes with the rest: nothing else frees it.
  freechain(bp->hidtop);
  freechain(bp->hidbot);
  bp->hidtop = bp->hidbot = nullptr;
  bp->flags &= ~BF_NARROWED;
  bp->dotline = bp->header;
  bp->dotoff = 0;
  for (int i = 0; i < NMARKS; ++i) {
    bp->markline[i] = nullptr;
    bp->markoff[i] = 0;
  }
  bp->firstcol = 0;
  return TRUE;
}

int zotbuf(Buffer* bp) {
  if (bp->nwindows > 0) return mlfail("Buffer is being displayed");
  if (bp->nexec > 0) return mlfail("%%Can not kill an executing buffer");
  int s = bclear(bp);
  if (s != TRUE) return s;
  // No key or hook may run a freed buffer, nor lines be stored into it.
  unbindbuf(bp);
  if (bp == bstore) {
    mstore = FALSE;
    bstore = nullptr;
  }
  lrelease(bp->header);
  lexforget(bp);
  ecforget(bp);
  wipekey(bp);
  if (bheadp == bp) {
    bheadp = bp->next;
  } else {
    Buffer* pb = bheadp;
    while (pb->next != bp) pb = pb->next;
    pb->next = bp->next;
  }
  std::free(bp);
  return TRUE;
}

int anycb() {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    if (!(bp->flags & BF_INVISIBLE) && (bp->flags & BF_CHANGED)) return TRUE;
  return FALSE;
}

Buffer* getdefb() {
  Buffer* bp = curbp->next ? curbp->next : bheadp;
  for (; bp != curbp; bp = bp->next ? bp->next : bheadp)
    if (!(bp->flags & BF_INVISIBLE)) return bp;
  return nullptr;
}

int swbuffer(Buffer* bp) {
  execkey(&exbhook, FALSE, 1);
  if (--curbp->nwindows == 0) savewindpos(curwp, curbp);
  curbp = bp;
  if (bp->active != TRUE) {
    bool reached = false;
    readin(bp->fname, !(bp->modes & MD_VIEW), &reached);
    bp->dotline = lforw(bp->header);
    bp->dotoff = 0;
    // A read that failed or was refused is tried again on the next show,
    // instead of passing off an empty buffer as the file.
    if (reached) bp->active = TRUE;
  } else {
    disknotice(bp);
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
    if (found) copypos(curwp, found);
  } else {
    copypos(curwp, bp);
  }
  eccurrent();
  execkey(&bufhook, FALSE, 1);
  return TRUE;
}

void flong_asc(char* buf, int width, long num) {
  if (num < 0) num = 0;
  buf[width] = 0;
  int i = width - 1;
  do {
    buf[i--] = static_cast<char>('0' + num % 10);
    num /= 10;
  } while (num != 0 && i >= 0);
  while (i >= 0) buf[i--] = ' ';
}

int makelist(int iflag) {
  blistp->flags &= ~BF_CHANGED;
  int s = bclear(blistp);
  if (s != TRUE) return s;
  blistp->fname[0] = 0;
  if (addline(blistp, "ACTN   Modes        Size Buffer         File") != TRUE ||
      addline(blistp, "---- ----------  ------- -------------- ----") != TRUE)
    return FALSE;
  std::string global = "     " + modeletters(gmode) + "         Global Modes";
  if (addline(blistp, global.c_str()) != TRUE) return FALSE;

  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    if ((bp->flags & BF_INVISIBLE) && !iflag) continue;
    std::string line;
    line += bp->active == TRUE ? '@' : ' ';
    line += (bp->flags & BF_CHANGED) ? '*' : ' ';
    line += (bp->flags & BF_TRUNCATED) ? '#' : ' ';
    line += (bp->flags & BF_NARROWED) ? '<' : ' ';
    line += ' ';
    line += modeletters(bp->modes);
    line += ' ';
    // A size too wide for its column widens the line instead of running
    // into the name.
    long size = buffersize(bp);
    int width = 7;
    for (long v = size; v >= 10000000; v /= 10) ++width;
    char num[24];
    flong_asc(num, width, size);
    line += num;
    line += ' ';
    line += bp->bname;
    line += ' ';
    if (bp->fname[0]) {
      // The file names line up on the screen: in UTF-8 a name's bytes are
      // not its columns.
      const std::size_t used =
          utf8mode ? static_cast<std::size_t>(strwidth(line.data(), static_cast<int>(line.size()))) : line.size();
      if (used < 40) line.append(40 - used, ' ');
      line += bp->fname;
    }
    if (addline(blistp, line.c_str()) != TRUE) return FALSE;
  }
  return TRUE;
}

// ---------------------------------------------------------------- commands

int usebuffer(int f, int) {
  Buffer* bp = getcbuf("Use buffer", defbname(), TRUE);
  if (!bp) return ABORT;
  if (f) bp->flags |= BF_INVISIBLE;
  return swbuffer(bp);
}

int nextbuffer(int f, int n) {
  if (!f) n = 1;
  if (n <= 0) return FALSE;
  // The switches go round the visible buffers: a huge count need not be
  // walked out in full to end on the same buffer.
  int nvisible = 0;
  for (const Buffer* bp = bheadp; bp; bp = bp->next)
    if (!(bp->flags & BF_INVISIBLE)) ++nvisible;
  if (nvisible > 0 && n > nvisible) n = (n - 1) % nvisible + 1;
  int status = TRUE;
  while (n-- > 0) {
    Buffer* bp = getdefb();
    if (!bp) return FALSE;
    status = swbuffer(bp);
    if (status != TRUE) break;
  }
  return status;
}

int killbuffer(int, int) {
  Buffer* bp = getcbuf("Kill buffer", defbname(), TRUE);
  if (!bp) return ABORT;
  return zotbuf(bp);
}

int namebuffer(int, int) {
  // One byte beyond the field, so that a longer name is seen and refused.
  char bufn[NBUFN + 1];
  for (;;) {
    if (mlreply("Change buffer name to: ", bufn, NBUFN + 1) != TRUE) return FALSE;
    // A command line gives an empty name where it has run out of tokens.
    if (!bufn[0]) return FALSE;
    if (std::strlen(bufn) >= static_cast<std::size_t>(NBUFN)) {
      return mlfail("%%Buffer name too long");
    }
    const Buffer* other = bfind(bufn, FALSE, 0);
    if (!other || other == curbp) break;
    // Asking again would only read the line's next token.
    if (clexec) return mlfail("[Buffer name in use]");
  }
  bytecopy(curbp->bname, bufn, NBUFN - 1);
  upmode();
  mlerase();
  return TRUE;
}

int popbuffer(int f, int) {
  Buffer* bp = getcbuf("Pop buffer", defbname(), TRUE);
  if (!bp) return ABORT;
  if (f) bp->flags |= BF_INVISIBLE;
  return pop(bp);
}

int listbuffers(int f, int) {
  int s = makelist(f);
  if (s != TRUE) return s;
  return wpopup(blistp);
}

int unmark(int, int) {
  curbp->flags &= ~BF_CHANGED;
  upmode();
  return TRUE;
}
