// The journal's record scan: any bytes in, a header and records out. What
// it hands out must be what the same bytes cut at its sound end give, read
// whole and without complaint; snapshots and groups of changes come whole
// or not at all; every change could have been written, a change of edits
// among them.
//
// Input: the bytes of a journal file.
#include <cstdlib>
#include <string_view>

#include "fuzz.h"
#include "jrecord.h"

namespace {

bool same(const JournalEntry& a, const JournalEntry& b) {
  if (a.type != b.type) return false;
  if (a.type != JR_CHANGE) return true;
  return a.change.kind == b.change.kind && a.change.line == b.change.line &&
         a.change.off == b.change.off && a.change.len == b.change.len && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const JournalScan r = journal_scan(in);
  if (!r.headed) return 0;
  if (r.good > size) std::abort();
  int snap = 0;
  int group = 0;
  for (const JournalEntry& e : r.entries) {
    snap += (e.type == JR_TEXT) - (e.type == JR_TEXTEND);
    group += (e.type == JR_GROUP) - (e.type == JR_GROUPEND);
    if (snap < 0 || snap > 1 || group < 0 || group > 1) std::abort();
    if (e.type == JR_CHANGE) {
      if (e.change.len != e.text.size() || e.change.line < 1 || e.change.off < 0) std::abort();
      if (e.change.kind == UC_EDITS &&
          !undo_editsvalid(reinterpret_cast<const unsigned char*>(e.text.data()), e.text.size()))
        std::abort();
    }
  }
  if (snap != 0 || group != 0) std::abort();
  // The sound part alone reads back the same, and as complete.
  const JournalScan again = journal_scan(in.substr(0, r.good));
  if (!again.headed || again.bad || again.good != r.good || again.version != r.version ||
      again.entries.size() != r.entries.size())
    std::abort();
  for (std::size_t i = 0; i < r.entries.size(); ++i)
    if (!same(r.entries[i], again.entries[i])) std::abort();
  return 0;
}
