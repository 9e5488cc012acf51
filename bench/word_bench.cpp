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

void settext(const std::string& s) {
  while (lforw(curbp->header) != curbp->header)
    lfree(lforw(curbp->header));
  std::size_t i = 0;
  for (;;) {
    std::size_t j = s.find('\n', i);
    std::string line = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!addline(curbp, line.c_str())) return;
    if (j == std::string::npos) break;
    i = j + 1;
  }
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
}

template <typename Fn>
void timed(const char* what, Fn fn) {
  auto t0 = std::chrono::steady_clock::now();
  int status = fn();
  auto t1 = std::chrono::steady_clock::now();
  std::printf("%-48s %9.2f ms  (status %d)\n", what,
              std::chrono::duration<double, std::milli>(t1 - t0).count(), status);
}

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

  settext(std::string(2'000'000, 'x') + " y");
  timed("fill one 2 MB word", [] { return fillpara(FALSE, 1); });

  settext(words(2'000'000, ' '));
  timed("next-word to the end of 2 MB", [] { return forwword(TRUE, INT32_MAX); });
  timed("previous-word to the start of 2 MB", [] { return backword(TRUE, INT32_MAX); });
  vttidy();
  return 0;
}
