// The capability terminal driver. It reads the terminal's description
// through the termcap interface, keeps the line in raw mode, collects output
// in a buffer written with one system call per flush, reads input through a
// small queue, and turns the sequences that function keys send, and the
// terminal's mouse reports, into key codes.
#include "tcap.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <unordered_map>

#include "char.h"
#include "display.h"
#include "main.h"
#include "paste.h"
#include "shell.h"

// Not in termcap.h. Turned off so that tgetnum answers what the description
// says; the window size is asked for separately.
extern "C" void use_env(bool f);

namespace {

int tcapopen();
int tcapclose();
int tcapkopen();
int tcapkclose();
int tcapgetc();
int ttputc(int c);
int tcapputc(int c);
int ttflush();
int tcapmove(int row, int col);
int tcapeeol();
int tcapeeop();
int tcapclrd();
int tcapbeep();
int tcaprev(int state);
int tcapcres(const char* res);
int tcapfcol(int color);
int tcapbcol(int color);
int tcapwinsize(int* rows, int* cols);
int tcapsuspend();
int tcapresume();
int load(const char* name, bool sized);
int pastekey(const std::string& got, bool& prefix);
int tcapregion(int top, int bot);
int tcapinsl(int n);
int tcapdell(int n);
int tcapscrup(int n);
int tcapscrdn(int n);
int tcapnextrow();
int tcapcost(int op, int a, int b);

}  // namespace

TerminalDriver term = {
    0,  0, 0, 0, 0, 0, 8, 64, 10,
    tcapopen, tcapclose, tcapkopen, tcapkclose, tcapgetc, tcapputc, ttflush, tcapmove,
    tcapeeol, tcapeeop, tcapclrd, tcapbeep, tcaprev, tcapcres, tcapfcol, tcapbcol,
    tcaptypahead, tcapwait, tcapsuspend, tcapresume, tcapwinsize,
    tcapregion, tcapinsl, tcapdell, tcapscrup, tcapscrdn, tcapnextrow, tcapcost,
};

int escwait = ESC_WAIT_MS;
int seqwait = SEQ_WAIT_MS;
bool escends = false;
int eolexist = TRUE;
int revexist = FALSE;
int bceexist = TRUE;
int ncolors = 0;
char os[16];
char sres[16];

namespace {

constexpr int16_t fn(char c) { return static_cast<int16_t>(KF_FUNCTION | c); }
constexpr int16_t ct(char c) { return static_cast<int16_t>(KF_CONTROL | c); }
constexpr int16_t sf(char c) { return static_cast<int16_t>(KF_SHIFT | KF_FUNCTION | c); }

}  // namespace

KeyCapability ttable[NTTABLE] = {
    {"bt", KF_SHIFT | KF_CONTROL | 'i', {}},
    {"k1", fn('1'), {}}, {"k2", fn('2'), {}}, {"k3", fn('3'), {}},
    {"k4", fn('4'), {}}, {"k5", fn('5'), {}}, {"k6", fn('6'), {}},
    {"k7", fn('7'), {}}, {"k8", fn('8'), {}}, {"k9", fn('9'), {}},
    {"k0", fn('0'), {}},
    {"kA", ct('O'), {}},  // insert line
    {"kb", ct('H'), {}},  // backspace
    {"kC", ct('L'), {}},  // clear screen
    {"kD", fn('D'), {}},  // delete character
    {"kd", fn('N'), {}},  // down
    {"kE", ct('K'), {}},  // clear to end of line
    {"kF", ct('V'), {}},  // scroll forward
    {"kH", fn('>'), {}},  // home down
    {"kh", fn('<'), {}},  // home
    {"kI", fn('C'), {}},  // insert character
    {"kL", ct('K'), {}},  // delete line
    {"kl", fn('B'), {}},  // left
    {"kN", fn('V'), {}},  // next page
    {"kP", fn('Z'), {}},  // previous page
    {"kR", ct('Z'), {}},  // scroll backward
    {"kr", fn('F'), {}},  // right
    {"ku", fn('P'), {}},  // up
    {"k;", fn('0'), {}},  // F10, as F0
    {"F1", fn('-'), {}},  // F11
    {"F2", fn('='), {}},  // F12
    // F13-F20: what terminals send for Shift-F1 to Shift-F8
    {"F3", sf('1'), {}}, {"F4", sf('2'), {}}, {"F5", sf('3'), {}}, {"F6", sf('4'), {}},
    {"F7", sf('5'), {}}, {"F8", sf('6'), {}}, {"F9", sf('7'), {}}, {"FA", sf('8'), {}},
};

