// Every change of buffer text goes through these primitives. They keep each
// line block just large enough, keep every window's top line, point and
// marks (and the saved positions of undisplayed buffers) valid, mark the
// buffer changed and tell the redisplay what to redraw.
#include "line.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "basic.h"
#include "colmap.h"
#include "char.h"
#include "display.h"
#include "main.h"
#include "random.h"
#include "undo.h"

void* (*textalloc)(std::size_t) = std::malloc;

namespace {

// Storage for lines: from textalloc, at an address a link can hold.
void* linkalloc(std::size_t n) {
  void* p = textalloc(n);
  if (p && !LineLink::fits(static_cast<char*>(p) + n)) {
    std::free(p);
    return nullptr;
  }
  return p;
}

constexpr int NBLOCK = 16;  // growth step of a line that is typed into

// The point the primitives work at lies inside its line. (Its window may
// still show another buffer: a buffer switched to is read before it is
// shown.)
[[maybe_unused]] bool pointok() {
  return curwp->dotline && curwp->dotoff >= 0 && curwp->dotoff <= curwp->dotline->used;
}
// Bytes a large insertion fills between two polls of interrupted().
constexpr int FILLSTEP = 1 << 16;

// The block size for n bytes of text that will grow: a multiple of 16,
// never past the limit.
int roundup(long long n) {
  long long r = (n + NBLOCK - 1) / NBLOCK * NBLOCK;
  return static_cast<int>(r > MAXLINE ? MAXLINE : r);
}

// A line typed or inserted into that has passed a few kilobytes grows by
// half its size: building a long line then copies it a few dozen times
// instead of once per 16 bytes. Short lines keep the 16-byte steps, which
// keep them small.
constexpr int NGROWBIG = 4096;

int growth(const Line* lp, long long need) {
  long long size = roundup(need);
  if (need > NGROWBIG) size = std::max(size, lp->size + lp->size / 2LL);
  return static_cast<int>(std::min<long long>(size, MAXLINE));
}

int toolong() {
  mlforce("%%Line too long");
  return FALSE;
}

// Replace line `from` by `to` in the list.
void relink(Line* from, Line* to) {
  to->next = from->next;
  to->prev = from->prev;
  from->prev->next = to;
  from->next->prev = to;
}

// Fill dst with `times` copies of the len bytes at s, a piece at a time so
// that a huge count can be stopped between pieces. Returns the bytes
// filled: a whole number of copies, all of them unless interrupted.
int fillcopies(unsigned char* dst, const char* s, int len, int times) {
  const int per = std::max(1, FILLSTEP / len);  // copies in a piece
  int done = 0;                                 // copies filled
  while (done < times) {
    if (done > 0 && interrupted(static_cast<long>(per) * len)) break;
    const int k = std::min(per, times - done);
    unsigned char* p = dst + static_cast<std::ptrdiff_t>(done) * len;
    if (len == 1) {
      std::memset(p, static_cast<unsigned char>(*s), static_cast<std::size_t>(k));
    } else {
      for (int i = 0; i < k; ++i)
        std::memcpy(p + static_cast<std::ptrdiff_t>(i) * len, s, static_cast<std::size_t>(len));
    }
    done += k;
  }
  return done * len;
}

// A line not yet linked in, given back the room an insertion that stopped
// short did not use.
Line* fitline(Line* lp) {
  const int size = roundup(lp->used);
  auto* np = static_cast<Line*>(linkalloc(sizeof(Line) + static_cast<std::size_t>(size)));
  if (!np) return lp;
  std::memcpy(static_cast<void*>(np), lp, sizeof(Line) + static_cast<std::size_t>(lp->used));
  std::free(lp);
  np->size = size;
  return np;
}

}  // namespace


// ---------------------------------------------------------------- blocks

