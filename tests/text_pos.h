// Positions in the current buffer as character indices of Editor::text(),
// each line break counting one, so that tests can name places in a string.
#pragma once

#include <string>

#include "main.h"

namespace textpos {

inline long index_of(const Line* lp, int off) {
  long n = 0;
  for (const Line* l = lforw(curbp->header); l != lp; l = lforw(l)) {
    if (l == curbp->header) return -1;
    n += llength(l) + 1;
  }
  return n + off;
}

inline long point() { return index_of(curwp->dotline, curwp->dotoff); }

inline void set_point(long pos) {
  Line* lp = lforw(curbp->header);
  while (lp != curbp->header && pos > llength(lp)) {
    pos -= llength(lp) + 1;
    lp = lforw(lp);
  }
  curwp->dotline = lp;
  curwp->dotoff = lp == curbp->header ? 0 : static_cast<int>(pos);
}

// Text with a '|' where the point goes: the text without it, and the index.
inline std::pair<std::string, long> split_point(std::string s) {
  auto bar = s.find('|');
  if (bar == std::string::npos) return {s, 0};
  s.erase(bar, 1);
  return {s, static_cast<long>(bar)};
}

}  // namespace textpos
