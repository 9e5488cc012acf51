// Advisory lock files: a file F is locked by a file of the same name in the
// directory "_xlk" beside F, holding who took the lock, where and when, and
// which process on which machine holds it, so that the lock of an editor
// that died can be known and taken over.
#include "lock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display.h"
#include "input.h"
#include "main.h"
#include "unix.h"

char* lname[NLOCKS];
int numlocks = 0;
std::string lockwhy;
std::string lockstale;

namespace {

constexpr int LOCKLINE = 128;   // bytes kept of each line of a lock file
constexpr int LOCKREAD = 4096;  // bytes read of a lock file at most
constexpr const char* LOCKERR = "LOCK ERROR -- ";

std::string lockmsg;  // the text dolock and undolock hand out
bool lockown = false;  // dolock found the lock this process's own

struct LockPaths {
  std::string dir;      // the file's directory
  std::string lockdir;  // dir/_xlk
  std::string name;     // the lock file's name in lockdir
};

// A file directly under the root is locked there.
LockPaths lockpaths(const char* fname) {
  const char* slash = std::strrchr(fname, '/');
  LockPaths p;
  p.dir = dirpart(fname);
  p.lockdir = p.dir;
  if (p.lockdir.back() != '/') p.lockdir += '/';
  p.lockdir += "_xlk";
  p.name = slash ? slash + 1 : fname;
  return p;
}

// The lock directory, opened only when it is a real directory: through a
// link, or a file in its place, a lock would be made, read or removed
// somewhere else. Lock files are then reached through it alone.
class LockDir {
 public:
  explicit LockDir(const std::string& path)
      : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
  ~LockDir() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockDir(const LockDir&) = delete;
  LockDir& operator=(const LockDir&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

const char* lockerror(const char* why) {
  int saved = errno;
  lockmsg = LOCKERR;
  lockmsg += why;
  errno = saved;
  return lockmsg.c_str();
}

bool writeall(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t r = ::write(fd, s.data() + off, s.size() - off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    off += static_cast<std::size_t>(r);
  }
  return true;
}

// The system's name for this machine; empty when it gives none.
std::string hostname() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// The user's name: USER, else the password database's name for the user
// running the editor.
std::string username() {
  if (const char* user = std::getenv("USER")) return user;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "<unknown>";
}

// What this process writes into a lock: the user, the host (HOST, or the
// machine's name), the time, then which process holds it where. Editors
// that know only the first three lines still name the holder from them.
std::string locktext() {
  const char* host = std::getenv("HOST");
  std::string text = username() + '\n';
  text += (host ? std::string(host) : hostname()) + '\n';
  text += timeset();
  text += '\n';
  text += "pid " + std::to_string(getpid()) + "@" + hostname() + '\n';
  return text;
}

// A lock file read back.
struct LockInfo {
  std::string holder;  // user, "@" host when written, " at " time
  std::string user;    // its first line
  std::string time;    // the line that holds the time
  long pid = 0;        // the process that holds it, from a fourth line; 0 when none
  std::string where;   // that process's machine
};

// The process line, "pid N@HOSTNAME": false when the line is none.
bool pidline(std::string_view s, LockInfo& l) {
  if (!s.starts_with("pid ")) return false;
  s.remove_prefix(4);
  const std::size_t at = s.find('@');
  if (at == 0 || at == std::string_view::npos || at > 9) return false;
  long pid = 0;
  for (char c : s.substr(0, at)) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0) return false;
  l.pid = pid;
  l.where = std::string(s.substr(at + 1));
  return true;
}

// The lines of a lock file: each cut to a lock line, with trailing CR, LF,
// spaces and tabs stripped. Two lines are the user and the time, three the
// user, host and time; a fourth may say which process holds it.
LockInfo parselock(std::string_view text) {
  std::string lines[4];
  int nlines = 0;
  for (std::size_t at = 0; nlines < 4 && at < text.size();) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::string s(text.substr(at, std::min<std::size_t>(end - at, LOCKLINE)));
    while (!s.empty() && std::strchr("\r\n \t", s.back())) s.pop_back();
    lines[nlines++] = s;
    at = end + 1;
  }
  LockInfo l;
  if (nlines == 4 && !pidline(lines[3], l)) nlines = 3;
  const int timeline = std::min(nlines, 3) - 1;
  l.user = lines[0];
  l.time = timeline > 0 ? lines[timeline] : "";
  l.holder = lines[0];
  if (nlines >= 3) l.holder += "@" + lines[1];
  if (nlines >= 2) l.holder += " at " + l.time;
  return l;
}

// A lock of a process that is gone: it names this machine and a process
// that does not exist (one that exists but is not the user's counts as
// alive).
bool stale(const LockInfo& l) {
  if (l.pid <= 0 || l.where.empty() || l.where != hostname()) return false;
  return kill(static_cast<pid_t>(l.pid), 0) != 0 && errno == ESRCH;
}

// The start of an open lock file.
bool readstart(int fd, std::string& text) {
  text.assign(LOCKREAD, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t r = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  text.resize(got);
  return true;
}

// Open a lock file of the lock directory for reading, only when it is a
// plain file: -1 with errno set (ENOENT when it is gone).
int openlock(const LockDir& d, const std::string& name) {
  int fd = ::openat(d.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Write this process's lock text into a lock file just made; on failure
// it is removed again.
bool fill(const LockDir& d, const std::string& name, int fd) {
  bool ok = writeall(fd, locktext());
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    int saved = errno;
    ::unlinkat(d.fd(), name.c_str(), 0);
    errno = saved;
  }
  return ok;
}

enum class Take { TAKEN, HELD, AGAIN, FAILED };

// Take over the stale lock `name`, atomically: of editors doing so at once
// one replaces it, and the others find the winner's lock in its place. The
// stale file is locked (flock) while it is checked and replaced, so only
// one of them at a time can see it still stale under its name; the new
// lock is made whole under a private name and renamed over it. HELD: it is
// not stale after all (into `l`); AGAIN: it changed, look again.
Take takeover(const LockDir& d, const std::string& name, LockInfo& l) {
  const int fd = openlock(d, name);
  if (fd < 0) return errno == ENOENT ? Take::AGAIN : Take::FAILED;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return Take::FAILED;
  struct stat mine, now;
  if (fstat(fd, &mine) != 0) return Take::FAILED;
  if (fstatat(d.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != mine.st_dev ||
      now.st_ino != mine.st_ino)
    return Take::AGAIN;
  std::string text;
  if (!readstart(fd, text)) return Take::FAILED;
  l = parselock(text);
  if (!stale(l)) return Take::HELD;
  const std::string tmp = "." + name + "." + std::to_string(getpid());
  const int nfd = ::openat(d.fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666);
  if (nfd < 0 || !fill(d, tmp, nfd)) return Take::FAILED;
  if (::renameat(d.fd(), tmp.c_str(), d.fd(), name.c_str()) != 0) {
    int saved = errno;
    ::unlinkat(d.fd(), tmp.c_str(), 0);
    errno = saved;
    return Take::FAILED;
  }
  return Take::TAKEN;
}

// The holder, cut so that the whole question stays on the message line;
// a control byte takes two columns there, shown as ^X.
std::string fitholder(const char* holder, std::size_t fixed) {
  const long room = static_cast<long>(term.cols) - 1 - static_cast<long>(fixed);
  std::string s;
  long used = 0;
  for (const char* c = holder; *c; ++c) {
    const auto ch = static_cast<unsigned char>(*c);
    used += (ch < 0x20 || ch == 0x7f) ? 2 : 1;
    if (used > room) break;
    s += *c;
  }
  return s;
}

// Whether a name this process holds locked has the lock file of fname:
// another name of the same file in the same directory.
bool heldunder(const char* fname) {
  auto lockfile = [](const char* name, struct stat& st) {
    const LockPaths p = lockpaths(name);
    return ::stat((p.lockdir + "/" + p.name).c_str(), &st) == 0;
  };
  struct stat mine, held;
  if (!lockfile(fname, mine)) return false;
  for (int i = 0; i < numlocks; ++i)
    if (lockfile(lname[i], held) && held.st_dev == mine.st_dev && held.st_ino == mine.st_ino)
      return true;
  return false;
}

}  // namespace

int lockchk(const char* fname) {
  lockwhy.clear();
  lockstale.clear();
  for (int i = 0; i < numlocks; ++i)
    if (std::strcmp(lname[i], fname) == 0) return TRUE;
  // A lock that cannot be had never keeps the user from the text.
  if (numlocks >= NLOCKS) {
    lockwhy = "Lock table full";
    return TRUE;
  }
  int status = xlock(fname);
  // Overridden: the lock is someone else's and stays theirs.
  if (status == FALSE) return TRUE;
  if (status != TRUE) return status;
  // Held already under another name of the file: released under that one.
  // One an earlier process of this number left is this one's to release.
  if (lockown && heldunder(fname)) return TRUE;
  char* copy = copystr(fname);
  if (!copy) {
    undolock(fname);
    lockwhy = "Out of memory";
    return TRUE;
  }
  lname[numlocks++] = copy;
  return TRUE;
}

int lockrel(std::string* failures) {
  int status = TRUE;
  while (numlocks > 0) {
    char* name = lname[--numlocks];
    lname[numlocks] = nullptr;
    if (const char* err = undolock(name)) {
      if (failures) *failures += lockerrtext(err) + "\n";
      else lckerror(err);
      status = FALSE;
    }
    std::free(name);
  }
  return status;
}

int xlock(const char* fname) {
  const char* result = dolock(fname);
  if (!result) return TRUE;
  if (std::strncmp(result, LOCKERR, std::strlen(LOCKERR)) == 0) {
    lockwhy = std::strerror(errno);
    return FALSE;
  }
  std::string question = "File in use by ";
  question += fitholder(result, question.size() + std::strlen(", overide? [y/n]? "));
  question += ", overide?";
  int answer = mlyesno(question.c_str());
  if (answer == TRUE) return FALSE;
  return answer == ABORT ? ABORT : LOCK_VIEW;
}

const char* dolock(const char* fname) {
  lockstale.clear();
  lockown = false;
  LockPaths p = lockpaths(fname);
  struct stat st;
  if (stat(p.dir.c_str(), &st) != 0) return lockerror("Path not found");
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return lockerror("Illegal Path");
  }
  if (lstat(p.lockdir.c_str(), &st) != 0 && mkdir(p.lockdir.c_str(), 0777) != 0 &&
      errno != EEXIST) {
    if (errno == ENOENT) return lockerror("No such file or directory");
    if (errno == EACCES) return lockerror("Permission Denied");
    return lockerror("");
  }
  LockDir d(p.lockdir);
  if (d.fd() < 0) {
    if (errno == ENOTDIR || errno == ELOOP) return lockerror("Illegal lock directory");
    return lockerror("Can not open lock file");
  }
  // Exclusive creation: of two editors racing for the lock, one wins and
  // the other reads the winner's name. A link in the lock's place is
  // never followed.
  for (int tries = 0; tries < 4; ++tries) {
    int fd = ::openat(d.fd(), p.name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fill(d, p.name, fd) ? nullptr : lockerror("Can not open lock file");
    if (errno != EEXIST) return lockerror("Can not open lock file");
    int rfd = openlock(d, p.name);
    if (rfd < 0 && errno == ENOENT) continue;  // removed between the two looks: try again
    if (rfd < 0) return lockerror("Can not read lock file");
    std::string text;
    const bool read = readstart(rfd, text);
    ::close(rfd);
    if (!read) return lockerror("Can not read lock file");
    LockInfo l = parselock(text);
    if (l.pid == getpid() && l.where == hostname()) {
      // This process's own, under another name of the file (or left by an
      // earlier process of this number, which is as good).
      lockown = true;
      return nullptr;
    }
    if (stale(l)) {
      Take t = takeover(d, p.name, l);
      if (t == Take::TAKEN) {
        lockstale = l.user + " from " + l.time;
        return nullptr;
      }
      if (t == Take::AGAIN) continue;
    }
    lockmsg = l.holder;
    return lockmsg.c_str();
  }
  return lockerror("Can not open lock file");
}

const char* undolock(const char* fname) {
  LockPaths p = lockpaths(fname);
  LockDir d(p.lockdir);
  if (d.fd() < 0 || ::unlinkat(d.fd(), p.name.c_str(), 0) != 0) {
    int saved = errno;
    lockmsg = "could not remove lock file";
    errno = saved;
    return lockmsg.c_str();
  }
  // Succeeds only when no other lock is left in it.
  ::rmdir(p.lockdir.c_str());
  return nullptr;
}

std::string lockerrtext(const char* errstr) {
  int err = errno;
  std::string msg = errstr;
  msg += " - ";
  const char* desc = strerrordesc_np(err);
  msg += desc ? desc : "[can not get system error message]";
  if (msg.size() > NSTRING - 1) msg.resize(NSTRING - 1);
  return msg;
}

void lckerror(const char* errstr) { mlwrite("%s", lockerrtext(errstr).c_str()); }
