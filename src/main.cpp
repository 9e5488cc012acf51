// Start-up and shut-down, the command loop with its argument prefixes, the
// exit commands and keyboard macros.
#include "main.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "clip.h"
#include "cmode.h"
#include "crypt.h"
#include "display.h"
#include "eval.h"
#include "exec.h"
#include "file.h"
#include "lexer.h"
#include "fileio.h"
#include "input.h"
#include "journal.h"
#include "line.h"
#include "lock.h"
#include "mouse.h"
#include "options.h"
#include "paste.h"
#include "random.h"
#include "screen.h"
#include "shell.h"
#include "tcap.h"
#include "undo.h"
#include "window.h"
#include "word.h"

// ---- editor state
Window* curwp = nullptr;
Buffer* curbp = nullptr;
Window* wheadp = nullptr;
Buffer* bheadp = nullptr;
Screen* first_screen = nullptr;
Buffer* blistp = nullptr;
Buffer* slistp = nullptr;
int thisflag = 0;
int lastflag = 0;
int curgoal = 0;
int gmode = 0;
int gflags = 1;
int gfcolor = 7;
int gbcolor = 0;
int fillcol = 72;
int gasave = 256;
int gacount = 256;
int reptc = KF_CONTROL | 'U';
int abortc = KF_CONTROL | 'G';
int quotec = KF_CONTROL | 'Q';
int sterm = KF_CONTROL | '[';
int isterm = KF_CONTROL | '[';
int prefix = 0;
int prenum = 0;
int predef = 1;
int eexitflag = FALSE;
int eexitval = 0;
int exec_error = FALSE;
int timeflag = FALSE;
int posflag = FALSE;
char lasttime[6];
int restflag = FALSE;
int cmdwait = FALSE;
volatile std::sig_atomic_t hupflag = FALSE;
volatile std::sig_atomic_t tstpflag = FALSE;
volatile std::sig_atomic_t contflag = FALSE;
int pollcount = 0;

KeyBinding cmdhook;
KeyBinding bufhook;
KeyBinding exbhook;
KeyBinding readhook;
KeyBinding writehook;
KeyBinding wraphook;

// ---- keyboard macros
int16_t kbdm[NKBDM];
int16_t* kbdptr = &kbdm[0];
int16_t* kbdend = &kbdm[0];
int kbdmode = STOP;
int kbdrep = 0;

bool stopwork = false;

namespace {

// Address space set aside for the moment an allocation fails, so that the
// failing command can still report and clean up and the screen can be
// drawn. It is mapped without access and never touched, so it costs no
// memory, only room under the address-space limit, which is what runs out.
constexpr std::size_t RESERVE = std::size_t{1} << 20;
void* reserve = nullptr;

void dropreserve() {
  if (reserve) munmap(reserve, RESERVE);
  reserve = nullptr;
}

// Operator new failed: give it the reserve and let it try again; with none
// left, let it throw, and the command fails where it was run.
void newfailed() {
  if (reserve) {
    dropreserve();
    return;
  }
  std::set_new_handler(nullptr);
}

// Take the reserve back once memory allows.
void keepreserve() {
  if (!reserve) {
    reserve = mmap(nullptr, RESERVE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserve == MAP_FAILED) reserve = nullptr;
  }
  if (reserve) std::set_new_handler(newfailed);
}

extern "C" void onhangup(int) {
  hupflag = TRUE;
}

// A stop and a continuation are acted on where the editor waits for a key
// or polls during long work: the terminal is handed over between commands'
// steps, never in the middle of drawing.
extern "C" void onstop(int) { tstpflag = TRUE; }
extern "C" void oncont(int) { contflag = TRUE; }

// Writes to a closed pipe and past a file-size limit fail with their error
// instead of killing the editor. A handler rather than SIG_IGN, so that the
// programs the editor starts get the default action again.
extern "C" void onignore(int) {}

// A fatal signal: give the terminal its settings back, then die of it.
extern "C" void onfatal(int sig) {
  ttrestore();
  raise(sig);  // the action is the default again; delivered on return
}

void catch_signals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns at once
  sa.sa_handler = onhangup;
  for (int sig : HANGUPSIGS) sigaction(sig, &sa, nullptr);
  sa.sa_handler = onignore;
  sigaction(SIGPIPE, &sa, nullptr);
  sigaction(SIGXFSZ, &sa, nullptr);
  // Restarted: a stop in the middle of reading or writing a file must not
  // fail it.
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onstop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = oncont;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = onfatal;
  sa.sa_flags = SA_RESETHAND;
#if defined(__SANITIZE_ADDRESS__)
  // The address checker reports faults itself, with their stack.
  for (int sig : {SIGABRT}) sigaction(sig, &sa, nullptr);
#else
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE}) sigaction(sig, &sa, nullptr);
#endif
}

