// Searching: the search commands, the shared pattern and match state, the
// literal scanner, and the compiler and backtracking matcher of
// MAGIC patterns.
//
// Every scanner sees the buffer as one run of characters: each line's text
// followed by a CR for its line break, the last line's break included. The
// header line is the end of the buffer and is never read through.
#include "search.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "char.h"
#include "display.h"
#include "exec.h"
#include "input.h"
#include "main.h"
#include "region.h"
#include "replace.h"

char pat[NPAT];
char tap[NPAT];
char rpat[NPAT];
int deltaf[256];
int deltab[256];
int lastchfjump = 0;
int lastchbjump = 0;
int patlenadd = -1;
int matchlen = 0;
Line* matchline = nullptr;
int matchoff = 0;
char* patmatch = nullptr;
char* grpmatch[NGROUPS];
int searchtype = 0;
int magical = FALSE;
MatchElem mcpat[NPAT];
MatchElem tapcm[NPAT];
int group_count = 0;

namespace {

Region group_reg[NGROUPS];  // per group: start, and minus (plus) matchlen at its start
int group_len[NGROUPS];     // per group: matchlen (minus) at its end
int savegroups = 0;         // groups the match being saved recorded (MAGIC scanner only)
int compiled = 0;           // counts the compilations of mcpat, for what is made from it

constexpr int CR = '\r';
constexpr int CLASS_BYTES = 32;

bool exact() { return (curbp->modes & MD_EXACT) != 0; }
bool magic() { return (curbp->modes & MD_MAGIC) != 0; }

// The byte a text or pattern character compares as when case is folded.
int fold(int c) {
  c &= 0xff;
  return is_lower(c) ? chcase(c) : c;
}

// Can a character be read from here in this direction? Forward reading stops
// at the end of the buffer, reverse reading at its start, so no match runs
// round the buffer.
bool canread(const Line* lp, int off, int dir) {
  if (dir == DIR_FORWARD) return lp != curbp->header;
  return off != 0 || lback(lp) != curbp->header;
}

void setbit(int c, unsigned char* set) {
  if (c >= 0 && c <= 0xff) set[c >> 3] |= static_cast<unsigned char>(1u << (c & 7));
}

bool biteq(int c, const unsigned char* set) {
  if (c < 0 || c > 0xff) return false;
  return (set[c >> 3] >> (c & 7)) & 1;
}

// Classes hold the characters 1 to 127 in their set. In UTF-8 mode a class
// also holds ranges of wider characters: after the set, a count and then
// the low and high end of each range.
void setmember(int c, unsigned char* set) {
  if (c >= 1 && c <= 127) setbit(c, set);
}

int nranges(const unsigned char* set) {
  int n;
  std::memcpy(&n, set + CLASS_BYTES, sizeof n);
  return n;
}

// The class with the range lo..hi added; the old block is freed, or kept
// (and null returned) when there is no memory.
unsigned char* addrange(unsigned char* set, int lo, int hi) {
  const int n = nranges(set);
  const std::size_t size = CLASS_BYTES + sizeof(int) * (1 + 2 * (static_cast<std::size_t>(n) + 1));
  auto* grown = static_cast<unsigned char*>(std::realloc(set, size));
  if (!grown) return nullptr;
  const int range[2] = {lo, hi};
  std::memcpy(grown + CLASS_BYTES + sizeof(int) * (1 + 2 * static_cast<std::size_t>(n)), range, sizeof range);
  const int count = n + 1;
  std::memcpy(grown + CLASS_BYTES, &count, sizeof count);
  return grown;
}

bool inclass(int c, const unsigned char* set) {
  if (biteq(c, set)) return true;
  const int n = nranges(set);
  for (int i = 0; i < n; ++i) {
    int range[2];
    std::memcpy(range, set + CLASS_BYTES + sizeof(int) * (1 + 2 * static_cast<std::size_t>(i)), sizeof range);
    if (c >= range[0] && c <= range[1]) return true;
  }
  return false;
}

// Fill a class element from the "[" at *pi; on success *pi is on the "]".
int cclmake(const unsigned char* p, int len, int* pi, MatchElem* mp) {
  auto* set = static_cast<unsigned char*>(std::calloc(CLASS_BYTES + sizeof(int), 1));
  if (!set) {
    mlabort("%%Out of memory");
    mp->kind = ME_END;
    return FALSE;
  }
  auto fail = [&](const char* msg) {
    mlabort(msg);
    std::free(set);
    mp->kind = ME_END;
    return FALSE;
  };
  int i = *pi + 1;
  mp->kind = ME_CLASS;
  if (i < len && p[i] == '^') {
    mp->kind = ME_NCLASS;
    ++i;
  }
  if (i < len && p[i] == ']') return fail("%%No characters in character class");
  int prev = -1;
  // A character of the pattern: a byte, or in UTF-8 mode a whole character.
  auto at = [&](int k, int* clen) { return decodech(p + k, len - k, clen); };
  // The members lo..hi: wider ones as a range, in UTF-8 mode only.
  auto add = [&](int lo, int hi) {
    for (int x = lo; x <= hi && x <= 127; ++x) setmember(x, set);
    if (!utf8mode || hi < 0x80) return true;
    unsigned char* grown = addrange(set, lo, hi);
    if (!grown) return false;
    set = grown;
    return true;
  };
  while (i < len && p[i] != ']') {
    int clen;
    int c = at(i, &clen);
    if (c == '\\') {
      if (i + 1 >= len) {
        i = len;  // a final backslash leaves the class open
        break;
      }
      c = at(++i, &clen);
    } else if (c == '-' && prev >= 0 && i + 1 < len && p[i + 1] != ']') {
      int hlen;
      const int hi = at(i + 1, &hlen);
      if (hi >= prev) {
        if (!add(prev, hi)) return fail("%%Out of memory");
        prev = hi;
        i += 1 + hlen;
        continue;
      }
    }
    if (!add(c, c)) return fail("%%Out of memory");
    prev = c;
    i += clen;
  }
  if (i >= len) return fail("%%Character class not ended");
  mp->u.cclass = set;
  *pi = i;
  return TRUE;
}

// Free the sets of the class elements of mcpat (tapcm shares them).
void freeclasses() {
  for (MatchElem* mp = mcpat; mp < mcpat + NPAT && mp->kind != ME_END; ++mp) {
    int kind = mp->kind & ~ME_REPEAT;
    if (kind == ME_CLASS || kind == ME_NCLASS) {
      std::free(mp->u.cclass);
      mp->u.cclass = nullptr;
    }
  }
}

void freematches() {
  std::free(patmatch);
  patmatch = nullptr;
  grpmatch[0] = nullptr;
  for (int i = 1; i < NGROUPS; ++i) {
    std::free(grpmatch[i]);
    grpmatch[i] = nullptr;
  }
}

// A heap copy of len characters from lp/off, line breaks as CR; null after
// the abort message when memory runs out.
char* copytext(Line* lp, int off, long len) {
  if (len < 0) len = 0;
  auto* s = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
  if (!s) {
    mlabort("%%Out of memory");
    return nullptr;
  }
  if (!lp) {
    s[0] = 0;
    return s;
  }
  Region r{lp, off, len};
  return regtostr(s, &r);
}

int reverse(int dir) { return dir == DIR_FORWARD ? DIR_REVERSE : DIR_FORWARD; }

}  // namespace