namespace {

// What the linux console sends for F1-F5, which no standard form covers.
// Tried after the terminal's own sequences.
struct Sequence {
  std::string_view seq;
  int16_t code;
};
constexpr Sequence usual[] = {
    {"\033[[A", fn('1')}, {"\033[[B", fn('2')}, {"\033[[C", fn('3')},
    {"\033[[D", fn('4')}, {"\033[[E", fn('5')},
};

// Descriptors of the terminal (tcapio changes them for tests).
int infd = 0;
int outfd = 1;
// Output reaches the terminal only while it is open, so that a refused
// start draws nothing and nothing is drawn on a restored line.
bool drawing = false;

// Capability strings, kept for the run; empty when the terminal lacks one.
// The pad character is the library's own PC, which tputs uses.
std::string CL, CM, CE, UP, SE, SO, IS, KS, KE;
// Reverse video where the entry has it and it differs from standout (which
// some entries make italics), ended by the end of all attributes.
std::string MR, ME;
bool usemr = false;
// The alternate screen, entered at the open, left at the close.
std::string TI, TE;
// Colours: the ANSI-numbered strings (AF, AB) or the older ones (Sf, Sb),
// and the way back to the terminal's own colours (op, else me).
std::string FG, BG, OP;
bool oldcolors = false;  // FG and BG are Sf and Sb, numbered blue-green-red
// Where op is the ECMA-48 pair "default foreground; default background",
// each half alone: a coloured word among plain text ends with the shorter.
std::string OPFG, OPBG;

// The colours wanted and the colours sent; -1: the terminal's own. The pair
// 7 on 0, the editor's defaults, is sent as the terminal's own. They are
// sent when something is drawn, so that a row that sets both colours sends
// only what changed. A colour wanted as -1 beside one that is not (a
// foreground on the terminal's own background) is had by going back to the
// terminal's own colours first.
int wantfg = 7;
int wantbg = 0;
int sentfg = -1;
int sentbg = -1;
bool colorpending = false;
// Moving rows: the scroll region, one line and n lines inserted or
// deleted, scrolling forward and back one row and n rows; and the way to
// the next row, carriage return and cursor down.
std::string CS, AL1, DL1, ALN, DLN, SF1, SR1, SFN, SRN, CR, DO;
// Automatic margins, and the wrap that waits for the next character: with
// the first and not the second, the cursor is already on the next row
// after the last column is written.
bool am = false;
bool xn = false;

unsigned char outbuf[NOBUF];
int outbuft = 0;

int inbuf[NINBUF];
int inbufh = 0;
int inbuft = 0;

// Items the key matcher hands on: an extended key form (a mouse key's
// coordinates may pass 255), or the bytes of a sequence that matched
// nothing. read_char drains it first.
int in_buf[NKEYRING];
int in_next = 0;
int in_last = 0;
// The byte that ended a failed match; it may start a sequence itself.
int pendc = -1;
// A lone ESC that ended a prompt was handed on at once, at escat: the rest
// of a key it began may still be on its way.
bool escgone = false;
std::chrono::steady_clock::time_point escat;

// ---- bracketed paste: state
// The switches of paste mode (empty: the terminal is not asked for it) and
// the markers around a paste.
std::string BE, BD;
std::string PSTART = "\033[200~";
std::string PEND = "\033[201~";
// Bytes read from the terminal in one go during a paste and not yet used:
// what followed its end. cook() takes them before reading anew.
unsigned char spill[1 << 16];
int spillat = 0;
int spillend = 0;
// Bytes the terminal line said were waiting and that have not been read
// since; 0 when unknown.
int waiting = 0;

struct termios oldterm;
struct termios curterm;
bool rawon = false;

// Mouse reports, in the form without a coordinate limit: presses and
// releases, and drags with a button held. Asked for only from a terminal
// whose description says it reports the mouse ("Km"), and only as the
// editor wants them (tcapmouse).
bool mouse = false;
int mousewant = MOUSE_PRESS | MOUSE_DRAG;  // what the editor wants
int mousesent = 0;                         // what the terminal was asked for

// Without an area the library hands out its own copy, which is kept here:
// no fixed-size buffer to overflow.
std::string getcap(const char* id) {
  const char* s = tgetstr(id, nullptr);
  return s ? std::string(s) : std::string();
}

int fail(const std::string& msg) {
  std::fputs(msg.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  meexit(1);
  return FALSE;
}

// The rows and columns the system reports for the terminal, if it does.
bool winsize(int& rows, int& cols) {
  for (int fd : {outfd, infd}) {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
      return true;
    }
  }
  return false;
}

void ringput(int c) {
  in_buf[in_last] = c;
  in_last = (in_last + 1) % NKEYRING;
}

int ringget() {
  int c = in_buf[in_next];
  in_next = (in_next + 1) % NKEYRING;
  return c;
}

void emptyring() {
  in_next = in_last = 0;
  pendc = -1;
  escgone = false;
}

extern "C" void onwinch(int) { winchflag = 1; }

// A fixed string that needs no padding.
void sendraw(std::string_view s) {
  for (char c : s) ttputc(static_cast<unsigned char>(c));
}

// Ask the terminal for the reports of `want`, sending only what changes.
// Terminals keep one tracking mode: drags (1002) take the place of presses
// alone (1000), and ending either ends tracking, so presses are asked for
// again when drags end.
void sendmouse(int want) {
  if (!(want & MOUSE_PRESS)) want = 0;
  if (!mouse || !drawing) want = 0;
  if (want == mousesent) return;
  if (!want) {
    sendraw("\033[?1006l");
    if (mousesent & MOUSE_DRAG) sendraw("\033[?1002l");
    sendraw("\033[?1000l");
  } else if (!mousesent) {
    sendraw("\033[?1000h");
    if (want & MOUSE_DRAG) sendraw("\033[?1002h");
    sendraw("\033[?1006h");
  } else if (want & MOUSE_DRAG) {
    sendraw("\033[?1002h");
  } else {
    sendraw("\033[?1002l\033[?1000h");
  }
  mousesent = want;
}

// The shell's screen stays shown after a resume until keepshell is cleared.
bool keepshell = false;
bool altshown = false;  // the alternate screen is entered

void altscreen() {
  if (altshown || TI.empty()) return;
  putpad(TI.c_str());
  altshown = true;
}

// Input has arrived that no read has taken yet.
bool buffered() { return inbufh != inbuft || spillat < spillend || waiting > 0; }

int tcapopen() {
  std::strcpy(os, "UNIX");
  drawing = false;
  const char* tv = std::getenv("TERM");
  if (!tv || !*tv) return fail("Environment variable TERM not defined!");
  // A resize from now on is noticed: the size is read after this. System
  // calls restart, so a resize never fails a read or a write.
  struct sigaction sa {};
  sa.sa_handler = onwinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  // The description only knows a default size, and a console's none at
  // all: the size the terminal line reports comes first.
  int rows = 0, cols = 0;
  const bool sized = winsize(rows, cols);
  if (!load(tv, sized)) return FALSE;
  if (!isatty(infd)) return fail("Standard input is not a terminal");
  if (sized) {
    term.max_last_row = term.last_row = rows - 1;
    term.max_cols = term.cols = cols;
  }
  if (term.last_row < 2 || term.cols < 10)
    return fail("Terminal too small: at least 3 rows and 10 columns are needed");
  term.margin = term.cols / 10;
  term.scroll_size = term.cols - 2 * (term.cols / 10);
  if (ttopen() != 0) {
    meexit(1);
    return FALSE;
  }
  drawing = true;
  escwait = escdelay();
  keepshell = false;
  altscreen();
  putpad(IS.c_str());
  putpad(KS.c_str());
  putpad(BE.c_str());
  mousesent = 0;
  sendmouse(mousewant);
  emptyring();
  return TRUE;
}

void sendcolors();
void drawcolors() {
  if (!colorpending) return;
  colorpending = false;
  sendcolors();
}

// Before an erase or rows moved in: only the background shows in blanks,
// so a foreground still to change can wait for the next character.
void drawbackground() {
  if (!colorpending) return;
  const int bg = wantfg == 7 && wantbg == 0 ? -1 : wantbg;
  if (bg != sentbg) drawcolors();
}

// Keypad, paste mode, mouse reports and colours off, and the screen the
// terminal showed before: what the terminal sends and shows is the user's
// again.
void release() {
  if (!drawing) return;
  wantfg = 7;
  wantbg = 0;
  sendcolors();
  sendmouse(0);
  putpad(BD.c_str());
  putpad(KE.c_str());
  if (altshown) putpad(TE.c_str());
  altshown = false;
  ttflush();
}

int tcapclose() {
  release();
  drawing = false;
  return ttclose();
}

int tcapsuspend() {
  release();
  return ttclose();
}

int tcapresume() {
  if (!keepshell) altscreen();
  putpad(KS.c_str());
  putpad(BE.c_str());
  sendmouse(mousewant);
  ttflush();
  return ttopen();
}

int tcapkopen() {
  std::strcpy(sres, "NORMAL");
  return TRUE;
}

int tcapkclose() { return TRUE; }

// Wait at most `ms` milliseconds (forever when negative) for input. 1 when
// input waits (or the descriptor has an error the read will report), 0 on
// time-out, -1 when a hang-up or termination signal has arrived, 2 when the
// terminal's size changed, or a stop or continuation came, during a wait
// without end. The signals stay blocked except inside ppoll, so one that
// comes just before the wait still ends it.
int waitin(int ms) {
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : HANGUPSIGS) sigaddset(&block, sig);
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int result;
  for (;;) {
    if (hupflag) {
      result = -1;
      break;
    }
    if (ms < 0 && (winchflag || tstpflag || contflag)) {
      result = 2;
      break;
    }
    struct timespec left {};
    struct timespec* tp = nullptr;
    if (ms >= 0) {
      struct timespec now {};
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long ns = ms * 1000000LL - (now.tv_sec - start.tv_sec) * 1000000000LL -
                     (now.tv_nsec - start.tv_nsec);
      if (ns < 0) ns = 0;
      left.tv_sec = static_cast<time_t>(ns / 1000000000LL);
      left.tv_nsec = static_cast<long>(ns % 1000000000LL);
      tp = &left;
    }
    struct pollfd pfd = {infd, POLLIN, 0};
    int r = ppoll(&pfd, 1, tp, &old);
    if (r != 0 && !(r < 0 && errno == EINTR)) {
      result = 1;
      break;
    }
    if (r == 0) {
      result = 0;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

// A NUL waits in the queue as the extended form of control-space (0, 1,
// 32). Where it is taken as a byte, the rest of that form goes with it.
void nulrest() {
  for (int k : {1, 32})
    if (inbufh != inbuft && inbuf[inbufh] == k) ttgetc();
}

// The longest gap between the bytes of one key.
int seqgap() { return std::max(escwait, seqwait); }

// The next byte for the matcher: a queued one, or one that arrives within
// ms; -1 when none comes.
int nextbyte(int ms = seqgap()) {
  if (!buffered() && waitin(ms) <= 0) return -1;
  return ttgetc();
}

// Deliver a key code found by the matcher.
int keycode(int code) {
  if ((code & ~0xff) == KF_CONTROL) return (code & 0xff) ^ 0x40;
  ringput(0);
  ringput(code >> 8);
  ringput(code & 0xff);
  return ringget();
}

// ---- mouse reports
// A report becomes a mouse key in the extended form with the position:
// 0, the upper byte, column, row, the low byte. Buttons 1 to 3 press as a,
// c, e and release as b, d, f; the wheel turns as a fourth and fifth button
// would press, g (up) and i (down); a drag with a button held is m. Shift,
// alt and control add their flags. Reports that stand for nothing here
// (other buttons, wheel releases, drags while no one wants them) and
// malformed ones are dropped whole: no byte of them reaches the text.

constexpr int MOUSE_MAX = 32767;  // coordinates beyond are as far outside the screen
constexpr int NOKEY = -1;         // what the matcher read gives no key
int x10button = 0;                // the button a release in the old form lets go

// The key code of a report's button byte, or NOKEY.
int mousecode(int b, bool up) {
  const int button = b & 3;
  int code;
  if (b & 128) return NOKEY;
  if (b & 64) {
    if (up || button > 1) return NOKEY;
    code = button == 0 ? 'g' : 'i';
  } else if (b & 32) {
    if (button == 3 || !mmove_flag) return NOKEY;
    code = 'm';
  } else {
    if (button == 3) return NOKEY;
    code = "ace"[button] + (up ? 1 : 0);
  }
  if (b & 4) code |= KF_SHIFT;
  if (b & 8) code |= KF_ALT;
  if (b & 16) code |= KF_CONTROL;
  return code | KF_MOUSE;
}

// Deliver a report at 1-based column x and row y.
int mousekey(int b, bool up, int x, int y) {
  int code = mousecode(b, up);
  if (code == NOKEY || x < 1 || y < 1) return NOKEY;
  ringput(0);
  ringput(code >> 8);
  ringput(x - 1);
  ringput(y - 1);
  ringput(code & 0xff);
  return ringget();
}

// ESC [ < read: the parameters b ; x ; y and the final M (press) or m
// (release). Anything else up to the sequence's final byte is dropped; a
// byte that cannot be part of it ends it and is read as a key of its own.
int sgrmouse() {
  int num[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int n = 0;
  bool ok = true;
  for (;;) {
    int c = nextbyte();
    if (c < 0) return NOKEY;
    if (c >= '0' && c <= '9') {
      if (n < 3) {
        num[n] = std::min(num[n] * 10 + (c - '0'), MOUSE_MAX);
        ++digits[n];
      }
    } else if (c == ';') {
      if (++n > 2) ok = false;
    } else if (c >= 0x20 && c <= 0x3f) {
      ok = false;
    } else if (c >= 0x40 && c <= 0x7e) {
      ok = ok && n == 2 && digits[0] && digits[1] && digits[2] && (c == 'M' || c == 'm');
      return ok ? mousekey(num[0], c == 'm', num[1], num[2]) : NOKEY;
    } else {
      pendc = c;
      return NOKEY;
    }
  }
}

// ESC [ M read: three bytes, button, column and row, each offset by 32. A
// release does not say which button it lets go.
int x10mouse() {
  // Each is a byte of the report: a NUL among them (a coordinate past what
  // the form can carry) is not the start of a key.
  auto byte = [] {
    int c = nextbyte();
    if (c == 0) nulrest();
    return c;
  };
  int b = byte();
  int x = b < 0 ? -1 : byte();
  int y = x < 0 ? -1 : byte();
  if (y < 0) return NOKEY;
  b -= 32;
  bool up = false;
  if (!(b & 96)) {
    if ((b & 3) == 3) {
      b = (b & ~3) | x10button;
      up = true;
    } else {
      x10button = b & 3;
    }
  }
  return mousekey(b, up, x - 32, y - 32);
}

// ---- function keys

// Sequences of the standard forms, for the keys the terminal's own strings
// do not list: CSI (ESC [) parameters and a final byte, and SS3 (ESC O) an
// optional modifier and a final byte. The xterm forms ESC [ 1 ; m X,
// ESC [ n ; m ~ and ESC O m X carry the modifier m, where m - 1 holds
// shift (1), alt (2), control (4) and meta (8).
enum class Form {
  MORE,     // a sequence so far: read on
  KEY,      // a key sequence complete
  UNKNOWN,  // a sequence complete that stands for no key known here
  NONE,     // not a sequence of these forms
};
struct Decoded {
  Form form;
  int code;
};

// The key of ESC [ n ~, or 0.
constexpr int tildekey(int n) {
  switch (n) {
    case 1: case 7: return fn('<');
    case 2: return fn('C');
    case 3: return fn('D');
    case 4: case 8: return fn('>');
    case 5: return fn('Z');
    case 6: return fn('V');
    case 11: case 12: case 13: case 14: case 15: return fn(static_cast<char>('1' + n - 11));
    case 17: case 18: case 19: case 20: return fn(static_cast<char>('6' + n - 17));
    case 21: return fn('0');
    case 23: return fn('-');
    case 24: return fn('=');
    case 25: case 26: return sf(static_cast<char>('1' + n - 25));
    case 28: case 29: return sf(static_cast<char>('3' + n - 28));
    case 31: case 32: case 33: case 34: return sf(static_cast<char>('5' + n - 31));
    default: return 0;
  }
}

// The key of the final letter of ESC [ X, ESC [ 1 ; m X and ESC O m X, or 0.
constexpr int letterkey(char f) {
  constexpr std::string_view finals = "ABCDHFPQRS";
  constexpr std::string_view keys = "PNFB<>1234";
  const auto i = finals.find(f);
  return i == std::string_view::npos ? 0 : fn(keys[i]);
}

// The keypad in application mode, ESC O and a final byte: the character
// the key stands for (Enter is a carriage return), or 0.
constexpr int padkey(char f) {
  constexpr std::string_view finals = "jklmnopqrstuvwxyXM";
  constexpr std::string_view chars = "*+,-./0123456789=";
  const auto i = finals.find(f);
  if (i == std::string_view::npos) return 0;
  return i < chars.size() ? chars[i] : ct('M');
}

// A key with the modifier m of the xterm forms; -1 for a modifier that
// means nothing.
constexpr int modified(int code, int m) {
  if (m < 1 || m > 16) return -1;
  const int bits = m - 1;
  if (bits & 1) code |= KF_SHIFT;
  if (bits & (2 | 8)) code |= KF_META;
  if (bits & 4) code |= KF_CONTROL;
  return code;
}

constexpr int NUMMAX = 99999;  // larger parameters mean nothing here

constexpr Decoded csiseq(std::string_view p) {
  std::size_t i = 0;
  while (i < p.size() && p[i] >= 0x30 && p[i] <= 0x3f) ++i;
  const std::size_t params = i;
  while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x2f) ++i;
  if (i == p.size()) return {Form::MORE, 0};
  const char f = p[i];
  if (f < 0x40 || f > 0x7e || i + 1 != p.size()) return {Form::NONE, 0};
  if (params != i) return {Form::UNKNOWN, 0};  // intermediate bytes: no key of ours
  // Up to two numbers, each possibly empty: n ; m.
  int num[2] = {-1, -1};
  int count = 0;
  for (std::size_t j = 0; j < params; ++j) {
    const char c = p[j];
    if (c == ';') {
      if (++count > 1) return {Form::UNKNOWN, 0};
    } else if (c >= '0' && c <= '9') {
      int& v = num[count];
      v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), NUMMAX + 1);
    } else {
      return {Form::UNKNOWN, 0};  // private markers and sub-parameters
    }
  }
  const int n = num[0] < 0 ? 1 : num[0];
  const int m = num[1] < 0 ? 1 : num[1];
  int code = 0;
  if (f == '~') code = tildekey(n);
  else if (f == 'Z' && params == 0) code = KF_SHIFT | KF_CONTROL | 'i';  // back-tab, as "bt"
  else if (n == 1) code = letterkey(f);
  if (!code) return {Form::UNKNOWN, 0};
  code = modified(code, m);
  return code < 0 ? Decoded{Form::UNKNOWN, 0} : Decoded{Form::KEY, code};
}

constexpr Decoded ss3seq(std::string_view p) {
  std::size_t i = 0;
  int m = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') m = std::min(m * 10 + (p[i++] - '0'), NUMMAX + 1);
  if (i == p.size()) return {Form::MORE, 0};
  const char f = p[i];
  if (f < 0x40 || f > 0x7e || i + 1 != p.size()) return {Form::NONE, 0};
  if (i == 0) m = 1;
  if (const int c = padkey(f)) {
    // A keypad character keeps only alt, as the META flag.
    const int k = modified(c, m);
    if (k < 0) return {Form::UNKNOWN, 0};
    return {Form::KEY, c | (k & KF_META)};
  }
  const int code = letterkey(f) ? modified(letterkey(f), m) : -1;
  return code < 0 ? Decoded{Form::UNKNOWN, 0} : Decoded{Form::KEY, code};
}

// ESC and the bytes after it so far.
constexpr Decoded decodeseq(std::string_view s) {
  if (s.size() < 2) return {Form::MORE, 0};
  if (s[1] == '[') return s.size() == 2 ? Decoded{Form::MORE, 0} : csiseq(s.substr(2));
  if (s[1] == 'O') return s.size() == 2 ? Decoded{Form::MORE, 0} : ss3seq(s.substr(2));
  return {Form::NONE, 0};
}

static_assert(decodeseq("\033[1;5C").code == (KF_FUNCTION | KF_CONTROL | 'F'));
static_assert(decodeseq("\033[24~").code == fn('='));
static_assert(decodeseq("\033Oq").code == '1');
static_assert(decodeseq("\033[9z").form == Form::UNKNOWN);
static_assert(decodeseq("\033[1;5").form == Form::MORE);

// Sequences longer than this are read to their end and dropped.
constexpr std::size_t SEQMAX = 32;

// A sequence of the standard forms has run past SEQMAX bytes: the rest up
// to its final byte goes with it. A byte that cannot be part of it ends it
// and is read as a key of its own.
int longseq() {
  for (;;) {
    const int c = nextbyte();
    if (c < 0) return NOKEY;
    if (c >= 0x40 && c <= 0x7e) return keycode(UNKNOWNKEY);
    if (c < 0x20 || c > 0x3f) {
      pendc = c;
      return NOKEY;
    }
  }
}

// ESC has been read: collect the bytes after it while they could still be
// the start of a known sequence. The terminal's own strings come first, and
// the standard forms decode what they leave; a complete sequence gives its
// key code, one of those forms that stands for no key here gives
// UNKNOWNKEY, and one cut short by a byte that cannot belong to it is
// dropped. Anything else hands on ESC and the bytes as they came. NOKEY
// when a mouse report or a broken sequence was dropped, and for a paste
// end marker without its start.
//
// `late` >= 0: the ESC went on alone before, and this byte came soon after
// it; the sequence is matched the same way, but what matches nothing is
// handed on without the ESC.
int fkey(int late = -1) {
  std::string got(1, '\033');
  for (;;) {
    int c;
    if (got.size() > 1) c = nextbyte();
    else if (late >= 0) c = late;
    else c = nextbyte(escends ? escwait : seqgap());
    if (c < 0) {
      // A lone ESC that ends a prompt goes at once; what it began may follow.
      if (got.size() == 1 && escends) {
        escgone = true;
        escat = std::chrono::steady_clock::now();
      }
      break;
    }
    got.push_back(static_cast<char>(c));
    if (got == "\033[<") return sgrmouse();
    if (got == "\033[M" && mouse) return x10mouse();
    bool prefix = false;
    auto consider = [&](std::string_view seq) {
      // Longer ones could not pass through the ring when they fail.
      if (seq.empty() || seq.size() >= NKEYRING) return false;
      if (seq == got) return true;
      if (seq.starts_with(got)) prefix = true;
      return false;
    };
    // An end marker without its start, as after a paste that timed out,
    // stands for nothing.
    if (got == PEND) return NOKEY;
    if (int k = pastekey(got, prefix); k >= 0) return k;
    // The keypad is the keypad, even where a description lends its keys to
    // function keys the terminal lacks.
    if (got.size() == 3 && got[1] == 'O' && padkey(got[2])) return keycode(decodeseq(got).code);
    for (const KeyCapability& k : ttable)
      if (consider(k.seq)) return keycode(k.code);
    for (const Sequence& s : usual)
      if (consider(s.seq)) return keycode(s.code);
    if (prefix) continue;
    const Decoded d = decodeseq(got);
    if (d.form == Form::KEY) return keycode(d.code);
    if (d.form == Form::UNKNOWN) return keycode(UNKNOWNKEY);
    if (d.form == Form::MORE) {
      if (got.size() < SEQMAX) continue;
      return longseq();
    }
    got.pop_back();
    pendc = c;
    // Parameters already read: a broken sequence, not keys.
    if (got.size() > 2) return NOKEY;
    break;
  }
  std::string_view out(got);
  if (late >= 0) out.remove_prefix(1);
  if (out.empty()) return NOKEY;  // the byte is pendc, a key of its own
  for (std::size_t i = 1; i < out.size(); ++i) ringput(static_cast<unsigned char>(out[i]));
  return static_cast<unsigned char>(out[0]);
}

// The byte c was read after a lone ESC went on: it continues a key that ESC
// began when it came within the sequence wait.
bool continues(int c) {
  if (!escgone) return false;
  escgone = false;
  return c != 27 && std::chrono::steady_clock::now() - escat <= std::chrono::milliseconds(seqgap());
}

// A loop, not a call of itself: any number of sequences that give no key
// may come before the next key.
int tcapgetc() {
  for (;;) {
    if (in_next != in_last) return ringget();
    int c;
    if (pendc >= 0) {
      c = pendc;
      pendc = -1;
    } else {
      c = ttgetc();
    }
    if (continues(c)) c = fkey(c);
    else if (c == 27) c = fkey();
    if (c != NOKEY) return c;
  }
}

int ttputc(int c) {
  if (outbuft >= NOBUF) ttflush();
  outbuf[outbuft++] = static_cast<unsigned char>(c);
  return TRUE;
}

// Write every buffered byte, however the terminal takes them: interrupted
// and partial writes are retried, a full non-blocking line is waited for.
int ttflush() {
  int result = 0;
  int off = 0;
  while (drawing && off < outbuft) {
    ssize_t w = ::write(outfd, outbuf + off, static_cast<std::size_t>(outbuft - off));
    if (w > 0) {
      off += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      struct pollfd pfd = {outfd, POLLOUT, 0};
      poll(&pfd, 1, -1);
      continue;
    }
    // The terminal does not show what it was sent: repaint when it can.
    sgarbf = TRUE;
    result = 1;
    break;
  }
  outbuft = 0;
  return result;
}

int putpadc(int c) { return ttputc(c); }

int tcapputc(int c) {
  drawcolors();
  return ttputc(c);
}

int tcapmove(int row, int col) {
  if (!CM.empty()) putpad(tgoto(CM.c_str(), col, row));
  return TRUE;
}

int tcapeeol() {
  drawbackground();
  putpad(CE.c_str());
  return TRUE;
}

int tcapeeop() {
  drawcolors();
  putpad(CL.c_str());
  return TRUE;
}

int tcapclrd() {
  drawcolors();
  putpad(CL.c_str());
  return TRUE;
}

int tcapbeep() { return ttputc(7); }

int tcaprev(int state) {
  // Colours still to send go first: where the way back to the terminal's
  // own is the end of all attributes, it would end the reverse video too.
  if (state) drawcolors();
  if (usemr) putpad(state ? MR.c_str() : ME.c_str());
  else putpad(state ? SO.c_str() : SE.c_str());
  // The end of all attributes ends the colours too, and on some terminals
  // so does the end of standout.
  if (!state && (sentfg >= 0 || sentbg >= 0)) {
    sentfg = sentbg = -1;
    colorpending = true;
  }
  return TRUE;
}

int tcapcres(const char*) { return TRUE; }

int tcapwinsize(int* rows, int* cols) { return winsize(*rows, *cols) ? TRUE : FALSE; }

// The terminal's number for colour c of the colour-name table: the same on
// a terminal of 16 colours or more; the light ones fold onto the others on
// one of 8; in the blue-green-red order of Sf and Sb, red and blue change
// places, and yellow and cyan.
int termcolor(int c) {
  if (ncolors < 16) c &= 7;
  if (oldcolors) {
    static constexpr int bgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    c = (c & 8) | bgr[c & 7];
  }
  return c;
}

void sendcolors() {
  if (!ncolors) return;
  const bool own = wantfg == 7 && wantbg == 0;
  const int fg = own ? -1 : wantfg;
  const int bg = own ? -1 : wantbg;
  const bool fgown = fg < 0 && sentfg >= 0;
  const bool bgown = bg < 0 && sentbg >= 0;
  if (fgown && !bgown && !OPFG.empty()) {
    putpad(OPFG.c_str());
    sentfg = -1;
  } else if (bgown && !fgown && !OPBG.empty()) {
    putpad(OPBG.c_str());
    sentbg = -1;
  } else if (fgown || bgown) {
    putpad(OP.c_str());
    sentfg = sentbg = -1;
  }
  if (fg >= 0 && sentfg != fg) putpad(tgoto(FG.c_str(), 0, termcolor(fg)));
  if (bg >= 0 && sentbg != bg) putpad(tgoto(BG.c_str(), 0, termcolor(bg)));
  sentfg = fg;
  sentbg = bg;
}

int tcapfcol(int color) {
  wantfg = color < 0 ? -1 : color & 15;
  colorpending = true;
  return TRUE;
}

int tcapbcol(int color) {
  wantbg = color < 0 ? -1 : color & 15;
  colorpending = true;
  return TRUE;
}

// A capability with its parameters filled in; the library's goto routine
// takes its two arguments as the second and the first parameter.
const char* param(const std::string& cap, int p1, int p2 = 0) {
  return cap.empty() ? nullptr : tgoto(cap.c_str(), p2, p1);
}

// The string that does an n-fold operation: the counted form, or the
// single one n times (nullptr when the terminal has neither).
std::string repeated(const std::string& many, const std::string& one, int n) {
  if (!many.empty() && (n > 1 || one.empty())) return param(many, n);
  if (one.empty()) return {};
  std::string s;
  for (int i = 0; i < n; ++i) s += one;
  return s;
}

// Rows moved in are blank in the background in force: it is sent first.
int sendrepeated(const std::string& many, const std::string& one, int n) {
  if (n <= 0) return TRUE;
  drawbackground();
  putpad(repeated(many, one, n).c_str());
  return TRUE;
}

int tcapregion(int top, int bot) {
  if (!CS.empty()) putpad(param(CS, top, bot));
  return TRUE;
}

int tcapinsl(int n) { return sendrepeated(ALN, AL1, n); }
int tcapdell(int n) { return sendrepeated(DLN, DL1, n); }
int tcapscrup(int n) { return sendrepeated(SFN, SF1, n); }
int tcapscrdn(int n) { return sendrepeated(SRN, SR1, n); }

int tcapnextrow() {
  putpad(CR.c_str());
  putpad(DO.c_str());
  return TRUE;
}

// Carriage return and line feed reach the terminal as themselves unless the
// line's output processing turns a carriage return into something else.
bool crlfok() {
  if (DO.empty() || CR.empty()) return false;
  return !((curterm.c_oflag & OPOST) && (curterm.c_oflag & OCRNL));
}

int len(const char* s) { return s ? static_cast<int>(std::strlen(s)) : -1; }
int len(const std::string& s) { return s.empty() ? -1 : static_cast<int>(s.size()); }

int opsize(int op, int a, int b) {
  switch (op) {
    case TC_MOVE:
      return len(param(CM, a, b));
    case TC_REGION:
      return len(param(CS, a, b));
    case TC_INSERT:
      return len(repeated(ALN, AL1, a));
    case TC_DELETE:
      return len(repeated(DLN, DL1, a));
    case TC_UP:
      return len(repeated(SFN, SF1, a));
    case TC_DOWN:
      return len(repeated(SRN, SR1, a));
    case TC_NEXTROW:
      // Past the last column an automatic margin without the waiting wrap
      // has already taken the cursor down.
      if (!crlfok() || (a && am && !xn)) return -1;
      return len(CR) + len(DO);
  }
  return -1;
}

// Sizes already worked out: the redisplay asks for the same few again and
// again, and formatting a capability is not free. Emptied at each load.
std::unordered_map<std::uint64_t, int> sizes;

int tcapcost(int op, int a, int b) {
  const std::uint64_t key = (static_cast<std::uint64_t>(op) << 48) ^
                            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 24) ^
                            static_cast<std::uint32_t>(b);
  if (auto it = sizes.find(key); it != sizes.end()) return it->second;
  const int size = opsize(op, a, b);
  if (sizes.size() < 100000) sizes.emplace(key, size);
  return size;
}

