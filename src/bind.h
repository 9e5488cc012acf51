// The key-binding table, the command-name table, key names and hooks.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "orvane.h"

constexpr int KEYTAB_SIZE = 300;  // records the table starts with; it grows
constexpr int NKEYNAME = 16;  // room for the longest key name (14) and a NUL

// The key-binding table: the bindings in use, packed in no particular
// order, then the end record (kind KB_NONE). It starts in a fixed array of
// KEYTAB_SIZE records and moves to a heap array twice the size whenever a
// new binding finds no room, so records move: hold no record across a
// binding.
struct KeyTable {
  KeyBinding* rec;  // the records
  std::size_t cap;  // records allocated
  KeyBinding& operator[](std::size_t i) const { return rec[i]; }
  std::size_t size() const { return cap; }
  KeyBinding* begin() const { return rec; }
  KeyBinding* end() const { return rec + cap; }
};

struct CommandEntry {
  std::string_view name;  // command name, NUL-terminated behind the view
  Command function;       // its command
};

extern KeyTable keytab;                 // bindings in use, then the end record
extern const CommandEntry names[];      // sorted byte-wise by name
extern const int numfunc;               // entries in names

// The record bound to key code c, or null.
KeyBinding* getbind(int c);
// The name of what a record runs: a command name (the first in byte order
// when a command has two), a macro buffer's name, or null.
const char* getfname(const KeyBinding* kp);
// The command of that name, or null.
Command fncmatch(const char* fname);
// The name at index of names.
const char* namval(int index);
// Index of key among tlength names in byte order (tval(i) is the i-th), or -1.
int binary(const char* key, const char* (*tval)(int), int tlength);
// What the key of that key name runs, or "ERROR"; writes into skey.
const char* transbind(char* skey);
// Point a hook at a command or at the macro buffer "[name]"; "" turns it off.
int setkey(KeyBinding* key, const char* name);
// Run what a record names with f and n.
int execkey(const KeyBinding* key, int f, int n);
// The key for a binding command: one key as it comes when raw, else a key
// with a prefix folded in; in command-line mode the next argument's key name.
// -1 after "[Bad key name]" for a name that is not a key name.
int getckey(int mflag);

// Bind a key to a command (KB_COMMAND) or a macro buffer (KB_MACRO): its
// record when it has one, else a new record at the end; FALSE after
// "%Out of memory" when the table cannot grow.
int addbind(int c, int kind, Command fn, Buffer* bp);
// Remove the binding of key c: the last record takes its place. FALSE when
// c has none.
int unbindchar(int c);
// A buffer is going away: every key bound to it is unbound and every hook
// that runs it runs "nop" instead.
void unbindbuf(const Buffer* bp);

int bindtokey(int f, int n);   // "bind-to-key"
int macrotokey(int f, int n);  // "macro-to-key"
int unbindkey(int f, int n);   // "unbind-key"

// Key name of code c into seq (NKEYNAME bytes); returns seq.
char* cmdstr(int c, char* seq);
// Key code of a key name; writes the decoded character back into keyname.
int stock(char* keyname);
// The code of a key name as stock reads it, or -1 when it is none: empty,
// ending after its prefixes, or holding a byte above 127.
int keycode(char* keyname);

// The key-name reader shared by stock and the compile-time table: the code,
// and the index of the name's character (s.size() when the name stops after
// its prefixes; the code then holds the prefix flags alone). up upper-cases
// the character of a META or control-X key.
struct KeyName {
  int code;
  std::size_t at;
};

constexpr KeyName parsekey(std::string_view s, int (*up)(int)) {
  int c = 0;
  std::size_t i = 0;
  auto at = [&](std::string_view p) { return s.substr(i, p.size()) == p; };
  auto take = [&](std::string_view p, int flag) {
    if (at(p)) {
      c |= flag;
      i += p.size();
    }
  };
  // "^X" alone is control-X itself, not the prefix.
  if (s.size() > i + 2) take("^X", KF_CTLX);
  take("A-", KF_ALT);
  take("S-", KF_SHIFT);
  take("MS", KF_MOUSE);
  take("M-", KF_META);
  take("FN", KF_FUNCTION);
  bool caret = false;
  if (at("^") && s.size() > i + 1) {
    c |= KF_CONTROL;
    ++i;
    caret = true;
  }
  if (i >= s.size()) return {c, i};
  int ch = static_cast<unsigned char>(s[i]);
  if (caret && ch == '@') ch = ' ';
  if (ch < ' ') {
    ch += 64;
    c |= KF_CONTROL;
  }
  if (!(c & (KF_FUNCTION | KF_MOUSE | KF_SHIFT | KF_ALT)) && (c & (KF_META | KF_CTLX)))
    ch = up(ch);
  return {c | ch, i};
}

constexpr int upper_ascii(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// A key name at compile time, for the default table (whose names are ASCII).
constexpr int key(std::string_view s) { return parsekey(s, upper_ascii).code; }