// ---------------------------------------------------------------- state

int savematch() {
  freematches();
  char* s = copytext(matchline, matchoff, matchlen);
  if (!s) return ABORT;
  patmatch = grpmatch[0] = s;
  // Only the pattern matcher records groups; after a literal match the
  // recorded positions are stale.
  int ngroups = savegroups;
  savegroups = 0;
  for (int j = 1; j <= ngroups && j < NGROUPS; ++j) {
    long len = group_reg[j].size + group_len[j];
    char* g = copytext(group_reg[j].line, group_reg[j].offset, len);
    if (!g) return ABORT;
    grpmatch[j] = g;
  }
  return TRUE;
}

int keepmatch(Line* lp, int off, std::string_view text) {
  freematches();
  auto* s = static_cast<char*>(std::malloc(text.size() + 1));
  if (!s) {
    mlabort("%%Out of memory");
    return ABORT;
  }
  std::memcpy(s, text.data(), text.size());
  s[text.size()] = 0;
  patmatch = grpmatch[0] = s;
  savegroups = 0;
  matchline = lp;
  matchoff = off;
  matchlen = static_cast<int>(text.size());
  return TRUE;
}

void setjtable() {
  int m = static_cast<int>(std::strlen(pat));
  std::memcpy(tap, pat, static_cast<std::size_t>(m) + 1);
  strrev(tap);
  matchlen = m;
  patlenadd = m - 1;
  if (m == 0) {
    // Nothing to scan for: no table entry may send a scan anywhere.
    for (int i = 0; i < 256; ++i) deltaf[i] = deltab[i] = 0;
    lastchfjump = lastchbjump = 0;
    return;
  }
  for (int i = 0; i < 256; ++i) deltaf[i] = deltab[i] = m;
  // Every byte that compares equal to a pattern character shares its entry,
  // whatever the case tables hold, so that no jump passes over a match.
  auto enter = [](int* table, int pc, int value) {
    int f = fold(pc);
    for (int b = 0; b < 256; ++b)
      if (fold(b) == f) table[b] = value;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(pat);
  const auto* t = reinterpret_cast<const unsigned char*>(tap);
  for (int i = 0; i < m - 1; ++i) {
    enter(deltaf, p[i], m - 1 - i);
    enter(deltab, t[i], m - 1 - i);
  }
  lastchfjump = patlenadd + deltaf[p[m - 1]];
  lastchbjump = patlenadd + deltab[p[0]];
  enter(deltaf, p[m - 1], 0);
  enter(deltab, p[0], 0);
}

int eq(int bc, int pc) {
  if (!utf8mode) {
    bc &= 0xff;
    pc &= 0xff;
  }
  // Case is folded through the tables, which know bytes only.
  if (!exact()) {
    if (bc <= 0xff && is_lower(bc)) bc = chcase(bc);
    if (pc <= 0xff && is_lower(pc)) pc = chcase(pc);
  }
  return bc == pc;
}

int boundry(Line* curline, int curoff, int dir) {
  if (dir == DIR_FORWARD)
    return curline == curbp->header ||
           (lforw(curline) == curbp->header && curoff == llength(curline));
  return curoff == 0 && lback(curline) == curbp->header;
}

int nextch(Line** pcurline, int* pcuroff, int dir, bool bytewise) {
  Line* lp = *pcurline;
  int off = *pcuroff;
  int c;
  if (dir == DIR_FORWARD) {
    if (off == llength(lp)) {
      lp = lforw(lp);
      off = 0;
      c = CR;
    } else if (bytewise) {
      c = lgetc(lp, off++);
    } else {
      c = lgetch(lp, off);
      off = nextcp(lp, off);
    }
  } else if (off == 0) {
    lp = lback(lp);
    off = llength(lp);
    c = CR;
  } else {
    off = bytewise ? off - 1 : prevcp(lp, off);
    c = bytewise ? lgetc(lp, off) : lgetch(lp, off);
  }
  *pcurline = lp;
  *pcuroff = off;
  return c;
}

namespace {

// Bytes one step of nextch took, a line end counting one.
int stepped(const Line* from, int fromoff, const Line* to, int tooff) {
  if (from != to) return 1;
  return fromoff < tooff ? tooff - fromoff : fromoff - tooff;
}

// ---------------------------------------------------------------- literal scan
//
// The literal scanner looks for the pattern's rarest byte (with its other
// case when case is folded) a line at a time with memchr, and compares the
// whole pattern only where that byte stands, so that the text between goes
// by at memory speed. A line break reads as CR, so a pattern holding CR
// still matches across line ends.

// Bytes scanned between two polls of interrupted(): a long line is scanned
// in pieces of this size, short lines are counted together.
constexpr int SCANBLOCK = 256;

// Roughly how often a byte turns up in text and program sources, per ten
// thousand bytes: the anchor of a scan is the pattern byte whose bytes are
// rarest.
constexpr int bytefreq(int b) {
  constexpr const char* letters = "etaoinsrhldcumfpgwybvkxjqz";
  constexpr int lfreq[26] = {900, 700, 650, 600, 600, 600, 550, 550, 400, 350, 330, 300, 250,
                             220, 200, 180, 170, 150, 150, 120, 90,  60,  20,  15,  10,  8};
  if (b == ' ') return 1500;
  if (b == CR) return 250;  // a line break in every line
  if (b == '\t') return 100;
  if (b >= 'a' && b <= 'z') {
    for (int i = 0; i < 26; ++i)
      if (letters[i] == b) return lfreq[i];
  }
  if (b >= 'A' && b <= 'Z') return bytefreq(b - 'A' + 'a') / 10 + 1;
  if (b >= '0' && b <= '9') return 50;
  switch (b) {
    case '.': case ',': return 100;
    case '_': return 60;
    case '(': case ')': case ';': case '=': case '"': case '-': return 40;
    case '\'': case '/': case '*': case ':': return 30;
    case '{': case '}': return 20;
    case '[': case ']': case '<': case '>': return 15;
    default: break;
  }
  if (b >= 0x80) return 10;
  return b < ' ' || b == 0x7f ? 1 : 5;
}

// A set of bytes to look for in a line: memchr finds one or two of them.
struct ByteSet {
  unsigned char any[256] = {};  // per byte: whether it is in the set
  int nbytes = 0;               // how many are; the first two are in byte[]
  unsigned char byte[2] = {};

  // Take the bytes b for which in(b) holds.
  template <typename In>
  void make(In in) {
    nbytes = 0;
    for (int b = 0; b < 256; ++b) {
      any[b] = in(b) ? 1 : 0;
      if (any[b] && nbytes++ < 2) byte[nbytes - 1] = static_cast<unsigned char>(b);
    }
  }

  // The first offset in [lo, hi) of t whose byte is in the set, or hi.
  int first(const unsigned char* t, int lo, int hi) const {
    if (lo >= hi) return hi;
    if (nbytes > 2) {
      while (lo < hi && !any[t[lo]]) ++lo;
      return lo;
    }
#if defined(__SSE2__)
    if (nbytes == 2) {
      // Both bytes in one pass, sixteen at a time: two memchr calls would
      // each go as far as the nearer one, a call per candidate.
      const __m128i a = _mm_set1_epi8(static_cast<char>(byte[0]));
      const __m128i b = _mm_set1_epi8(static_cast<char>(byte[1]));
      for (; hi - lo >= 16; lo += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + lo));
        const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)));
        if (m) return lo + __builtin_ctz(static_cast<unsigned>(m));
      }
      while (lo < hi && t[lo] != byte[0] && t[lo] != byte[1]) ++lo;
      return lo;
    }
