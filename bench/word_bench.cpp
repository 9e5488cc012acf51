// Filling and word motion on large paragraphs: prints the time each takes.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench.h"
#include "basic.h"
#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "word.h"

namespace {

// Whole 27-byte groups are added, so the text can overshoot: 2,000,000 gives 74,075 groups,
// 2,000,025 bytes.
std::string words(std::size_t bytes, char sep) {
  std::string s;
  while (s.size() < bytes) {
    s += "lorem ipsum dolor sit amet";
    s += sep;
  }
  return s;
}

}  // namespace

int main() {
  bench_start();

  settext(words(2'000'000, ' '));
  timed("fill one 2 MB line", [] { return fillpara(FALSE, 1); });

  settext(words(2'000'000, '\n'));
  timed("fill 2 MB of short lines", [] { return fillpara(FALSE, 1); });

  // The first blank comes only after two million characters, so the long word offers no earlier
  // place to break.
  settext(std::string(2'000'000, 'x') + " y");
  timed("fill one 2 MB word", [] { return fillpara(FALSE, 1); });

  settext(words(2'000'000, ' '));
  // The count far exceeds the 370,375 words, so the text runs out first.
  timed("next-word to the end of 2 MB", [] { return forwword(TRUE, INT32_MAX); });
  // Needs the point where next-word left it, at the end.
  timed("previous-word to the start of 2 MB", [] { return backword(TRUE, INT32_MAX); });
  vttidy();
  return 0;
}
