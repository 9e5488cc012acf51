// The journal's record format: encoding, the scan that reads it back, and
// how the reading of version 1 compares with the reading now.
#include "jrecord.h"

#include <array>

namespace {

constexpr std::size_t HEADHEAD = 44;                     // kind, version, exists, flags, 5 numbers
constexpr std::size_t CHANGEHEAD = 10;                   // kind, change kind, line, offset
constexpr uint32_t MAXTEXT = (1u << 28) - 1;             // bytes of text a change holds
constexpr std::size_t MAXRECORD = CHANGEHEAD + MAXTEXT;  // the longest a record can be
static_assert(JR_CHANGEBYTES == 8 + CHANGEHEAD);

constexpr std::array<uint32_t, 256> CRCTABLE = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

// CRC-32C, continued from `c` (0 to start).
uint32_t crc(uint32_t c, const unsigned char* p, std::size_t n) {
  c = ~c;
  while (n--)
    c = CRCTABLE[(c ^ *p++) & 0xff] ^ (c >> 8);
  return ~c;
}

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xff);
}
uint32_t get32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t get64(const unsigned char* p) { return uint64_t{get32(p)} | uint64_t{get32(p + 4)} << 32; }

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The payload was appended after `out`'s first `at` + 8 bytes: put its
// length and checksum in those 8. The checksum covers the length too, so
// that a damaged length is seen as such.
void seal(std::string& out, std::size_t at) {
  const auto len = static_cast<uint32_t>(out.size() - at - 8);
  std::string head;
  put32(head, len);
  uint32_t sum = crc(0, bytes(head), 4);
  sum = crc(sum, bytes(out) + at + 8, len);
  put32(head, sum);
  out.replace(at, 8, head);
}

// Whether a change read back could have been written.
bool soundchange(const UndoChange& c) {
  if (c.kind > UC_OVERWRITE || c.line < 1 || c.off < 0) return false;
  if ((c.kind == UC_SPLIT || c.kind == UC_JOIN) && c.len != 0) return false;
  if (c.kind == UC_OVERWRITE && c.len % 2 != 0) return false;
  return true;
}

// The kinds of record a version may hold after its header; a new kind is
// added here with the version that brings it.
bool haskind(uint8_t version, char kind) {
  switch (kind) {
    case JR_CHANGE:
    case JR_TEXT:
    case JR_TEXTEND:
      return version >= 1;
    default:
      return false;
  }
}

// One record after the header, its kind known to its version: the entry,
// or why it cannot be.
const char* decode(std::string_view r, JournalEntry& e) {
  const unsigned char* q = bytes(r);
  e.type = r[0];
  switch (e.type) {
    case JR_TEXT:
    case JR_TEXTEND:
      return r.size() == 1 ? nullptr : "a misplaced snapshot mark";
    case JR_CHANGE:
      if (r.size() < CHANGEHEAD) return "a change that cannot be";
      e.change.kind = q[1] & 7;
      e.change.line = static_cast<int32_t>(get32(q + 2));
      e.change.off = static_cast<int32_t>(get32(q + 6));
      e.change.len = static_cast<uint32_t>(r.size() - CHANGEHEAD);  // MAXRECORD keeps it in range
      if (q[1] > UC_OVERWRITE || !soundchange(e.change)) return "a change that cannot be";
      e.text = std::string(r.substr(CHANGEHEAD));
      return nullptr;
    default:
      return "a record of an unknown kind";
  }
}

// The header's payload into s: false when it is none this editor knows.
bool readheader(std::string_view r, JournalScan& s) {
  const unsigned char* h = bytes(r);
  if (r.size() < HEADHEAD || r[0] != JR_HEADER || h[1] < 1 || h[1] > JOURNAL_VERSION || h[2] > 1)
    return false;
  // Version 1 had no flags: the byte was always 0.
  if (h[1] == 1 && h[3] != 0) return false;
  s.version = h[1];
  s.flags = h[3];
  s.base.exists = h[2] == 1;
  s.base.dev = get64(h + 4);
  s.base.ino = get64(h + 12);
  s.base.size = static_cast<int64_t>(get64(h + 20));
  s.base.msec = static_cast<int64_t>(get64(h + 28));
  s.base.mnsec = static_cast<int64_t>(get64(h + 36));
  s.path = std::string(r.substr(HEADHEAD));
  return true;
}

}  // namespace

