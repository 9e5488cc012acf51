// Advisory lock files: a file F is locked by a file of the same name in the
// directory "_xlk" beside F, holding who took the lock, where and when.
#include "lock.h"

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

constexpr int LOCKLINE = 128;  // bytes kept of each line of a lock file
constexpr const char* LOCKERR = "LOCK ERROR -- ";

std::string lockmsg;  // the text dolock and undolock hand out

struct LockPaths {
  std::string dir;       // the file's directory
  std::string lockdir;   // dir/_xlk
  std::string lockfile;  // dir/_xlk/name
};

// Only '/' separates: a ':' is an ordinary character of a file name.
LockPaths lockpaths(const char* fname) {
  const char* slash = std::strrchr(fname, '/');
  LockPaths p;
  if (!slash) p.dir.assign(1, '.');
  else if (slash == fname) p.dir.assign(1, '/');  // a file directly under the root is locked there
  else p.dir.assign(fname, static_cast<std::size_t>(slash - fname));
  p.lockdir = p.dir;
  if (p.lockdir.back() != '/') p.lockdir += '/';
  p.lockdir += "_xlk";
  p.lockfile = p.lockdir;
  p.lockfile += '/';
  p.lockfile += slash ? slash + 1 : fname;
  return p;
}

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
// written, and the time.
const char* readholder(const std::string& lockfile) {
  FILE* fp = std::fopen(lockfile.c_str(), "r");
  if (!fp) return lockerror("Can not read lock file");
  std::string lines[3];
  int nlines = 0;
  char* buf = nullptr;
  std::size_t cap = 0;
  ssize_t n;
  while (nlines < 3 && (n = getline(&buf, &cap, fp)) >= 0) {
    std::string s(buf, static_cast<std::size_t>(n < LOCKLINE ? n : LOCKLINE));
    while (!s.empty() && std::strchr("\r\n \t", s.back())) s.pop_back();
    lines[nlines++] = s;
  }
  std::free(buf);
  std::fclose(fp);
  lockmsg = lines[0];
  if (nlines >= 3) lockmsg += "@" + lines[1];
  if (nlines >= 2) lockmsg += " at " + lines[nlines - 1];
  return lockmsg.c_str();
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

int lockrel() {
  int status = TRUE;
  while (numlocks > 0) {
    char* name = lname[--numlocks];
    lname[numlocks] = nullptr;
    if (const char* err = undolock(name)) {
      lckerror(err);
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
  question += result;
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
  if (stat(p.lockdir.c_str(), &st) != 0 && mkdir(p.lockdir.c_str(), 0777) != 0 &&
      errno != EEXIST) {
    if (errno == ENOENT) return lockerror("No such file or directory");
    if (errno == EACCES) return lockerror("Permission Denied");
    return lockerror("");
  }
  // Exclusive creation: of two editors racing for the lock, one wins and
  // the other reads the winner's name.
  for (int tries = 0; tries < 2; ++tries) {
    int fd = ::open(p.lockfile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        ::unlink(p.lockfile.c_str());
        errno = saved;
        return lockerror("Can not open lock file");
      }
      return nullptr;
    }
    if (errno != EEXIST) return lockerror("Can not open lock file");
    if (::access(p.lockfile.c_str(), F_OK) == 0) return readholder(p.lockfile);
    // Removed between the two looks: try to take it once more.
  }
  return lockerror("Can not open lock file");
}

const char* undolock(const char* fname) {
  LockPaths p = lockpaths(fname);
  if (::unlink(p.lockfile.c_str()) != 0) {
    int saved = errno;
    lockmsg = "could not remove lock file";
    errno = saved;
    return lockmsg.c_str();
  }
  // Succeeds only when no other lock is left in it.
  ::rmdir(p.lockdir.c_str());
  return nullptr;
}

void lckerror(const char* errstr) {
  int err = errno;
  std::string msg = errstr;
  msg += " - ";
  const char* desc = strerrordesc_np(err);
  msg += desc ? desc : "[can not get system error message]";
  if (msg.size() > NSTRING - 1) msg.resize(NSTRING - 1);
  mlwrite("%s", msg.c_str());
}