bool isdigitkey(int c) { return c >= '0' && c <= '9'; }

// A prefix typed at the keyboard that waits this long for its second key
// is shown, so that a user who paused knows what the next key completes.
constexpr int ECHOMS = 1000;

// The pending prefix keys, as key names begin: "^X-", "M-", "^XM-".
std::string prefixtext() {
  std::string s;
  if (prefix & KF_CTLX) s += "^X";
  if (prefix & KF_META) s += "M";
  return s + "-";
}

// Only the command loop's own wait for a key, at the keyboard: a prompt
// owns the message line, and a playing macro or a command line is not
// typed.
bool echowanted() { return prefix && cmdwait && kbdmode != PLAY && !clexec; }

// The work done while the editor waits for a key: the journal written, the
// terminal told what the last command changed that it must know (the mouse
// reports wanted, the clipboard), and a pending prefix echoed once the
// user has paused after it.
int keywork(int waited) {
  using std::chrono::steady_clock;
  // The journal may wait for its sync: that counts towards the echo's wait.
  static int spent = 0;
  if (waited == 0) {
    const steady_clock::time_point begun = steady_clock::now();
    journal_wait();
    tcapmouse(mousewanted());
    clipsync();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - begun);
    spent = static_cast<int>(std::min<long long>(ECHOMS, took.count()));
  }
  if (!echowanted() || typahead()) return -1;
  if (waited + spent < ECHOMS) return ECHOMS - waited - spent;
  mlwrite("%s", prefixtext().c_str());
  update(FALSE);  // the cursor back at the point
  return -1;
}

}  // namespace

int orvane_main(int argc, char** argv) {
  // --help and --version answer as command-line tools do, terminal or not.
  if (int status = infoopts(argc, argv); status >= 0) return status;
  if (!takestdin(argc, argv)) return 1;
  eexitflag = FALSE;
  stopwork = false;
  keepreserve();
  // The screen's cells are sized for the encoding.
  initlocale();
  vtinit();
  if (!eexitflag) {
    catch_signals();
    edinit("main");
    if (!eexitflag) {
      varinit();
      initchars();
      journal_start();
      key_wait = keywork;
      lexinit();
      try {
        dcline(argc, argv);
      } catch (const std::bad_alloc&) {
        nomem();
      }
      editloop();
      // Leaving normally: what the journals held was saved or given up.
      key_wait = nullptr;
      journal_end();
      varclean();
    }
  }
  wipekeys();
  vttidy();
  return eexitval;
}

int edinit(const char* bname) {
  for (int i = 0; i < NRING; ++i) {
    kbufh[i] = kbufp[i] = nullptr;
    kskip[i] = 0;
    kused[i] = KBLOCK;
  }
  kill_index = 0;
  const KeyBinding nop = {0, KB_COMMAND, nullproc, nullptr};
  readhook = cmdhook = writehook = bufhook = exbhook = nop;
  wraphook = {0, KB_COMMAND, wrapword, nullptr};

  Buffer* bp = bfind(bname, TRUE, 0);
  blistp = bfind("[Buffers]", TRUE, BF_INVISIBLE);
  slistp = bfind("[Screens]", TRUE, BF_INVISIBLE);
  if (!bp || !blistp || !slistp) return meexit(1);
  Screen* sp = init_screen("MAIN", bp);
  if (!sp) return meexit(1);
  curbp = bp;
  curwp = wheadp = sp->winhead;
  sp->curwin = curwp;
  return TRUE;
}