namespace {

// Lines read from a file are carved one after another from large blocks
// instead of taking a heap allocation each: the text of a file then costs
// its bytes, the records and their alignment, and reading it makes a few
// dozen allocations instead of millions. A block goes back to the heap
// when the last line carved from it is released.
constexpr std::size_t NLBLOCK = std::size_t{2} << 20;
// Longer lines get a heap block of their own, as typed lines do.
constexpr int NCARVE = 1 << 16;

struct LineBlock {
  long live;  // lines carved from it and not yet released
};
constexpr std::size_t BLOCKHEAD = (sizeof(LineBlock) + alignof(Line) - 1) / alignof(Line) * alignof(Line);

std::vector<std::uintptr_t> blocks;  // every block, in address order
char* carving = nullptr;             // the block lines are carved from now
std::size_t carved = 0;              // its bytes in use

LineBlock* blockhead(std::uintptr_t b) { return reinterpret_cast<LineBlock*>(b); }

// The block a line was carved from, or 0 for a line of its own.
std::uintptr_t blockof(const Line* lp) {
  const auto p = reinterpret_cast<std::uintptr_t>(lp);
  auto it = std::upper_bound(blocks.begin(), blocks.end(), p);
  if (it == blocks.begin()) return 0;
  --it;
  return p - *it < NLBLOCK ? *it : 0;
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it, harmlessly
#endif

char* spare = nullptr;  // the block made ahead (lblockahead), not yet carved from

char* newblock() {
  auto* b = spare ? spare : static_cast<char*>(linkalloc(NLBLOCK));
  spare = nullptr;
  if (!b) return nullptr;
  if (lblockahead) {
    // A large file is being read: the next block is made ahead, and this
    // one, which its lines fill, has its pages faulted in at one go (at
    // once, when the other thread did that already).
    if ((spare = static_cast<char*>(linkalloc(NLBLOCK)))) lblockahead(spare, NLBLOCK);
    const auto pg = (reinterpret_cast<std::uintptr_t>(b) + 4095) & ~std::uintptr_t{4095};
    madvise(reinterpret_cast<void*>(pg), NLBLOCK - 8192, MADV_POPULATE_WRITE);
  }
  const auto at = reinterpret_cast<std::uintptr_t>(b);
  try {
    blocks.insert(std::upper_bound(blocks.begin(), blocks.end(), at), at);
  } catch (const std::bad_alloc&) {
    std::free(b);
    return nullptr;
  }
  blockhead(at)->live = 0;
  // Room not yet carved is out of bounds for the address checker.
  ASAN_POISON_MEMORY_REGION(b + BLOCKHEAD, NLBLOCK - BLOCKHEAD);
  return b;
}

void dropblock(std::uintptr_t b) {
  blocks.erase(std::lower_bound(blocks.begin(), blocks.end(), b));
  if (reinterpret_cast<char*>(b) == carving) carving = nullptr;
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<char*>(b), NLBLOCK);
  std::free(reinterpret_cast<char*>(b));
}

}  // namespace

void (*lblockahead)(void*, std::size_t) = nullptr;

void lcarveend() {
  std::free(spare);
  spare = nullptr;
}

Line* lcarve(int n) {
  if (n > NCARVE) {
    // A long line gets room to grow by a quarter: the first keys typed into
    // it then copy none of it. The room is address space only until used.
    const auto room = static_cast<int>(std::min<long long>(static_cast<long long>(n) + n / 4, MAXLINE));
    auto* lp = static_cast<Line*>(linkalloc(sizeof(Line) + static_cast<std::size_t>(room)));
    if (!lp) return lalloc(n);
    lp->next = lp->prev = nullptr;
    lp->size = room;
    lp->used = n;
    return lp;
  }
  const std::size_t need =
      (sizeof(Line) + static_cast<std::size_t>(n) + alignof(Line) - 1) / alignof(Line) * alignof(Line);
  if (!carving || carved + need > NLBLOCK) {
    char* b = newblock();
    if (!b) {
      nomem();
      return nullptr;
    }
    carving = b;
    carved = BLOCKHEAD;
  }
  auto* lp = reinterpret_cast<Line*>(carving + carved);
  ASAN_UNPOISON_MEMORY_REGION(lp, sizeof(Line) + static_cast<std::size_t>(n));
  carved += need;
  ++blockhead(reinterpret_cast<std::uintptr_t>(carving))->live;
  lp->next = lp->prev = nullptr;
  lp->size = lp->used = n;
  return lp;
}

long textgen = 0;

void lrelease(Line* lp) {
  colmoved(lp, nullptr);
  ++textgen;
  const std::uintptr_t b = blockof(lp);
  if (!b) {
    std::free(lp);
    return;
  }
  // A released line's bytes are out of bounds until the block goes.
  ASAN_POISON_MEMORY_REGION(lp, sizeof(Line) + static_cast<std::size_t>(lp->size));
  if (--blockhead(b)->live == 0) dropblock(b);
}

int lblocks() { return static_cast<int>(blocks.size()); }

Line* lalloc(int n) {
  ORV_ASSERT(n >= 0);
  auto* lp = static_cast<Line*>(linkalloc(sizeof(Line) + static_cast<std::size_t>(n)));
  if (!lp) {
    nomem();
    return nullptr;
  }
  lp->next = lp->prev = nullptr;
  lp->size = lp->used = n;
  return lp;
}

