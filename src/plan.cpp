// The redisplay's plans, pure functions of the rows: what a row needs
// sent, whether a window's rows are moved on the terminal, and where a
// region's highlight falls.
#include "plan.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// ---------------------------------------------------------------- a row

// Cells that need not be sent again: the same character in the same
// colours and ink. The look is left out: a change of the highlight widens
// what is sent over both highlighted spans.
[[maybe_unused]] bool samecell(const Cell& a, const Cell& b) {
  return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.ink == b.ink;
}

// The two rows of one terminal row as cells, W bytes of text a cell:
// `want` the virtual row, `was` the physical one. The colours a virtual row
// was last sent in are kept on it, so they are the cells' colours on the
// terminal. Besides whole cells, the questions the plan asks of every
// column are answered here directly from the rows, as the cells would.
template <int W>
struct RowPair {
  const VideoRow* vp;
  const VideoRow* pp;
  const unsigned char* vt;
  const unsigned char* pt;
  const unsigned char* vi;  // the rows' inks; null for a row without any
  const unsigned char* pi;
  bool recolour;  // the row's colours change: no cell is the same
  bool inked;     // either row has inks

  RowPair(const VideoRow* v, const VideoRow* p)
      : vp(v), pp(p), vt(reinterpret_cast<const unsigned char*>(v + 1)),
        pt(reinterpret_cast<const unsigned char*>(p + 1)), vi((v->flags & VR_INK) ? v->ink : nullptr),
        pi((p->flags & VR_INK) ? p->ink : nullptr), recolour(v->want_fg != v->fg || v->want_bg != v->bg),
        inked(vi || pi) {}

  static const unsigned char* at(const unsigned char* t, int c) { return t + static_cast<std::ptrdiff_t>(c) * W; }
  static int inkat(const unsigned char* ink, int c) { return ink ? ink[c] : 0; }
  static int lookof(const VideoRow* row, const unsigned char* ink, int c) {
    return row->hl_left <= c && c < row->hl_right ? LOOK_REVERSE : inkat(ink, c) << LOOK_INKSHIFT;
  }
  Cell want(int c) const {
    return {cellbits<W>(at(vt, c)), iscont<W>(at(vt, c)), lookof(vp, vi, c), vp->want_fg, vp->want_bg, inkat(vi, c)};
  }
  Cell was(int c) const {
    return {cellbits<W>(at(pt, c)), iscont<W>(at(pt, c)), lookof(pp, pi, c), vp->fg, vp->bg, inkat(pi, c)};
  }

  // samecell(want(c), was(c)), read straight from the rows; the glyphs
  // and inks alone while the colours stay.
  bool alike(int c) const {
    return cellbits<W>(at(vt, c)) == cellbits<W>(at(pt, c)) && (!inked || inkat(vi, c) == inkat(pi, c));
  }
  bool same(int c) const {
    const bool s = !recolour && alike(c);
    ORV_ASSERT(s == samecell(want(c), was(c)));
    return s;
  }
  // want(c).look
  int look(int c) const { return inked ? lookof(vp, vi, c) : lookof(vp, nullptr, c); }
  // A cell shown already, out of reverse video before and after (its ink,
  // the same on both rows, needs nothing sent).
  bool unchanged(int c) const {
    return same(c) && !(look(c) & LOOK_REVERSE) &&
           !((inked ? lookof(pp, pi, c) : lookof(pp, nullptr, c)) & LOOK_REVERSE);
  }
  // Cell c can be written in the look `on`: its own, or for a blank out of
  // reverse video any ink, since only its background shows.
  bool fits(int c, int on) const {
    const int l = look(c);
    return l == on || (!l && on && !(on & LOOK_REVERSE) && blank(c));
  }
  // Either row has the right half of a wide character at c.
  bool cont(int c) const { return iscont<W>(at(vt, c)) || iscont<W>(at(pt, c)); }
  bool blank(int c) const { return cellbits<W>(at(vt, c)) == blankbits<W>(); }
  // Every wanted cell in [from, n) in the plain look, and in the default
  // colours unless `anycolour`.
  bool erasable(int from, int n, bool anycolour) const {
    if (vi)
      for (int c = from; c < n; ++c)
        if (vi[c]) return false;
    return !(std::max(from, vp->hl_left) < std::min(n, vp->hl_right)) &&
           (anycolour || (vp->want_fg == 7 && vp->want_bg == 0));
  }
  bool spanchange() const { return vp->hl_left != pp->hl_left || vp->hl_right != pp->hl_right; }
};


