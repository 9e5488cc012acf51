// Command lines: tokens and their values, the reply reader under every
// prompt, running one line, and the commands that run a named command or a
// typed line. While a line runs (clexec), every prompt takes the line's next
// token instead of asking, so commands need no code of their own for it.
#include "exec.h"

#include <cstring>
#include <string>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "eval.h"
#include "input.h"
#include "macro.h"
#include "main.h"

int clexec = FALSE;
const char* execstr = nullptr;
int execlevel = 0;
int cmdstatus = TRUE;
int macbug = FALSE;
int replyabort = FALSE;

namespace {

int nesting = 0;       // command lines and evaluations in progress
bool runaway = false;  // the limit was reached: everything fails until the outermost level ends

int escaped(int c) {
  switch (c) {
    case 'b': return 8;
    case 'f': return 12;
    case 'l': return 10;
    case 'n':
    case 'r': return 13;
    case 't': return 9;
    default: return c;
  }
}

// "#name": the rest of the point's line in that buffer; the point moves to
// the next line. A shown buffer's point is in its window (the current one
// when it shows the buffer), not in the buffer record.
bool bufferline(const std::string& name, std::string& value) {
  Buffer* bp = bfind(name.c_str(), FALSE, 0);
  if (!bp) return false;
  Window* wp = curwp->buffer == bp ? curwp : nullptr;
  if (!wp)
    for_each_window([&](Window* w) {
      if (!wp && w->buffer == bp) wp = w;
    });
  Line*& dot = wp ? wp->dotline : bp->dotline;
  int32_t& off = wp ? wp->dotoff : bp->dotoff;
  if (dot == bp->header) {
    value = "<END>";
    return true;
  }
  const auto* text = reinterpret_cast<const char*>(ltext(dot));
  value.assign(text + off, static_cast<std::size_t>(llength(dot) - off));
  dot = lforw(dot);
  off = 0;
  if (wp) wp->flags |= WF_MOVE;
  return true;
}

// "@prompt": a reply typed at the keyboard, whatever mode is on.
bool askvalue(const std::string& rest, std::string& value) {
  std::string prompt;
  if (!getval(rest, prompt)) {
    if (runaway) return false;
    prompt.clear();
  }
  mlwrite("%s", prompt.c_str());
  char reply[NSTRING];
  if (getstring(reply, NSTRING, ctoec('\r')) == ABORT) {
    replyabort = TRUE;
    return false;
  }
  value = reply;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- tokens

const char* token(const char* src, std::string& tok) {
  tok.clear();
  if (!src) return src;
  while (*src == ' ' || *src == '\t') ++src;
  bool quoted = false;
  while (*src) {
    int c = static_cast<unsigned char>(*src++);
    if (c == '~') {
      // A tilde at the very end is dropped.
      if (!*src) break;
      tok += static_cast<char>(escaped(static_cast<unsigned char>(*src++)));
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) break;
    if (c == '"') {
      // The opening quote stays, so that the value can tell a string from
      // a word; the closing one ends the token.
      if (quoted) break;
      quoted = true;
    }
    tok += static_cast<char>(c);
  }
  return src;
}

int gettyp(std::string_view text) {
  if (text.empty()) return TOK_EMPTY;
  int c = static_cast<unsigned char>(text[0]);
  switch (c) {
    case '@': return TOK_ASK;
    case '#': return TOK_BUFFER;
    case '%': return TOK_USERVAR;
    case '$': return TOK_ENVVAR;
    case '&': return TOK_FUNCTION;
    case '!': return TOK_DIRECTIVE;
    case '*': return TOK_LABEL;
    case '"': return TOK_STRING;
    default: return (c >= '0' && c <= '9') ? TOK_NUMBER : TOK_WORD;
  }
}

namespace {

bool evaluate(const std::string& tok, std::string& value) {
  const std::string rest = tok.empty() ? std::string() : tok.substr(1);
  switch (gettyp(tok)) {
    case TOK_EMPTY:
      value.clear();
      return true;
    case TOK_ASK:
      return askvalue(rest, value);
    case TOK_BUFFER: {
      std::string name;
      if (!getval(rest, name)) name.clear();
      return bufferline(name, value);
    }
    case TOK_USERVAR:
      value = gtusr(rest);
      return true;
    case TOK_ENVVAR:
      value = gtenv(rest);
      return true;
    case TOK_FUNCTION:
      value = gtfun(rest);
      return true;
    case TOK_DIRECTIVE:
    case TOK_LABEL:
      return false;
    case TOK_STRING:
      value = rest;
      return true;
    default:
      value = tok;
      return true;
  }
}

}  // namespace

bool getval(const std::string& tok, std::string& value) {
  Nest nest;
  if (!nest.ok) return false;
  // A runaway below this level leaves no value at any level.
  return evaluate(tok, value) && !runaway;
}

// ---------------------------------------------------------------- replies

namespace {

// The keyboard side of nextarg: the prompt, then the line editor.
int askreply(const char* prompt, char* buf, int size, int terminator) {
  // With messages off the prompt is not written, but the reply's echo still
  // belongs on the message line. An empty prompt leaves the line as it is,
  // for a caller that wrote its own.
  if (!discmd) movecursor(term.last_row, 0);
  else if (prompt && *prompt) mlwrite("%s", prompt);
  return getstring(buf, size, terminator);
}

}  // namespace

int nextarg(const char* prompt, std::string& reply, int size, int terminator) {
  if (clexec) {
    std::string tok;
    execstr = token(execstr, tok);
    if (!getval(tok, reply)) {
      reply.clear();
      // A runaway evaluation stops its command as an abort would.
      return runaway ? ABORT : FALSE;
    }
    return TRUE;
  }
  std::string buf(static_cast<std::size_t>(size > 1 ? size : 1), '\0');
  int status = askreply(prompt, buf.data(), size > 1 ? size : 1, terminator);
  reply.assign(buf.c_str());
  return status;
}

int nextarg(const char* prompt, char* buf, int size, int terminator) {
  // Typed replies go straight into the caller's array, which may hold a
  // key that its owner wipes; nothing else keeps a copy.
  if (!clexec) return askreply(prompt, buf, size, terminator);
  std::string reply;
  int status = nextarg(prompt, reply, size, terminator);
  bytecopy(buf, reply.c_str(), size > 1 ? size - 1 : 0);
  explicit_bzero(reply.data(), reply.size());
  return status;
}

int macarg(std::string& value) {
  Restore<int> mode(clexec);
  clexec = TRUE;
  return nextarg("", value, NSTRING, ctoec('\r'));
}

bool toodeep() { return runaway; }

Nest::Nest() {
  if (nesting >= MAXNEST && !runaway) {
    runaway = true;
    mlwrite("%%Nesting too deep");
  }
  ok = !runaway;
  ++nesting;
}

Nest::~Nest() {
  if (--nesting == 0) runaway = false;
}

// ---------------------------------------------------------------- running

std::string procname(std::string_view name) {
  // A name too long for "[name]" to be a buffer name names nothing.
  if (name.size() + 2 >= static_cast<std::size_t>(NBUFN)) return "";
  // Appended piece by piece: a string sum here sets off a false warning of
  // the optimised build.
  std::string bname(1, '[');
  bname += name;
  bname += ']';
  return bname;
}

Buffer* procbuf(std::string_view name) {
  const std::string bname = procname(name);
  if (bname.empty()) return nullptr;
  return bfind(bname.c_str(), FALSE, 0);
}

int runbuf(Buffer* bp, int n) {
  while (n-- > 0) {
    if (interrupted()) return ABORT;
    int status = dobuf(bp);
    if (status != TRUE) return status;
  }
  return TRUE;
}

int docmd(const char* cline) {
  if (execlevel != 0) return TRUE;
  Nest nest;
  if (!nest.ok) return FALSE;
  Restore<const char*> position(execstr);
  execstr = cline;
  lastflag = thisflag;
  thisflag = 0;

  int f = FALSE;
  int n = 1;
  std::string name;
  int status = macarg(name);
  if (status != TRUE) return status;
  // Anything but a word first is a count, which may come from a variable
  // or a function; a value that begins with '-' is a word.
  if (gettyp(name) != TOK_WORD) {
    f = TRUE;
    std::string count;
    if (!getval(name, count)) count.clear();
    n = asc_int(count);
    status = macarg(name);
    if (status != TRUE) return status;
  }

  Restore<int> mode(clexec);
  if (Command fn = fncmatch(name.c_str())) {
    clexec = TRUE;
    status = fn(f, n);
    cmdstatus = status;
    return status;
  }
  if (Buffer* bp = procbuf(name)) {
    clexec = TRUE;
    status = runbuf(bp, n);
    cmdstatus = status;
    return status;
  }
  return mlfail("[No such function]");
}

// ---------------------------------------------------------------- commands

int namedcmd(int f, int n) {
  if (clexec) {
    std::string tok;
    std::string name;
    execstr = token(execstr, tok);
    if (!getval(tok, name)) name.clear();
    // An undefined variable names nothing, without a word about it.
    if (name == errorm) return FALSE;
    Command fn = fncmatch(name.c_str());
    if (!fn) return mlfail("[No such function]");
    // The command named on a line asks its own questions at the keyboard.
    Restore<int> mode(clexec);
    clexec = FALSE;
    return fn(f, n);
  }
  // An aborted reply was said so by the prompt: it names no function.
  const char* reply = complete(": ", nullptr, CMP_COMMAND, NSTRING);
  if (!reply) return ABORT;
  Command fn = fncmatch(reply);
  if (!fn) return mlfail("[No such function]");
  return fn(f, n);
}

int execcmd(int, int) {
  std::string line;
  int status = mlreply(": ", line, NSTRING);
  if (status != TRUE) return status;
  execlevel = 0;
  // The line follows the command before it, as a key would: a yank-pop
  // on it pops the yank typed just before.
  thisflag = lastflag;
  return docmd(line.c_str());
}
