// Key reading and decoding, prompts and reply editing.
#pragma once

#include <string>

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

// Completing readers; completion itself is added to `complete` later.
const char* gtfilename(const char* prompt);
Buffer* getcbuf(const char* prompt, const char* defval, int createflag);
Command getname(const char* prompt);
const char* complete(const char* prompt, const char* defval, int kind, int maxlen);
constexpr int CMP_BUFFER = 0;
constexpr int CMP_COMMAND = 1;
constexpr int CMP_FILENAME = 2;
