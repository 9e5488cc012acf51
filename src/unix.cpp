// Operating-system services.
#include "unix.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One directory scan at a time.
DIR* dirptr = nullptr;
std::string rbuf;          // the full name handed out
std::size_t nameptr = 0;   // where the entry's name starts in rbuf

}  // namespace

const char* getffile(const char* fspec) {
  // Only '/' separates: ':' and '\\' are ordinary characters in a name.
  std::string path(fspec);
  std::size_t slash = path.rfind('/');
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  if (dirptr) closedir(dirptr);
  dirptr = opendir(path.empty() ? "./" : path.c_str());
  if (!dirptr) return nullptr;
  rbuf = path;
  nameptr = path.size();
  return getnfile();
}

const char* getnfile() {
  if (!dirptr) return nullptr;
  while (const dirent* dp = readdir(dirptr)) {
    rbuf.resize(nameptr);
    rbuf += dp->d_name;
    struct stat st;
    if (stat(rbuf.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) rbuf += '/';
    else if (!S_ISREG(st.st_mode)) continue;
    return rbuf.c_str();
  }
  return nullptr;
}

std::string dirpart(const std::string& fname) {
  const std::size_t slash = fname.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fname.substr(0, slash);
}

int frename(const char* from, const char* to) {
  struct stat fst;
  if (stat(from, &fst) != 0) return -1;
  struct stat tst;
  if (stat(to, &tst) == 0 && tst.st_dev == fst.st_dev && tst.st_ino == fst.st_ino) return 0;
  // One step: `to` names the old file or the new one, never nothing.
  return std::rename(from, to) == 0 ? 0 : -1;
}

const char* userhome(const char* user) {
  const passwd* pw = getpwnam(user);
  return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : nullptr;
}

const char* timeset() {
  static char buf[32];
  std::time_t now = std::time(nullptr);
  char* s = std::ctime(&now);
  if (!s) return "ERROR";
  std::strncpy(buf, s, sizeof buf - 1);
  buf[sizeof buf - 1] = 0;
  if (char* nl = std::strchr(buf, '\n')) *nl = 0;
  return buf;
}

std::string exepath() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

bool othwritable(uid_t uid, gid_t gid, mode_t mode) {
  if (mode & S_IWOTH) return true;
  if (!(mode & S_IWGRP)) return false;
  // A group of its own, as a user-private group is, lets nobody else write.
  const passwd* pw = getpwuid(uid);
  if (!pw || pw->pw_gid != gid) return true;
  const group* gr = getgrgid(gid);
  if (!gr) return true;
  for (char** m = gr->gr_mem; m && *m; ++m)
    if (std::strcmp(*m, pw->pw_name) != 0) return true;
  return false;
}

namespace {

// The parent of process pid, from the system's process table; -1 when it
// does not say.
pid_t parentof(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  FILE* f = std::fopen(path, "re");
  if (!f) return -1;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The name in parentheses may hold anything, ')' included: the fields
  // after it are found from its last ')'.
  const char* close = std::strrchr(buf, ')');
  char state = 0;
  long ppid = -1;
  if (!close || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2) return -1;
  return static_cast<pid_t>(ppid);
}

}  // namespace

bool jobcontrol() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  // A session leader's group has no parent in the session to continue it.
  if (group == session) return false;
  // The first ancestor outside the group decides: one in this session is
  // the shell that would continue the job; one elsewhere leaves the group
  // orphaned, and the system never stops an orphaned group.
  for (pid_t p = getppid(); p > 0;) {
    const pid_t pg = getpgid(p);
    if (pg < 0) return false;
    if (pg != group) return getsid(p) == session;
    const pid_t up = parentof(p);
    // Without a process table, a group started by a shell of the session
    // is the likely case.
    if (up < 0) return true;
    p = up;
  }
  return false;
}
