// The lowest layer of file access: one file open at a time, handed out and
// taken in a line at a time through the stream's own buffer.
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypt.h"
#include "display.h"
#include "orvane.h"

char* fline = nullptr;
int flen = 0;
int eofflag = FALSE;
int cryptflag = FALSE;
char lterm[128];
int fferrno = 0;

namespace {

FILE* ffp = nullptr;     // the one open file
std::size_t fcap = 0;    // true capacity of fline; flen cannot hold a huge one
constexpr std::size_t FSTART = 128;     // line buffer after a long line is freed
constexpr std::size_t IOBUF = 1 << 17;  // bytes taken from the stream at a time

// Bytes taken from the stream and not yet handed out. Lines are cut out of
// large blocks with memchr rather than a byte or a call at a time: reading
// a big file then costs little more than copying it.
char* ibuf = nullptr;
std::size_t ipos = 0;
std::size_t iend = 0;

void setbuf_large(FILE* fp) { std::setvbuf(fp, nullptr, _IOFBF, IOBUF); }

// Make room for n bytes and a NUL in fline, doubling; false when memory is out.
bool reserve(std::size_t n) {
  if (n + 1 <= fcap) return true;
  std::size_t cap = fcap;
  while (cap < n + 1) cap *= 2;
  auto* p = static_cast<char*>(std::realloc(fline, cap));
  if (!p) return false;
  fline = p;
  fcap = cap;
  return true;
}

}  // namespace

