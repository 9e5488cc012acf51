// The file commands: finding, viewing, reading, inserting, writing, saving
// and appending files, naming buffers after them, and the directory list.
#include "file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "crypt.h"
#include "edconfig.h"
#include "display.h"
#include "eval.h"
#include "exec.h"
#include "fileio.h"
#include "filetype.h"
#include "input.h"
#include "journal.h"
#include "line.h"
#include "lock.h"
#include "main.h"
#include "unix.h"
#include "window.h"

int ssave = TRUE;

namespace {

// The number part of safe-save temporary names. Exclusive creation makes a
// name that is taken harmless, so the numbers need only spread.
int tempnum() { return ernd() & 0xffff; }

// A name that does not fit a file name field is refused, never cut: a cut
// name would read one file and write another.
bool fnametoolong(const char* fname) {
  if (std::strlen(fname) < static_cast<std::size_t>(NFILEN)) return false;
  mlwrite("%%File name too long");
  return true;
}

// What a read of a file's lines found.
struct ReadEnd {
  int status = FIO_OK;  // what ended it: FIO_EOF when all of it was read
  long count = 0;       // lines read
  bool crlf = false;    // every line end was CR LF: the CRs are gone
  bool noeol = false;   // all was read, and the last line had no line end
};

// Read the open file's lines, linking each after `after`, which follows
// the last one read. A file in which a CR stands before every LF (and
// there is one) has CR LF line ends: each of those lines loses that CR.
// Anywhere else a CR is text, so that any file reads as it is.
ReadEnd readlines(Line*& after) {
  ReadEnd r;
  Line* const before = after;
  int nbytes = 0;
  const char* text = nullptr;
  bool ended = false;
  long ends = 0;    // lines ended by a LF
  long crends = 0;  // of those, the lines whose text ends in a CR
  while ((r.status = ffnextline(&text, &nbytes, &ended)) == FIO_OK) {
    Line* lp = lcarve(nbytes);
    if (!lp) {
      r.status = FIO_NOMEM;
      break;
    }
    std::memcpy(ltext(lp), text, static_cast<std::size_t>(nbytes));
    lsetback(lp, after);
    lsetforw(lp, lforw(after));
    lsetback(lforw(after), lp);
    lsetforw(after, lp);
    after = lp;
    ++r.count;
    if (ended) {
      ++ends;
      if (nbytes > 0 && text[nbytes - 1] == '\r') ++crends;
    }
  }
  // The last line is the only one a LF may not have ended.
  const bool lastended = r.count == 0 || ends == r.count;
  r.crlf = ends > 0 && crends == ends;
  if (r.crlf)
    for (Line* lp = lforw(before); lp != lforw(after); lp = lforw(lp))
      if (lp != after || lastended) --lp->used;
  r.noeol = r.status == FIO_EOF && !lastended;
  return r;
}

// Whether the user running the editor may write the file.
bool writable(const char* fname) { return faccessat(AT_FDCWD, fname, W_OK, AT_EACCESS) == 0; }

// "[Read 12 lines]", "[I/O ERROR, Read 3 lines]", "[Inserted 1 line]",
// "[Aborted, read 5 lines]"; ", read-only" before the bracket when the
// file read cannot be written. A read that stopped short marks the buffer
// truncated.
void readmessage(Buffer* bp, int status, const char* verb, long count, bool readonly = false) {
  std::string msg = "[";
  if (status == FIO_ERROR) msg += "I/O ERROR, ";
  else if (status == FIO_NOMEM) msg += "OUT OF MEMORY, ";
  else if (status == FIO_LONG) msg += "LINE TOO LONG, ";
  if (status == FIO_ERROR || status == FIO_NOMEM || status == FIO_LONG || status == FIO_ABORT)
    bp->flags |= BF_TRUNCATED;
  if (status == FIO_ABORT) {
    msg += "Aborted, ";
    msg += static_cast<char>(lowerc(static_cast<unsigned char>(verb[0])));
    msg += verb + 1;
  } else {
    msg += verb;
  }
  msg += std::to_string(count);
  msg += count > 1 ? " lines" : " line";
  if (readonly) msg += ", read-only";
  msg += "]";
  mlwrite("%s", msg.c_str());
}

// The abort key stopped a read: as abort-command does, the bell, and any
// macro or long work under way stops too.
void readaborted() {
  if (hupflag) return;
  term.beep();
  kbdmode = STOP;
  stopwork = true;
}

// The lines of the file open for reading, to the end of bp, their line ends
// deciding MD_CRLF; the status that ended the read, shown.
int readopen(Buffer* bp, bool readonly) {
  mlwrite("[Reading file]");
  Line* last = lback(bp->header);
  const ReadEnd r = readlines(last);
  ffclose();
  bp->modes = r.crlf ? bp->modes | MD_CRLF : bp->modes & ~MD_CRLF;
  if (r.noeol) bp->flags |= BF_NOEOL;
  if (r.status == FIO_ABORT) readaborted();
  readmessage(bp, r.status, "Read ", r.count, readonly);
  return r.status;
}

// Ask a file name; a copy, since later prompts reuse the reply buffer.
bool askfile(const char* prompt, std::string& out) {
  const char* fn = gtfilename(prompt);
  if (!fn || !*fn) return false;
  out = fn;
  return true;
}

// The last line of a buffer's text, the lines narrowing hides included;
// null when it has none.
const Line* lastline(const Buffer* bp) {
  const Line* last = bp->hidbot;
  while (last && lforw(last)) last = lforw(last);
  if (!last && lback(bp->header) != bp->header) last = lback(bp->header);
  if (!last && bp->hidtop) {
    last = bp->hidtop;
    while (lforw(last)) last = lforw(last);
  }
  return last;
}

// Write one line of the buffer with its line end: none after the last
// line of a file that ended without one.
int putline(const Buffer* bp, const Line* lp, const Line* last) {
  const bool end = lp != last || !(bp->flags & BF_NOEOL);
  return ffputline(reinterpret_cast<const char*>(ltext(lp)), llength(lp), end);
}

// Write every line of a buffer, the parts hidden by narrowing included;
// enciphered when the buffer is in CRYPT mode (it then holds a key).
int putall(const Buffer* bp) {
  cryptflag = (bp->modes & MD_CRYPT) && primekey(bp);
  crlfflag = (bp->modes & MD_CRLF) != 0;
  const Line* last = lastline(bp);
  int s = FIO_OK;
  for_each_line(bp, [&](const Line* lp) {
    s = putline(bp, lp, last);
    return s == FIO_OK;
  });
  return s;
}

// Create the first free name of base + ".save", ".save.1", ...
bool createsave(const std::string& base, std::string& made) {
  for (int i = 0; i < 1000; ++i) {
    made = base + ".save";
    if (i > 0) {
      made += '.';
      made += std::to_string(i);
    }
    if (ffcreate(made.c_str(), nullptr) == FIO_OK) return true;
    if (fferrno != EEXIST) return false;
  }
  return false;
}

// An emergency copy of a buffer beside base: whole and on the disk, or
// not there at all.
bool savecopy(const Buffer* bp, const std::string& base, std::string& made) {
  if (!createsave(base, made)) return false;
  ffgiveattrs(bp->fname);  // what it can; the copy is made all the same
  int s = putall(bp);
  if (s == FIO_OK) s = ffsync();
  if (s != FIO_OK) {
    ffabandon();
    return false;
  }
  if (ffclose() != FIO_OK) {
    ::unlink(made.c_str());
    return false;
  }
  return true;
}

// Make a new file beside target under the name safe save gives its
// temporary files: the name cut after the first character of its last
// component, and a number. make(name) creates it, failing with fferrno
// EEXIST when the name is taken; another number is tried then.
template <typename Make>
int besidefile(const std::string& target, std::string& name, Make make) {
  std::size_t slash = target.rfind('/');
  std::string base = target.substr(0, (slash == std::string::npos ? 0 : slash + 1) + 1);
  int status = FIO_ERROR;
  for (int tries = 0; tries < 1000; ++tries) {
    name = base + std::to_string(tempnum());
    status = make(name);
    if (status == FIO_OK || fferrno != EEXIST) break;
  }
  return status;
}

// Bytes the buffer's lines take in a file, each with its terminator.
long long filesize(const Buffer* bp) {
  long long term = (bp->modes & MD_CRLF) ? 2 : 1;
  if (lterm[0]) term = static_cast<long long>(std::strlen(lterm));
  long long size = 0;
  for (const Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp))
    size += llength(lp) + term;
  if ((bp->flags & BF_NOEOL) && !bp->hidbot && lback(bp->header) != bp->header) size -= term;
  return size;
}

