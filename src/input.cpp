// Keys: raw items become extended key codes here, and keyboard macros are
// recorded and played back below the decoder. Prompts: the line editor for
// every reply, the yes/no question, the echo routines and the completing
// reader of names.
#include "input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "exec.h"
#include "line.h"
#include "main.h"
#include "paste.h"
#include "tcap.h"
#include "unix.h"
#include "window.h"

int lastkey = 0;
int cpending = FALSE;
int charpending = 0;
int xpos = 0;
int ypos = 0;

namespace {

// Bytes read while assembling a character that turned out not to be one:
// they were recorded when first read, and come back as keys of their own.
int seqheld[4];
int nseqheld = 0;
int seqheldpos = 0;

}  // namespace

namespace {

// Raw items that the poll for the abort key read from the terminal, in the
// order they came, handed out by tgetc before anything else is read. When
// it is full the poll stops reading: the rest waits at the terminal.
constexpr int NHELD = 256;
int held[NHELD];
int heldh = 0;  // next item to hand out
int heldt = 0;  // just past the last item

// An extended key code from the raw items that next() gives: a byte, or
// the form 0, high byte, (column and row of a mouse key,) low byte.
template <typename Next>
int decodekey(Next next) {
  int c = next();
  if (c == 0) {
    int upper = next();
    if (upper & (KF_MOUSE >> 8)) {
      xpos = next();
      ypos = next();
    }
    int lower = next();
    c = ((upper & 0xff) << 8) | (lower & 0xff);
  }
  int low = c & 0xff;
  if (low < 0x20 || low == 0x7f) c = (c ^ 0x40) | KF_CONTROL;
  return c;
}

}  // namespace

bool keyheld() { return heldh != heldt; }

bool abortwaiting() {
  // Room for the longest key, so that a key is never split.
  while (heldt + 5 <= NHELD && term.typahead()) {
    const int start = heldt;
    // The mouse position belongs to the key when it is read for real.
    const int x = xpos, y = ypos;
    int c = decodekey([] { return held[heldt++] = term.read_char(); });
    xpos = x;
    ypos = y;
    if (c == abortc) {
      heldt = start;
      if (heldh == heldt) heldh = heldt = 0;
      return true;
    }
    // A paste's text waits in one place until its key is read: no second
    // paste is read in before that.
    if (c == PASTEKEY) break;
  }
  return false;
}

int (*key_wait)(int waited) = nullptr;

namespace {

// An item given back to be read again, or a byte held from a character that
// turned out not to be one: it was recorded when first read, or came from
// the macro, so it is not recorded again.
bool takeheld(int& c) {
  if (cpending) {
    cpending = FALSE;
    c = charpending;
  } else if (seqheldpos < nseqheld) {
    c = seqheld[seqheldpos++];
  } else {
    return false;
  }
  lastkey = c;
  return true;
}

// The next item of a playing macro; false when its runs are over (or it
// was stopped), and then the display is brought up to date once.
bool playitem(int& c) {
  // Playback is long work: the abort key or a hang-up ends it here.
  if (!interrupted()) {
    if (kbdptr < kbdend) {
      c = *kbdptr++;
      return true;
    }
    if (--kbdrep >= 1) {
      kbdptr = &kbdm[0];
      c = *kbdptr++;
      return true;
    }
  }
  kbdmode = STOP;
  update(FALSE);
  return false;
}

// The next item from the keyboard: a key the abort poll read ahead, or the
// terminal's next byte once the work of the wait is done.
int readitem() {
  if (heldh != heldt) {
    const int c = held[heldh++];
    if (heldh == heldt) heldh = heldt = 0;
    return c;
  }
  int waited = 0;
  for (int ms; key_wait && (ms = key_wait(waited)) >= 0; waited += ms)
    if (term.wait(ms)) break;
  return term.read_char();
}

void recorditem(int c) {
  *kbdptr++ = static_cast<int16_t>(c);
  kbdend = kbdptr;
  // The last slot stays free: 255 items at most.
  if (kbdptr == &kbdm[NKBDM - 1]) {
    kbdmode = STOP;
    term.beep();
  }
}

}  // namespace

