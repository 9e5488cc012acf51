// Columns along long lines: checkpoints kept on the few long lines last
// measured, so that the column of a place far along one costs what lies
// between it and the checkpoint before it, not the whole line before it.
//
// A checkpoint is a character start reached by the character step from the
// line's start, and the column there; they are made as walks pass, one each
// 64 KB or so, and only on lines of 64 KB or more (shorter ones are walked
// whole each time, which is quick). A run of printable ASCII is crossed at
// once: each byte of it is one column. The answers are those of the walk
// from the line's start with the width rule of char.h, whatever was kept.
//
// The line primitives tell this module of every change to a line's text
// (`colchanged`, `colmoved`); the checkpoints after a change go, those well
// before it stay. A change of the tab width, of UTF-8 mode or of $disphigh
// drops them all at the next question.
#pragma once

#include <climits>

#include "orvane.h"

// The column at which the character at off (0 <= off <= used) of lp
// starts, as findcol gives it (capped near INT_MAX); -1 when stop (null:
// never) says to give up part way. stop is asked before each step with the
// work of the step before (1 for one character). What was walked is kept
// either way.
int colof(const Line* lp, int off, bool (*stop)(long work) = nullptr);
// The first character of lp whose end is past column col: its offset, and
// the column where it starts into *start; used, and the line's width into
// *start, when there is none. -1 when stop says to give up.
int colreach(const Line* lp, int col, int* start, bool (*stop)(long work) = nullptr);

// lp's text from off on changed; before off it is as it was.
void colchanged(const Line* lp, int off);
// The text of lp before keep (INT_MAX: all of it) is now the start of
// line to's text, lp's own checkpoints are gone; to null: lp is released.
void colmoved(const Line* lp, const Line* to, int keep = INT_MAX);

// Checkpoints kept on lp (for tests).
int colcheckpoints(const Line* lp);
