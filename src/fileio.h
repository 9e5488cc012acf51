// Files read and written a line at a time.
#pragma once

#include <sys/types.h>

constexpr int FIO_OK = 0;
constexpr int FIO_NOTFOUND = 1;
constexpr int FIO_EOF = 2;
constexpr int FIO_ERROR = 3;
constexpr int FIO_NOMEM = 4;
constexpr int FIO_LONG = 5;      // a line longer than a Line can hold
constexpr int FIO_TEMPKEPT = 6;

extern char* fline;       // the line buffer ffgetline fills
extern int flen;          // its capacity
extern int eofflag;       // the last line ended the file without a newline
extern int cryptflag;     // encipher and decipher lines
extern char lterm[128];   // terminator written after each line; empty = "\n"
extern int fferrno;       // the system error of the last failed open, read or write

// FIO_NOTFOUND only when the file does not exist; any other failure to open
// is FIO_ERROR after "Cannot read file: " and the reason.
int ffropen(const char* fn);
int ffwopen(const char* fn, const char* mode);
// Open a new file for writing: it must not exist yet (FIO_ERROR with
// fferrno EEXIST when it does; no message then). It gets the permission
// bits and, where allowed, the owner and group of `like`, or mode 0600.
int ffcreate(const char* fn, const struct stat* like);
// Push what was written to the disk; "Write I/O error" on failure.
int ffsync();
int ffclose();
int ffputline(const char* buf, int nbuf);
// The next line, copied into fline with a NUL after it.
int ffgetline(int* nbytes);
// The same without the copy: *text points at the line's bytes (followed by
// a NUL) where they were read, valid until the next call or ffclose.
int ffnextline(const char** text, int* nbytes);
int fexist(const char* fname);
