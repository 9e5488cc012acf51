// The journal of unsaved changes: its records, its files in the state
// directory, their writing from the key-wait path, and recovery.
//
// A journal file is made under a private name, locked (flock) and given its
// header, then linked to its real name, which never replaces a file: the
// name appears only complete and locked, and the lock tells a second editor
// that the journal is held. Records are appended with pwrite at the end of
// what is sound; a failed write is cut back off, so the file is always a
// sound prefix, and the changes stay queued to be tried again.
#include "journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "buffer.h"
#include "display.h"
#include "file.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "unix.h"
#include "window.h"

struct Journal {
  std::string path;               // bp->fname the journal was begun for
  std::string abspath;            // its absolute form, as the header names it
  JournalBase base;               // the file's state the changes apply to
  std::string name;               // the journal's name in the directory; empty: none made
  int fd = -1;                    // the journal, open and locked while it is ours
  long long size = 0;             // bytes of it that are sound
  bool synced = false;            // the base and what is written give the text, so
                                  // changes are queued; otherwise a snapshot is due
  bool dirty = false;             // something waits to be written
  bool unsynced = false;          // written, not yet pushed to the disk
  bool fresh = false;             // its directory entry is not yet pushed to the disk
  bool told = false;              // a failure was reported: quiet until it works again
  long long retry = 0;            // no new attempt before this (ms), after a failure
  std::vector<UndoChange> queue;  // changes not yet written
  std::string text;               // their text, in the same order
};

JournalTiming journaltiming = {200, 1000, 1u << 20};
long long journal_written = 0;

