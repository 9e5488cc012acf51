// The lowest layer of file access: one file open at a time, handed out and
// taken in a line at a time through the stream's own buffer.
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypt.h"
#include "display.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "orvane.h"
#include "unix.h"

char* fline = nullptr;
int flen = 0;
int eofflag = FALSE;
int cryptflag = FALSE;
int crlfflag = FALSE;
char lterm[128];
int fferrno = 0;
int32_t fflinemax = MAXLINE;

FullDisk fulldisk;
NoAttrs noattrs;

namespace {

int rfd = -1;            // the one file open for reading
bool rstream = false;    // it is no plain file (a FIFO, a device): read as bytes come
bool rfifo = false;      // it is a FIFO: it ends when its last writer has gone
bool rlong = false;      // the last line handed out was cut at the longest line
bool rstop = false;      // the read was stopped: the abort key, or a hang-up
long long rlooked = 0;   // ms (monotonic) when the read last looked at the keyboard
struct stat ropened {};  // the file as the open found it
std::size_t fcap = 0;    // true capacity of fline; flen cannot hold a huge one
constexpr int STREAMWAIT = 20;  // ms a stream is waited for between looks at the keyboard
constexpr std::size_t FSTART = 128;     // line buffer after a long line is freed
constexpr std::size_t IOBUF = 1 << 17;  // bytes taken from a file at a time
// Bytes given to a file at a time. Larger writes make the system clear
// larger pages of its cache for them, which then no longer stay in the
// processor's caches for the copy: a megabyte saves a large file slower.
constexpr std::size_t OBUF = 1 << 17;

// Bytes taken from the stream and not yet handed out. Lines are cut out of
// large blocks with memchr rather than a byte or a call at a time: reading
// a big file then costs little more than copying it.
char* ibuf = nullptr;
std::size_t ipos = 0;
std::size_t iend = 0;

// A plain file of some size is read ahead by a second thread into a ring of
// buffers while the lines of the one before are cut out and copied, so that
// the system's copy of the file overlaps the splitting. The thread only
// reads; everything else stays with the editor's own thread.
constexpr int NAHEAD = 4;                     // buffers in the ring
constexpr std::size_t AHEADBUF = 1 << 18;     // bytes in each
constexpr off_t AHEADFROM = 1 << 20;          // files smaller than this are read plainly
struct ReadAhead {
  std::thread worker;         // reads, and finds the line feeds
  std::thread faulter;        // faults in the blocks the lines go to
  std::mutex m;
  std::condition_variable cv;
  char* buf[NAHEAD] = {};
  std::vector<uint32_t> ends[NAHEAD];  // where each buffer's line feeds stand
  long got[NAHEAD] = {};      // bytes read into each; 0: the end; -1: an error (err)
  int err[NAHEAD] = {};
  bool full[NAHEAD] = {};     // read and not yet given back by the editor
  int next = 0;               // the buffer the editor takes next
  int held = -1;              // the buffer the editor holds, or -1
  bool quit = false;          // the editor is done with the file
  void* block = nullptr;      // a block for lines, to be faulted in
  std::size_t blockbytes = 0;
};
ReadAhead* ahead = nullptr;
const std::vector<uint32_t>* iends = nullptr;  // the line feeds of ibuf, when the thread found them
std::size_t icur = 0;                          // the first of them not yet passed

// Fault in the memory of a block the lines will be carved from next, as
// the first write to each page would (the system zeroes them), while the
// editor is carving from the one before. Not every system has it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
void prefault(void* p, std::size_t n) {
  const auto at = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t{4095};
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~std::uintptr_t{4095};
  if (end > at) madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_WRITE);
}

// Called by lcarve in the editor's thread.
void aheadblock(void* p, std::size_t n) {
  {
    std::lock_guard<std::mutex> lock(ahead->m);
    ahead->block = p;
    ahead->blockbytes = n;
  }
  ahead->cv.notify_all();
}

