// The journal of unsaved changes: its files in the state directory, their
// writing from the key-wait path, and recovery. The bytes of its records
// are jrecord's.
//
// A journal file is made under a private name, locked (flock) and given its
// header, then linked to its real name, which never replaces a file: the
// name appears only complete and locked, and the lock tells a second editor
// that the journal is held. Records are appended with pwrite at the end of
// what is sound; a failed write is cut back off, so the file is always a
// sound prefix, and the changes stay queued to be tried again. A journal
// grown well past its text is replaced in one step by a fresh one holding
// the text, made the same way.
//
// A journal left by a crash is "NAME.journal"; one the user chose to keep
// for later is "NAME.kept" (or "NAME.kept.N"). Either is offered again
// while the file is as the journal found it, and never once it has changed.
#include "journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "buffer.h"
#include "display.h"
#include "file.h"
#include "fileio.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "paste.h"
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
  uint8_t flags = 0;              // JH_ bits: how the file's text was read
  bool renew = false;             // the next write replaces it: of an older version, or
                                  // ending in an unfinished group
  long long textsize = -1;        // bytes a snapshot of the text takes; -1: not known
  // Group marks among the queued changes: each goes before the change of
  // its index (or after them all).
  std::vector<std::pair<std::size_t, char>> marks;
  bool ingroup = false;           // a bulk change is under way, its group begun
  bool groupopen = false;         // the file ends inside a group: its end not written
  long long groupbytes = 0;       // bytes of its changes so far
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

constexpr uint32_t MERGEMAX = 1u << 20;                  // bytes one queued change grows to
constexpr uint32_t PIECE = 1u << 20;                     // bytes of a line per snapshot record
constexpr std::size_t WRITECHUNK = 1u << 16;             // bytes of a snapshot gathered per write
constexpr std::size_t BATCH = 1u << 20;                  // bytes of changes in one record, about
constexpr long long SLACK = 1 << 20;  // a journal grows to twice its snapshot and this
constexpr const char* SUFFIX = ".journal";  // a journal being written, or left by a crash
constexpr const char* KEPT = ".kept";       // one kept for later: NAME.kept, NAME.kept.N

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

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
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

// A journal's name without what follows its stem: ".journal", ".kept", ...
std::string_view stemof(std::string_view name) { return name.substr(0, name.find('.')); }

