// Words and paragraphs.
#pragma once

extern int wlflag;                  // the user's word-character list is in force
extern unsigned char wordlist[256]; // with wlflag: non-zero for word characters

// The point is on a word character (never at a line end).
int inword();
