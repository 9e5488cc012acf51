// Operating-system services.
#include "unix.h"

#include <cstring>
#include <ctime>

const char* timeset() {
  static char buf[32];
  std::time_t now = std::time(nullptr);
  char* s = std::ctime(&now);
  if (!s) return "ERROR";
  std::strncpy(buf, s, sizeof buf - 1);
  buf[sizeof buf - 1] = 0;
  if (char* nl = std::strchr(buf, '\n')) *nl = 0;
  return buf;
}