// Whether a name in the directory is a journal kept for later.
bool keptname(std::string_view name) {
  std::string_view rest = name.substr(std::min(name.size(), stemof(name).size()));
  if (!rest.starts_with(KEPT)) return false;
  rest.remove_prefix(std::strlen(KEPT));
  if (rest.empty()) return true;
  if (rest[0] != '.' || rest.size() == 1) return false;
  return rest.find_first_not_of("0123456789", 1) == std::string_view::npos;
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
  Fd(Fd&& o) noexcept : fd(o.release()) {}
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

// Keep a journal for later: "NAME.kept", "NAME.kept.1", ... beside it,
// where it is offered again while its file is unchanged. Its full name
// now (its old one when it is kept already, or cannot be moved).
std::string keepaside(const std::string& name) {
  if (keptname(name)) return inside(name);
  const std::string stem(stemof(name));
  for (int i = 0; i < 1000; ++i) {
    std::string to = stem + KEPT;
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
  j->unsynced = j->fresh = j->groupopen = false;
}

void unqueue(Journal* j) {
  j->queue.clear();
  j->text.clear();
  j->marks.clear();
}

// Begin the journal of a buffer's text as it stands: the queue is given up,
// the next write is a snapshot.
void restart(Journal* j) {
  unqueue(j);
  j->synced = false;
  j->textsize = -1;
  j->ingroup = false;
  j->groupbytes = 0;
  // A snapshot after an unfinished group would be read as misplaced, and
  // all after it lost: it goes into a fresh journal instead.
  if (j->groupopen) j->renew = true;
}

// How the buffer's text is read from its file, for the header.
uint8_t readflags(const Buffer* bp) { return (bp->modes & MD_CRLF) ? JH_CRLF : 0; }

// Whether the file just written from the buffer reads back as its lines, so
// that changes may go on from the file. Not when narrowing hid some, nor
// with a line end of the user's own, nor when an empty last line went out
// without a line end: the file then ends with the line before it.
bool readsback(const Buffer* bp) {
  if ((bp->flags & BF_NARROWED) || lterm[0]) return false;
  const Line* last = lback(bp->header);
  return !(bp->flags & BF_NOEOL) || last == bp->header || llength(last) > 0;
}

Journal* make(Buffer* bp, bool synced) {
  JournalBase base;
  if (!journal_base(bp->fname, base)) return nullptr;  // a device, a directory: no journal
  auto j = std::make_unique<Journal>();
  j->path = bp->fname;
  j->abspath = absolute(bp->fname);
  j->base = base;
  j->flags = readflags(bp);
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

// The name under which this process makes a journal file before it takes
// its real name.
std::string tempname(const std::string& name) {
  return "." + name + "." + std::to_string(getpid());
}

// Begin a journal file under the private name tmp: made, locked, given its
// header. Its descriptor and the header's size, or -1 with errno set.
int begin(const Journal* j, const std::string& tmp, long long& size) {
  unlinkat(jdir, tmp.c_str(), 0);  // left by an earlier process of this number
  Fd fd(openat(jdir, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.fd < 0) return -1;
  fchmod(fd.fd, 0600);
  flock(fd.fd, LOCK_EX | LOCK_NB);
  const std::string head = journal_header(j->base, j->abspath, j->flags);
  if (!writeat(fd.fd, head, 0)) {
    const int err = errno;
    unlinkat(jdir, tmp.c_str(), 0);
    errno = err;
    return -1;
  }
  size = static_cast<long long>(head.size());
  return fd.release();
}

// Make the buffer's journal file: a private name first, locked and with its
// header, then linked to the real one.
bool create(Buffer* bp, Journal* j, int& err) {
  err = 0;
  if (statedir(true) < 0) return false;
  const std::string name = nameof(j->abspath, j->base);
  const std::string tmp = tempname(name);
  long long size = 0;
  Fd fd(begin(j, tmp, size));
  if (fd.fd < 0) {
    err = errno;
    return false;
  }
  bool ok = true;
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
  j->size = size;
  j->fresh = true;
  return true;
}

// The whole text as a snapshot, written in pieces into fd from `from`; the
// bytes it took, or -1.
long long snapshot(const Buffer* bp, int fd, long long from) {
  std::string out;
  long long at = from;
  auto spill = [&](bool all) {
    if (out.size() < WRITECHUNK && !all) return true;
    if (!writeat(fd, out, at)) return false;
    at += static_cast<long long>(out.size());
    out.clear();
    return true;
  };
  out += journal_mark(JR_TEXT);
  // The lines go many to a record, a record to a write.
  std::size_t open = journal_openchanges(out);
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
      journal_addchange(out, c, ltext(lp) + done);
      done += static_cast<int32_t>(piece);
      if (out.size() >= WRITECHUNK) {
        journal_closechanges(out, open);
        if (!spill(true)) return false;
        open = journal_openchanges(out);
      }
    } while (done < len);
    return true;
  };
  if (!for_each_line(bp, line)) return -1;
  if (out.size() - open > 9) journal_closechanges(out, open);
  else out.resize(open);  // no change since the last record: none
  out += journal_mark(JR_TEXTEND);
  if (!spill(true)) return -1;
  return at - from;
}

constexpr long long MARKBYTES = 9;  // a mark's record

// The bytes a snapshot of the text takes, about as snapshot() writes it.
long long snapsize(const Buffer* bp) {
  long long n = 2 * MARKBYTES;
  for_each_line(bp, [&](const Line* lp) {
    const long long len = llength(lp);
    n += len + JR_BATCHBYTES * std::max<long long>(1, (len + PIECE - 1) / PIECE);
    return true;
  });
  return n + n / static_cast<long long>(WRITECHUNK) * MARKBYTES;
}

// What a change does to the size of a snapshot, where each line is a
// record of its own.
long long snapdelta(const UndoChange& c, const unsigned char* t) {
  const auto len = static_cast<long long>(c.len);
  switch (c.kind) {
    case UC_INSERT:
      return len;
    case UC_DELETE:
      return -len;
    case UC_SPLIT:
      return JR_BATCHBYTES;
    case UC_JOIN:
      return -static_cast<long long>(JR_BATCHBYTES);
    case UC_ADDLINE:
      return JR_BATCHBYTES + len;
    case UC_DROPLINE:
      return -(JR_BATCHBYTES + len);
    case UC_EDITS: {
      long long growth = 0;
      undo_editsvalid(t, c.len, &growth);
      return growth;
    }
    default:
      return 0;
  }
}

// Whether a bulk change just made took more bytes of records than a
// snapshot of the text: a fresh snapshot then takes the journal's place.
bool biggroup(const Buffer* bp, Journal* j) {
  if (j->ingroup || j->groupbytes <= SLACK) return false;
  if (j->textsize < 0) j->textsize = snapsize(bp);
  return j->groupbytes > j->textsize;
}

// The queued changes and their group marks as records appended to out,
// changes many to a record, each record handed to spill(out) after it is
// complete: false when spill fails.
template <typename Spill>
bool encodequeue(const Journal* j, std::string& out, Spill spill) {
  const unsigned char* t = bytes(j->text);
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::size_t open = NONE;  // where the open record of changes begins
  auto close = [&] {
    if (open == NONE) return true;
    journal_closechanges(out, open);
    open = NONE;
    return spill(out);
  };
  std::size_t mi = 0;
  for (std::size_t i = 0;; ++i) {
    if (mi < j->marks.size() && j->marks[mi].first == i) {
      if (!close()) return false;
      while (mi < j->marks.size() && j->marks[mi].first == i)
        out += journal_mark(j->marks[mi++].second);
      if (!spill(out)) return false;
    }
    if (i == j->queue.size()) break;
    const UndoChange& c = j->queue[i];
    const std::size_t runend = mi < j->marks.size() ? j->marks[mi].first : j->queue.size();
    if (open != NONE && out.size() - open + c.len >= BATCH && !close()) return false;
    if (open == NONE && (c.len >= BATCH || runend - i == 1)) {
      // A change alone: a long one, or one between marks.
      journal_putchange(out, c, t);
      if (!spill(out)) return false;
    } else {
      if (open == NONE) open = journal_openchanges(out);
      journal_addchange(out, c, t);
    }
    t += c.len;
  }
  return close();
}

// Whether writing `pending` more bytes would take the journal past twice
// the size of a snapshot of its text and a megabyte, so that a fresh one
// should take its place. A snapshot due anyway goes into a fresh journal
// once this one holds more than the megabyte.
bool overgrown(const Buffer* bp, Journal* j, std::size_t pending) {
  if (j->renew) return true;
  const long long after = j->size + static_cast<long long>(pending);
  if (after <= SLACK) return false;
  if (!j->synced) return true;
  if (j->textsize < 0) j->textsize = snapsize(bp);
  return after > 2 * j->textsize + SLACK;
}

// Put a fresh journal holding the text as a snapshot in the place of the
// one written so far, in one step: made under a private name, locked and
// pushed to the disk before the rename, so that the name always stands for
// a whole journal that is held, and a crash at any moment leaves one that
// recovers. False, with the old one as it was, when it cannot be made.
bool compact(const Buffer* bp, Journal* j, int& err) {
  const std::string tmp = tempname(j->name);
  long long size = 0;
  Fd fd(begin(j, tmp, size));
  if (fd.fd < 0) {
    err = errno;
    return false;
  }
  const long long wrote = snapshot(bp, fd.fd, size);
  if (wrote < 0 || fdatasync(fd.fd) != 0 ||
      renameat(jdir, tmp.c_str(), jdir, j->name.c_str()) != 0) {
    err = errno;
    unlinkat(jdir, tmp.c_str(), 0);
    return false;
  }
  ::close(j->fd);
  j->fd = fd.release();
  j->size = size + wrote;
  j->textsize = wrote;
  j->fresh = true;
  j->renew = j->groupopen = false;
  return true;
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
    j->flags = readflags(bp);
    if (!journal_base(bp->fname, j->base)) {
      j->dirty = false;
      return;
    }
  }
  if (msnow() < j->retry) return;
  // Part way through a bulk change (the suspend key writes the journals at
  // once) only its changes so far are written, inside their group: a
  // snapshot now would hold a text that never was.
  if (undo_inbulk(bp)) whole = false;
  if (!j->synced && !whole) return;
  int err = 0;
  if (j->fd < 0 && !create(bp, j, err)) {
    if (err)
      failed(bp, j, err);
    else
      j->retry = msnow() + journaltiming.syncms;
    return;
  }
  std::string& out = encoded;
  out.clear();
  const std::size_t pending = j->text.size() + j->queue.size() * JR_BATCHBYTES +
                              j->marks.size() * static_cast<std::size_t>(MARKBYTES);
  long long wrote = 0;
  if (whole && (overgrown(bp, j, pending) || biggroup(bp, j))) {
    // The snapshot holds what the queue would add.
    if (!compact(bp, j, err)) {
      failed(bp, j, err);
      return;
    }
  } else {
    if (!j->synced) {
      wrote = snapshot(bp, j->fd, j->size);
      if (wrote < 0) {
        failed(bp, j, errno);
        return;
      }
      j->textsize = wrote;
    }
    // Written a megabyte at a time; the size counts only once all is.
    long long put = 0;
    auto spill = [&](std::string& o) {
      if (o.size() < BATCH) return true;
      if (!writeat(j->fd, o, j->size + wrote + put)) return false;
      put += static_cast<long long>(o.size());
      o.clear();
      return true;
    };
    if (!encodequeue(j, out, spill) ||
        (!out.empty() && !writeat(j->fd, out, j->size + wrote + put))) {
      failed(bp, j, errno);
      return;
    }
    wrote += put + static_cast<long long>(out.size());
  }
  j->size += wrote;
  j->groupopen = j->ingroup;
  if (!j->ingroup) j->groupbytes = 0;
  // A buffer of a megabyte or two stays: a bulk change writes one after another.
  if (out.capacity() > 4 * BATCH) std::string().swap(out);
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
    if (c && j->synced) {
      enqueue(j, *c, t);
      if (j->textsize >= 0) j->textsize += snapdelta(*c, t);
      if (j->ingroup) j->groupbytes += static_cast<long long>(c->len + JR_BATCHBYTES);
    } else {
      restart(j);
    }
  } catch (const std::bad_alloc&) {
    if (!(j = seen->journal)) return;
    restart(j);
  }
  setdirty(j);
  if (j->text.size() + j->queue.size() * sizeof(UndoChange) >= journaltiming.queuemax)
    if (Buffer* bp = listed(seen)) flushone(bp, j, false);
}

