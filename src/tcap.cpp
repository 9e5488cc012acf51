// The capability terminal driver. It reads the terminal's description
// through the termcap interface, keeps the line in raw mode, collects output
// in a buffer written with one system call per flush, reads input through a
// small queue, and turns the sequences that function keys send into key
// codes.
#include "tcap.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "display.h"
#include "main.h"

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
int tcapregion(int top, int bot);
int tcapinsl(int n);
int tcapdell(int n);
int tcapscrup(int n);
int tcapscrdn(int n);
int tcapnextrow();
int tcapcost(int op, int a, int b);
int load(const char* name);

}  // namespace

TerminalDriver term = {
    0,  0, 0, 0, 0, 0, 8, 64, 10,
    tcapopen, tcapclose, tcapkopen, tcapkclose, tcapgetc, ttputc, ttflush, tcapmove,
    tcapeeol, tcapeeop, tcapclrd, tcapbeep, tcaprev, tcapcres, tcapfcol, tcapbcol,
    tcaptypahead,
    tcapregion, tcapinsl, tcapdell, tcapscrup, tcapscrdn, tcapnextrow, tcapcost,
};

int eolexist = TRUE;
int revexist = FALSE;
char os[16];
char sres[16];

namespace {

constexpr int16_t fn(char c) { return static_cast<int16_t>(KF_FUNCTION | c); }
constexpr int16_t ct(char c) { return static_cast<int16_t>(KF_CONTROL | c); }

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
};

