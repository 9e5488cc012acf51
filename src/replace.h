// Replace and query-replace.
#pragma once

#include "search.h"

extern MatchElem rmcpat[NPAT];  // the compiled replacement
extern int rmagical;            // the replacement uses metacharacters
extern int replen;              // characters the last delins inserted

int rmcstr();
void rmcclear();
int delins(int dlength, const char* instr, int use_rmc);

int sreplace(int f, int n);  // "replace-string"
int qreplace(int f, int n);  // "query-replace-string"