int tgetc() {
  int c;
  if (takeheld(c)) return c;
  if (kbdmode == PLAY && playitem(c)) return c;
  // After a hang-up no key is waited for: every command is complete here.
  if (hupflag) emergency_exit(nullptr);
  c = readitem();
  lastkey = c;
  if (kbdmode == RECORD) recorditem(c);
  return c;
}

namespace {

// UTF-8 mode: the first byte c of a multi-byte character was read; read the
// rest, however the terminal splits it, so that the character is one key
// (its bytes into text, when given; the key code is c). A byte that cannot
// continue it is pushed back; the bytes before it, and the bytes of an
// invalid form, are then keys of their own, each an invalid byte.
void getseq(int c, KeyText* text) {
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
      if (text) {
        std::memcpy(text->bytes, seq, static_cast<std::size_t>(got));
        text->len = got;
      }
      return;
    }
  }
  // The push-back slot comes first, so the byte in it follows the others.
  // Nothing else is held now: held bytes are read before the terminal, and
  // only the last of them can start a character.
  nseqheld = seqheldpos = 0;
  for (int i = 1; i < got; ++i) seqheld[nseqheld++] = seq[i];
  if (cpending && nseqheld > 0) {
    seqheld[nseqheld++] = charpending;
    cpending = FALSE;
  }
}

}  // namespace

int keybytes(int c, const KeyText& text, char* out) {
  if (text.len > 0 && c == static_cast<unsigned char>(text.bytes[0])) {
    std::memcpy(out, text.bytes, static_cast<std::size_t>(text.len));
    return text.len;
  }
  out[0] = static_cast<char>(c);
  return 1;
}

int getkey(KeyText* text) {
  const int c = tgetc();
  if (text) text->len = 0;
  if (utf8mode && seqlen(c) > 1) {
    getseq(c, text);
    return c;
  }
  bool first = true;
  return decodekey([&] {
    if (!first) return tgetc();
    first = false;
    return c;
  });
}

int getkeyend(int endc, KeyText* text) {
  const bool was = escends;
  escends = endc == (KF_CONTROL | '[');
  const int c = getkey(text);
  escends = was;
  return c;
}

int getcmd() { return foldprefix(getkey()); }

int foldprefix(int c) {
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

// Columns that the echo of a character took.
int echo_width(const char* s, int len) {
  const int c = static_cast<unsigned char>(s[0]);
  if (c == '\r') return 4;
  if (c < 0x20 || c == 0x7f) return 2;
  if (!utf8mode) return 1;
  int n;
  return charwidth(decodech(reinterpret_cast<const unsigned char*>(s), len, &n));
}

// Echo one reply character, the len bytes at s, at the cursor: a carriage
// return as <NL>, another control character as ^ and a letter, anything
// else as the message line shows it. The believed column follows it even
// when it is not shown, so that the cursor stays where the reply would stand.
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
    if (ttcol >= 0 && ttcol + 1 < term.cols && vtshown(term.last_row, ttcol)) {
      term.move(term.last_row, ttcol);
      term.write_char(' ');
      term.move(term.last_row, ttcol);
    }
  }
  endmesg();
}

// The bytes of the character at s, of a text of n > 0 bytes.
int seqat(const char* s, int n) {
  int len;
  decodech(reinterpret_cast<const unsigned char*>(s), n, &len);
  return len;
}

// Take back the last character of the reply in buf[0, *cpos).
void unecho_last(const char* buf, int* cpos) {
  const int p = prevchar(reinterpret_cast<const unsigned char*>(buf), *cpos);
  unecho_reply(buf + p, *cpos - p);
  *cpos = p;
}

// Add one character, its n bytes at s, to a reply and echo it.
void addreply(char* buf, int& len, const char* s, int n) {
  std::memcpy(buf + len, s, static_cast<std::size_t>(n));
  echo_reply(buf + len, n);
  len += n;
  buf[len] = 0;
}