namespace {

// What most terminals send whatever their description says: the cursor
// keys in both modes, the editing keypad and F1-F10. Tried after the
// terminal's own sequences.
struct Sequence {
  std::string_view seq;
  int16_t code;
};
constexpr Sequence usual[] = {
    {"\033[A", fn('P')},   {"\033[B", fn('N')},   {"\033[C", fn('F')},   {"\033[D", fn('B')},
    {"\033OA", fn('P')},   {"\033OB", fn('N')},   {"\033OC", fn('F')},   {"\033OD", fn('B')},
    {"\033[H", fn('<')},   {"\033OH", fn('<')},   {"\033[1~", fn('<')},  {"\033[7~", fn('<')},
    {"\033[F", fn('>')},   {"\033OF", fn('>')},   {"\033[4~", fn('>')},  {"\033[8~", fn('>')},
    {"\033[5~", fn('Z')},  {"\033[6~", fn('V')},  {"\033[2~", fn('C')},  {"\033[3~", fn('D')},
    {"\033OP", fn('1')},   {"\033OQ", fn('2')},   {"\033OR", fn('3')},   {"\033OS", fn('4')},
    {"\033[11~", fn('1')}, {"\033[12~", fn('2')}, {"\033[13~", fn('3')}, {"\033[14~", fn('4')},
    {"\033[15~", fn('5')}, {"\033[17~", fn('6')}, {"\033[18~", fn('7')}, {"\033[19~", fn('8')},
    {"\033[20~", fn('9')}, {"\033[21~", fn('0')},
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

// Bytes the key matcher hands on: an extended key form, or the bytes of a
// sequence that matched nothing. read_char drains it first.
unsigned char in_buf[NKEYRING];
int in_next = 0;
int in_last = 0;
// The byte that ended a failed match; it may start a sequence itself.
int pendc = -1;

struct termios oldterm;
struct termios curterm;
bool rawon = false;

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
  in_buf[in_last] = static_cast<unsigned char>(c);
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
}

int tcapopen() {
  std::strcpy(os, "UNIX");
  drawing = false;
  const char* tv = std::getenv("TERM");
  if (!tv || !*tv) return fail("Environment variable TERM not defined!");
  if (!load(tv)) return FALSE;
  if (!isatty(infd)) return fail("Standard input is not a terminal");
  // The description only knows a default size; the window may differ.
  int rows = 0, cols = 0;
  if (winsize(rows, cols)) {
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
  putpad(IS.c_str());
  putpad(KS.c_str());
  emptyring();
  return TRUE;
}

int tcapclose() {
  if (drawing) {
    putpad(KE.c_str());
    ttflush();
  }
  drawing = false;
  return ttclose();
}

int tcapkopen() {
  std::strcpy(sres, "NORMAL");
  return TRUE;
}

int tcapkclose() { return TRUE; }

// Wait at most `ms` milliseconds (forever when negative) for input. 1 when
// input waits (or the descriptor has an error the read will report), 0 on
// time-out, -1 when a hang-up or termination signal has arrived. The signals
// stay blocked except inside ppoll, so one that comes just before the wait
// still ends it.
int waitin(int ms) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int result;
  for (;;) {
    if (hupflag) {
      result = -1;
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

// The next byte for the matcher: a queued one, or one that arrives within
// the ESC wait; -1 when none comes.
int nextbyte() {
  if (inbufh == inbuft && waitin(ESC_WAIT_MS) <= 0) return -1;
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

// ESC has been read: collect the bytes after it while they could still be
// the start of a known sequence. A complete sequence gives its key code;
// anything else hands on ESC and the bytes as they came.
int fkey() {
  std::string got(1, '\033');
  for (;;) {
    int c = nextbyte();
    if (c < 0) break;
    got.push_back(static_cast<char>(c));
    bool prefix = false;
    auto consider = [&](std::string_view seq) {
      // Longer ones could not pass through the ring when they fail.
      if (seq.empty() || seq.size() >= NKEYRING) return false;
      if (seq == got) return true;
      if (seq.starts_with(got)) prefix = true;
      return false;
    };
    for (const KeyCapability& k : ttable)
      if (consider(k.seq)) return keycode(k.code);
    for (const Sequence& s : usual)
      if (consider(s.seq)) return keycode(s.code);
    if (!prefix) {
      got.pop_back();
      pendc = c;
      break;
    }
  }
  for (std::size_t i = 1; i < got.size(); ++i) ringput(static_cast<unsigned char>(got[i]));
  return 27;
}

int tcapgetc() {
  if (in_next != in_last) return ringget();
  int c;
  if (pendc >= 0) {
    c = pendc;
    pendc = -1;
  } else {
    c = ttgetc();
  }
  return c == 27 ? fkey() : c;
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

int tcapmove(int row, int col) {
  if (!CM.empty()) putpad(tgoto(CM.c_str(), col, row));
  return TRUE;
}

int tcapeeol() {
  putpad(CE.c_str());
  return TRUE;
}

int tcapeeop() {
  putpad(CL.c_str());
  return TRUE;
}

int tcapclrd() {
  putpad(CL.c_str());
  return TRUE;
}

int tcapbeep() { return ttputc(7); }

int tcaprev(int state) {
  putpad(state ? SO.c_str() : SE.c_str());
  return TRUE;
}

int tcapcres(const char*) { return TRUE; }
int tcapfcol(int) { return TRUE; }
int tcapbcol(int) { return TRUE; }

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

int sendrepeated(const std::string& many, const std::string& one, int n) {
  if (n <= 0) return TRUE;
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

int load(const char* name) {
  use_env(false);
  if (tgetent(nullptr, name) != 1) return fail(std::string("Unknown terminal type ") + name + "!");
  int li = tgetnum("li");
  if (li <= 0) return fail("termcap entry incomplete (lines)");
  term.last_row = li - 1;
  term.max_last_row = term.last_row;
  int co = tgetnum("co");
  if (co < 0) return fail("Termcap entry incomplete (columns)");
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
  revexist = !SO.empty();
  if (CL.empty() || CM.empty() || UP.empty()) return fail("Incomplete termcap entry\n");
  eolexist = !CE.empty();
  // tgoto may fall back on the library's UP to avoid sending a NUL.
  ::UP = UP.data();
  IS = getcap("is");
  KS = getcap("ks");
  KE = getcap("ke");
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
  return TRUE;
}

}  // namespace

int tcapload(const char* name) { return load(name); }

void tcapio(int in, int out) {
  infd = in;
  outfd = out;
  drawing = true;
}

void putpad(const char* s) {
  if (s && *s) tputs(s, 1, putpadc);
}

void spal(const char*) {}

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
  return 0;
}

int ttclose() {
  if (!rawon) return 0;
  if (tcsetattr(infd, TCSANOW, &oldterm) < 0) return -1;
  rawon = false;
  return 0;
}

void cook() {
  unsigned char c = 0;
  for (;;) {
    if (waitin(-1) < 0) emergency_exit(nullptr);
    ssize_t r = ::read(infd, &c, 1);
    if (r == 1) break;
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    emergency_exit("** Horrible read error occured **");
  }
  qin(c);
  if (c == 0) {
    qin(1);
    qin(32);
  }
}

int ttgetc() {
  while (inbufh == inbuft) cook();
  int c = inbuf[inbufh++];
  if (inbufh == inbuft) inbufh = inbuft = 0;
  return c;
}

int tcaptypahead() {
  if (in_next != in_last || pendc >= 0 || inbufh != inbuft) return 1;
  int n = 0;
  if (ioctl(infd, FIONREAD, &n) < 0) return 0;
  return n;
}