void faultrun(ReadAhead* a) {
  for (;;) {
    void* block = nullptr;
    std::size_t bytes = 0;
    {
      std::unique_lock<std::mutex> lock(a->m);
      a->cv.wait(lock, [&] { return a->quit || a->block; });
      if (a->quit) return;
      std::swap(block, a->block);
      bytes = a->blockbytes;
    }
    prefault(block, bytes);
  }
}

void aheadrun(ReadAhead* a, int fd) {
  for (int i = 0;; i = (i + 1) % NAHEAD) {
    {
      std::unique_lock<std::mutex> lock(a->m);
      a->cv.wait(lock, [&] { return a->quit || !a->full[i]; });
      if (a->quit) return;
    }
    ssize_t n;
    do n = ::read(fd, a->buf[i], AHEADBUF);
    while (n < 0 && errno == EINTR);
    const int e = errno;
    // The line feeds too, so that the editor need not look for them.
    std::vector<uint32_t>& ends = a->ends[i];
    ends.clear();
    try {
      for (const char* p = a->buf[i]; n > 0;) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(a->buf[i] + n - p)));
        if (!p) break;
        ends.push_back(static_cast<uint32_t>(p++ - a->buf[i]));
      }
      ends.push_back(UINT32_MAX);  // the list is whole
    } catch (const std::bad_alloc&) {
      ends.clear();  // the editor looks for them itself
    }
    {
      std::lock_guard<std::mutex> lock(a->m);
      a->got[i] = n < 0 ? -1 : static_cast<long>(n);
      a->err[i] = e;
      a->full[i] = true;
    }
    a->cv.notify_all();
    if (n <= 0) return;
  }
}

void aheadstop() {
  if (!ahead) return;
  {
    std::lock_guard<std::mutex> lock(ahead->m);
    ahead->quit = true;
  }
  ahead->cv.notify_all();
  ahead->worker.join();
  if (ahead->faulter.joinable()) ahead->faulter.join();
  lblockahead = nullptr;
  lcarveend();
  for (char* b : ahead->buf) std::free(b);
  delete ahead;
  ahead = nullptr;
  ibuf = nullptr;  // it was one of the ring's
  iends = nullptr;
}

// Read the open plain file ahead, when it is large enough to gain by it
// and a thread can be had; otherwise it is read as any file is.
void aheadstart() {
  if (ropened.st_size < AHEADFROM) return;
  auto* a = new (std::nothrow) ReadAhead;
  if (!a) return;
  auto giveup = [a] {
    for (char* f : a->buf) std::free(f);
    delete a;
  };
  for (char*& b : a->buf)
    if (!(b = static_cast<char*>(std::malloc(AHEADBUF + 1)))) return giveup();
  // The threads start with every signal blocked, so that the editor's
  // handlers (the emergency save on SIGTERM or a hang-up, the resize, the
  // abort) always run on the editor's own thread, never beside it.
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &was);
  struct Unmask {
    const sigset_t* was;
    ~Unmask() { pthread_sigmask(SIG_SETMASK, was, nullptr); }
  } const unmask{&was};
  try {
    a->worker = std::thread(aheadrun, a, rfd);
  } catch (const std::system_error&) {
    return giveup();
  }
  try {
    a->faulter = std::thread(faultrun, a);
  } catch (const std::system_error&) {
    // Reading ahead still gains; the blocks are faulted in as they fill.
  }
  ahead = a;
  if (a->faulter.joinable()) lblockahead = aheadblock;
}

