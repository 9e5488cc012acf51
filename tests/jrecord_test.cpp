// The journal's record format: records read back whole or not at all, a
// journal cut or damaged anywhere reads as a sound prefix, headers of both
// versions, and which files the reading of version 1 gives otherwise.
#include "jrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "old_journal.h"
#include "records_fixture.h"

namespace {

using records::change;
using records::u;

// One change together with its text, since UndoChange is passed to the writer apart from the bytes
// it speaks of. The samples keep these as the expected side, and changes_of() turns what was read
// into the same form for prefix_of() to compare.
struct Planned {
  UndoChange c;
  std::string text;
};

// A journal of every kind of record, texts with the bytes a text can hold.
struct Sample {
  std::string bytes;
  std::vector<Planned> changes;         // in order, the snapshot's lines among them
  // Ascending, and the first one is the end of the header: below it nothing counts as a journal,
  // so the tests use boundaries[0] as the limit for `headed`.
  std::vector<std::size_t> boundaries;  // journal sizes at which a prefix is sound
};

// Builds the bytes and the expectations side by side, so that a test needs only this one value. A
// boundary is pushed by hand after each piece that may stand as the end of a journal; a new record
// added here needs its own boundary unless it lies within a snapshot.
Sample sample() {
  Sample s;
  JournalBase b{true, 0x801, 123456789, 42, 1700000000, 999999999};
  s.bytes = journal_header(b, "/home/u/notes.txt");
  s.boundaries.push_back(s.bytes.size());
  // Leaves the boundary to the caller, because the snapshot's lines below go through here too and
  // must not get one each.
  auto add = [&](UndoChange c, std::string text) {
    s.bytes += journal_change(c, u(text));
    s.changes.push_back({c, std::move(text)});
  };
  // The length is given because the text holds a NUL: built from the bare literal, the string
  // would end after "a" and no longer match the 5 in the change.
  add(change(UC_INSERT, 1, 0, 5), std::string("a\0\xff\n\t", 5));
  s.boundaries.push_back(s.bytes.size());
  add(change(UC_SPLIT, 1, 3, 0), "");
  s.boundaries.push_back(s.bytes.size());
  // The text of an overwrite has an even length, here 4; the fault overwrite_odd_text below shows
  // 3 bytes being refused.
  add(change(UC_OVERWRITE, 2, 1, 4), "abAB");
  s.boundaries.push_back(s.bytes.size());
  // A snapshot counts only whole.
  s.bytes += journal_mark(JR_TEXT);
  // No boundary follows this line or the next. A cut between the two marks must fall back to the
  // boundary before JR_TEXT, giving up lines that were themselves written whole.
  add(change(UC_ADDLINE, 1, 0, 3), "one");
  add(change(UC_ADDLINE, 2, 0, 0), "");
  s.bytes += journal_mark(JR_TEXTEND);
  s.boundaries.push_back(s.bytes.size());
  add(change(UC_DELETE, 1, 1, 2), "ne");
  s.boundaries.push_back(s.bytes.size());
  add(change(UC_JOIN, 1, 1, 0), "");
  s.boundaries.push_back(s.bytes.size());
  return s;
}

// The same for what a bulk change writes: changes many to a record, a
// group of them that counts only whole, and a change of edits along a line.
Sample bulksample() {
  Sample s;
  s.bytes = journal_header(JournalBase{}, "/f");
  s.boundaries.push_back(s.bytes.size());
  // Takes its changes by value so they can be moved into the expectations once written. The
  // position from journal_openchanges() has to be handed to journal_closechanges() after the last
  // change is added, with nothing else appended in between.
  auto batch = [&](std::vector<Planned> cs) {
    const std::size_t at = journal_openchanges(s.bytes);
    for (Planned& p : cs) {
      // Must come before the move below, which empties p.text.
      journal_addchange(s.bytes, p.c, u(p.text));
      s.changes.push_back(std::move(p));
    }
    journal_closechanges(s.bytes, at);
  };
  std::string edits;
  undo_putedit(edits, 0, "an", "NA");
  undo_putedit(edits, 3, "", "\r\0");
  undo_putedit(edits, 1, std::string(200, 'x'), "");
  batch({{change(UC_INSERT, 1, 0, 3), "abc"}, {change(UC_SPLIT, 1, 1, 0), ""}});
  s.boundaries.push_back(s.bytes.size());
  // The group spans two batches, and the end of the first batch is no boundary: a cut there loses
  // both, back to the boundary pushed just above.
  s.bytes += journal_mark(JR_GROUP);
  batch({{change(UC_EDITS, 2, 4, edits.size()), edits}, {change(UC_DELETE, 1, 0, 1), "a"}});
  batch({{change(UC_ADDLINE, 3, 0, 2), "zz"}});
  s.bytes += journal_mark(JR_GROUPEND);
  s.boundaries.push_back(s.bytes.size());
  batch({{change(UC_JOIN, 1, 2, 0), ""}});
  s.boundaries.push_back(s.bytes.size());
  return s;
}

// Drops the marks and keeps the order, so changes inside snapshots and groups come out in one flat
// list like Sample::changes.
std::vector<Planned> changes_of(const JournalScan& s) {
  std::vector<Planned> out;
  for (const JournalEntry& e : s.entries)
    if (e.type == JR_CHANGE) out.push_back({e.change, e.text});
  return out;
}

// Compares member by member, and the texts as whole strings, so bytes after a NUL count as well.
bool same(const Planned& a, const Planned& b) {
  return a.c.kind == b.c.kind && a.c.line == b.c.line && a.c.off == b.c.off && a.c.len == b.c.len &&
         a.text == b.text;
}

// Whether `got` is the first got.size() changes of `want`.
bool prefix_of(const std::vector<Planned>& got, const std::vector<Planned>& want) {
  // Guards the indexing of `want` below. An empty `got` passes as a prefix, so callers that need
  // more must check the size themselves.
  if (got.size() > want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!same(got[i], want[i])) return false;
  return true;
}

// A whole sample reads back: every byte good, its changes as planned, and
// its records of the kinds given, in order.
void expect_whole(const Sample& s, const JournalScan& r, std::string_view kinds) {
  // A failed ASSERT leaves only this helper, not the test that called it; checks after the call
  // still run.
  ASSERT_TRUE(r.headed);
  EXPECT_EQ(r.bad, nullptr);
  EXPECT_EQ(r.good, s.bytes.size());
  std::vector<Planned> got = changes_of(r);
  // Equal sizes turn the prefix check on the next line into a check of equality.
  ASSERT_EQ(got.size(), s.changes.size());
  EXPECT_TRUE(prefix_of(got, s.changes));
  // One letter for each entry makes the order of marks and changes comparable as a single string,
  // and a failure shows both sequences.
  std::string types;
  for (const JournalEntry& e : r.entries)
    types += e.type;
  EXPECT_EQ(types, kinds);
}

TEST(JournalFormat, BatchesAndGroupsReadBackAsWritten) {
  const Sample s = bulksample();
  // Entries stand for changes, not for records: the first batch of two gives "CC", the group gives
  // "G", then "CC" and "C" from its two batches, then "g", and the last batch gives the final "C".
  expect_whole(s, journal_scan(s.bytes), "CCGCCCgC");
}

TEST(JournalFormat, RecordsReadBackAsWritten) {
  const Sample s = sample();
  const JournalScan r = journal_scan(s.bytes);
  // Three single changes, the snapshot as "T", two lines and "E", then the delete and the join.
  expect_whole(s, r, "CCCTCCECC");
  EXPECT_EQ(r.path, "/home/u/notes.txt");
  EXPECT_EQ(r.base, (JournalBase{true, 0x801, 123456789, 42, 1700000000, 999999999}));
}

// A crash can end the file anywhere: what reads back is always a sound
// prefix, never a part of a record or of a snapshot.
TEST(JournalFormat, EveryCutReadsAsASoundPrefix) {
  // Cut sizes run from 0 up to and including the full size, so the empty file and the undamaged
  // journal are both covered.
  for (const Sample& s : {sample(), bulksample()})
  for (std::size_t cut = 0; cut <= s.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    JournalScan r = journal_scan(std::string_view(s.bytes).substr(0, cut));
    ASSERT_EQ(r.headed, cut >= s.boundaries[0]);
    if (!r.headed) continue;
    // The sound part is the longest boundary within the cut; only a cut
    // there reads as complete.
    std::size_t want = 0;
    // The boundaries ascend, so the last one that fits is the longest. One byte short of
    // boundaries[1] gives boundaries[0]; a cut inside the snapshot of sample() gives
    // boundaries[3], the end of the overwrite.
    for (std::size_t b : s.boundaries)
      if (b <= cut) want = b;
    EXPECT_EQ(r.good, want);
    // Checked in both directions: a cut on a boundary must report no fault, and a cut off one must
    // report something even though the part before it is sound.
    EXPECT_EQ(r.bad == nullptr, want == cut);
    EXPECT_TRUE(prefix_of(changes_of(r), s.changes));
    const bool opened = !r.entries.empty() && (r.entries.back().type == JR_TEXT ||
                                                r.entries.back().type == JR_GROUP);
    EXPECT_FALSE(opened);
    // Each JR_GROUP adds one and each JR_GROUPEND takes one away, so a group whose end was lost
    // leaves 1. The check on the last entry above would miss that once changes follow the mark.
    long open = 0;
    for (const JournalEntry& e : r.entries) open += (e.type == JR_GROUP) - (e.type == JR_GROUPEND);
    EXPECT_EQ(open, 0) << "a group cut short";
  }
}

// Damage anywhere is seen: reading stops before the damaged record and
// never hands out a changed one.
TEST(JournalFormat, EveryDamagedByteIsCaught) {
  for (const Sample& s : {sample(), bulksample()})
  for (std::size_t at = 0; at < s.bytes.size(); ++at) {
    // The lowest bit, the highest bit and all eight. None of the masks is zero, so the byte really
    // differs from the original each time.
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
      std::string bad = s.bytes;
      bad[at] = static_cast<char>(bad[at] ^ flip);
      JournalScan r = journal_scan(bad);
      EXPECT_NE(r.bad, nullptr);
      // Damage within the header costs the whole journal: without a sound header no record after
      // it may be used.
      if (at < s.boundaries[0]) {
        EXPECT_FALSE(r.headed);
        continue;
      }
      EXPECT_TRUE(prefix_of(changes_of(r), s.changes));
      // Not an equality, because the sound part ends before the record holding the byte, and
      // before the opening mark when that record lies in a snapshot or a group.
      EXPECT_LE(r.good, at);
    }
  }
}

