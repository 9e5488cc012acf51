// Stored macros and procedures: the interpreter of macro buffers and its
// directives, the commands that store and run macros, procedures, buffers
// and command files, and the macro debugger.
#pragma once

#include <string_view>

#include "orvane.h"

extern int mstore;      // store mode: the lines a run reads go into bstore
extern Buffer* bstore;  // the buffer that receives stored lines, or null

constexpr int NMACROS = 40;  // numbered macros, "[Macro 01]" to "[Macro 40]"

// Run a macro buffer once, line by line. TRUE at its end or at !return;
// FALSE after an error report; the failing command's status; ABORT when
// the abort key stopped it.
int dobuf(Buffer* bp);
// Read a file into a buffer of its own and run it; the buffer goes when the
// run succeeds and no window shows it, and stays otherwise, so that the
// failing line can be looked at.
int dofile(const char* fname);
// The interpreter's error report: "\n" + msg + " in < " + the buffer's name
// + "> at line " + the number of lp (the header: one past the last line),
// and ": " + cause when there is one, forced onto the message line; sets
// exec_error. msg and cause are shown as they are.
void errormesg(std::string_view msg, const Buffer* bp, const Line* lp, std::string_view cause = {});

int storemac(int f, int n);   // "store-macro"
int storeproc(int f, int n);  // "store-procedure"
int execproc(int f, int n);   // "execute-procedure", "run"
int execbuf(int f, int n);    // "execute-buffer"
int execfile(int f, int n);   // "execute-file", "source"

// "execute-macro-1" to "execute-macro-40": cbuf<1> to cbuf<40>.
int cbufn(int k, int n);
template <int K>
int cbuf(int, int n) {
  static_assert(K >= 1 && K <= NMACROS);
  return cbufn(K, n);
}
