// Words and paragraphs.
#include "word.h"

#include "char.h"
#include "main.h"

int wlflag = 0;
unsigned char wordlist[256];

int inword() {
  if (curwp->dotoff == llength(curwp->dotline)) return FALSE;
  int c = lgetc(curwp->dotline, curwp->dotoff);
  if (wlflag) return wordlist[c] != 0;
  return isletter(c) || (c >= '0' && c <= '9') || c == '_';
}