std::string journal_record(std::string_view payload) {
  std::string out(8, '\0');
  out += payload;
  seal(out, 0);
  return out;
}

std::string journal_header(const JournalBase& b, std::string_view path, uint8_t flags) {
  std::string p;
  p += JR_HEADER;
  p += static_cast<char>(JOURNAL_VERSION);
  p += static_cast<char>(b.exists ? 1 : 0);
  p += static_cast<char>(flags);
  put64(p, b.dev);
  put64(p, b.ino);
  put64(p, static_cast<uint64_t>(b.size));
  put64(p, static_cast<uint64_t>(b.msec));
  put64(p, static_cast<uint64_t>(b.mnsec));
  p += path;
  return journal_record(p);
}

void journal_putchange(std::string& out, const UndoChange& c, const unsigned char* text) {
  const std::size_t at = out.size();
  out.append(8, '\0');
  out += JR_CHANGE;
  out += static_cast<char>(c.kind);
  put32(out, static_cast<uint32_t>(c.line));
  put32(out, static_cast<uint32_t>(c.off));
  if (c.len) out.append(reinterpret_cast<const char*>(text), c.len);
  seal(out, at);
}

std::string journal_change(const UndoChange& c, const unsigned char* text) {
  std::string out;
  journal_putchange(out, c, text);
  return out;
}

std::string journal_mark(char type) { return journal_record(std::string_view(&type, 1)); }

JournalScan journal_scan(std::string_view in) {
  JournalScan s;
  const unsigned char* p = bytes(in);
  std::size_t at = 0;
  // The next record's payload, or why there is none.
  auto next = [&](std::string_view& payload) -> const char* {
    if (in.size() - at < 8) return "a record cut short";
    const uint32_t len = get32(p + at);
    if (len == 0 || len > MAXRECORD) return "a record of a bad length";
    if (in.size() - at - 8 < len) return "a record cut short";
    uint32_t sum = crc(0, p + at, 4);
    sum = crc(sum, p + at + 8, len);
    if (sum != get32(p + at + 4)) return "a record that fails its checksum";
    payload = in.substr(at + 8, len);
    at += 8 + len;
    return nullptr;
  };
  std::string_view r;
  if (in.empty()) {
    s.bad = "no header";
    return s;
  }
  if ((s.bad = next(r))) return s;
  if (!readheader(r, s)) {
    s.bad = "not a journal";
    return s;
  }
  s.headed = true;
  s.good = at;

  // A snapshot counts only once complete: one cut short would pass a part
  // of the text off as all of it.
  std::size_t snapentries = 0;
  bool insnap = false;
  while (at < in.size()) {
    if ((s.bad = next(r))) break;
    JournalEntry e{};
    if (!haskind(s.version, r[0])) {
      s.bad = "a record of an unknown kind";
      break;
    }
    if ((s.bad = decode(r, e))) break;
    if (e.type == JR_TEXT || e.type == JR_TEXTEND) {
      if (insnap != (e.type == JR_TEXTEND)) {
        s.bad = "a misplaced snapshot mark";
        break;
      }
      if (e.type == JR_TEXT) snapentries = s.entries.size();
      insnap = e.type == JR_TEXT;
    }
    s.entries.push_back(std::move(e));
    if (!insnap) s.good = at;
  }
  if (insnap) {
    s.entries.resize(snapentries);
    if (!s.bad) s.bad = "a snapshot cut short";
  }
  return s;
}

// Version 1 dropped every CR at the end of a line, the last line's too.
// Now a file whose every LF follows a CR (there is at least one) drops one
// CR before each LF, any other file keeps its CRs, and a last line without
// an LF keeps its CRs. So the texts differ when some line of a CR LF file
// ends in two CRs, when some line of another file ends in one, or when the
// file ends in a CR.
void OldReading::feed(std::string_view in) {
  for (const char c : in) {
    if (c == '\r') {
      ++crs_;
      continue;
    }
    if (c == '\n') {
      anylf_ = true;
      lonelf_ |= crs_ == 0;
      onecr_ |= crs_ >= 1;
      morecrs_ |= crs_ >= 2;
    }
    crs_ = 0;
  }
}

bool OldReading::differs() const {
  if (crs_ > 0) return true;
  const bool crlf = anylf_ && !lonelf_;
  return crlf ? morecrs_ : onecr_;
}
