// The command line. Options and file names are taken left to right, each
// option acting on what follows it; files get buffers but are not read.
// Then the start-up file runs, the first file is shown, and the go-to or
// search asked for is done.
#include "options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic.h"
#include "buffer.h"
#include "crypt.h"
#include "display.h"
#include "eval.h"
#include "file.h"
#include "fileio.h"
#include "help.h"
#include "main.h"
#include "search.h"

namespace {

constexpr const char* USAGE =
    "Usage: orvane [option | @cmdfile | file | -] ...\n"
    "\n"
    "Options act on the files named after them.\n"
    "  -v             put the files in VIEW mode (read only)\n"
    "  -c             no longer put them in VIEW mode\n"
    "  -kKEY          encrypt the files with KEY; -k alone asks for it\n"
    "  -g N, -gN      go to line N of the first file\n"
    "  +N             the same as -g N\n"
    "  -p N, -pN      go to character N of that line\n"
    "  -s PATTERN, -sPATTERN\n"
    "                 search the first file for PATTERN\n"
    "  -iVAR VALUE    set a variable such as $fillcol or %name to VALUE\n"
    "  -r             restricted: no commands that touch other files or run programs\n"
    "  -e             run the command file error.cmd after the arguments\n"
    "  @FILE          run the command file FILE (.cmd added when the name has no '.')\n"
    "                 instead of the start-up file .orvanerc\n"
    "  -              edit what standard input gives, in the buffer stdin\n"
    "  --help         show this summary\n"
    "  --version      show the version\n"
    "\n"
    "Letters may be upper case. See orvane(1).\n";

bool isopt(const char* arg, char letter) {
  return arg[0] == '-' && (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

// An option that takes the next argument as its value, whatever it is.
bool takesnext(const char* arg) { return isopt(arg, 'i') || (isopt(arg, 's') && !arg[2]); }

// A numeric value for -g or -p: a number, with at least a digit ("-" is a
// file, standard input).
bool numeric(const char* arg) { return is_num(arg) && std::strpbrk(arg, "0123456789"); }

// The settings the options make for the files after them and for the end.
struct Settings {
  int gline = 1;            // go-to line
  int gchar = 1;            // go-to character position
  bool gotoflag = false;    // a go-to was asked for
  bool searchflag = false;  // a search was asked for
  bool viewflag = false;    // files are put in VIEW mode
  bool errorflag = false;   // run "error.cmd" after the arguments
  bool startflag = false;   // a command file has run: not the start-up file
  char key[NKEY] = {};      // the key files are encrypted with; "" for none
  std::string firstfile;    // the buffer name of the first file, "" for none
  std::string argmsg;       // what an argument refused said
  std::string startmsg;     // what a start-up file's error or abort said
  std::string stdinmsg;     // what reading standard input said

  Settings() = default;
  ~Settings() { explicit_bzero(key, sizeof key); }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
};

// The value of -g, -p or -s: written after the letter, or, for the option
// standing alone, the next argument, which is used up (for -g and -p only
// when it is a number). Null, with "[Option -g needs a value]", when there
// is none.
const char* optvalue(Settings& set, int argc, char** argv, int& i, bool number) {
  const char* arg = argv[i];
  if (arg[2]) return arg + 2;
  if (i + 1 < argc && (!number || numeric(argv[i + 1]))) return argv[++i];
  set.argmsg = std::string("[Option -") + arg[1] + " needs a value]";
  mlwrite("%s", set.argmsg.c_str());
  return nullptr;
}

// "-i" var value: the variable named by the option's first 10 characters
// takes the next argument, which is used up; an unknown variable leaves it.
int setoption(Settings& set, int argc, char** argv, int i) {
  std::string name = std::string(argv[i] + 2).substr(0, 10);
  const std::string given = name;
  VarRef var = findvar(name);
  if (var.type < 0) {
    set.argmsg = "%No such variable as '" + given + "'";
    mlwrite("%s", set.argmsg.c_str());
    return i;
  }
  // A missing value is empty, as a short command line's is.
  const char* value = i + 1 < argc ? argv[++i] : "";
  const MessageCatch said;
  if (svar(var, value) != TRUE && !said.text().empty()) set.argmsg = said.text();
  return i;
}

// "-k": the key for the files after it. Its text is wiped from the argument
// vector at once, so that the process list does not show it.
void keyoption(Settings& set, char* arg) {
  char* text = arg + 2;
  if (*text) {
    bytecopy(set.key, text, NKEY - 1);
    explicit_bzero(text, std::strlen(text));
    return;
  }
  if (askkey(set.key, NKEY) != TRUE) explicit_bzero(set.key, sizeof set.key);
}

// A file named: a buffer of its own, read when it is first shown.
void fileargument(Settings& set, const char* arg) {
  if (std::strlen(arg) >= static_cast<std::size_t>(NFILEN)) {
    set.argmsg = "%File name too long";
    mlwrite("%s", set.argmsg.c_str());
    return;
  }
  // A file named twice, or by two names, is one buffer.
  if (Buffer* bp = filebuffer(arg)) {
    if (set.firstfile.empty()) set.firstfile = bp->bname;
    return;
  }
  char bname[NBUFN];
  makename(bname, arg);
  unqname(bname);
  Buffer* bp = bfind(bname, TRUE, 0);
  if (!bp) return;
  bytecopy(bp->fname, arg, NFILEN - 1);
  bp->active = FALSE;
  if (set.viewflag) bp->modes |= MD_VIEW;
  if (set.key[0] && storekey(bp, set.key) == TRUE) bp->modes |= MD_CRYPT;
  if (set.firstfile.empty()) set.firstfile = bp->bname;
}

// "-": the buffer "stdin", read now from what standard input gives, with no
// file name. Named twice, it is the one buffer.
void stdinargument(Settings& set) {
  Buffer* bp = bheadp;
  while (bp && !(bp->flags & BF_STDIN)) bp = bp->next;
  if (!bp) {
    char bname[NBUFN] = "stdin";
    unqname(bname);
    bp = bfind(bname, TRUE, 0);
    if (!bp) return;
    bp->flags |= BF_STDIN;
    if (set.viewflag) bp->modes |= MD_VIEW;
    bp->active = TRUE;
    if (stdinfd >= 0) {
      const MessageCatch said;
      readfd(bp, stdinfd);
      set.stdinmsg = said.text();
      stdinfd = -1;
      // The abort key stopped the read alone: the start-up file still runs.
      stopwork = false;
    }
  }
  if (set.firstfile.empty()) set.firstfile = bp->bname;
}

// Run a start-up file; an error it reports, or the abort key that stopped
// it, is shown again after the first redraw, which would clear it. TRUE
// when it counts as run.
int runstartup(Settings& set, const char* name) {
  const int wasset = exec_error;
  const MessageCatch said;
  const int status = startup(name);
  if (((exec_error && !wasset) || status == ABORT) && set.startmsg.empty()) {
    // Error reports begin with a line break, which is not shown again.
    const std::string text = said.text();
    set.startmsg = text.starts_with('\n') ? text.substr(1) : text;
  }
  return status;
}

void options(Settings& set, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg[0] == '+') {
      set.gotoflag = true;
      set.gline = asc_int(arg + 1);
    } else if (arg[0] == '@') {
      if (runstartup(set, arg + 1) == TRUE) set.startflag = true;
    } else if (arg[0] != '-') {
      fileargument(set, arg);
    } else if (!arg[1]) {
      stdinargument(set);
    } else if (isopt(arg, 'c')) {
      set.viewflag = false;
    } else if (isopt(arg, 'e')) {
      set.errorflag = true;
    } else if (isopt(arg, 'g')) {
      if (const char* v = optvalue(set, argc, argv, i, true)) {
        set.gotoflag = true;
        set.gline = asc_int(v);
      }
    } else if (isopt(arg, 'i')) {
      i = setoption(set, argc, argv, i);
    } else if (isopt(arg, 'k')) {
      keyoption(set, arg);
    } else if (isopt(arg, 'p')) {
      if (const char* v = optvalue(set, argc, argv, i, true)) {
        set.gotoflag = true;
        set.gchar = asc_int(v);
      }
    } else if (isopt(arg, 'r')) {
      restflag = TRUE;
    } else if (isopt(arg, 's')) {
      if (const char* v = optvalue(set, argc, argv, i, false)) {
        set.searchflag = true;
        bytecopy(pat, v, NPAT - 1);
        setjtable();
        mcclear();  // a MAGIC search compiles the new pattern when it runs
      }
    } else if (isopt(arg, 'v')) {
      set.viewflag = true;
    }
    // Other options are ignored.
  }
}

}  // namespace

