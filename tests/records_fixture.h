// Makers of the parts of journal records, for the record and journal tests.
#pragma once

#include <cstddef>
#include <string>

#include "undo.h"

namespace records {

inline const unsigned char* u(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

inline UndoChange change(int kind, int line, int off, std::size_t len) {
  UndoChange c{};
  c.kind = static_cast<uint32_t>(kind);
  c.line = line;
  c.off = off;
  c.len = static_cast<uint32_t>(len);
  return c;
}

}  // namespace records
