// What every fuzz target shares: the entry point that libFuzzer and the
// replay program call, a reader that takes an input apart, and an editor
// started in-process on the test terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace fuzz {

// An input taken from the front: a few bytes of settings, then the rest.
// Past the end every read gives 0 or "", so any input is a valid one.
struct Bytes {
  const uint8_t* p;
  std::size_t n;

  int byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // A piece of at most max bytes, its length taken from the next byte.
  std::string piece(std::size_t max) {
    std::size_t len = static_cast<std::size_t>(byte()) % (max + 1);
    return take(len);
  }
  std::string take(std::size_t len) {
    if (len > n) len = n;
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
  std::string rest() { return take(n); }
};

// Start the editor once per process, on the test terminal, as the start-up
// does: the screen, the first buffer and window, the case tables. Keys read
// from the keyboard are always the abort key, so that a prompt outside a
// command line gives up at once.
void editor();

// Replace the current buffer's text ('\r' separates lines, as a search sees
// line breaks) and put the point on line `line` (0 = first; past the last
// line: the end of the buffer) at offset off (cut to the line, and on to
// the start of a character).
void settext(std::string_view text, int line, int off);

// Let long work look at the keyboard `polls` times (once every POLLEVERY
// calls of interrupted()) before the abort key is there to be seen; 0:
// never.
void budget(long polls);

// A property that does not hold: say which, and stop as a crash does.
[[noreturn]] void fail(const char* what);
inline void expect(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace fuzz