namespace {

// Milliseconds of a clock that only goes forward. The coarse clock costs
// least, and is exact enough for intervals of 200 ms and more.
long long msnow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr uint8_t VERSION = 1;
constexpr std::size_t CHANGEHEAD = 10;                   // type, kind, line, offset
constexpr uint32_t MAXTEXT = (1u << 28) - 1;             // bytes of text a change holds
constexpr std::size_t MAXRECORD = CHANGEHEAD + MAXTEXT;  // the longest a record can be
constexpr uint32_t MERGEMAX = 1u << 20;                  // bytes one queued change grows to
constexpr uint32_t PIECE = 1u << 20;                     // bytes of a line per snapshot record
constexpr std::size_t WRITECHUNK = 1u << 16;             // bytes of a snapshot gathered per write
constexpr const char* SUFFIX = ".journal";

// ---- module state
int jdir = -1;           // the journal directory, open; -1 until needed
bool dirbroken = false;  // it cannot be used: no journal this session
bool replaying = false;  // a recovery applies changes: they are not journalled again
bool atidle = false;     // journal_wait is running: messages wait for the loop
bool queued = false;     // some journal has something to write
bool unsynced = false;   // some journal has bytes not pushed to the disk
int nopen = 0;           // journal files held open
long long since = 0;     // when the oldest queued change came (ms)
long long lastsync = 0;  // the last push to the disk (ms)
std::string notice;      // a message for the command loop's next wait
std::string encoded;     // records being written; kept, so that a key costs no allocation

// ---------------------------------------------------------------- bytes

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

// A record: its length and checksum, then the payload. The checksum covers
// the length too, so that a damaged length is seen as such. The payload is
// appended after `out`'s first `at` bytes by the caller; this puts the head
// in front of it.
void seal(std::string& out, std::size_t at) {
  const auto len = static_cast<uint32_t>(out.size() - at - 8);
  std::string head;
  put32(head, len);
  uint32_t sum = crc(0, bytes(head), 4);
  sum = crc(sum, bytes(out) + at + 8, len);
  put32(head, sum);
  out.replace(at, 8, head);
}

void record(std::string& out, std::string_view payload) {
  const std::size_t at = out.size();
  out.append(8, '\0');
  out += payload;
  seal(out, at);
}

void changeto(std::string& out, const UndoChange& c, const unsigned char* text) {
  const std::size_t at = out.size();
  out.append(8, '\0');
  out += JR_CHANGE;
  out += static_cast<char>(c.kind);
  put32(out, static_cast<uint32_t>(c.line));
  put32(out, static_cast<uint32_t>(c.off));
  if (c.len) out.append(reinterpret_cast<const char*>(text), c.len);
  seal(out, at);
}

// Whether a change read back could have been written.
bool soundchange(const UndoChange& c) {
  if (c.kind > UC_OVERWRITE || c.line < 1 || c.off < 0) return false;
  if ((c.kind == UC_SPLIT || c.kind == UC_JOIN) && c.len != 0) return false;
  if (c.kind == UC_OVERWRITE && c.len % 2 != 0) return false;
  return true;
}

// ---------------------------------------------------------------- names

// FNV-1a of the path: a name of fixed length for a path of any length.
uint64_t pathhash(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(uint64_t v, int width = 0) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", width, static_cast<unsigned long long>(v));
  return buf;
}

std::string hashpart(const std::string& abspath) { return hex(pathhash(abspath), 16) + "-"; }

std::string nameof(const std::string& abspath, const JournalBase& b) {
  return hashpart(abspath) + hex(b.dev) + "-" + hex(b.ino) + SUFFIX;
}

std::string realof(const char* p) {
  std::string s;
  if (char* r = realpath(p, nullptr)) {
    s = r;
    std::free(r);
  }
  return s;
}

// The file's absolute name with links resolved, so that every name of one
// file finds one journal; a file not made yet is named in its directory.
std::string absolute(const char* fname) {
  std::string s = realof(fname);
  if (!s.empty()) return s;
  std::string f = fname;
  std::size_t slash = f.rfind('/');
  std::string leaf = slash == std::string::npos ? f : f.substr(slash + 1);
  std::string d = realof(dirpart(f).c_str());
  if (!d.empty()) return (d.back() == '/' ? d : d + "/") + leaf;
  if (!f.empty() && f[0] == '/') return f;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + f : f;
}

// ---------------------------------------------------------------- messages

// A message now, or, while the key wait runs, at the command loop's wait.
void tell(const std::string& msg) {
  if (!atidle) {
    mlwrite("%s", msg.c_str());
    return;
  }
  try {
    notice = msg;
  } catch (const std::bad_alloc&) {
    // Short of memory the message is what goes.
  }
}

std::string reason(int err) { return std::strerror(err); }

// ---------------------------------------------------------------- the directory

struct Fd {
  int fd;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

void broken(const std::string& why) {
  dirbroken = true;
  tell("[No journal of changes: " + why + "]");
}

// Make each missing directory on the way to path, private to the user.
void makedirs(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    ::mkdir(path.substr(0, at).c_str(), 0700);
  ::mkdir(path.c_str(), 0700);
}

// The journal directory, opened once: only a real directory of the user's
// that the user can write (through a link, or one open to others, journals
// could be read, planted or removed by someone else). With `create` it is
// made when missing; without, a missing one is simply not there.
int statedir(bool create) {
  if (jdir >= 0 || dirbroken) return jdir;
  const std::string d = journal_dir();
  if (d.empty()) {
    broken("no home directory");
    return -1;
  }
  int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (!create) return -1;
    makedirs(d);
    fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    struct stat lst;
    if (errno == ELOOP || (lstat(d.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)))
      broken(d + " is a symbolic link");
    else if (errno == ENOTDIR)
      broken(d + " is not a directory");
    else
      broken(d + ": " + reason(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    ::close(fd);
    broken(d + " is not the user's own");
    return -1;
  }
  if ((st.st_mode & 077) != 0) fchmod(fd, 0700);
  if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    ::close(fd);
    broken(d + " is not writable");
    return -1;
  }
  jdir = fd;
  return jdir;
}

std::string inside(const std::string& name) { return journal_dir() + "/" + name; }

// Put a journal under a name of its own beside it, where nothing looks for
// journals: "NAME.kept", "NAME.kept.1", ... Its full name now (its old one
// when it cannot be moved).
std::string keepaside(const std::string& name) {
  const std::string stem = name.substr(0, name.size() - std::strlen(SUFFIX));
  for (int i = 0; i < 1000; ++i) {
    std::string to = stem + ".kept";
    if (i) {
      to += '.';
      to += std::to_string(i);
    }
    // A link never replaces a file, as a rename would.
    if (linkat(jdir, name.c_str(), jdir, to.c_str(), 0) == 0) {
      unlinkat(jdir, name.c_str(), 0);
      return inside(to);
    }
    if (errno != EEXIST) break;
  }
  return inside(name);
}

bool readall(int fd, std::string& out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  out.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return true;
}

bool writeat(int fd, const std::string& s, long long at) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::pwrite(fd, s.data() + done, s.size() - done, static_cast<off_t>(at + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  journal_written += static_cast<long long>(s.size());
  return true;
}

// Open a journal found in the directory for reading it, locked: -1 when it
// is not a plain file of the user's; -2 when another holds its lock.
int openfound(const std::string& name) {
  int fd = openat(jdir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    ::close(fd);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -2;
  }
  return fd;
}

// The buffer of this editor that holds the journal of that name.
const Buffer* holder(const std::string& name) {
  for (const Buffer* bp = bheadp; bp; bp = bp->next)
    if (bp->journal && bp->journal->fd >= 0 && bp->journal->name == name) return bp;
  return nullptr;
}

std::string heldmsg(const std::string& name, const char* fname) {
  const Buffer* other = holder(name);
  return other ? std::string("[Buffer ") + other->bname + " holds the journal of " + fname +
                     ": changes here are not journalled]"
               : std::string("[Another editor holds the journal of ") + fname +
                     ": changes here are not journalled]";
}

// ---------------------------------------------------------------- one journal

bool journalled(const Buffer* bp) {
  return !restflag && !dirbroken && bp->fname[0] && bp->active == TRUE && !(bp->modes & MD_CRYPT);
}

void setdirty(Journal* j) {
  if (!j->dirty) {
    j->dirty = true;
    if (!queued) since = msnow();
    queued = true;
  }
}

// The journal file goes, when it is ours.
void drop(Journal* j) {
  if (j->fd >= 0) {
    unlinkat(jdir, j->name.c_str(), 0);
    ::close(j->fd);
    --nopen;
  }
  j->fd = -1;
  j->name.clear();
  j->size = 0;
  j->unsynced = j->fresh = false;
}

void unqueue(Journal* j) {
  j->queue.clear();
  j->text.clear();
}

// Begin the journal of a buffer's text as it stands: the queue is given up,
// the next write is a snapshot.
void restart(Journal* j) {
  unqueue(j);
  j->synced = false;
}

Journal* make(Buffer* bp, bool synced) {
  JournalBase base;
  if (!journal_base(bp->fname, base)) return nullptr;  // a device, a directory: no journal
  auto j = std::make_unique<Journal>();
  j->path = bp->fname;
  j->abspath = absolute(bp->fname);
  j->base = base;
  j->synced = synced;
  bp->journal = j.release();
  return bp->journal;
}

// A journal of this name is in the way of making ours: another editor's, or
// one left behind. Clear the way: true when the name is free now.
bool clearway(Buffer* bp, Journal* j, const std::string& name) {
  int fd = openfound(name);
  if (fd == -2) {
    if (!j->told) tell(heldmsg(name, bp->fname));
    j->told = true;
    return false;
  }
  if (fd < 0) return false;
  Fd keep(fd);
  std::string bytes;
  readall(fd, bytes);
  JournalScan s = journal_scan(bytes);
  if (s.headed && s.entries.empty() && !s.bad) {
    unlinkat(jdir, name.c_str(), 0);  // it holds nothing
  } else {
    tell(std::string("[A journal of ") + bp->fname + " left by another session is kept as " +
         keepaside(name) + "]");
  }
  return true;
}

// Make the buffer's journal file: a private name first, locked and with its
// header, then linked to the real one.
bool create(Buffer* bp, Journal* j, int& err) {
  err = 0;
  if (statedir(true) < 0) return false;
  const std::string name = nameof(j->abspath, j->base);
  const std::string tmp = "." + name + "." + std::to_string(getpid());
  unlinkat(jdir, tmp.c_str(), 0);  // left by an earlier process of this number
  Fd fd(openat(jdir, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.fd < 0) {
    err = errno;
    return false;
  }
  fchmod(fd.fd, 0600);
  flock(fd.fd, LOCK_EX | LOCK_NB);
  const std::string head = journal_header(j->base, j->abspath);
  bool ok = writeat(fd.fd, head, 0);
  if (!ok) err = errno;
  bool cleared = false;
  while (ok && linkat(jdir, tmp.c_str(), jdir, name.c_str(), 0) != 0) {
    if (errno != EEXIST) err = errno;
    // Taken: by another editor (told), or by a journal left behind, which
    // is moved out of the way once.
    if (err || cleared || !clearway(bp, j, name)) ok = false;
    cleared = true;
  }
  unlinkat(jdir, tmp.c_str(), 0);
  if (!ok) return false;
  j->fd = fd.release();
  ++nopen;
  j->name = name;
  j->size = static_cast<long long>(head.size());
  j->fresh = true;
  return true;
}

// The whole text as a snapshot, written in pieces after what is sound;
// the bytes it took, or -1.
long long snapshot(const Buffer* bp, const Journal* j) {
  std::string out;
  long long at = j->size;
  auto spill = [&](bool all) {
    if (out.size() < WRITECHUNK && !all) return true;
    if (!writeat(j->fd, out, at)) return false;
    at += static_cast<long long>(out.size());
    out.clear();
    return true;
  };
  out += journal_mark(JR_TEXT);
  int32_t n = 0;
  auto line = [&](const Line* lp) {
    ++n;
    const int32_t len = llength(lp);
    int32_t done = 0;
    do {
      const auto piece = static_cast<uint32_t>(std::min<int64_t>(len - done, PIECE));
      UndoChange c{};
      c.line = n;
      c.off = done;
      c.len = piece;
      c.kind = done == 0 ? UC_ADDLINE : UC_INSERT;
      changeto(out, c, ltext(lp) + done);
      done += static_cast<int32_t>(piece);
      if (!spill(false)) return false;
    } while (done < len);
    return true;
  };
  if (!for_each_line(bp, line)) return -1;
  out += journal_mark(JR_TEXTEND);
  if (!spill(true)) return -1;
  return at - j->size;
}

void failed(Buffer* bp, Journal* j, int err) {
  if (j->fd >= 0 && ftruncate(j->fd, static_cast<off_t>(j->size)) != 0) {
    // What was half written cannot be cut off: the file is given up and
    // made again in full.
    drop(j);
    restart(j);
  }
  if (!j->told) {
    try {
      tell(std::string("[Cannot write the journal of ") + bp->fname + ": " + reason(err) + "]");
    } catch (const std::bad_alloc&) {
    }
    j->told = true;
  }
  j->retry = msnow() + journaltiming.syncms;
  // The queue is not kept for ever: a snapshot takes its place.
  if (j->text.size() > 16 * journaltiming.queuemax) restart(j);
}

// Write what waits for one buffer. A snapshot reads the buffer's lines,
// which only a caller between commands (`whole`) may ask for.
void writejournal(Buffer* bp, Journal* j, bool whole) {
  if (!journalled(bp)) {
    // Crypt mode came on, or the file name went: plain text must not stay.
    drop(j);
    restart(j);
    j->dirty = false;
    return;
  }
  if (j->path != bp->fname) {
    // A new file name: the journal begins again for that file.
    drop(j);
    restart(j);
    j->path = bp->fname;
    j->abspath = absolute(bp->fname);
    if (!journal_base(bp->fname, j->base)) {
      j->dirty = false;
      return;
    }
  }
  if (msnow() < j->retry) return;
  if (!j->synced && !whole) return;
  int err = 0;
  if (j->fd < 0 && !create(bp, j, err)) {
    if (err)
      failed(bp, j, err);
    else
      j->retry = msnow() + journaltiming.syncms;
    return;
  }
  long long wrote = 0;
  if (!j->synced) {
    wrote = snapshot(bp, j);
    if (wrote < 0) {
      failed(bp, j, errno);
      return;
    }
  }
  std::string& out = encoded;
  out.clear();
  const unsigned char* t = bytes(j->text);
  for (const UndoChange& c : j->queue) {
    changeto(out, c, t);
    t += c.len;
  }
  if (!writeat(j->fd, out, j->size + wrote)) {
    failed(bp, j, errno);
    return;
  }
  j->size += wrote + static_cast<long long>(out.size());
  if (out.capacity() > WRITECHUNK) std::string().swap(out);
  unqueue(j);
  j->synced = true;
  j->dirty = false;
  j->told = false;
  j->unsynced = true;
  unsynced = true;
}

// Out of memory is a write that failed: nothing half done stays.
void flushone(Buffer* bp, Journal* j, bool whole) {
  try {
    writejournal(bp, j, whole);
  } catch (const std::bad_alloc&) {
    failed(bp, j, ENOMEM);
  }
}

void flushall() {
  bool left = false;
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    Journal* j = bp->journal;
    if (!j || !j->dirty) continue;
    flushone(bp, j, true);
    left |= j->dirty;
  }
  queued = left;
  if (left) since = msnow();
}

void syncall() {
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    Journal* j = bp->journal;
    if (!j || !j->unsynced || j->fd < 0) continue;
    fdatasync(j->fd);
    if (j->fresh) fsync(jdir);
    j->unsynced = j->fresh = false;
  }
  unsynced = false;
  lastsync = msnow();
}

// Queue a change after the last one, joined to it when it continues it
// (typing along a line, deleting forward or backward from one place).
void enqueue(Journal* j, const UndoChange& c, const unsigned char* t) {
  if (!j->queue.empty() && undo_continues(j->queue.back(), c, MERGEMAX)) {
    UndoChange& last = j->queue.back();
    const char* s = reinterpret_cast<const char*>(t);
    if (undo_backward(last, c)) {
      j->text.insert(j->text.size() - last.len, s, c.len);
      last.off = c.off;
    } else {
      j->text.append(s, c.len);
    }
    last.len += c.len;
    return;
  }
  j->queue.push_back(c);
  j->queue.back().first = 0;
  if (c.len) j->text.append(reinterpret_cast<const char*>(t), c.len);
}

// The buffer list's own entry for a buffer the undo module shows us.
Buffer* listed(const Buffer* seen) {
  Buffer* bp = bheadp;
  while (bp && bp != seen)
    bp = bp->next;
  return bp;
}

// Sees every change of every buffer (undo_sink). Nothing is thrown from
// here: a change that cannot be queued makes the journal start over from
// the whole text.
void sink(const Buffer* seen, const UndoChange* c, const unsigned char* t) {
  if (replaying || dirbroken || restflag) return;
  Journal* j = seen->journal;
  try {
    if (!j) {
      if (!seen->fname[0] || seen->active != TRUE || (seen->modes & MD_CRYPT)) return;
      // A buffer that gained a file name, or whose text was replaced: its
      // journal begins with the whole text.
      Buffer* bp = listed(seen);
      if (!bp || !(j = make(bp, false))) return;
    }
    if (c && j->synced)
      enqueue(j, *c, t);
    else
      restart(j);
  } catch (const std::bad_alloc&) {
    if (!(j = seen->journal)) return;
    restart(j);
  }
  setdirty(j);
  if (j->text.size() + j->queue.size() * sizeof(UndoChange) >= journaltiming.queuemax)
    if (Buffer* bp = listed(seen)) flushone(bp, j, false);
}

// ---------------------------------------------------------------- recovery

enum class Replay { DONE, MISFIT, STOPPED };

// Apply the journal's changes to the current buffer, which holds the text
// of the file as the journal's header found it.
Replay replay(Buffer* bp, const JournalScan& s) {
  for (const JournalEntry& e : s.entries) {
    if (interrupted()) return Replay::STOPPED;
    if (e.type == JR_TEXT) {
      bp->flags &= ~BF_CHANGED;
      if (bclear(bp) != TRUE) return Replay::MISFIT;
    } else if (e.type == JR_CHANGE) {
      if (undo_apply(e.change, bytes(e.text), FALSE) != TRUE) return Replay::MISFIT;
    }
  }
  return Replay::DONE;
}

// Offer the journal `name` (open and locked as fd) of the file just read.
void recover(Buffer* bp, Journal* j, const std::string& name, int fd, JournalScan& s) {
  Fd keep(fd);
  const std::string fname = bp->fname;
  int answer = mlyesno(("Recover unsaved changes to " + fname).c_str());
  if (answer != TRUE) {
    tell("[Journal kept as " + keepaside(name) + "]");
    return;
  }
  // The journal holds what was typed, VIEW mode or not.
  const int view = bp->modes & MD_VIEW;
  bp->modes &= ~MD_VIEW;
  replaying = true;
  Replay r = Replay::MISFIT;
  try {
    r = replay(bp, s);
  } catch (const std::bad_alloc&) {
    // Not all of it: none of it.
  }
  if (r != Replay::DONE) {
    // A change that does not fit means the file is not the one the journal
    // was written against after all: nothing of it is kept.
    bp->flags &= ~BF_CHANGED;
    if (bclear(bp) == TRUE) readtext(bp->fname);
  } else {
    bp->flags |= BF_CHANGED;
  }
  // A fresh history, made while the buffer is changed: undoing never
  // marks the recovered text as saved.
  undo_clear(bp);
  replaying = false;
  bp->modes |= view;
  wintop(bp);
  upmode();
  if (r != Replay::DONE) {
    j->synced = !(bp->flags & BF_TRUNCATED);
    tell(std::string("[Journal does not fit ") + bp->fname + ": not recovered; kept as " +
         keepaside(name) + "]");
  } else if (s.bad) {
    // The journal is kept as it was; the text recovered starts a new one.
    j->synced = false;
    setdirty(j);
    tell("[Recovered the changes before a bad record (" + std::string(s.bad) +
         "); journal kept as " + keepaside(name) + "]");
  } else {
    j->fd = keep.release();
    ++nopen;
    j->name = name;
    j->size = static_cast<long long>(s.good);
    j->synced = true;
    tell("[Recovered unsaved changes to " + fname + "]");
  }
}

// The journals of the file the current buffer bp has just read: the one
// that may be replayed is offered, the others are kept aside.
void lookup(Buffer* bp) {
  Journal* j = make(bp, !(bp->flags & BF_TRUNCATED));
  if (!j || statedir(false) < 0) return;

  // Every journal of this path: the one for the file as it is now, and any
  // left from a file that has since been replaced.
  const std::string mine = nameof(j->abspath, j->base);
  const std::string lead = hashpart(j->abspath);
  std::vector<std::string> found;
  if (int dup = fcntl(jdir, F_DUPFD_CLOEXEC, 0); dup >= 0) {
    if (DIR* d = fdopendir(dup)) {
      rewinddir(d);
      while (const dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n.starts_with(lead) && n.ends_with(SUFFIX)) found.emplace_back(n);
      }
      closedir(d);
    } else {
      ::close(dup);
    }
  }
  // The one that may be replayed comes last, so that its question and
  // answer are what the message line shows at the end.
  std::stable_partition(found.begin(), found.end(),
                        [&](const std::string& n) { return n != mine; });
  for (const std::string& name : found) {
    Fd fd(openfound(name));
    if (fd.fd == -2) {
      if (name == mine) {
        tell(heldmsg(name, bp->fname));
        j->told = true;
      }
      continue;
    }
    if (fd.fd < 0) continue;
    std::string data;
    JournalScan s;
    if (readall(fd.fd, data)) s = journal_scan(data);
    if (s.headed && s.path != j->abspath) continue;  // another file's, whose name has the same hash
    if (s.headed && s.entries.empty() && !s.bad) {
      unlinkat(jdir, name.c_str(), 0);  // nothing unsaved in it
    } else if (!s.headed) {
      tell(std::string("[Unreadable journal of ") + bp->fname + " kept as " + keepaside(name) +
           "]");
    } else if (name != mine || !(s.base == j->base)) {
      tell(std::string("[") + bp->fname +
           " changed since its journal was written: not recovered; "
           "journal kept as " +
           keepaside(name) + "]");
    } else {
      recover(bp, j, name, fd.release(), s);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- the record format

bool journal_base(const char* fname, JournalBase& base) {
  base = JournalBase{};
  struct stat st;
  if (stat(fname, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (!S_ISREG(st.st_mode)) return false;
  base.exists = true;
  base.dev = static_cast<uint64_t>(st.st_dev);
  base.ino = static_cast<uint64_t>(st.st_ino);
  base.size = static_cast<int64_t>(st.st_size);
  base.msec = static_cast<int64_t>(st.st_mtim.tv_sec);
  base.mnsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return true;
}

std::string journal_header(const JournalBase& b, std::string_view path) {
  std::string p;
  p += JR_HEADER;
  p += static_cast<char>(VERSION);
  p += static_cast<char>(b.exists ? 1 : 0);
  p += '\0';
  put64(p, b.dev);
  put64(p, b.ino);
  put64(p, static_cast<uint64_t>(b.size));
  put64(p, static_cast<uint64_t>(b.msec));
  put64(p, static_cast<uint64_t>(b.mnsec));
  p += path;
  std::string out;
  record(out, p);
  return out;
}

std::string journal_change(const UndoChange& c, const unsigned char* text) {
  std::string out;
  changeto(out, c, text);
  return out;
}

std::string journal_mark(char type) {
  std::string out;
  record(out, std::string_view(&type, 1));
  return out;
}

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
  const unsigned char* h = bytes(r);
  if (r.size() < 44 || r[0] != JR_HEADER || h[1] != VERSION || h[2] > 1) {
    s.bad = "not a journal";
    return s;
  }
  s.base.exists = h[2] == 1;
  s.base.dev = get64(h + 4);
  s.base.ino = get64(h + 12);
  s.base.size = static_cast<int64_t>(get64(h + 20));
  s.base.msec = static_cast<int64_t>(get64(h + 28));
  s.base.mnsec = static_cast<int64_t>(get64(h + 36));
  s.path = std::string(r.substr(44));
  s.headed = true;
  s.good = at;

  // A snapshot counts only once complete: one cut short would pass a part
  // of the text off as all of it.
  std::size_t snapentries = 0;
  bool insnap = false;
  while (at < in.size()) {
    if ((s.bad = next(r))) break;
    const unsigned char* q = bytes(r);
    JournalEntry e{};
    e.type = r[0];
    if (e.type == JR_TEXT || e.type == JR_TEXTEND) {
      if (r.size() != 1 || insnap != (e.type == JR_TEXTEND)) {
        s.bad = "a misplaced snapshot mark";
        break;
      }
      if (e.type == JR_TEXT) snapentries = s.entries.size();
      insnap = e.type == JR_TEXT;
    } else if (e.type == JR_CHANGE && r.size() >= CHANGEHEAD) {
      e.change.kind = q[1] & 7;
      e.change.line = static_cast<int32_t>(get32(q + 2));
      e.change.off = static_cast<int32_t>(get32(q + 6));
      e.change.len = static_cast<uint32_t>(r.size() - CHANGEHEAD);  // MAXRECORD keeps it in range
      if (q[1] > UC_OVERWRITE || !soundchange(e.change)) {
        s.bad = "a change that cannot be";
        break;
      }
      e.text = std::string(r.substr(CHANGEHEAD));
    } else {
      s.bad = "a record of an unknown kind";
      break;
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

// ---------------------------------------------------------------- names

std::string journal_dir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Only an absolute directory counts, as the convention asks.
  if (state && state[0] == '/') return std::string(state) + "/orvane";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::string(home) + "/.local/state/orvane";
}

std::string journal_name(const char* fname) {
  JournalBase b;
  journal_base(fname, b);
  return nameof(absolute(fname), b);
}

// ---------------------------------------------------------------- hooks

void journal_start() {
  undo_sink = sink;
  lastsync = msnow();
}

void journal_end() {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    journal_forget(bp);
  if (undo_sink == sink) undo_sink = nullptr;
  if (jdir >= 0) ::close(jdir);
  jdir = -1;
  dirbroken = false;
  queued = unsynced = false;
  notice.clear();
}

void journal_sync() {
  flushall();
  syncall();
}

void journal_wait() {
  if (!queued && !unsynced && notice.empty() && !nopen) return;
  long long now = msnow();
  if (typahead()) {
    // Typing goes on: only what is old enough is written, or pushed out.
    if (queued && now - since >= journaltiming.writems) {
      atidle = true;
      flushall();
      atidle = false;
    }
    if (unsynced && now - lastsync >= journaltiming.syncms) syncall();
    return;
  }
  atidle = true;
  // Crypt mode that came on without a change since: the plain text goes.
  for (Buffer* bp = bheadp; nopen && bp; bp = bp->next)
    if (bp->journal && bp->journal->fd >= 0 && (bp->modes & MD_CRYPT)) setdirty(bp->journal);
  if (queued) flushall();
  if (unsynced) {
    // Pushed out once it is due; until then the wait for a key is the wait
    // for that.
    const long long left = lastsync + journaltiming.syncms - msnow();
    if (left <= 0 ||
        (!term.wait(static_cast<int>(left) + 1) && msnow() - lastsync >= journaltiming.syncms))
      syncall();
  }
  atidle = false;
  if (!notice.empty() && cmdwait) {
    mlwrite("%s", notice.c_str());
    notice.clear();
    update(FALSE);  // the cursor back at the point
  }
}

void journal_forget(Buffer* bp) {
  if (replaying || !bp->journal) return;
  drop(bp->journal);
  delete bp->journal;
  bp->journal = nullptr;
}

void journal_saved(Buffer* bp) {
  Journal* j = bp->journal;
  if (j && j->fd >= 0) {
    // The new file's name must last before the journal that stood for its
    // text goes.
    Fd d(::open(dirpart(absolute(bp->fname)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) fsync(d.fd);
  }
  journal_forget(bp);
  if (restflag || dirbroken || !bp->fname[0] || (bp->modes & MD_CRYPT)) return;
  // The file holds the buffer's text, except what narrowing hid.
  make(bp, !(bp->flags & BF_NARROWED));
}

void journal_read(Buffer* bp) {
  journal_forget(bp);
  if (bp != curbp || restflag || dirbroken || !bp->fname[0] || (bp->modes & MD_CRYPT)) return;
  try {
    lookup(bp);
  } catch (const std::bad_alloc&) {
    // The journals found stay where they are for the next time.
    mlwrite("%%Out of memory: unsaved changes to this file are not looked for");
  }
}
