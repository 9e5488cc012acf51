// Upper/lower-case decisions go through two tables instead of <cctype>, so
// that the letters of an 8-bit character set can be changed at run time.
// The encoding is chosen once from the locale; what a character is and how
// wide it shows is decided here and nowhere else.
#include "char.h"

#include <langinfo.h>

#include <utf8proc.h>

#include <clocale>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "display.h"
#include "main.h"

unsigned char lowcase[256];
unsigned char upcase[256];
int utf8mode = FALSE;
int tabsize = 8;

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
  if (!name || saysutf8(name)) {
    // No locale at all, as in many containers: text today is UTF-8. A name
    // that says UTF-8 is taken at its word, installed or not: nothing here
    // needs the C library's tables for it, which are large to load.
    utf8mode = TRUE;
    return;
  }
  // Another name, installed or not (then it is some other character set).
  const char* loc = std::setlocale(LC_CTYPE, "");
  utf8mode = loc && utf8name(nl_langinfo(CODESET)) ? TRUE : FALSE;
}

void setutf8(int on) {
  utf8mode = on ? TRUE : FALSE;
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

// ---------------------------------------------------------------- characters

namespace {

// Code points of one character at most: a longer run of marks is cut into
// characters of this many, so that no step or cell has to hold without end.
constexpr int MAXCLUSTER = 32;

// What the redisplay and the character step ask of a code point, in one
// byte: its glyph's width (NOGLYPH for none) and how it joins its
// neighbours. For the Basic Multilingual Plane they are kept in a table,
// filled in at the first use.
constexpr int NOGLYPH = 3;
constexpr int T_WIDTH = 0x03;
constexpr int T_EXTENDS = 0x04;  // it may join the code point before it
constexpr int T_HOLDS = 0x08;    // it may join the code point after it
constexpr int T_PREPEND = 0x10;  // a prepended mark: joins even ASCII after it
constexpr int T_FLAG = 0x20;     // a regional indicator, half of a flag
constexpr int T_ALONE = 0x40;    // a control or an invalid byte: never joins (CR LF are two)

unsigned char bmp[0x10000];
bool bmpready = false;

unsigned char traitsof(int c) {
  const utf8proc_property_t* p = utf8proc_get_property(c);
  int t = 0;
  switch (p->category) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CS: t = NOGLYPH; break;
    default: t = p->charwidth; break;
  }
  switch (p->boundclass) {
    case UTF8PROC_BOUNDCLASS_EXTEND:
    case UTF8PROC_BOUNDCLASS_SPACINGMARK:
    case UTF8PROC_BOUNDCLASS_E_MODIFIER:
    case UTF8PROC_BOUNDCLASS_V:
    case UTF8PROC_BOUNDCLASS_T: t |= T_EXTENDS; break;
    case UTF8PROC_BOUNDCLASS_ZWJ:
    case UTF8PROC_BOUNDCLASS_E_ZWG:
    case UTF8PROC_BOUNDCLASS_LV:
    case UTF8PROC_BOUNDCLASS_LVT:
    case UTF8PROC_BOUNDCLASS_L: t |= T_EXTENDS | T_HOLDS; break;
    case UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR: t |= T_EXTENDS | T_HOLDS | T_FLAG; break;
    case UTF8PROC_BOUNDCLASS_PREPEND: t |= T_HOLDS | T_PREPEND; break;
    default: break;
  }
  // Hangul V and T go on a syllable: they hold what follows too.
  if (p->boundclass == UTF8PROC_BOUNDCLASS_V || p->boundclass == UTF8PROC_BOUNDCLASS_T) t |= T_HOLDS;
  if (c < 0xa0) t |= T_ALONE;
  return static_cast<unsigned char>(t);
}

// The table filled in, or a code point past it.
[[gnu::noinline]] unsigned char slowtraits(int c) {
  if (c >= 0x10000) return traitsof(c);
  for (int k = 0; k < 0x10000; ++k) bmp[k] = traitsof(k);
  bmpready = true;
  return bmp[c];
}

inline unsigned char traits(int c) {
  if (c < 0x80) return c < 0x20 || c == 0x7f ? T_ALONE | NOGLYPH : 1;
  if (c & RAWBYTE) return T_ALONE | NOGLYPH;
  if (c < 0x10000 && bmpready) return bmp[c];
  return slowtraits(c);
}

// decodech with the two- and three-byte forms of most text done here.
inline int decodefast(const unsigned char* s, int n, int* len) {
  const int b = s[0];
  if (b >= 0xC2 && b <= 0xDF && n >= 2 && (s[1] & 0xC0) == 0x80) {
    *len = 2;
    return (b & 0x1F) << 6 | (s[1] & 0x3F);
  }
  // E0 and ED have narrower second bytes (no overlong forms, no surrogates).
  if (b >= 0xE1 && b <= 0xEF && b != 0xED && n >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
    *len = 3;
    return (b & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
  }
  return decodech(s, n, len);
}

// Whether a character certainly starts between code points of traits ta
// and tb, whatever came before: no rule of the segmentation can join them,
// here or through what went before (joiners, regional-indicator pairs,
// Hangul syllables, prepended marks). Controls and invalid bytes never join.
bool certainbreak(int ta, int tb) {
  if ((ta | tb) & T_ALONE) return true;
  return !(ta & T_HOLDS) && !(tb & T_EXTENDS);
}

// The start of a character at or before the code point that starts at p,
// found by going back to where a character certainly starts.
int safestart(const unsigned char* s, int n, int p) {
  while (p > 0) {
    const int q = prevchar(s, p);
    int len;
    const int a = decodech(s + q, p - q, &len);
    const int b = decodech(s + p, n - p, &len);
    if (certainbreak(traits(a), traits(b))) break;
    p = q;
  }
  return p;
}

}  // namespace

bool cpstart(const Line* lp, int off) {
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

int clusterend(const unsigned char* s, int n, int off, int* first, int* firstlen) {
  int len;
  int a = utf8mode ? decodefast(s + off, n - off, &len) : decodech(s + off, n - off, &len);
  if (first) *first = a;
  if (firstlen) *firstlen = len;
  int end = off + len;
  if (!utf8mode || end >= n) return end;
  int ta = traits(a);
  if (ta & T_ALONE) return end;
  // Nothing joins an ASCII character to what comes before it but a
  // prepended mark.
  if (s[end] < 0x80 && !(ta & T_PREPEND)) return end;
  utf8proc_int32_t state = 0;
  for (int count = 1; end < n && count < MAXCLUSTER; ++count) {
    int blen;
    const int b = decodefast(s + end, n - end, &blen);
    const int tb = traits(b);
    if (certainbreak(ta, tb) || utf8proc_grapheme_break_stateful(a, b, &state)) break;
    end += blen;
    a = b;
    ta = tb;
  }
  return end;
}

int prevoff(const Line* lp, int off) {
  if (!utf8mode || off <= 0) return off - 1;
  const unsigned char* s = ltext(lp);
  // The code point that holds the byte before off, off being inside one or
  // not.
  int start = off - 1;
  for (int lead = off - 1; lead >= 0 && lead >= off - 4; --lead) {
    if ((s[lead] & 0xC0) == 0x80) continue;
    int len;
    decodech(s + lead, llength(lp) - lead, &len);
    if (lead + len >= off) start = lead;
    break;
  }
  if (s[start] < 0x80 && (start == 0 || s[start - 1] < 0x80)) return start;
  // Characters are found from the front: step forward from a certain start
  // to the last one that begins before off.
  start = safestart(s, llength(lp), start);
  for (;;) {
    const int end = clusterend(s, llength(lp), start);
    if (end >= off) return start;
    start = end;
  }
}

bool charstart(const Line* lp, int off) {
  if (!utf8mode || off <= 0 || off >= llength(lp)) return true;
  return cpstart(lp, off) && clusterend(ltext(lp), llength(lp), prevoff(lp, off)) == off;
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
  const int w = traits(c) & T_WIDTH;
  return w == NOGLYPH ? -1 : w;
}

bool uniletter(int c) {
  if (!utf8mode || c < 0x80 || (c & RAWBYTE)) return false;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    // A mark (or a joiner) is part of the letter it is printed with.
    default: return glyphwidth(c) == 0;
  }
}

int clustercol(const unsigned char* s, int off, int end, int col) {
  int len;
  const int c = decodech(s + off, end - off, &len);
  if (off + len < end && ((c >= 0x20 && c < 0x7f) || glyphwidth(c) == 1)) {
    int blen;
    const int b = decodech(s + off + len, end - off - len, &blen);
    // An emoji in its picture form takes two columns, as a flag does.
    if (b == 0xFE0F || (traits(c) & traits(b) & T_FLAG))
      return col + 2;
  }
  return nextcol(c, col);
}

int strwidth(const char* s, int n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  int col = 0;
  for (int i = 0; i < n;) {
    const int end = clusterend(p, n, i);
    col = clustercol(p, i, end, col);
    i = end;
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
