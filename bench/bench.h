// What every benchmark needs: the editor's state on an in-memory terminal,
// without the command loop.
#pragma once

#include "char.h"
#include "display.h"
#include "fake_term.h"
#include "main.h"

inline void bench_start(int rows = 24, int cols = 80) {
  fake::install(rows, cols);
  vtinit();
  edinit("main");
  initchars();
}
