// Key reading and decoding, prompts and reply editing.
#pragma once

#include <string>

#include "orvane.h"

extern int lastkey;      // last raw item read from the terminal or push-back
extern int cpending;     // a pushed-back item waits
extern int charpending;  // the pushed-back item
extern int xpos, ypos;   // mouse column and row of the last mouse key

// What a key types as text beyond its code: in UTF-8 mode the bytes of a
// character of several bytes, whose key code is its first byte. Any other
// key types its own byte and leaves it empty.
struct KeyText {
  char bytes[4];  // the character's bytes
  int len = 0;    // how many; 0 = none
};

// One raw input item: the push-back first, then held bytes, a playing
// keyboard macro, keys the abort poll read ahead, and last the terminal,
// after the work of the wait for a key (key_wait). A recording macro keeps
// the items the terminal gave. After a hang-up no key is waited for: the
// editor ends through the emergency save.
int tgetc();

// ---- the wait for a key
//
// Work done while the editor waits for a key (writing the journal, echoing
// a pending prefix) is done here and nowhere else. The hook is installed at
// start-up; null means none. tgetc calls it each time before it reads the
// terminal, never for an item that comes from the push-back, the held bytes
// or a playing macro, with the milliseconds it has waited for this key so
// far: 0 on the first call, then the sum of the waits it asked for. It
// returns how many more milliseconds to wait for a key before it is called
// again, or a negative number when it has nothing more to do for this key;
// tgetc waits that long (term.wait) and reads the key as soon as one comes.
// It may write files and the message line (leaving the cursor where it
// was), and must not read keys.
extern int (*key_wait)(int waited);
// One extended key code, decoded from the raw items; into `text`, when
// given, what the key types beyond its code.
int getkey(KeyText* text = nullptr);
// getkey where the key `endc` ends what is read: when that is ESC, a lone
// ESC takes effect at once (the terminal driver's escends).
int getkeyend(int endc, KeyText* text = nullptr);
// For the poll of long work: read the keys waiting at the terminal without
// blocking, keeping them in order for tgetc, until the abort key comes,
// which is taken and gives true.
bool abortwaiting();
int getcmd();
// c, or, when c is bound to meta-prefix or ctlx-prefix, the next key with
// that prefix's flag: the second half of getcmd.
int foldprefix(int c);
int ectoc(int c);
int ctoec(int c);
// The bytes key c types: the whole character that `text` holds when c is
// its key, else the byte c. Their count (at most 4).
int keybytes(int c, const KeyText& text, char* out);

// Ask on the message line for a reply ended by carriage return; at most
// nbuf - 1 characters. TRUE for a reply, FALSE for an empty one, ABORT.
int mlreply(const char* prompt, char* buf, int nbuf);
// The same into a string: typed, at most nbuf - 1 characters; from a
// command line, the whole value.
int mlreply(const char* prompt, std::string& reply, int nbuf);
// The reply editor: DEL and ^H take back a character, ^U the whole reply,
// ^K ends with an empty reply, the quote key takes the next key as text,
// the abort key gives ABORT, eolchar ends the reply.
int getstring(char* buf, int nbuf, int eolchar);
// "prompt [y/n]? ": TRUE for y or Y, ABORT for the abort key, else FALSE.
int mlyesno(const char* prompt);
// A search prompt "prompt[default]<terminator>: "; returns the column where
// the reply starts, 0 when messages are off.
int mlprompt(const char* prompt, const char* dflt, int eolchar);
// One reply character at a column of the message line; the next column.
int echochar(int c, int col);
// A string with echochar, cut with '$' once the limit column is reached.
int echostring(const char* s, int col, int limit);
// A string at the cursor, when messages are on.
void ostring(const char* s);

// ---------------------------------------------------------------- names
//
// Name completion. A kind of name is a NameSource: a walk over its
// candidate names in the order the list shows them, and a few flags.
// `complete` reads a reply of that kind: space, TAB and the search
// terminator extend it as far as every candidate starting with it agrees
// (accepting it at once when it is all of the only candidate), '?' pops up
// "[Completion list]" with the matching candidates.
//
// A new kind is a walk and one record, e.g. for a table of names:
//
//   namespace {
//   int vari = 0;
//   const char* varnext() { return vari < NVARS ? varname[vari++] : nullptr; }
//   const char* varfirst(const char*) { vari = 0; return varnext(); }
//   }
//   const NameSource CMP_VARIABLE{varfirst, varnext, NS_RAWPROMPT};  // extern in the header
//   ... complete("Variable to set: ", nullptr, CMP_VARIABLE, NSTRING) ...
//
// `first` gets the reply typed so far (a walk may use it to pick where to
// look, as the file walk picks the directory; it may also leave out names
// that do not start with it) and starts the walk again each time; the
// names it hands out must stay valid until the next call of the walk.
// Only one walk runs at a time.

constexpr int NS_RAWPROMPT = 0x01;  // the prompt is written as given, never with a default
constexpr int NS_FOLD = 0x02;       // letters match in either case
constexpr int NS_FILES = 0x04;      // file names: ~ and $VAR on '/', a directory stays open,
                                    // refused in restricted mode

struct NameSource {
  const char* (*first)(const char* reply);  // start the walk: the first name, or null
  const char* (*next)();                    // the next name, or null at the end
  int flags;                                // NS_ bits
};

// Buffer names in list order; command names in table order; file names of
// the reply's directory in directory order; mode names, then colour names.
extern const NameSource CMP_BUFFER;
extern const NameSource CMP_COMMAND;
extern const NameSource CMP_FILENAME;
extern const NameSource CMP_MODE;

// Read a name of a kind, at most maxlen - 1 characters: the prompt is
// written as "prompt[default]: " or "prompt: " (as given for NS_RAWPROMPT);
// carriage return on an empty reply gives the default when there is one.
// The reply (a static buffer that the next call overwrites), the default,
// or null when aborted. In command-line mode the line's next argument.
const char* complete(const char* prompt, const char* defval, const NameSource& kind, int maxlen);
// Extend reply (len characters) as far as every candidate that starts with
// it agrees, echoing what is added, at most maxlen - 1 characters in all;
// the bell when nothing matches. True when exactly one candidate matches
// and the reply is now all of it (for file names: not a directory).
bool comp_name(const NameSource& kind, char* reply, int& len, int maxlen);
// Fill "[Completion list]" with every candidate that starts with the first
// len characters of reply and pop it up.
void clist_name(const NameSource& kind, const char* reply, int len);

// A file name, with the current buffer's file name as the default.
const char* gtfilename(const char* prompt);
// A buffer name, looked up and created when createflag asks for it.
Buffer* getcbuf(const char* prompt, const char* defval, int createflag);
// A command name and the command of that name, or null.
Command getname(const char* prompt);
