// The journal's record format: the bytes of its header, change and snapshot
// records, and the scan that reads a journal back to its last sound record.
// Pure functions of bytes; journal.h writes, finds and replays the files.
//
// A journal is a run of records. Each is its payload's length (4 bytes,
// little-endian), a CRC-32C of that length and the payload (4 bytes), then
// the payload, whose first byte is its kind. The first record is the
// header; its second byte is the format's version, which says which kinds
// of record may follow it and by which rule the text the changes apply to
// was read from the file. A scan stops at the first record that is cut
// short, damaged, or of a kind its version does not have, so a journal cut
// off anywhere reads as a sound prefix of what was written.
//
// Versions:
//   1  header, changes, snapshots. The file's text was read with every CR
//      at the end of a line dropped.
//   2  as 1. The text was read with its line ends kept: a file in which
//      every LF follows a CR lost one CR a line (the header's JH_CRLF),
//      any other kept every CR as text.
// A new kind of record takes a new version (and a row in jrecord.cpp's
// haskind): an editor reads no journal of a version it does not know, and
// no record of a kind that the journal's version does not have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "undo.h"

constexpr uint8_t JOURNAL_VERSION = 2;  // the version this editor writes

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

// Header flags: how the file's text was read.
constexpr uint8_t JH_CRLF = 0x01;  // as a CR LF file: one CR a line dropped

// Record kinds.
constexpr char JR_HEADER = 'H';   // the file, its state, the version and flags
constexpr char JR_CHANGE = 'C';   // one change
constexpr char JR_TEXT = 'T';     // a snapshot begins: the text is emptied; its lines follow
constexpr char JR_TEXTEND = 'E';  // the snapshot is complete

// The bytes of a change record besides its text.
constexpr std::size_t JR_CHANGEBYTES = 18;

// A record of any payload: its length and checksum in front.
std::string journal_record(std::string_view payload);
// The header of a journal of the current version.
std::string journal_header(const JournalBase& base, std::string_view path, uint8_t flags = 0);
// A change with its text (c.len bytes), appended to `out`, or as a string.
void journal_putchange(std::string& out, const UndoChange& c, const unsigned char* text);
std::string journal_change(const UndoChange& c, const unsigned char* text);
// A snapshot mark: JR_TEXT or JR_TEXTEND.
std::string journal_mark(char type);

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
  uint8_t version = 0;                // from the header
  uint8_t flags = 0;                  // from the header: JH_ bits
  JournalBase base;                   // from the header
  std::string path;                   // from the header
  std::vector<JournalEntry> entries;  // the sound records after it
  std::size_t good = 0;               // bytes of the journal they take
  const char* bad = nullptr;          // why the reading stopped early, or null
};
JournalScan journal_scan(std::string_view bytes);

// Whether a file's text as version 1 read it differs from its text as it
// is read now, so that a journal of version 1 does not fit it. Fed the
// file's bytes in pieces, in order.
class OldReading {
 public:
  void feed(std::string_view bytes);
  bool differs() const;

 private:
  long crs_ = 0;          // CRs just before the point fed to
  bool anylf_ = false;    // an LF was seen
  bool lonelf_ = false;   // an LF with no CR before it: not a CR LF file
  bool onecr_ = false;    // an LF after one CR or more
  bool morecrs_ = false;  // an LF after two CRs or more
};