#endif
    int at = hi;
    for (int k = 0; k < nbytes; ++k) {
      const void* p = std::memchr(t + lo, byte[k], static_cast<std::size_t>(at - lo));
      if (p) at = static_cast<int>(static_cast<const unsigned char*>(p) - t);
    }
    return at;
  }
  // The last offset in [lo, hi) of t whose byte is in the set, or lo - 1.
  int last(const unsigned char* t, int lo, int hi) const {
    if (lo >= hi) return lo - 1;
    if (nbytes > 2) {
      while (hi > lo && !any[t[hi - 1]]) --hi;
      return hi - 1;
    }
    int at = lo - 1;
    for (int k = 0; k < nbytes; ++k) {
      const void* p = memrchr(t + at + 1, byte[k], static_cast<std::size_t>(hi - at - 1));
      if (p) at = static_cast<int>(static_cast<const unsigned char*>(p) - t);
    }
    return at;
  }
  // The weight of the set in text, by bytefreq.
  long weight() const {
    long w = 0;
    for (int b = 0; b < 256; ++b)
      if (any[b]) w += bytefreq(b);
    return w;
  }
};

// What a scan compares by, made again only when the pattern, the mode or
// the case tables change (a replace-all scans once per match).
struct Literal {
  char pat[NPAT] = {};               // the pattern it was made for
  bool exact = false;
  bool utf8 = false;
  unsigned char cases[256] = {};     // the case table it was made with
  unsigned char canon[256] = {};     // per byte: what it compares as
  unsigned char want[NPAT] = {};     // the pattern, as it compares
  int len = 0;
  int anchor = 0;                    // index of the byte looked for
  ByteSet bytes;                     // the bytes that compare equal to it
  bool cr = false;                   // a line break does
  ByteSet head, tail;                // the bytes that compare equal to the first and the last
};

Literal lit;

