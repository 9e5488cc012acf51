// Upper/lower-case decisions go through two tables instead of <cctype>, so
// that the letters of an 8-bit character set can be changed at run time.
#include "char.h"

#include <cstring>
#include <utility>

#include "display.h"
#include "main.h"

unsigned char lowcase[256];
unsigned char upcase[256];

void initchars() {
  std::memset(lowcase, 0, sizeof lowcase);
  std::memset(upcase, 0, sizeof upcase);
  auto pair = [](int c) {
    lowcase[c] = static_cast<unsigned char>(c ^ 0x20);
    upcase[c ^ 0x20] = static_cast<unsigned char>(c);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c);
  for (int c = 0xE0; c <= 0xFD; ++c) pair(c);
}

int is_lower(int c) { return lowcase[c & 0xff] != 0; }
int is_upper(int c) { return upcase[c & 0xff] != 0; }
int isletter(int c) { return is_lower(c) || is_upper(c); }

int upperc(int c) {
  c &= 0xff;
  return lowcase[c] ? lowcase[c] : c;
}

int lowerc(int c) {
  c &= 0xff;
  return upcase[c] ? upcase[c] : c;
}

int chcase(int c) {
  c &= 0xff;
  if (lowcase[c]) return lowcase[c];
  if (upcase[c]) return upcase[c];
  return c;
}

void uppercase(unsigned char* cp) { *cp = static_cast<unsigned char>(upperc(*cp)); }
void lowercase(unsigned char* cp) { *cp = static_cast<unsigned char>(lowerc(*cp)); }
void setlower(int a, int b) { lowcase[a & 0xff] = static_cast<unsigned char>(b); }
void setupper(int a, int b) { upcase[a & 0xff] = static_cast<unsigned char>(b); }

char* strrev(char* s) {
  std::size_t n = std::strlen(s);
  if (n > 1)
    for (char *p = s, *q = s + n - 1; p < q; ++p, --q) std::swap(*p, *q);
  return s;
}

int nextcol(int c, int col) {
  c &= 0xff;
  if (c == '\t') return col + tabsize - col % tabsize;
  if (c >= 0x80 && disphigh) {
    int low = c - 0x80;
    // The low half of a high byte never expands as a tab: it shows as ^I.
    return col + 2 + ((low < 0x20 || low == 0x7f) ? 2 : 1);
  }
  if (c < 0x20 || c == 0x7f) return col + 2;
  return col + 1;
}
