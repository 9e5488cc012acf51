// The capability terminal driver. It reads the terminal's description
// through the termcap interface, keeps the line in raw mode, collects output
// in a buffer written with one system call per flush, and reads input
// through a small queue.
#include "tcap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include "main.h"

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

}  // namespace

TerminalDriver term = {
    0,  0, 0, 0, 0, 0, 8, 64, 10,
    tcapopen, tcapclose, tcapkopen, tcapkclose, tcapgetc, ttputc, ttflush, tcapmove,
    tcapeeol, tcapeeop, tcapclrd, tcapbeep, tcaprev, tcapcres, tcapfcol, tcapbcol,
    tcaptypahead,
};

int eolexist = TRUE;
int revexist = FALSE;
char os[16];
char sres[16];

namespace {

// Capability strings, kept for the run; empty when the terminal lacks one.
std::string CL, CM, CE, UP, SE, SO, IS, KS, KE;
char PC = 0;

unsigned char outbuf[NOBUF];
int outbuft = 0;

int inbuf[NINBUF];
int inbufh = 0;
int inbuft = 0;

struct termios oldterm;
struct termios curterm;
bool rawon = false;

std::string getcap(const char* id) {
  char area[4096];
  char* ap = area;
  const char* s = tgetstr(id, &ap);
  return s ? std::string(s) : std::string();
}

void fail(const char* msg) {
  std::fputs(msg, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  meexit(1);
}

int tcapopen() {
  std::strcpy(os, "UNIX");
  const char* tv = std::getenv("TERM");
  if (!tv || !*tv) {
    fail("Environment variable TERM not defined!");
    return FALSE;
  }
  if (tgetent(nullptr, tv) != 1) {
    char msg[200];
    std::snprintf(msg, sizeof msg, "Unknown terminal type %.150s!", tv);
    fail(msg);
    return FALSE;
  }
  int li = tgetnum("li");
  if (li <= 0) {
    fail("termcap entry incomplete (lines)");
    return FALSE;
  }
  term.last_row = li - 1;
  term.max_last_row = term.last_row;
  int co = tgetnum("co");
  if (co < 0) {
    fail("Termcap entry incomplete (columns)");
    return FALSE;
  }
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
  if (CL.empty() || CM.empty() || UP.empty()) {
    fail("Incomplete termcap entry\n");
    return FALSE;
  }
  eolexist = !CE.empty();
  IS = getcap("is");
  KS = getcap("ks");
  KE = getcap("ke");
  if (term.last_row < 2 || term.cols < 10) {
    fail("Terminal is too small: at least 3 rows and 10 columns are needed");
    return FALSE;
  }
  if (!isatty(0)) {
    fail("Standard input is not a terminal");
    return FALSE;
  }
  if (ttopen() != 0) {
    meexit(1);
    return FALSE;
  }
  if (!IS.empty()) putpad(IS.c_str());
  if (!KS.empty()) putpad(KS.c_str());
  return TRUE;
}

int tcapclose() {
  if (!KE.empty()) putpad(KE.c_str());
  ttflush();
  return ttclose();
}

int tcapkopen() {
  std::strcpy(sres, "NORMAL");
  return TRUE;
}

int tcapkclose() { return TRUE; }

int tcapgetc() { return ttgetc(); }

int ttputc(int c) {
  if (outbuft >= NOBUF) ttflush();
  outbuf[outbuft++] = static_cast<unsigned char>(c);
  return TRUE;
}

int ttflush() {
  int off = 0;
  int result = 0;
  while (off < outbuft) {
    ssize_t w = ::write(1, outbuf + off, static_cast<std::size_t>(outbuft - off));
    if (w < 0) {
      if (errno == EINTR) continue;
      result = 1;
      break;
    }
    off += static_cast<int>(w);
  }
  outbuft = 0;
  return result;
}

int putpadc(int c) { return ttputc(c); }

int tcapmove(int row, int col) {
  putpad(tgoto(CM.c_str(), col, row));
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
  if (state) {
    if (!SO.empty()) putpad(SO.c_str());
  } else if (!SE.empty()) {
    putpad(SE.c_str());
  }
  return TRUE;
}

int tcapcres(const char*) { return TRUE; }
int tcapfcol(int) { return TRUE; }
int tcapbcol(int) { return TRUE; }

void qin(int c) {
  if (inbuft >= NINBUF) {
    ttputc(7);
    return;
  }
  inbuf[inbuft++] = c;
}

}  // namespace

void putpad(const char* s) {
  if (s && *s) tputs(s, 1, putpadc);
}

void spal(const char*) {}

int ttopen() {
  std::strcpy(os, "UNIX");
  if (tcgetattr(0, &oldterm) < 0) {
    std::perror("Cannot TCGETA");
    return -1;
  }
  curterm = oldterm;
  curterm.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | IXON);
  curterm.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  curterm.c_cc[VMIN] = 1;
  curterm.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &curterm) < 0) {
    std::perror("Cannot TCSETA");
    return -1;
  }
  rawon = true;
  return 0;
}

int ttclose() {
  if (!rawon) return 0;
  if (tcsetattr(0, TCSANOW, &oldterm) < 0) return -1;
  rawon = false;
  return 0;
}

void cook() {
  unsigned char c;
  for (;;) {
    ssize_t r = ::read(0, &c, 1);
    if (r == 1) break;
    if (r < 0 && errno == EINTR && !hupflag) continue;
    emergency_exit(hupflag ? nullptr : "** Horrible read error occured **");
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
  if (inbufh != inbuft) return 1;
  int n = 0;
  if (ioctl(0, FIONREAD, &n) < 0) return 0;
  return n;
}
