// Command lines: the reply reader under every prompt. Only the keyboard
// answers prompts so far; a running command line will answer them from its
// own tokens through the same reader.
#include "exec.h"

#include "display.h"
#include "input.h"
#include "main.h"

int clexec = FALSE;

int nextarg(const char* prompt, char* buf, int size, int terminator) {
  // Without a prompt to write (or with messages off) the reply's echo still
  // belongs on the message line.
  if (discmd && prompt && *prompt) mlwrite("%s", prompt);
  else movecursor(term.last_row, 0);
  return getstring(buf, size, terminator);
}