// The next buffer the thread has read, in place of the one held: as fill().
long aheadfill() {
  ReadAhead* a = ahead;
  std::unique_lock<std::mutex> lock(a->m);
  if (a->held >= 0) {
    a->full[a->held] = false;
    a->held = -1;
    a->cv.notify_all();
  }
  a->cv.wait(lock, [&] { return a->full[a->next]; });
  const int i = a->next;
  const long n = a->got[i];
  if (n <= 0) {
    // The end, or an error: the thread has stopped; the buffer stays
    // full, so nothing more is asked of it.
    if (n < 0) fferrno = a->err[i];
    return n;
  }
  a->held = i;
  a->next = (i + 1) % NAHEAD;
  ibuf = a->buf[i];
  iends = a->ends[i].empty() ? nullptr : &a->ends[i];
  icur = 0;
  return n;
}

// The one file open for writing, written through a buffer of our own with
// one write call (flushout), so that every failure is seen where it happens.
int wfd = -1;
std::string wname;      // its name, for messages
bool wmade = false;     // the open made it
std::string wmadename;  // the file it made: wname, or the target of a link
bool wappend = false;   // opened to append
bool wplain = false;    // a plain file: reserved, and cut to length at the end
long long wstart = 0;   // its length at the open
long long wlen = 0;     // bytes written to it since
long long wkicked = 0;  // of those, the bytes already sent on to the disk
long long wroom = 0;    // bytes the file has room for (the simulated disk)
bool wfail = false;     // a write failed; sticky, as a stream's error indicator
char* obuf = nullptr;   // bytes not yet written
std::size_t opos = 0;

long long nowms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::string why(const char* what, const std::string& fn) {
  return std::string(what) + ": " + fn + ": " + std::strerror(fferrno);
}

// Make room for n bytes and a NUL in fline, doubling from FSTART; false
// when memory is out. flen follows, as far as an int holds it.
bool reserve(std::size_t n) {
  if (fline && n + 1 <= fcap) return true;
  std::size_t cap = fline ? fcap : FSTART;
  while (cap < n + 1) cap *= 2;
  auto* p = static_cast<char*>(std::realloc(fline, cap));
  if (!p) return false;
  fline = p;
  fcap = cap;
  flen = fcap > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(fcap);
  return true;
}

// The name a chain of symbolic links ends at, each read relative to the
// directory of the link that holds it; "" when it cannot be read or is
// too long a chain.
std::string linkend(const char* fn) {
  std::string name = fn;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return name;
    if (!S_ISLNK(st.st_mode)) return "";
    char to[PATH_MAX];
    const ssize_t n = readlink(name.c_str(), to, sizeof to - 1);
    if (n <= 0) return "";
    to[n] = 0;
    name = to[0] == '/' ? std::string(to) : dirpart(name) + "/" + to;
  }
  return "";
}

// The file being written lies on the simulated full disk.
bool simulated() {
  return !fulldisk.dir.empty() && wname.compare(0, fulldisk.dir.size(), fulldisk.dir) == 0;
}

// Take over a descriptor opened for writing; `made` names the file the
// open made, or is null.
bool startwrite(int fd, const char* fn, const char* made, bool append) {
  obuf = static_cast<char*>(std::malloc(OBUF));
  struct stat st {};
  if (!obuf || fstat(fd, &st) != 0) {
    fferrno = obuf ? errno : ENOMEM;
    std::free(obuf);
    obuf = nullptr;
    ::close(fd);
    if (made) ::unlink(made);
    return false;
  }
  wfd = fd;
  wname = fn;
  wmade = made != nullptr;
  wmadename = made ? made : "";
  wappend = append;
  wplain = S_ISREG(st.st_mode);
  wstart = wplain ? st.st_size : 0;
  wlen = 0;
  wkicked = 0;
  wroom = wstart;
  wfail = false;
  opos = 0;
  return true;
}

// A large file's bytes are sent on to the disk as they are written, every
// few megabytes, so that the disk works while the rest is made and the
// sync at the end has little left to wait for.
constexpr long long KICKEVERY = 8LL << 20;
void kickwriteback() {
  if (wlen - wkicked < KICKEVERY || !wplain) return;
  const long long base = wappend ? wstart : 0;
  sync_file_range(wfd, base + wkicked, wlen - wkicked, SYNC_FILE_RANGE_WRITE);
  wkicked = wlen;
}

