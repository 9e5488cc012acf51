// Checkpoints of the column along long lines; see colmap.h.
#include "colmap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "char.h"
#include "display.h"

namespace {

constexpr int LONGLINE = 1 << 16;  // shorter lines keep no checkpoints
constexpr int STEP = 1 << 16;      // bytes from one checkpoint to the next
constexpr int KEPT = 4;            // lines that keep checkpoints at a time
// The bytes after a character start that its column can depend on: the
// character step looks at the code point after a character to see where it
// ends (up to 4 bytes). A change this close after a checkpoint takes it.
constexpr int SETTLED = 8;
// Bytes of a run of printable ASCII crossed between two asks of stop(); a
// run costs stop() an eighth of a step a byte, as it is crossed that much
// faster than characters are stepped over one by one.
constexpr int RUNLOOK = 256;
long runwork(int k) { return 1 + k / 8; }
constexpr int COLMAX = INT32_MAX - 1024;  // as the column walk caps it

struct Point {
  int32_t off;  // a character start
  int32_t col;  // its column
};

struct Map {
  const Line* lp = nullptr;  // the line; null: the slot is free
  int tab = 0;               // tabsize the columns are for
  int utf8 = 0;              // utf8mode likewise
  int high = 0;              // disphigh likewise
  long long used = 0;        // when last asked, for taking the oldest slot
  std::vector<Point> pts;    // ascending, each about STEP after the one before
};

std::array<Map, KEPT> maps;
long long asked = 0;  // questions so far
int held = 0;         // slots in use: an edit of a line when none is costs one test

Map* mapof(const Line* lp) {
  if (!held || !lp) return nullptr;
  for (Map& m : maps)
    if (m.lp == lp) return &m;
  return nullptr;
}

void release(Map& m) {
  m.lp = nullptr;
  m.pts.clear();
  --held;
}

// The checkpoints of a long line, fit for the present width rule; null for
// a line too short to need them.
Map* mapfor(const Line* lp) {
  Map* m = mapof(lp);
  if (!m) {
    if (llength(lp) < LONGLINE) return nullptr;
    m = &maps[0];
    for (Map& k : maps) {
      if (!k.lp) {
        m = &k;
        break;
      }
      if (k.used < m->used) m = &k;
    }
    if (m->lp) release(*m);
    m->lp = lp;
    ++held;
  }
  if (m->tab != tabsize || m->utf8 != utf8mode || m->high != disphigh) {
    m->pts.clear();
    m->tab = tabsize;
    m->utf8 = utf8mode;
    m->high = disphigh;
  }
  m->used = ++asked;
  return m;
}

// Keep only the checkpoints a change at off leaves as they were.
void cut(Map& m, int off) {
  auto it = std::lower_bound(m.pts.begin(), m.pts.end(), off, [](const Point& p, int o) {
    return static_cast<long long>(p.off) + SETTLED <= o;
  });
  m.pts.erase(it, m.pts.end());
}

bool plainbyte(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// The end of the run of printable ASCII bytes from i, looked for up to end.
int plainend(const unsigned char* t, int i, int end) {
  constexpr uint64_t ONES = ~uint64_t{0} / 255;
  constexpr uint64_t HIGH = ONES * 0x80;
  // Eight bytes at a time: whether one is below 0x20 or above 0x7e.
  while (i + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, t + i, 8);
    const uint64_t low = (w - ONES * 0x20) & ~w & HIGH;
    const uint64_t over = ((w + ONES * (0x7f - 0x7e)) | w) & HIGH;
    if (low | over) break;
    i += 8;
  }
  while (i < end && plainbyte(t[i])) ++i;
  return i;
}

// A walk along a line from a character start, keeping checkpoints when it
// goes past the last one kept.
struct Walk {
  const Line* lp;
  const unsigned char* t;
  int n;          // the line's length
  int i = 0;      // a character start
  int col = 0;    // its column
  Map* m;         // the line's checkpoints, or null
  int due;        // where the next checkpoint is due; INT_MAX: none to keep

