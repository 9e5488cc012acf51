// Words and paragraphs.
#include "word.h"

#include "char.h"
#include "main.h"

int inword() {
  if (curwp->dotoff == llength(curwp->dotline)) return FALSE;
  int c = lgetc(curwp->dotline, curwp->dotoff);
  return isletter(c) || (c >= '0' && c <= '9') || c == '_';
}