// Told where a bulk change begins and ends (undo_group_sink): its changes
// go between group marks, so that a journal cut off inside reads as if it
// were never begun. A group with no change in it is none.
void groupsink(const Buffer* seen, bool begin) {
  if (replaying || dirbroken || restflag) return;
  Journal* j = seen->journal;
  if (!j || !j->synced) return;  // the snapshot to come holds it all
  try {
    if (begin) {
      j->marks.emplace_back(j->queue.size(), JR_GROUP);
      j->ingroup = true;
      j->groupbytes = 0;
    } else if (j->ingroup) {
      j->ingroup = false;
      if (!j->marks.empty() && j->marks.back() == std::make_pair(j->queue.size(), JR_GROUP))
        j->marks.pop_back();
      else
        j->marks.emplace_back(j->queue.size(), JR_GROUPEND);
    }
  } catch (const std::bad_alloc&) {
    restart(j);
  }
  setdirty(j);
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

// A journal of the file just read, found in the directory.
struct Found {
  std::string name;  // its name there
  Fd fd;             // open and locked
  JournalScan scan;  // what it holds
  timespec mtime{};  // when it was last written
};

// A time as lock files and the mode line show one: "Wed Jun 30 21:49:08 1993".
std::string timetext(time_t t) {
  char buf[32];
  if (!ctime_r(&t, buf)) return "an unknown time";
  std::string s = buf;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Keys typed before the question showed were meant for the text, not for
// it: they go, a paste with its text. A keyboard macro being played keeps
// its keys, its answer among them.
void dropwaiting() {
  if (kbdmode == PLAY) return;
  const int mode = kbdmode;
  kbdmode = STOP;  // nor are they recorded
  cpending = FALSE;
  while (typahead())
    if (getkey() == PASTEKEY) takepaste();
  kbdmode = mode;
}

// The recovery question, which a stray key cannot answer: y or Y recovers
// (TRUE); n or N keeps the journal for later (FALSE), the abort key too
// (ABORT); any other key rings the bell and is dropped.
int askrecover(const std::string& question) {
  dropwaiting();
  mlwrite("%s [y/n]? ", question.c_str());
  for (;;) {
    const int c = getcmd();
    if (c == abortc) return ABORT;
    if (c == 'y' || c == 'Y') return TRUE;
    if (c == 'n' || c == 'N') return FALSE;
    if (c == PASTEKEY) takepaste();
    term.beep();
  }
}

// Replay the journal found onto the file's text in the current buffer bp,
// and say how it went. A journal replayed whole becomes the file's journal
// (a kept one under the file's journal name again), so that the text it
// gave stays safe; one of an older version is replaced by a fresh one at
// the next write, as only this version's records may be added to it.
void recover(Buffer* bp, Journal* j, Found& f, const std::string& mine) {
  const std::string fname = bp->fname;
  const JournalScan& s = f.scan;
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
         keepaside(f.name) + "]");
    return;
  }
  if (s.bad) {
    // The journal is kept as it was; the text recovered starts a new one.
    j->synced = false;
    setdirty(j);
    tell("[Recovered the changes before a bad record (" + std::string(s.bad) +
         "); journal kept as " + keepaside(f.name) + "]");
    return;
  }
  if (f.name == mine || linkat(jdir, f.name.c_str(), jdir, mine.c_str(), 0) == 0) {
    if (f.name != mine) unlinkat(jdir, f.name.c_str(), 0);
    j->fd = f.fd.release();
    ++nopen;
    j->name = mine;
    j->size = static_cast<long long>(s.good);
    j->synced = true;
    if (s.version != JOURNAL_VERSION) {
      j->synced = false;
      j->renew = true;
      setdirty(j);
    }
  } else {
    // The file's journal name is taken meanwhile: the kept journal stays,
    // and the text starts a journal of its own.
    j->synced = false;
    setdirty(j);
  }
  tell("[Recovered unsaved changes to " + fname + "]");
}

