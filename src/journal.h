// The journal of unsaved changes: every change to a buffer read from a file
// is appended to a file of its own in the state directory, so that a crash
// loses nothing typed; opening the file again offers to replay them.
//
// A journal starts with a header naming the file and the state it was in
// when the buffer's text was read or last saved (device, inode, size and
// modification time); then come the changes as the undo module reports them
// (undo.h), each a record with its length and a checksum. A buffer whose
// text cannot be had from that state (a truncated read, a text replaced
// wholesale, a new file name) starts with the whole text as a snapshot.
// Saving the file, deleting the buffer or leaving the editor removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvane.h"
#include "undo.h"

// ---------------------------------------------------------------- the editor's hooks

// Start-up: the journal sees every change from now on.
void journal_start();
// A normal exit: every journal goes, as the changes it held were given up
// or saved.
void journal_end();
// An emergency exit: write and push to the disk all that waits; the
// journals stay for the next start.
void journal_sync();
// The editor is about to wait for a key: write what waits (at once when no
// key is waiting, otherwise once it is 200 ms old) and push it to the disk
// at most once a second.
void journal_wait();
// The current buffer bp has just read its file: remember the file's state
// and, when a journal of unsaved changes to it is found, ask whether to
// replay it.
void journal_read(Buffer* bp);
// bp's text was written to its file, which now holds it: its journal goes.
void journal_saved(Buffer* bp);
// bp's text is being discarded (cleared, read anew, or the buffer deleted):
// its journal goes.
void journal_forget(Buffer* bp);

// How often the journal is written and pushed out; tests change them.
struct JournalTiming {
  int writems;           // queued changes are written at least this often: 200
  int syncms;            // pushed to the disk at most this often: 1000
  std::size_t queuemax;  // bytes of queued text that are written at once: 1 MB
};
extern JournalTiming journaltiming;
extern long long journal_written;  // bytes written to journals since start-up

// ---------------------------------------------------------------- names

// The directory of journals: $XDG_STATE_HOME/orvane, or
// ~/.local/state/orvane; empty when neither can be formed.
std::string journal_dir();
// The journal's name in that directory for the file as it stands now:
// from the file's absolute path, device and inode.
std::string journal_name(const char* fname);

// ---------------------------------------------------------------- the record format

// The state of the file a journal's changes apply to.
struct JournalBase {
  bool exists = false;  // the file existed; nothing else counts when not
  uint64_t dev = 0;     // device
  uint64_t ino = 0;     // inode
  int64_t size = 0;     // bytes
  int64_t msec = 0;     // modification time, seconds
  int64_t mnsec = 0;    // and nanoseconds
  bool operator==(const JournalBase&) const = default;
};

// The state of fname now: FALSE when it exists but is not a plain file.
bool journal_base(const char* fname, JournalBase& base);

// Record types.
constexpr char JR_HEADER = 'H';   // the file and its state
constexpr char JR_CHANGE = 'C';   // one change
constexpr char JR_TEXT = 'T';     // a snapshot begins: the text is emptied; its lines follow
constexpr char JR_TEXTEND = 'E';  // the snapshot is complete

// The bytes of each kind of record.
std::string journal_header(const JournalBase& base, std::string_view path);
std::string journal_change(const UndoChange& c, const unsigned char* text);
std::string journal_mark(char type);  // JR_TEXT or JR_TEXTEND

// One record read back.
struct JournalEntry {
  char type;          // JR_CHANGE, JR_TEXT or JR_TEXTEND
  UndoChange change;  // for JR_CHANGE
  std::string text;   // for JR_CHANGE
};

// A journal read back: its header, then its records up to the first that
// is cut short or corrupt, leaving out a snapshot that did not complete.
struct JournalScan {
  bool headed = false;                // the header record is sound
  JournalBase base;                   // from the header
  std::string path;                   // from the header
  std::vector<JournalEntry> entries;  // the sound records after it
  std::size_t good = 0;               // bytes of the journal they take
  const char* bad = nullptr;          // why the reading stopped early, or null
};
JournalScan journal_scan(std::string_view bytes);