void qin(int c) {
  if (inbuft >= NINBUF) {
    ttputc(7);
    return;
  }
  inbuf[inbuft++] = c;
}

// ---- bracketed paste
// A terminal in paste mode sends pasted text between two markers. The text
// is gathered here whole and handed on as one key, PASTEKEY, with the text
// in pastetext, so that none of its bytes reaches the key bindings.

// Terminal types that have paste mode even where their description does
// not say so: the part of the name before the first '-'.
constexpr std::string_view pastetypes[] = {"xterm", "tmux",  "screen",  "rxvt",   "alacritty",
                                           "foot",  "kitty", "wezterm", "konsole", "st"};

// The description's own switches and markers ("BE", "BD", "PS", "PE"), or
// the usual ones for a type known to have paste mode.
void pasteload(const char* name) {
  BE = getcap("BE");
  BD = getcap("BD");
  if (BE.empty() || BD.empty()) {
    const std::string_view type = std::string_view(name).substr(0, std::strcspn(name, "-"));
    const bool known = std::find(std::begin(pastetypes), std::end(pastetypes), type) !=
                       std::end(pastetypes);
    BE = known ? "\033[?2004h" : "";
    BD = known ? "\033[?2004l" : "";
  }
  PSTART = getcap("PS");
  PEND = getcap("PE");
  if (PSTART.empty()) PSTART = "\033[200~";
  if (PEND.empty()) PEND = "\033[201~";
}