void makeliteral() {
  const bool ex = exact();
  if (lit.exact == ex && lit.utf8 == (utf8mode != 0) && std::strcmp(lit.pat, pat) == 0 &&
      std::memcmp(lit.cases, lowcase, sizeof lit.cases) == 0 && lit.len > 0)
    return;
  lit.exact = ex;
  lit.utf8 = utf8mode != 0;
  std::memcpy(lit.pat, pat, sizeof lit.pat);
  std::memcpy(lit.cases, lowcase, sizeof lit.cases);
  for (int b = 0; b < 256; ++b) lit.canon[b] = static_cast<unsigned char>(ex ? b : fold(b));
  lit.len = static_cast<int>(std::strlen(pat));
  long best = -1;
  for (int i = 0; i < lit.len; ++i) {
    lit.want[i] = lit.canon[static_cast<unsigned char>(pat[i])];
    ByteSet set;
    set.make([i](int b) { return lit.canon[b] == lit.want[i]; });
    const long w = set.weight();
    if (best < 0 || w < best) {
      best = w;
      lit.anchor = i;
      lit.bytes = set;
    }
  }
  lit.cr = lit.bytes.any[CR] != 0;
  if (lit.len > 0) {
    lit.head.make([](int b) { return lit.canon[b] == lit.want[0]; });
    lit.tail.make([](int b) { return lit.canon[b] == lit.want[lit.len - 1]; });
  }
}

// Whether the pattern's bytes stand from (lp, off) on, a line break
// comparing as CR; the position after them goes to *plp, *poff. The
// header is the end of the buffer and is never read.
bool matchesat(Line* lp, int off, Line** plp, int* poff) {
  Line* const header = curbp->header;
  int i = 0;
  while (i < lit.len) {
    if (lp == header) return false;
    const int used = llength(lp);
    if (off == used) {
      if (lit.want[i] != lit.canon[CR]) return false;
      ++i;
      lp = lforw(lp);
      off = 0;
      continue;
    }
    const int run = std::min(used - off, lit.len - i);
    const unsigned char* t = ltext(lp) + off;
    if (lit.exact) {
      if (std::memcmp(t, lit.want + i, static_cast<std::size_t>(run)) != 0) return false;
    } else {
      for (int k = 0; k < run; ++k)
        if (lit.canon[t[k]] != lit.want[i + k]) return false;
    }
    i += run;
    off += run;
  }
  *plp = lp;
  *poff = off;
  return true;
}

// Move a position n bytes on in direction dir, a line end counting one;
// false when the buffer's end (forward) or start (reverse) comes first.
bool stepon(Line** plp, long long* poff, long long n, int dir) {
  Line* lp = *plp;
  long long off = *poff;
  Line* const header = curbp->header;
  if (dir == DIR_FORWARD) {
    off += n;
    while (off > llength(lp)) {
      if (lp == header) return false;
      off -= lspan(lp);
      lp = lforw(lp);
    }
    if (lp == header && off > 0) return false;
  } else {
    off -= n;
    while (off < 0) {
      lp = lback(lp);
      if (lp == header) return false;
      off += lspan(lp);
    }
  }
  *plp = lp;
  *poff = off;
  return true;
}

// The abort key, looked for once per SCANBLOCK bytes scanned.
struct ScanPoll {
  long left = SCANBLOCK;
  bool stopped(long bytes) {
    left -= bytes;
    if (left > 0) return false;
    left = SCANBLOCK;
    return interrupted();
  }
};

// A match whose anchor byte stands at (lp, q): its start and end, if the
// whole pattern stands there and, in UTF-8 mode, both ends are at
// character starts.
bool candidate(Line* lp, int q, Line** sl, int* so, Line** el, int* eo) {
  long long off = q;
  if (!stepon(&lp, &off, lit.anchor, DIR_REVERSE)) return false;
  Line* endl;
  int endo;
  if (!matchesat(lp, static_cast<int>(off), &endl, &endo)) return false;
  if (!cpstart(lp, static_cast<int>(off)) || !cpstart(endl, endo)) return false;
  *sl = lp;
  *so = static_cast<int>(off);
  *el = endl;
  *eo = endo;
  return true;
}

// The first match that starts at or after (lp, off): TRUE with its ends,
// FALSE when there is none, ABORT when the abort key stopped the scan.
int findforward(Line* lp, int off, Line** sl, int* so, Line** el, int* eo, ScanPoll& poll) {
  Line* const header = curbp->header;
  long long at = off;
  // The anchor of a match that starts here.
  if (!stepon(&lp, &at, lit.anchor, DIR_FORWARD) || lp == header) return FALSE;
  int o = static_cast<int>(at);
  for (;;) {
    const unsigned char* t = ltext(lp);
    const int used = llength(lp);
    while (o < used) {
      const int hi = used - o > SCANBLOCK ? o + SCANBLOCK : used;
      const int q = lit.bytes.first(t, o, hi);
      if (q < hi && candidate(lp, q, sl, so, el, eo)) return TRUE;
      const int next = q < hi ? q + 1 : hi;
      if (poll.stopped(next - o)) return ABORT;
      o = next;
    }
    if (lit.cr && candidate(lp, used, sl, so, el, eo)) return TRUE;
    if (poll.stopped(1)) return ABORT;
    lp = lforw(lp);
    if (lp == header) return FALSE;
    o = 0;
  }
}

