// Key names: a name read with stock gives a code whose written name
// (cmdstr) reads back as the same code, and fits its buffer; for ASCII
// names the run-time reader agrees with the compile-time one that builds
// the default table. A code taken from the input is written and read back
// too: after one round it is stable.
//
// Input: two bytes of a key code, then the key name.
#include <cstring>
#include <memory>
#include <string>

#include "bind.h"
#include "char.h"
#include "fuzz.h"

namespace {

// cmdstr into a buffer of exactly NKEYNAME bytes, so that a longer name
// is an overflow the sanitizer sees.
std::string name(int c) {
  auto buf = std::make_unique<char[]>(NKEYNAME);
  cmdstr(c, buf.get());
  std::string s(buf.get());
  fuzz::expect(s.size() <= 14, "a key name longer than 14 characters");
  return s;
}

// stock on a copy of exactly the name and its NUL: it writes into its text.
int code(const std::string& s) {
  auto buf = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(buf.get(), s.c_str(), s.size() + 1);
  return stock(buf.get());
}

bool ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c > 127) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static bool tables = (initchars(), true);
  (void)tables;
  fuzz::Bytes in{data, size};
  const int hi = in.byte();
  const int c = (hi << 8 | in.byte()) & 0x7fff;
  std::string text = in.rest();
  // A name is a C string: it ends at its first NUL.
  text.resize(std::strlen(text.c_str()));

  const int k = code(text);
  fuzz::expect(k >= 0 && k <= 0x7fff, "a key name gave a code outside the key flags");
  fuzz::expect(code(name(k)) == k, "the name of a key code does not read back as that code");
  if (ascii(text)) fuzz::expect(key(text) == k, "stock and the compile-time reader disagree");

  const int once = code(name(c));
  fuzz::expect(code(name(once)) == once, "a key code is not stable after one round of its name");
  return 0;
}