void lfree(Line* lp) {
  ORV_ASSERT(lp != curbp->header && lp->next && lp->prev);
  undo_drop(lp);
  for_each_window([lp](Window* wp) {
    if (wp->topline == lp) wp->topline = lp->next;
    if (wp->dotline == lp) {
      wp->dotline = lp->next;
      wp->dotoff = 0;
    }
    for (int i = 0; i < NMARKS; ++i)
      if (wp->markline[i] == lp) {
        wp->markline[i] = lp->next;
        wp->markoff[i] = 0;
      }
  });
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    if (bp->nwindows != 0) continue;
    if (bp->dotline == lp) {
      bp->dotline = lp->next;
      bp->dotoff = 0;
    }
    for (int i = 0; i < NMARKS; ++i)
      if (bp->markline[i] == lp) {
        bp->markline[i] = lp->next;
        bp->markoff[i] = 0;
      }
  }
  lp->prev->next = lp->next;
  lp->next->prev = lp->prev;
  lrelease(lp);
}

void lchange(int flag) {
  ++textgen;
  if (curbp->nwindows != 1) flag = WF_HARD;
  if (!(curbp->flags & BF_CHANGED)) {
    undo_changed();
    curbp->flags |= BF_CHANGED;
    flag |= WF_MODE;
  }
  for_each_window([flag](Window* wp) {
    if (wp->buffer == curbp) wp->flags |= flag;
  });
}

long execrefusals = 0;

bool executing(const Buffer* bp) {
  if (bp->nexec <= 0) return false;
  ++execrefusals;
  mlwrite("%s", EXECREFUSAL);
  return true;
}

bool noedit() {
  if (curbp->modes & MD_VIEW) {
    rdonly();
    return true;
  }
  return executing(curbp);
}

int linsert(int n, int c) {
  const char ch = static_cast<char>(c);
  return linsrun(&ch, 1, n);
}

int linsrun(const char* s, int len, int times) {
  if (noedit()) return FALSE;
  if (len < 0 || times < 0) return FALSE;
  const long long total = static_cast<long long>(len) * times;
  if (total == 0) return TRUE;
  Line* lp1 = curwp->dotline;
  const long long before = (lp1 == curbp->header) ? 0 : lp1->used;
  if (before + total > MAXLINE) return toolong();
  const int n = static_cast<int>(total);
  // The copies go in side by side, one block; a huge count can be stopped
  // part way (got < n), and then what was filled stays.
  int got;

  lchange(WF_EDIT);

  if (lp1 == curbp->header) {
    if (curwp->dotoff != 0) {
      mlforce("bug: linsert");
      curwp->dotoff = 0;
    }
    Line* lp2 = lalloc(roundup(n));
    if (!lp2) return FALSE;
    got = fillcopies(ltext(lp2), s, len, times);
    lp2->used = got;
    if (got < n) lp2 = fitline(lp2);
    Line* lp3 = lp1->prev;
    lp3->next = lp2;
    lp2->next = lp1;
    lp1->prev = lp2;
    lp2->prev = lp3;
    curwp->dotline = lp2;
    curwp->dotoff = got;
    undo_addline(lp2);
    return got == n ? TRUE : ABORT;
  }

  ORV_ASSERT(pointok());
  const int doto = curwp->dotoff;
  const auto tail = static_cast<std::size_t>(lp1->used - doto);
  Line* lp2 = lp1;
  if (lp1->used + n > lp1->size) {
    lp2 = lalloc(growth(lp1, static_cast<long long>(lp1->used) + n));
    if (!lp2) return FALSE;
    std::memcpy(ltext(lp2), ltext(lp1), static_cast<std::size_t>(doto));
    got = fillcopies(ltext(lp2) + doto, s, len, times);
    std::memcpy(ltext(lp2) + doto + got, ltext(lp1) + doto, tail);
    lp2->used = lp1->used + got;
    if (got < n) lp2 = fitline(lp2);
    relink(lp1, lp2);
  } else {
    std::memmove(ltext(lp1) + doto + n, ltext(lp1) + doto, tail);
    got = fillcopies(ltext(lp1) + doto, s, len, times);
    if (got < n) std::memmove(ltext(lp1) + doto + got, ltext(lp1) + doto + n, tail);
    lp1->used += got;
  }
  undo_insert(lp1, lp2, doto, got);
  colmoved(lp1, lp2, doto);

  // A point exactly at the insertion offset in another window stays before
  // the new text, as a mark there does; the current point goes after it.
  for_each_window([&](Window* wp) {
    if (wp->topline == lp1) wp->topline = lp2;
    if (wp->dotline == lp1) {
      wp->dotline = lp2;
      if (wp == curwp || wp->dotoff > doto) wp->dotoff += got;
    }
    for (int i = 0; i < NMARKS; ++i)
      if (wp->markline[i] == lp1) {
        wp->markline[i] = lp2;
        if (wp->markoff[i] > doto) wp->markoff[i] += got;
      }
  });
  // An undisplayed buffer cannot hold the point line of the current one.
  if (lp2 != lp1) lrelease(lp1);
  return got == n ? TRUE : ABORT;
}

