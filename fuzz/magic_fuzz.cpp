// Search patterns: a pattern and a text from the input, searched forward or
// backward from a point with a count, in a MAGIC buffer or a plain one.
// What the editor finds (status, point, match, groups) must be what a
// plain matcher of the same rules finds over the text as one string, the
// line breaks in it as CR and the last line's break included. The plain
// matcher compiles the pattern itself and backtracks the same greedy way,
// so the two take the same work; an input it gives up on as too long is
// not searched by the editor either. In UTF-8 mode both take characters
// whole. With a budget the abort key arrives after that many looks at the
// keyboard: the search then stops with ABORT, the point where it was.
//
// Input: a flags byte (1: reverse; 2: MD_EXACT; 4: not MAGIC; the next two
// bits: the count less one; 32: UTF-8 mode), a budget byte (0: none), the
// point's line and offset, the pattern (a piece of up to 127 bytes, cut at
// a NUL), then the text ('\r' between lines).
#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include "char.h"
#include "fuzz.h"
#include "main.h"
#include "search.h"

namespace {

// ---------------------------------------------------------------- the plain matcher

enum Kind { CHAR, ANY, CLASS, NCLASS, BOL, EOL, GBEGIN, GEND };
enum Rep { ONCE, STAR, PLUS, OPTIONAL };

struct Elem {
  Kind kind;
  Rep rep = ONCE;
  int c = 0;  // CHAR: the character; groups: the number
  std::bitset<256> set;                     // classes: members 1 to 127
  std::vector<std::pair<int, int>> ranges;  // and in UTF-8 mode wider ones
};

struct Compiled {
  bool ok = true;
  bool magical = false;
  int groups = 0;
  std::vector<Elem> elems;
};

// The character of the pattern or text at s[i]: a byte, or in UTF-8 mode a
// whole character (an invalid byte a character of its own).
int charat(const std::string& s, std::size_t i, int* len) {
  return decodech(reinterpret_cast<const unsigned char*>(s.data()) + i, static_cast<int>(s.size() - i), len);
}

// A class from the '[' at p[i]; i ends on the ']'. False when it is bad.
bool makeclass(const std::string& p, std::size_t& i, Elem& e) {
  std::size_t j = i + 1;
  e.kind = CLASS;
  if (j < p.size() && p[j] == '^') {
    e.kind = NCLASS;
    ++j;
  }
  if (j < p.size() && p[j] == ']') return false;
  int prev = -1;
  auto add = [&e](int lo, int hi) {
    for (int x = std::max(lo, 1); x <= hi && x <= 127; ++x) e.set.set(static_cast<std::size_t>(x));
    if (utf8mode && hi >= 0x80) e.ranges.emplace_back(lo, hi);
  };
  while (j < p.size() && p[j] != ']') {
    int len;
    int c = charat(p, j, &len);
    if (c == '\\') {
      if (j + 1 >= p.size()) return false;
      c = charat(p, ++j, &len);
    } else if (c == '-' && prev >= 0 && j + 1 < p.size() && p[j + 1] != ']') {
      int hlen;
      const int hi = charat(p, j + 1, &hlen);
      if (hi >= prev) {
        add(prev, hi);
        prev = hi;
        j += 1 + static_cast<std::size_t>(hlen);
        continue;
      }
    }
    add(c, c);
    prev = c;
    j += static_cast<std::size_t>(len);
  }
  if (j >= p.size()) return false;
  i = j;
  return true;
}

Compiled compile(const std::string& p, bool magic) {
  Compiled out;
  if (!magic) {
    for (char c : p) out.elems.push_back({CHAR, ONCE, static_cast<unsigned char>(c), {}, {}});
    return out;
  }
  bool canrepeat = false;
  std::vector<int> open;
  for (std::size_t i = 0; i < p.size(); ++i) {
    int len;
    const int c = charat(p, i, &len);
    Elem e{CHAR, ONCE, c, {}, {}};
    if (c == '^' && i == 0) {
      out.magical = true;
      out.elems.push_back({BOL, ONCE, 0, {}, {}});
      continue;
    }
    if (c == '$' && i == p.size() - 1) {
      out.magical = true;
      out.elems.push_back({EOL, ONCE, 0, {}, {}});
      continue;
    }
    if (c == '.') {
      out.magical = canrepeat = true;
      out.elems.push_back({ANY, ONCE, 0, {}, {}});
      continue;
    }
    if (c == '[') {
      out.magical = canrepeat = true;
      if (!makeclass(p, i, e)) {
        out.ok = false;
        return out;
      }
      out.elems.push_back(e);
      continue;
    }
    if ((c == '*' || c == '+' || c == '?') && canrepeat) {
      out.elems.back().rep = c == '*' ? STAR : c == '+' ? PLUS : OPTIONAL;
      out.magical = true;
      canrepeat = false;
      continue;
    }
    if (c == '\\') {
      out.magical = true;
      if (i + 1 < p.size()) {
        const int d = charat(p, ++i, &len);
        if (d == '(') {
          if (out.groups >= NGROUPS - 1) {
            out.ok = false;
            return out;
          }
          open.push_back(++out.groups);
          out.elems.push_back({GBEGIN, ONCE, out.groups, {}, {}});
          canrepeat = false;
          continue;
        }
        if (d == ')' && !open.empty()) {
          out.elems.push_back({GEND, ONCE, open.back(), {}, {}});
          open.pop_back();
          canrepeat = false;
          continue;
        }
        e.c = d;
      }
    }
    out.elems.push_back(e);
    canrepeat = true;
    i += static_cast<std::size_t>(len) - 1;
  }
  if (!open.empty()) out.ok = false;
  return out;
}

int foldch(int c) { return c <= 0xff && is_lower(c) ? chcase(c) : c; }

// The buffer as one string, and where its characters start: each byte
// outside UTF-8 mode; in it, the first byte of each valid sequence and each
// byte of no valid one. A line break is a character.
struct Text {
  const std::string& t;
  long n;
  std::vector<long> len;   // at a character's start: its bytes; else 0
  std::vector<long> prev;  // at a character's start: the start before it

