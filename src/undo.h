// The history of each buffer's text changes, and the commands that undo and
// redo them.
//
// The line primitives report every change they make here; nothing else in
// the editor knows about undo. A change is kept as a record of what the
// primitive did, placed by line number and byte offset, so that it can be
// applied again by position alone: backwards to undo it, forwards to redo
// it, or onto the text of the file the buffer was read from to replay it.
//
// A bulk change (a replace-all) holds an UndoBulk: its changes within one
// line are gathered into one UC_EDITS change per line, so that it costs
// what it changes rather than a pair of changes per match, and a journal is
// told where it begins and ends (`undo_group_sink`), so as to keep all of
// it or none.
//
// For a journal of changes: set `undo_sink`. It sees every change made to a
// buffer's text, in order, as an UndoChange and its text: the changes the
// primitives make, and those that undo and redo make (an undone insertion
// arrives as a deletion). A null change means the buffer's history starts
// afresh: its text was discarded or read anew, or a change could not be
// recorded (memory ran out), so the changes no longer lead from an earlier
// text to this one. Replaying the changes after the last null one with
// undo_apply(change, text, FALSE), in order, on the text as it was then,
// gives the text as it is now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvane.h"

// What a change did. Line numbers count from 1 through the whole buffer,
// lines hidden by narrowing included; the end of the buffer is the number
// after the last line. No change's text holds a line break.
enum UndoKind : uint8_t {
  UC_INSERT,     // text put into line `line` at `off`
  UC_DELETE,     // text taken out of line `line` at `off`
  UC_SPLIT,      // line `line` broken at `off`; the part from `off` is line `line` + 1
  UC_JOIN,       // line `line` + 1 appended to line `line`, which was `off` bytes long
  UC_ADDLINE,    // a line holding text made before line `line` (or at the end)
  UC_DROPLINE,   // line `line`, holding text, removed
  UC_OVERWRITE,  // bytes from `off` in line `line` replaced: the text holds, for
                 // each byte, the old value then the new one
  UC_EDITS,      // spans of line `line` replaced, left to right, the first at `off`:
                 // the text holds the edits (see UndoEdit)
};

struct UndoChange {
  int32_t line;        // line number, 1 = first line of the whole buffer
  int32_t off;         // byte offset in that line
  uint32_t len : 28;   // bytes of text the change holds
  uint32_t kind : 3;   // UndoKind
  uint32_t first : 1;  // the change begins an undo step (one command)
};
static_assert(sizeof(UndoChange) == 12, "a change record stays small");

// One edit of a UC_EDITS change. Its text holds, for each edit in turn, three
// numbers (7 bits a byte, low first, the high bit set on every byte but the
// last): the bytes left as they are before it (counted from the end of the
// previous edit's new bytes; 0 for the first, which is at `off`), the bytes
// it takes out and the bytes it puts in; then the bytes taken out, then
// those put in.
struct UndoEdit {
  uint32_t gap;               // unchanged bytes before it
  uint32_t out;               // bytes taken out
  uint32_t in;                // bytes put in
  const unsigned char* told;  // the bytes taken out
  const unsigned char* tnew;  // the bytes put in
};
// The next edit of a UC_EDITS text from p (advanced past it) up to end:
// false when the bytes there are not one whole edit.
bool undo_nextedit(const unsigned char*& p, const unsigned char* end, UndoEdit& e);
// Append one edit to a UC_EDITS text.
void undo_putedit(std::string& out, uint32_t gap, std::string_view told, std::string_view tnew);
// Whether n bytes at t are a UC_EDITS text (one edit or more); its line
// grows by *growth bytes (less than 0: shrinks) when it is applied.
bool undo_editsvalid(const unsigned char* t, std::size_t n, long long* growth = nullptr);

// The bounds of each buffer's history: beyond either, its oldest steps go
// (the newest step always stays whole). A change holds at most `chunk` bytes
// of text; a longer text is kept as several changes. Tests lower them.
struct UndoLimits {
  long steps;          // steps kept: 10 000
  long long bytes;     // memory of records and text: 64 MB
  uint32_t chunk;      // bytes of text in one change
};
extern UndoLimits undolimits;

// Sees every change of a buffer's text (see above); null when nobody asks.
extern void (*undo_sink)(const Buffer* bp, const UndoChange* change, const unsigned char* text);
// Told that a bulk change of a buffer begins (true) and ends (false): the
// changes undo_sink sees between are one whole. Null when nobody asks.
extern void (*undo_group_sink)(const Buffer* bp, bool begin);
// A second listener of what undo_sink hears, without the text, that must
// not change the text (the lexer's line states follow the text through
// it). It also hears a null change whenever a buffer's history is cleared,
// whether or not there was one.
extern void (*undo_watch)(const Buffer* bp, const UndoChange* change);

// A command is about to run from the command loop: its changes make one
// step. c is the character a self-inserting key types, -1 for any other
// command; typed characters join the step of the word they continue.
void undo_boundary(int c);

// Forget a buffer's history: its text is discarded or read anew.
void undo_clear(Buffer* bp);

// The buffer's lines were relinked by narrowing or widening: positions
// found before are not to be trusted.
void undo_relist(Buffer* bp);

// While one is held, changes are not recorded (undo itself, clearing a
// buffer, benchmarks that compare with recording off).
struct UndoPause {
  UndoPause();
  ~UndoPause();
  UndoPause(const UndoPause&) = delete;
  UndoPause& operator=(const UndoPause&) = delete;
};

// Held by a bulk change of the current buffer for its whole run (see above).
struct UndoBulk {
  UndoBulk();
  ~UndoBulk();
  UndoBulk(const UndoBulk&) = delete;
  UndoBulk& operator=(const UndoBulk&) = delete;
};
// Whether a bulk change of bp is under way.
bool undo_inbulk(const Buffer* bp);

// Whether change c continues `last` so that the two are kept as one, no
// longer than limit bytes: typing on along a line, deleting forward or
// backward from one place, overwriting on. A backward delete's text goes
// before the last one's, and the joined change starts where c does.
bool undo_continues(const UndoChange& last, const UndoChange& c, uint64_t limit);
inline bool undo_backward(const UndoChange& last, const UndoChange& c) {
  return c.kind == UC_DELETE && c.off != last.off;
}

// Apply one change to the current buffer through the primitives, backwards
// when `reverse`: TRUE, or FALSE (nothing changed) when the text does not
// hold what the change expects there or lies outside a narrowed region.
int undo_apply(const UndoChange& c, const unsigned char* text, int reverse);

// Steps of the current buffer's history that undo and redo can take.
long undo_steps();
long redo_steps();
// Memory the current buffer's history takes, in bytes.
long long undo_memory();

// ---- reports from the line primitives (line.cpp) on the current buffer
void undo_changed();                                     // BF_CHANGED goes on
void undo_insert(Line* old, Line* lp, int off, int n);   // n bytes now at lp[off]; lp replaced old
void undo_addline(Line* lp);                             // lp, with its text, was linked in
void undo_delete(Line* lp, int off, int n);              // n bytes at lp[off] are to go
void undo_split(Line* lp, int off);                      // lp was broken at off into lp and its next
void undo_join(Line* lp);                                // lp and its next are to be joined
void undo_drop(Line* lp);                                // lp is to be unlinked and freed
void undo_overwrite(Line* lp, int off, int c);           // the byte at lp[off] is to become c
void undo_linked(Line* first, long n);                   // n lines from first were linked in

int undo(int f, int n);  // "undo"
int redo(int f, int n);  // "redo"
