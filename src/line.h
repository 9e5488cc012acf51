// Line storage, the editing primitives and the kill ring.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvane.h"

// Up to n lines after lp, stopping at the buffer's header.
inline Line* linesdown(Line* lp, const Buffer* bp, long n) {
  while (n-- > 0 && lp != bp->header) lp = lforw(lp);
  return lp;
}
// Up to n lines before lp, stopping at the buffer's first line.
inline Line* linesup(Line* lp, const Buffer* bp, long n) {
  while (n-- > 0 && lback(lp) != bp->header) lp = lback(lp);
  return lp;
}

// Allocate a line of n bytes (size = used = n), or null after "%%Out of memory".
Line* lalloc(int n);
// The same for a line read from a file: carved from a large block shared
// with the lines read before it. Such a line that grows moves to a block of
// its own, as any line does.
Line* lcarve(int n);
// While set (a file is read ahead), lcarve makes the next block ahead of
// need and hands it here at once, so that another thread can fault its
// memory in while lines are carved from the one before.
extern void (*lblockahead)(void* p, std::size_t n);
// No more lines are to be carved for now: the block made ahead goes.
void lcarveend();
// Give back the storage of a line that is in no list any more, whether
// lalloc or lcarve made it.
void lrelease(Line* lp);
// Moves on at every change of text (lchange) and every line given back:
// what keeps a line and an offset across commands without the primitives
// moving it on (a match shown) is stale once this differs.
extern long textgen;
// Blocks that lines read from files are carved from, still held (for tests).
int lblocks();
// Unlink and free a line of the current buffer, moving every reference on.
void lfree(Line* lp);
// Mark the current buffer changed and flag the windows that show it.
void lchange(int flag);
// Whether bp runs as a macro now, after EXECREFUSAL: the interpreter holds
// its lines, so nothing may change, clear, narrow or read into it until the
// run ends. Each refusal is counted in execrefusals, so that the
// interpreter can say it was why a line failed, whatever the command said
// after it.
bool executing(const Buffer* bp);
inline constexpr const char* EXECREFUSAL = "%Cannot change an executing buffer";
extern long execrefusals;
// Whether the current buffer's text must stay as it is, after saying why:
// VIEW mode, or a run of it as a macro under way.
bool noedit();

[[nodiscard]] int linsert(int n, int c);
// Insert `times` copies of the len bytes at s (no line ends in them) at the
// point, with the effect of that many single-character insertions.
[[nodiscard]] int linsrun(const char* s, int len, int times = 1);
[[nodiscard]] int lnewline();
[[nodiscard]] int ldelete(long n, int kflag);
[[nodiscard]] int ldelnewline();
[[nodiscard]] int linstr(const char* s);
// Insert text in which a carriage return (or `brk`) makes a line break, a
// run between breaks at a time; the characters inserted are added to *count.
[[nodiscard]] int linstext(std::string_view text, long* count = nullptr, char brk = '\r');
// Insert `times` copies of such text: all of them or none. A copy that
// fails takes out again what the copies before it put in, so the text is
// as it was; a count that could not succeed is refused at once. Long work:
// interrupted() between copies ends it with ABORT, keeping the copies made.
[[nodiscard]] int linscopies(std::string_view text, int times, char brk = '\r');

// Line breaks one command may make. Every line is a block of its own, so a
// larger count would exhaust memory long before the command ended; it is
// refused at once, and the lines it may make take no more memory than the
// longest line.
constexpr long long MAXBREAKS = MAXLINE / 32;
// The carriage returns (or `brk`: line breaks) in s.
long long countbreaks(std::string_view s, char brk = '\r');
// Change the byte at lp[off] of the current buffer in place (case changes,
// transposition); the caller flags the windows with lchange.
void lsetc(Line* lp, int off, int c);
// The n lines from first were linked into the current buffer by a file
// read that inserts them; the caller flags the windows.
void llinked(Line* first, long n);
[[nodiscard]] int lowrite(int c);
// Overwrite the character at the point with the len bytes of one character.
[[nodiscard]] int lowrite(const char* s, int len);
[[nodiscard]] int lover(const char* s);
[[nodiscard]] int addline(Buffer* bp, std::string_view text);
// Every line of a buffer in the order of its file, the lines narrowing
// hides included, until fn (given a const Line*) returns false; whether
// it saw them all.
template <typename Fn>
bool for_each_line(const Buffer* bp, Fn fn) {
  for (const Line* lp = bp->hidtop; lp; lp = lforw(lp))
    if (!fn(lp)) return false;
  for (const Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp))
    if (!fn(lp)) return false;
  for (const Line* lp = bp->hidbot; lp; lp = lforw(lp))
    if (!fn(lp)) return false;
  return true;
}
// The point line's text, whole.
std::string getctext();
// Replace the point line's text in place ('\r' breaks the line); the point
// goes to the start of the replaced text.
int putctext(std::string_view s);

int insspace(int f, int n);  // "insert-space"

// ---- test seam
// Lines and kill-ring chunks are allocated through this (std::malloc); a
// test puts in one that fails, as the system's does when memory runs out.
extern void* (*textalloc)(std::size_t);

// Kill ring: 16 slots of chunk lists that grow at either end. A line end
// is kept in a kill as KILLEOL, a line feed, so that a carriage return in
// a kill is text. A line feed typed into a line (quoted) comes back from a
// kill as a line end, as it goes into its file.
constexpr int NRING = 16;
constexpr int KBLOCK = 250;
constexpr char KILLEOL = '\n';

struct KillChunk {
  KillChunk* next;
  char text[KBLOCK];
};

extern KillChunk* kbufh[NRING];  // first chunk of each kill
extern KillChunk* kbufp[NRING];  // last chunk of each kill
extern int kused[NRING];         // bytes used in the last chunk; KBLOCK = full
extern int kskip[NRING];         // bytes unused at the start of the first chunk
extern int kill_index;           // slot of the current kill
extern bool kcrypt[NRING];       // the kill holds text from a CRYPT buffer
extern long killgen;             // counts additions to any kill
extern int last_size;            // characters the last yank inserted
extern int yankflag;             // a yank leaves the point before the text

constexpr int KFORW = 0;  // kinsert direction: append
constexpr int KREV = 1;   // kinsert direction: prepend

[[nodiscard]] int kinsert(int direction, int c);
void kdelete();
void next_kill();
void kill_start();  // the kill-run rule: a new kill unless the last command killed

int yank(int f, int n);        // "yank"
int yank_pop(int f, int n);    // "yank-pop"
int cycle_ring(int f, int n);  // "cycle-ring"
int clear_ring(int f, int n);  // "delete-kill-ring"

// The current kill, in order, a chunk's bytes at a time: fn(text, count).
template <typename Fn>
void kill_chunks(Fn fn) {
  for (KillChunk* kp = kbufh[kill_index]; kp; kp = kp->next) {
    int first = (kp == kbufh[kill_index]) ? kskip[kill_index] : 0;
    int last = (kp == kbufp[kill_index]) ? kused[kill_index] : KBLOCK;
    if (last > first) fn(kp->text + first, last - first);
  }
}

// Bytes of the current kill, in order, calling fn for each; a line end
// comes as KILLEOL.
template <typename Fn>
void kill_each(Fn fn) {
  kill_chunks([&fn](const char* text, int n) {
    for (int i = 0; i < n; ++i) fn(static_cast<unsigned char>(text[i]));
  });
}
