// Bracketed paste: the text of a paste on its way from the terminal to the
// buffer or a reply, its insertion, and the pastes a keyboard macro keeps.
#pragma once

#include <string>

#include "orvane.h"

// The key code that stands for a whole paste. It lies above every key
// flag, so no key name reaches it and no binding runs on it.
constexpr int PASTEKEY = 0x8000 | 'P';

extern std::string pastetext;  // what the terminal pasted, until its key is read

// The text of the paste whose key was just read, with its line breaks as
// CR (a CR, an LF and a CR LF each make one): the terminal's, or, while a
// keyboard macro plays, the one the macro recorded at that key. A macro
// being recorded keeps a copy.
std::string takepaste();

// Insert the paste whose key was just read at the point, in one insertion:
// the text as it came, no key binding run on any of it. The status of the
// insertion.
int inspaste();