int infoopts(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (takesnext(arg)) {
      ++i;  // its value may be anything
      continue;
    }
    if (std::strcmp(arg, "--help") == 0) std::fputs(USAGE, stdout);
    else if (std::strcmp(arg, "--version") == 0) std::printf("%s %s\n", PROGNAME, PROGVERSION);
    else continue;
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return -1;
}

int stdinfd = -1;

int takestdin(int argc, char** argv) {
  bool dash = false;
  for (int i = 1; i < argc && !dash; ++i) {
    if (takesnext(argv[i])) ++i;
    else dash = std::strcmp(argv[i], "-") == 0;
  }
  if (!dash || stdinfd >= 0 || isatty(0)) return TRUE;
  // Kept apart for the read; the terminal takes its place, so that keys,
  // shell commands and the line settings are the terminal's.
  const int fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  const int tty = fd < 0 ? -1 : open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0 || dup2(tty, 0) < 0) {
    std::printf("Cannot open the terminal /dev/tty: %s\n", std::strerror(errno));
    std::fflush(stdout);
    if (fd >= 0) close(fd);
    return FALSE;
  }
  close(tty);
  stdinfd = fd;
  return TRUE;
}

void dcline(int argc, char** argv) {
  exec_error = FALSE;
  disphigh = FALSE;
  lterm[0] = 0;

  Settings set;
  options(set, argc, argv);
  if (set.errorflag && runstartup(set, "error.cmd") == TRUE) set.startflag = true;
  if (!set.startflag) runstartup(set, "");

  // The start-up file may have deleted or renamed buffers: both are found
  // again by name.
  Buffer* mainbp = bfind("main", FALSE, 0);
  Buffer* firstbp = set.firstfile.empty() ? nullptr : bfind(set.firstfile.c_str(), FALSE, 0);
  // The first redraw clears the message line: what a start-up file's error
  // or an argument said, else what reading the file said, is shown again.
  std::string msg = set.argmsg;
  bool redraw = !set.argmsg.empty() || !set.startmsg.empty();
  if (firstbp && (gflags & 0x01)) {
    const MessageCatch said;
    swbuffer(firstbp);
    // The read has chosen the line ends: the file's own, or for a new file
    // the global ones.
    curbp->modes |= gmode & ~MD_CRLF;
    if (msg.empty()) msg = said.text();
    // Standard input was read before: that is what reading it said.
    if (msg.empty() && (firstbp->flags & BF_STDIN)) msg = set.stdinmsg;
    redraw = true;
    if (mainbp && mainbp != firstbp) zotbuf(mainbp);
  } else if (mainbp) {
    mainbp->modes |= gmode;
  }
  if (!set.startmsg.empty()) msg = set.startmsg;
  if (redraw) {
    sgarbf = TRUE;
    update(TRUE);
    forcetext(msg.c_str());
  }

  if (set.gotoflag && set.searchflag) {
    update(FALSE);
    mlwrite("[Can not search and goto at the same time!]");
  } else if (set.gotoflag) {
    if (gotoline(TRUE, set.gline) != TRUE || forwchar(TRUE, set.gchar - 1) != TRUE) {
      update(FALSE);
      mlwrite("[Bogus goto argument]");
    }
  } else if (set.searchflag) {
    if (forwhunt(FALSE, 0) != TRUE) update(FALSE);
  }
}
