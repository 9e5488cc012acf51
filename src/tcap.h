// The capability terminal driver: raw mode, buffered output, the input
// queue and the function-key matcher.
#pragma once

#include "orvane.h"

extern int eolexist;  // the terminal can erase to end of line
extern int revexist;  // the terminal has reverse video
extern char os[16];   // "$os"
extern char sres[16]; // "$sres"

int ttopen();
int ttclose();
int ttgetc();
void cook();
int tcaptypahead();
void putpad(const char* s);
void spal(const char* s);

// Output buffer capacity; tests may flush it on purpose.
constexpr int NOBUF = 256;
constexpr int NINBUF = 64;

// How long to wait after ESC for the rest of a key sequence.
constexpr int ESC_WAIT_MS = 50;