namespace {

// A macro failed: its report stays until a key is pressed (read raw, so a
// keyboard macro can give it), then everything is drawn again.
void pauseforerror() {
  mlforce("\n--- Press any key to Continue ---");
  tgetc();
  sgarbf = TRUE;
  update(FALSE);
  mlferase();
  exec_error = FALSE;
}

// The command hook runs before each key; the flags the command before it
// left are kept for the next.
void runcmdhook() {
  const int hookflag = lastflag;
  execkey(&cmdhook, FALSE, 1);
  lastflag = hookflag;
}

// The mode lines' clock and position kept current, when no key waits.
void refreshmodes() {
  if (timeflag && !typahead()) {
    char ts[6];
    getdtime(ts);
    if (std::strcmp(ts, lasttime) != 0) upmode();
  }
  if (posflag && !typahead()) upmode();
}

// A pending prefix (meta-prefix, ctlx-prefix) joins the key, a letter in
// upper case, with the argument that was in force when it was typed.
void takeprefix(int& c, int& f, int& n) {
  if (!prefix) return;
  if (is_lower(c & 0xff)) c = (c & ~0xff) | upperc(c & 0xff);
  f = predef;
  n = prenum;
  c |= prefix;
  prefix = 0;
}

// Meta digits: M-5 x, M-- x (the digit keys not bound themselves).
void metadigits(int& c, int& f, int& n, KeyText& typed) {
  const int low = c & ~KF_META;
  if (!(c & KF_META) || !(isdigitkey(low) || low == '-') || getbind(c)) return;
  f = TRUE;
  long long v = 0;
  int sign = 1;
  int d = low;
  for (;;) {
    if (d == '-') {
      if (sign == -1 || v != 0) break;
      sign = -1;
    } else {
      v = std::min<long long>(v * 10 + (d - '0'), INT32_MAX);
    }
    if (v == 0 && sign == -1) mlwrite("Arg:");
    else mlwrite("Arg: %d", static_cast<int>(sign * v));
    d = getkey(&typed);
    if (!isdigitkey(d) && d != '-') break;
  }
  c = d;
  n = static_cast<int>(sign * v);
}

// The universal argument: ^U, ^U ^U, ^U 1 2, ^U -. It starts again at 4
// whatever came before it.
void universal(int& c, int& f, int& n, KeyText& typed) {
  if (c != reptc) return;
  enum { NODIGITS, DIGITS, NEGATIVE } state = NODIGITS;
  f = TRUE;
  long long v = 4;
  mlwrite("Arg: 4");
  for (;;) {
    c = getkey(&typed);
    if (c == reptc) {
      v = sat(v * 4);
    } else if (c == '-') {
      if (state != NODIGITS) break;
      state = NEGATIVE;
      v = 0;
    } else if (isdigitkey(c)) {
      v = state == NODIGITS ? c - '0' : sat(v * 10 + (c - '0'));
      if (state == NODIGITS) state = DIGITS;
    } else {
      break;
    }
    mlwrite("Arg: %d", state == NEGATIVE ? (v ? static_cast<int>(-v) : -1) : static_cast<int>(v));
  }
  n = static_cast<int>(state == NEGATIVE ? (v ? -v : -1) : v);
}

// The numeric argument typed before a command, shown as it is typed: c is
// the key read, and becomes the key that ended the argument (what it types
// in `typed`); f and n take the argument.
void readargument(int& c, int& f, int& n, KeyText& typed) {
  metadigits(c, f, n, typed);
  universal(c, f, n, typed);
}

// A command that fails while a keyboard macro plays ends the playback, its
// remaining runs with it: the keys after it were recorded for the text as
// it was, and playing on would edit whatever lies beyond (killing every line
// after the last match of a search, say). Its message stays to be read.
void stopplayback() {
  if (kbdmode != PLAY) return;
  kbdmode = STOP;
  kbdrep = 0;
}

// The command loop; editloop runs it again after a command or a redisplay
// ran out of memory.
int runloop() {
  lastflag = 0;
  for (;;) {
    stopwork = false;
    keepreserve();
    if (exec_error) pauseforerror();
    if (eexitflag) return eexitval;
    runcmdhook();
    refreshmodes();

    // Between commands no command holds a window: those a resize left
    // below the screen can go, and a resize now removes them at once.
    cmdwait = TRUE;
    if (winparked) fitscreens(TRUE);
    update(FALSE);
    discmd = TRUE;
    disinp = TRUE;

    KeyText typed;
    int c = getkey(&typed);
    if (c == PASTEKEY) prefix = 0;  // a paste is text, never a prefixed key
    if (mpresf) {
      mlerase();
      update(FALSE);
    }
    int f = FALSE;
    int n = 1;
    takeprefix(c, f, n);
    readargument(c, f, n, typed);
    cmdwait = FALSE;
    if (execute(c, f, n, &typed) != TRUE) stopplayback();
  }
}

}  // namespace

