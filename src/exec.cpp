// Command lines. For now only the keyboard answers prompts; a running
// command line will answer them from its tokens.
#include "exec.h"

#include "display.h"
#include "input.h"
#include "main.h"

int clexec = FALSE;

int nextarg(const char* prompt, char* buf, int size, int terminator) {
  if (!discmd) movecursor(term.last_row, 0);
  else if (prompt && *prompt) mlwrite("%s", prompt);
  return getstring(buf, size, terminator);
}