// Write out the buffered bytes; false (and fferrno) once a write failed.
bool flushout() {
  std::size_t off = 0;
  const long long base = wappend ? wstart : 0;
  while (off < opos && !wfail) {
    std::size_t n = opos - off;
    if (simulated()) {
      const long long fits = wroom - (base + wlen) + fulldisk.room;
      if (fits <= 0) {
        fferrno = ENOSPC;
        wfail = true;
        break;
      }
      if (static_cast<long long>(n) > fits) n = static_cast<std::size_t>(fits);
    }
    ssize_t w = ::write(wfd, obuf + off, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      fferrno = w < 0 ? errno : ENOSPC;
      wfail = true;
      break;
    }
    off += static_cast<std::size_t>(w);
    wlen += w;
    kickwriteback();
    if (simulated() && base + wlen > wroom) {
      fulldisk.room -= base + wlen - wroom;
      wroom = base + wlen;
    }
  }
  opos = 0;
  return !wfail;
}

void ffwrite(const char* p, std::size_t n) {
  while (n > 0 && !wfail) {
    if (opos == OBUF && !flushout()) return;
    std::size_t k = std::min(n, OBUF - opos);
    std::memcpy(obuf + opos, p, k);
    opos += k;
    p += k;
    n -= k;
  }
}

// Take back what a write that failed did to its file, which may be closed
// already: a file the open made goes, an appended one is cut back to its
// old length; a file written over keeps what it holds.
void undo() {
  long long freed = 0;
  if (wmade) {
    ::unlink(wmadename.c_str());
    freed = wroom;
  } else if (wappend && wplain) {
    [[maybe_unused]] int r = ::truncate(wname.c_str(), wstart);
    freed = wroom - wstart;
  }
  if (simulated()) fulldisk.room += freed;
}

// Let go of the reading state and the file being written.
void endio() {
  aheadstop();
  // The cipher and the line end belong to the file just moved: the next
  // one sets them afresh.
  cryptflag = FALSE;
  crlfflag = FALSE;
  std::free(fline);
  fline = nullptr;
  flen = 0;
  fcap = 0;
  std::free(ibuf);
  ibuf = nullptr;
  ipos = iend = 0;
  std::free(obuf);
  obuf = nullptr;
  opos = 0;
  wfd = -1;
}

}  // namespace

int ffropen(const char* fn) {
  // Without waiting: a FIFO no one writes to would hold the open, deaf to
  // the keyboard, until someone did.
  const int fd = ::open(fn, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fferrno = errno;
    // Only a file that is not there is a new file; anything else is a
    // failure the user must see, or a save would overwrite what is there.
    if (fferrno == ENOENT) return FIO_NOTFOUND;
    mlwrite("Cannot read file: %s", std::strerror(fferrno));
    return FIO_ERROR;
  }
  return ffropenfd(fd);
}

int ffropenfd(int fd) {
  eofflag = FALSE;
  rlong = rstop = false;
  rlooked = nowms();
  ipos = iend = 0;
  rfd = fd;
  if (fstat(rfd, &ropened) != 0 || S_ISDIR(ropened.st_mode)) {
    fferrno = S_ISDIR(ropened.st_mode) ? EISDIR : errno;
    ::close(rfd);
    rfd = -1;
    mlwrite("Cannot read file: %s", std::strerror(fferrno));
    return FIO_ERROR;
  }
  rstream = !S_ISREG(ropened.st_mode);
  rfifo = S_ISFIFO(ropened.st_mode);
  if (!rstream) {
    fcntl(rfd, F_SETFL, fcntl(rfd, F_GETFL) & ~O_NONBLOCK);
    aheadstart();
  }
  return FIO_OK;
}

const struct stat* ffopened() { return rfd >= 0 ? &ropened : nullptr; }