int editloop() {
  for (;;) {
    try {
      return runloop();
    } catch (const std::bad_alloc&) {
      nomem();
      sgarbf = TRUE;
    }
  }
}

namespace {

// A paste is text, whatever keys its bytes would be: one insertion, and
// one undo step.
int runpaste() {
  if (kbdmode != PLAY) undo_boundary(-1);
  thisflag = 0;
  const int status = inspaste();
  if (status == TRUE) autosave();
  lastflag = thisflag;
  return status;
}

int dispatch(int c, int f, int n, const KeyText* typed) {
  // A match a search showed is shown until the next command.
  unshowtext();
  if (c == PASTEKEY) return runpaste();
  KeyBinding* kp = getbind(c);
  // Each command is one undo step, a keyboard macro played back one in all;
  // typed characters join the step of the word they continue.
  if (kbdmode != PLAY) undo_boundary(kp ? -1 : c);
  if (kp) {
    // The prefixes leave the flags alone, so that a kill after one appends.
    if (kp->kind == KB_COMMAND && (kp->command == meta || kp->command == cex))
      return kp->command(f, n);
    thisflag = 0;
    const int status = execkey(kp, f, n);
    lastflag = thisflag;
    return status;
  }
  if (c < 0x20 || c > 0xff) {
    term.beep();
    lastflag = 0;
    return mlfail("[Key not bound]");
  }
  return selfinsert(c, n, typed);
}

}  // namespace

int execute(int c, int f, int n, const KeyText* typed) {
  // An allocation that throws ends the command, not the editor.
  try {
    return dispatch(c, f, n, typed);
  } catch (const std::bad_alloc&) {
    nomem();
    lastflag = 0;
    return FALSE;
  }
}