int lnewline() {
  if (noedit()) return FALSE;
  ORV_ASSERT(pointok());
  lchange(WF_HARD);
  Line* lp1 = curwp->dotline;
  int doto = curwp->dotoff;
  Line* lp2 = lalloc(doto);
  if (!lp2) return FALSE;
  if (lp1 != curbp->header) undo_split(lp1, doto);
  colmoved(lp1, lp2, doto);
  std::memcpy(ltext(lp2), ltext(lp1), static_cast<std::size_t>(doto));
  if (doto > 0) {
    std::memmove(ltext(lp1), ltext(lp1) + doto, static_cast<std::size_t>(lp1->used - doto));
    lp1->used -= doto;
  }
  lp2->prev = lp1->prev;
  lp1->prev = lp2;
  lp2->prev->next = lp2;
  lp2->next = lp1;
  if (lp1 == curbp->header) undo_addline(lp2);
  for_each_window([&](Window* wp) {
    if (wp->topline == lp1) wp->topline = lp2;
    if (wp->dotline == lp1) {
      if (wp->dotoff < doto) wp->dotline = lp2;
      else wp->dotoff -= doto;
    }
    for (int i = 0; i < NMARKS; ++i)
      if (wp->markline[i] == lp1) {
        if (wp->markoff[i] < doto) wp->markline[i] = lp2;
        else wp->markoff[i] -= doto;
      }
  });
  return TRUE;
}

namespace {

// Kill-ring chunks set aside for the deletion under way.
KillChunk* kspare = nullptr;

void dropspare() {
  while (KillChunk* kp = kspare) {
    kspare = kp->next;
    std::free(kp);
  }
}

// The spare chunks last as long as the deletion that set them aside.
struct SpareChunks {
  SpareChunks() = default;
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;
  ~SpareChunks() { dropspare(); }
};

// A chunk for the kill ring: a spare one, else a new one.
KillChunk* newchunk() {
  if (KillChunk* kp = kspare) {
    kspare = kp->next;
    return kp;
  }
  auto* kp = static_cast<KillChunk*>(textalloc(sizeof(KillChunk)));
  if (!kp) nomem();
  return kp;
}

// Add the n bytes at p to the current kill, in their order: after it
// (KFORW) or in front of it (KREV), a chunk's worth at a time. False when
// a chunk cannot be had.
bool kputrun(int direction, const unsigned char* p, long n) {
  const int k = kill_index;
  ++killgen;
  if (curbp && (curbp->modes & MD_CRYPT)) kcrypt[k] = true;
  while (n > 0) {
    if (direction == KFORW) {
      if (kused[k] >= KBLOCK) {
        KillChunk* nchunk = newchunk();
        if (!nchunk) return false;
        nchunk->next = nullptr;
        if (!kbufh[k]) kbufh[k] = nchunk;
        if (kbufp[k]) kbufp[k]->next = nchunk;
        kbufp[k] = nchunk;
        kused[k] = 0;
      }
      const int m = static_cast<int>(std::min<long>(n, KBLOCK - kused[k]));
      std::memcpy(kbufp[k]->text + kused[k], p, static_cast<std::size_t>(m));
      kused[k] += m;
      p += m;
      n -= m;
    } else {
      if (kskip[k] == 0) {
        KillChunk* nchunk = newchunk();
        if (!nchunk) return false;
        if (kbufh[k]) {
          nchunk->next = kbufh[k];
          kbufh[k] = nchunk;
        } else {
          nchunk->next = nullptr;
          kbufh[k] = kbufp[k] = nchunk;
          kused[k] = KBLOCK;
        }
        kskip[k] = KBLOCK;
      }
      // The end of the run goes in first, just before what is there.
      const int m = static_cast<int>(std::min<long>(n, kskip[k]));
      std::memcpy(kbufh[k]->text + kskip[k] - m, p + n - m, static_cast<std::size_t>(m));
      kskip[k] -= m;
      n -= m;
    }
  }
  return true;
}

// Set aside the chunks that n more characters of the current kill need,
// added in that direction; false (and nothing set aside) when memory is out.
bool kreserve(int direction, long long n) {
  const int k = kill_index;
  long long room = 0;
  if (direction == KFORW && kbufp[k]) room = KBLOCK - kused[k];
  if (direction == KREV && kbufh[k]) room = kskip[k];
  for (long long need = n - room; need > 0; need -= KBLOCK) {
    auto* kp = static_cast<KillChunk*>(textalloc(sizeof(KillChunk)));
    if (!kp) {
      dropspare();
      nomem();
      return false;
    }
    kp->next = kspare;
    kspare = kp;
  }
  return true;
}

// At most |n| characters a deletion from the point can take, line ends
// counting one each: forward for n > 0, backward for n < 0.
long long reach(long n) {
  long long left = n == LLONG_MIN ? LLONG_MAX : n < 0 ? -static_cast<long long>(n) : n;
  long long got = 0;
  Line* lp = curwp->dotline;
  if (n > 0) {
    for (long long avail = lspan(lp) - curwp->dotoff; lp != curbp->header && got < left;
         lp = lforw(lp), avail = lspan(lp))
      got += avail;
  } else {
    for (long long avail = curwp->dotoff + 1LL; got < left; avail = lspan(lp)) {
      got += avail;
      lp = lback(lp);
      if (lp == curbp->header) break;
    }
  }
  return std::min(got, left);
}

// After deleting `chunk` characters at offset s of lp: positions at or
// after s move back, but not before s.
void fixdelete(Line* lp, int s, int chunk) {
  for_each_window([&](Window* wp) {
    if (wp->dotline == lp && wp->dotoff >= s) {
      wp->dotoff -= chunk;
      if (wp->dotoff < s) wp->dotoff = s;
    }
    for (int i = 0; i < NMARKS; ++i)
      if (wp->markline[i] == lp && wp->markoff[i] >= s) {
        wp->markoff[i] -= chunk;
        if (wp->markoff[i] < s) wp->markoff[i] = s;
      }
  });
}

}  // namespace