struct Fault {
  const char* name;
  std::string record;  // appended to a sound journal
  // Compared as exact text, so rewording a message in the reader means changing it here too.
  const char* why;
};

// Found by the test library through the argument's type, so it has to stay in the namespace of
// Fault. It makes a failure show the case's name in place of raw bytes.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class JournalFaults : public ::testing::TestWithParam<Fault> {};

// Sound checksums around records that could not have been written.
TEST_P(JournalFaults, StopAtTheFirstImpossibleRecord) {
  const std::string head = journal_header(JournalBase{}, "/f");
  const std::string one = journal_change(change(UC_INSERT, 1, 0, 1), u(std::string("x")));
  // The good record after the fault shows that reading does not pick up again behind it.
  JournalScan r = journal_scan(head + one + GetParam().record + one);
  ASSERT_TRUE(r.headed);
  ASSERT_NE(r.bad, nullptr);
  EXPECT_STREQ(r.bad, GetParam().why);
  // Only the leading change is left, also where the fault starts with a mark that is fine by
  // itself: in begin_inside_snapshot the first JR_TEXT is given up along with the second.
  EXPECT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.good, head.size() + one.size());
}

// Three bytes, the odd count that overwrite_odd_text needs.
const std::string kOdd = "abc";

// Records of changes around a bad one.
std::string batchof(std::vector<Planned> cs) {
  // With no changes given this still opens and closes a record, which is how the case empty_batch
  // gets its bytes.
  std::string out;
  const std::size_t at = journal_openchanges(out);
  for (const Planned& p : cs) journal_addchange(out, p.c, u(p.text));
  journal_closechanges(out, at);
  return out;
}