// Collects the steps of a plan; cells written one after another are one step.
struct PlanOut {
  RowPlan& plan;
  void write(int c, int e) {
    if (!plan.ops.empty() && plan.ops.back().kind == RO_WRITE && plan.ops.back().b == c) plan.ops.back().b = e;
    else plan.ops.push_back({RO_WRITE, c, e});
  }
  void op(RowOpKind k, int a) { plan.ops.push_back({k, a, 0}); }
};

// The columns [start, end) that hold every difference between the rows: an
// empty span is start n, end 0, so that a highlight change widens it to the
// highlight alone. Never half a wide character, on either row.
template <int W>
void changedspan(const RowPair<W>& r, int n, bool fresh, int& start, int& end) {
  start = 0;
  end = n;
  // New colours change every cell.
  if (!fresh && !r.recolour) {
    while (start < n && r.alike(start)) ++start;
    if (start == n) end = 0;
    else
      while (r.alike(end - 1)) --end;
  }
  if (r.spanchange()) {
    start = std::min({start, r.vp->hl_left, r.pp->hl_left});
    end = std::max({end, r.vp->hl_right, r.pp->hl_right});
  }
  start = std::max(start, 0);
  end = std::min(end, n);
  if (start > 0 && start < n && r.cont(start)) --start;
  if (end > 0 && end < n && r.cont(end)) ++end;
}

// Where the blanks at the end of [start, end) begin when they may be erased
// instead of written, else end: when more than 3 of them would be written,
// everything after them is blank too (a row of unknown contents counts as
// not blank), and none of the erased columns is to be in reverse video (an
// erase does not reliably keep standout). Where an erase leaves the
// terminal's own background, only cells in the default colours are erased.
template <int W>
int erasefrom(const RowPair<W>& r, int n, bool fresh, int start, int end, const PlanTerm& t) {
  if (fresh || !t.eraseeol) return end;
  for (int c = end; c < n; ++c)
    if (!r.blank(c)) return end;
  int s = end;
  while (s > start && r.blank(s - 1)) --s;
  return end - s > 3 && r.erasable(s, n, t.erasecolour) ? s : end;
}

// Write the cells [c, e), switching the look where a cell does not fit it.
template <int W>
void writeruns(const RowPair<W>& r, int c, int e, int& look, PlanOut& out) {
  while (c < e) {
    if (!r.fits(c, look)) {
      look = r.look(c);
      out.op(RO_LOOK, look);
    }
    int x = c + 1;
    while (x < e && r.fits(x, look)) ++x;
    out.write(c, x);
    c = x;
  }
}

// At c begins a run of cells the terminal shows already: jump over it when
// the move is shorter than the run, else write it. Where to go on, or -1
// when the run reaches the end of what is sent and nothing is erased.
template <int W>
int passover(const RowPair<W>& r, int c, int stop, bool erase, int n, const PlanTerm& t, int& look, PlanOut& out) {
  int e = c + 1;
  while (e < stop && r.unchanged(e)) ++e;
  if (e == stop && !erase) return -1;
  // Never onto the right half of a wide character.
  const int to = (e < n && r.cont(e)) ? e - 1 : e;
  const int jump = t.move(t.row, to);
  if (to > c && jump >= 0 && jump < to - c) {
    out.op(RO_JUMP, to);
    return to;
  }
  writeruns(r, c, e, look, out);
  return e;
}