// The next byte of a paste, waiting at most ms for it: the queue first (a
// NUL stands there in its extended form), then what was read ahead, then
// the terminal, as much as it has at once. -1 when none comes in time, on
// a hang-up, and at an error or end of input, which the next read reports.
int pastebyte(int ms) {
  if (inbufh != inbuft) {
    int c = ttgetc();
    if (c == 0) nulrest();
    return c;
  }
  while (spillat == spillend) {
    spillat = spillend = 0;
    if (waiting <= 0 && waitin(ms) <= 0) return -1;
    int avail = 0;
    if (ioctl(infd, FIONREAD, &avail) < 0 || avail < 1) avail = 1;
    if (avail > static_cast<int>(sizeof spill)) avail = sizeof spill;
    ssize_t r = ::read(infd, spill, static_cast<std::size_t>(avail));
    waiting = 0;
    if (r > 0) spillend = static_cast<int>(r);
    else if (r == 0 || (errno != EINTR && errno != EAGAIN)) return -1;
  }
  return spill[spillat++];
}

// ESC and the start marker have been read: gather the text up to the end
// marker, or until the terminal has been quiet for pastewait milliseconds
// (the text so far is kept), and hand it on as one key. A paste too large
// for memory is dropped with a bell, as a full queue drops a byte.
int pastein() {
  std::string text;
  bool lost = false;
  // Bytes of the end marker seen: they go into the text as they come and
  // are taken out once the marker is whole. The marker's first byte (ESC)
  // does not recur in it, so a failed partial match restarts at that byte.
  std::size_t matched = 0;
  for (int c; (c = pastebyte(pastewait)) >= 0;) {
    const char ch = static_cast<char>(c);
    matched = ch == PEND[matched] ? matched + 1 : ch == PEND[0] ? 1 : 0;
    if (!lost) {
      try {
        text.push_back(ch);
      } catch (const std::bad_alloc&) {
        lost = true;
        std::string().swap(text);
      }
    }
    if (matched == PEND.size()) {
      if (!lost) text.resize(text.size() - PEND.size());
      break;
    }
  }
  if (lost) ttputc(7);
  pastetext = std::move(text);
  return keycode(PASTEKEY);
}

