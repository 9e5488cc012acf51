// Text editing commands, columns and line numbers; modes, colours, the
// position report and messages.
#pragma once

#include "orvane.h"

struct KeyText;

extern int stabsize;  // soft tab width; 0 = the tab key inserts a tab

int getccol(int bflg);
int setccol(int pos);
int findcol(Line* lp, int pos);
// The same, giving up with -1 as soon as stop(), asked at each character,
// says so: a walk along a line of millions of characters can be left.
int findcol(Line* lp, int pos, bool (*stop)());
long getlinenum(Buffer* bp, Line* sline);

// The tab sizes as the variables set them: a hard tab of 1 to 256 columns
// (anything else is refused: FALSE, unchanged), a soft tab of 0 or more (a
// negative size becomes 0, plain tabs).
int sethardtab(int n);
int setsofttab(int n);

// A key bound to nothing types itself: the character c, n times, its bytes
// those of `typed` (null: the byte c). A space past the fill column in WRAP
// mode runs the wrap hook first; in OVER and REP mode the character takes
// the place of the one at the point; CMODE has its say (cinschar); ASAVE
// counts it towards the next save. A count of 0 types nothing (TRUE), a
// negative one nothing (FALSE). Sets lastflag as a command run by a key.
int selfinsert(int c, int n, const KeyText* typed);
// One typed insertion towards the next automatic save in ASAVE mode: the
// buffer is saved when the count runs out.
void autosave();

int backdel(int f, int n);    // "delete-previous-character"
int forwdel(int f, int n);    // "delete-next-character"
int killtext(int f, int n);   // "kill-to-end-of-line"
int twiddle(int f, int n);    // "transpose-characters"
int quote(int f, int n);      // "quote-character"
int tab(int f, int n);        // "handle-tab"
int istring(int f, int n);    // "insert-string"
int ovstring(int f, int n);   // "overwrite-string"
int openline(int f, int n);   // "open-line"
int newline(int f, int n);    // "newline"
int indent(int f, int n);     // "newline-and-indent"
int deblank(int f, int n);    // "delete-blank-lines"
int trim(int f, int n);       // "trim-region"
int entab(int f, int n);      // "entab-region"
int detab(int f, int n);      // "detab-region"

int adjustmode(int kind, int global);
int lookup_color(const char* sp);
int setmod(int f, int n);      // "add-mode"
int delmode(int f, int n);     // "delete-mode"
int setgmode(int f, int n);    // "add-global-mode"
int delgmode(int f, int n);    // "delete-global-mode"
int showcpos(int f, int n);    // "buffer-position"
int setfillcol(int f, int n);  // "set-fill-column"
int writemsg(int f, int n);    // "write-message", "print"
int clrmes(int f, int n);      // "clear-message-line"
