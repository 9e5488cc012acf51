// Command lines: the reply reader under every prompt. Only the keyboard
// answers prompts so far; a running command line will answer them from its
// own tokens through the same reader.
#include "exec.h"

#include "display.h"
#include "input.h"
#include "main.h"

int clexec = FALSE;

int nextarg(const char* prompt, char* buf, int size, int terminator) {
  // With messages off the prompt is not written, but the reply's echo still
  // belongs on the message line. An empty prompt leaves the line as it is,
  // for a caller that wrote its own.
  if (!discmd) movecursor(term.last_row, 0);
  else if (prompt && *prompt) mlwrite("%s", prompt);
  return getstring(buf, size, terminator);
}