// The matcher's bytes so far against the paste markers: the paste key when
// they are the start marker, -1 otherwise (setting prefix when they may
// become a marker).
int pastekey(const std::string& got, bool& prefix) {
  if (got == PSTART) return pastein();
  if (PSTART.starts_with(got) || PEND.starts_with(got)) prefix = true;
  return -1;
}

// Load the description; with `sized` the terminal line gives the size, so
// the entry need not.
int load(const char* name, bool sized) {
  use_env(false);
  // TERM is outside text: shown, not sent to the terminal as it is.
  if (tgetent(nullptr, name) != 1) return fail("Unknown terminal type " + caretform(name) + "!");
  int li = tgetnum("li");
  if (li <= 0 && !sized) return fail("termcap entry incomplete (lines)");
  term.last_row = li - 1;
  term.max_last_row = term.last_row;
  int co = tgetnum("co");
  if (co < 0 && !sized) return fail("Termcap entry incomplete (columns)");
  term.cols = co;
  term.max_cols = co;
  std::string pc = getcap("pc");
  PC = pc.empty() ? 0 : pc[0];
  CL = getcap("cl");
  CM = getcap("cm");
  CE = getcap("ce");
  UP = getcap("up");
  SE = getcap("se");
  SO = getcap("so");
  MR = getcap("mr");
  ME = getcap("me");
  usemr = !MR.empty() && !ME.empty() && MR != SO;
  revexist = !SO.empty() || usemr;
  TI = getcap("ti");
  TE = getcap("te");
  if (CL.empty() || CM.empty() || UP.empty()) return fail("Incomplete termcap entry\n");
  eolexist = !CE.empty();
  // tgoto may fall back on the library's UP to avoid sending a NUL.
  ::UP = UP.data();
  IS = getcap("is");
  KS = getcap("ks");
  KE = getcap("ke");
  // Colours only where the entry has the strings, a way back to the
  // terminal's own colours, and at least eight of them.
  FG = getcap("AF");
  BG = getcap("AB");
  oldcolors = FG.empty() || BG.empty();
  if (oldcolors) {
    FG = getcap("Sf");
    BG = getcap("Sb");
  }
  OP = getcap("op");
  if (OP.empty()) OP = getcap("me");
  const bool ecma = OP == "\033[39;49m";
  OPFG = ecma ? "\033[39m" : "";
  OPBG = ecma ? "\033[49m" : "";
  const int colors = tgetnum("Co");
  ncolors = (!FG.empty() && !BG.empty() && !OP.empty() && colors >= 8) ? colors : 0;
  bceexist = !ncolors || tgetflag("ut") > 0;
  wantfg = 7;
  wantbg = 0;
  sentfg = sentbg = -1;
  colorpending = false;
  mouse = !getcap("Km").empty();
  CS = getcap("cs");
  AL1 = getcap("al");
  DL1 = getcap("dl");
  ALN = getcap("AL");
  DLN = getcap("DL");
  SF1 = getcap("sf");
  SR1 = getcap("sr");
  SFN = getcap("SF");
  SRN = getcap("SR");
  CR = getcap("cr");
  DO = getcap("do");
  am = tgetflag("am") == 1;
  xn = tgetflag("xn") == 1;
  sizes.clear();
  for (KeyCapability& k : ttable) k.seq = getcap(k.name);
  pasteload(name);
  return TRUE;
}

}  // namespace

