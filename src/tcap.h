// The capability terminal driver: raw mode, buffered output, the input
// queue and the function-key matcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvane.h"

extern int eolexist;  // the terminal can erase to end of line
extern int revexist;  // the terminal has reverse video
extern int bceexist;  // an erase fills with the background colour in force
extern int ncolors;   // colours the driver shows: 8 or more, or 0 for none
extern char os[16];   // "$os"
extern char sres[16]; // "$sres"

int ttopen();
int ttclose();
// Give the terminal line the settings it had before the open, and nothing
// else: safe to call from a signal handler.
void ttrestore();
int ttgetc();
void cook();
int tcaptypahead();
int tcapwait(int ms);
void putpad(const char* s);
void spal(const char* s);

// Output buffer capacity; tests may flush it on purpose.
constexpr int NOBUF = 256;
// Entries of the input queue that cook() fills.
constexpr int NINBUF = 64;
// Bytes of the ring through which the key matcher hands on what it read.
constexpr int NKEYRING = 64;

// How long to wait after an ESC that ends a prompt for the rest of a key
// sequence, before taking the ESC alone: the ESCDELAY of the environment
// (milliseconds, 0 to 10000) when it is set, else escdelay()'s default. A
// terminal sends a key's sequence in one write, so the rest normally comes
// with the ESC.
constexpr int ESC_WAIT_MS = 5;  // the shortest default
extern int escwait;              // the wait in force; set at the open
// The wait to use: ESCDELAY, or ESC_WAIT_MS but at least the time the
// terminal line takes to carry eight bytes at its speed.
int escdelay();

// How far apart the bytes of one key may come, as a slow or remote link
// splits them: the wait after an ESC that is a prefix, and between the later
// bytes of a sequence. ESCDELAY stands where it is longer.
constexpr int SEQ_WAIT_MS = 100;
extern int seqwait;  // SEQ_WAIT_MS; the key fuzz target, whose input is all there, makes it 0

// True while a lone ESC ends what is being read (a reply, an incremental
// search): the ESC is then handed on after escwait, and the rest of a key
// it began, arriving within the sequence wait after it, is still taken as
// that key, where else those bytes would be typed. Elsewhere the ESC is a
// prefix, and the wait after it is the sequence wait: what the prefix folds
// in must be the whole key.
extern bool escends;

// How long the terminal may be quiet in the middle of a paste before the
// paste is taken to have ended (its end marker lost).
constexpr int PASTE_WAIT_MS = 1000;
extern int pastewait;  // PASTE_WAIT_MS; tests shorten it

// One function key: the capability that names it, the key code it gives,
// and the sequence the terminal sends for it (empty when it has none).
struct KeyCapability {
  char name[3];      // two-letter capability name
  int16_t code;      // extended key code
  std::string seq;   // filled when the description is loaded; any length
};

constexpr int NTTABLE = 39;

// The key a well-formed sequence gives when it stands for no key known
// here ("FN?"): unbound, so that it is dropped whole with "[Key not bound]".
constexpr int UNKNOWNKEY = KF_FUNCTION | '?';
extern KeyCapability ttable[NTTABLE];

// Mouse reports the editor can ask for: presses and releases, and drags
// with a button held.
constexpr int MOUSE_PRESS = 0x01;
constexpr int MOUSE_DRAG = 0x02;
// Ask for the reports of `want` (MOUSE_ bits) from now on: at once while
// the terminal is the editor's, else when it takes the terminal again.
// Only a terminal whose description says it reports the mouse is asked.
void tcapmouse(int want);

// While `keep` is true a resume gives the editor the keyboard but leaves
// the shell's screen shown, so that what a command wrote can be read and
// a key waited for; false shows the editor's screen again at once.
void keepshellscreen(bool keep);

// Send bytes that are no capability as they are, and flush.
void tcapsend(std::string_view s);

// ---- test seam
// The real terminal is descriptor 0 for input, line settings, typeahead and
// the window size, and 1 for output. A test hands the driver descriptors of
// its own (a pipe, a pty) with tcapio(), which also lets output through
// before an open, and loads a terminal type by name with tcapload().

// Read, and set the line of, `in`; write to `out`.
void tcapio(int in, int out);
// Load the description of terminal type `name` as the open does: sizes from
// the entry, capability strings, the key table. Touches no descriptor.
// TRUE, or FALSE after printing the open's message and requesting exit 1.
int tcapload(const char* name);
