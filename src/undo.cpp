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

namespace {

long long cmdseq = 0;  // number of the command running
int lasttyped = -1;    // the character the last command typed, or -1
int paused = 0;        // UndoPause depth

constexpr bool holdstext(int kind) { return kind != UC_SPLIT && kind != UC_JOIN; }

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
void note(UndoHistory* h, int kind, long long line, long long off, const unsigned char* s,
          std::size_t n) {
  if (line < 1 || line > INT32_MAX) {
    // Not a line of this buffer, or past what a record holds: the history
    // could no longer be trusted to match the text.
    undo_clear(curbp);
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
    if (!(curbp->flags & BF_CHANGED) && h->early != cmdseq) {
      h->saved = static_cast<long long>(h->done);
      h->early = cmdseq;
    }
    droptail(h);
    c.first = h->changes.empty() || h->seq != cmdseq;
    if (undo_sink) undo_sink(curbp, &c, s);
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
    undo_clear(curbp);
    mlforce("%%Out of memory: the undo history of this buffer is lost");
  }
}

// Record a change whose text may be longer than one record holds: the text
// is cut into pieces that have the same effect one after another.
void record(int kind, Line* lp, long long off, const unsigned char* s, std::size_t n) {
  if (paused) return;
  UndoHistory* h = history(curbp);
  if (!h) {
    // The change goes unrecorded: a journal can no longer follow by changes.
    if (undo_sink) undo_sink(curbp, nullptr, nullptr);
    return;
  }
  long long k = lineno(h, lp);
  if (k < 0) {
    undo_clear(curbp);
    return;
  }
  const std::size_t chunk = kind == UC_OVERWRITE ? undolimits.chunk / 2 * 2 : undolimits.chunk;
  if (n <= chunk) {
    note(h, kind, k, off, s, n);
    return;
  }
  // A long new line is an empty one, then its text; a long removed line
  // loses its text, then itself.
  if (kind == UC_ADDLINE) note(h, UC_ADDLINE, k, 0, s, 0);
  for (std::size_t at = 0; at < n && curbp->undo; at += chunk) {
    std::size_t piece = std::min(chunk, n - at);
    switch (kind) {
      case UC_INSERT: note(h, kind, k, off + static_cast<long long>(at), s + at, piece); break;
      case UC_ADDLINE: note(h, UC_INSERT, k, static_cast<long long>(at), s + at, piece); break;
      case UC_DELETE:
      case UC_DROPLINE: note(h, UC_DELETE, k, off, s + at, piece); break;
      case UC_OVERWRITE: note(h, kind, k, off + static_cast<long long>(at / 2), s + at, piece); break;
      default: break;
    }
  }
  if (kind == UC_DROPLINE && curbp->undo) note(h, UC_DROPLINE, k, 0, s, 0);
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
  static constexpr uint8_t opposite[] = {UC_DELETE, UC_INSERT, UC_JOIN, UC_SPLIT,
                                         UC_DROPLINE, UC_ADDLINE, UC_OVERWRITE};
  UndoChange r = c;
  r.kind = opposite[c.kind];
  if (c.kind == UC_OVERWRITE)
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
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
    default: return refuse(MISMATCH);
  }
}

// Apply c, or its inverse, and tell the journal what was done.
int apply(UndoHistory* h, const UndoChange& c, std::string text, bool reverse) {
  UndoChange eff = reverse ? inverse(c, text) : c;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  int s = applyforward(h, eff, t);
  if (s == TRUE && undo_sink) undo_sink(curbp, &eff, t);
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

void undo_boundary(int c) {
  const bool typed = c >= 0x20 && c <= 0xff;
  const bool joins = typed && lasttyped >= 0 && !(wordchar(c) && !wordchar(lasttyped));
  if (!joins) ++cmdseq;
  lasttyped = typed ? c : -1;
}

void undo_clear(Buffer* bp) {
  if (bp->undo && undo_sink) undo_sink(bp, nullptr, nullptr);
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
  if (h && h->cline == lp && h->hidok && h->hidtop == curbp->hidtop && h->hidbot == curbp->hidbot &&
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
      if (undo_sink) {
        // As note() would have told it: these bytes, continuing the step.
        UndoChange c{};
        c.line = last.line;
        c.off = off;
        c.len = static_cast<uint32_t>(n);
        c.kind = UC_INSERT;
        undo_sink(curbp, &c, ltext(lp) + off);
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

int undo(int f, int n) {
  (void)f;
  if (n < 0) return redo(TRUE, negate(n));
  if (noedit()) return FALSE;
  for (int i = 0; i < n; ++i) {
    UndoHistory* h = curbp->undo;
    if (!h || h->done == 0) {
      mlwrite("[Nothing to undo]");
      return FALSE;
    }
    int s = undostep(h);
    if (s != TRUE) return s;
  }
  mlwrite("[Undo]");
  return TRUE;
}

int redo(int f, int n) {
  (void)f;
  if (n < 0) return undo(TRUE, negate(n));
  if (noedit()) return FALSE;
  for (int i = 0; i < n; ++i) {
    UndoHistory* h = curbp->undo;
    if (!h || h->done == h->changes.size()) {
      mlwrite("[Nothing to redo]");
      return FALSE;
    }
    int s = redostep(h);
    if (s != TRUE) return s;
  }
  mlwrite("[Redo]");
  return TRUE;
}
