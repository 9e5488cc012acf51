// The line reader of the file layer: a file's bytes in, lines out, each
// line as a plain reader of the same rules cuts it (at each newline, every
// other byte kept, a last piece without a newline a line unless empty).
// The lines are written back with a terminator, which must give exactly
// the bytes expected, and read again, which must give the same lines. With
// a key the lines pass through the file cipher both ways.
//
// The file written to may already hold text, be appended to, and lie on
// a disk with little room: a write that does not fit must fail, an append
// that fails must leave the file as it was, and one that fits must give
// exactly the old text and the new.
//
// Input: a flags byte (1: use the cipher; 2: append; 4: a full disk), a
// terminator (a piece of up to 3 bytes; empty: a newline), a key (a piece
// of up to 8 bytes), the old text of the file written to (a piece of up to
// 64 bytes), the room on the disk (a byte), then the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypt.h"
#include "fileio.h"
#include "fuzz.h"
#include "orvane.h"

namespace {

// A file in memory, and the name that opens it.
struct MemFile {
  int fd = -1;
  std::string path;

  void make(const char* name) {
    fd = memfd_create(name, 0);
    if (fd < 0) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void put(const std::string& bytes) const {
    if (ftruncate(fd, 0) != 0) std::abort();
    if (!bytes.empty() && pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
  }
  std::string get() const {
    std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    if (!s.empty() && pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) std::abort();
    return s;
  }
};

MemFile infile, outfile;

// The cipher as a buffer with this key starts a file: reset, then run over
// the key.
void prime(const std::string& key) {
  crypt(nullptr, CRYPTSEED);
  std::string k = key;
  crypt(k.data(), static_cast<int>(k.size()));
}

std::string cipher(std::string s) {
  crypt(s.data(), static_cast<int>(s.size()));
  return s;
}

// The plain reader.
std::vector<std::string> expected(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t nl = bytes.find('\n', at);
    std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (nl == std::string::npos && line.empty()) break;
    lines.push_back(line);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return lines;
}

// Every line ffgetline gives for the file, deciphered with the key when
// there is one.
std::vector<std::string> readlines(const MemFile& f, bool keyed, const std::string& key) {
  fuzz::expect(ffropen(f.path.c_str()) == FIO_OK, "the file does not open for reading");
  if (keyed) prime(key);
  cryptflag = keyed;
  std::vector<std::string> lines;
  int n = -1;
  int s;
  while ((s = ffgetline(&n)) == FIO_OK) {
    fuzz::expect(n >= 0 && n < flen && fline[n] == '\0', "a line is not ended by a NUL in its buffer");
    lines.emplace_back(fline, static_cast<std::size_t>(n));
  }
  fuzz::expect(s == FIO_EOF, "reading ended otherwise than at the end of the file");
  fuzz::expect(ffgetline(&n) == FIO_EOF, "a read after the end gave more");
  ffclose();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (infile.fd < 0) {
    fuzz::editor();  // for the messages of a failure
    infile.make("in");
    outfile.make("out");
  }
  fuzz::Bytes in{data, size};
  const int flags = in.byte();
  const bool keyed = flags & 1;
  const bool append = flags & 2;
  const bool full = flags & 4;
  std::string ending = in.piece(3);
  std::erase(ending, '\0');
  const std::string key = in.piece(8);
  const std::string old = in.piece(64);
  const int room = in.byte();
  const std::string bytes = in.rest();

  // The lines as the file holds them: the reader deciphers what it cut.
  std::vector<std::string> want = expected(bytes);
  if (keyed) {
    prime(key);
    for (std::string& l : want) l = cipher(l);
  }
  infile.put(bytes);
  const std::vector<std::string> got = readlines(infile, keyed, key);
  fuzz::expect(got == want, "the lines read are not the plain reader's");

  // Written back: each line enciphered, then the terminator in clear.
  std::strcpy(lterm, ending.c_str());
  outfile.put(old);
  if (full) fulldisk = {outfile.path, room, true};
  fuzz::expect(ffwopen(outfile.path.c_str(), append ? "a" : "w") == FIO_OK, "the file does not open for writing");
  if (keyed) prime(key);
  cryptflag = keyed;
  int status = FIO_OK;
  for (const std::string& l : got) {
    const int s = ffputline(l.data(), static_cast<int>(l.size()));
    fuzz::expect(status == FIO_OK || s != FIO_OK, "a line was written after a failed one");
    status = s;
  }
  if (status == FIO_OK) {
    status = ffclose();
  } else {
    ffabandon();
  }
  std::string exp;
  if (keyed) prime(key);
  for (const std::string& l : got) exp += (keyed ? cipher(l) : l) + (ending.empty() ? "\n" : ending);
  // A file written over owns its old bytes; beyond them only the room is free.
  const std::size_t fits = (append ? 0 : old.size()) + static_cast<std::size_t>(room);
  const bool fail = full && exp.size() > fits;
  fulldisk = {};
  fuzz::expect(fail == (status != FIO_OK), fail ? "a write that does not fit did not fail" : "a write failed");
  if (fail) {
    fuzz::expect(fferrno == ENOSPC, "a write that did not fit failed otherwise than for room");
    if (append) fuzz::expect(outfile.get() == old, "a failed append left more than the old text");
  } else {
    fuzz::expect(outfile.get() == (append ? old : std::string()) + exp,
                 "the bytes written are not the lines and their terminators");
  }

  // A newline, the terminator or the last byte of it, makes the same lines
  // again, each with what comes before that newline in the terminator
  // (which the cipher would take for text: so only without it).
  const std::size_t nl = ending.find('\n');
  if (!fail && !append &&
      (ending.empty() || ending == "\n" || (!keyed && nl == ending.size() - 1))) {
    std::vector<std::string> again = got;
    for (std::string& l : again) l += ending.substr(0, nl == std::string::npos ? 0 : nl);
    fuzz::expect(readlines(outfile, keyed, key) == again,
                 "the lines written do not read back the same");
  }
  lterm[0] = 0;
  cryptflag = FALSE;
  return 0;
}