// Whether the file now reads otherwise than version 1 read it, so that a
// journal of that version does not fit its text. A file that cannot be
// read again counts as one that does.
bool readsotherwise(const char* fname) {
  Fd fd(::open(fname, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) return true;
  OldReading reading;
  std::string buf(WRITECHUNK, '\0');
  for (;;) {
    const ssize_t n = ::read(fd.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return true;
    if (n == 0) break;
    reading.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  return reading.differs();
}

enum class Fate { SKIP, EMPTY, UNREADABLE, CHANGED, OLDER, OFFER };

// What becomes of a journal found for the file whose buffer bp has just
// read it: one that may be replayed onto its text is offered.
Fate fateof(const Buffer* bp, const Journal* j, const JournalScan& s) {
  if (!s.headed) return Fate::UNREADABLE;
  if (s.path != j->abspath) return Fate::SKIP;  // another file's, whose name has the same hash
  if (s.entries.empty() && !s.bad) return Fate::EMPTY;
  if (!(s.base == j->base)) return Fate::CHANGED;
  if (!s.base.exists) return Fate::OFFER;  // no text was read: every rule reads it alike
  if (s.version == 1) return readsotherwise(bp->fname) ? Fate::OLDER : Fate::OFFER;
  return (s.flags & JH_CRLF) == (j->flags & JH_CRLF) ? Fate::OFFER : Fate::CHANGED;
}

// A private name of a journal being made, by a process that is gone: what
// it leaves is no journal, and goes.
bool leftover(std::string_view name, std::string_view lead) {
  if (!name.starts_with(".") || !name.substr(1).starts_with(lead)) return false;
  const std::size_t dot = name.rfind('.');
  const std::string_view num = name.substr(dot + 1);
  if (dot == 0 || num.empty() || num.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const long pid = std::strtol(std::string(num).c_str(), nullptr, 10);
  return pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Every journal of this path in the directory, open and read: the one for
// the file as it is now, those kept for later, those left from a file that
// has since been replaced.
std::vector<Found> findall(const Buffer* bp, Journal* j, const std::string& mine) {
  const std::string lead = hashpart(j->abspath);
  std::vector<std::string> names;
  if (int dup = fcntl(jdir, F_DUPFD_CLOEXEC, 0); dup >= 0) {
    if (DIR* d = fdopendir(dup)) {
      rewinddir(d);
      while (const dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n.starts_with(lead) && (n.ends_with(SUFFIX) || keptname(n))) {
          names.emplace_back(n);
        } else if (leftover(n, lead)) {
          Fd fd(openfound(std::string(n)));
          if (fd.fd >= 0) unlinkat(jdir, e->d_name, 0);
        }
      }
      closedir(d);
    } else {
      ::close(dup);
    }
  }
  std::vector<Found> found;
  for (const std::string& name : names) {
    Fd fd(openfound(name));
    if (fd.fd == -2) {
      if (name == mine) {
        tell(heldmsg(name, bp->fname));
        j->told = true;
      }
      continue;
    }
    if (fd.fd < 0) continue;
    Found f{name, std::move(fd), {}, {}};
    std::string data;
    if (readall(f.fd.fd, data)) f.scan = journal_scan(data);
    struct stat st;
    if (fstat(f.fd.fd, &st) == 0) f.mtime = st.st_mtim;
    found.push_back(std::move(f));
  }
  return found;
}

// The journals of the file the current buffer bp has just read: those
// that cannot be replayed onto its text are named, and the others offered,
// the one a crash left first, then the kept ones, newest first, until one
// is recovered or the user stops.
void lookup(Buffer* bp) {
  Journal* j = make(bp, !(bp->flags & BF_TRUNCATED));
  if (!j || statedir(false) < 0) return;
  const std::string mine = nameof(j->abspath, j->base);
  std::vector<Found> found = findall(bp, j, mine);

  const std::string fname = bp->fname;
  std::vector<Found*> offers;
  for (Found& f : found) {
    const std::string when = timetext(f.mtime.tv_sec);
    switch (fateof(bp, j, f.scan)) {
      case Fate::SKIP:
        break;
      case Fate::OFFER:
        offers.push_back(&f);
        break;
      case Fate::EMPTY:
        unlinkat(jdir, f.name.c_str(), 0);  // nothing unsaved in it
        break;
      case Fate::UNREADABLE:
        tell("[Unreadable journal of " + fname + " kept as " + keepaside(f.name) + "]");
        break;
      case Fate::CHANGED:
        tell("[Unsaved changes to " + fname + " from " + when + " kept as " + keepaside(f.name) +
             "]");
        break;
      case Fate::OLDER:
        tell("[Journal of " + fname + " from an older version: kept as " + keepaside(f.name) + "]");
        break;
    }
  }
  auto newer = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  std::stable_sort(offers.begin(), offers.end(), [&](const Found* a, const Found* b) {
    if ((a->name == mine) != (b->name == mine)) return a->name == mine;
    return newer(a->mtime, b->mtime);
  });
  for (Found* f : offers) {
    std::string question = "Recover unsaved changes to " + fname;
    if (keptname(f->name)) question += " from " + timetext(f->mtime.tv_sec);
    const int answer = askrecover(question);
    if (answer == TRUE) {
      recover(bp, j, *f, mine);
      return;
    }
    tell("[Journal kept as " + keepaside(f->name) + "]");
    if (answer == ABORT) return;
  }
}

}  // namespace

// ---------------------------------------------------------------- the file's state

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
  undo_group_sink = groupsink;
  lastsync = msnow();
}

void journal_end() {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    journal_forget(bp);
  if (undo_sink == sink) undo_sink = nullptr;
  if (undo_group_sink == groupsink) undo_group_sink = nullptr;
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
  make(bp, readsback(bp));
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
