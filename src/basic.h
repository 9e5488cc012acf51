// Cursor motion and marks.
#pragma once

#include "orvane.h"

extern int overlap;          // lines kept by a page motion
extern char paralead[NSTRING];  // first characters that start a paragraph
extern char fmtlead[NSTRING];   // first characters of formatter lines

int getgoal(Line* dlp);
// The bytes (a line end counting one) that the n > 0 characters from the
// point take, for a deletion by characters; n itself where each byte is a
// character. Past the end of the buffer each missing character counts one,
// so that the deletion fails there as it would.
long charbytes(long n);

int forwchar(int f, int n);   // "forward-character"
int backchar(int f, int n);   // "backward-character"
int gotobol(int f, int n);    // "beginning-of-line"
int gotoeol(int f, int n);    // "end-of-line"
int gotobob(int f, int n);    // "beginning-of-file"
int gotoeob(int f, int n);    // "end-of-file"
int forwline(int f, int n);   // "next-line"
int backline(int f, int n);   // "previous-line"
int forwpage(int f, int n);   // "next-page"
int backpage(int f, int n);   // "previous-page"
int gotoeop(int f, int n);    // "next-paragraph"
int gotobop(int f, int n);    // "previous-paragraph"
int gotoline(int f, int n);   // "goto-line"
int setmark(int f, int n);    // "set-mark"
int remmark(int f, int n);    // "remove-mark"
int swapmark(int f, int n);   // "exchange-point-and-mark"
int gotomark(int f, int n);   // "goto-mark"