// The last match that ends at or before (lp, off), as findforward.
int findreverse(Line* lp, int off, Line** sl, int* so, Line** el, int* eo, ScanPoll& poll) {
  Line* const header = curbp->header;
  long long at = off;
  // The anchor of a match that ends here.
  if (!stepon(&lp, &at, lit.len - lit.anchor, DIR_REVERSE)) return FALSE;
  int o = static_cast<int>(at);  // the anchor may stand here or before
  for (;;) {
    const unsigned char* t = ltext(lp);
    if (o == llength(lp)) {
      if (lit.cr && candidate(lp, o, sl, so, el, eo)) return TRUE;
    } else {
      ++o;  // scan [.., o)
    }
    while (o > 0) {
      const int lo = o > SCANBLOCK ? o - SCANBLOCK : 0;
      const int q = lit.bytes.last(t, lo, o);
      if (q >= lo && candidate(lp, q, sl, so, el, eo)) return TRUE;
      const int next = q >= lo ? q : lo;
      if (poll.stopped(o - next)) return ABORT;
      o = next;
    }
    if (poll.stopped(1)) return ABORT;
    lp = lback(lp);
    if (lp == header) return FALSE;
    o = llength(lp);
  }
}

// A scan that began at (from, fromoff) matched up to (to, tooff): the point
// goes to either end as beg_or_end asks, and the remembered match starts at
// its first character, whichever way the scan went.
void placematch(Line* from, int fromoff, Line* to, int tooff, int direct, int beg_or_end) {
  curwp->flags |= WF_MOVE;
  if (direct != beg_or_end) {
    curwp->dotline = to;
    curwp->dotoff = tooff;
  } else {
    curwp->dotline = from;
    curwp->dotoff = fromoff;
  }
  if (direct == DIR_FORWARD) {
    matchline = from;
    matchoff = fromoff;
  } else {
    matchline = to;
    matchoff = tooff;
  }
}

}  // namespace

void showmatch() {
  if (!matchline || matchlen <= 0) return;
  Line* lp = matchline;
  int off = matchoff;
  for (int n = matchlen; n > 0 && !boundry(lp, off, DIR_FORWARD); --n) nextch(&lp, &off, DIR_FORWARD, BYTEWISE);
  showtext(matchline, matchoff, lp, off);
}

int scanner(int direct, int beg_or_end, int repeats) {
  if (pat[0] == 0) return FALSE;
  if (repeats < 1) repeats = 1;
  makeliteral();
  ScanPoll poll;
  Line* lp = curwp->dotline;
  int off = curwp->dotoff;
  for (;;) {
    Line *sl, *el;
    int so, eo;
    const int found = direct == DIR_FORWARD ? findforward(lp, off, &sl, &so, &el, &eo, poll)
                                            : findreverse(lp, off, &sl, &so, &el, &eo, poll);
    if (found != TRUE) return found;
    if (--repeats == 0) {
      if (direct == DIR_FORWARD) placematch(sl, so, el, eo, direct, beg_or_end);
      else placematch(el, eo, sl, so, direct, beg_or_end);
      // The pattern matcher leaves its own lengths here.
      matchlen = lit.len;
      return savematch();
    }
    // The next match may begin where this one ends, as with a new search.
    lp = direct == DIR_FORWARD ? el : sl;
    off = direct == DIR_FORWARD ? eo : so;
  }
}

bool linematchable() {
  if (pat[0] == 0) return false;
  makeliteral();
  for (int i = 0; i < lit.len; ++i)
    if (lit.want[i] == lit.canon[CR]) return false;
  // In UTF-8 a match whose end bytes are ASCII has character starts at
  // both ends, whatever stands around it.
  if (utf8mode)
    for (int b = 0x80; b < 256; ++b)
      if (lit.canon[b] == lit.want[0] || lit.canon[b] == lit.want[lit.len - 1]) return false;
  return true;
}

namespace {

bool litat(const unsigned char* t) {
  return lit.exact ? std::memcmp(t, lit.want, static_cast<std::size_t>(lit.len)) == 0
                   : std::equal(t, t + lit.len, lit.want,
                                [](unsigned char a, unsigned char w) { return lit.canon[a] == w; });
}

}  // namespace

int linematch(const Line* lp, int off) {
  const unsigned char* t = ltext(lp);
  const int used = llength(lp);
  const int last = used - lit.len;  // the last offset a match can start at
#if defined(__SSE2__)
  if (lit.len >= 2 && lit.head.nbytes <= 2 && lit.tail.nbytes <= 2) {
    // Sixteen starts at a time whose first and last bytes both fit: in
    // text, few enough that the whole pattern is compared seldom.
    auto is = [](const ByteSet& set, __m128i v) {
      const __m128i a = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set.byte[0])));
      if (set.nbytes == 1) return a;
      return _mm_or_si128(a, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set.byte[1]))));
    };
    const int tailat = lit.len - 1;
    for (; last - off >= 15; off += 16) {
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off + tailat));
      auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(is(lit.head, h), is(lit.tail, e))));
      for (; m; m &= m - 1) {
        const int start = off + __builtin_ctz(m);
        if (litat(t + start)) return start;
      }
    }
    for (; off <= last; ++off)
      if (lit.head.any[t[off]] && lit.tail.any[t[off + tailat]] && litat(t + off)) return off;
    return -1;
  }
#endif
  for (int o = off + lit.anchor; o - lit.anchor <= last;) {
    const int q = lit.bytes.first(t, o, last + lit.anchor + 1);
    const int start = q - lit.anchor;
    if (start > last) return -1;
    if (litat(t + start)) return start;
    o = q + 1;
  }
  return -1;
}

// ---------------------------------------------------------------- MAGIC

void mcclear() {
  ++compiled;
  freeclasses();
  mcpat[0].kind = ME_END;
  tapcm[0].kind = ME_END;
  freematches();
  group_count = 0;
  magical = FALSE;
}

