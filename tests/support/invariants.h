// The consistency walk for editor tests: every line list is linked both
// ways, every window's top line, point and marks (and the saved positions
// of undisplayed buffers) are lines of their buffer with offsets in range,
// and every buffer's window count is right. Returns what is wrong, or "".
#pragma once

#include <set>
#include <string>

#include "main.h"

inline std::string check_positions() {
  std::string err;
  auto lines = [&err](const Buffer* bp) {
    std::set<const Line*> in{bp->header};
    const Line* lp = bp->header;
    do {
      if (lp->next->prev != lp) err += std::string(bp->bname) + ": broken links; ";
      if (lp->used < 0 || lp->used > lp->size) err += std::string(bp->bname) + ": bad used; ";
      lp = lp->next;
      in.insert(lp);
    } while (lp != bp->header && in.size() < 10000000);
    return in;
  };
  auto place = [&err](const std::set<const Line*>& in, const Line* lp, int off, bool optional,
                      const std::string& what) {
    if (!lp) {
      if (!optional) err += what + " unset; ";
      return;
    }
    if (!in.count(lp)) err += what + " on a line not in its buffer; ";
    else if (off < 0 || off > lp->used) err += what + " offset out of range; ";
  };
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    auto in = lines(bp);
    int count = 0;
    for (Screen* sp = first_screen; sp; sp = sp->next)
      for (Window* wp = sp->winhead; wp; wp = wp->next) {
        if (wp->buffer != bp) continue;
        ++count;
        std::string w = std::string("window on ") + bp->bname + " in " + sp->name;
        place(in, wp->topline, 0, false, w + " top line");
        place(in, wp->dotline, wp->dotoff, false, w + " point");
        for (int i = 0; i < NMARKS; ++i)
          place(in, wp->markline[i], wp->markoff[i], true, w + " mark " + std::to_string(i));
      }
    if (count != bp->nwindows)
      err += std::string(bp->bname) + ": nwindows " + std::to_string(bp->nwindows) + " but " +
             std::to_string(count) + " windows; ";
    if (bp->nwindows == 0 && bp->active) {
      place(in, bp->dotline, bp->dotoff, false, std::string(bp->bname) + " saved point");
      for (int i = 0; i < NMARKS; ++i)
        place(in, bp->markline[i], bp->markoff[i], true,
              std::string(bp->bname) + " saved mark " + std::to_string(i));
    }
  }
  if (curwp->buffer != curbp) err += "curbp is not curwp's buffer; ";
  if (first_screen->winhead != wheadp) err += "wheadp is not the first screen's window; ";
  return err;
}