[[noreturn]] void emergency_exit(const char* why) {
  // The terminal may be gone: nothing is shown, and nothing may wait for a
  // key. This runs after the read returned, not in a signal handler.
  discmd = FALSE;
  // The journals first: they cost least, and stay for the next start.
  journal_sync();
  std::string report;
  try {
    emergency_save(report);
  } catch (const std::bad_alloc&) {
    report += "The emergency save ran out of memory\n";
  }
  wipekeys();
  lockrel(&report);
  term.close();
  term.key_close();
  if (why) {
    std::fputs(why, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
  // Where each copy went, now that the terminal is itself again.
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

void orv_assertfail(const char* cond, const char* file, int line) {
  // The terminal as the user had it, so that the report can be read.
  ttrestore();
  std::fprintf(stderr, "%s:%d: internal check failed: %s\n", file, line, cond);
  std::abort();
}

bool interrupted(long work) {
  // A stop asked for from outside is not put off until the work is done.
  if (tstpflag || contflag) jobsignals(false);
  // A hang-up stays (hupflag is never cleared); the abort key is noted.
  if (stopwork || hupflag) return true;
  pollcount += static_cast<int>(std::clamp<long>(work, 1, POLLEVERY));
  if (pollcount < POLLEVERY) return false;
  pollcount = 0;
  if (!abortwaiting()) return false;
  ctrlg(FALSE, 0);
  prefix = 0;  // a prefix a stopped macro left pending is not the user's
  return stopwork = true;
}

void nomem() {
  dropreserve();
  mlforce("%%Out of memory");
}

// ---------------------------------------------------------------- commands

int meta(int f, int n) {
  prefix |= KF_META;
  prenum = n;
  predef = f;
  return TRUE;
}

int cex(int f, int n) {
  prefix |= KF_CTLX;
  prenum = n;
  predef = f;
  return TRUE;
}

int unarg(int, int) {
  return TRUE;
}

int ctrlg(int, int) {
  term.beep();
  kbdmode = STOP;
  mlwrite("[Aborted]");
  return ABORT;
}

int quit(int f, int n) {
  if (!f && anycb()) {
    int status = mlyesno("Modified buffers exist. Leave anyway");
    if (status != TRUE) {
      mlerase();
      return status;
    }
  }
  std::string failures;
  if (lockrel(&failures) != TRUE) {
    // The failures outlive the editor's screen: they are written once the
    // terminal shows the user's own again, below what the editor left.
    vttidy();
    std::fputs(failures.c_str(), stdout);
    std::fflush(stdout);
  }
  eexitflag = TRUE;
  eexitval = f ? n : 0;
  mlerase();
  return TRUE;
}

int quickexit(int f, int n) {
  Buffer* oldcb = curbp;
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    if ((bp->flags & (BF_CHANGED | BF_INVISIBLE)) != BF_CHANGED) continue;
    curbp = bp;
    mlwrite("[Saving %s]", bp->fname);
    mlwrite("\n");
    int status = filesave(f, n);
    if (status != TRUE) {
      curbp = oldcb;
      return status;
    }
  }
  quit(f, n);
  return TRUE;
}

int nullproc(int, int) {
  return TRUE;
}

int ctlxlp(int, int) {
  if (kbdmode != STOP) return mlfail("%%Macro already active");
  mlwrite("[Start macro]");
  kbdptr = kbdend = &kbdm[0];
  kbdmode = RECORD;
  return TRUE;
}

int ctlxrp(int, int) {
  if (kbdmode == STOP) return mlfail("%%Macro not active");
  if (kbdmode == RECORD) {
    mlwrite("[End macro]");
    kbdmode = STOP;
  }
  return TRUE;
}

int ctlxe(int, int n) {
  if (kbdmode != STOP) return mlfail("%%Macro already active");
  if (n <= 0 || kbdend == &kbdm[0]) return TRUE;
  kbdrep = n;
  kbdmode = PLAY;
  kbdptr = &kbdm[0];
  return TRUE;
}

int rdonly() {
  term.beep();
  return mlfail("[Key illegal in VIEW mode]");
}

int resterr() {
  term.beep();
  return mlfail("[That command is RESTRICTED]");
}

int meexit(int status) {
  eexitval = status;
  eexitflag = TRUE;
  return TRUE;
}

char* bytecopy(char* dst, const char* src, int n) {
  char* d = dst;
  while (n-- > 0 && *src) *d++ = *src++;
  *d = 0;
  return dst;
}

char* copystr(const char* s) {
  std::size_t len = std::strlen(s) + 1;
  auto* p = static_cast<char*>(std::malloc(len));
  if (p) std::memcpy(p, s, len);
  return p;
}
