// Keys: raw items become extended key codes here, and keyboard macros are
// recorded and played back below the decoder. Prompts: the line editor for
// every reply, the yes/no question and the echo routines.
#include "input.h"

#include <algorithm>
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
char keytext[5];

namespace {

// Bytes read while assembling a character that turned out not to be one:
// they were recorded when first read, and come back as keys of their own.
int held[4];
int nheld = 0;
int heldpos = 0;

}  // namespace

int tgetc() {
  // A pushed-back item was recorded, or came from the macro, when it was
  // first read: it comes back first and is not recorded again.
  if (cpending) {
    cpending = FALSE;
    lastkey = charpending;
    return charpending;
  }
  if (heldpos < nheld) {
    lastkey = held[heldpos++];
    return lastkey;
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

namespace {

// UTF-8 mode: the first byte c of a multi-byte character was read; read the
// rest, however the terminal splits it, so that the character is one key
// (its bytes in keytext; the key code is c). A byte that cannot continue
// it is pushed back; the bytes before it, and the bytes of an invalid form,
// are then keys of their own, each an invalid byte.
void getseq(int c) {
  const int need = seqlen(c);
  unsigned char seq[4] = {static_cast<unsigned char>(c)};
  int got = 1;
  while (got < need) {
    const int b = tgetc();
    if (b < 0x80 || b > 0xBF) {
      cpending = TRUE;
      charpending = b;
      break;
    }
    seq[got++] = static_cast<unsigned char>(b);
  }
  int len;
  if (got == need) {
    decodech(seq, got, &len);
    if (len == got) {
      std::memcpy(keytext, seq, static_cast<std::size_t>(got));
      keytext[got] = 0;
      return;
    }
  }
  // The push-back slot comes first, so the byte in it follows the others.
  // Nothing else is held now: held bytes are read before the terminal, and
  // only the last of them can start a character.
  nheld = heldpos = 0;
  for (int i = 1; i < got; ++i) held[nheld++] = seq[i];
  if (cpending && nheld > 0) {
    held[nheld++] = charpending;
    cpending = FALSE;
  }
}

}  // namespace

int keybytes(int c, char* out) {
  if (keytext[0] && c == static_cast<unsigned char>(keytext[0])) {
    const int n = static_cast<int>(std::strlen(keytext));
    std::memcpy(out, keytext, static_cast<std::size_t>(n));
    return n;
  }
  out[0] = static_cast<char>(c);
  return 1;
}

int getkey() {
  int c = tgetc();
  keytext[0] = 0;
  if (utf8mode && seqlen(c) > 1) {
    getseq(c);
    return c;
  }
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

// Echo one reply character, the len bytes at s, at the cursor: a carriage
// return as <NL>, another control character as ^ and a letter, anything
// else as the message line shows it. The believed column follows it even
// when it is not shown, so that the cursor stays where the reply would stand.
void echoput(const char* s, int len, bool shown);

// Columns that the echo of a character took.
int echo_width(const char* s, int len) {
  const int c = static_cast<unsigned char>(s[0]);
  if (c == '\r') return 4;
  if (c < 0x20 || c == 0x7f) return 2;
  if (!utf8mode) return 1;
  int n;
  return charwidth(decodech(reinterpret_cast<const unsigned char*>(s), len, &n));
}

void echoput(const char* s, int len, bool shown) {
  const int c = static_cast<unsigned char>(s[0]);
  auto col = [shown](int ch) {
    if (shown) mlout(ch);
    ++ttcol;
  };
  if (c == '\r') {
    for (const char* t = "<NL>"; *t; ++t) col(*t);
  } else if (c < 0x20 || c == 0x7f) {
    col('^');
    col(c ^ 0x40);
  } else if (shown) {
    mlputch(s, len, false);
  } else {
    ttcol += echo_width(s, len);
  }
  endmesg();
}

void echo_reply(const char* s, int len) { echoput(s, len, disinp); }

// Bytes the echo of a character left in the record of the message line:
// a glyph its own bytes, anything else one per column.
int echo_bytes(const char* s, int len) {
  int n;
  const int c = decodech(reinterpret_cast<const unsigned char*>(s), len, &n);
  return glyphwidth(c) >= 0 ? n : echo_width(s, len);
}

// Take back the echo of one reply character, one column at a time. The
// blank is written by address rather than by backspacing, so that columns
// past the edge of the message line (never written) are never blanked at
// the wrong place.
void unecho_reply(const char* s, int len) {
  if (disinp) lastptr -= std::min<std::ptrdiff_t>(lastptr - lastmesg, echo_bytes(s, len));
  for (int i = echo_width(s, len); i > 0; --i) {
    --ttcol;
    if (!disinp) continue;
    if (ttcol >= 0 && ttcol + 1 < term.cols) {
      term.move(term.last_row, ttcol);
      term.write_char(' ');
      term.move(term.last_row, ttcol);
    }
  }
  endmesg();
}

// Take back the last character of the reply in buf[0, *cpos).
void unecho_last(const char* buf, int* cpos) {
  const int p = prevchar(reinterpret_cast<const unsigned char*>(buf), *cpos);
  unecho_reply(buf + p, *cpos - p);
  *cpos = p;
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
        if (cpos > 0) unecho_last(buf, &cpos);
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
        while (cpos > 0) unecho_last(buf, &cpos);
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
        echo_reply(s, 1);
      }
    } else {
      // A character goes in whole or not at all.
      char text[4];
      const int len = keybytes(ch, text);
      if (cpos + len <= nbuf - 1) {
        std::memcpy(buf + cpos, text, static_cast<std::size_t>(len));
        echo_reply(buf + cpos, len);
        cpos += len;
      }
    }
    buf[cpos] = 0;
    term.flush();
  }
}

int mlreply(const char* prompt, char* buf, int nbuf) {
  return nextarg(prompt, buf, nbuf, ctoec('\r'));
}

int mlyesno(const char* prompt) {
  mlwrite("%s [y/n]? ", prompt);
  int c = getcmd();
  if (c == abortc) return ABORT;
  return (c == 'y' || c == 'Y') ? TRUE : FALSE;
}

namespace {

int echotext(const char* s, int len, int col) {
  movecursor(term.last_row, col);
  echoput(s, len, true);
  term.flush();
  return col + echo_width(s, len);
}

}  // namespace

int echochar(int c, int col) {
  const char b = static_cast<char>(c);
  return echotext(&b, 1, col);
}

int echostring(const char* s, int col, int limit) {
  if (!s) return col;
  for (int n = static_cast<int>(std::strlen(s)); n > 0;) {
    int len;
    decodech(reinterpret_cast<const unsigned char*>(s), n, &len);
    col = echotext(s, len, col);
    s += len;
    n -= len;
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
  if (!name) return nullptr;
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