namespace {

// Open a file that is there for writing. A FIFO that no one reads would
// hold a plain open until someone did, deaf to the keyboard: it is tried
// without waiting every so often, until a reader comes or the abort key or
// a hang-up stops it (`stopped`).
int openthere(const char* fn, int flags, bool& stopped) {
  struct stat st;
  if (stat(fn, &st) != 0 || !S_ISFIFO(st.st_mode)) return ::open(fn, flags);
  for (;;) {
    const int fd = ::open(fn, flags | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (hupflag || (term.typahead && abortwaiting())) {
      stopped = true;
      return -1;
    }
    poll(nullptr, 0, STREAMWAIT);
  }
}

}  // namespace

int ffwopen(const char* fn, const char* mode) {
  const bool append = mode[0] == 'a';
  const int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0);
  // Exclusive first, so that a file this open makes is known to be ours.
  std::string made = fn;
  bool stopped = false;
  int fd = ::open(fn, flags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    made.clear();
    fd = openthere(fn, flags, stopped);
    if (fd < 0 && errno == ENOENT) {
      // A link to nothing: its target is made, and is what a failed write
      // takes back, not the link.
      made = linkend(fn);
      fd = made.empty() ? -1 : ::open(made.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && made.empty()) errno = ENOENT;
    }
  }
  if (stopped) {
    fferrno = EINTR;
    mlwrite("[Aborted]");
    return FIO_ABORT;
  }
  if (fd < 0) fferrno = errno;
  if (fd < 0 || !startwrite(fd, fn, made.empty() ? nullptr : made.c_str(), append)) {
    // Said plainly: the system's reason would blame the file.
    const std::string dir = dirpart(fn);
    struct stat st;
    std::string msg = why("Cannot open file for writing", fn);
    if (fd < 0 && fferrno == ENOENT && stat(dir.c_str(), &st) != 0 && errno == ENOENT)
      msg = "Cannot open file for writing: " + std::string(fn) + ": directory " + dir +
            " does not exist";
    mlwrite("%s", msg.c_str());
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffcreate(const char* fn, const struct stat* like) {
  // Private while it is written; it takes the old file's bits at the end
  // of set-up, after the owner, since a change of owner clears set-id bits.
  int fd = ::open(fn, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    fferrno = errno;
    if (fferrno != EEXIST) mlwrite("%s", why("Cannot open file for writing", fn).c_str());
    return FIO_ERROR;
  }
  if (like) {
    if (fchown(fd, like->st_uid, like->st_gid) != 0) {
      [[maybe_unused]] int r = fchown(fd, static_cast<uid_t>(-1), like->st_gid);
    }
    fchmod(fd, like->st_mode & 07777);
  }
  if (!startwrite(fd, fn, fn, false)) {
    mlwrite("%s", why("Cannot open file for writing", fn).c_str());
    return FIO_ERROR;
  }
  return FIO_OK;
}

namespace {

// Inode flags a new file is given as its old one had them. Append-only and
// immutable are not among them: a file that has either cannot be replaced.
constexpr int KEEPFLAGS = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_NOCOW_FL;

bool refused(const std::string& fn) {
  return !noattrs.dir.empty() && fn.compare(0, noattrs.dir.size(), noattrs.dir) == 0;
}

bool xattrrefused = false;  // the seam turned an attribute down

// Which attributes attr_copy_fd copies: those /etc/xattr.conf does not
// leave out or give to perm_copy_fd (the ACLs).
int copyable(const char* name, struct error_context* ctx) {
  if (refused(wname) && noattrs.xattr == name) {
    xattrrefused = true;
    return 0;
  }
  return attr_copy_check_permissions(name, ctx);
}

bool giveowner(const struct stat& from) {
  struct stat now;
  if (fstat(wfd, &now) != 0) return false;
  if (now.st_uid == from.st_uid && now.st_gid == from.st_gid) return true;
  if (refused(wname) && noattrs.owner) return false;
  return fchown(wfd, from.st_uid, from.st_gid) == 0;
}

// The ACL and with it the permission bits; the set-id and sticky bits,
// which an ACL does not hold, after it.
bool givemode(const char* from, int in, const struct stat& st) {
  bool ok = perm_copy_fd(from, in, wname.c_str(), wfd, nullptr) == 0;
  struct stat now;
  if (fstat(wfd, &now) != 0) return false;
  if ((now.st_mode & 07777) != (st.st_mode & 07777) &&
      (fchmod(wfd, st.st_mode & 07777) != 0 || fstat(wfd, &now) != 0))
    return false;
  // The system drops a set-group-id bit it will not give.
  return ok && (now.st_mode & 07777) == (st.st_mode & 07777);
}

bool giveflags(int in) {
  int want = 0;
  if (ioctl(in, FS_IOC_GETFLAGS, &want) != 0) return true;  // a file system without them
  if (want & (FS_APPEND_FL | FS_IMMUTABLE_FL)) return false;
  want &= KEEPFLAGS;
  int have = 0;
  if (ioctl(wfd, FS_IOC_GETFLAGS, &have) != 0) return want == 0;
  if ((have & KEEPFLAGS) == want) return true;
  have = (have & ~KEEPFLAGS) | want;
  return ioctl(wfd, FS_IOC_SETFLAGS, &have) == 0;
}

}  // namespace

bool ffgiveattrs(const char* from) {
  if (wfd < 0) return false;
  const int in = ::open(from, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st;
  if (in < 0) return false;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // All of them, even after one fails: an emergency copy takes what it can.
  // The owner first, since a change of owner clears the set-id bits and
  // file capabilities.
  xattrrefused = false;
  bool ok = giveowner(st);
  ok &= attr_copy_fd(from, in, wname.c_str(), wfd, copyable, nullptr) == 0 && !xattrrefused;
  ok &= givemode(from, in, st);
  ok &= giveflags(in);
  ::close(in);
  return ok;
}

int ffreserve(long long size) {
  if (wfd < 0 || wmade || wappend || !wplain || size <= 0) return FIO_OK;
  int err = 0;
  if (simulated()) {
    if (!fulldisk.reserve) {
      err = EOPNOTSUPP;
    } else if (size - wroom > fulldisk.room) {
      err = ENOSPC;
    } else if (size > wroom) {
      fulldisk.room -= size - wroom;
      wroom = size;
    }
  }
  if (!err) err = posix_fallocate(wfd, 0, size);
  if (err) {
    fferrno = err;
    // A reservation that failed part way may have lengthened the file.
    struct stat st;
    if (fstat(wfd, &st) == 0 && st.st_size > wstart) {
      [[maybe_unused]] int r = ftruncate(wfd, wstart);
    }
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffsync() {
  if (wfd < 0) return FIO_OK;
  if (flushout() && fsync(wfd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    fferrno = errno;
    wfail = true;
  }
  if (wfail) {
    mlwrite("%s", why("Write I/O error", wname).c_str());
    return FIO_ERROR;
  }
  return FIO_OK;
}

int ffclose() {
  int status = FIO_OK;
  aheadstop();  // before its descriptor goes
  if (rfd >= 0) {
    int r = ::close(rfd);
    rfd = -1;
    if (r != 0) {
      fferrno = errno;
      mlwrite("Error closing file");
      status = FIO_ERROR;
    }
  }
  if (wfd >= 0) {
    bool ok = flushout();
    // The open left the old text: what the new text does not cover goes.
    if (ok && !wappend && wplain && ftruncate(wfd, wlen) != 0) {
      fferrno = errno;
      ok = false;
    }
    if (::close(wfd) != 0 && ok) {
      fferrno = errno;
      ok = false;
    }
    // The last bytes are written here: a failure is taken back as an
    // abandoned write is, or a made file or an append would stay cut short.
    if (!ok) {
      undo();
      mlwrite("%s", why("Error closing file", wname).c_str());
      status = FIO_ERROR;
    }
  }
  endio();
  return status;
}

void ffabandon() {
  if (wfd >= 0) {
    opos = 0;  // what is still buffered is not written
    ::close(wfd);
    undo();
  }
  aheadstop();
  if (rfd >= 0) {
    ::close(rfd);
    rfd = -1;
  }
  endio();
}

int ffcopy(const char* from, const char* to, bool create) {
  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) {
    fferrno = errno;
    if (in >= 0) ::close(in);
    return FIO_ERROR;
  }
  int status = create ? ffcreate(to, &st) : ffwopen(to, "w");
  if (status != FIO_OK) {
    ::close(in);
    return status;
  }
  char buf[1 << 14];
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      fferrno = errno;
      wfail = true;
    }
    if (r <= 0) break;
    ffwrite(buf, static_cast<std::size_t>(r));
    if (wfail) break;
  }
  ::close(in);
  if (!wfail) status = ffsync();
  if (!wfail && status == FIO_OK) return ffclose();
  ffabandon();
  return FIO_ERROR;
}

int ffputline(const char* buf, int nbuf, bool end) {
  // Most lines go into the buffer whole, their line end after them.
  if (!cryptflag && !wfail && !lterm[0] && opos + static_cast<std::size_t>(nbuf) + 2 <= OBUF) {
    std::memcpy(obuf + opos, buf, static_cast<std::size_t>(nbuf));
    opos += static_cast<std::size_t>(nbuf);
    if (end) {
      if (crlfflag) obuf[opos++] = '\r';
      obuf[opos++] = '\n';
    }
    return FIO_OK;
  }
  if (cryptflag) {
    // Enciphered through a scratch copy: the caller's text stays as it is.
    char scratch[4096];
    for (int off = 0; off < nbuf;) {
      int n = std::min(nbuf - off, static_cast<int>(sizeof scratch));
      std::memcpy(scratch, buf + off, static_cast<std::size_t>(n));
      crypt(scratch, n);
      ffwrite(scratch, static_cast<std::size_t>(n));
      off += n;
    }
  } else if (nbuf > 0) {
    ffwrite(buf, static_cast<std::size_t>(nbuf));
  }
  if (!end) {
  } else if (lterm[0]) {
    ffwrite(lterm, std::strlen(lterm));
  } else if (crlfflag) {
    ffwrite("\r\n", 2);
  } else {
    ffwrite("\n", 1);
  }
  if (wfail) {
    mlwrite("%s", why("Write I/O error", wname).c_str());
    return FIO_ERROR;
  }
  return FIO_OK;
}

namespace {

// Whether a read is to stop: a hang-up, or the abort key typed (taken; the
// keys before it wait for the key reader). The keyboard is looked at once
// the read has taken a while, then every so often: a file read at once
// never reads keys ahead.
bool readstop() {
  if (rstop) return true;
  if (hupflag) return rstop = true;
  const long long ms = nowms();
  if (ms - rlooked < STREAMWAIT) return false;
  rlooked = ms;
  if (term.typahead && abortwaiting()) rstop = true;
  return rstop;
}

// The next bytes of the open file into ibuf: their count; 0 at its end;
// -1 after a read error (fferrno); -2 when the read is to stop. A stream
// is waited for a little at a time, answering the keyboard in between; a
// FIFO ends only when a writer has come and the last one has gone.
long fill() {
  for (;;) {
    if (readstop()) return -2;
    bool hup = false;
    if (rstream) {
      pollfd p{rfd, POLLIN, 0};
      const int r = poll(&p, 1, STREAMWAIT);
      if (r < 0 && errno != EINTR) {
        fferrno = errno;
        return -1;
      }
      if (r <= 0) continue;
      hup = p.revents & (POLLHUP | POLLERR);
    }
    if (ahead) return aheadfill();
    const ssize_t n = ::read(rfd, ibuf, IOBUF);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) {
      if (!rfifo || hup) return 0;
      // No writer yet, on a system that says so this way.
      poll(nullptr, 0, STREAMWAIT);
      continue;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    fferrno = errno;
    return -1;
  }
}

}  // namespace

int ffnextline(const char** text, int* nbytes, bool* ended) {
  if (eofflag) return FIO_EOF;
  if (rlong) return FIO_LONG;
  if (rstop) return FIO_ABORT;
  // One long line must not keep a large buffer for the rest of the file.
  if (fline && fcap > FSTART) {
    std::free(fline);
    fline = nullptr;
    fcap = 0;
    flen = 0;
  }
  if (!ibuf && !ahead && !(ibuf = static_cast<char*>(std::malloc(IOBUF)))) return FIO_NOMEM;

  const auto most = static_cast<std::size_t>(fflinemax);
  // Most lines lie whole in the bytes already read: they are handed out
  // where they are, without a copy.
  const char* start = ibuf + ipos;
  const char* nl = nullptr;
  if (iends && ipos < iend) {
    const std::vector<uint32_t>& e = *iends;
    while (e[icur] < ipos) ++icur;  // the last entry stands past any offset
    if (e[icur] != UINT32_MAX) nl = ibuf + e[icur];
  } else if (ipos < iend) {
    nl = static_cast<const char*>(std::memchr(start, '\n', iend - ipos));
  }
  std::size_t len = 0;
  bool newline = false;
  char* out = nullptr;
  if (nl && static_cast<std::size_t>(nl - start) <= most) {
    len = static_cast<std::size_t>(nl - start);
    ipos += len + 1;
    newline = true;
    out = ibuf + (start - ibuf);
  } else {
    // Spread over reads: gathered in fline, up to the longest line; a
    // longer one is cut there and ends the read, as a stop does.
    if (!reserve(0)) return FIO_NOMEM;
    for (;;) {
      if (ipos == iend) {
        ipos = iend = 0;
        const long got = fill();
        if (got == -1) {
          mlwrite("File read error");
          return FIO_ERROR;
        }
        if (got == -2) break;
        if (got == 0) break;
        iend = static_cast<std::size_t>(got);
      }
      start = ibuf + ipos;
      nl = static_cast<const char*>(std::memchr(start, '\n', iend - ipos));
      std::size_t take = nl ? static_cast<std::size_t>(nl - start) : iend - ipos;
      if (len + take > most) {
        take = most - len;
        nl = nullptr;
        rlong = true;
      }
      if (!reserve(len + take)) return FIO_NOMEM;
      std::memcpy(fline + len, start, take);
      len += take;
      ipos += take;
      if (rlong) break;
      if (nl) {
        ++ipos;
        newline = true;
        break;
      }
    }
    if ((rlong || rstop) && len == 0) return rlong ? FIO_LONG : FIO_ABORT;
    out = fline;
  }
  if (!newline && !rlong && !rstop) {
    if (len == 0) return FIO_EOF;
    eofflag = TRUE;
  }
  out[len] = 0;  // over the newline, or in fline's spare byte
  if (cryptflag) crypt(out, static_cast<int>(len));
  *text = out;
  *nbytes = static_cast<int>(len);
  if (ended) *ended = newline;
  return FIO_OK;
}

int ffgetline(int* nbytes) {
  const char* text = nullptr;
  int s = ffnextline(&text, nbytes);
  if (s != FIO_OK || text == fline) return s;
  const auto n = static_cast<std::size_t>(*nbytes);
  if (!reserve(n)) return FIO_NOMEM;
  std::memcpy(fline, text, n);
  fline[n] = 0;
  return FIO_OK;
}

int fexist(const char* fname) {
  // Without waiting, as a FIFO's open would for a writer.
  const int fd = ::open(fname, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  // A directory opens, but no line can be read from it.
  struct stat st;
  const bool dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return dir ? FALSE : TRUE;
}
