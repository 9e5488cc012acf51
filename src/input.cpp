// Keys: raw items become extended key codes here, and keyboard macros are
// recorded and played back below the decoder. Prompts: the line editor for
// every reply, the yes/no question and the echo routines.
#include "input.h"

#include <cstring>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "exec.h"
#include "main.h"

int lastkey = 0;
int cpending = FALSE;
int charpending = 0;
int xpos = 0;
int ypos = 0;

int tgetc() {
  // A pushed-back item was recorded, or came from the macro, when it was
  // first read: it comes back first and is not recorded again.
  if (cpending) {
    cpending = FALSE;
    lastkey = charpending;
    return charpending;
  }
  if (kbdmode == PLAY) {
    if (kbdptr < kbdend) return *kbdptr++;
    if (--kbdrep >= 1) {
      kbdptr = &kbdm[0];
      return *kbdptr++;
    }
    kbdmode = STOP;
    update(FALSE);
  }
  int c = term.read_char();
  lastkey = c;
  if (kbdmode == RECORD) {
    *kbdptr++ = static_cast<int16_t>(c);
    kbdend = kbdptr;
    // The last slot stays free: 255 items at most.
    if (kbdptr == &kbdm[NKBDM - 1]) {
      kbdmode = STOP;
      term.beep();
    }
  }
  return c;
}

int getkey() {
  int c = tgetc();
  if (c == 0) {
    int upper = tgetc();
    if (upper & (KF_MOUSE >> 8)) {
      xpos = tgetc();
      ypos = tgetc();
    }
    int lower = tgetc();
    c = ((upper & 0xff) << 8) | (lower & 0xff);
  }
  int low = c & 0xff;
  if (low < 0x20 || low == 0x7f) c = (c ^ 0x40) | KF_CONTROL;
  return c;
}

int getcmd() {
  int c = getkey();
  KeyBinding* kp = getbind(c);
  if (kp && kp->kind == KB_COMMAND && (kp->command == meta || kp->command == cex)) {
    int flag = (kp->command == meta) ? KF_META : KF_CTLX;
    int c2 = getkey();
    return (c2 & ~0xff) | upperc(c2 & 0xff) | flag;
  }
  return c;
}

int ectoc(int c) {
  if (c == (KF_CONTROL | ' ')) return 0;
  if (c & KF_CONTROL) c = (c & ~KF_CONTROL) ^ 0x40;
  if (c & KF_FUNCTION) c &= 0xff;
  return c;
}

int ctoec(int c) {
  if (c == 0) return KF_CONTROL | ' ';
  if (c < 0x20 || c == 0x7f) return KF_CONTROL | (c ^ 0x40);
  return c;
}

// ---------------------------------------------------------------- replies

namespace {

// Keep the record of the message line a string while a reply is echoed.
void endmesg() { *lastptr = 0; }

// Echo one reply character at the cursor: a carriage return as <NL>,
// another control character as ^ and a letter, anything else as itself.
// The believed column follows it even when it is not shown, so that the
// cursor stays where the reply would stand.
void echoput(int c, bool shown) {
  auto col = [shown](int ch) {
    if (shown) mlout(ch);
    ++ttcol;
  };
  if (c == '\r') {
    for (const char* s = "<NL>"; *s; ++s) col(*s);
  } else if (c < 0x20 || c == 0x7f) {
    col('^');
    col(c ^ 0x40);
  } else {
    col(c);
  }
  endmesg();
}

void echo_reply(int c) { echoput(c, disinp); }

// Columns that the echo of c took.
int echo_width(int c) {
  if (c == '\r') return 4;
  if (c < 0x20 || c == 0x7f) return 2;
  return 1;
}

// Take back the echo of one reply character, one column at a time. The
// blank is written by address rather than by backspacing, so that columns
// past the edge of the message line (never written) are never blanked at
// the wrong place.
void unecho_reply(int c) {
  for (int i = echo_width(c); i > 0; --i) {
    --ttcol;
    if (!disinp) continue;
    if (lastptr > lastmesg) --lastptr;
    if (ttcol >= 0 && ttcol + 1 < term.cols) {
      term.move(term.last_row, ttcol);
      term.write_char(' ');
      term.move(term.last_row, ttcol);
    }
  }
  endmesg();
}

}  // namespace