int ldelete(long n, int kflag) {
  if (noedit()) return FALSE;
  ORV_ASSERT(pointok());
  // The kill ring takes the text before anything goes, so that a deletion
  // never stops half way for want of memory there.
  const SpareChunks setaside;
  if (kflag && !kreserve(n > 0 ? KFORW : KREV, reach(n))) return FALSE;
  while (n > 0) {
    Line* dotp = curwp->dotline;
    int doto = curwp->dotoff;
    if (dotp == curbp->header) return FALSE;
    long chunk = dotp->used - doto;
    if (chunk > n) chunk = n;
    if (chunk == 0) {
      // The last line's end cannot go while the line has text. Deleting it
      // is allowed as the last character of a deletion (a match that ends
      // there is replaced), but it changes nothing and puts nothing into
      // the kill; nothing can be deleted past it.
      if (dotp->next == curbp->header && dotp->used != 0) return n == 1 ? TRUE : FALSE;
      lchange(WF_HARD);
      if (!ldelnewline()) return FALSE;
      if (kflag && !kinsert(KFORW, KILLEOL)) return FALSE;
      --n;
      continue;
    }
    lchange(WF_EDIT);
    unsigned char* cp1 = ltext(dotp) + doto;
    if (kflag && !kputrun(KFORW, cp1, chunk)) return FALSE;
    undo_delete(dotp, doto, static_cast<int>(chunk));
    colchanged(dotp, doto);
    std::memmove(cp1, cp1 + chunk, static_cast<std::size_t>(dotp->used - doto - chunk));
    dotp->used -= static_cast<int>(chunk);
    fixdelete(dotp, doto, static_cast<int>(chunk));
    n -= chunk;
  }
  while (n < 0) {
    Line* dotp = curwp->dotline;
    int doto = curwp->dotoff;
    if (doto == 0 && dotp->prev == curbp->header) return FALSE;
    long chunk = doto;
    if (chunk > -n) chunk = -n;
    if (chunk == 0) {
      lchange(WF_HARD);
      // Back onto the end of the previous line, then join it with this one.
      // From the end of the buffer onto a last line with text, that join
      // removes nothing, so no line end goes into the kill.
      bool joins = !(dotp == curbp->header && dotp->prev->used != 0);
      curwp->dotline = dotp->prev;
      curwp->dotoff = curwp->dotline->used;
      curwp->flags |= WF_MOVE;
      if (!ldelnewline()) return FALSE;
      if (kflag && joins && !kinsert(KREV, KILLEOL)) return FALSE;
      ++n;
      continue;
    }
    lchange(WF_EDIT);
    unsigned char* text = ltext(dotp);
    if (kflag && !kputrun(KREV, text + doto - chunk, chunk)) return FALSE;
    undo_delete(dotp, doto - static_cast<int>(chunk), static_cast<int>(chunk));
    colchanged(dotp, doto - static_cast<int>(chunk));
    std::memmove(text + doto - chunk, text + doto, static_cast<std::size_t>(dotp->used - doto));
    dotp->used -= static_cast<int>(chunk);
    curwp->dotoff -= static_cast<int>(chunk);
    fixdelete(dotp, curwp->dotoff, static_cast<int>(chunk));
    n += chunk;
  }
  return TRUE;
}

