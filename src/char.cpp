// Upper/lower-case decisions go through two tables instead of <cctype>, so
// that the letters of an 8-bit character set can be changed at run time.
// The encoding is chosen once from the locale; what a character is and how
// wide it shows is decided here and nowhere else.
#include "char.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <utility>

#include "display.h"
#include "main.h"

unsigned char lowcase[256];
unsigned char upcase[256];
int utf8mode = FALSE;

namespace {

bool utf8name(const char* s) {
  return s && (std::strcmp(s, "UTF-8") == 0 || std::strcmp(s, "utf8") == 0);
}

// Whether a locale's name names UTF-8 as its character set.
bool saysutf8(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The system's character functions (the widths) read UTF-8 too, as far as
// the system has a locale for it.
void libcutf8() {
  if (utf8name(nl_langinfo(CODESET))) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name)) return;
}

}  // namespace

void initlocale() {
  // The locale the environment names: the first of these that is set.
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  const char* loc = std::setlocale(LC_CTYPE, "");
  if (!name) {
    // No locale at all, as in many containers: text today is UTF-8.
    utf8mode = TRUE;
  } else if (!loc) {
    // Named but not installed: its name still tells the encoding.
    utf8mode = saysutf8(name) ? TRUE : FALSE;
  } else {
    utf8mode = utf8name(nl_langinfo(CODESET)) ? TRUE : FALSE;
  }
  if (utf8mode) libcutf8();
}

void setutf8(int on) {
  utf8mode = on ? TRUE : FALSE;
  if (utf8mode) libcutf8();
  initchars();
}

void initchars() {
  std::memset(lowcase, 0, sizeof lowcase);
  std::memset(upcase, 0, sizeof upcase);
  auto pair = [](int c) {
    lowcase[c] = static_cast<unsigned char>(c ^ 0x20);
    upcase[c ^ 0x20] = static_cast<unsigned char>(c);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c);
  if (!utf8mode)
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

namespace {

// In UTF-8 mode a byte above 127 belongs to a multi-byte character: giving
// it a case would let a case change corrupt the character.
bool caseable(int a, int b) { return !utf8mode || ((a & 0xff) < 0x80 && (b & 0xff) < 0x80); }

}  // namespace

void setlower(int a, int b) {
  if (caseable(a, b)) lowcase[a & 0xff] = static_cast<unsigned char>(b);
}
void setupper(int a, int b) {
  if (caseable(a, b)) upcase[a & 0xff] = static_cast<unsigned char>(b);
}

char* strrev(char* s) {
  std::size_t n = std::strlen(s);
  if (n > 1)
    for (char *p = s, *q = s + n - 1; p < q; ++p, --q) std::swap(*p, *q);
  return s;
}

// ---------------------------------------------------------------- encoding

int seqlen(int b) {
  if (!utf8mode || b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

int decodech(const unsigned char* s, int n, int* len) {
  const int b = s[0];
  *len = 1;
  if (!utf8mode || b < 0x80) return b;
  const int need = seqlen(b) - 1;
  if (need < 1 || n <= need) return RAWBYTE | b;
  // The first continuation byte's range rules out overlong forms,
  // surrogates and values past U+10FFFF.
  int lo = 0x80;
  int hi = 0xBF;
  if (b == 0xE0) lo = 0xA0;
  if (b == 0xED) hi = 0x9F;
  if (b == 0xF0) lo = 0x90;
  if (b == 0xF4) hi = 0x8F;
  int cp = b & (0x7F >> (need + 1));
  for (int i = 1; i <= need; ++i) {
    const int c = s[i];
    if (c < lo || c > hi) return RAWBYTE | b;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
  }
  *len = need + 1;
  return cp;
}

int prevchar(const unsigned char* s, int off) {
  if (!utf8mode) return off - 1;
  // A valid sequence ending at off starts at most three continuation bytes
  // back; anything else makes the byte before off a character of its own.
  int start = off - 1;
  const int limit = off > 4 ? off - 4 : 0;
  while (start > limit && (s[start] & 0xC0) == 0x80) --start;
  int len;
  decodech(s + start, off - start, &len);
  return start + len == off ? start : off - 1;
}

int encodech(int c, char* out) {
  auto put = [&out](int i, int v) { out[i] = static_cast<char>(v); };
  if (c < 0x80) {
    put(0, c);
    return 1;
  }
  if (c < 0x800) {
    put(0, 0xC0 | (c >> 6));
    put(1, 0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    put(0, 0xE0 | (c >> 12));
    put(1, 0x80 | ((c >> 6) & 0x3F));
    put(2, 0x80 | (c & 0x3F));
    return 3;
  }
  put(0, 0xF0 | (c >> 18));
  put(1, 0x80 | ((c >> 12) & 0x3F));
  put(2, 0x80 | ((c >> 6) & 0x3F));
  put(3, 0x80 | (c & 0x3F));
  return 4;
}

bool charstart(const Line* lp, int off) {
  if (!utf8mode || off <= 0 || off >= llength(lp)) return true;
  const unsigned char* s = ltext(lp);
  // Only a valid sequence can hold off inside it, and it starts on its lead
  // byte at most three bytes back.
  for (int start = off - 1; start >= 0 && start >= off - 3; --start) {
    if ((s[start] & 0xC0) != 0x80) {
      int len;
      decodech(s + start, llength(lp) - start, &len);
      return start + len <= off;
    }
  }
  return true;
}

// ---------------------------------------------------------------- widths

namespace {

// "^!" and the low half, itself shown as ^X when it is a control character.
int highwidth(int b) {
  const int low = b & 0x7f;
  return 2 + ((low < 0x20 || low == 0x7f) ? 2 : 1);
}

}  // namespace

int charwidth(int c) {
  if (!utf8mode) {
    c &= 0xff;
    // The low half of a high byte never expands as a tab: it shows as ^I.
    if (c >= 0x80 && disphigh) return highwidth(c);
    if (c < 0x20 || c == 0x7f) return 2;
    return 1;
  }
  if (c < 0x80) return (c < 0x20 || c == 0x7f) ? 2 : 1;
  if (c & RAWBYTE) return highwidth(c);
  const int w = glyphwidth(c);
  if (w >= 0) return w;
  char bytes[4];
  int n = encodech(c, bytes);
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += highwidth(static_cast<unsigned char>(bytes[i]));
  return sum;
}

int glyphwidth(int c) {
  if (!utf8mode || c < 0x80 || (c & RAWBYTE)) return -1;
  return ::wcwidth(static_cast<wchar_t>(c));
}

bool uniletter(int c) {
  if (!utf8mode || c < 0x80 || (c & RAWBYTE)) return false;
  // A combining mark is part of the letter it is printed with.
  return std::iswalnum(static_cast<wint_t>(c)) || glyphwidth(c) == 0;
}

int strwidth(const char* s, int n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  int col = 0;
  for (int i = 0; i < n;) {
    int len;
    col = nextcol(decodech(p + i, n - i, &len), col);
    i += len;
  }
  return col;
}

std::string caretform(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    int c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      out += '^';
      c ^= 0x40;
    }
    out += static_cast<char>(c);
  }
  return out;
}