int getstring(char* buf, int nbuf, int eolchar) {
  int cpos = 0;
  bool quotef = false;
  buf[0] = 0;
  for (;;) {
    int c = getkey();
    int ch = ectoc(c);
    // Keys that stand for no byte: function and mouse keys, and the keys
    // that still carry a prefix after decoding.
    bool special = (c & (KF_MOUSE | KF_FUNCTION)) || ch > 0xff;
    if (!quotef) {
      if (c == eolchar) {
        buf[cpos] = 0;
        mlerase();
        return cpos != 0 ? TRUE : FALSE;
      }
      if (c == abortc) {
        ctrlg(FALSE, 0);
        term.flush();
        return ABORT;
      }
      if (special) continue;
      if (ch == 0x7f || ch == 0x08) {
        if (cpos > 0) unecho_reply(static_cast<unsigned char>(buf[--cpos]));
        buf[cpos] = 0;
        term.flush();
        continue;
      }
      if (ch == 0x0b) {
        buf[0] = 0;
        mlwrite("");
        term.flush();
        return TRUE;
      }
      if (ch == 0x15) {
        while (cpos > 0) unecho_reply(static_cast<unsigned char>(buf[--cpos]));
        buf[0] = 0;
        term.flush();
        continue;
      }
      if (c == quotec) {
        quotef = true;
        continue;
      }
    }
    quotef = false;
    if (special) {
      char name[16];
      cmdstr(c, name);
      for (const char* s = name; *s && cpos < nbuf - 1; ++s) {
        buf[cpos++] = *s;
        echo_reply(static_cast<unsigned char>(*s));
      }
    } else if (cpos < nbuf - 1) {
      buf[cpos++] = static_cast<char>(ch);
      echo_reply(ch);
    }
    buf[cpos] = 0;
    term.flush();
  }
}

int mlreply(const char* prompt, char* buf, int nbuf) {
  return nextarg(prompt, buf, nbuf, ctoec('\r'));
}

int mlreply(const char* prompt, std::string& reply, int nbuf) {
  return nextarg(prompt, reply, nbuf, ctoec('\r'));
}

int mlyesno(const char* prompt) {
  mlwrite("%s [y/n]? ", prompt);
  int c = getcmd();
  if (c == abortc) return ABORT;
  return (c == 'y' || c == 'Y') ? TRUE : FALSE;
}

int echochar(int c, int col) {
  movecursor(term.last_row, col);
  c &= 0xff;
  echoput(c, true);
  term.flush();
  return col + echo_width(c);
}

int echostring(const char* s, int col, int limit) {
  if (!s) return col;
  for (; *s; ++s) {
    col = echochar(static_cast<unsigned char>(*s), col);
    if (col >= limit) {
      mlout('$');
      ++ttcol;
      endmesg();
      return col + 1;
    }
  }
  return col;
}

void ostring(const char* s) {
  if (discmd) mlputs(s);
  endmesg();
}

int mlprompt(const char* prompt, const char* dflt, int eolchar) {
  if (!discmd) return 0;
  mlwrite("%s", prompt);
  if (dflt && *dflt) {
    mlputs("[");
    echostring(dflt, ttcol, 64);
    mlputs("]");
  }
  mlputs("<");
  char name[16];
  if (eolchar == ctoec('\r')) mlputs("NL");
  else if (eolchar == ctoec(0x1b)) mlputs("META");
  else mlputs(cmdstr(eolchar, name));
  mlputs(">: ");
  endmesg();
  term.flush();
  return ttcol;
}

// ---------------------------------------------------------------- names

const char* complete(const char* prompt, const char* defval, int kind, int maxlen) {
  static char buf[NFILEN + 1];
  if (maxlen > static_cast<int>(sizeof buf)) maxlen = sizeof buf;
  if (clexec) {
    if (nextarg("", buf, maxlen, ctoec('\r')) != TRUE) return nullptr;
    return buf;
  }
  if (prompt) {
    if (kind == CMP_COMMAND) mlwrite("%s", prompt);
    else if (defval) mlwrite("%s[%s]: ", prompt, defval);
    else mlwrite("%s: ", prompt);
  }
  int status = getstring(buf, maxlen, ctoec('\r'));
  if (status == ABORT) return nullptr;
  if (status == FALSE && defval) return defval;
  return buf;
}

const char* gtfilename(const char* prompt) {
  // One byte beyond the limit, so that a longer name is seen and refused.
  const char* dflt = curbp->fname[0] ? curbp->fname : nullptr;
  const char* name = complete(prompt, dflt, CMP_FILENAME, NFILEN + 1);
  if (name && std::strlen(name) >= static_cast<std::size_t>(NFILEN)) {
    mlwrite("%%File name too long");
    return nullptr;
  }
  return name;
}

Buffer* getcbuf(const char* prompt, const char* defval, int createflag) {
  const char* name = complete(prompt, defval, CMP_BUFFER, NBUFN + 1);
  // No buffer has an empty name, and none is made with one.
  if (!name || !*name) return nullptr;
  if (std::strlen(name) >= static_cast<std::size_t>(NBUFN)) {
    mlwrite("%%Buffer name too long");
    return nullptr;
  }
  return bfind(name, createflag, 0);
}

Command getname(const char* prompt) {
  const char* name = complete(prompt, nullptr, CMP_COMMAND, NSTRING);
  if (!name) return nullptr;
  return fncmatch(name);
}
