// The commands that describe keys and commands, the help file, and the
// search for the editor's own files.
#include "help.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "eval.h"
#include "file.h"
#include "fileio.h"
#include "input.h"
#include "line.h"
#include "macro.h"
#include "main.h"
#include "unix.h"
#include "window.h"

#ifndef ORVANE_DATADIR
#define ORVANE_DATADIR "/usr/local/share/orvane/"
#endif

const char* const pathname[5] = {".orvanerc", "orvane.hlp", "/usr/local/", "/usr/lib/", ""};

namespace {

constexpr std::size_t NAMECOL = 25;  // the key names of a list start after this column

// dir and name with a '/' between, unless dir is empty or ends in one.
std::string in(std::string dir, std::string_view name) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  dir += name;
  return dir;
}

// A path without its last component and the '/' before it.
std::string dirof(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The installed data directory, then the share/orvane/ of the running
// binary's tree: PREFIX/bin/orvane finds PREFIX/share/orvane/, and
// build/orvane the share/orvane/ of the source tree.
std::vector<std::string> datadirs() {
  std::vector<std::string> dirs{ORVANE_DATADIR};
  if (std::string exe = exepath(); !exe.empty()) dirs.push_back(dirof(dirof(exe)) + "/share/orvane/");
  return dirs;
}

enum class Found { NO, YES, REFUSED };

// A start-up file there is runs only when it is a regular file of the
// user's own (or root's) that no one but its owner can change; else it is
// refused, not passed over, so that a later directory cannot stand in for
// it unnoticed.
Found startfile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Found::NO;
  if (!S_ISREG(st.st_mode)) {
    mlwrite("%%Not running %s: not a regular file", path.c_str());
    return Found::REFUSED;
  }
  // Another user's file is theirs to change, as one open to others is.
  if ((st.st_uid != geteuid() && st.st_uid != 0) || othwritable(st.st_uid, st.st_gid, st.st_mode)) {
    mlwrite("%%Not running %s: others may write it", path.c_str());
    return Found::REFUSED;
  }
  return fexist(path.c_str()) ? Found::YES : Found::NO;
}

// The places flook tries, in order.
std::vector<std::string> tries(const std::string& name, int flags) {
  const bool startup = flags & FL_STARTUP;
  if (name.find_first_of(startup ? "/" : ":\\/") != std::string::npos) return {name};
  std::vector<std::string> at;
  const char* home = std::getenv("HOME");
  // For a start-up file, a relative home would be the current directory.
  const bool hashome = home && (startup ? home[0] == '/' : home[0] != 0);
  if ((startup || (flags & FL_HOME)) && hashome) at.push_back(in(home, name));
  if (startup) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') at.push_back(in(in(xdg, "orvane"), name));
    else if (hashome) at.push_back(in(in(home, ".config/orvane"), name));
    at.push_back(in(pathname[2], name));
    at.push_back(in(pathname[3], name));
  } else {
    at.push_back(name);
    if (const char* path = std::getenv("PATH")) {
      std::string_view rest(path);
      while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // These would only try the current directory again.
        if (dir.empty() || dir == "." || dir == "./") continue;
        at.push_back(in(std::string(dir), name));
      }
    }
    for (int i = 2; i < 5; ++i) at.push_back(in(pathname[i], name));
  }
  for (const std::string& dir : datadirs()) at.push_back(in(dir, name));
  return at;
}

// A line of a list: the name (or nothing) padded to the key column, then
// the key's name.
std::string listline(const char* name, int code) {
  std::string line(name);
  if (line.size() < NAMECOL) line.resize(NAMECOL, ' ');
  char seq[NKEYNAME];
  line += cmdstr(code, seq);
  return line;
}

// The lines of one command or macro: one per key that runs it, the name on
// the first; the name alone when no key does.
template <typename Runs>
bool listkeys(Buffer* bp, const char* name, Runs runs) {
  bool named = false;
  for (const KeyBinding& kb : keytab) {
    if (kb.kind == KB_NONE) break;
    if (!runs(kb)) continue;
    if (addline(bp, listline(named ? "" : name, kb.code).c_str()) != TRUE) return false;
    named = true;
  }
  return named || addline(bp, name) == TRUE;
}

}  // namespace