int mcstr() {
  ++compiled;
  if (magical) mcclear();
  // Without metacharacters the old pattern holds no sets; a failed
  // compilation has cleared it.
  const auto* p = reinterpret_cast<const unsigned char*>(pat);
  int len = static_cast<int>(std::strlen(pat));
  int mj = 0;
  bool can_repeat = false;
  int depth = 0;
  int stack[NGROUPS];
  int status = TRUE;
  group_count = 0;

  for (int i = 0; i < len && status == TRUE && mj < NPAT - 1; ++i) {
    MatchElem* mp = &mcpat[mj];
    // A character of the pattern: in UTF-8 mode a multi-byte one whole.
    int clen;
    int c = decodech(p + i, len - i, &clen);
    switch (c) {
      case '^':
        if (i != 0) break;
        mp->kind = ME_BOL;
        magical = TRUE;
        ++mj;
        continue;
      case '$':
        if (i != len - 1) break;
        mp->kind = ME_EOL;
        magical = TRUE;
        ++mj;
        continue;
      case '.':
        mp->kind = ME_ANY;
        magical = TRUE;
        can_repeat = true;
        ++mj;
        continue;
      case '[':
        magical = TRUE;
        status = cclmake(p, len, &i, mp);
        can_repeat = true;
        if (status == TRUE) ++mj;
        continue;
      case '*':
      case '+':
      case '?':
        if (!can_repeat) break;
        mcpat[mj - 1].kind |= c == '*' ? ME_STAR : c == '+' ? ME_PLUS : ME_OPTIONAL;
        magical = TRUE;
        can_repeat = false;
        continue;
      case '\\':
        magical = TRUE;
        if (i + 1 >= len) break;  // a final backslash stands for itself
        c = decodech(p + i + 1, len - i - 1, &clen);
        ++i;
        if (c == '(') {
          if (group_count >= NGROUPS - 1) {
            mlabort("Too many groups");
            mp->kind = ME_END;
            status = FALSE;
            continue;
          }
          mp->kind = ME_GROUP_BEGIN;
          mp->u.c = ++group_count;
          stack[depth++] = group_count;
          can_repeat = false;
          ++mj;
          continue;
        }
        if (c == ')' && depth > 0) {
          mp->kind = ME_GROUP_END;
          mp->u.c = stack[--depth];
          can_repeat = false;
          ++mj;
          continue;
        }
        break;
      default:
        break;
    }
    mp->kind = ME_CHAR;
    mp->u.c = c;
    can_repeat = true;
    ++mj;
    i += clen - 1;
  }
  mcpat[mj].kind = ME_END;
  if (status == TRUE && depth > 0) {
    mlabort("Group not ended");
    status = FALSE;
  }
  if (status != TRUE) {
    mcclear();
    return FALSE;
  }
  for (int k = 0; k < mj; ++k) tapcm[k] = mcpat[mj - 1 - k];
  tapcm[mj].kind = ME_END;
  return TRUE;
}

int mceq(int bc, const MatchElem* mt) {
  if (!utf8mode) bc &= 0xff;
  int kind = mt->kind & ~ME_REPEAT;
  switch (kind) {
    case ME_CHAR:
      return eq(bc, mt->u.c);
    case ME_ANY:
      return bc != CR;
    case ME_CLASS:
    case ME_NCLASS: {
      bool in = inclass(bc, mt->u.cclass) ||
                (!exact() && bc <= 0xff && isletter(bc) && biteq(chcase(bc), mt->u.cclass));
      return (kind == ME_CLASS) == in;
    }
    default:
      return mlfail("%%mceq: what is %d?", kind);
  }
}

// The recursion goes one level deeper per repeated element only, so its
// depth is bounded by the pattern; a run is read and backed over in a loop.
int amatch(MatchElem* mcptr, int direct, Line** pcwline, int* pcwoff) {
  Line* curline = *pcwline;
  int curoff = *pcwoff;
  const int entrylen = matchlen;
  Line* const header = curbp->header;

  for (; mcptr->kind != ME_END; ++mcptr) {
    int kind = mcptr->kind & ~ME_REPEAT;
    switch (kind) {
      case ME_BOL:
        // The header is the end of the buffer, not a line.
        if (curoff != 0 || curline == header) break;
        continue;
      case ME_EOL:
        if (curoff != llength(curline) || curline == header) break;
        continue;
      case ME_GROUP_BEGIN: {
        int n = mcptr->u.c;
        group_reg[n].line = curline;
        group_reg[n].offset = curoff;
        group_reg[n].size = direct == DIR_FORWARD ? -static_cast<long>(matchlen) : matchlen;
        continue;
      }
      case ME_GROUP_END: {
        int n = mcptr->u.c;
        group_len[n] = direct == DIR_FORWARD ? matchlen : -matchlen;
        continue;
      }
      default:
        if (mcptr->kind & ME_REPEAT) {
          // Greedy: read the longest run, then give back one character at a
          // time until the rest of the pattern matches.
          // The count leaves room for the rest of the pattern.
          long max = (mcptr->kind & ME_OPTIONAL) ? 1 : static_cast<long>(INT32_MAX) - NPAT - matchlen;
          long k = 0;
          long bytes = 0;
          while (k < max && bytes < max && canread(curline, curoff, direct)) {
            Line* lp = curline;
            int off = curoff;
            if (!mceq(nextch(&lp, &off, direct), mcptr)) break;
            bytes += stepped(curline, curoff, lp, off);
            curline = lp;
            curoff = off;
            ++k;
          }
          long min = (mcptr->kind & ME_PLUS) ? 1 : 0;
          matchlen += static_cast<int>(bytes);
          // Backtracking can take very long: every level stops at the abort key.
          while (k >= min && !interrupted()) {
            Line* lp = curline;
            int off = curoff;
            if (amatch(mcptr + 1, direct, &lp, &off)) {
              *pcwline = lp;
              *pcwoff = off;
              return TRUE;
            }
            if (k == min) break;
            lp = curline;
            off = curoff;
            nextch(&curline, &curoff, reverse(direct));
            --k;
            matchlen -= stepped(lp, off, curline, curoff);
          }
          break;
        }
        {
          Line* lp = curline;
          int off = curoff;
          if (!canread(curline, curoff, direct) || !mceq(nextch(&curline, &curoff, direct), mcptr))
            break;
          matchlen += stepped(lp, off, curline, curoff);
        }
        continue;
    }
    matchlen = entrylen;
    return FALSE;
  }
  *pcwline = curline;
  *pcwoff = curoff;
  return TRUE;
}

