// Files read and written a line at a time.
#pragma once

constexpr int FIO_OK = 0;
constexpr int FIO_NOTFOUND = 1;
constexpr int FIO_EOF = 2;
constexpr int FIO_ERROR = 3;
constexpr int FIO_NOMEM = 4;
constexpr int FIO_TEMPKEPT = 6;

extern char* fline;       // the line buffer ffgetline fills
extern int flen;          // its capacity
extern int eofflag;       // the last line ended the file without a newline
extern int cryptflag;     // encipher and decipher lines
extern char lterm[128];   // terminator written after each line; empty = "\n"

int ffropen(const char* fn);
int ffwopen(const char* fn, const char* mode);
int ffclose();
int ffputline(const char* buf, int nbuf);
int ffgetline(int* nbytes);
int fexist(const char* fname);
