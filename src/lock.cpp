// Advisory lock files: a file F is locked by a file of the same name in the
// directory "_xlk" beside F, holding who took the lock, where and when.
#include "lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "display.h"
#include "input.h"
#include "main.h"
#include "unix.h"

char* lname[NLOCKS];
int numlocks = 0;
std::string lockwhy;

namespace {

constexpr int LOCKLINE = 128;   // bytes kept of each line of a lock file
constexpr int LOCKREAD = 4096;  // bytes read of a lock file at most
constexpr const char* LOCKERR = "LOCK ERROR -- ";

std::string lockmsg;  // the text dolock and undolock hand out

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

// The holder named in a lock file: the user, the host when one was
// written, and the time. Only a plain file is read, and only its start;
// null when it went away before it could be opened.
const char* readholder(const LockDir& d, const std::string& name) {
  int fd = ::openat(d.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return nullptr;
  if (fd < 0) return lockerror("Can not read lock file");
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return lockerror("Can not read lock file");
  }
  std::string text(LOCKREAD, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t r = ::read(fd, text.data() + got, text.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  text.resize(got);

  std::string lines[3];
  int nlines = 0;
  for (std::size_t at = 0; nlines < 3 && at < text.size();) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::string s = text.substr(at, std::min<std::size_t>(end - at, LOCKLINE));
    while (!s.empty() && std::strchr("\r\n \t", s.back())) s.pop_back();
    lines[nlines++] = s;
    at = end + 1;
  }
  lockmsg = lines[0];
  if (nlines >= 3) lockmsg += "@" + lines[1];
  if (nlines >= 2) lockmsg += " at " + lines[nlines - 1];
  return lockmsg.c_str();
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

}  // namespace

int lockchk(const char* fname) {
  lockwhy.clear();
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
  for (int tries = 0; tries < 2; ++tries) {
    int fd = ::openat(d.fd(), p.name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const char* user = std::getenv("USER");
      const char* host = std::getenv("HOST");
      std::string text = user ? user : "<unknown>";
      text += '\n';
      if (host) text += std::string(host) + '\n';
      text += timeset();
      text += '\n';
      bool ok = writeall(fd, text);
      ok = (::close(fd) == 0) && ok;
      if (!ok) {
        int saved = errno;
        ::unlinkat(d.fd(), p.name.c_str(), 0);
        errno = saved;
        return lockerror("Can not open lock file");
      }
      return nullptr;
    }
    if (errno != EEXIST) return lockerror("Can not open lock file");
    if (const char* holder = readholder(d, p.name)) return holder;
    // Removed between the two looks: try to take it once more.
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