namespace {

// Which positions can begin a match, so that the scan passes over the rest
// without starting the matcher: a first element that must read a character
// gives the bytes it accepts; a leading anchor gives the line ends.
struct Start {
  enum { ANY, BYTES, LINESTART, LINEEND } how = ANY;
  const MatchElem* first = nullptr;
  // Per byte: -1 not yet asked, else whether the first element accepts it.
  // Asked lazily, since a replace-all scans once per match.
  mutable signed char known[256];

  bool ok(int c) const {
    if (known[c] < 0) known[c] = static_cast<signed char>(mceq(c, first) ? 1 : 0);
    return known[c] != 0;
  }
  // A byte of the text the scan passes over; in UTF-8 mode a byte of 128
  // or more is part of a character the table does not know, so the scan
  // stops there and the matcher decides.
  bool passes(int b) const { return (!utf8mode || b < 0x80) && !ok(b); }

  Start(const MatchElem* mp, int direct) {
    if ((mp->kind & ~ME_REPEAT) == (direct == DIR_FORWARD ? ME_BOL : ME_EOL)) {
      how = direct == DIR_FORWARD ? LINESTART : LINEEND;
      return;
    }
    while ((mp->kind & ~ME_REPEAT) == ME_GROUP_BEGIN || (mp->kind & ~ME_REPEAT) == ME_GROUP_END)
      ++mp;
    int kind = mp->kind & ~ME_REPEAT;
    bool reads = kind == ME_CHAR || kind == ME_ANY || kind == ME_CLASS || kind == ME_NCLASS;
    if (!reads || (mp->kind & (ME_STAR | ME_OPTIONAL))) return;
    how = BYTES;
    first = mp;
    std::memset(known, -1, sizeof known);
  }

  // Move to the next position, in the scan's direction, that may begin a
  // match; false when the position moved and the scan must test the
  // buffer's boundary again.
  bool skip(Line** plp, int* poff, int direct) const {
    Line* lp = *plp;
    int off = *poff;
    const unsigned char* t = ltext(lp);
    int used = llength(lp);
    switch (how) {
      case ANY:
        return true;
      case LINESTART:
        if (off == 0) return true;
        *plp = lforw(lp);
        *poff = 0;
        return false;
      case LINEEND:
        if (off == used) return true;
        if (lback(lp) == curbp->header) {
          *poff = 0;  // the start of the buffer: the scan stops
          return false;
        }
        *plp = lback(lp);
        *poff = llength(*plp);
        return false;
      case BYTES:
        break;
    }
    if (direct == DIR_FORWARD) {
      int o = off;
      while (o < used && passes(t[o])) ++o;
      if (o < used || ok(CR)) {
        *poff = o;
        return o == off;
      }
      *plp = lforw(lp);
      *poff = 0;
      return false;
    }
    int o = off;
    while (o > 0 && passes(t[o - 1])) --o;
    if (o > 0 || ok(CR) || lback(lp) == curbp->header) {
      *poff = o;
      return o == off;
    }
    *plp = lback(lp);
    *poff = llength(*plp);
    return false;
  }
};

// A byte every match of the compiled pattern holds, for a pattern whose
// matches never cross a line end: a line without it is passed over with
// one memchr instead of trying the matcher at each of its places. Made
// again only when the pattern, the mode or the case tables change.
struct Need {
  bool on = false;
  ByteSet bytes;
  int pattern = -1;                // the compilation it was made for
  bool exactcase = false;          // and the mode and case table
  unsigned char cases[256] = {};
  // The line whose edge was found, and the edge: going forward the last
  // offset of a needed byte in it, in reverse the first (-1 or used: none).
  const Line* line = nullptr;
  int edge = 0;

  void make() {
    const bool ex = exact();
    if (pattern == compiled && exactcase == ex && std::memcmp(cases, lowcase, sizeof cases) == 0) return;
    pattern = compiled;
    exactcase = ex;
    std::memcpy(cases, lowcase, sizeof cases);
    on = false;
    long best = -1;
    for (const MatchElem* mp = mcpat; mp->kind != ME_END; ++mp) {
      const int kind = mp->kind & ~ME_REPEAT;
      const bool reads = kind == ME_CHAR || kind == ME_ANY || kind == ME_CLASS || kind == ME_NCLASS;
      if (!reads) continue;
      if (mceq(CR, mp)) {
        on = false;  // a match may run on past a line end
        return;
      }
      // A character the match must hold, and in UTF-8 mode one byte.
      if (kind != ME_CHAR || (mp->kind & (ME_STAR | ME_OPTIONAL))) continue;
      if (utf8mode && mp->u.c >= 0x80) continue;
      ByteSet set;
      set.make([mp](int b) { return (!utf8mode || b < 0x80) && eq(b, mp->u.c); });
      const long w = set.weight();
      if (set.nbytes > 0 && (best < 0 || w < best)) {
        best = w;
        bytes = set;
        on = true;
      }
    }
  }