int tcapload(const char* name) { return load(name, false); }

void tcapio(int in, int out) {
  infd = in;
  outfd = out;
  drawing = true;
}

void putpad(const char* s) {
  if (s && *s) tputs(s, 1, putpadc);
}

void spal(const char*) {}

void tcapmouse(int want) {
  mousewant = want;
  if (!rawon) return;
  sendmouse(want);
  ttflush();
}

void keepshellscreen(bool keep) {
  keepshell = keep;
  if (keep || !rawon || !drawing) return;
  altscreen();
  ttflush();
}

void tcapsend(std::string_view s) {
  sendraw(s);
  ttflush();
}

int ttopen() {
  std::strcpy(os, "UNIX");
  if (tcgetattr(infd, &oldterm) < 0) {
    std::perror("Cannot TCGETA");
    return -1;
  }
  curterm = oldterm;
  // IXON too: with flow control on, ^S and ^Q would never reach the editor.
  curterm.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | IXON);
  curterm.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  curterm.c_cc[VMIN] = 1;
  curterm.c_cc[VTIME] = 0;
  if (tcsetattr(infd, TCSANOW, &curterm) < 0) {
    std::perror("Cannot TCSETA");
    return -1;
  }
  rawon = true;
  sizes.clear();  // carriage return and line feed may be treated otherwise now
  waiting = 0;    // another program may have read them
  return 0;
}

