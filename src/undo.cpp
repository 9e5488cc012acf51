// The history of each buffer's text changes, and undo and redo.
//
// A buffer's history is one sequence of changes, oldest first, with their
// text in a second sequence in the same order. A change that begins a step
// is flagged; `done` counts the changes applied to the text, and those after
// it can be redone. Consecutive changes of one step that continue each other
// (typing along a line, deleting forward or backward from one place) are
// kept as one change, so a typed word costs one record and its bytes.
#include "undo.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "display.h"
#include "line.h"
#include "main.h"
#include "word.h"

struct UndoHistory {
  std::deque<UndoChange> changes;  // oldest first
  std::deque<unsigned char> text;  // the changes' text, in the same order
  std::size_t done = 0;            // changes applied; those after them can be redone
  std::size_t donetext = 0;        // bytes of text of the applied changes
  long steps = 0;                  // steps among all the changes
  long long saved = 0;             // changes applied when the text was as saved; -1: none
  long long early = -1;            // the command whose changes came while unchanged,
                                   // before it set BF_CHANGED
  long long seq = -1;              // the command that made the last change
  // A line of the visible list whose number is known, so that finding a
  // number walks from there rather than from the top.
  Line* cline = nullptr;
  long long cno = 0;
  // Lines hidden above the visible ones by narrowing, when counted.
  long long hidden = 0;
  bool hidok = false;
  // The narrowing the numbers were found under.
  const Line* hidtop = nullptr;
  const Line* hidbot = nullptr;
};

UndoLimits undolimits = {10000, 64LL << 20, (1u << 28) - 1};
void (*undo_sink)(const Buffer*, const UndoChange*, const unsigned char*) = nullptr;
void (*undo_group_sink)(const Buffer*, bool) = nullptr;
void (*undo_watch)(const Buffer*, const UndoChange*) = nullptr;