  // Whether a match may begin at (lp, off) going in direction dir; if not,
  // the position moves to the next line that may hold one (its start, or
  // in reverse its end) and the scan must test the boundary again.
  bool maybe(Line** plp, int* poff, int direct) {
    Line* lp = *plp;
    if (!on || lp == curbp->header) return true;
    const int used = llength(lp);
    if (lp != line) {
      line = lp;
      edge = direct == DIR_FORWARD ? bytes.last(ltext(lp), 0, used) : bytes.first(ltext(lp), 0, used);
    }
    if (direct == DIR_FORWARD) {
      if (*poff <= edge) return true;
      *plp = lforw(lp);
      *poff = 0;
      return false;
    }
    if (edge < *poff) return true;
    if (lback(lp) == curbp->header) {
      *poff = 0;  // the start of the buffer: the scan stops
      return false;
    }
    *plp = lback(lp);
    *poff = llength(*plp);
    return false;
  }
};

Need need;

}  // namespace

int mcscanner(int direct, int beg_or_end, int repeats) {
  if (repeats < 1) repeats = 1;
  MatchElem* mcptr = direct == DIR_FORWARD ? mcpat : tapcm;
  if (mcptr->kind == ME_END) return FALSE;

  Start start(mcptr, direct);
  need.make();
  need.line = nullptr;
  Line* curline = curwp->dotline;
  int curoff = curwp->dotoff;
  while (!boundry(curline, curoff, direct)) {
    if (interrupted()) return ABORT;
    if (!need.maybe(&curline, &curoff, direct)) continue;
    if (!start.skip(&curline, &curoff, direct)) continue;
    matchline = curline;
    matchoff = curoff;
    matchlen = 0;
    Line* lp = curline;
    int off = curoff;
    if (amatch(mcptr, direct, &lp, &off)) {
      if (--repeats == 0) {
        placematch(curline, curoff, lp, off, direct, beg_or_end);
        savegroups = group_count;
        return savematch();
      }
      // Go on where this match ends, as a new search would; an empty match
      // steps one character on so that it is not counted again.
      if (matchlen > 0) {
        curline = lp;
        curoff = off;
        continue;
      }
    }
    nextch(&curline, &curoff, direct);
  }
  // The abort key may have stopped the matcher at the last place a match
  // could begin: that search did not finish, and found nothing only so far.
  return interrupted() ? ABORT : FALSE;
}

// ---------------------------------------------------------------- commands

int readpattern(const char* prompt, char* apat, int srch) {
  // One byte beyond the field, so that a longer value from a command line
  // is seen and refused rather than cut to another pattern.
  char tpat[NPAT + 1];
  // The prompt shows the old pattern and the terminator, so it is written
  // here; the reply is read after it.
  if (!clexec && discmd) mlprompt(prompt, apat, sterm);
  int status = nextarg("", tpat, clexec ? NPAT + 1 : NPAT, sterm);
  if (status == ABORT) return ABORT;
  if (std::strlen(tpat) >= static_cast<std::size_t>(NPAT)) return mlfail("%%Pattern too long");
  if (status == TRUE && tpat[0] != 0) {
    lastflag &= ~CF_SEARCH;
    bytecopy(apat, tpat, NPAT - 1);
    if (srch) setjtable();
  } else {
    status = apat[0] != 0 ? TRUE : FALSE;
  }
  if (status != TRUE) return status;
  if (magic()) return srch ? mcstr() : rmcstr();
  mcclear();
  rmcclear();
  return TRUE;
}

namespace {

// The placement and count of a hunt; a hunt right after a search that left
// the point on its match's near end steps over that match.
int hunt(int direct, int n) {
  if (magic() && mcpat[0].kind == ME_END && !mcstr()) return FALSE;
  int place = direct == DIR_FORWARD ? PLACE_END : PLACE_START;
  int stepover = direct == DIR_FORWARD ? 1 : 2;
  if (n < 1) n = 1;
  if (searchtype == stepover) {
    place = direct == DIR_FORWARD ? PLACE_START : PLACE_END;
    if (lastflag & CF_SEARCH) n = sat(static_cast<long long>(n) + 1);
  }
  int status = (magical && magic()) ? mcscanner(direct, place, n) : scanner(direct, place, n);
  if (status == TRUE) showmatch();
  if (status == FALSE) mlwrite("Not found ");
  thisflag |= CF_SEARCH;
  return status;
}

int nopattern() {
  return mlfail("No pattern set");
}

int search(const char* prompt, int direct, int n) {
  int status = readpattern(prompt, pat, TRUE);
  if (status == FALSE && pat[0] == 0) return nopattern();
  if (status != TRUE) return status;
  return hunt(direct, n);
}

}  // namespace

int forwhunt(int f, int n) {
  if (n < 0) return backhunt(f, negate(n));
  if (pat[0] == 0) return nopattern();
  return hunt(DIR_FORWARD, n);
}

int backhunt(int f, int n) {
  if (n < 0) return forwhunt(f, negate(n));
  if (tap[0] == 0) return nopattern();
  return hunt(DIR_REVERSE, n);
}

int forwsearch(int f, int n) {
  if (n < 0) return backsearch(f, negate(n));
  return search("Search ", DIR_FORWARD, n);
}

int backsearch(int f, int n) {
  if (n < 0) return forwsearch(f, negate(n));
  return search("Reverse search ", DIR_REVERSE, n);
}