namespace {

// The search of flook; for a start-up file, whether one was refused.
Found search(const std::string& name, int flags, std::string& found) {
  found.clear();
  if (name.empty()) return Found::NO;
  for (const std::string& path : tries(name, flags)) {
    Found f = (flags & FL_STARTUP) ? startfile(path) : fexist(path.c_str()) ? Found::YES : Found::NO;
    if (f == Found::YES) found = path;
    if (f != Found::NO) return f;
  }
  return Found::NO;
}

}  // namespace

std::string flook(const char* fname, int flags) {
  std::string path;
  (void)search(fname, flags, path);
  return path;
}

int startup(const char* sfname) {
  std::string name = *sfname ? sfname : pathname[0];
  if (*sfname && name.find('.') == std::string::npos) name += ".cmd";
  std::string path;
  switch (search(name, FL_HOME | FL_STARTUP, path)) {
    case Found::NO:
      return TRUE;
    case Found::REFUSED:
      // The refusal stays in sight until a key is pressed.
      exec_error = TRUE;
      return FALSE;
    case Found::YES:
      break;
  }
  return dofile(path.c_str());
}

bool strinc(const char* text, const char* part) {
  return *text && std::strstr(text, part) != nullptr;
}

int buildlist(int full, const char* match) {
  Buffer* bp = bfind("Binding list", TRUE, BF_INVISIBLE);
  if (!bp || bclear(bp) != TRUE) return mlfail("Can not display binding list");
  mlwrite("[Building binding list]");
  for (int i = 0; i < numfunc; ++i) {
    const char* name = namval(i);
    if (!full && !strinc(name, match)) continue;
    const Command fn = names[i].function;
    if (!listkeys(bp, name, [fn](const KeyBinding& kb) { return kb.kind == KB_COMMAND && kb.command == fn; }))
      return FALSE;
  }
  if (addline(bp, "") != TRUE) return FALSE;
  // Stored macros and procedures, and the editor's other bracketed buffers.
  for (Buffer* mp = bheadp; mp; mp = mp->next) {
    if (mp->bname[0] != '[' || (!full && !strinc(mp->bname, match))) continue;
    if (!listkeys(bp, mp->bname, [mp](const KeyBinding& kb) { return kb.kind == KB_MACRO && kb.macro == mp; }))
      return FALSE;
  }
  wpopup(bp);
  mlerase();
  return TRUE;
}

int deskey(int, int) {
  mlwrite(": describe-key ");
  int c = getckey(FALSE);
  if (c < 0) return FALSE;
  char seq[NKEYNAME];
  const char* name = getfname(getbind(c));
  mlwrite(": describe-key %s %s", cmdstr(c, seq), name ? name : "Not Bound");
  return TRUE;
}

int desbind(int, int) {
  return buildlist(TRUE, "");
}

int desfunc(int, int) {
  Buffer* bp = bfind("Function list", TRUE, BF_INVISIBLE);
  if (!bp || bclear(bp) != TRUE) return mlfail("Can not display function list");
  mlwrite("[Building function list]");
  for (int i = 0; i < nfuncs; ++i)
    if (addline(bp, (std::string("&") + funval(i)).c_str()) != TRUE) return FALSE;
  if (addline(bp, "") != TRUE) return FALSE;
  wpopup(bp);
  mlerase();
  return TRUE;
}

int apro(int, int) {
  char match[NSTRING - 1];
  int status = mlreply("Apropos string: ", match, sizeof match);
  if (status != TRUE) return status;
  return buildlist(FALSE, match);
}

int help(int, int) {
  // Reading the help file names its buffer after the file.
  Buffer* bp = bfind(pathname[1], FALSE, 0);
  std::string path;
  if (!bp) {
    path = flook(pathname[1], FALSE);
    if (path.empty()) return mlfail("[Help file is not online]");
  }
  if (splitwind(FALSE, 1) != TRUE) return FALSE;
  if (bp) {
    if (swbuffer(bp) != TRUE) return FALSE;
  } else if (getfile(path.c_str(), FALSE) != TRUE) {
    return FALSE;
  }
  curbp->modes |= MD_VIEW;
  curbp->flags |= BF_INVISIBLE;
  upmode();
  return TRUE;
}