int ttclose() {
  waiting = 0;
  if (!rawon) return 0;
  if (tcsetattr(infd, TCSANOW, &oldterm) < 0) return -1;
  rawon = false;
  return 0;
}

void ttrestore() {
  if (rawon) tcsetattr(infd, TCSANOW, &oldterm);
}

void cook() {
  unsigned char c = 0;
  if (spillat < spillend) {
    c = spill[spillat++];
  } else {
    // One byte a read, the one asked for: bytes typed ahead after a key that
    // hands the terminal to another program (a shell, the suspended editor's
    // parent) stay the terminal's, for that program. But the count waiting
    // is asked only when none are known to wait, and those are read without
    // waiting for them again: a burst of keys costs one call per key.
    for (;;) {
      if (hupflag) emergency_exit(nullptr);
      if (waiting <= 0) {
        int w = waitin(-1);
        if (w < 0) emergency_exit(nullptr);
        if (w == 2) {
          if (tstpflag || contflag) jobsignals(true);
          else vtresize();
          continue;
        }
        int n = 0;
        waiting = ioctl(infd, FIONREAD, &n) == 0 ? n : 0;
      }
      ssize_t r = ::read(infd, &c, 1);
      if (r == 1) {
        --waiting;
        break;
      }
      waiting = 0;
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      emergency_exit("** Horrible read error occured **");
    }
  }
  qin(c);
  if (c == 0) {
    qin(1);
    qin(32);
  }
}

