// The lexers: any text of any type is lexed line by line, each line in a
// block of exactly its bytes, so that a read or a class written past the
// line is seen. Every byte gets a class, and lexing without the classes,
// or with those of the first half only, ends each line in the same state.
//
// Input: a byte choosing the type, then the text; lines end at '\n'.
#include <memory>
#include <string>

#include "filetype.h"
#include "fuzz.h"
#include "lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes in{data, size};
  const int ft = 1 + in.byte() % (NFILETYPES - 1);
  const std::string text = in.rest();
  LexState st = 0;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const int len = static_cast<int>(end - at);
    auto line = std::make_unique<unsigned char[]>(static_cast<std::size_t>(len));
    auto cls = std::make_unique<unsigned char[]>(static_cast<std::size_t>(len));
    text.copy(reinterpret_cast<char*>(line.get()), static_cast<std::size_t>(len), at);
    for (int i = 0; i < len; ++i) cls[static_cast<std::size_t>(i)] = 0xEE;
    const LexState next = lexline(ft, st, line.get(), len, cls.get());
    for (int i = 0; i < len; ++i)
      fuzz::expect(cls[static_cast<std::size_t>(i)] < NHLCLASSES, "a byte was given no class");
    fuzz::expect(lexline(ft, st, line.get(), len, nullptr) == next, "lexing without classes ends elsewhere");
    // Classes for the first bytes only: the same classes there, none after,
    // and the same state.
    const int upto = len / 2;
    auto part = std::make_unique<unsigned char[]>(static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i) part[static_cast<std::size_t>(i)] = 0xEE;
    fuzz::expect(lexline(ft, st, line.get(), len, part.get(), upto) == next, "lexing part of the classes ends elsewhere");
    for (int i = 0; i < len; ++i)
      fuzz::expect(part[static_cast<std::size_t>(i)] == (i < upto ? cls[static_cast<std::size_t>(i)] : 0xEE),
                   "a class differs, or was written past the bytes asked for");
    st = next;
    at = end + 1;
  }
  return 0;
}