void addreply(char* buf, int& len, int c) {
  const char b = static_cast<char>(c);
  addreply(buf, len, &b, 1);
}

// The characters of t that fit, each whole; a CR ends them when `line`.
void addtext(char* buf, int& len, int maxlen, const std::string& t, bool line) {
  for (std::size_t i = 0; i < t.size();) {
    if (line && t[i] == '\r') break;
    const int n = seqat(t.data() + i, static_cast<int>(t.size() - i));
    if (len + n > maxlen - 1) break;
    if (t[i] != 0) addreply(buf, len, t.data() + i, n);
    i += static_cast<std::size_t>(n);
  }
}

// A typed or quoted key into a reply: its character whole, if it fits. A
// NUL would end the reply where it stands, so it is left out, as in a paste.
void addkey(char* buf, int& len, int maxlen, int ch, const KeyText& typed) {
  if (ch == 0) return;
  char text[4];
  const int n = keybytes(ch, typed, text);
  if (len + n <= maxlen - 1) addreply(buf, len, text, n);
}

void unreply(char* buf, int& len) {
  unecho_last(buf, &len);
  buf[len] = 0;
}

}  // namespace

int getstring(char* buf, int nbuf, int eolchar) {
  int cpos = 0;
  bool quotef = false;
  buf[0] = 0;
  for (;;) {
    KeyText typed;
    int c = quotef ? getkey(&typed) : getkeyend(eolchar, &typed);
    if (c == PASTEKEY) {
      // Pasted text goes into the reply as quoted keys would, as far as it fits.
      addtext(buf, cpos, nbuf, takepaste(), false);
      quotef = false;
      term.flush();
      continue;
    }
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
        if (cpos > 0) unreply(buf, cpos);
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
        while (cpos > 0) unreply(buf, cpos);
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
      for (const char* s = name; *s && cpos < nbuf - 1; ++s) addreply(buf, cpos, *s);
    } else {
      addkey(buf, cpos, nbuf, ch, typed);
    }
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

namespace {

// The walks of the kinds of name.

const Buffer* bufwalk = nullptr;
const char* bufname_next() {
  if (!bufwalk) return nullptr;
  const char* name = bufwalk->bname;
  bufwalk = bufwalk->next;
  return name;
}
const char* bufname_first(const char*) {
  bufwalk = bheadp;
  return bufname_next();
}

int cmdwalk = 0;
const char* cmdname_next() { return cmdwalk < numfunc ? namval(cmdwalk++) : nullptr; }
const char* cmdname_first(const char*) {
  cmdwalk = 0;
  return cmdname_next();
}

const char* filename_first(const char* reply) { return getffile(reply); }
const char* filename_next() { return getnfile(); }

// The mode prompts take colour names as well as mode names.
int modewalk = 0;
const char* modename_next() {
  if (modewalk < NUMMODES) return modename[modewalk++];
  if (modewalk < NUMMODES + NCOLORS) return cname[modewalk++ - NUMMODES];
  return nullptr;
}
const char* modename_first(const char*) {
  modewalk = 0;
  return modename_next();
}

int uc(char c) { return static_cast<unsigned char>(c); }

bool samechar(int a, int b, bool fold) { return a == b || (fold && upperc(a) == upperc(b)); }

// Whether name starts with the first len characters of reply.
bool starts(const char* name, const char* reply, int len, bool fold) {
  for (int i = 0; i < len; ++i)
    if (!name[i] || !samechar(uc(name[i]), uc(reply[i]), fold)) return false;
  return true;
}

// The prompt of a name reply and what is typed so far.
void askname(const char* prompt, const char* defval, const NameSource& kind, const char* reply,
             int len) {
  if (!discmd) movecursor(term.last_row, 0);
  else if (kind.flags & NS_RAWPROMPT) mlwrite("%s", prompt);
  else if (defval) mlwrite("%s[%s]: ", prompt, defval);
  else mlwrite("%s: ", prompt);
  for (int i = 0; i < len;) {
    const int n = seqat(reply + i, len - i);
    echo_reply(reply + i, n);
    i += n;
  }
  endmesg();
  term.flush();
}

// '/' after "~", "~user" or "$NAME": the directory they stand for takes
// the place of the whole reply, with a '/' after it. What does not fit
// changes nothing.
void expandreply(char* buf, int& len, int maxlen) {
  std::string to;
  std::string name(buf + 1, static_cast<std::size_t>(len - 1));
  if (buf[0] == '~') {
    const char* home = name.empty() ? nullptr : userhome(name.c_str());
    if (!home) {
      to = std::getenv("HOME");
      // An unknown user names the directory beside one's own home.
      if (!name.empty()) {
        std::size_t slash = to.rfind('/');
        to.erase(slash == std::string::npos ? 0 : slash + 1);
        to += name;
      }
    } else {
      to = home;
    }
  } else if (const char* value = std::getenv(name.c_str())) {
    to = value;
  }
  if (to.empty() || to.back() != '/') to += '/';
  if (to.size() > static_cast<std::size_t>(maxlen - 1)) {
    term.beep();
    return;
  }
  while (len > 0) unreply(buf, len);
  addtext(buf, len, maxlen, to, false);
  term.flush();
}

}  // namespace

const NameSource CMP_BUFFER{bufname_first, bufname_next, 0};
const NameSource CMP_COMMAND{cmdname_first, cmdname_next, NS_RAWPROMPT};
const NameSource CMP_FILENAME{filename_first, filename_next, NS_FILES};
const NameSource CMP_MODE{modename_first, modename_next, NS_RAWPROMPT | NS_FOLD};

bool comp_name(const NameSource& kind, char* reply, int& len, int maxlen) {
  reply[len] = 0;
  const bool files = kind.flags & NS_FILES;
  // An empty file name would scan the current directory for nothing.
  if (files && len == 0) return false;
  const bool fold = kind.flags & NS_FOLD;
  std::string common;
  int matches = 0;
  for (const char* name = kind.first(reply); name && !interrupted(); name = kind.next()) {
    if (!starts(name, reply, len, fold)) continue;
    if (++matches == 1) {
      common = name;
      continue;
    }
    auto i = static_cast<std::size_t>(len);
    while (i < common.size() && samechar(uc(common[i]), uc(name[i]), fold)) ++i;
    // Names that part inside a character share only the characters before.
    auto whole = static_cast<std::size_t>(len);
    while (whole < i) {
      const auto n = static_cast<std::size_t>(seqat(common.data() + whole, static_cast<int>(common.size() - whole)));
      if (whole + n > i) break;
      whole += n;
    }
    i = whole;
    common.resize(i);
    // The names part right after the reply: nothing can be added.
    if (i == static_cast<std::size_t>(len)) break;
  }
  if (matches == 0) {
    term.beep();
    return false;
  }
  // Letters added to a reply of either case follow its last letter.
  int (*lettercase)(int) = nullptr;
  for (int i = len - 1; i >= 0 && !lettercase; --i)
    if (fold && isletter(uc(reply[i]))) lettercase = is_upper(uc(reply[i])) ? upperc : lowerc;
  for (auto i = static_cast<std::size_t>(len); i < common.size();) {
    const int n = seqat(common.data() + i, static_cast<int>(common.size() - i));
    if (len + n > maxlen - 1) break;
    if (n == 1) addreply(reply, len, lettercase ? lettercase(uc(common[i])) : uc(common[i]));
    else addreply(reply, len, common.data() + i, n);
    i += static_cast<std::size_t>(n);
  }
  term.flush();
  if (matches != 1 || static_cast<std::size_t>(len) != common.size()) return false;
  // A directory stays open, so that typing goes on inside it.
  return !(files && common.back() == '/');
}

void clist_name(const NameSource& kind, const char* reply, int len) {
  Buffer* bp = bfind("[Completion list]", TRUE, BF_INVISIBLE);
  if (!bp || bclear(bp) != TRUE) {
    ctrlg(FALSE, 0);
    term.flush();
    return;
  }
  const std::string typed(reply, static_cast<std::size_t>(len));
  const bool fold = kind.flags & NS_FOLD;
  for (const char* name = kind.first(typed.c_str()); name && !interrupted(); name = kind.next()) {
    if (!starts(name, typed.c_str(), len, fold)) continue;
    // Control bytes as ^X: a file name can neither lay out the list nor
    // pass for another. Out of memory: what is listed so far is shown.
    if (addline(bp, caretform(name).c_str()) != TRUE) break;
  }
  wpopup(bp);
}

const char* complete(const char* prompt, const char* defval, const NameSource& kind, int maxlen) {
  static char buf[NFILEN + 1];
  if (maxlen > static_cast<int>(sizeof buf)) maxlen = sizeof buf;
  if (clexec) {
    if (nextarg("", buf, maxlen, ctoec('\r')) != TRUE) return nullptr;
    return buf;
  }
  const bool files = kind.flags & NS_FILES;
  int len = 0;
  buf[0] = 0;
  bool quotef = false;
  // A refusal stands on the message line until the next key.
  bool refused = false;
  if (prompt) askname(prompt, defval, kind, buf, len);
  for (;;) {
    KeyText typed;
    int c = quotef ? getkey(&typed) : getkeyend(sterm, &typed);
    if (c == PASTEKEY) {
      // A name is one line: the paste's first, as quoted keys would type it.
      if (refused && prompt) askname(prompt, defval, kind, buf, len);
      refused = quotef = false;
      addtext(buf, len, maxlen, takepaste(), true);
      term.flush();
      continue;
    }
    int ch = ectoc(c);
    if ((c & (KF_MOUSE | KF_FUNCTION)) || ch > 0xff) {
      quotef = false;
      continue;
    }
    if (refused && prompt) askname(prompt, defval, kind, buf, len);
    refused = false;
    if (quotef) {
      // Spaces and control characters go in only quoted.
      quotef = false;
      addkey(buf, len, maxlen, ch, typed);
      term.flush();
      continue;
    }
    if (ch == '\r' || ch == '\n') {
      // The reply is done with, as the reply editor leaves it.
      mlerase();
      if (defval && len == 0) return defval;
      return buf;
    }
    if (c == abortc) {
      ctrlg(FALSE, 0);
      term.flush();
      return nullptr;
    }
    if (ch == 0x7f || ch == 0x08) {
      if (len > 0) unreply(buf, len);
      term.flush();
      continue;
    }
    if (ch == 0x15) {
      while (len > 0) unreply(buf, len);
      term.flush();
      continue;
    }
    if (c == quotec) {
      quotef = true;
      continue;
    }
    bool completing = ch == ' ' || ch == '\t' || c == sterm;
    bool listing = ch == '?';
    bool expanding = files && ch == '/' && len > 0 &&
                     ((buf[0] == '~' && std::getenv("HOME")) || (buf[0] == '$' && len > 1));
    // Completion would show what the restricted user may not look at.
    if (files && restflag && (completing || listing || expanding)) {
      resterr();
      refused = true;
      continue;
    }
    if (completing) {
      if (comp_name(kind, buf, len, maxlen)) {
        // A file name completed is shown, and taken only with RETURN: it
        // may name a file to write over.
        if (files) continue;
        mlerase();
        return buf;
      }
      listing = true;
    }
    if (listing) {
      clist_name(kind, buf, len);
      update(TRUE);
      if (prompt) askname(prompt, defval, kind, buf, len);
      continue;
    }
    if (expanding) {
      expandreply(buf, len, maxlen);
      continue;
    }
    if (ch > ' ') {
      addkey(buf, len, maxlen, ch, typed);
      term.flush();
    }
  }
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
  // An empty name is no buffer's name and makes none.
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
