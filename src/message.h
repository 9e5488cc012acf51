// The mode lines, the message line and pop-up text.
//
// A mode line is rendered into the virtual screen (display.h) and sent by
// the redisplay like any row. The message line, the terminal's last row, is
// not part of the virtual screen: messages and prompts are written straight
// to the terminal there, and every character written is also recorded in
// `lastmesg` ($lastmesg), at most NSTRING - 1 of them. A message stays until
// the command loop reads the next key and erases it.
#pragma once

#include <string>

#include "orvane.h"

extern int mpresf;              // a message stands on the message line
extern int discmd;              // messages are shown
extern int disinp;              // replies are echoed
extern int popflag;             // lists pop up over the screen
extern char lastmesg[NSTRING];  // the last message written
extern char* lastptr;           // where the next message character is recorded

extern const char* const modename[NUMMODES];
extern const char modecode[NUMMODES + 1];  // "WCSEVOMYARL"

// ---------------------------------------------------------------- mode lines

// Render the window's mode line into the virtual screen, in reverse video
// over the whole row; nothing when mode lines are off.
void modeline(Window* wp);
// The time as hh:mm into ts (6 bytes), or "" when the clock cannot say.
void getdtime(char* ts);

// ---------------------------------------------------------------- messages

// Write a message, when messages are on: the directives %d %D %o %x %f %s
// and %% (any other character after '%' stands for itself); text given
// through %s shows control characters as ^X. Cut at the last column on the
// screen and at NSTRING - 1 characters in lastmesg.
void mlwrite(const char* fmt, ...);
// mlwrite, then FALSE: the report of a command that fails.
int mlfail(const char* fmt, ...);
// mlwrite of a text without arguments, shown even with messages off.
void mlforce(const char* s);
void mlabort(const char* s);
// Show outside text as it stands, even with messages off: a '%' shows as
// itself and a control byte as ^X.
void forcetext(const char* s);
// Erase the message line (the cursor goes there even with messages off);
// mlferase even with messages off.
void mlerase();
void mlferase();

// The message a call writes, for a caller that shows it again later (the
// first redraw clears the message line): held around the call, it gives the
// last message written while it was held, as the message line recorded it
// ($lastmesg), with what a prompt echoed after it.
class MessageCatch {
 public:
  MessageCatch();
  std::string text() const;  // "" when none was written
 private:
  long start_;  // messages written before
};

// One character at the cursor, recorded; the caller advances ttcol.
void mlout(int c);
// One character of the message text at s, n bytes left: shown where it fits
// before the last column, control characters as ^X when `safe`; the believed
// column moves by its width. Returns the bytes taken.
int mlputch(const char* s, int n, bool safe);
void mlputs(const char* s);
// Numbers at the cursor: signed in radix r (digits 0-9A-F); hundredths as
// the integer part, '.' and two digits.
void mlputi(int i, int r);
void mlputli(long l, int r);
void mlputf(int s);

// ---------------------------------------------------------------- pop-up text

// Show the buffer over the windows a page at a time, "--- more ---" between
// pages; a space shows the next page, any other key closes it and is read
// again as the next command. The windows are redrawn by the next update.
// TRUE.
int pop(Buffer* bp);
