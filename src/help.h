// The commands that describe keys and commands, the help file, and the
// search for the editor's own files.
#pragma once

#include <string>

// How flook searches, as bits.
constexpr int FL_HOME = 0x01;     // the home directory first
constexpr int FL_STARTUP = 0x02;  // a start-up command file: the safe search

// ".orvanerc", "orvane.hlp", the two fixed search directories, and "" for
// the last try, the plain name.
extern const char* const pathname[5];

// Where a file can be opened for reading, or "" when it is nowhere.
//
// A name with a '/' (for a file the user names, also a ':' or a '\') is
// taken as it is. Otherwise, for a file the user names (execute-file, the
// help file): HOME when FL_HOME, the current directory, each PATH entry
// (empty and "." entries skipped), /usr/local/, /usr/lib/, the plain name
// again, then the data directories. For a start-up file (FL_STARTUP): HOME,
// $XDG_CONFIG_HOME/orvane/ (~/.config/orvane/), the fixed directories, the
// data directories; never the current directory or PATH. The data
// directories are the installed one (PREFIX/share/orvane/) and the
// share/orvane/ of the tree the running binary sits in (its directory's
// parent). A start-up file found that is not a regular file, or that
// others than its owner may write, is refused with a message: "".
std::string flook(const char* fname, int flags);

// Run a start-up command file: "" is ".orvanerc"; a name without a '.' gets
// ".cmd". Searched as a start-up file (see flook); one that is not found
// counts as run (TRUE); one refused is FALSE, its message kept in sight.
int startup(const char* sfname);

// Whether part occurs in text, byte for byte; nothing occurs in "".
bool strinc(const char* text, const char* part);
// Build "Binding list" and pop it up: every command and every bracketed
// buffer with its keys, or (full FALSE) those whose names contain match.
int buildlist(int full, const char* match);

int deskey(int f, int n);   // "describe-key"
int desbind(int f, int n);  // "describe-bindings"
int desfunc(int f, int n);  // "describe-functions"
int apro(int f, int n);     // "apropos"
int help(int f, int n);     // "help"
