// The journal of unsaved changes: every change to a buffer read from a file
// is appended to a file of its own in the state directory, so that a crash
// loses nothing typed; opening the file again offers to replay them.
//
// A journal starts with a header naming the file and the state it was in
// when the buffer's text was read or last saved (device, inode, size and
// modification time); then come the changes as the undo module reports them
// (undo.h), each a record with its length and a checksum. A buffer whose
// text cannot be had from that state (a truncated read, a text replaced
// wholesale, a new file name) starts with the whole text as a snapshot, and
// one grown past about twice its text and a megabyte is replaced by a fresh
// one that holds the text. Saving the file, deleting the buffer or leaving
// the editor removes it. The bytes of the records are jrecord.h's.
#pragma once

#include <cstddef>
#include <string>

#include "jrecord.h"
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
// and, for each journal of unsaved changes to it that fits the file as it
// is (one a crash left, then those kept for later, newest first), ask
// whether to replay it, until one is. y or Y replays; n, N and the abort
// key keep the journal for later; other keys ring the bell, and keys typed
// before the question are dropped. Journals that no longer fit are named,
// never replayed, and stay until the user deletes them.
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

// ---------------------------------------------------------------- the file's state

// The state of fname now: FALSE when it exists but is not a plain file.
bool journal_base(const char* fname, JournalBase& base);
