// The lexers and the line states: lexing a 100 000-line C file down to its
// last line the first time, and again after changes at its top (one that
// keeps the states below, one that opens a comment over the whole file).
// Prints the time and the lines each lexing took.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench.h"
#include "filetype.h"
#include "lexer.h"
#include "line.h"
#include "main.h"

namespace {

// C lines; with block comments (a comment opened above ends at the next
// one) or without (it runs to the end of the file).
std::string csource(int lines, bool blocks) {
  const char* const body[] = {
      "static int count(const char *s, size_t n) {",
      blocks ? "  int k = 0;  /* how many */" : "  int k = 0;  // how many",
      "  for (size_t i = 0; i < n; ++i)",
      "    if (s[i] == '\\n' || s[i] == 0x0A) k += 1;",
      "  return k > 42 ? k : -1;",
      "}",
      "#define MAX(a, b) ((a) > (b) ? (a) : (b))",
      "// a line comment with \"quotes\" in it",
      "const char *msg = \"a string with \\\"escapes\\\" and 1.5e3\";",
      "",
  };
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(body[i % 10]) + "\n";
  return s;
}

void lexed(const char* what) {
  LexCursor c;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = lexstart(c, curbp, lback(curbp->header));
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%-56s %9.2f ms  %7ld lines%s\n", what, std::chrono::duration<double, std::milli>(t1 - t0).count(),
              lexlines, ok ? "" : "  (stopped)");
}

void changes(bool blocks) {
  settext(csource(100000, blocks));
  lexforget(curbp);
  std::printf("-- %s\n", blocks ? "with block comments every 10 lines" : "without block comments");
  lexed("first lexing to the last of 100 000 C lines");
  lexed("again, nothing changed");
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  (void)linstr("x");
  lexed("after a change at the top that keeps the states");
  curwp->dotoff = llength(curwp->dotline);
  (void)linstr(" /*");
  lexed("after a change at the top that opens a comment");
  (void)linstr("*/");
  lexed("after it is closed again");
}

}  // namespace

int main() {
  bench_start();
  lexinit();
  setfiletype(FT_C);
  changes(true);
  changes(false);

  // The lexer alone, over the same text: bytes a second.
  long bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  LexState st = 0;
  std::string cls;
  for (int round = 0; round < 10; ++round)
    for (const Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
      cls.resize(static_cast<std::size_t>(llength(lp)));
      st = lexline(FT_C, st, ltext(lp), llength(lp), reinterpret_cast<unsigned char*>(cls.data()));
      bytes += llength(lp) + 1;
    }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-56s %9.1f MB/s\n", "C lexer with classes", static_cast<double>(bytes) / s / 1e6);
  return 0;
}