  explicit Text(const std::string& s) : t(s), n(static_cast<long>(s.size())), len(s.size() + 1), prev(s.size() + 1) {
    long last = -1;
    for (long p = 0; p < n;) {
      int l = 1;
      if (t[static_cast<std::size_t>(p)] != '\r') charat(t, static_cast<std::size_t>(p), &l);
      len[static_cast<std::size_t>(p)] = l;
      prev[static_cast<std::size_t>(p)] = last;
      last = p;
      p += l;
    }
    prev[static_cast<std::size_t>(n)] = last;
  }
  bool start(long p) const { return p == n || len[static_cast<std::size_t>(p)] > 0; }
  int at(long p) const {
    int l;
    return t[static_cast<std::size_t>(p)] == '\r' ? '\r' : charat(t, static_cast<std::size_t>(p), &l);
  }
};

struct Matcher {
  const Text& x;
  bool reverse;
  bool exact;
  bool bytes;                      // the literal scanner: a byte at a time
  const std::vector<Elem>& elems;  // in the order of the search
  long steps = 0;
  long limit;
  long gat[NGROUPS][2] = {};  // where each group's marks were passed

  bool over() { return ++steps > limit; }

  bool member(const Elem& e, int b) const {
    if (b >= 0 && b <= 255 && e.set[static_cast<std::size_t>(b)]) return true;
    for (const auto& [lo, hi] : e.ranges)
      if (b >= lo && b <= hi) return true;
    return false;
  }

  bool accepts(const Elem& e, int b) const {
    switch (e.kind) {
      case CHAR:
        return exact ? b == e.c : foldch(b) == foldch(e.c);
      case ANY:
        return b != '\r';
      case CLASS:
      case NCLASS: {
        const bool in = member(e, b) || (!exact && b <= 0xff && isletter(b) && e.set[static_cast<std::size_t>(chcase(b))]);
        return (e.kind == CLASS) == in;
      }
      default:
        return false;
    }
  }

