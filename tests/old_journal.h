// A journal header as the previous version wrote it, byte by byte, for the
// tests that its journals are still read and recovered: kind, version 1,
// whether the file existed, a byte that was always 0, the five numbers of
// the file's state, the path.
#pragma once

#include <string>

#include "jrecord.h"

inline std::string v1header(const JournalBase& b, const std::string& path, char spare = 0) {
  std::string p = {JR_HEADER, 1, static_cast<char>(b.exists ? 1 : 0), spare};
  for (uint64_t v : {b.dev, b.ino, static_cast<uint64_t>(b.size), static_cast<uint64_t>(b.msec),
                     static_cast<uint64_t>(b.mnsec)})
    for (int i = 0; i < 8; ++i)
      p += static_cast<char>((v >> (8 * i)) & 0xff);
  return journal_record(p + path);
}
