// The key-binding table, the command-name table, key names and hooks.
#pragma once

#include <array>
#include <string_view>

#include "orvane.h"

constexpr int KEYTAB_SIZE = 300;

struct CommandEntry {
  std::string_view name;  // command name
  Command function;       // its command
};

extern std::array<KeyBinding, KEYTAB_SIZE> keytab;  // bindings in use, then KB_NONE
extern const CommandEntry names[];      // sorted byte-wise by name
extern const int numfunc;               // entries in names

KeyBinding* getbind(int c);
const char* getfname(const KeyBinding* kp);
Command fncmatch(const char* fname);
const char* namval(int index);
int binary(const char* key, const char* (*tval)(int), int tlength);
const char* transbind(char* skey);
int setkey(KeyBinding* key, const char* name);
int execkey(const KeyBinding* key, int f, int n);

// Key name of code c into seq (at least 16 bytes); returns seq.
char* cmdstr(int c, char* seq);
// Key code of a key name; writes into keyname while it decodes.
int stock(char* keyname);

// The key name parser at compile time, for the default table.
constexpr int key(std::string_view s) {
  int c = 0;
  std::size_t i = 0;
  auto at = [&](std::string_view p) { return s.substr(i, p.size()) == p; };
  if (at("^X") && s.size() > i + 2) { c |= KF_CTLX; i += 2; }
  if (at("A-")) { c |= KF_ALT; i += 2; }
  if (at("S-")) { c |= KF_SHIFT; i += 2; }
  if (at("MS")) { c |= KF_MOUSE; i += 2; }
  if (at("M-")) { c |= KF_META; i += 2; }
  if (at("FN")) { c |= KF_FUNCTION; i += 2; }
  if (at("^") && s.size() > i + 1) {
    c |= KF_CONTROL;
    ++i;
    if (s[i] == '@') return c | ' ';
  }
  int ch = static_cast<unsigned char>(s[i]);
  if (ch < ' ') { ch += 64; c |= KF_CONTROL; }
  if (!(c & (KF_FUNCTION | KF_MOUSE | KF_SHIFT | KF_ALT)) && (c & (KF_META | KF_CTLX)) &&
      ch >= 'a' && ch <= 'z')
    ch -= 32;
  return c | ch;
}
