// Shell commands and filters. A command line runs as the user typed it, with
// /bin/sh -c; what the editor feeds a command or takes from it passes
// through files in a private directory of its own, never through names in
// the current directory, which may be the user's files or not writable.
#include "shell.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer.h"
#include "display.h"
#include "exec.h"
#include "file.h"
#include "fileio.h"
#include "input.h"
#include "journal.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "tcap.h"
#include "unix.h"
#include "window.h"

extern char** environ;

namespace {

constexpr int NCMDLINE = 256;               // the command prompts' reply
constexpr const char* SHELLPATH = "/bin/sh";
constexpr int NOTRUN = -1;                  // the shell could not be started
constexpr std::size_t WRITECHUNK = 1 << 16; // bytes of filter input per write
constexpr std::size_t REASONMAX = 200;      // bytes of a failing filter's error shown

// The buffer pipe-command fills, while it is still that: once the user gives
// it a file name it is theirs, and a buffer the user made under the same
// name is never taken for it.
Buffer* outbp = nullptr;

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd;
  explicit Fd(int d) : fd(d) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// A directory of the command's own for the files it reads and writes: made
// afresh with mode 0700, removed with its files when done.
class Workdir {
 public:
  Workdir() {
    for (const char* base : {static_cast<const char*>(std::getenv("TMPDIR")), "/tmp"}) {
      if (!base || base[0] != '/') continue;
      std::string templ = std::string(base) + "/orvane-XXXXXX";
      if (mkdtemp(templ.data())) {
        path_ = templ;
        return;
      }
    }
  }
  ~Workdir() {
    if (path_.empty()) return;
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(path_.c_str());
  }
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  bool ok() const { return !path_.empty(); }
  // The name of a file in the directory; it goes with the directory.
  std::string file(const char* name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

int openw(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Where a command's standard input, output and error go: descriptors of the
// editor's, or -1 for the terminal.
struct Streams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Take the terminal back from whoever had it. A continuation that came
// meanwhile is this one; the size is asked again, since a resize while
// another program (an interactive shell with job control) held the
// terminal was told to that program alone.
void retake() {
  contflag = FALSE;
  sgarbf = TRUE;
  ttrow = ttcol = 1000;  // wherever the other program left the cursor
  if (term.resume() != 0) emergency_exit("** Error reopening terminal device **");
  winchflag = 1;
}

// Give a signal a disposition (SIG_IGN, SIG_DFL), keeping the one it had in
// old for putting back.
void setsignal(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

// Run cmd with /bin/sh -c while the terminal is handed over. The exit status
// (128 + the signal's number for a command a signal ended), or NOTRUN.
int runshell(const char* cmd, const Streams& io) {
  term.move(term.last_row, 0);
  term.flush();
  term.suspend();

  // The keyboard's signals are for the command while it runs, as under a
  // shell; the editor only waits for it.
  struct sigaction oldint {};
  struct sigaction oldquit {};
  setsignal(SIGINT, SIG_IGN, &oldint);
  setsignal(SIGQUIT, SIG_IGN, &oldquit);
  // The suspend key stops the editor with the command, so that the shell
  // sees the whole job stopped; the terminal is the command's already.
  struct sigaction oldtstp {};
  setsignal(SIGTSTP, SIG_DFL, &oldtstp);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (io.in >= 0) posix_spawn_file_actions_adddup2(&fa, io.in, 0);
  if (io.out >= 0) posix_spawn_file_actions_adddup2(&fa, io.out, 1);
  if (io.err >= 0) posix_spawn_file_actions_adddup2(&fa, io.err, 2);
  // Signals the editor ignores or catches start at their defaults in the
  // command, and none is blocked, as for a command a shell starts.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t dflt;
  sigset_t none;
  sigemptyset(&dflt);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) sigaddset(&dflt, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &dflt);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char arg0[] = "sh";
  char arg1[] = "-c";
  char* argv[] = {arg0, arg1, const_cast<char*>(cmd), nullptr};
  int result = NOTRUN;
  pid_t pid;
  if (posix_spawn(&pid, SHELLPATH, &fa, &attr, argv, environ) == 0) {
    bool hupsent = false;
    for (;;) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid) {
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (errno != EINTR) break;
      // The terminal has gone: the command loses it too.
      if (hupflag && !hupsent) {
        kill(pid, SIGHUP);
        hupsent = true;
      }
    }
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  sigaction(SIGINT, &oldint, nullptr);
  sigaction(SIGQUIT, &oldquit, nullptr);
  sigaction(SIGTSTP, &oldtstp, nullptr);

  retake();
  return result;
}

// The screen the command wrote over is repainted at once, so that the
// messages written after it are not wiped by the repaint.
void repaint() {
  if (sgarbf) update(TRUE);
}

// Wait for one key at the terminal and drop it, the whole of an extended
// key form with it. It comes from the terminal even while a macro plays,
// and is not recorded.
void discardkey() {
  if (term.read_char() != 0) return;
  if (term.read_char() & (KF_MOUSE >> 8)) {
    term.read_char();
    term.read_char();
  }
  term.read_char();
}

// The status of a command that ran, said on the message line when it failed.
int report(int code) {
  repaint();
  if (code == NOTRUN) return mlfail("[Execution failed]");
  if (code != 0) return mlfail("[Exit status %d]", code);
  return TRUE;
}

// The first line of what a failing command wrote on its error output.
std::string firstline(const std::string& path) {
  char buf[REASONMAX];
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ssize_t n = fd.fd < 0 ? -1 : ::read(fd.fd, buf, sizeof buf);
  if (n <= 0) return {};
  std::string s(buf, static_cast<std::size_t>(n));
  s.erase(std::min(s.find('\n'), s.size()));
  return s;
}

// The output buffer, when pipe-command's is still there.
Buffer* outputbuffer() {
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    if (bp == outbp && !bp->fname[0]) return bp;
  outbp = nullptr;
  return nullptr;
}

// Show a command's output file in the output buffer: in the window of this
// screen that shows it already, otherwise in the current window once it has
// been split. The buffer is filled afresh and left in VIEW mode without a
// file name, so that nothing saves it over a file.
int showoutput(const std::string& path) {
  Buffer* bp = outputbuffer();
  Window* shown = nullptr;
  for (Window* wp = wheadp; bp && wp; wp = wp->next)
    if (wp->buffer == bp && (!shown || wp == curwp)) shown = wp;
  if (!bp) {
    char name[NBUFN] = "command";
    unqname(name);
    bp = bfind(name, TRUE, 0);
    if (!bp) return mlfail("Cannot create buffer");
    outbp = bp;
  }
  if (shown) {
    setwind(shown);
  } else {
    if (splitwind(FALSE, 0) != TRUE) return FALSE;
    swbuffer(bp);
  }
  // Plain output: there is no key to read it with.
  bp->modes &= ~(MD_VIEW | MD_CRYPT);
  int s = readin(path.c_str(), FALSE);
  bp->fname[0] = 0;
  bp->modes |= MD_VIEW;
  upmode();
  return s;
}

// Write all of p, however the system takes it.
bool writeall(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Write the lines of a buffer (those in view, when it is narrowed) to a new
// file, each ended by a line feed: plain text, whatever the buffer's modes.
// TRUE, FALSE when the file cannot be written, ABORT when stopped.
int writetext(const Buffer* bp, const std::string& path) {
  Fd fd(openw(path));
  if (fd.fd < 0) return FALSE;
  std::string buf;
  for (const Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) {
    if (interrupted()) return ABORT;
    const auto* text = reinterpret_cast<const char*>(ltext(lp));
    const auto len = static_cast<std::size_t>(llength(lp));
    if (buf.size() + len + 1 > WRITECHUNK) {
      if (!writeall(fd.fd, buf.data(), buf.size())) return FALSE;
      buf.clear();
      // A long line goes out as it is, not through a copy.
      if (len >= WRITECHUNK) {
        if (!writeall(fd.fd, text, len)) return FALSE;
        buf.push_back('\n');
        continue;
      }
    }
    buf.append(text, len);
    buf.push_back('\n');
  }
  if (!writeall(fd.fd, buf.data(), buf.size())) return FALSE;
  int r = ::close(fd.fd);
  fd.fd = -1;
  return r == 0 ? TRUE : FALSE;
}

// Where a window on the buffer stood, by line numbers, so that it can stand
// there again once the text has been replaced.
struct Place {
  Window* wp;
  long top;  // line number of the top line
  long dot;  // line number of the point; 0 for the end of the buffer
  int off;
};

// Line `num` (from 1) of the buffer, or its last line when it has fewer;
// the end for 0.
Line* lineat(Buffer* bp, long num) {
  Line* header = bp->header;
  if (num == 0 || lforw(header) == header) return header;
  Line* lp = linesdown(lforw(header), bp, num - 1);
  return lp == header ? lback(header) : lp;
}

// The end of an empty buffer is its first line too: the new text is seen
// from its start.
std::vector<Place> places(Buffer* bp) {
  const bool empty = lforw(bp->header) == bp->header;
  std::vector<Place> v;
  for_each_window([&](Window* wp) {
    if (wp->buffer != bp) return;
    const long top = getlinenum(bp, wp->topline);
    const long dot = (wp->dotline == bp->header && !empty) ? 0 : getlinenum(bp, wp->dotline);
    v.push_back({wp, top, dot, wp->dotoff});
  });
  return v;
}

// Every window on the buffer back at its line numbers; the offsets too
// when the text is the same, else the start of the line.
void restore(Buffer* bp, const std::vector<Place>& v, bool same) {
  for (const Place& p : v) {
    p.wp->topline = lineat(bp, p.top);
    p.wp->dotline = lineat(bp, p.dot);
    p.wp->dotoff = same ? std::min(p.off, llength(p.wp->dotline)) : 0;
    p.wp->flags |= WF_MOVE | WF_HARD;
  }
}

// Replace the text of the current buffer (the part in view, when it is
// narrowed) by the lines of a file, through the editing primitives. The new
// lines go in before the old text, and the old text goes only once all of
// them are in: a failure or an abort on the way takes the new lines out
// again and leaves the buffer as it was. Each window on the buffer keeps
// the numbers of its top line and point line, as near as the new text
// allows.
int replacetext(const std::string& path) {
  Buffer* bp = curbp;
  Line* header = bp->header;
  const std::vector<Place> were = places(bp);
  const int wasflags = bp->flags;
  long long oldsize = 0;
  for (const Line* lp = lforw(header); lp != header; lp = lforw(lp)) oldsize += llength(lp) + 1;

  // The command read plain text, and wrote it: no cipher, whatever the
  // buffer's modes.
  cryptflag = FALSE;
  if (ffropen(path.c_str()) != FIO_OK) return mlfail("[Execution failed]");
  // An empty line ahead of the old text; each new line is added at its end
  // and split off, so no insertion moves the old text.
  curwp->dotline = lforw(header);
  curwp->dotoff = 0;
  int s = lnewline();
  if (s != TRUE) {
    ffclose();
    restore(bp, were, true);
    return s;
  }
  curwp->dotline = lback(curwp->dotline);
  long long added = 0;
  long count = 0;
  int fs = FIO_OK;
  int nbytes = 0;
  while ((fs = ffgetline(&nbytes)) == FIO_OK) {
    if (interrupted()) {
      s = ABORT;
      break;
    }
    s = linsrun(fline, nbytes);
    if (s == TRUE) s = lnewline();
    if (s != TRUE) break;
    added += nbytes + 1;
    ++count;
  }
  ffclose();
  if (s == TRUE && fs == FIO_ABORT) s = ABORT;
  if (s == TRUE && fs != FIO_EOF) {
    s = FALSE;
    if (fs == FIO_LONG) mlwrite("%%Line too long");
    else if (fs == FIO_NOMEM) mlwrite("%%Out of memory");
  }

  if (s == TRUE) {
    // The empty line goes, and with its line end all of the old text.
    s = ldelete(static_cast<long>(oldsize + 1), FALSE);
    restore(bp, were, false);
    if (s == TRUE) mlwrite("[Read %D line%s]", count, count > 1 ? "s" : "");
    return s;
  }
  // From the first new line to the end of the empty line, which may hold
  // the text of a line that could not be split off.
  const long long back = added + llength(curwp->dotline) + 1;
  curwp->dotline = lforw(header);
  curwp->dotoff = 0;
  (void)ldelete(static_cast<long>(back), FALSE);
  bp->flags = (bp->flags & ~BF_CHANGED) | (wasflags & BF_CHANGED);
  upmode();
  restore(bp, were, true);
  if (s == ABORT) mlwrite("[Aborted]");
  return s;
}

// Stop the editor's job and return once it is continued.
void stopself() {
  struct sigaction old {};
  setsignal(SIGTSTP, SIG_DFL, &old);
  sigset_t set;
  sigset_t was;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, &was);
  // The whole process group, as the suspend key stops it: a script that
  // started the editor stops with it, and its shell sees the job stopped.
  // The signal reaches this process before kill returns.
  kill(0, SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  sigaction(SIGTSTP, &old, nullptr);
}

// Give the terminal back and stop until continued, then take it again:
// false, with nothing done, when nothing could continue the editor.
bool handstop() {
  tstpflag = FALSE;
  if (!jobs.controlled()) return false;
  // What is typed so far is safe while the editor waits, perhaps for ever.
  journal_sync();
  term.move(term.last_row, 0);
  term.flush();
  term.suspend();
  jobs.stop();
  tstpflag = FALSE;
  retake();
  return true;
}

}  // namespace

Jobs jobs = {jobcontrol, stopself};

void jobsignals(bool idle) {
  // The repaint keeps a prompt where the cursor stood in its reply.
  const int row = ttrow;
  const int col = ttcol;
  if (tstpflag) {
    // Without job control an outside stop is ignored, as the system
    // would ignore it.
    if (!handstop()) return;
  } else if (contflag) {
    // Continued after a stop the editor did not make (SIGSTOP): the
    // shell may have set the terminal its own way meanwhile. Handing it
    // over and taking it back sets it up afresh.
    term.suspend();
    retake();
  } else {
    return;
  }
  if (!idle) return;
  ttrow = row;
  ttcol = col;
  vtretake();
}

int suspendit(int, int) {
  if (restflag) return resterr();
  if (!handstop()) return mlfail("[Cannot suspend: no job control]");
  return TRUE;
}

int callout(const char* cmd) { return runshell(cmd, {}) == 0 ? TRUE : FALSE; }

int spawncli(int, int) {
  if (restflag) return resterr();
  const char* sh = std::getenv("SHELL");
  return callout(sh && *sh ? sh : SHELLPATH);
}

int spawn(int, int) {
  if (restflag) return resterr();
  char line[NCMDLINE];
  int s = mlreply("!", line, NCMDLINE);
  if (s != TRUE) return s;
  // The command's output stays on the terminal, on the shell's own screen,
  // until a key is typed.
  keepshellscreen(!clexec);
  const int code = runshell(line, {});
  if (!clexec) {
    mlforce("[End]");
    discardkey();
  }
  keepshellscreen(false);
  return report(code);
}

int execprg(int f, int n) { return spawn(f, n); }

int pipecmd(int, int) {
  if (restflag) return resterr();
  char line[NCMDLINE];
  int s = mlreply("@", line, NCMDLINE);
  if (s != TRUE) return s;
  Workdir wd;
  const std::string out = wd.ok() ? wd.file("command") : std::string();
  int code = NOTRUN;
  {
    // Errors too: a failing command's reasons are its output.
    Fd fd(wd.ok() ? openw(out) : -1);
    if (fd.fd >= 0) code = runshell(line, {-1, fd.fd, fd.fd});
  }
  if (code == NOTRUN) return report(code);
  repaint();
  s = showoutput(out);
  return code != 0 ? report(code) : s;
}

int filter(int, int) {
  if (restflag) return resterr();
  if (noedit()) return FALSE;
  char line[NCMDLINE];
  int s = mlreply("#", line, NCMDLINE);
  if (s != TRUE) return s;
  Workdir wd;
  if (!wd.ok()) return mlfail("[Cannot write filter file]");
  const std::string in = wd.file("fltinp");
  const std::string out = wd.file("fltout");
  const std::string err = wd.file("flterr");
  s = writetext(curbp, in);
  if (s != TRUE) {
    mlwrite(s == ABORT ? "[Aborted]" : "[Cannot write filter file]");
    return s;
  }
  int code = NOTRUN;
  {
    Fd ifd(::open(in.c_str(), O_RDONLY | O_CLOEXEC));
    Fd ofd(openw(out));
    Fd efd(openw(err));
    if (ifd.fd >= 0 && ofd.fd >= 0 && efd.fd >= 0)
      code = runshell(line, {ifd.fd, ofd.fd, efd.fd});
  }
  if (code != 0) {
    s = report(code);
    // Why, in the command's own words.
    std::string why = firstline(err);
    if (code != NOTRUN && !why.empty()) mlwrite("[Exit status %d] %s", code, why.c_str());
    return s;
  }
  repaint();
  return replacetext(out);
}
