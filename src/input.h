// Key reading and decoding, prompts and reply editing.
#pragma once

#include "orvane.h"

extern int lastkey;      // last raw item read from the terminal or push-back
extern int cpending;     // a pushed-back item waits
extern int charpending;  // the pushed-back item
extern int xpos, ypos;   // mouse column and row of the last mouse key

int tgetc();
int getkey();
int getcmd();
int ectoc(int c);
int ctoec(int c);

int mlreply(const char* prompt, char* buf, int nbuf);
int getstring(char* buf, int nbuf, int eolchar);
int mlyesno(const char* prompt);
int mlprompt(const char* prompt, const char* dflt, int eolchar);
int echochar(int c, int col);
int echostring(const char* s, int col, int limit);
void ostring(const char* s);

// Completing readers; completion itself is added to `complete` later.
const char* gtfilename(const char* prompt);
Buffer* getcbuf(const char* prompt, const char* defval, int createflag);
Command getname(const char* prompt);
const char* complete(const char* prompt, const char* defval, int kind, int maxlen);
constexpr int CMP_BUFFER = 0;
constexpr int CMP_COMMAND = 1;
constexpr int CMP_FILENAME = 2;