int ldelnewline() {
  if (noedit()) return FALSE;
  ORV_ASSERT(pointok());
  Line* lp1 = curwp->dotline;
  // The end of the buffer has no line break to delete; joining would
  // free the header.
  if (lp1 == curbp->header) return FALSE;
  Line* lp2 = lp1->next;
  if (lp2 == curbp->header) {
    if (lp1->used == 0) lfree(lp1);
    return TRUE;
  }
  if (static_cast<long long>(lp1->used) + lp2->used > MAXLINE) return toolong();
  if (lp2->used <= lp1->size - lp1->used) {
    undo_join(lp1);
    colchanged(lp1, lp1->used);
    std::memcpy(ltext(lp1) + lp1->used, ltext(lp2), static_cast<std::size_t>(lp2->used));
    int oldused = lp1->used;
    for_each_window([&](Window* wp) {
      if (wp->topline == lp2) wp->topline = lp1;
      if (wp->dotline == lp2) {
        wp->dotline = lp1;
        wp->dotoff += oldused;
      }
      for (int i = 0; i < NMARKS; ++i)
        if (wp->markline[i] == lp2) {
          wp->markline[i] = lp1;
          wp->markoff[i] += oldused;
        }
    });
    lp1->used += lp2->used;
    lp1->next = lp2->next;
    lp2->next->prev = lp1;
    lrelease(lp2);
    return TRUE;
  }
  // Else the first line's text may fit the second's spare room: it goes in
  // front there, and the second line takes the first's place. A join then
  // needs no memory when either block has room.
  if (lp1->used <= lp2->size - lp2->used) {
    undo_join(lp1);
    const int oldused = lp1->used;
    colmoved(lp1, lp2, oldused);
    std::memmove(ltext(lp2) + oldused, ltext(lp2), static_cast<std::size_t>(lp2->used));
    std::memcpy(ltext(lp2), ltext(lp1), static_cast<std::size_t>(oldused));
    for_each_window([&](Window* wp) {
      if (wp->topline == lp1) wp->topline = lp2;
      if (wp->dotline == lp2) wp->dotoff += oldused;
      else if (wp->dotline == lp1) wp->dotline = lp2;
      for (int i = 0; i < NMARKS; ++i) {
        if (wp->markline[i] == lp2) wp->markoff[i] += oldused;
        else if (wp->markline[i] == lp1) wp->markline[i] = lp2;
      }
    });
    lp2->used += oldused;
    lp2->prev = lp1->prev;
    lp1->prev->next = lp2;
    lrelease(lp1);
    return TRUE;
  }
  Line* lp3 = lalloc(lp1->used + lp2->used);
  if (!lp3) return FALSE;
  undo_join(lp1);
  colmoved(lp1, lp3, lp1->used);
  std::memcpy(ltext(lp3), ltext(lp1), static_cast<std::size_t>(lp1->used));
  std::memcpy(ltext(lp3) + lp1->used, ltext(lp2), static_cast<std::size_t>(lp2->used));
  lp1->prev->next = lp3;
  lp3->next = lp2->next;
  lp2->next->prev = lp3;
  lp3->prev = lp1->prev;
  int oldused = lp1->used;
  for_each_window([&](Window* wp) {
    if (wp->topline == lp1 || wp->topline == lp2) wp->topline = lp3;
    if (wp->dotline == lp1) {
      wp->dotline = lp3;
    } else if (wp->dotline == lp2) {
      wp->dotline = lp3;
      wp->dotoff += oldused;
    }
    for (int i = 0; i < NMARKS; ++i) {
      if (wp->markline[i] == lp1) {
        wp->markline[i] = lp3;
      } else if (wp->markline[i] == lp2) {
        wp->markline[i] = lp3;
        wp->markoff[i] += oldused;
      }
    }
  });
  lrelease(lp1);
  lrelease(lp2);
  return TRUE;
}

void lsetc(Line* lp, int off, int c) {
  ORV_ASSERT(off >= 0 && off < lp->used);
  if (lgetc(lp, off) == (c & 0xff)) return;
  undo_overwrite(lp, off, c);
  colchanged(lp, off);
  lputc(lp, off, c);
}

void llinked(Line* first, long n) {
  undo_linked(first, n);
}