// A single edit in its encoded form, for cases that need a sound one or, cut to four bytes, a
// broken one.
std::string edits(uint32_t gap, const std::string& out, const std::string& in) {
  std::string e;
  undo_putedit(e, gap, out, in);
  return e;
}

// The impossible records carry proper framing, apart from the last two, which are raw bytes. There
// the length is the first four bytes, lowest first: zero in one, and 0x7fffffff, far more than the
// file holds, in the other. The names become parts of test names, so they must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Journal,
    JournalFaults,
    ::testing::Values(
        Fault{"unknown_type", journal_mark('X'), "a record of an unknown kind"},
        Fault{"end_without_begin", journal_mark(JR_TEXTEND), "a misplaced snapshot mark"},
        Fault{"begin_inside_snapshot", journal_mark(JR_TEXT) + journal_mark(JR_TEXT),
              "a misplaced snapshot mark"},
        Fault{"line_zero", journal_change(change(UC_INSERT, 0, 0, 1), u(kOdd)),
              "a change that cannot be"},
        Fault{"negative_offset", journal_change(change(UC_DELETE, 1, -1, 1), u(kOdd)),
              "a change that cannot be"},
        Fault{"split_with_text", journal_change(change(UC_SPLIT, 1, 0, 2), u(kOdd)),
              "a change that cannot be"},
        Fault{"overwrite_odd_text", journal_change(change(UC_OVERWRITE, 1, 0, 3), u(kOdd)),
              "a change that cannot be"},
        Fault{"kind_past_the_last", journal_change(change(7, 1, 0, 1), u(kOdd)),
              "a change that cannot be"},
        Fault{"group_end_without_begin", journal_mark(JR_GROUPEND), "a misplaced group mark"},
        Fault{"group_inside_group", journal_mark(JR_GROUP) + journal_mark(JR_GROUP),
              "a misplaced group mark"},
        Fault{"group_inside_snapshot", journal_mark(JR_TEXT) + journal_mark(JR_GROUP),
              "a misplaced group mark"},
        Fault{"snapshot_inside_group", journal_mark(JR_GROUP) + journal_mark(JR_TEXT),
              "a misplaced snapshot mark"},
        Fault{"empty_batch", batchof({}), "a change that cannot be"},
        Fault{"batch_with_a_bad_change",
              batchof({{change(UC_INSERT, 1, 0, 1), "x"}, {change(UC_SPLIT, 1, 0, 1), "x"}}),
              "a change that cannot be"},
        Fault{"edits_cut_short", journal_change(change(UC_EDITS, 1, 0, 4), u(edits(0, "ab", "cd").substr(0, 4))),
              "a change that cannot be"},
        Fault{"edits_of_nothing", journal_change(change(UC_EDITS, 1, 0, 0), u(kOdd)),
              "a change that cannot be"},
        Fault{"zero_length", std::string(8, '\0'), "a record of a bad length"},
        Fault{"huge_length", std::string("\xff\xff\xff\x7f", 4) + std::string(4, '\0'),
              "a record of a bad length"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// An empty file, foreign text, a sound record that is not a header, and a header cut short. Even
// the empty one must give a reason in `bad`, so a caller can tell it from a journal with no
// records.
TEST(JournalFormat, AnythingButAJournalHasNoHeader) {
  for (const std::string& s : {std::string(), std::string("plain text, not a journal\n"),
                               journal_change(change(UC_INSERT, 1, 0, 1), u(kOdd)),
                               journal_header(JournalBase{}, "/f").substr(0, 20)}) {
    JournalScan r = journal_scan(s);
    EXPECT_FALSE(r.headed);
    EXPECT_NE(r.bad, nullptr);
  }
}

// ---------------------------------------------------------------- versions

const JournalBase kBase{true, 0x801, 77, 14, 1700000000, 5};

TEST(JournalVersions, ThisVersionsHeaderCarriesItsFlags) {
  for (uint8_t flags : {uint8_t{0}, JH_CRLF}) {
    JournalScan r = journal_scan(journal_header(kBase, "/f", flags));
    ASSERT_TRUE(r.headed);
    EXPECT_EQ(r.version, JOURNAL_VERSION);
    EXPECT_EQ(r.flags, flags);
    EXPECT_EQ(r.base, kBase);
  }
}

// The previous version's journals read as they were written: their records
// are this version's too.
TEST(JournalVersions, APreviousVersionsJournalReadsWhole) {
  // Written with the current functions behind an old header, which works only as long as these
  // kinds of record keep their form. If that form changes, old bytes must be spelled out, as the
  // next test does.
  const std::string records = journal_change(change(UC_INSERT, 1, 0, 3), u(std::string("abc"))) +
                              journal_mark(JR_TEXT) +
                              journal_change(change(UC_ADDLINE, 1, 0, 1), u(std::string("z"))) +
                              journal_mark(JR_TEXTEND);
  const std::string all = v1header(kBase, "/home/u/f") + records;
  JournalScan r = journal_scan(all);
  ASSERT_TRUE(r.headed);
  EXPECT_EQ(r.bad, nullptr);
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.base, kBase);
  EXPECT_EQ(r.path, "/home/u/f");
  // Both marks count as entries beside the two changes.
  EXPECT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.good, all.size());
}