int escdelay() {
  if (const char* e = std::getenv("ESCDELAY"); e && *e) {
    char* end = nullptr;
    const long ms = std::strtol(e, &end, 10);
    if (*end == 0 && ms >= 0 && ms <= 10000) return static_cast<int>(ms);
  }
  if (!rawon) return ESC_WAIT_MS;
  // Bits per second of the line; ten bits carry a byte.
  static constexpr struct {
    speed_t code;
    long bps;
  } speeds[] = {{B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},   {B150, 150},
                {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200}, {B1800, 1800},
                {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
  speed_t code = cfgetispeed(&curterm);
  if (code == B0) code = cfgetospeed(&curterm);  // the input speed is the output's
  for (const auto& sp : speeds)
    if (sp.code == code) return static_cast<int>(std::max<long>(ESC_WAIT_MS, 8 * 10 * 1000 / sp.bps));
  return ESC_WAIT_MS;
}

int ttgetc() {
  while (inbufh == inbuft) cook();
  int c = inbuf[inbufh++];
  if (inbufh == inbuft) inbufh = inbuft = 0;
  return c;
}

int pastewait = PASTE_WAIT_MS;

int tcaptypahead() {
  if (in_next != in_last || pendc >= 0 || inbufh != inbuft || spillat < spillend) return 1;
  if (waiting > 0) return waiting;  // known from the last count
  int n = 0;
  if (ioctl(infd, FIONREAD, &n) < 0) return 0;
  waiting = n;
  return n;
}

int tcapwait(int ms) {
  if (tcaptypahead()) return 1;
  return waitin(ms) != 0;
}