int linstext(std::string_view text, long* count, char brk) {
  while (!text.empty()) {
    std::size_t eol = text.find(brk);
    std::size_t stop = (eol == std::string_view::npos) ? text.size() : eol;
    if (stop > 0) {
      int status = linsrun(text.data(), static_cast<int>(stop));
      if (status != TRUE) return status;
      if (count) *count += static_cast<long>(stop);
    }
    if (eol == std::string_view::npos) break;
    int status = lnewline();
    if (status != TRUE) return status;
    if (count) ++*count;
    text.remove_prefix(eol + 1);
  }
  return TRUE;
}

int linscopies(std::string_view text, int times, char brk) {
  if (times <= 0 || text.empty()) return TRUE;
  const long long nbreaks = countbreaks(text, brk);
  if (nbreaks * times > MAXBREAKS) {
    mlforce("%%Out of memory");
    return FALSE;
  }
  // Without line breaks the copies are one run, which goes in whole.
  if (nbreaks == 0) {
    if (text.size() > static_cast<std::size_t>(MAXLINE)) return toolong();
    return linsrun(text.data(), static_cast<int>(text.size()), times);
  }
  // The line before the point survives every insertion at the point: the
  // inserted text begins on the line after it.
  Line* const before = lback(curwp->dotline);
  const int off = curwp->dotoff;
  const bool atend = curwp->dotline == curbp->header;
  const bool changed = curbp->flags & BF_CHANGED;
  int status = TRUE;
  for (int i = 0; i < times && status == TRUE; ++i)
    status = (i > 0 && interrupted(static_cast<long>(text.size()))) ? ABORT : linstext(text, nullptr, brk);
  if (status == TRUE || status == ABORT) return status;

  // A copy failed, memory most likely out: take out all that went in, from
  // where it began to the point, where it ends, without asking for memory.
  // The lines wholly inside go; then the two ends are cut and joined, into
  // the block that held the text after the point, which has room for both.
  Line* const first = lforw(before);
  Line* const last = curwp->dotline;
  const int end = curwp->dotoff;
  curwp->flags |= WF_MOVE;
  if (first == last) {
    curwp->dotoff = off;
    (void)ldelete(end - off, FALSE);
  } else {
    while (lforw(first) != last) lfree(lforw(first));
    curwp->dotoff = 0;
    (void)ldelete(end, FALSE);
    curwp->dotline = first;
    curwp->dotoff = off;
    (void)ldelete(llength(first) - off, FALSE);
    (void)ldelnewline();
  }
  // Text put in at the end of the buffer made a line there; it goes too.
  if (atend && curwp->dotline != curbp->header) (void)ldelnewline();
  if (!changed) curbp->flags &= ~BF_CHANGED;
  return status;
}

long long countbreaks(std::string_view s, char brk) {
  long long k = 0;
  for (char c : s) k += c == brk;
  return k;
}

int linstr(const char* s) {
  if (!s) return TRUE;
  int status = linstext(s);
  if (status != TRUE) mlwrite("%%Can not insert string");
  return status;
}

int lowrite(int c) {
  const char ch = static_cast<char>(c);
  return lowrite(&ch, 1);
}

int lowrite(const char* s, int len) {
  if (curwp->dotoff < curwp->dotline->used &&
      (lgetc(curwp->dotline, curwp->dotoff) != '\t' || curwp->dotoff % 8 == 7))
    if (!ldelete(charlen(curwp->dotline, curwp->dotoff), FALSE)) return FALSE;
  return linsrun(s, len);
}

int lover(const char* s) {
  int status = TRUE;
  if (!s) return TRUE;
  for (int n = static_cast<int>(std::strlen(s)), len = 1; *s; s += len, n -= len) {
    decodech(reinterpret_cast<const unsigned char*>(s), n, &len);
    status = (*s == '\r') ? lnewline() : lowrite(s, len);
    if (status != TRUE) {
      mlwrite("%%Out of memory while overwriting");
      break;
    }
  }
  return status;
}

int insspace(int f, int n) {
  if (!linsert(n, ' ')) return FALSE;
  return backchar(f, n);
}

int addline(Buffer* bp, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(MAXLINE)) return toolong();
  const int ntext = static_cast<int>(text.size());
  Line* lp = lalloc(ntext);
  if (!lp) return FALSE;
  std::memcpy(ltext(lp), text.data(), text.size());
  bp->header->prev->next = lp;
  lp->prev = bp->header->prev;
  bp->header->prev = lp;
  lp->next = bp->header;
  if (bp->dotline == bp->header) bp->dotline = lp;
  return TRUE;
}

std::string getctext() {
  const Line* lp = curwp->dotline;
  return std::string(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp)));
}