template <int W>
void planrowof(const RowPair<W>& r, int n, bool fresh, const PlanTerm& t, RowPlan& plan) {
  plan.ops.clear();
  plan.erase = false;
  int start;
  int end;
  changedspan(r, n, fresh, start, end);
  plan.send = fresh || start < end;
  plan.start = start;
  plan.stop = start;
  if (!plan.send) return;
  int stop = erasefrom(r, n, fresh, start, end, t);
  const bool erase = stop < end;
  // Cells the terminal already shows may be skipped by a cursor move: not on
  // a row of unknown contents, nor where reverse video was or is to be.
  const bool skippable = !fresh && t.move;
  PlanOut out{plan};
  int look = 0;  // what the terminal is switched to
  int c = start;
  // A colour set stays while the cursor moves; reverse video may not.
  while (c < stop) {
    if (skippable && !(look & LOOK_REVERSE) && r.unchanged(c)) {
      const int next = passover(r, c, stop, erase, n, t, look, out);
      if (next < 0) {
        stop = c;  // the rest is there already
        break;
      }
      c = next;
      continue;
    }
    if (!r.fits(c, look)) {
      look = r.look(c);
      out.op(RO_LOOK, look);
    }
    // The cells written in this look, up to one that could be jumped over.
    int e = c + 1;
    if ((look & LOOK_REVERSE) || !skippable)
      while (e < stop && r.fits(e, look)) ++e;
    else
      while (e < stop && r.fits(e, look) && !r.unchanged(e)) ++e;
    out.write(c, e);
    c = e;
  }
  plan.stop = stop;
  if (erase) {
    if (look) out.op(RO_LOOK, 0);
    look = 0;
    out.op(RO_ERASE, stop);
    plan.erase = true;
  }
  if (look) out.op(RO_LOOK, 0);
}

}  // namespace

void planrow(const VideoRow* vp, const VideoRow* pp, int n, const PlanTerm& t, RowPlan& plan) {
  const bool fresh = pp->flags & VR_NEW;
  if (cellw == 1) planrowof(RowPair<1>(vp, pp), n, fresh, t, plan);
  else planrowof(RowPair<CELLW>(vp, pp), n, fresh, t, plan);
}

// ---------------------------------------------------------------- rows that move

namespace {

// Whether two rows' cells have the same inks.
bool sameinks(const VideoRow* a, const VideoRow* b, int n) {
  const unsigned char* x = (a->flags & VR_INK) ? a->ink : nullptr;
  const unsigned char* y = (b->flags & VR_INK) ? b->ink : nullptr;
  if (!x && !y) return true;
  for (int c = 0; c < n; ++c)
    if ((x ? x[c] : 0) != (y ? y[c] : 0)) return false;
  return true;
}

// What a row shows, for finding rows that moved: its cells, their inks and
// its span.
std::uint64_t rowhash(const VideoRow* vp, int n) {
  std::uint64_t h = 14695981039346656037ULL;
  const auto* t = reinterpret_cast<const unsigned char*>(vp + 1);
  const auto bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw);
  for (std::size_t i = 0; i < bytes; ++i) h = (h ^ t[i]) * 1099511628211ULL;
  if (vp->flags & VR_INK)
    for (int c = 0; c < n; ++c)
      if (vp->ink[c]) h = (h ^ (static_cast<unsigned>(c) << 8 | vp->ink[c])) * 1099511628211ULL;
  h = (h ^ static_cast<unsigned>(vp->hl_left)) * 1099511628211ULL;
  return (h ^ static_cast<unsigned>(vp->hl_right)) * 1099511628211ULL;
}

bool samecells(const unsigned char* a, const unsigned char* b) {
  return cellw == 1 ? *a == *b : std::memcmp(a, b, CELLW) == 0;
}

// About the bytes update_line sends to turn the cells pt into vt on a row:
// a move, the differing span (a byte a cell), its blank end erased.
int rowcost(int row, const unsigned char* vt, const unsigned char* pt, int n, const ScrollTerm& t) {
  auto at = [](const unsigned char* x, int c) { return x + static_cast<std::ptrdiff_t>(c) * cellw; };
  int s = 0;
  while (s < n && samecells(at(vt, s), at(pt, s))) ++s;
  if (s == n) return 0;
  int e = n;
  while (samecells(at(vt, e - 1), at(pt, e - 1))) --e;
  int text = e;
  while (text > s && at(vt, text - 1)[0] == ' ' && (cellw == 1 || at(vt, text - 1)[1] == 0)) --text;
  const int chars = (t.eraseeol && e - text > 3) ? text - s + 3 : e - s;
  return std::max(t.cost(TC_MOVE, row, s), 0) + chars;
}