  // Read one character at p in the search direction, if the buffer has one.
  bool read(long& p, int& b) const {
    if (reverse ? p <= 0 : p >= x.n) return false;
    if (bytes) {
      b = static_cast<unsigned char>(x.t[static_cast<std::size_t>(reverse ? p - 1 : p)]);
      p += reverse ? -1 : 1;
      return true;
    }
    fuzz::expect(x.start(p), "the plain matcher left a character's start");
    const long q = reverse ? x.prev[static_cast<std::size_t>(p)] : p;
    b = x.at(q);
    p = reverse ? q : p + x.len[static_cast<std::size_t>(p)];
    return true;
  }

  // The elements from k on, from p; the end reached in `end`.
  bool match(std::size_t k, long p, long& end) {
    const std::string& t = x.t;
    for (; k < elems.size(); ++k) {
      if (over()) return false;
      const Elem& e = elems[k];
      switch (e.kind) {
        case BOL:
          if (p == x.n || (p > 0 && t[static_cast<std::size_t>(p - 1)] != '\r')) return false;
          continue;
        case EOL:
          if (p >= x.n || t[static_cast<std::size_t>(p)] != '\r') return false;
          continue;
        case GBEGIN:
        case GEND:
          gat[e.c][e.kind == GEND] = p;
          continue;
        default:
          break;
      }
      if (e.rep == ONCE) {
        int b;
        if (!read(p, b) || !accepts(e, b)) return false;
        continue;
      }
      // Greedy: the longest run first, then one less at a time.
      std::vector<long> at{p};
      for (long q = p; e.rep != OPTIONAL || at.size() < 2;) {
        int b;
        if (!read(q, b) || !accepts(e, b)) break;
        at.push_back(q);
        if (over()) return false;
      }
      const std::size_t least = e.rep == PLUS ? 1 : 0;
      for (std::size_t r = at.size(); r-- > least;)
        if (match(k + 1, at[r], end)) return true;
      return false;
    }
    end = p;
    return true;
  }
};

struct Found {
  int status = FALSE;
  long left = 0, len = 0, dot = 0;
  std::vector<std::string> groups;
};

// The search as the plain matcher does it; false when it gave up.
bool plainsearch(const Text& x, const std::string& pattern, const Compiled& cp, bool literal, bool reverse,
                 bool exact, long dot, int count, Found& f) {
  // The literal scanner compares the pattern's bytes.
  const Compiled bytes = literal ? compile(pattern, false) : Compiled{};
  std::vector<Elem> elems = literal ? bytes.elems : cp.elems;
  if (reverse) std::reverse(elems.begin(), elems.end());
  Matcher m{x, reverse, exact, literal, elems, 0, 200000, {}};
  // A pattern scan never starts at the end of the last line; the literal
  // one may, where the last line's break is the match.
  auto more = [&](long p) {
    if (reverse) return p > 0;
    return literal ? p < x.n : p < x.n - 1;
  };
  for (long p = dot; more(p);) {
    long end = 0;
    // A literal match of bytes is one of characters only from a
    // character's start to a character's start.
    if (m.match(0, p, end) && (!literal || (x.start(p) && x.start(end)))) {
      if (--count == 0) {
        f.status = TRUE;
        f.left = reverse ? end : p;
        f.len = reverse ? p - end : end - p;
        f.dot = end;  // forward the match's end, in reverse its start
        for (int g = 1; !literal && g <= cp.groups; ++g) {
          long a = m.gat[g][0], b = m.gat[g][1];
          if (a > b) std::swap(a, b);
          f.groups.push_back(x.t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
        }
        return m.steps <= m.limit;
      }
      if (end != p) {
        p = end;
        continue;
      }
    }
    if (m.steps > m.limit) return false;
    // The pattern scan steps a character, the literal one a byte.
    if (literal) p += reverse ? -1 : 1;
    else p = reverse ? x.prev[static_cast<std::size_t>(p)] : p + x.len[static_cast<std::size_t>(p)];
  }
  return m.steps <= m.limit;
}

// ---------------------------------------------------------------- the editor

long indexof(const Line* at, int off) {
  long i = 0;
  for (const Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
    if (lp == at) return i + off;
    i += llength(lp) + 1;
  }
  return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::editor();
  fuzz::Bytes in{data, size};
  const int flags = in.byte();
  const bool reverse = flags & 1;
  const bool exact = flags & 2;
  const bool magic = !(flags & 4);
  const int count = ((flags >> 3) & 3) + 1;
  const int wide = (flags & 32) ? TRUE : FALSE;
  const int polls = in.byte();
  const int line = in.byte();
  const int off = in.byte();
  std::string pattern = in.piece(NPAT - 1);
  pattern.resize(std::strlen(pattern.c_str()));
  std::string text = in.rest();
  if (text.size() > 4096) text.resize(4096);
  if (utf8mode != wide) {
    utf8mode = wide;
    initchars();
  }

  fuzz::settext(text, line, off);
  const std::string flat = text.empty() ? std::string() : text + '\r';
  const Text x(flat);
  const long dot = indexof(curwp->dotline, curwp->dotoff);

  const Compiled cp = compile(pattern, magic);
  Found want;
  const bool literal = !magic || !cp.magical;
  if (cp.ok && !pattern.empty() && !plainsearch(x, pattern, cp, literal, reverse, exact, dot, count, want))
    return 0;

  curbp->modes = (magic ? MD_MAGIC : 0) | (exact ? MD_EXACT : 0);
  mcclear();
  std::memset(pat, 0, sizeof pat);
  std::memcpy(pat, pattern.data(), pattern.size());
  setjtable();
  if (magic) {
    fuzz::expect(mcstr() == (cp.ok ? TRUE : FALSE), "the pattern compiled otherwise than the rules say");
    fuzz::expect(!cp.ok || magical == (cp.magical ? TRUE : FALSE), "the pattern's metacharacters were not seen");
  }
  searchtype = 0;
  lastflag = 0;
  // The count of calls toward the next look at the keyboard starts afresh,
  // so that an input stops at the same place each time it is run.
  pollcount = 0;
  fuzz::budget(polls);
  const int status = reverse ? backhunt(TRUE, count) : forwhunt(TRUE, count);
  fuzz::budget(0);
  const long at = indexof(curwp->dotline, curwp->dotoff);
  if (status == ABORT) {
    fuzz::expect(polls > 0 && stopwork, "a search stopped that no abort key stopped");
    fuzz::expect(at == dot, "a stopped search moved the point");
    stopwork = false;
    return 0;
  }
  fuzz::expect(!stopwork, "a search that was stopped went on");
  if (status != TRUE) {
    fuzz::expect(status == FALSE, "a search failed otherwise than not finding");
    fuzz::expect(want.status == FALSE, "a search did not find a match that is there");
    fuzz::expect(at == dot, "a search that found nothing moved the point");
    return 0;
  }
  fuzz::expect(want.status == TRUE, "a search found a match that is not there");
  fuzz::expect(indexof(matchline, matchoff) == want.left, "the match starts elsewhere");
  fuzz::expect(matchlen == want.len, "the match's length is wrong");
  fuzz::expect(patmatch && std::memcmp(patmatch, flat.data() + want.left, static_cast<std::size_t>(want.len)) == 0,
               "the match's text is not the text matched");
  fuzz::expect(at == want.dot, "the point is not at the match's far end");
  for (std::size_t g = 0; g < want.groups.size(); ++g)
    // Group texts are C strings: they compare up to a NUL.
    fuzz::expect(grpmatch[g + 1] && std::strcmp(want.groups[g].c_str(), grpmatch[g + 1]) == 0,
                 "a group's text is wrong");
  return 0;
}