// A journal as the previous version's own code wrote it, byte for byte: a
// header with JH_CRLF, changes of each kind alone, and a snapshot. Every
// record reads back as it was written, its checksum included.
TEST(JournalVersions, BytesThePreviousVersionWroteReadAsWritten) {
  // Each record begins with its length and checksum, four bytes each, and the length leaves out
  // those eight. The header's 0x3d is 61, so the next record starts at byte 69. Its length 0x0f is
  // 15: one byte of type, one of kind, four of line, four of offset and the five of " more".
  static const char bytes[] =
      "\x3d\x00\x00\x00\xa5\xa5\x0f\x04\x48\x02\x01\x01\x01\x08\x00\x00\x00\x00\x00\x00\x87\xd6\x12\x00"
      "\x00\x00\x00\x00\x0e\x00\x00\x00\x00\x00\x00\x00\x00\xf1\x53\x65\x00\x00\x00\x00\x15\xcd\x5b\x07"
      "\x00\x00\x00\x00\x2f\x68\x6f\x6d\x65\x2f\x75\x2f\x6e\x6f\x74\x65\x73\x2e\x74\x78\x74\x0f\x00\x00"
      "\x00\x70\x41\x3a\xc8\x43\x00\x01\x00\x00\x00\x03\x00\x00\x00\x20\x6d\x6f\x72\x65\x0a\x00\x00\x00"
      "\xb4\x1f\x32\xb2\x43\x02\x02\x00\x00\x00\x01\x00\x00\x00\x0e\x00\x00\x00\x25\x84\x7e\xe6\x43\x06"
      "\x03\x00\x00\x00\x00\x00\x00\x00\x77\x57\x6f\x4f\x01\x00\x00\x00\x55\x54\xdc\xeb\x54\x0d\x00\x00"
      "\x00\x10\xfc\xe4\x4e\x43\x04\x01\x00\x00\x00\x00\x00\x00\x00\x6f\x6e\x65\x0f\x00\x00\x00\x64\xe2"
      "\xc4\x56\x43\x04\x02\x00\x00\x00\x00\x00\x00\x00\x74\xc3\xa9\x73\x74\x01\x00\x00\x00\x39\x10\xe9"
      "\x09\x45\x0c\x00\x00\x00\x57\xe2\x6f\x3b\x43\x01\x02\x00\x00\x00\x01\x00\x00\x00\xc3\xa9\x0a\x00"
      "\x00\x00\x14\x6d\x2f\x22\x43\x03\x01\x00\x00\x00\x03\x00\x00\x00\x0f\x00\x00\x00\x67\x6d\xa8\x6e"
      "\x43\x05\x01\x00\x00\x00\x00\x00\x00\x00\x6f\x6e\x65\x73\x74";
  // The size is taken from the array, less the literal's closing NUL. Built from the pointer
  // alone, the string would stop at the second byte, which is zero.
  const std::string all(bytes, sizeof bytes - 1);
  JournalScan r = journal_scan(all);
  ASSERT_TRUE(r.headed);
  EXPECT_EQ(r.bad, nullptr);
  EXPECT_EQ(r.good, all.size());
  // A plain number, not JOURNAL_VERSION: these bytes stay version 2 however far the current
  // version moves on.
  EXPECT_EQ(r.version, 2);
  EXPECT_EQ(r.flags, JH_CRLF);
  EXPECT_EQ(r.base, (JournalBase{true, 0x801, 1234567, 14, 1700000000, 123456789}));
  EXPECT_EQ(r.path, "/home/u/notes.txt");
  // For the marks only `type` is compared; the loop skips the rest of the row, so their zeros and
  // empty texts are fillers.
  const struct {
    char type;
    int kind, line, off;
    const char* text;
  } want[] = {
      {JR_CHANGE,  UC_INSERT,    1, 3, " more"},
      {JR_CHANGE,  UC_SPLIT,     2, 1, ""},
      {JR_CHANGE,  UC_OVERWRITE, 3, 0, "wWoO"},
      {JR_TEXT,    0,            0, 0, ""},
      {JR_CHANGE,  UC_ADDLINE,   1, 0, "one"},
      {JR_CHANGE,  UC_ADDLINE,   2, 0, "t\xc3\xa9st"},
      {JR_TEXTEND, 0,            0, 0, ""},
      {JR_CHANGE,  UC_DELETE,    2, 1, "\xc3\xa9"},
      {JR_CHANGE,  UC_JOIN,      1, 3, ""},
      {JR_CHANGE,  UC_DROPLINE,  1, 0, "onest"},
  };
  // Must be fatal, since the loop indexes r.entries by the size of the table.
  ASSERT_EQ(r.entries.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const JournalEntry& e = r.entries[i];
    EXPECT_EQ(e.type, want[i].type);
    if (e.type != JR_CHANGE) continue;
    EXPECT_EQ(static_cast<int>(e.change.kind), want[i].kind);
    EXPECT_EQ(e.change.line, want[i].line);
    EXPECT_EQ(e.change.off, want[i].off);
    // Lengths count bytes, not characters: "t\xc3\xa9st" shows as four letters and has a length of
    // 5. strlen() serves because none of these texts holds a NUL.
    EXPECT_EQ(e.change.len, std::strlen(want[i].text));
    EXPECT_EQ(e.text, want[i].text);
  }
}

