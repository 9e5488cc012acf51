// Command lines: tokens and their values, the reply reader under every
// prompt, running one line, and the commands that run a named command or a
// typed line.
#pragma once

#include <string>
#include <string_view>

#include "orvane.h"

extern int clexec;          // a command line is running: prompts take its tokens
extern const char* execstr; // read position in the running command line, or null
extern int execlevel;       // enclosing false conditions; lines are skipped while > 0
extern int cmdstatus;       // status of the last command run from a command line
extern int macbug;          // the macro debugger is on ($debug)
extern int replyabort;      // an "@" reply of a command line was aborted

// Token types, by the first character of a text.
constexpr int TOK_EMPTY = 0;      // no text
constexpr int TOK_ASK = 1;        // @prompt: a reply typed by the user
constexpr int TOK_BUFFER = 2;     // #buffer: the next line of a buffer
constexpr int TOK_USERVAR = 3;    // %name
constexpr int TOK_ENVVAR = 4;     // $name
constexpr int TOK_FUNCTION = 5;   // &fun and its arguments
constexpr int TOK_DIRECTIVE = 6;  // !directive
constexpr int TOK_LABEL = 7;      // *label
constexpr int TOK_NUMBER = 8;     // a digit first
constexpr int TOK_STRING = 9;     // "quoted
constexpr int TOK_WORD = 10;      // anything else, '-' included

// Runs and evaluations nest at most this deep; deeper ones stop with a
// message instead of exhausting the stack.
constexpr int MAXNEST = 1000;

// Cut the next token out of src into tok, whole; returns the read position
// after it (src itself when src is null).
const char* token(const char* src, std::string& tok);
int gettyp(std::string_view text);
// The value of a token into value; false when it has none (an aborted
// reply, a missing buffer, nesting too deep). May read further tokens from
// execstr (function arguments, "&ind").
bool getval(const std::string& tok, std::string& value);

// The reply reader under every prompt. In command-line mode: the value of
// the next token, whole (an exhausted line gives "" and TRUE; no value gives
// FALSE). Otherwise: the prompt, then at most size - 1 typed characters.
int nextarg(const char* prompt, std::string& reply, int size, int terminator);
// The same into a caller's array; a value is cut to size - 1 characters, so
// a caller that passes one byte more than its field sees a longer value.
int nextarg(const char* prompt, char* buf, int size, int terminator);
// The next token's value, in command-line mode whatever the mode is.
int macarg(std::string& value);

// Run one command line: an optional count, a command or procedure name, its
// arguments. Does nothing (TRUE) while execlevel is above 0.
int docmd(const char* cline);
// Run a macro buffer n times, stopping at the first run that fails; a
// count of 0 or less runs nothing.
int runbuf(Buffer* bp, int n);
// "[" + name + "]", the buffer name of a procedure or numbered macro, or ""
// when that is too long for a buffer name.
std::string procname(std::string_view name);
// The buffer "[" + name + "]" of a procedure or numbered macro, or null.
Buffer* procbuf(std::string_view name);

// One level of nesting (a command line, an evaluation, a key's command or
// a hook) for as long as it lives; `ok` is false, after the message, once
// the limit has been reached.
struct Nest {
  bool ok;
  Nest();
  ~Nest();
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
};

// Whether the nesting limit was reached and the outermost level is still
// unwinding: everything fails on the way out, with "%Nesting too deep" shown.
bool toodeep();

// Put a global back as it was when this goes out of scope.
template <typename T>
struct Restore {
  T& var;
  T saved;
  explicit Restore(T& v) : var(v), saved(v) {}
  ~Restore() { var = saved; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;
};

int namedcmd(int f, int n);  // "execute-named-command"
int execcmd(int f, int n);   // "execute-command-line"