// A write that failed: the file, the system's reason, and what became of
// the file.
int writefailed(const std::string& fn, int err, const char* outcome) {
  std::string msg = "Cannot write file: " + fn + ": " + std::strerror(err) + "; " + outcome;
  return mlfail("%s", msg.c_str());
}

bool noroom(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

int64_t nanos(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What stat says of a file, or (null) that there is none.
FileStamp stampof(const struct stat* st) {
  FileStamp s{};
  s.seen = -1;
  if (!st) return s;
  s.seen = 1;
  s.dev = st->st_dev;
  s.ino = st->st_ino;
  s.size = st->st_size;
  s.mtime = nanos(st->st_mtim);
  s.plain = S_ISREG(st->st_mode);
  return s;
}

// The file of that name now; not known (seen 0) when stat cannot tell.
FileStamp stampnow(const char* fname) {
  struct stat st;
  if (stat(fname, &st) == 0) return stampof(&st);
  if (errno == ENOENT || errno == ENOTDIR) return stampof(nullptr);
  return FileStamp{};
}

bool samestamp(const FileStamp& a, const FileStamp& b) {
  if (a.seen != b.seen) return false;
  if (a.seen != 1) return true;
  if (a.dev != b.dev || a.ino != b.ino) return false;
  // A FIFO or a device: only which one it is says anything.
  return !a.plain || (b.plain && a.size == b.size && a.mtime == b.mtime);
}

void setstamp(Buffer* bp, const FileStamp& stamp) {
  bp->stamp = stamp;
  bp->disktold = FALSE;
}

// Whether two names name one file.
bool samefile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the directory a file would be in is there.
bool dirthere(const char* fname) {
  struct stat st;
  return stat(dirpart(fname).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a directory entry is an emergency copy of the file `base` names:
// base ".save", or base ".save." and a number.
bool savename(std::string_view entry, std::string_view base) {
  const std::string_view tag = ".save";
  if (entry.size() < base.size() + tag.size() || entry.substr(0, base.size()) != base ||
      entry.substr(base.size(), tag.size()) != tag)
    return false;
  std::string_view rest = entry.substr(base.size() + tag.size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '.') return false;
  for (char c : rest.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// An emergency copy of the file (left where emergency_save puts them:
// beside it, or in the home directory) newer than the file itself is
// named after the read, the newest of them, so that its text is not
// forgotten there.
void newercopy(const char* fname) {
  struct stat st;
  const bool there = stat(fname, &st) == 0;
  if (there && !S_ISREG(st.st_mode)) return;
  const char* slash = std::strrchr(fname, '/');
  const std::string base = slash ? slash + 1 : fname;
  if (base.empty()) return;
  std::string newest;
  int64_t since = there ? nanos(st.st_mtim) : INT64_MIN;
  struct stat seen {};  // the directory scanned first, not scanned again
  auto scan = [&](const std::string& dir, const std::string& prefix) {
    struct stat dst;
    if (stat(dir.c_str(), &dst) != 0 || (dst.st_dev == seen.st_dev && dst.st_ino == seen.st_ino))
      return;
    seen = dst;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
      const std::string_view name = e->d_name;
      if (!savename(name, base)) continue;
      const std::string path = prefix + std::string(name.substr(base.size()));
      struct stat cst;
      if (stat(path.c_str(), &cst) != 0 || !S_ISREG(cst.st_mode) || nanos(cst.st_mtim) <= since)
        continue;
      since = nanos(cst.st_mtim);
      newest = path;
    }
    closedir(d);
  };
  scan(dirpart(fname), fname);
  if (const char* home = std::getenv("HOME"); home && *home)
    scan(home, std::string(home) + "/" + base);
  if (!newest.empty()) mlwrite("[Emergency copy %s is newer than %s]", newest.c_str(), fname);
}

}  // namespace

// ---------------------------------------------------------------- files on disk

void stampfile(Buffer* bp) {
  setstamp(bp, bp->fname[0] ? stampnow(bp->fname) : FileStamp{});
}

bool diskchanged(const Buffer* bp) {
  if (!bp->fname[0] || bp->stamp.seen == 0) return false;
  const FileStamp now = stampnow(bp->fname);
  return now.seen != 0 && !samestamp(bp->stamp, now);
}

void disknotice(Buffer* bp) {
  if (bp->active != TRUE || bp->disktold || !diskchanged(bp)) return;
  bp->disktold = TRUE;
  mlwrite("[%s changed on disk]", bp->fname);
}

Buffer* filebuffer(const char* fname) {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    if (!(bp->flags & BF_INVISIBLE) && std::strcmp(bp->fname, fname) == 0) return bp;
  // The same file by another name: a link, or another way there.
  struct stat st;
  if (stat(fname, &st) != 0) return nullptr;
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    if ((bp->flags & BF_INVISIBLE) || !bp->fname[0]) continue;
    struct stat bst;
    if (stat(bp->fname, &bst) == 0 && bst.st_dev == st.st_dev && bst.st_ino == st.st_ino) return bp;
  }
  return nullptr;
}

// ---------------------------------------------------------------- routines

int getfile(const char* fname, int lockfl) {
  if (fnametoolong(fname)) return FALSE;
  // One file, one buffer, by whatever name it is reached.
  if (Buffer* bp = filebuffer(fname)) {
    const int told = bp->disktold;
    swbuffer(bp);
    Line* lp = curwp->dotline;
    for (int i = curwp->nrows / 2; i > 0 && lback(lp) != curbp->header; --i) lp = lback(lp);
    curwp->topline = lp;
    curwp->flags |= WF_MODE | WF_HARD;
    // That the file changed on disk matters more.
    if (bp->disktold == told) mlwrite("[Old buffer]");
    return TRUE;
  }

  char bname[NBUFN];
  makename(bname, fname);
  while (bfind(bname, FALSE, 0)) {
    unqname(bname);
    if (clexec) continue;
    std::string prompt = std::string("Buffer name: [") + bname + "]: ";
    // One byte beyond the field, so that a longer name is seen and refused.
    char reply[NBUFN + 1];
    int s = mlreply(prompt.c_str(), reply, NBUFN + 1);
    if (s == ABORT) return ABORT;
    if (std::strlen(reply) >= static_cast<std::size_t>(NBUFN)) {
      return mlfail("%%Buffer name too long");
    }
    if (s == FALSE || !reply[0]) {
      makename(bname, fname);
      unqname(bname);
    } else {
      bytecopy(bname, reply, NBUFN - 1);
    }
  }
  Buffer* bp = bfind(bname, TRUE, 0);
  if (!bp) return mlfail("Cannot create buffer");
  swbuffer(bp);
  bool reached = false;
  int s = readin(fname, lockfl, &reached);
  // Not shown as the file when it was not read: the buffer stays the file's,
  // unread, so that showing it again tries again and no save goes over it.
  if (!reached) {
    if (!bp->fname[0]) bytecopy(bp->fname, fname, NFILEN - 1);
    bp->active = FALSE;
  }
  return s;
}

int readin(const char* fname, int lockfl, bool* reached) {
  bool unused;
  bool& done = reached ? *reached : unused;
  done = false;
  if (fnametoolong(fname)) return FALSE;
  // Before a lock is taken for a read that cannot happen.
  if (executing(curbp)) return FALSE;
  // A file that cannot be locked is read all the same, and the user told;
  // one that another holds is read in VIEW mode unless taken over.
  std::string lockmsg;
  bool viewonly = false;
  // In a directory that is not there, no file is either: nothing to lock.
  if (lockfl && dirthere(fname)) {
    int ls = lockchk(fname);
    if (ls == ABORT) return ABORT;
    viewonly = ls == LOCK_VIEW;
    if (!lockwhy.empty()) lockmsg = "[Cannot lock: " + lockwhy + "]";
    if (!lockstale.empty()) lockmsg = "[Took over a stale lock of " + lockstale + "]";
  }
  Buffer* bp = curbp;
  int s = bclear(bp);
  if (s != TRUE) return s;
  bp->flags &= ~(BF_INVISIBLE | BF_CHANGED | BF_TRUNCATED | BF_INPLACE);
  bytecopy(bp->fname, fname, NFILEN - 1);
  // The buffer is the file's from here; it counts as read once it is.
  bp->active = FALSE;
  if (viewonly) {
    bp->modes |= MD_VIEW;
    upmode();
  }
  ftbeforeread(bp);
  execkey(&readhook, FALSE, 1);
  s = resetkey();
  if (s != TRUE) return s;

  int status = readtext(fname);
  ftafterread(bp);
  ecread(bp, status == FIO_NOTFOUND);
  done = status != FIO_ERROR;
  if (done) bp->active = TRUE;
  if (!lockmsg.empty()) mlwrite("%s", lockmsg.c_str());
  if (done && status != FIO_ABORT) newercopy(fname);

  wintop(bp);
  // Unsaved changes to the file that a crash left in a journal.
  if (done) journal_read(bp);
  if (status == FIO_ABORT) return ABORT;
  return status == FIO_EOF ? TRUE : FALSE;
}

int readtext(const char* fname) {
  Buffer* bp = curbp;
  term.key_close();
  bp->flags &= ~BF_NOEOL;
  int status = ffropen(fname);
  if (status == FIO_NOTFOUND) {
    setstamp(bp, stampof(nullptr));
    // A new file takes the line ends new files get.
    bp->modes = (bp->modes & ~MD_CRLF) | (gmode & MD_CRLF);
    mlwrite("[New file]");
  } else if (status == FIO_ERROR) {
    stampfile(bp);
    // ffropen said why; a save must ask before it overwrites the file.
    bp->flags |= BF_TRUNCATED;
  } else {
    // As the open found it: a change made while it is read shows later.
    setstamp(bp, stampof(ffopened()));
    status = readopen(bp, !writable(fname));
  }
  term.key_open();
  return status;
}

int readfd(Buffer* bp, int fd) {
  term.key_close();
  int status = ffropenfd(fd);
  if (status == FIO_OK) status = readopen(bp, false);
  term.key_open();
  bp->active = TRUE;
  bp->dotline = lforw(bp->header);
  bp->dotoff = 0;
  return status;
}

int ifile(const char* fname) {
  if (fnametoolong(fname)) return FALSE;
  curbp->flags &= ~BF_INVISIBLE;
  const int waschanged = curbp->flags & BF_CHANGED;
  lchange(WF_HARD);
  int status = ffropen(fname);
  if (status == FIO_NOTFOUND) return mlfail("[No such file]");
  if (status == FIO_ERROR) return FALSE;
  mlwrite("[Inserting file]");
  int s = resetkey();
  if (s != TRUE) {
    ffclose();
    return s;
  }

  // Marks 1 to 15 stay on the text they marked; mark 0 ends on the first
  // inserted line.
  const Window was = *curwp;
  curwp->dotline = lback(curwp->dotline);
  curwp->dotoff = 0;
  curwp->markline[0] = curwp->dotline;
  curwp->markoff[0] = 0;
  Line* last = curwp->dotline;
  const ReadEnd r = readlines(last);
  const long count = r.count;
  status = r.status;
  ffclose();
  if (status == FIO_NOMEM) {
    // All or nothing, as wherever memory runs out: the lines read so far
    // go again before the history or the journal hear of them.
    Line* above = curwp->markline[0];
    Line* below = lforw(last);
    for (Line* lp = lforw(above); lp != below;) {
      Line* next = lforw(lp);
      lrelease(lp);
      lp = next;
    }
    lsetforw(above, below);
    lsetback(below, above);
    curwp->dotline = was.dotline;
    curwp->dotoff = was.dotoff;
    curwp->markline[0] = was.markline[0];
    curwp->markoff[0] = was.markoff[0];
    if (!waschanged) curbp->flags &= ~BF_CHANGED;
    return mlfail("%%Out of memory");
  }
  curwp->markline[0] = lforw(curwp->markline[0]);
  llinked(curwp->markline[0], count);
  if (status == FIO_ABORT) readaborted();
  readmessage(curbp, status, "Inserted ", count);

  curwp->dotline = lforw(last);
  curwp->dotoff = 0;
  curwp->flags |= WF_MODE | WF_HARD;
  savewindpos(curwp, curbp);
  if (status == FIO_ABORT) return ABORT;
  return (status == FIO_ERROR || status == FIO_LONG) ? FALSE : TRUE;
}

namespace {

// Write the current buffer's lines to the open file, counting them, and
// push them to the disk. FIO_OK, or the first failure.
int putlines(long& count) {
  crlfflag = (curbp->modes & MD_CRLF) != 0;
  const Line* last = lastline(curbp);
  int status = FIO_OK;
  for (const Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
    status = putline(curbp, lp, last);
    if (status != FIO_OK) return status;
    ++count;
  }
  return ffsync();
}

// The write of writeout, once it knows where and how. No failure leaves a
// file half done: a safe save only ever replaces the file by a complete
// new one; a new file that cannot be finished is removed; an append that
// fails is cut back; a file written over in place first has its new size
// reserved, or where that cannot be, a copy of its old text kept beside it
// to put back. Every failure names the file and the system's reason. A
// new file that cannot be given all the old one carries (owner, extended
// attributes, ACL, inode flags) does not replace it: the file is written
// in place, and the first time the user is told.
int writefile(const char* fn, const std::string& target, bool append, bool safe, long trimmed) {
  std::string temp;    // safe save: the new file, put in the old one's place
  std::string backup;  // in place: the old text, kept until the new is written
  bool existed = true;  // in place: the file was there before
  bool keepattrs = false;  // in place, since a new file would lose attributes
  int status = FIO_ERROR;
  if (safe) {
    status = besidefile(target, temp, [](const std::string& name) {
      return ffcreate(name.c_str(), nullptr);
    });
    if (status == FIO_OK && !ffgiveattrs(target.c_str())) {
      const int crypted = cryptflag;  // closing the new file ends the cipher
      ffabandon();
      cryptflag = crypted;
      keepattrs = true;
      status = FIO_ERROR;
    }
    // No temporary beside it (its name too long for the system, no room
    // for one more file): the file is written in place, as safely.
    if (status != FIO_OK) safe = false;
  }
  if (!safe) {
    struct stat old;
    existed = stat(fn, &old) == 0;
    status = ffwopen(fn, append ? "a" : "w");
    if (status == FIO_OK && !append && ffreserve(filesize(curbp)) != FIO_OK) {
      const int err = fferrno;
      ffabandon();
      if (noroom(err)) return writefailed(fn, err, "the file is unchanged");
      // The file system cannot reserve: keep the old text to put back.
      const int crypted = cryptflag;  // the copy is of bytes; closing it ends the cipher
      status = besidefile(target, backup, [&target](const std::string& name) {
        return ffcopy(target.c_str(), name.c_str(), true);
      });
      if (status != FIO_OK)
        return writefailed(fn, fferrno, "no room could be reserved nor a copy kept; the file is unchanged");
      status = ffwopen(fn, "w");
      cryptflag = crypted;
    }
  }
  if (status != FIO_OK) {
    if (!backup.empty()) ::unlink(backup.c_str());
    if (status != FIO_ABORT) return FALSE;
    readaborted();  // waiting for a FIFO's reader
    return ABORT;
  }

  mlwrite("[Writing...]");
  long count = 0;
  status = putlines(count);
  if (status == FIO_OK) status = ffclose();
  else ffabandon();
  const int err = fferrno;

  if (status == FIO_OK) {
    std::string msg = "[Wrote " + std::to_string(count) + (count > 1 ? " lines" : " line");
    if (trimmed) msg += ", " + std::to_string(trimmed) + " trimmed";
    if (keepattrs && !(curbp->flags & BF_INPLACE)) {
      curbp->flags |= BF_INPLACE;
      msg = std::string("[") + fn + ": written in place to keep its attributes";
    }
    if (safe && frename(temp.c_str(), target.c_str()) != 0) {
      msg += ", saved as " + temp;
      status = FIO_TEMPKEPT;
    }
    if (!backup.empty()) ::unlink(backup.c_str());
    msg += "]";
    mlwrite("%s", msg.c_str());
    return status == FIO_OK ? TRUE : FALSE;
  }
  // The new text is incomplete; what can be, is as it was.
  if (safe) {
    ::unlink(temp.c_str());
    return writefailed(fn, err, "the file is unchanged");
  }
  if (append) return writefailed(fn, err, existed ? "the file is unchanged" : "no file was made");
  if (!existed) return writefailed(fn, err, "no file was made");
  if (backup.empty()) return writefailed(fn, err, "the file is incomplete");
  if (ffcopy(backup.c_str(), target.c_str(), false) != FIO_OK)
    return writefailed(fn, err, ("its old text is in " + backup).c_str());
  ::unlink(backup.c_str());
  return writefailed(fn, err, "the file is unchanged");
}

}  // namespace

int writeout(const char* fn, const char* mode) {
  if (fnametoolong(fn)) return FALSE;
  execkey(&writehook, FALSE, 1);
  const bool append = mode[0] == 'a';
  const long trimmed = append ? 0 : ecsave();

  // Safe save replaces the file by a complete new one in one step. A link
  // is saved through: its target is the file replaced. Where the new file
  // could not be what the old one was (another directory entry, not a plain
  // file, a directory that refuses new files), it is written in place; a
  // file the user may not write is refused as an in-place write would be.
  std::string target = fn;
  struct stat st {};
  // Only a plain file is opened to test it: opening a FIFO would wait.
  bool safe = ssave && !append && stat(fn, &st) == 0 && S_ISREG(st.st_mode) && fexist(fn);
  if (safe) {
    struct stat lst;
    if (lstat(fn, &lst) == 0 && S_ISLNK(lst.st_mode)) {
      if (char* real = realpath(fn, nullptr)) {
        target = real;
        std::free(real);
      }
    }
    safe = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
           access(target.c_str(), W_OK) == 0 && access(dirpart(target).c_str(), W_OK) == 0;
  }

  int s = resetkey();
  if (s != TRUE) return s;
  term.key_close();
  int done = writefile(fn, target, append, safe, trimmed);
  term.key_open();
  return done;
}

const char* makename(char* bname, const char* fname) {
  const char* cp = std::strrchr(fname, '/');
  cp = cp ? cp + 1 : fname;
  // A name ending in '/' takes the part before it: no buffer is named "".
  std::string_view from = cp;
  if (from.empty()) {
    std::string_view path = fname;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    from = slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
  }
  int i = 0;
  while (i < static_cast<int>(from.size()) && from[i] != ';' && i < NBUFN - 1) {
    bname[i] = from[i];
    ++i;
  }
  bname[i] = 0;
  return cp;
}

void unqname(char* name) {
  while (bfind(name, FALSE, 0)) {
    std::size_t len = std::strlen(name);
    if (len < static_cast<std::size_t>(NBUFN - 1)) {
      if (len == 0 || name[len - 1] < '0' || name[len - 1] > '8') {
        name[len] = '0';
        name[len + 1] = 0;
      } else {
        ++name[len - 1];
      }
      continue;
    }
    // No room to append: the tail counts up in decimal, a carry taking the
    // place of the character before it.
    std::size_t i = len;
    while (i > 0 && name[i - 1] == '9') name[--i] = '0';
    if (i == 0) {
      name[0] = '1';
    } else if (name[i - 1] >= '0' && name[i - 1] <= '8') {
      ++name[i - 1];
    } else {
      name[i - 1] = i == len ? '0' : '1';
    }
  }
}

int resetkey() {
  cryptflag = FALSE;
  if (!(curbp->modes & MD_CRYPT)) return TRUE;
  if (!curbp->key[0]) {
    int s = setekey(FALSE, 0);
    if (s != TRUE) return s;
  }
  primekey(curbp);
  cryptflag = TRUE;
  return TRUE;
}

int emergency_save(std::string& report) {
  int status = TRUE;
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    if ((bp->flags & (BF_INVISIBLE | BF_CHANGED)) != BF_CHANGED) continue;
    // What standard input gave has no file to go beside: it goes to the
    // home directory as stdin.save.
    const bool fromstdin = !bp->fname[0];
    if (fromstdin && !(bp->flags & BF_STDIN)) continue;
    const std::string name = fromstdin ? "stdin" : bp->fname;
    // No key can be asked for now, and the text must not go out in clear.
    if ((bp->modes & MD_CRYPT) && !bp->key[0]) {
      report += "Not saved (CRYPT mode without a key): " + caretform(name) + "\n";
      status = FALSE;
      continue;
    }
    // Beside the file, else in the home directory: a copy that cannot be
    // made whole in one place is made in the other.
    std::string made;
    bool ok = !fromstdin && savecopy(bp, bp->fname, made);
    std::string why = fromstdin ? "HOME is not set" : std::strerror(fferrno);
    if (!ok) {
      const char* home = std::getenv("HOME");
      const std::size_t slash = name.rfind('/');
      if (home && *home) {
        ok = savecopy(bp, std::string(home) + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1), made);
        if (!ok) why = std::strerror(fferrno);
      }
    }
    // For a terminal: no byte of a file name may act on it.
    if (ok) {
      report += caretform(name) + " saved as " + caretform(made) + "\n";
    } else {
      report += "Could not save " + caretform(name) + ": " + why + "\n";
      status = FALSE;
    }
  }
  return status;
}

// ---------------------------------------------------------------- commands

int filefind(int, int) {
  if (restflag) return resterr();
  std::string fn;
  if (!askfile("Find file", fn)) return FALSE;
  return getfile(fn.c_str(), TRUE);
}

int viewfile(int, int) {
  if (restflag) return resterr();
  std::string fn;
  if (!askfile("View file", fn)) return FALSE;
  int s = getfile(fn.c_str(), FALSE);
  if (s != FALSE) {
    curwp->buffer->modes |= MD_VIEW;
    upmode();
  }
  return s;
}

int fileread(int, int) {
  if (restflag) return resterr();
  std::string fn;
  if (!askfile("Read file", fn)) return FALSE;
  // A file another buffer holds is that buffer's: it is shown instead.
  if (Buffer* bp = filebuffer(fn.c_str()); bp && bp != curbp) return getfile(fn.c_str(), TRUE);
  return readin(fn.c_str(), TRUE);
}

int insfile(int, int) {
  if (restflag) return resterr();
  if (noedit()) return FALSE;
  std::string fn;
  if (!askfile("Insert file", fn)) return FALSE;
  Line* above = lback(curwp->dotline);
  int s = ifile(fn.c_str());
  if (yankflag) {
    curwp->dotline = lforw(above);
    curwp->dotoff = 0;
  }
  return s;
}

namespace {

// After a write the buffer is unchanged, unless it is narrowed: the file
// then holds only the visible lines, and the hidden ones must not be lost
// by leaving without a question.
void keepchanged() {
  if (!(curbp->flags & BF_NARROWED)) curbp->flags &= ~BF_CHANGED;
}

// Whether the current buffer may be written over its file: the file is as
// the buffer last read or wrote it, or the user says so. Neither a
// command line nor automatic saving asks: they leave the file alone.
int diskcheck(bool automatic) {
  if (!diskchanged(curbp)) return TRUE;
  if (automatic || clexec) {
    return mlfail(automatic ? "[%s changed on disk: not saved automatically]"
                            : "[%s changed on disk: not saved]",
                  curbp->fname);
  }
  const std::string question =
      std::string(curbp->fname) + " changed on disk since it was read: save over it";
  const int s = mlyesno(question.c_str());
  if (s == TRUE) return TRUE;
  mlwrite(s == ABORT ? "[Aborted]" : "[Not saved]");
  return s;
}

// Whether write-file may put the current buffer into fn: another file
// there is replaced only when the user says so, and the buffer's own file
// as saving would replace it.
int writecheck(const char* fn) {
  struct stat st;
  const bool there = stat(fn, &st) == 0;
  const FileStamp& own = curbp->stamp;
  if (curbp->fname[0] &&
      (std::strcmp(fn, curbp->fname) == 0 || samefile(fn, curbp->fname) ||
       (there && own.seen == 1 && own.dev == st.st_dev && own.ino == st.st_ino)))
    return diskcheck(false);
  // A FIFO or a device is written through, not replaced.
  if (!there || !S_ISREG(st.st_mode) || clexec) return TRUE;
  const int s = mlyesno((std::string("File ") + fn + " exists: overwrite").c_str());
  if (s == TRUE) return TRUE;
  mlwrite(s == ABORT ? "[Aborted]" : "[Not written]");
  return s;
}

}  // namespace

int filewrite(int, int) {
  if (restflag) return resterr();
  std::string fn;
  if (!askfile("Write file: ", fn)) return FALSE;
  int s = writecheck(fn.c_str());
  if (s != TRUE) return s;
  s = writeout(fn.c_str(), "w");
  if (s == TRUE) {
    bytecopy(curbp->fname, fn.c_str(), NFILEN - 1);
    keepchanged();
    curbp->active = TRUE;  // it is that file now
    stampfile(curbp);
    journal_saved(curbp);
    upmode();
  }
  return s;
}

int savefile(bool automatic) {
  if (curbp->modes & MD_VIEW) return rdonly();
  if (!(curbp->flags & BF_CHANGED)) return TRUE;
  if (!curbp->fname[0]) return mlfail("No file name");
  // What the buffer holds is not the file's text: saving would lose it.
  if (!curbp->active) return mlfail("[File was not read: not saved over it]");
  // A pipe, socket or device is no text to write back, and it must not be
  // replaced by a plain file.
  struct stat st;
  if (stat(curbp->fname, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return mlfail("[%s is not a regular file: not saved over it]", curbp->fname);
  int s = diskcheck(automatic);
  if (s != TRUE) return s;
  // Automatic saving happens while the user types: a question would take
  // the next key typed as its answer.
  if (automatic) {
    const char* why = (curbp->flags & BF_TRUNCATED)                   ? "is truncated"
                      : (curbp->flags & BF_NARROWED)                  ? "is narrowed"
                      : ((curbp->modes & MD_CRYPT) && !curbp->key[0]) ? "has no encryption key"
                                                                      : nullptr;
    if (why) return mlfail("[%s %s: not saved automatically]", curbp->fname, why);
  }
  if ((curbp->flags & BF_TRUNCATED) && mlyesno("Truncated file..write it out") != TRUE) {
    return mlfail("[Aborted]");
  }
  if ((curbp->flags & BF_NARROWED) && mlyesno("Narrowed Buffer..write it out") != TRUE) {
    return mlfail("[Aborted]");
  }
  s = writeout(curbp->fname, "w");
  if (s == TRUE) {
    keepchanged();
    stampfile(curbp);
    // Only now, with the new file in place, does the journal go.
    journal_saved(curbp);
    upmode();
  }
  return s;
}

int filesave(int, int) {
  return savefile(false);
}

int fileapp(int, int) {
  if (restflag) return resterr();
  std::string fn;
  if (!askfile("Append file: ", fn)) return FALSE;
  // Another file is changed, not the buffer's own: it stays as changed as it was.
  return writeout(fn.c_str(), "a");
}

int filename(int, int) {
  if (restflag) return resterr();
  // One byte beyond the limit, so that a longer name is seen and refused.
  std::string fname(NFILEN + 1, '\0');
  int s = mlreply("Name: ", fname.data(), NFILEN + 1);
  if (s == ABORT) return ABORT;
  if (s == FALSE) {
    curbp->fname[0] = 0;
  } else {
    if (fnametoolong(fname.c_str())) return FALSE;
    bytecopy(curbp->fname, fname.c_str(), NFILEN - 1);
  }
  // Nothing is known of what the new name names.
  setstamp(curbp, FileStamp{});
  // The user has named the buffer's file: what it holds is no longer an
  // unread copy of another one.
  curbp->active = TRUE;
  upmode();
  curbp->modes &= ~MD_VIEW;
  return TRUE;
}

int showfiles(int, int) {
  // A restricted user may see no other files than those given.
  if (restflag) return resterr();
  std::string dir(NFILEN + 1, '\0');
  int s = mlreply("Directory to show: ", dir.data(), NFILEN + 1);
  if (s == ABORT) return ABORT;
  if (fnametoolong(dir.c_str())) return FALSE;
  Buffer* bp = bfind("File List", TRUE, BF_INVISIBLE);
  if (!bp || bclear(bp) != TRUE) return mlfail("Can not display file list");
  mlwrite("[Building File List]");
  for (const char* name = getffile(dir.c_str()); name; name = getnfile())
    if (addline(bp, name) != TRUE) return FALSE;
  s = wpopup(bp);
  mlerase();
  return s;
}