// A journal of version 2 holds none of the records version 3 brought.
TEST(JournalVersions, APreviousVersionHasNoneOfTheNewRecords) {
  // Takes off the eight bytes of length and checksum, changes the version byte and frames the
  // result anew. Patched in place, the header would fail its checksum, and the test would never
  // reach the version.
  std::string p = journal_header(kBase, "/f").substr(8);
  p[1] = 2;
  const std::string v2 = journal_record(p);
  const std::string one = journal_change(change(UC_INSERT, 1, 0, 1), u(std::string("x")));
  const std::string e = edits(0, "a", "b");
  // The two reasons differ because the checks do. A group mark and a batch are record types
  // version 2 lacks, while UC_EDITS arrives in an ordinary change record, whose type is known, and
  // is refused for its kind.
  const struct {
    std::string record;
    const char* why;
  } cases[] = {
      {journal_mark(JR_GROUP), "a record of an unknown kind"},
      {batchof({{change(UC_INSERT, 1, 0, 1), "x"}}), "a record of an unknown kind"},
      {journal_change(change(UC_EDITS, 1, 0, e.size()), u(e)), "a change that cannot be"},
  };
  for (const auto& c : cases) {
    JournalScan r = journal_scan(v2 + one + c.record);
    ASSERT_TRUE(r.headed);
    EXPECT_EQ(r.version, 2);
    EXPECT_STREQ(r.bad, c.why);
    // The plain change before the refused record is kept, so an old journal is not thrown away as
    // a whole.
    EXPECT_EQ(r.entries.size(), 1u);
  }
}