namespace {

long long cmdseq = 0;  // number of the command running
int lasttyped = -1;    // the character the last command typed, or -1
int paused = 0;        // UndoPause depth

// The edits of a bulk change gathered along one line, not yet recorded.
struct Gather {
  int depth = 0;            // UndoBulk depth
  Buffer* bp = nullptr;     // the buffer held for
  long long line = 0;       // the line gathered along; 0: none
  long long start = 0;      // where its first edit begins
  long long end = 0;        // just after the open edit's new bytes, in the line as it is
  std::string enc;          // the edits closed so far, as a UC_EDITS text
  bool open = false;        // an edit is open
  long long gap = 0;        // bytes left unchanged before the open edit
  std::string told, tnew;   // its bytes taken out and put in
};
Gather gath;

constexpr bool holdstext(int kind) { return kind != UC_SPLIT && kind != UC_JOIN; }

// Tell the listeners of a change (null: the history starts afresh).
void tell(const Buffer* bp, const UndoChange* c, const unsigned char* text) {
  if (undo_sink) undo_sink(bp, c, text);
  if (undo_watch) undo_watch(bp, c);
}

// ---------------------------------------------------------------- line numbers

// Make the remembered numbers fit the buffer's present narrowing.
void shape(UndoHistory* h, const Buffer* bp) {
  if (h->hidok && h->hidtop == bp->hidtop && h->hidbot == bp->hidbot) return;
  h->hidden = 0;
  for (const Line* lp = bp->hidtop; lp; lp = lforw(lp)) ++h->hidden;
  h->hidtop = bp->hidtop;
  h->hidbot = bp->hidbot;
  h->hidok = true;
  h->cline = nullptr;
}

// The number of line lp of the current buffer; the end of the buffer is the
// number after its last line. -1 when lp is not among its visible lines.
long long lineno(UndoHistory* h, Line* lp) {
  Buffer* bp = curbp;
  Line* header = bp->header;
  shape(h, bp);
  if (lp == header) {
    if (lforw(header) == header) return h->hidden + 1;
    long long k = lineno(h, lback(header));
    return k < 0 ? -1 : k + 1;
  }
  if (!h->cline) {
    h->cline = lforw(header);
    h->cno = h->hidden + 1;
    if (h->cline == header) return -1;
  }
  // Walk both ways at once: the line is usually near the last one asked for.
  const Line* fwd = h->cline;
  const Line* bwd = h->cline;
  long long d = 0;
  while (fwd != header || bwd != header) {
    if (fwd == lp) {
      h->cno += d;
      h->cline = lp;
      return h->cno;
    }
    if (bwd == lp) {
      h->cno -= d;
      h->cline = lp;
      return h->cno;
    }
    if (fwd != header) fwd = lforw(fwd);
    if (bwd != header) bwd = lback(bwd);
    ++d;
  }
  return -1;
}

// Line number k of the current buffer: the header for the end of the
// buffer, null when k is not among its visible lines.
Line* lineat(UndoHistory* h, long long k) {
  Buffer* bp = curbp;
  Line* header = bp->header;
  shape(h, bp);
  if (!h->cline) {
    if (lforw(header) == header) return k == h->hidden + 1 ? header : nullptr;
    h->cline = lforw(header);
    h->cno = h->hidden + 1;
  }
  Line* lp = h->cline;
  long long n = h->cno;
  while (n < k && lp != header) {
    lp = lforw(lp);
    ++n;
  }
  while (n > k && lp != header) {
    lp = lback(lp);
    --n;
  }
  if (lp == header) return n == k && k > h->hidden ? header : nullptr;
  h->cline = lp;
  h->cno = n;
  return lp;
}

// After the list changed around a known line, remember it (or forget).
void seed(UndoHistory* h, Line* lp, long long k) {
  if (lp && lp != curbp->header) {
    h->cline = lp;
    h->cno = k;
  } else {
    h->cline = nullptr;
  }
}

// ---------------------------------------------------------------- the record

UndoHistory* history(Buffer* bp) {
  if (!bp->undo) {
    try {
      bp->undo = new UndoHistory;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    bp->undo->saved = (bp->flags & BF_CHANGED) ? -1 : 0;
  }
  return bp->undo;
}

long long memory(const UndoHistory* h) {
  return static_cast<long long>(h->changes.size() * sizeof(UndoChange) + h->text.size());
}

// Text of n bytes from position `at` of the history's text.
std::string textof(const UndoHistory* h, std::size_t at, std::size_t n) {
  auto it = h->text.begin() + static_cast<std::ptrdiff_t>(at);
  return std::string(it, it + static_cast<std::ptrdiff_t>(n));
}

// The changes after `done` cannot be redone once the text changes anew.
void droptail(UndoHistory* h) {
  if (h->done == h->changes.size()) return;
  for (std::size_t i = h->done; i < h->changes.size(); ++i)
    if (h->changes[i].first) --h->steps;
  h->changes.resize(h->done);
  h->text.resize(h->donetext);
  if (h->saved > static_cast<long long>(h->done)) h->saved = -1;
  // What comes next begins a step, even within the command that undid.
  h->seq = -1;
}

// The oldest step goes.
void dropoldest(UndoHistory* h) {
  std::size_t n = 1;
  std::size_t bytes = h->changes.front().len;
  while (n < h->changes.size() && !h->changes[n].first) bytes += h->changes[n++].len;
  h->changes.erase(h->changes.begin(), h->changes.begin() + static_cast<std::ptrdiff_t>(n));
  h->text.erase(h->text.begin(), h->text.begin() + static_cast<std::ptrdiff_t>(bytes));
  h->done -= n;
  h->donetext -= bytes;
  if (h->saved >= 0) h->saved = h->saved >= static_cast<long long>(n) ? h->saved - static_cast<long long>(n) : -1;
  --h->steps;
}

void trim(UndoHistory* h) {
  while (h->steps > 1 && (h->steps > undolimits.steps || memory(h) > undolimits.bytes))
    dropoldest(h);
}

// Add one change (its text at s) to the current buffer's history. Nothing
// is thrown past here: a history that cannot grow is given up.
void note(Buffer* bp, UndoHistory* h, int kind, long long line, long long off,
          const unsigned char* s, std::size_t n) {
  if (line < 1 || line > INT32_MAX) {
    // Not a line of this buffer, or past what a record holds: the history
    // could no longer be trusted to match the text.
    undo_clear(bp);
    return;
  }
  UndoChange c{};
  c.line = static_cast<int32_t>(line);
  c.off = static_cast<int32_t>(off);
  c.len = static_cast<uint32_t>(n);
  c.kind = static_cast<uint32_t>(kind);
  try {
    // The first change made while the buffer is unchanged follows the saved
    // state, whether BF_CHANGED goes on before the change or after it.
    if (!(bp->flags & BF_CHANGED) && h->early != cmdseq) {
      h->saved = static_cast<long long>(h->done);
      h->early = cmdseq;
    }
    droptail(h);
    c.first = h->changes.empty() || h->seq != cmdseq;
    tell(bp, &c, s);
    if (c.first) {
      h->seq = cmdseq;
      ++h->steps;
    } else if (UndoChange& last = h->changes.back(); undo_continues(last, c, undolimits.chunk)) {
      if (undo_backward(last, c)) {
        // Deleting backwards: the new text comes before the last one's.
        h->text.insert(h->text.end() - static_cast<std::ptrdiff_t>(last.len), s, s + n);
        last.off = c.off;
      } else {
        h->text.insert(h->text.end(), s, s + n);
      }
      last.len += c.len;
      h->done = h->changes.size();
      h->donetext = h->text.size();
      trim(h);
      return;
    }
    h->changes.push_back(c);
    h->text.insert(h->text.end(), s, s + n);
    h->done = h->changes.size();
    h->donetext = h->text.size();
    trim(h);
  } catch (const std::bad_alloc&) {
    undo_clear(bp);
    mlforce("%%Out of memory: the undo history of this buffer is lost");
  }
}

// ---------------------------------------------------------------- gathering

void gathreset() {
  gath.line = 0;
  gath.open = false;
  gath.enc.clear();
  gath.told.clear();
  gath.tnew.clear();
}

void closeedit() {
  if (!gath.open) return;
  if (!gath.told.empty() || !gath.tnew.empty())
    undo_putedit(gath.enc, static_cast<uint32_t>(gath.gap), gath.told, gath.tnew);
  gath.open = false;
  gath.told.clear();
  gath.tnew.clear();
}

// Record the edits gathered, as one change.
void gathflush() {
  if (!gath.line) return;
  closeedit();
  Buffer* bp = gath.bp;
  const long long line = gath.line;
  gath.line = 0;
  if (!gath.enc.empty() && bp->undo) {
    note(bp, bp->undo, UC_EDITS, line, gath.start,
         reinterpret_cast<const unsigned char*>(gath.enc.data()), gath.enc.size());
  }
  gathreset();
}

// Bytes the numbers of one edit take at most.
constexpr std::size_t EDITHEAD = 15;

// Take a change of line number k into the edits gathered: false when it is
// none that can be (it is then recorded as it is, after those gathered).
bool gather(int kind, long long k, long long off, const unsigned char* s, std::size_t n) {
  if (kind != UC_INSERT && kind != UC_DELETE) return false;
  if (n + EDITHEAD + 1 > undolimits.chunk / 2) return false;
  if (gath.line && (gath.line != k || gath.bp != curbp)) gathflush();
  if (gath.line && gath.enc.size() + gath.told.size() + gath.tnew.size() + n + 2 * EDITHEAD >
                       undolimits.chunk)
    gathflush();
  if (!gath.line) {
    gathreset();
    gath.bp = curbp;
    gath.line = k;
    gath.start = off;
    gath.end = off;
    gath.open = true;
    gath.gap = 0;
  }
  if (off < gath.end) {
    // Inside what the edits put in, or before: not one of them.
    gathflush();
    return false;
  }
  if (off > gath.end || !gath.open) {
    closeedit();
    gath.open = true;
    gath.gap = off - gath.end;
    gath.end = off;
  }
  try {
    if (kind == UC_DELETE) {
      gath.told.append(reinterpret_cast<const char*>(s), n);
    } else {
      gath.tnew.append(reinterpret_cast<const char*>(s), n);
      gath.end += static_cast<long long>(n);
    }
  } catch (const std::bad_alloc&) {
    gathreset();
    undo_clear(curbp);
    mlforce("%%Out of memory: the undo history of this buffer is lost");
  }
  return true;
}

// Record a change whose text may be longer than one record holds: the text
// is cut into pieces that have the same effect one after another.
void record(int kind, Line* lp, long long off, const unsigned char* s, std::size_t n) {
  if (paused) return;
  UndoHistory* h = history(curbp);
  if (!h) {
    // The change goes unrecorded: a journal can no longer follow by changes.
    gathreset();
    tell(curbp, nullptr, nullptr);
    return;
  }
  long long k = lineno(h, lp);
  if (k < 0) {
    undo_clear(curbp);
    return;
  }
  if (gath.depth) {
    if (gather(kind, k, off, s, n)) return;
    gathflush();
    if (!curbp->undo) return;
  }
  const std::size_t chunk = kind == UC_OVERWRITE ? undolimits.chunk / 2 * 2 : undolimits.chunk;
  if (n <= chunk) {
    note(curbp, h, kind, k, off, s, n);
    return;
  }
  // A long new line is an empty one, then its text; a long removed line
  // loses its text, then itself.
  if (kind == UC_ADDLINE) note(curbp, h, UC_ADDLINE, k, 0, s, 0);
  for (std::size_t at = 0; at < n && curbp->undo; at += chunk) {
    std::size_t piece = std::min(chunk, n - at);
    switch (kind) {
      case UC_INSERT: note(curbp, h, kind, k, off + static_cast<long long>(at), s + at, piece); break;
      case UC_ADDLINE: note(curbp, h, UC_INSERT, k, static_cast<long long>(at), s + at, piece); break;
      case UC_DELETE:
      case UC_DROPLINE: note(curbp, h, UC_DELETE, k, off, s + at, piece); break;
      case UC_OVERWRITE:
        note(curbp, h, kind, k, off + static_cast<long long>(at / 2), s + at, piece);
        break;
      default: break;
    }
  }
  if (kind == UC_DROPLINE && curbp->undo) note(curbp, h, UC_DROPLINE, k, 0, s, 0);
}

// ---------------------------------------------------------------- applying

// Why the last application was refused, for the message.
const char* refusal = nullptr;

int refuse(const char* why) {
  refusal = why;
  return FALSE;
}

constexpr const char* OUTSIDE = "%%Undo reaches outside the narrowed text";
constexpr const char* MISMATCH = "%%Undo history does not match the text: it is dropped";

void setpoint(Line* lp, int off) {
  curwp->dotline = lp;
  curwp->dotoff = off;
  curwp->flags |= WF_MOVE;
}

// The change that undoes c: its kind reversed, an overwrite's bytes swapped.
UndoChange inverse(const UndoChange& c, std::string& text) {
  static constexpr uint8_t opposite[] = {UC_DELETE,   UC_INSERT,  UC_JOIN,     UC_SPLIT,
                                         UC_DROPLINE, UC_ADDLINE, UC_OVERWRITE, UC_EDITS};
  UndoChange r = c;
  r.kind = opposite[c.kind];
  if (c.kind == UC_OVERWRITE)
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
  if (c.kind == UC_EDITS) {
    // Each edit puts back what it took out; the gaps stay as they are.
    std::string swapped;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    UndoEdit e;
    while (p < end && undo_nextedit(p, end, e))
      undo_putedit(swapped, e.gap, std::string_view(reinterpret_cast<const char*>(e.tnew), e.in),
                   std::string_view(reinterpret_cast<const char*>(e.told), e.out));
    text.swap(swapped);
    r.len = static_cast<uint32_t>(text.size());
  }
  return r;
}

// Apply c forwards to the current buffer. Each kind checks first that the
// text is as the change expects, so a refusal changes nothing.
int applyforward(UndoHistory* h, const UndoChange& c, const unsigned char* t) {
  Buffer* bp = curbp;
  Line* header = bp->header;
  const int len = static_cast<int>(c.len);
  Line* lp = lineat(h, c.line);
  if (!lp) return refuse((bp->flags & BF_NARROWED) ? OUTSIDE : MISMATCH);
  const bool real = lp != header;
  // The end of a narrowed text stands where the lines hidden below begin.
  if (!real && c.kind != UC_ADDLINE) return refuse(bp->hidbot ? OUTSIDE : MISMATCH);
  int s = TRUE;
  switch (c.kind) {
    case UC_INSERT:
      if (c.off > llength(lp)) return refuse(MISMATCH);
      setpoint(lp, c.off);
      s = linsrun(reinterpret_cast<const char*>(t), len);
      seed(h, curwp->dotline, c.line);
      return s;
    case UC_DELETE:
      if (static_cast<long long>(c.off) + len > llength(lp) ||
          std::memcmp(ltext(lp) + c.off, t, c.len) != 0)
        return refuse(MISMATCH);
      setpoint(lp, c.off);
      s = ldelete(len, FALSE);
      seed(h, curwp->dotline, c.line);
      return s;
    case UC_SPLIT:
      if (c.off > llength(lp)) return refuse(MISMATCH);
      setpoint(lp, c.off);
      s = lnewline();
      seed(h, curwp->dotline, c.line + 1LL);
      return s;
    case UC_JOIN:
      if (llength(lp) != c.off) return refuse(MISMATCH);
      if (lforw(lp) == header) return refuse((bp->flags & BF_NARROWED) ? OUTSIDE : MISMATCH);
      setpoint(lp, c.off);
      s = ldelnewline();
      seed(h, curwp->dotline, c.line);
      return s;
    case UC_ADDLINE: {
      setpoint(lp, 0);
      if (!real && len > 0) {
        s = linsrun(reinterpret_cast<const char*>(t), len);
        seed(h, curwp->dotline, c.line);
        return s;
      }
      s = lnewline();
      if (s != TRUE) return s;
      Line* made = lback(lp);
      seed(h, made, c.line);
      if (len > 0) {
        setpoint(made, 0);
        s = linsrun(reinterpret_cast<const char*>(t), len);
        if (s != TRUE) {
          lchange(WF_HARD);
          lfree(made);
          h->cline = nullptr;
          return s;
        }
        seed(h, curwp->dotline, c.line);
      }
      return TRUE;
    }
    case UC_DROPLINE: {
      if (llength(lp) != len || std::memcmp(ltext(lp), t, c.len) != 0) return refuse(MISMATCH);
      setpoint(lp, 0);
      lchange(WF_HARD);
      Line* before = lback(lp);
      lfree(lp);
      seed(h, before, c.line - 1LL);
      return TRUE;
    }
    case UC_OVERWRITE: {
      const int n = len / 2;
      if (static_cast<long long>(c.off) + n > llength(lp)) return refuse(MISMATCH);
      for (int i = 0; i < n; ++i)
        if (lgetc(lp, c.off + i) != t[2 * i]) return refuse(MISMATCH);
      setpoint(lp, c.off);
      for (int i = 0; i < n; ++i) lsetc(lp, c.off + i, t[2 * i + 1]);
      lchange(WF_EDIT);
      seed(h, lp, c.line);
      return TRUE;
    }
    case UC_EDITS: {
      // Every edit is checked against the line before any is made.
      const unsigned char* end = t + c.len;
      long long at = c.off;
      UndoEdit e;
      for (const unsigned char* p = t; p < end;) {
        if (!undo_nextedit(p, end, e)) return refuse(MISMATCH);
        at += e.gap;
        if (at + e.out > llength(lp) || std::memcmp(ltext(lp) + at, e.told, e.out) != 0)
          return refuse(MISMATCH);
        at += e.out;
      }
      at = c.off;
      for (const unsigned char* p = t; p < end && undo_nextedit(p, end, e);) {
        at += e.gap;
        setpoint(lp, static_cast<int>(at));
        if (e.out && (s = ldelete(e.out, FALSE)) != TRUE) return s;
        if (e.in && (s = linsrun(reinterpret_cast<const char*>(e.tnew), static_cast<int>(e.in))) != TRUE)
          return s;
        lp = curwp->dotline;
        at += e.in;
      }
      seed(h, lp, c.line);
      return TRUE;
    }
    default: return refuse(MISMATCH);
  }
}

// Apply c, or its inverse, and tell the journal what was done.
int apply(UndoHistory* h, const UndoChange& c, std::string text, bool reverse) {
  UndoChange eff = reverse ? inverse(c, text) : c;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  int s = applyforward(h, eff, t);
  if (s == TRUE) tell(curbp, &eff, t);
  return s;
}

// The start of the step that ends at change `end`.
std::size_t stepstart(const UndoHistory* h, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && !h->changes[i].first) --i;
  return i;
}

// The changed flag after undo or redo: clear exactly at the saved state.
void setchanged(const UndoHistory* h) {
  if (h->saved == static_cast<long long>(h->done)) curbp->flags &= ~BF_CHANGED;
  else curbp->flags |= BF_CHANGED;
  upmode();
}

// A step that could not be applied: say why. A history that does not
// match the text is of no further use.
int failed(int status) {
  if (refusal == MISMATCH) {
    mlwrite(MISMATCH);
    undo_clear(curbp);
  } else if (refusal) {
    mlwrite(refusal);
  }
  return status == ABORT ? ABORT : FALSE;
}

// Undo the last applied step: its changes, last first. A change that cannot
// be undone puts back those of the step already undone.
int undostep(UndoHistory* h) {
  const std::size_t end = h->done;
  const std::size_t start = stepstart(h, end);
  std::size_t textend = h->donetext;
  UndoPause pause;
  for (std::size_t i = end; i-- > start;) {
    const UndoChange c = h->changes[i];
    const std::size_t at = textend - c.len;
    if (i + 1 < end && interrupted()) {
      // What is undone so far becomes a step of its own, to be redone.
      h->changes[i + 1].first = 1;
      ++h->steps;
      h->done = i + 1;
      h->donetext = textend;
      setchanged(h);
      mlwrite("[Aborted]");
      return ABORT;
    }
    refusal = nullptr;
    int s = apply(h, c, textof(h, at, c.len), true);
    if (s != TRUE) {
      std::size_t t = textend;
      for (std::size_t j = i + 1; j < end; ++j) {
        const UndoChange& r = h->changes[j];
        if (apply(h, r, textof(h, t, r.len), false) != TRUE) {
          refusal = MISMATCH;
          break;
        }
        t += r.len;
      }
      return failed(s);
    }
    textend = at;
  }
  h->done = start;
  h->donetext = textend;
  const UndoChange& c = h->changes[start];
  if (Line* lp = lineat(h, c.line))
    setpoint(lp, lp == curbp->header ? 0 : std::min<int>(c.off, llength(lp)));
  setchanged(h);
  return TRUE;
}

// Redo the next undone step: its changes in order.
int redostep(UndoHistory* h) {
  const std::size_t start = h->done;
  std::size_t end = start + 1;
  while (end < h->changes.size() && !h->changes[end].first) ++end;
  std::size_t at = h->donetext;
  UndoPause pause;
  for (std::size_t i = start; i < end; ++i) {
    const UndoChange c = h->changes[i];
    if (interrupted() && i > start) {
      h->changes[i].first = 1;
      ++h->steps;
      h->done = i;
      h->donetext = at;
      setchanged(h);
      mlwrite("[Aborted]");
      return ABORT;
    }
    refusal = nullptr;
    int s = apply(h, c, textof(h, at, c.len), false);
    if (s != TRUE) {
      std::size_t t = at;
      for (std::size_t j = i; j-- > start;) {
        const UndoChange& r = h->changes[j];
        t -= r.len;
        if (apply(h, r, textof(h, t, r.len), true) != TRUE) {
          refusal = MISMATCH;
          break;
        }
      }
      return failed(s);
    }
    at += c.len;
  }
  h->done = end;
  h->donetext = at;
  setchanged(h);
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- interface

UndoPause::UndoPause() { ++paused; }
UndoPause::~UndoPause() { --paused; }

UndoBulk::UndoBulk() {
  if (gath.depth++ == 0) {
    gathreset();
    gath.bp = curbp;
    if (undo_group_sink && !paused) undo_group_sink(curbp, true);
  }
}

UndoBulk::~UndoBulk() {
  if (--gath.depth > 0) return;
  Buffer* bp = gath.bp;
  gathflush();
  if (undo_group_sink && !paused) undo_group_sink(bp, false);
}

bool undo_inbulk(const Buffer* bp) { return gath.depth > 0 && gath.bp == bp; }

bool undo_nextedit(const unsigned char*& p, const unsigned char* end, UndoEdit& e) {
  uint32_t v[3];
  const unsigned char* q = p;
  for (uint32_t& x : v) {
    x = 0;
    for (int shift = 0;; shift += 7) {
      if (q == end || shift > 28) return false;
      const unsigned char b = *q++;
      if (shift == 28 && b > 0x0f) return false;  // past 32 bits
      x |= static_cast<uint32_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) break;
    }
  }
  if (static_cast<uint64_t>(end - q) < static_cast<uint64_t>(v[1]) + v[2]) return false;
  e.gap = v[0];
  e.out = v[1];
  e.in = v[2];
  e.told = q;
  e.tnew = q + v[1];
  p = e.tnew + v[2];
  return true;
}

void undo_putedit(std::string& out, uint32_t gap, std::string_view told, std::string_view tnew) {
  for (uint64_t x : {uint64_t{gap}, uint64_t{told.size()}, uint64_t{tnew.size()}}) {
    while (x >= 0x80) {
      out += static_cast<char>((x & 0x7f) | 0x80);
      x >>= 7;
    }
    out += static_cast<char>(x);
  }
  out += told;
  out += tnew;
}

bool undo_editsvalid(const unsigned char* t, std::size_t n, long long* growth) {
  if (n == 0) return false;
  const unsigned char* end = t + n;
  long long g = 0;
  long long reach = 0;  // where the edits reach in the line, to stay inside it
  UndoEdit e;
  while (t < end) {
    if (!undo_nextedit(t, end, e)) return false;
    reach += static_cast<long long>(e.gap) + e.in;
    if (reach > MAXLINE) return false;
    g += static_cast<long long>(e.in) - e.out;
  }
  if (growth) *growth = g;
  return true;
}

void undo_boundary(int c) {
  const bool typed = c >= 0x20 && c <= 0xff;
  const bool joins = typed && lasttyped >= 0 && !(wordchar(c) && !wordchar(lasttyped));
  if (!joins) ++cmdseq;
  lasttyped = typed ? c : -1;
}

void undo_clear(Buffer* bp) {
  if (gath.line && gath.bp == bp) gathreset();
  if (bp->undo && undo_sink) undo_sink(bp, nullptr, nullptr);
  if (undo_watch) undo_watch(bp, nullptr);
  delete bp->undo;
  bp->undo = nullptr;
}

void undo_relist(Buffer* bp) {
  if (!bp->undo) return;
  bp->undo->cline = nullptr;
  bp->undo->hidok = false;
}

bool undo_continues(const UndoChange& last, const UndoChange& c, uint64_t limit) {
  if (last.kind != c.kind || last.line != c.line) return false;
  if (static_cast<uint64_t>(last.len) + c.len > limit) return false;
  switch (c.kind) {
    case UC_INSERT: return c.off == last.off + static_cast<int32_t>(last.len);
    case UC_DELETE: return c.off == last.off || c.off + static_cast<int32_t>(c.len) == last.off;
    case UC_OVERWRITE: return c.off == last.off + static_cast<int32_t>(last.len / 2);
    default: return false;
  }
}

int undo_apply(const UndoChange& c, const unsigned char* text, int reverse) {
  UndoHistory* h = history(curbp);
  if (!h) return FALSE;
  UndoPause pause;
  refusal = nullptr;
  std::string t(reinterpret_cast<const char*>(text), holdstext(c.kind) ? c.len : 0);
  return apply(h, c, t, reverse != 0);
}

long undo_steps() {
  const UndoHistory* h = curbp->undo;
  if (!h) return 0;
  long n = 0;
  for (std::size_t i = 0; i < h->done; ++i) n += h->changes[i].first;
  return n;
}

long redo_steps() {
  const UndoHistory* h = curbp->undo;
  return h ? h->steps - undo_steps() : 0;
}

long long undo_memory() { return curbp->undo ? memory(curbp->undo) : 0; }

void undo_changed() {
  UndoHistory* h = paused ? curbp->undo : history(curbp);
  if (!h) return;
  if (h->early != cmdseq) h->saved = static_cast<long long>(h->done);
  h->early = -1;
}

void undo_insert(Line* old, Line* lp, int off, int n) {
  UndoHistory* h = curbp->undo;
  if (h && h->cline == old) h->cline = lp;
  if (paused) return;
  // Typing along a line, the commonest change of all, takes the short way:
  // the text joins the last change when nothing else could be affected.
  if (h && !gath.depth && h->cline == lp && h->hidok && h->hidtop == curbp->hidtop && h->hidbot == curbp->hidbot &&
      h->seq == cmdseq && h->done == h->changes.size() && !h->changes.empty() &&
      (curbp->flags & BF_CHANGED) && n <= 16) {
    UndoChange& last = h->changes.back();
    if (last.kind == UC_INSERT && last.line == h->cno &&
        last.off + static_cast<int64_t>(last.len) == off &&
        static_cast<uint64_t>(last.len) + static_cast<uint64_t>(n) <= undolimits.chunk) {
      try {
        for (int i = 0; i < n; ++i) h->text.push_back(ltext(lp)[off + i]);
      } catch (const std::bad_alloc&) {
        undo_clear(curbp);
        mlforce("%%Out of memory: the undo history of this buffer is lost");
        return;
      }
      last.len += static_cast<uint32_t>(n);
      h->donetext = h->text.size();
      {
        // As note() would have told it: these bytes, continuing the step.
        UndoChange c{};
        c.line = last.line;
        c.off = off;
        c.len = static_cast<uint32_t>(n);
        c.kind = UC_INSERT;
        tell(curbp, &c, ltext(lp) + off);
      }
      if (memory(h) > undolimits.bytes) trim(h);
      return;
    }
  }
  record(UC_INSERT, lp, off, ltext(lp) + off, static_cast<std::size_t>(n));
}

void undo_addline(Line* lp) {
  if (paused) {
    if (curbp->undo) curbp->undo->cline = nullptr;
    return;
  }
  record(UC_ADDLINE, lp, 0, ltext(lp), static_cast<std::size_t>(llength(lp)));
}

void undo_delete(Line* lp, int off, int n) {
  record(UC_DELETE, lp, off, ltext(lp) + off, static_cast<std::size_t>(n));
}

// The line before lp keeps its number through a change at lp; lp may go.
static void keepbefore(Line* lp) {
  UndoHistory* h = curbp->undo;
  if (!h) return;
  if (paused || lineno(h, lp) < 0) {
    h->cline = nullptr;
    return;
  }
  seed(h, lback(lp), h->cno - 1);
}

void undo_split(Line* lp, int off) {
  record(UC_SPLIT, lp, off, nullptr, 0);
  keepbefore(lp);
}

void undo_join(Line* lp) {
  record(UC_JOIN, lp, llength(lp), nullptr, 0);
  keepbefore(lp);
}

void undo_drop(Line* lp) {
  record(UC_DROPLINE, lp, 0, ltext(lp), static_cast<std::size_t>(llength(lp)));
  keepbefore(lp);
}

void undo_linked(Line* first, long n) {
  UndoHistory* h = curbp->undo;
  // The lines after them moved down: numbers found before are stale.
  if (h) h->cline = nullptr;
  if (paused) return;
  for (Line* lp = first; n-- > 0 && curbp->undo; lp = lforw(lp))
    record(UC_ADDLINE, lp, 0, ltext(lp), static_cast<std::size_t>(llength(lp)));
}

void undo_overwrite(Line* lp, int off, int c) {
  if (paused) return;
  const unsigned char pair[2] = {ltext(lp)[off], static_cast<unsigned char>(c)};
  record(UC_OVERWRITE, lp, off, pair, 2);
}

// ---------------------------------------------------------------- commands

int undo(int, int n) {
  if (n < 0) return redo(TRUE, negate(n));
  if (noedit()) return FALSE;
  for (int i = 0; i < n; ++i) {
    UndoHistory* h = curbp->undo;
    if (!h || h->done == 0) return mlfail("[Nothing to undo]");
    int s = undostep(h);
    if (s != TRUE) return s;
  }
  mlwrite("[Undo]");
  return TRUE;
}

int redo(int, int n) {
  if (n < 0) return undo(TRUE, negate(n));
  if (noedit()) return FALSE;
  for (int i = 0; i < n; ++i) {
    UndoHistory* h = curbp->undo;
    if (!h || h->done == h->changes.size()) return mlfail("[Nothing to redo]");
    int s = redostep(h);
    if (s != TRUE) return s;
  }
  mlwrite("[Redo]");
  return TRUE;
}