// What moving rows costs on this terminal, for the rows top..bot of one
// window; -1 where it cannot.
struct ShiftCosts {
  const ScrollTerm& st;
  int top, bot;
  bool lines, region;
  std::vector<int> move;    // to column 0 of row top + i
  std::vector<int> setreg;  // a region from row top + i to bot
  int reset = -1;           // the whole screen as the region again

  ShiftCosts(const ScrollTerm& t, int first, int last) : st(t), top(first), bot(last) {
    lines = t.cost(TC_DELETE, 1, 0) >= 0 && t.cost(TC_INSERT, 1, 0) >= 0;
    region = (reset = t.cost(TC_REGION, 0, t.lastrow)) >= 0 && t.cost(TC_UP, 1, 0) >= 0 &&
             t.cost(TC_DOWN, 1, 0) >= 0;
    for (int r = first; r <= last; ++r) {
      move.push_back(std::max(t.cost(TC_MOVE, r, 0), 0));
      setreg.push_back(region && r < last ? t.cost(TC_REGION, r, last) : -1);
    }
  }
  int moveto(int r) const { return r == st.crow && st.ccol == 0 ? 0 : move[r - top]; }

  // Rows t..bot moved k up (k > 0) or down: the cheaper way, with its cost.
  // `del`, `ins` and `roll` are the costs of the operations for |k| rows.
  std::pair<ScrollWay, int> best(int t, int k, int del, int ins, int roll) const {
    const int m = std::abs(k);
    std::pair<ScrollWay, int> b{SW_NONE, 0};
    if (lines && del >= 0 && ins >= 0)
      b = {SW_LINES, (k > 0 ? moveto(t) + move[bot - m + 1 - top]
                            : moveto(bot - m + 1) + move[t - top]) + del + ins};
    const int reg = setreg[t - top];
    if (region && reg >= 0 && roll >= 0) {
      const int c = reg + move[(k > 0 ? bot : t) - top] + roll + reset;
      if (b.first == SW_NONE || c < b.second) b = {SW_REGION, c};
    }
    return b;
  }
};

// Whether moving rows top..bot can save anything: two rows at least must
// differ, and none may be of unknown contents or of several colours. Rows
// moved in take the background in force, or where the terminal cannot, its
// own: only then right for a coloured window.
bool worthmoving(VideoRow* const* v, VideoRow* const* p, int top, int bot, int n, const ScrollTerm& t) {
  int differ = 0;
  for (int r = top; r <= bot; ++r) {
    const VideoRow* vp = v[r];
    const VideoRow* pp = p[r];
    if (pp->flags & VR_NEW) return false;
    if (vp->fg != v[top]->fg || vp->bg != v[top]->bg || vp->want_fg != vp->fg || vp->want_bg != vp->bg)
      return false;
    if ((vp->flags & VR_CHANGED) &&
        (std::memcmp(vp + 1, pp + 1, static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw)) != 0 ||
         vp->hl_left != pp->hl_left || vp->hl_right != pp->hl_right || !sameinks(vp, pp, n)))
      ++differ;
  }
  return differ >= 2 && (t.erasecolour || (v[top]->fg == 7 && v[top]->bg == 0));
}

// What each row costs to send when nothing moves, over a blank row and over
// some other text; and what each shows, before and after.
struct RowCosts {
  std::vector<std::uint64_t> hv, hp;
  std::vector<int> same, blank, other;
  int nomove = 0;

