// The journal's record format: encoding, the scan that reads it back, and
// how the reading of version 1 compares with the reading now.
#include "jrecord.h"

#include <array>
#include <cstring>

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

#if defined(__x86_64__)
// The processor's own CRC-32C, 8 bytes a step: a bulk change's records
// are sealed at memory speed.
[[gnu::target("sse4.2")]] uint32_t crcwide(uint32_t c, const unsigned char* p, std::size_t n) {
  uint64_t x = c;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    x = __builtin_ia32_crc32di(x, v);
  }
  auto y = static_cast<uint32_t>(x);
  while (n--)
    y = __builtin_ia32_crc32qi(y, *p++);
  return y;
}
#endif

// CRC-32C, continued from `c` (0 to start).
uint32_t crc(uint32_t c, const unsigned char* p, std::size_t n) {
  c = ~c;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("sse4.2");
  if (wide) return ~crcwide(c, p, n);
#endif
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
  unsigned char head[4];
  for (int i = 0; i < 4; ++i)
    head[i] = static_cast<unsigned char>((len >> (8 * i)) & 0xff);
  uint32_t sum = crc(0, head, 4);
  sum = crc(sum, bytes(out) + at + 8, len);
  for (int i = 0; i < 4; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(head[i]);
    out[at + 4 + static_cast<std::size_t>(i)] = static_cast<char>((sum >> (8 * i)) & 0xff);
  }
}

// The last kind of change a version has.
constexpr unsigned lastkind(uint8_t version) { return version >= 3 ? UC_EDITS : UC_OVERWRITE; }

// Whether a change read back, with its text, could have been written.
bool soundchange(uint8_t version, unsigned kind, const UndoChange& c, const unsigned char* text) {
  if (kind > lastkind(version) || c.line < 1 || c.off < 0) return false;
  if ((c.kind == UC_SPLIT || c.kind == UC_JOIN) && c.len != 0) return false;
  if (c.kind == UC_OVERWRITE && c.len % 2 != 0) return false;
  if (c.kind == UC_EDITS && !undo_editsvalid(text, c.len)) return false;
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
    case JR_CHANGES:
    case JR_GROUP:
    case JR_GROUPEND:
      return version >= 3;
    default:
      return false;
  }
}

// One change from q (kind, line, offset, then its text of `len` bytes) into
// a new entry: false when it cannot be.
bool takechange(uint8_t version, const unsigned char* q, std::size_t len, std::vector<JournalEntry>& to) {
  UndoChange c{};
  c.kind = q[0] & 7;
  c.line = static_cast<int32_t>(get32(q + 1));
  c.off = static_cast<int32_t>(get32(q + 5));
  c.len = static_cast<uint32_t>(len);  // MAXRECORD keeps it in range
  if (!soundchange(version, q[0], c, q + (CHANGEHEAD - 1))) return false;
  to.push_back(JournalEntry{JR_CHANGE, c, std::string(reinterpret_cast<const char*>(q) + CHANGEHEAD - 1, len)});
  return true;
}

// One record after the header, its kind known to its version: its entries
// appended to `to`, or why it cannot be (and none are).
const char* decode(uint8_t version, std::string_view r, std::vector<JournalEntry>& to) {
  const unsigned char* q = bytes(r);
  switch (r[0]) {
    case JR_TEXT:
    case JR_TEXTEND:
    case JR_GROUP:
    case JR_GROUPEND:
      if (r.size() != 1)
        return r[0] == JR_GROUP || r[0] == JR_GROUPEND ? "a misplaced group mark" : "a misplaced snapshot mark";
      to.push_back(JournalEntry{r[0], {}, {}});
      return nullptr;
    case JR_CHANGE:
      if (r.size() < CHANGEHEAD) return "a change that cannot be";
      return takechange(version, q + 1, r.size() - CHANGEHEAD, to) ? nullptr : "a change that cannot be";
    case JR_CHANGES: {
      const std::size_t had = to.size();
      std::size_t at = 1;
      while (at < r.size()) {
        if (r.size() - at < JR_BATCHBYTES) break;
        const uint32_t len = get32(q + at + 9);
        if (r.size() - at - JR_BATCHBYTES < len) break;
        // The text's length stands between the offset and the text.
        const unsigned char* h = q + at;
        std::string_view text = r.substr(at + JR_BATCHBYTES, len);
        UndoChange c{};
        c.kind = h[0] & 7;
        c.line = static_cast<int32_t>(get32(h + 1));
        c.off = static_cast<int32_t>(get32(h + 5));
        c.len = len;
        if (!soundchange(version, h[0], c, bytes(text))) break;
        to.push_back(JournalEntry{JR_CHANGE, c, std::string(text)});
        at += JR_BATCHBYTES + len;
      }
      if (at == r.size() && at > 1) return nullptr;
      to.resize(had);
      return "a change that cannot be";
    }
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

std::size_t journal_openchanges(std::string& out) {
  const std::size_t at = out.size();
  out.append(8, '\0');
  out += JR_CHANGES;
  return at;
}

void journal_addchange(std::string& out, const UndoChange& c, const unsigned char* text) {
  out += static_cast<char>(c.kind);
  put32(out, static_cast<uint32_t>(c.line));
  put32(out, static_cast<uint32_t>(c.off));
  put32(out, c.len);
  if (c.len) out.append(reinterpret_cast<const char*>(text), c.len);
}

void journal_closechanges(std::string& out, std::size_t at) { seal(out, at); }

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
  // of the text off as all of it. So does a group of changes: a bulk change
  // cut short would leave a text that was never there.
  std::size_t snapentries = 0;
  bool insnap = false;
  std::size_t groupentries = 0;
  bool ingroup = false;
  while (at < in.size()) {
    if ((s.bad = next(r))) break;
    if (!haskind(s.version, r[0])) {
      s.bad = "a record of an unknown kind";
      break;
    }
    const char type = r[0];
    if (type == JR_TEXT || type == JR_TEXTEND) {
      if (insnap != (type == JR_TEXTEND) || ingroup) {
        s.bad = "a misplaced snapshot mark";
        break;
      }
      if (type == JR_TEXT) snapentries = s.entries.size();
    } else if (type == JR_GROUP || type == JR_GROUPEND) {
      if (ingroup != (type == JR_GROUPEND) || insnap) {
        s.bad = "a misplaced group mark";
        break;
      }
      if (type == JR_GROUP) groupentries = s.entries.size();
    }
    if ((s.bad = decode(s.version, r, s.entries))) break;
    if (type == JR_TEXT || type == JR_TEXTEND) insnap = type == JR_TEXT;
    if (type == JR_GROUP || type == JR_GROUPEND) ingroup = type == JR_GROUP;
    if (!insnap && !ingroup) s.good = at;
  }
  if (insnap) {
    s.entries.resize(snapentries);
    if (!s.bad) s.bad = "a snapshot cut short";
  }
  if (ingroup) {
    s.entries.resize(groupentries);
    if (!s.bad) s.bad = "a group of changes cut short";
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