  Walk(const Line* l, Map* map, int upto, int upcol) : lp(l), t(ltext(l)), n(llength(l)), m(map) {
    // The walk starts at the last checkpoint before where it is going: at
    // the last one kept, it keeps more.
    const Point* from = nullptr;
    if (m && !m->pts.empty()) {
      auto it = upto >= 0 ? std::upper_bound(m->pts.begin(), m->pts.end(), upto,
                                             [](int o, const Point& p) { return o < p.off; })
                          : std::upper_bound(m->pts.begin(), m->pts.end(), upcol,
                                             [](int c, const Point& p) { return c < p.col; });
      if (it != m->pts.begin()) from = &*(it - 1);
    }
    if (from) {
      i = from->off;
      col = from->col;
    }
    const bool last = m && (m->pts.empty() ? !from : from == &m->pts.back());
    due = last ? (from ? from->off : 0) + STEP : INT_MAX;
  }

  void keep() {
    if (i < due) return;
    m->pts.push_back({i, col});
    due = i + STEP;
  }

  // The bytes from i up to end, at most, that are each a character of one
  // column: printable ASCII not followed by a byte that could join it.
  int plainrun(int end) {
    end = static_cast<int>(std::min({static_cast<long long>(end), static_cast<long long>(due),
                                     static_cast<long long>(i) + RUNLOOK}));
    int r = plainend(t, i, static_cast<int>(std::min(static_cast<long long>(end) + 1, static_cast<long long>(n))));
    if (r > end) return end - i;
    if (utf8mode && r < n && t[r] >= 0x80 && r > i) --r;
    return r - i;
  }

  // One character on, the slow way.
  void step() {
    col = linecol(lp, i, col);
    i = nextoff(lp, i);
  }
};

}  // namespace

int colof(const Line* lp, int off, bool (*stop)(long)) {
  Walk w(lp, mapfor(lp), off, 0);
  long work = 1;
  while (w.i < off && w.i < w.n && w.col <= COLMAX) {
    if (stop && stop(work)) return -1;
    if (const int k = w.plainrun(off)) {
      w.i += k;
      w.col += k;
      work = runwork(k);
    } else {
      w.step();
      work = 1;
    }
    w.keep();
  }
  return w.col;
}

int colreach(const Line* lp, int col, int* start, bool (*stop)(long)) {
  Walk w(lp, mapfor(lp), -1, col);
  long work = 1;
  // Every character passed ends at or before col.
  while (w.i < w.n && w.col <= COLMAX) {
    if (stop && stop(work)) return -1;
    work = 1;
    if (const int k = w.plainrun(w.n)) {
      work = runwork(k);
      // Each byte of the run ends a column further on.
      if (static_cast<long long>(w.col) + k > col) {
        w.i += col - w.col;
        w.col = col;
        break;
      }
      w.i += k;
      w.col += k;
    } else {
      const int next = linecol(lp, w.i, w.col);
      if (next > col) break;
      w.col = next;
      w.i = nextoff(lp, w.i);
    }
    w.keep();
  }
  *start = w.col;
  return std::min(w.i, w.n);
}

void colchanged(const Line* lp, int off) {
  if (Map* m = mapof(lp)) cut(*m, off);
}

void colmoved(const Line* lp, const Line* to, int keep) {
  if (!held || !lp) return;
  if (lp == to) {
    colchanged(lp, keep);
    return;
  }
  if (Map* old = to ? mapof(to) : nullptr) release(*old);
  Map* m = mapof(lp);
  if (!m) return;
  if (!to) {
    release(*m);
    return;
  }
  m->lp = to;
  cut(*m, keep);
}

int colcheckpoints(const Line* lp) {
  const Map* m = mapof(lp);
  return m ? static_cast<int>(m->pts.size()) : 0;
}
