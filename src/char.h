// Character case tables and the display-width rule.
#pragma once

#include "orvane.h"

extern unsigned char lowcase[256];  // lower-case letter -> its upper case, else 0
extern unsigned char upcase[256];   // upper-case letter -> its lower case, else 0

void initchars();
int is_lower(int c);
int is_upper(int c);
int isletter(int c);
int upperc(int c);
int lowerc(int c);
int chcase(int c);
void uppercase(unsigned char* cp);
void lowercase(unsigned char* cp);
void setlower(int a, int b);
void setupper(int a, int b);
char* strrev(char* s);

// The one display-width rule: the column after byte c shown at column col.
// A tab runs to the next multiple of tabsize, a control character or DEL
// takes two columns, a byte of 128 or more two more than its low half when
// disphigh is on, every other byte one.
int nextcol(int c, int col);

// The offset of the character after the one at off in lp; every step from
// one character to the next goes through here.
inline int nextoff(const Line* /*lp*/, int off) { return off + 1; }
inline int prevoff(const Line* /*lp*/, int off) { return off - 1; }