int ffropen(const char* fn) {
  eofflag = FALSE;
  ipos = iend = 0;
  ffp = std::fopen(fn, "r");
  if (!ffp) {
    fferrno = errno;
    // Only a file that is not there is a new file; anything else is a
    // failure the user must see, or a save would overwrite what is there.
    if (fferrno == ENOENT) return FIO_NOTFOUND;
    mlwrite("Cannot read file: %s", std::strerror(fferrno));
    return FIO_ERROR;
  }
  struct stat st;
  if (fstat(fileno(ffp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(ffp);
    ffp = nullptr;
    fferrno = EISDIR;
    mlwrite("Cannot read file: %s", std::strerror(fferrno));
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffwopen(const char* fn, const char* mode) {
  char m[4] = {mode[0], 0, 0, 0};
  if (lterm[0]) m[1] = 'b';
  ffp = std::fopen(fn, m);
  if (!ffp) {
    fferrno = errno;
    mlwrite("Cannot open file for writing");
    return FIO_ERROR;
  }
  setbuf_large(ffp);
  return FIO_OK;
}

int ffcreate(const char* fn, const struct stat* like) {
  // Private while it is written; it takes the old file's bits at the end
  // of set-up, after the owner, since a change of owner clears set-id bits.
  int fd = ::open(fn, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    fferrno = errno;
    if (fferrno != EEXIST) mlwrite("Cannot open file for writing");
    return FIO_ERROR;
  }
  if (like) {
    if (fchown(fd, like->st_uid, like->st_gid) != 0) {
      [[maybe_unused]] int r = fchown(fd, static_cast<uid_t>(-1), like->st_gid);
    }
    fchmod(fd, like->st_mode & 07777);
  }
  ffp = fdopen(fd, lterm[0] ? "wb" : "w");
  if (!ffp) {
    fferrno = errno;
    ::close(fd);
    ::unlink(fn);
    mlwrite("Cannot open file for writing");
    return FIO_ERROR;
  }
  setbuf_large(ffp);
  return FIO_OK;
}

int ffsync() {
  if (!ffp) return FIO_OK;
  if (std::fflush(ffp) != 0 ||
      (fsync(fileno(ffp)) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)) {
    fferrno = errno;
    mlwrite("Write I/O error");
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffclose() {
  // The cipher belongs to the file just moved: the next one sets it afresh.
  cryptflag = FALSE;
  std::free(fline);
  fline = nullptr;
  flen = 0;
  fcap = 0;
  std::free(ibuf);
  ibuf = nullptr;
  ipos = iend = 0;
  if (!ffp) return FIO_OK;
  int r = std::fclose(ffp);
  ffp = nullptr;
  if (r != 0) {
    fferrno = errno;
    mlwrite("Error closing file");
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffputline(const char* buf, int nbuf) {
  if (cryptflag) {
    // Enciphered through a scratch copy: the caller's text stays as it is.
    char scratch[4096];
    for (int off = 0; off < nbuf;) {
      int n = std::min(nbuf - off, static_cast<int>(sizeof scratch));
      std::memcpy(scratch, buf + off, static_cast<std::size_t>(n));
      crypt(scratch, n);
      fwrite_unlocked(scratch, 1, static_cast<std::size_t>(n), ffp);
      off += n;
    }
  } else if (nbuf > 0) {
    fwrite_unlocked(buf, 1, static_cast<std::size_t>(nbuf), ffp);
  }
  if (lterm[0]) fputs_unlocked(lterm, ffp);
  else putc_unlocked('\n', ffp);
  if (ferror_unlocked(ffp)) {
    fferrno = errno;
    mlwrite("Write I/O error");
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffnextline(const char** text, int* nbytes) {
  if (eofflag) return FIO_EOF;
  // One long line must not keep a large buffer for the rest of the file.
  if (fline && fcap > FSTART) {
    std::free(fline);
    fline = nullptr;
    fcap = 0;
    flen = 0;
  }
  if (!ibuf && !(ibuf = static_cast<char*>(std::malloc(IOBUF)))) return FIO_NOMEM;

  // Most lines lie whole in the bytes already read: they are handed out
  // where they are, without a copy.
  const char* start = ibuf + ipos;
  const char* nl =
      ipos < iend ? static_cast<const char*>(std::memchr(start, '\n', iend - ipos)) : nullptr;
  std::size_t len = 0;
  bool newline = false;
  bool toolong = false;
  char* out = nullptr;
  if (nl) {
    len = static_cast<std::size_t>(nl - start);
    ipos += len + 1;
    newline = true;
    out = ibuf + (start - ibuf);
  } else {
    // Spread over reads: gathered in fline. A line too long for a Line is
    // read to its end but not kept.
    if (!fline) {
      fline = static_cast<char*>(std::malloc(FSTART));
      fcap = fline ? FSTART : 0;
      flen = static_cast<int>(fcap);
      if (!fline) return FIO_NOMEM;
    }
    for (;;) {
      if (ipos == iend) {
        ipos = 0;
        iend = std::fread(ibuf, 1, IOBUF, ffp);
        if (iend == 0) break;
      }
      start = ibuf + ipos;
      nl = static_cast<const char*>(std::memchr(start, '\n', iend - ipos));
      std::size_t take = nl ? static_cast<std::size_t>(nl - start) : iend - ipos;
      if (!toolong && len + take > static_cast<std::size_t>(MAXLINE)) toolong = true;
      if (!toolong) {
        if (!reserve(len + take)) {
          flen = fcap > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(fcap);
          return FIO_NOMEM;
        }
        std::memcpy(fline + len, start, take);
        len += take;
      }
      ipos += take;
      if (nl) {
        ++ipos;
        newline = true;
        break;
      }
    }
    flen = fcap > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(fcap);
    if (!newline && ferror_unlocked(ffp)) {
      fferrno = errno;
      mlwrite("File read error");
      return FIO_ERROR;
    }
    if (toolong) return FIO_LONG;
    out = fline;
  }
  while (len > 0 && out[len - 1] == '\r') --len;
  if (!newline) {
    if (len == 0) return FIO_EOF;
    eofflag = TRUE;
  }
  out[len] = 0;  // over the newline or carriage return, or in fline's spare byte
  if (cryptflag) crypt(out, static_cast<int>(len));
  *text = out;
  *nbytes = static_cast<int>(len);
  return FIO_OK;
}

int ffgetline(int* nbytes) {
  const char* text = nullptr;
  int s = ffnextline(&text, nbytes);
  if (s != FIO_OK || text == fline) return s;
  if (!fline) {
    fline = static_cast<char*>(std::malloc(FSTART));
    fcap = fline ? FSTART : 0;
    flen = static_cast<int>(fcap);
    if (!fline) return FIO_NOMEM;
  }
  const auto n = static_cast<std::size_t>(*nbytes);
  if (!reserve(n)) return FIO_NOMEM;
  flen = fcap > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(fcap);
  std::memcpy(fline, text, n);
  fline[n] = 0;
  return FIO_OK;
}

int fexist(const char* fname) {
  FILE* fp = std::fopen(fname, "r");
  if (!fp) return FALSE;
  std::fclose(fp);
  return TRUE;
}
