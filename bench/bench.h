// What every benchmark needs: the editor's state on an in-memory terminal,
// without the command loop.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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

// The file of the file benchmark: lines of 0 to 100 bytes, about 50 on
// average, up to `bytes` in all. Returns the number of lines.
inline long makefile(const std::string& fname, long bytes) {
  FILE* fp = std::fopen(fname.c_str(), "w");
  if (!fp) {
    std::perror(fname.c_str());
    std::exit(1);
  }
  unsigned long seed = 12345;
  long written = 0;
  long lines = 0;
  std::string line;
  while (written < bytes) {
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    int len = static_cast<int>((seed >> 33) % 101);
    line.clear();
    for (int i = 0; i < len; ++i) line += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + (seed >> (i % 40)) % 26);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), fp);
    written += static_cast<long>(line.size());
    ++lines;
  }
  std::fclose(fp);
  return lines;
}