int putctext(std::string_view s) {
  if (noedit()) return FALSE;
  // The text goes in where the old text was; the line before stays, so the
  // first line of the new text is found again after any line breaks in it.
  Line* before = lback(curwp->dotline);
  curwp->dotoff = 0;
  if (curwp->dotline != curbp->header) {
    int status = ldelete(llength(curwp->dotline), FALSE);
    if (status != TRUE) return status;
  }
  int status = linstext(s);
  curwp->dotline = lforw(before);
  curwp->dotoff = 0;
  curwp->flags |= WF_MOVE;
  if (status != TRUE) mlwrite("%%Can not insert string");
  return status;
}

// ---------------------------------------------------------------- kill ring

KillChunk* kbufh[NRING];
KillChunk* kbufp[NRING];
int kused[NRING] = {KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK,
                    KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK, KBLOCK};
int kskip[NRING];
int kill_index = 0;
bool kcrypt[NRING];
long killgen = 0;
int last_size = 0;
int yankflag = FALSE;

namespace {
// The last yank left the point at the start of its text.
bool yank_left_start = false;
}  // namespace

void kdelete() {
  KillChunk* kp = kbufh[kill_index];
  while (kp) {
    KillChunk* next = kp->next;
    std::free(kp);
    kp = next;
  }
  kbufh[kill_index] = kbufp[kill_index] = nullptr;
  kskip[kill_index] = 0;
  kused[kill_index] = KBLOCK;
  kcrypt[kill_index] = false;
}

void next_kill() {
  kill_index = (kill_index + 1) % NRING;
  kdelete();
}

void kill_start() {
  if (!(lastflag & CF_KILL)) next_kill();
  thisflag |= CF_KILL;
}

int kinsert(int direction, int c) {
  const auto ch = static_cast<unsigned char>(c);
  return kputrun(direction, &ch, 1) ? TRUE : FALSE;
}

int yank(int, int n) {
  if (noedit()) return FALSE;
  if (n < 0) return FALSE;
  if (!kbufh[kill_index]) {
    last_size = 0;
    return TRUE;
  }
  if (n == 0) {
    thisflag |= CF_YANK;
    return TRUE;
  }
  yank_left_start = false;
  std::string text;
  // A chunk at a time: a kill may be many megabytes.
  kill_chunks([&text](const char* p, int len) { text.append(p, static_cast<std::size_t>(len)); });

  // The line before the point line survives every insertion at the point,
  // so its successor is where the yanked text begins.
  Line* before = curwp->dotline->prev;
  const int off = curwp->dotoff;

  // Every copy or none; the last copy is what yank-pop takes back.
  int status = linscopies(text, n, KILLEOL);
  last_size = (status == TRUE || status == ABORT) ? sat(static_cast<long long>(text.size())) : 0;
  if (yankflag && status == TRUE) {
    curwp->dotline = before->next;
    curwp->dotoff = off;
    curwp->flags |= WF_MOVE;
    yank_left_start = true;
  }
  thisflag |= CF_YANK;
  return status;
}

int cycle_ring(int f, int n) {
  if (!f || n == 0) return TRUE;
  const int filled = static_cast<int>(std::count_if(std::begin(kbufh), std::end(kbufh),
                                                    [](const KillChunk* kp) { return kp; }));
  if (filled == 0) return TRUE;
  // Older kills lie before the current one, newer ones after it. After
  // the first step the walk goes round the filled slots, so any count
  // past their number is reduced by whole turns.
  const int step = n > 0 ? NRING - 1 : 1;
  int count = n > 0 ? n : negate(n);
  if (count > filled) count = 1 + (count - 1) % filled;
  for (int i = 0; i < count; ++i) {
    const int start = kill_index;
    do {
      kill_index = (kill_index + step) % NRING;
    } while (!kbufh[kill_index] && kill_index != start);
  }
  return TRUE;
}

int yank_pop(int f, int n) {
  const bool afteryank = (lastflag & CF_YANK) != 0;
  if (afteryank && !f) cycle_ring(TRUE, 1);
  else cycle_ring(f, n);
  if (afteryank) {
    // Remove exactly what the yank inserted: after the point when the
    // yank left it at the start of its text, before it otherwise.
    int status = ldelete(yank_left_start ? last_size : -static_cast<long>(last_size), FALSE);
    if (status != TRUE) return status;
  }
  return yank(FALSE, 1);
}

int clear_ring(int, int) {
  for (int i = 0; i < NRING; ++i) {
    kill_index = (kill_index + 1) % NRING;
    kdelete();
  }
  mlwrite("[Kill ring cleared]");
  return TRUE;
}
