// C-mode aids: the indenting newline, typed closing braces and '#', the
// flash of a typed closing fence's partner, and goto-matching-fence.
#pragma once

#include <string_view>

#include "orvane.h"

// How long each of the `pause` display updates of a fence flash rests the
// cursor on the partner; a key typed meanwhile ends the flash at once.
constexpr int FLASH_STEP_MS = 50;

// Newline in CMODE (count 1, the point not on the header line): blanks
// before the point go; a break at a line's end is indented like the line
// above, one step more after '{'.
int cinsert();
// A character c typed n times in CMODE, its bytes `text`: '}' through
// insbrace, '#' through inspound, anything else as it is; a closing fence
// then flashes its partner (fmatch). The status of the insertion.
int cinschar(int c, std::string_view text, int n);
// A typed closing fence c, n times; on an otherwise blank line it first
// moves under the line of its opening partner.
int insbrace(int n, int c);
// A typed '#', n times; on an otherwise blank line it goes to column 0.
int inspound(int n);
// Rest the cursor on the partner of the closing fence c just inserted
// before the point, when the partner is in the window. TRUE.
int fmatch(int c);

int getfence(int f, int n);  // "goto-matching-fence"