TEST(JournalVersions, HeadersOfNoKnownVersionAreNoJournal) {
  std::string later = journal_header(kBase, "/f");
  std::string p = later.substr(8);
  p[1] = static_cast<char>(JOURNAL_VERSION + 1);
  // Both headers have valid framing, so they are refused for what they say. The second sets a flag
  // in a version 1 header; the same header without flags is read in the test of the previous
  // version's journal.
  const std::string cases[] = {
      journal_record(p),        // a version after this one
      v1header(kBase, "/f", 1)  // version 1 had no flags
  };
  for (const std::string& c : cases) {
    JournalScan r = journal_scan(c);
    EXPECT_FALSE(r.headed);
    EXPECT_STREQ(r.bad, "not a journal");
  }
}

// One file's content and whether OldReading must report a difference for it.
struct Reading {
  const char* name;
  std::string bytes;
  bool differs;  // version 1 read the file otherwise than it is read now
};

void PrintTo(const Reading& r, std::ostream* os) { *os << r.name; }

class OldReadings : public ::testing::TestWithParam<Reading> {};

// Fed whole and fed a byte at a time, a CR LF split across pieces.
TEST_P(OldReadings, DiffersOnlyWhereALineWouldLoseOtherCRs) {
  const Reading& c = GetParam();
  OldReading whole;
  whole.feed(c.bytes);
  EXPECT_EQ(whole.differs(), c.differs);
  // Pieces of one byte force OldReading to carry what it knows of a line from one feed() to the
  // next: in "a\r\nb\r\n" each CR arrives before it is known whether an LF follows. No call marks
  // the end, so differs() must also account for a CR still pending, as in "a\nb\r".
  OldReading bytewise;
  for (char ch : c.bytes)
    bytewise.feed(std::string_view(&ch, 1));
  EXPECT_EQ(bytewise.differs(), c.differs);
}

// A CR inside a line makes no difference, nor does a file whose ended lines all close with a
// single CR LF, even if its last line has no LF. It differs when such lines mix with plain LF
// ones, in either order, when a line has a second CR before its CR LF, or when the unended last
// line closes with a CR, as "\r" alone does.
INSTANTIATE_TEST_SUITE_P(
    Journal,
    OldReadings,
    ::testing::Values(Reading{"empty", "", false},
                      Reading{"lf_lines", "a\nb\n", false},
                      Reading{"no_final_newline", "a\nb", false},
                      Reading{"inner_cr", "a\rb\nc\n", false},
                      Reading{"crlf_file", "a\r\nb\r\n", false},
                      Reading{"crlf_file_last_line_without_lf", "a\r\nb", false},
                      Reading{"mixed", "a\r\nb\n", true},
                      Reading{"lf_then_crlf", "a\nb\r\n", true},
                      Reading{"crlf_file_line_of_two_crs", "a\r\r\nb\r\n", true},
                      Reading{"ends_in_cr", "a\nb\r", true},
                      Reading{"only_a_cr", "\r", true},
                      Reading{"no_lf_inner_cr", "a\rb", false}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
