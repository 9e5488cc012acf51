// Searching: the search commands, the shared pattern and match state, the
// skip-table literal scanner, and the compiler and backtracking matcher of
// MAGIC patterns.
//
// Every scanner sees the buffer as one run of characters: each line's text
// followed by a CR for its line break, the last line's break included. The
// header line is the end of the buffer and is never read through.
#include "search.h"

#include <cstdlib>
#include <cstring>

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

int nextch(Line** pcurline, int* pcuroff, int dir) {
  Line* lp = *pcurline;
  int off = *pcuroff;
  int c;
  if (dir == DIR_FORWARD) {
    if (off == llength(lp)) {
      lp = lforw(lp);
      off = 0;
      c = CR;
    } else {
      c = lgetch(lp, off);
      off = nextcp(lp, off);
    }
  } else if (off == 0) {
    lp = lback(lp);
    off = llength(lp);
    c = CR;
  } else {
    off = prevcp(lp, off);
    c = lgetch(lp, off);
  }
  *pcurline = lp;
  *pcuroff = off;
  return c;
}

int nextbyte(Line** pcurline, int* pcuroff, int dir) {
  Line* lp = *pcurline;
  int off = *pcuroff;
  int c;
  if (dir == DIR_FORWARD) {
    if (off == llength(lp)) {
      lp = lforw(lp);
      off = 0;
      c = CR;
    } else {
      c = lgetc(lp, off++);
    }
  } else if (off == 0) {
    lp = lback(lp);
    off = llength(lp);
    c = CR;
  } else {
    c = lgetc(lp, --off);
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

}  // namespace

int fbound(int jump, Line** pcurline, int* pcuroff, int dir) {
  Line* lp = *pcurline;
  long long off = *pcuroff;  // a jump past a line of 2^31 bytes must not wrap
  Line* const header = curbp->header;
  if (dir == DIR_FORWARD) {
    if (lp == header) return TRUE;
    while (jump != 0) {
      // Long work: stopped here, the scan ends as at the boundary.
      if (interrupted()) return TRUE;
      off += jump;
      while (off > llength(lp)) {
        off -= lspan(lp);
        lp = lforw(lp);
        if (lp == header) return TRUE;
      }
      int c = off == llength(lp) ? CR : lgetc(lp, static_cast<int>(off));
      jump = deltaf[c];
    }
    off -= patlenadd;
    while (off < 0) {
      lp = lback(lp);
      off += lspan(lp);
    }
  } else {
    ++jump;
    while (jump != 0) {
      if (interrupted()) return TRUE;
      off -= jump;
      while (off < 0) {
        lp = lback(lp);
        if (lp == header) return TRUE;
        off += lspan(lp);
      }
      int c = off == llength(lp) ? CR : lgetc(lp, static_cast<int>(off));
      jump = deltab[c];
    }
    off += patlenadd + 1;
    while (off > llength(lp)) {
      off -= lspan(lp);
      lp = lforw(lp);
    }
  }
  *pcurline = lp;
  *pcuroff = static_cast<int>(off);
  return FALSE;
}

namespace {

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

int scanner(int direct, int beg_or_end, int repeats) {
  if (pat[0] == 0) return FALSE;
  if (repeats < 1) repeats = 1;
  const auto* patrn = reinterpret_cast<const unsigned char*>(direct == DIR_FORWARD ? pat : tap);
  int failjump = direct == DIR_FORWARD ? lastchfjump : lastchbjump;

  Line* curline = curwp->dotline;
  int curoff = curwp->dotoff;
  // A scan that fbound ended part way was stopped by the abort key.
  auto ended = [] { return interrupted() ? ABORT : FALSE; };
  if (fbound(patlenadd, &curline, &curoff, direct)) return ended();
  for (;;) {
    Line* scanline = curline;
    int scanoff = curoff;
    const unsigned char* p = patrn;
    while (*p && eq(nextbyte(&scanline, &scanoff, direct), *p)) ++p;
    // Bytes that match are a match of characters only from the start of a
    // character to the end of one.
    if (*p == 0 && cpstart(curline, curoff) && cpstart(scanline, scanoff)) {
      if (--repeats == 0) {
        placematch(curline, curoff, scanline, scanoff, direct, beg_or_end);
        // The pattern matcher leaves its own lengths here.
        matchlen = patlenadd + 1;
        return savematch();
      }
      // The next match may begin where this one ends, as with a new search.
      curline = scanline;
      curoff = scanoff;
      if (fbound(patlenadd, &curline, &curoff, direct)) return ended();
      continue;
    }
    if (fbound(failjump, &curline, &curoff, direct)) return ended();
  }
}

// ---------------------------------------------------------------- MAGIC

void mcclear() {
  freeclasses();
  mcpat[0].kind = ME_END;
  tapcm[0].kind = ME_END;
  freematches();
  group_count = 0;
  magical = FALSE;
}

int mcstr() {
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
      mlwrite("%%mceq: what is %d?", kind);
      return FALSE;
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

}  // namespace

int mcscanner(int direct, int beg_or_end, int repeats) {
  if (repeats < 1) repeats = 1;
  MatchElem* mcptr = direct == DIR_FORWARD ? mcpat : tapcm;
  if (mcptr->kind == ME_END) return FALSE;

  Start start(mcptr, direct);
  Line* curline = curwp->dotline;
  int curoff = curwp->dotoff;
  while (!boundry(curline, curoff, direct)) {
    if (interrupted()) return ABORT;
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
  if (std::strlen(tpat) >= static_cast<std::size_t>(NPAT)) {
    mlwrite("%%Pattern too long");
    return FALSE;
  }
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
  if (status == FALSE) mlwrite("Not found ");
  thisflag |= CF_SEARCH;
  return status;
}

int nopattern() {
  mlwrite("No pattern set");
  return FALSE;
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
