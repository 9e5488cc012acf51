// Keys: raw items become extended key codes here, and keyboard macros are
// recorded and played back below the decoder. Prompts: the line editor for
// every reply, the yes/no question, the echo routines and the completing
// reader of names.
#include "input.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "exec.h"
#include "journal.h"
#include "line.h"
#include "main.h"
#include "paste.h"
#include "unix.h"
#include "window.h"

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
  // The one place where the editor waits for the terminal: the journal
  // is written here.
  journal_wait();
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
    if (ttcol >= 0 && ttcol + 1 < term.cols && vtshown(term.last_row, ttcol)) {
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
    if (c == PASTEKEY) {
      // Pasted text goes into the reply as quoted keys would, as far as it fits.
      for (char p : takepaste()) {
        if (cpos >= nbuf - 1) break;
        buf[cpos++] = p;
        echo_reply(static_cast<unsigned char>(p));
      }
      buf[cpos] = 0;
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

// Add one character to a name reply and echo it.
void addreply(char* buf, int& len, int c) {
  buf[len++] = static_cast<char>(c);
  buf[len] = 0;
  echo_reply(c);
}

void unreply(char* buf, int& len) {
  unecho_reply(uc(buf[--len]));
  buf[len] = 0;
}

// The prompt of a name reply and what is typed so far.
void askname(const char* prompt, const char* defval, const NameSource& kind, const char* reply,
             int len) {
  if (!discmd) movecursor(term.last_row, 0);
  else if (kind.flags & NS_RAWPROMPT) mlwrite("%s", prompt);
  else if (defval) mlwrite("%s[%s]: ", prompt, defval);
  else mlwrite("%s: ", prompt);
  for (int i = 0; i < len; ++i) echo_reply(uc(reply[i]));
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
  for (char c : to) addreply(buf, len, uc(c));
  term.flush();
}

// A name as the list shows it: control bytes as ^X, so that a file name
// cannot lay out the list or be taken for another.
std::string listed(const char* name) {
  std::string s;
  for (; *name; ++name) {
    int c = uc(*name);
    if (c < 0x20 || c == 0x7f) {
      s += '^';
      c ^= 0x40;
    }
    s += static_cast<char>(c);
  }
  return s;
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
  for (auto i = static_cast<std::size_t>(len); i < common.size() && len < maxlen - 1; ++i)
    addreply(reply, len, lettercase ? lettercase(uc(common[i])) : uc(common[i]));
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
    // Out of memory: what is listed so far is shown.
    if (addline(bp, listed(name).c_str()) != TRUE) break;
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
    int c = getkey();
    if (c == PASTEKEY) {
      // A name is one line: the paste's first, as quoted keys would type it.
      if (refused && prompt) askname(prompt, defval, kind, buf, len);
      refused = quotef = false;
      for (char p : takepaste()) {
        if (p == '\r') break;
        if (p != 0 && len < maxlen - 1) addreply(buf, len, uc(p));
      }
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
      if (ch != 0 && len < maxlen - 1) addreply(buf, len, ch);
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
    if (ch > ' ' && len < maxlen - 1) {
      addreply(buf, len, ch);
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