  RowCosts(VideoRow* const* v, VideoRow* const* p, int top, int rows, int n, const ScrollTerm& t)
      : hv(static_cast<std::size_t>(rows)), hp(hv), same(static_cast<std::size_t>(rows)), blank(same), other(same) {
    std::vector<unsigned char> blanks(static_cast<std::size_t>(n) * static_cast<std::size_t>(cellw), 0);
    for (int c = 0; c < n; ++c) blanks[static_cast<std::size_t>(c) * static_cast<std::size_t>(cellw)] = ' ';
    for (int i = 0; i < rows; ++i) {
      const int r = top + i;
      hv[i] = rowhash(v[r], n);
      hp[i] = rowhash(p[r], n);
      const auto* vt = reinterpret_cast<const unsigned char*>(v[r] + 1);
      same[i] = (v[r]->flags & VR_CHANGED) ? rowcost(r, vt, reinterpret_cast<const unsigned char*>(p[r] + 1), n, t) : 0;
      blank[i] = rowcost(r, vt, blanks.data(), n, t);
      other[i] = blank[i] + 3;
      nomove += same[i];
    }
  }
};

// Try every shift k and every first row t of the rows that move: rows
// t..bot move k up (or down); the rows above t stay; the rows the move
// leaves are blank (the last m when moving up, the first m down). The
// cheapest, when it costs less than sending the rows as they are.
ScrollPlan bestshift(const RowCosts& rc, const ShiftCosts& costs, int top, int rows, const ScrollTerm& t) {
  ScrollPlan plan;
  int bestcost = rc.nomove;
  auto prefix = [rows](auto&& cost, std::vector<int>& sum) {
    sum.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (int i = 0; i < rows; ++i) sum[i + 1] = sum[i] + cost(i);
  };
  std::vector<int> psame, pblank, pmoved;
  prefix([&](int i) { return rc.same[i]; }, psame);
  prefix([&](int i) { return rc.blank[i]; }, pblank);
  for (int k = -(rows - 1); k <= rows - 1; ++k) {
    if (k == 0) continue;
    const int m = std::abs(k);
    const int del = costs.lines ? t.cost(TC_DELETE, m, 0) : -1;
    const int ins = costs.lines ? t.cost(TC_INSERT, m, 0) : -1;
    const int roll = costs.region ? t.cost(k > 0 ? TC_UP : TC_DOWN, m, 0) : -1;
    // The cost of row i when it shows the old row i + k.
    prefix(
        [&](int i) {
          const int j = i + k;
          return j < 0 || j >= rows ? 0 : rc.hv[i] == rc.hp[j] ? 0 : rc.other[i];
        },
        pmoved);
    for (int f = 0; f + m < rows; ++f) {
      const int c = k > 0 ? psame[f] + pmoved[rows - m] - pmoved[f] + pblank[rows] - pblank[rows - m]
                          : psame[f] + pblank[f + m] - pblank[f] + pmoved[rows] - pmoved[f + m];
      if (c >= bestcost) continue;
      const auto [way, cost] = costs.best(top + f, k, del, ins, roll);
      if (way != SW_NONE && c + cost < bestcost) {
        bestcost = c + cost;
        plan = {way, top + f, k};
      }
    }
  }
  return plan;
}

}  // namespace

ScrollPlan planscroll(VideoRow* const* v, VideoRow* const* p, int top, int bot, int n, const ScrollTerm& t) {
  const int rows = bot - top + 1;
  if (rows < 2 || !worthmoving(v, p, top, bot, n, t)) return {};
  const ShiftCosts costs(t, top, bot);
  if (!costs.lines && !costs.region) return {};
  return bestshift(RowCosts(v, p, top, rows, n, t), costs, top, rows, t);
}

// ---------------------------------------------------------------- the highlight

bool planhilite(long r1, long c1, long r2, long c2, int rows, const std::function<long(int)>& width,
                std::vector<HiliteSpan>& spans) {
  spans.clear();
  if ((r1 < 0 && r2 < 0) || (r1 >= rows && r2 >= rows)) return false;
  if (r1 > r2 || (r1 == r2 && c1 > c2)) {
    std::swap(r1, r2);
    std::swap(c1, c2);
  }
  for (int i = 0; i < rows; ++i) {
    if (i < r1 || i > r2) spans.push_back({HL_NONE_LEFT, HL_NONE_RIGHT});
    else spans.push_back({i == r1 ? c1 : 0, i == r2 ? c2 : width(i)});
  }
  return true;
}
