// The lexers of the file types, and each buffer's line states.
#include "lexer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "filetype.h"
#include "main.h"

const char* const hlname[NHLCLASSES] = {"plain",   "keyword", "string", "comment", "number",  "type",
                                        "preproc", "heading", "added",  "removed", "key",     "variable"};

// Foreground colours only, RED to CYAN, so that they read on dark and light
// backgrounds alike; plain text keeps the terminal's own.
int hlcolor[NHLCLASSES] = {-1, 5, 2, 6, 1, 4, 3, 4, 2, 1, 4, 3};
int syntaxon = TRUE;
long lexlines = 0;

namespace {

// ---------------------------------------------------------------- helpers

// One line being lexed: its bytes and where their classes go.
struct Text {
  const unsigned char* s;
  int n;
  unsigned char* cls;
  int lim;  // classes go to the bytes before it only

  int at(int i) const { return i < n ? s[i] : -1; }
  // Whether byte i is to be given its class.
  bool painted(int i) const { return cls && i < lim; }
  void paint(int from, int to, int c) const {
    to = std::min(to, lim);
    if (cls && to > from) std::memset(cls + from, c, static_cast<std::size_t>(to - from));
  }
  bool has(int i, std::string_view w) const {
    return i >= 0 && i + static_cast<int>(w.size()) <= n && std::memcmp(s + i, w.data(), w.size()) == 0;
  }
  std::string_view view(int from, int to) const {
    return {reinterpret_cast<const char*>(s + from), static_cast<std::size_t>(to - from)};
  }
  // Where w next stands from `from` on: its offset, or -1.
  int find(int from, std::string_view w) const {
    from = std::max(from, 0);
    if (w.empty() || from >= n || n - from < static_cast<int>(w.size())) return -1;
    const void* p = memmem(s + from, static_cast<std::size_t>(n - from), w.data(), w.size());
    return p ? static_cast<int>(static_cast<const unsigned char*>(p) - s) : -1;
  }
  // The offset just past w from `from` on, or the line's end when w is not
  // there.
  int past(int from, std::string_view w) const {
    const int at = find(from, w);
    return at < 0 ? n : at + static_cast<int>(w.size());
  }
  // The first offset from i on that is not a space or a tab.
  int skipblank(int i) const {
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
  }
  // Whether the line ends in a backslash that escapes its line end.
  bool continued() const {
    int k = n;
    while (k > 0 && s[k - 1] == '\\') --k;
    return (n - k) % 2 == 1;
  }
};

constexpr bool isdigitc(int c) { return c >= '0' && c <= '9'; }
constexpr bool isalphac(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// What each byte can be in a name, looked up once per byte: bit 1 it
// starts one, bit 2 it goes on one. Letters of other scripts are parts of
// names: their bytes are 128 or more.
constexpr std::array<unsigned char, 256> namebytes = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(((isalphac(c) || c == '_' || c >= 0x80) ? 3 : 0) |
                                                                (isdigitc(c) ? 2 : 0));
  return t;
}();
// c is a byte, or -1 past the line's end.
constexpr bool isidstart(int c) { return static_cast<unsigned>(c) < 256 && (namebytes[static_cast<std::size_t>(c)] & 1); }
constexpr bool isident(int c) { return static_cast<unsigned>(c) < 256 && (namebytes[static_cast<std::size_t>(c)] & 2); }

// The end of the name that starts at i.
int identend(const Text& t, int i) {
  while (i < t.n && isident(t.s[i])) ++i;
  return i;
}

// A word list, kept sorted for the reader, and looked up through a small
// table of its words by a hash of their length and first, middle and last
// bytes: most names in a program are no keyword, and are turned away by
// one empty slot instead of a search by halves.
constexpr std::size_t NWORDSLOTS = 256;
constexpr std::size_t wordslot(std::string_view w) {
  const std::size_t n = w.size();
  const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(w[i])); };
  return (n * 37 + b(0) * 5 + b(n / 2) * 11 + b(n - 1) * 3) % NWORDSLOTS;
}
template <std::size_t N>
struct Words {
  std::array<std::string_view, N> w;
  std::array<std::uint8_t, NWORDSLOTS> slot{};  // 1 + the index of a word, 0: free
  bool has(std::string_view word) const { return !word.empty() && has(word, wordslot(word)); }
  // The same for a word whose wordslot is known: lists looked up one after
  // another share it.
  bool has(std::string_view word, std::size_t h) const {
    for (; slot[h]; h = (h + 1) % NWORDSLOTS)
      if (w[slot[h] - 1u] == word) return true;
    return false;
  }
};
template <typename... T>
constexpr auto words(T... w) {
  Words<sizeof...(T)> ws{{std::string_view(w)...}};
  static_assert(sizeof...(T) < NWORDSLOTS / 2, "room to spare in the table");
  for (std::size_t i = 0; i < ws.w.size(); ++i) {
    std::size_t h = wordslot(ws.w[i]);
    while (ws.slot[h]) h = (h + 1) % NWORDSLOTS;
    ws.slot[h] = static_cast<std::uint8_t>(i + 1);
  }
  return ws;
}
template <std::size_t N>
constexpr bool sorted(const Words<N>& w) {
  return std::ranges::is_sorted(w.w);
}

// The end of a string that opened before i with quote q: past the closing
// quote, or the line's end; a backslash escapes the byte after it when esc.
int stringend(const Text& t, int i, int q, bool esc, bool* closed) {
  while (i < t.n) {
    if (esc && t.s[i] == '\\') {
      i += 2;
      continue;
    }
    if (t.s[i] == q) {
      *closed = true;
      return i + 1;
    }
    ++i;
  }
  *closed = false;
  return t.n;
}

// The end of a number that starts at i, in the forms the C family and its
// kin share: digits, letters of bases and suffixes, a point, an exponent's
// sign, digit separators when sep is given.
int numberend(const Text& t, int i, int sep) {
  const bool hex = t.at(i) == '0' && (t.at(i + 1) == 'x' || t.at(i + 1) == 'X');
  int j = i + 1;
  while (j < t.n) {
    const int c = t.s[j];
    const int prev = t.s[j - 1];
    if (isident(c) || c == '.') {
      ++j;
    } else if (sep && c == sep && j + 1 < t.n && isident(t.s[j + 1])) {
      ++j;
    } else if ((c == '+' || c == '-') &&
               (hex ? (prev == 'p' || prev == 'P') : (prev == 'e' || prev == 'E'))) {
      ++j;
    } else {
      break;
    }
  }
  return j;
}

bool startsnumber(const Text& t, int i) {
  return isdigitc(t.s[i]) || (t.s[i] == '.' && isdigitc(t.at(i + 1)));
}

// Delimiters of raw strings and here-documents, kept by number so that a
// state can name one; the table only grows, and holds few.
std::vector<std::string>& delims() {
  static std::vector<std::string> d;
  return d;
}

uint32_t intern(std::string_view s) {
  auto& d = delims();
  for (std::size_t i = 0; i < d.size(); ++i)
    if (d[i] == s) return static_cast<uint32_t>(i);
  // A state holds 23 bits of it; past that the oldest number is reused.
  if (d.size() >= (1u << 23)) return 0;
  try {
    d.emplace_back(s);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<uint32_t>(d.size() - 1);
}

std::string_view delim(uint32_t i) {
  const auto& d = delims();
  return i < d.size() ? std::string_view(d[i]) : std::string_view();
}

// The end of a raw string of delimiter d: ')', d and '"'.
std::string rawclose(std::string_view d) {
  std::string close;
  close.reserve(d.size() + 2);
  close += ')';
  close.append(d);
  close += '"';
  return close;
}

// A state: the lexer's mode in the low byte, what it needs besides above.
constexpr LexState state(uint32_t mode, uint32_t extra = 0) { return mode | extra << 8; }
constexpr uint32_t mode(LexState s) { return s & 0xff; }
constexpr uint32_t extra(LexState s) { return s >> 8; }

// ---------------------------------------------------------------- C and C++

constexpr auto ckeywords = words(
    "_Alignas", "_Alignof", "_Atomic", "_Generic", "_Noreturn", "_Static_assert", "_Thread_local",
    "alignas", "alignof", "auto", "break", "case", "const", "constexpr", "continue", "default", "do",
    "else", "enum", "extern", "false", "for", "goto", "if", "inline", "nullptr", "register",
    "restrict", "return", "sizeof", "static", "static_assert", "struct", "switch", "thread_local",
    "true", "typedef", "typeof", "union", "volatile", "while");
static_assert(sorted(ckeywords), "word lists are kept sorted");
constexpr auto cxxkeywords = words(
    "and", "and_eq", "asm", "bitand", "bitor", "catch", "class", "co_await", "co_return",
    "co_yield", "compl", "concept", "const_cast", "consteval", "constinit", "decltype", "delete",
    "dynamic_cast", "explicit", "export", "final", "friend", "import", "module", "mutable",
    "namespace", "new", "noexcept", "not", "not_eq", "operator", "or", "or_eq", "override",
    "private", "protected", "public", "reinterpret_cast", "requires", "static_cast", "template",
    "this", "throw", "try", "typeid", "typename", "using", "virtual", "xor", "xor_eq");
static_assert(sorted(cxxkeywords), "word lists are kept sorted");
constexpr auto ctypes = words(
    "FILE", "_Bool", "_Complex", "_Imaginary", "bool", "char", "char16_t", "char32_t", "char8_t",
    "double", "float", "int", "long", "short", "signed", "unsigned", "void", "wchar_t");
static_assert(sorted(ctypes), "word lists are kept sorted");

enum : uint32_t { C_NORMAL, C_BLOCK, C_STRING, C_CHAR, C_LINECOMMENT, C_RAW };

// The bytes a C token of more than itself can begin with: a name, a
// number, a comment, a string or character literal.
constexpr std::array<bool, 256> cstarts = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = isidstart(c) || isdigitc(c) || c == '.' || c == '/' || c == '"' || c == '\'';
  return t;
}();
// The bytes that can begin a token that runs past its line.
constexpr std::array<bool, 256> copens = [] {
  std::array<bool, 256> t{};
  t['/'] = t['"'] = t['\''] = true;
  return t;
}();
constexpr uint32_t C_PREPROC = 0x80;  // a preprocessor line goes on

int ctoken(const Text& t, int i, int base, bool cxx, uint32_t& m, uint32_t& d) {
  const int c = t.s[i];
  if (c == '/' && t.at(i + 1) == '/') {
    t.paint(i, t.n, HL_COMMENT);
    if (t.continued()) m = C_LINECOMMENT;
    return t.n;
  }
  if (c == '/' && t.at(i + 1) == '*') {
    const bool closed = t.find(i + 2, "*/") >= 0;
    const int end = t.past(i + 2, "*/");
    t.paint(i, end, HL_COMMENT);
    if (!closed) m = C_BLOCK;
    return end;
  }
  if (c == '"' || c == '\'') {
    bool closed;
    const int end = stringend(t, i + 1, c, true, &closed);
    t.paint(i, end, HL_STRING);
    if (!closed && t.continued()) m = c == '"' ? C_STRING : C_CHAR;
    return end;
  }
  if (isidstart(c)) {
    const int j = identend(t, i);
    const std::string_view w = t.view(i, j);
    if (t.at(j) == '"' && cxx && (w == "R" || w == "LR" || w == "uR" || w == "UR" || w == "u8R")) {
      // R"delim( ... )delim"
      int k = j + 1;
      while (k < t.n && k - j - 1 <= 16 && t.s[k] != '(' && t.s[k] != ')' && t.s[k] != '\\' &&
             t.s[k] != ' ' && t.s[k] != '"')
        ++k;
      if (t.at(k) == '(') {
        const std::string close = rawclose(t.view(j + 1, k));
        const bool closed = t.find(k + 1, close) >= 0;
        const int end = t.past(k + 1, close);
        t.paint(i, end, HL_STRING);
        if (!closed) {
          m = C_RAW;
          d = intern(t.view(j + 1, k));
        }
        return end;
      }
    }
    if ((t.at(j) == '"' || t.at(j) == '\'') && (w == "L" || w == "u" || w == "U" || w == "u8")) {
      const int end = ctoken(t, j, base, cxx, m, d);
      t.paint(i, j, HL_STRING);
      return end;
    }
    // Keywords and types change no state: looked up only to be painted.
    if (base == HL_PLAIN && t.painted(i)) {
      const std::size_t h = wordslot(w);
      if (ckeywords.has(w, h) || (cxx && cxxkeywords.has(w, h))) t.paint(i, j, HL_KEYWORD);
      else if (ctypes.has(w, h) || (w.size() > 2 && w.ends_with("_t"))) t.paint(i, j, HL_TYPE);
    }
    return j;
  }
  if (startsnumber(t, i)) {
    const int j = numberend(t, i, cxx ? '\'' : 0);
    if (base == HL_PLAIN) t.paint(i, j, HL_NUMBER);
    return j;
  }
  return i + 1;
}

LexState lexc(LexState in, const Text& t, bool cxx) {
  uint32_t m = mode(in) & ~C_PREPROC;
  bool pp = mode(in) & C_PREPROC;
  uint32_t d = extra(in);
  int i = 0;
  t.paint(0, t.n, pp ? HL_PREPROC : HL_PLAIN);
  switch (m) {
    case C_BLOCK: {
      i = t.past(0, "*/");
      t.paint(0, i, HL_COMMENT);
      if (t.find(0, "*/") < 0) return state(C_BLOCK | (pp ? C_PREPROC : 0));
      break;
    }
    case C_STRING:
    case C_CHAR: {
      bool closed;
      i = stringend(t, 0, m == C_STRING ? '"' : '\'', true, &closed);
      t.paint(0, i, HL_STRING);
      if (!closed) return t.continued() ? state(m | (pp ? C_PREPROC : 0)) : state(C_NORMAL);
      break;
    }
    case C_LINECOMMENT:
      t.paint(0, t.n, HL_COMMENT);
      return t.continued() ? state(C_LINECOMMENT | (pp ? C_PREPROC : 0)) : state(C_NORMAL);
    case C_RAW: {
      const std::string close = rawclose(delim(d));
      i = t.past(0, close);
      t.paint(0, i, HL_STRING);
      if (t.find(0, close) < 0) return in;
      break;
    }
    default: break;
  }
  m = C_NORMAL;
  d = 0;
  if (!pp && i == 0) {
    const int k = t.skipblank(0);
    if (t.at(k) == '#') {
      pp = true;
      t.paint(k, t.n, HL_PREPROC);
      const int w = t.skipblank(k + 1);
      const int we = identend(t, w);
      const std::string_view word = t.view(w, we);
      i = we;
      const int a = t.skipblank(we);
      if ((word == "include" || word == "include_next" || word == "import") && t.at(a) == '<') {
        i = t.past(a, ">");
        t.paint(a, i, HL_STRING);
      }
    }
  }
  const int base = pp ? HL_PREPROC : HL_PLAIN;
  // With nothing more to paint, a rest of the line that holds no byte that
  // can open a comment, a string or a character literal leaves the state as
  // it is: most lines, when a first lexing runs down to a line far below.
  bool looked = false;
  while (i < t.n && m == C_NORMAL) {
    if (!looked && !t.painted(i)) {
      looked = true;
      int k = i;
      while (k < t.n && !copens[t.s[k]]) ++k;
      if (k == t.n) break;
    }
    // Blanks and operators begin nothing: passed over without a call.
    while (i < t.n && !cstarts[t.s[i]]) ++i;
    if (i < t.n) i = ctoken(t, i, base, cxx, m, d);
  }
  // A preprocessor line runs on while its line ends are escaped, and
  // through a comment that spans lines.
  const bool more = pp && (m == C_BLOCK || t.continued());
  if (m == C_RAW) return state(C_RAW, d);
  return state(m | (more ? C_PREPROC : 0));
}

// ---------------------------------------------------------------- Python

constexpr auto pykeywords = words(
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "case", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "match", "nonlocal", "not", "or", "pass", "raise", "return",
    "try", "while", "with", "yield");
static_assert(sorted(pykeywords), "word lists are kept sorted");
constexpr auto pytypes = words(
    "bool", "bytearray", "bytes", "complex", "dict", "float", "frozenset", "int", "list", "object",
    "set", "str", "tuple", "type");
static_assert(sorted(pytypes), "word lists are kept sorted");

enum : uint32_t { PY_NORMAL, PY_TRIPLE1, PY_TRIPLE2, PY_SINGLE1, PY_SINGLE2 };

// The end of a triple-quoted string's text from i: past the closing quotes,
// or -1 when the line ends first.
int tripleend(const Text& t, int i, int q) {
  while (i < t.n) {
    if (t.s[i] == '\\') {
      i += 2;
    } else if (t.s[i] == q && t.at(i + 1) == q && t.at(i + 2) == q) {
      return i + 3;
    } else {
      ++i;
    }
  }
  return -1;
}

bool pyprefix(std::string_view w) {
  if (w.size() > 2) return false;
  for (char c : w)
    if (!std::strchr("rRbBuUfF", c)) return false;
  return true;
}

LexState lexpython(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  int i = 0;
  switch (mode(in)) {
    case PY_TRIPLE1:
    case PY_TRIPLE2: {
      const int e = tripleend(t, 0, mode(in) == PY_TRIPLE1 ? '\'' : '"');
      t.paint(0, e < 0 ? t.n : e, HL_STRING);
      if (e < 0) return in;
      i = e;
      break;
    }
    case PY_SINGLE1:
    case PY_SINGLE2: {
      bool closed;
      i = stringend(t, 0, mode(in) == PY_SINGLE1 ? '\'' : '"', true, &closed);
      t.paint(0, i, HL_STRING);
      if (!closed) return t.continued() ? in : state(PY_NORMAL);
      break;
    }
    default: {
      const int k = t.skipblank(0);
      if (t.at(k) == '@') {
        int j = k + 1;
        while (j < t.n && (isident(t.s[j]) || t.s[j] == '.')) ++j;
        t.paint(k, j, HL_PREPROC);
        i = j;
      }
    }
  }
  while (i < t.n) {
    const int c = t.s[i];
    if (c == '#') {
      t.paint(i, t.n, HL_COMMENT);
      break;
    }
    int q = -1;
    int start = i;
    int body = i;
    if (c == '"' || c == '\'') {
      q = c;
      body = i;
    } else if (isidstart(c)) {
      const int j = identend(t, i);
      const std::string_view w = t.view(i, j);
      if ((t.at(j) == '"' || t.at(j) == '\'') && pyprefix(w)) {
        q = t.s[j];
        body = j;
      } else {
        if (pykeywords.has(w)) t.paint(i, j, HL_KEYWORD);
        else if (pytypes.has(w)) t.paint(i, j, HL_TYPE);
        i = j;
        continue;
      }
    } else if (startsnumber(t, i)) {
      const int j = numberend(t, i, '_');
      t.paint(i, j, HL_NUMBER);
      i = j;
      continue;
    } else {
      ++i;
      continue;
    }
    if (t.at(body + 1) == q && t.at(body + 2) == q) {
      const int e = tripleend(t, body + 3, q);
      t.paint(start, e < 0 ? t.n : e, HL_STRING);
      if (e < 0) return state(q == '\'' ? PY_TRIPLE1 : PY_TRIPLE2);
      i = e;
      continue;
    }
    bool closed;
    const int e = stringend(t, body + 1, q, true, &closed);
    t.paint(start, e, HL_STRING);
    if (!closed && t.continued()) return state(q == '\'' ? PY_SINGLE1 : PY_SINGLE2);
    i = e;
  }
  return state(PY_NORMAL);
}

// ---------------------------------------------------------------- shell

constexpr auto shkeywords = words(
    "alias", "break", "case", "continue", "declare", "do", "done", "elif", "else", "esac", "eval",
    "exec", "exit", "export", "fi", "for", "function", "if", "in", "local", "readonly", "return",
    "select", "set", "shift", "source", "then", "time", "trap", "typeset", "unset", "until", "while");
static_assert(sorted(shkeywords), "word lists are kept sorted");

enum : uint32_t { SH_NORMAL, SH_SINGLE, SH_DOUBLE, SH_HEREDOC, SH_HEREDOC_TABS };

constexpr bool shbreak(int c) {
  return c < 0 || c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
         c == '<' || c == '>';
}

// A variable that starts at i ('$'): its end, or i when it is none.
int shvariable(const Text& t, int i) {
  const int c = t.at(i + 1);
  if (c == '{') {
    return t.past(i, "}");
  }
  if (isidstart(c) && c < 0x80) {
    int j = i + 1;
    while (j < t.n && t.s[j] < 0x80 && isident(t.s[j])) ++j;
    return j;
  }
  if (c > 0 && std::strchr("0123456789@*#?$!-", c)) return i + 2;
  return i;
}

// A double-quoted string's text from i, variables in it painted as such:
// past its closing quote, or the line's end (*closed false).
int shdouble(const Text& t, int i, bool* closed) {
  while (i < t.n) {
    const int c = t.s[i];
    if (c == '\\') {
      t.paint(i, std::min(i + 2, t.n), HL_STRING);
      i += 2;
    } else if (c == '"') {
      t.paint(i, i + 1, HL_STRING);
      *closed = true;
      return i + 1;
    } else if (c == '$' && shvariable(t, i) > i) {
      const int e = shvariable(t, i);
      t.paint(i, e, HL_VARIABLE);
      i = e;
    } else {
      t.paint(i, i + 1, HL_STRING);
      ++i;
    }
  }
  *closed = false;
  return t.n;
}

LexState lexsh(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  int i = 0;
  switch (mode(in)) {
    case SH_HEREDOC:
    case SH_HEREDOC_TABS: {
      t.paint(0, t.n, HL_STRING);
      int k = 0;
      if (mode(in) == SH_HEREDOC_TABS)
        while (k < t.n && t.s[k] == '\t') ++k;
      return t.view(k, t.n) == delim(extra(in)) ? state(SH_NORMAL) : in;
    }
    case SH_SINGLE: {
      i = t.past(0, "'");
      t.paint(0, i, HL_STRING);
      if (t.find(0, "'") < 0) return in;
      break;
    }
    case SH_DOUBLE: {
      bool closed;
      i = shdouble(t, 0, &closed);
      if (!closed) return in;
      break;
    }
    default: break;
  }
  LexState after = state(SH_NORMAL);
  bool command = true;  // the next word is in a command's place
  while (i < t.n) {
    const int c = t.s[i];
    const bool wordstart = i == 0 || shbreak(t.s[i - 1]);
    if (c == '#' && wordstart) {
      t.paint(i, t.n, HL_COMMENT);
      break;
    }
    if (c == '<' && t.at(i + 1) == '<' && t.at(i + 2) != '<' && after == state(SH_NORMAL)) {
      // A here-document: its text starts on the next line.
      int j = i + 2;
      const bool tabs = t.at(j) == '-';
      if (tabs) ++j;
      j = t.skipblank(j);
      const int q = t.at(j);
      int ws = j;
      int we;
      if (q == '\'' || q == '"') {
        ws = j + 1;
        const char quote[] = {static_cast<char>(q), 0};
        const int e = t.find(ws, quote);
        we = e < 0 ? t.n : e;
        j = e < 0 ? t.n : e + 1;
      } else {
        if (q == '\\') ws = ++j;
        while (j < t.n && !shbreak(t.s[j])) ++j;
        we = j;
      }
      if (we > ws) after = state(tabs ? SH_HEREDOC_TABS : SH_HEREDOC, intern(t.view(ws, we)));
      i = j;
      continue;
    }
    if (shbreak(c)) {
      if (c == ';' || c == '&' || c == '|' || c == '(' || c == ')') command = true;
      ++i;
      continue;
    }
    if (wordstart) {
      // NAME=value before a command: the name is a variable, and a
      // command may still follow.
      int k = i;
      if (isidstart(c) && c < 0x80)
        while (k < t.n && t.s[k] < 0x80 && isident(t.s[k])) ++k;
      const bool assign = k > i && (t.at(k) == '=' || (t.at(k) == '+' && t.at(k + 1) == '='));
      if (assign && command) {
        t.paint(i, k, HL_VARIABLE);
        i = k;
        continue;
      }
      int j = i;
      while (j < t.n && !shbreak(t.s[j])) ++j;
      const std::string_view w = t.view(i, j);
      if (shkeywords.has(w)) {
        // A keyword leaves the next word a command's.
        t.paint(i, j, HL_KEYWORD);
        i = j;
        continue;
      }
      if (!w.empty() && std::all_of(w.begin(), w.end(), [](char ch) { return isdigitc(ch); }))
        t.paint(i, j, HL_NUMBER);
      command = false;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '\'' || (c == '$' && t.at(i + 1) == '\'')) {
      const int q = c == '$' ? i + 2 : i + 1;
      bool closed;
      const int e = stringend(t, q, '\'', c == '$', &closed);
      t.paint(i, e, HL_STRING);
      if (!closed && c == '\'') return state(SH_SINGLE);
      i = e;
      continue;
    }
    if (c == '"') {
      t.paint(i, i + 1, HL_STRING);
      bool closed;
      i = shdouble(t, i + 1, &closed);
      if (!closed) return state(SH_DOUBLE);
      continue;
    }
    if (c == '$' && shvariable(t, i) > i) {
      const int e = shvariable(t, i);
      t.paint(i, e, HL_VARIABLE);
      i = e;
      continue;
    }
    ++i;
  }
  return after;
}

// ---------------------------------------------------------------- make

constexpr auto makedirectives = words(
    "-include", "define", "else", "endef", "endif", "export", "ifdef", "ifeq", "ifndef", "ifneq",
    "include", "override", "private", "sinclude", "undefine", "unexport", "vpath");
static_assert(sorted(makedirectives), "word lists are kept sorted");

enum : uint32_t { MK_NORMAL, MK_COMMENT, MK_DEFINE };

// $(...), ${...} and $x from i ('$'): the variable's end.
int makevariable(const Text& t, int i) {
  const int c = t.at(i + 1);
  if (c == '(' || c == '{') {
    const int close = c == '(' ? ')' : '}';
    int depth = 0;
    for (int j = i + 1; j < t.n; ++j) {
      if (t.s[j] == c) ++depth;
      else if (t.s[j] == close && --depth == 0) return j + 1;
    }
    return t.n;
  }
  return c < 0 ? t.n : i + 2;
}

void makevariables(const Text& t, int from) {
  for (int i = from; i < t.n;) {
    if (t.s[i] == '$') {
      const int e = makevariable(t, i);
      t.paint(i, e, HL_VARIABLE);
      i = e;
    } else {
      ++i;
    }
  }
}

LexState lexmake(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  if (mode(in) == MK_COMMENT) {
    t.paint(0, t.n, HL_COMMENT);
    return t.continued() ? in : state(MK_NORMAL);
  }
  const int k = t.skipblank(0);
  const int we = [&t, k] {
    int j = k;
    while (j < t.n && !std::strchr(" \t:=#$?+!", t.s[j])) ++j;
    return j;
  }();
  const std::string_view first = t.view(k, we);
  if (mode(in) == MK_DEFINE) {
    if (first == "endef") {
      t.paint(k, we, HL_KEYWORD);
      return state(MK_NORMAL);
    }
    makevariables(t, 0);
    return in;
  }
  // Recipe lines are the shell's: only their variables are the file's.
  if (t.at(0) == '\t') {
    makevariables(t, 0);
    return state(MK_NORMAL);
  }
  LexState after = state(MK_NORMAL);
  int i = k;
  if (makedirectives.has(first)) {
    t.paint(k, we, HL_KEYWORD);
    if (first == "define") after = state(MK_DEFINE);
    i = we;
  }
  // NAME = value, NAME := value and the other assignments; or targets: prerequisites.
  const int a = t.skipblank(i);
  int name = a;
  while (name < t.n && !std::strchr(" \t:=#?+!", t.s[name])) {
    if (t.s[name] == '$') name = makevariable(t, name);
    else ++name;
  }
  const int op = t.skipblank(name);
  const bool assign = t.at(op) == '=' || t.has(op, ":=") || t.has(op, "::=") || t.has(op, "+=") ||
                      t.has(op, "?=") || t.has(op, "!=");
  if (name > a && assign) {
    t.paint(a, name, HL_VARIABLE);
  } else if (after == state(MK_NORMAL) && i == k) {
    const int colon = t.find(k, ":");
    const int hash = t.find(k, "#");
    if (colon > k && (hash < 0 || colon < hash)) t.paint(k, colon, HL_KEY);
  }
  makevariables(t, i);
  for (int j = i; j < t.n; ++j) {
    if (t.s[j] == '#' && (j == 0 || t.s[j - 1] != '\\')) {
      t.paint(j, t.n, HL_COMMENT);
      return t.continued() ? state(MK_COMMENT) : after;
    }
  }
  return after;
}

// ---------------------------------------------------------------- Markdown

enum : uint32_t { MD_NORMAL, MD_FENCE, MD_HTMLCOMMENT };

// A run of at least three fence characters ('`' or '~') at k: its length.
int fencerun(const Text& t, int k) {
  const int c = t.at(k);
  if (c != '`' && c != '~') return 0;
  int j = k;
  while (j < t.n && t.s[j] == c) ++j;
  return j - k >= 3 ? j - k : 0;
}

LexState lexmarkdown(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  const int k = t.skipblank(0);
  const bool indented = k > 3;
  if (mode(in) == MD_FENCE) {
    t.paint(0, t.n, HL_STRING);
    const int c = static_cast<int>(extra(in) & 0xff);
    const int want = static_cast<int>(extra(in) >> 8);
    const int run = fencerun(t, k);
    if (!indented && run >= want && t.s[k] == c && t.skipblank(k + run) == t.n) return state(MD_NORMAL);
    return in;
  }
  int i = 0;
  if (mode(in) == MD_HTMLCOMMENT) {
    i = t.past(0, "-->");
    t.paint(0, i, HL_COMMENT);
    if (t.find(0, "-->") < 0) return in;
  } else if (!indented) {
    if (const int run = fencerun(t, k)) {
      // An opening fence of backticks takes none in its info text.
      if (t.s[k] != '`' || t.find(k + run, "`") < 0) {
        t.paint(0, t.n, HL_STRING);
        return state(MD_FENCE, static_cast<uint32_t>(t.s[k]) | static_cast<uint32_t>(std::min(run, 0xffff)) << 8);
      }
    }
    int h = k;
    while (h < t.n && t.s[h] == '#') ++h;
    if (h > k && h - k <= 6 && (h == t.n || t.s[h] == ' ' || t.s[h] == '\t')) {
      t.paint(0, t.n, HL_HEADING);
      return state(MD_NORMAL);
    }
    // The underline of a heading: a line of '=' or of '-'.
    if (k < t.n && (t.s[k] == '=' || t.s[k] == '-')) {
      int j = k;
      while (j < t.n && t.s[j] == t.s[k]) ++j;
      if (t.skipblank(j) == t.n && (t.s[k] == '=' || j - k >= 3)) {
        t.paint(0, t.n, HL_HEADING);
        return state(MD_NORMAL);
      }
    }
  }
  while (i < t.n) {
    if (t.s[i] == '`') {
      int j = i;
      while (j < t.n && t.s[j] == '`') ++j;
      const int run = j - i;
      // The span ends at the next run of exactly as many backticks.
      int e = j;
      int close = -1;
      while (e < t.n) {
        if (t.s[e] != '`') {
          ++e;
          continue;
        }
        int f = e;
        while (f < t.n && t.s[f] == '`') ++f;
        if (f - e == run) {
          close = f;
          break;
        }
        e = f;
      }
      if (close < 0) {
        i = j;
        continue;
      }
      t.paint(i, close, HL_STRING);
      i = close;
    } else if (t.has(i, "<!--")) {
      const int end = t.past(i + 4, "-->");
      t.paint(i, end, HL_COMMENT);
      if (t.find(i + 4, "-->") < 0) return state(MD_HTMLCOMMENT);
      i = end;
    } else if (t.s[i] == '\\') {
      i += 2;
    } else {
      ++i;
    }
  }
  return state(MD_NORMAL);
}

// ---------------------------------------------------------------- diffs

// Inside a hunk the state counts the old and the new lines still to come,
// so that a removed line that reads "--- x" is not taken for a file line.
constexpr uint32_t HUNKMAX = 0x7ff;  // 11 bits each; beyond, the count stays
constexpr LexState hunk(uint32_t old, uint32_t neu) { return 1u | std::min(old, HUNKMAX) << 1 | std::min(neu, HUNKMAX) << 12; }

// The count after "-a," or "+c," in a hunk header from i: 1 when none.
uint32_t hunkcount(const Text& t, int& i) {
  while (i < t.n && isdigitc(t.s[i])) ++i;
  if (t.at(i) != ',') return 1;
  ++i;
  uint32_t n = 0;
  while (i < t.n && isdigitc(t.s[i])) {
    n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(t.s[i] - '0'), HUNKMAX);
    ++i;
  }
  return n;
}

LexState lexdiff(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  if (in & 1) {
    uint32_t old = (in >> 1) & HUNKMAX;
    uint32_t neu = (in >> 12) & HUNKMAX;
    const int c = t.at(0);
    if (c == '\\') return in;  // "\ No newline at end of file"
    auto down = [](uint32_t& k) {
      if (k > 0 && k < HUNKMAX) --k;
    };
    if (c == '-' && old > 0) {
      t.paint(0, t.n, HL_REMOVED);
      down(old);
    } else if (c == '+' && neu > 0) {
      t.paint(0, t.n, HL_ADDED);
      down(neu);
    } else if ((c == ' ' || c < 0) && (old > 0 || neu > 0)) {
      down(old);
      down(neu);
    } else {
      in = 0;  // the hunk ended early: this line is read as any other
    }
    if (in) return old || neu ? hunk(old, neu) : 0;
  }
  if (t.has(0, "@@ -")) {
    int i = 4;
    const uint32_t old = hunkcount(t, i);
    i = t.skipblank(i);
    uint32_t neu = 1;
    if (t.at(i) == '+') {
      ++i;
      neu = hunkcount(t, i);
    }
    t.paint(0, t.n, HL_PREPROC);
    return old || neu ? hunk(old, neu) : 0;
  }
  if (t.has(0, "--- ") || t.has(0, "+++ ") || t.has(0, "diff ") || t.has(0, "index ") ||
      t.has(0, "Index: ") || t.has(0, "====") || t.has(0, "Only in ") || t.has(0, "Binary files ")) {
    t.paint(0, t.n, HL_HEADING);
  } else if (t.at(0) == '+' || t.at(0) == '>') {
    t.paint(0, t.n, HL_ADDED);
  } else if (t.at(0) == '-' || t.at(0) == '<') {
    t.paint(0, t.n, HL_REMOVED);
  } else if (t.has(0, "@@") || t.has(0, "***")) {
    t.paint(0, t.n, HL_PREPROC);
  }
  return 0;
}

// ---------------------------------------------------------------- JSON

enum : uint32_t { JS_NORMAL, JS_COMMENT };

bool wordat(const Text& t, int i, std::string_view w) {
  return t.has(i, w) && !isident(t.at(i + static_cast<int>(w.size())));
}

LexState lexjson(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  int i = 0;
  if (mode(in) == JS_COMMENT) {
    i = t.past(0, "*/");
    t.paint(0, i, HL_COMMENT);
    if (t.find(0, "*/") < 0) return in;
  }
  while (i < t.n) {
    const int c = t.s[i];
    if (c == '"') {
      bool closed;
      const int e = stringend(t, i + 1, '"', true, &closed);
      const bool key = t.at(t.skipblank(e)) == ':';
      t.paint(i, e, key ? HL_KEY : HL_STRING);
      i = e;
    } else if (c == '/' && t.at(i + 1) == '/') {
      t.paint(i, t.n, HL_COMMENT);
      break;
    } else if (c == '/' && t.at(i + 1) == '*') {
      const int end = t.past(i + 2, "*/");
      t.paint(i, end, HL_COMMENT);
      if (t.find(i + 2, "*/") < 0) return state(JS_COMMENT);
      i = end;
    } else if (isdigitc(c) || (c == '-' && isdigitc(t.at(i + 1)))) {
      const int e = numberend(t, i, 0);
      t.paint(i, e, HL_NUMBER);
      i = e;
    } else if (isidstart(c)) {
      const int e = identend(t, i);
      if (wordat(t, i, "true") || wordat(t, i, "false") || wordat(t, i, "null")) t.paint(i, e, HL_KEYWORD);
      i = e;
    } else {
      ++i;
    }
  }
  return state(JS_NORMAL);
}

// ---------------------------------------------------------------- YAML

constexpr auto yamlwords = words("FALSE", "False", "NO", "NULL", "No", "Null", "OFF", "ON", "Off", "On",
                                 "TRUE", "True", "YES", "Yes", "false", "no", "null", "off", "on",
                                 "true", "yes", "~");
static_assert(sorted(yamlwords), "word lists are kept sorted");

// A block scalar's lines are those indented past its key's line (the state
// keeps that indentation plus one); a quoted string may run over lines.
enum : uint32_t { YM_NORMAL, YM_BLOCK, YM_SINGLE, YM_DOUBLE };

// The end of a plain value from i: before a comment or the line's end, and
// in a flow collection before ',', ']' or '}'.
int yamlplain(const Text& t, int i, bool flow) {
  int j = i;
  while (j < t.n) {
    const int c = t.s[j];
    if (c == '#' && j > i && (t.s[j - 1] == ' ' || t.s[j - 1] == '\t')) break;
    if (flow && (c == ',' || c == ']' || c == '}')) break;
    if (c == ':' && (j + 1 == t.n || t.s[j + 1] == ' ' || t.s[j + 1] == '\t')) break;
    ++j;
  }
  while (j > i && (t.s[j - 1] == ' ' || t.s[j - 1] == '\t')) --j;
  return j;
}

bool yamlnumber(std::string_view w) {
  if (w.empty()) return false;
  std::size_t i = (w[0] == '-' || w[0] == '+') ? 1 : 0;
  if (i == w.size()) return false;
  if (!isdigitc(w[i]) && !(w[i] == '.' && i + 1 < w.size() && isdigitc(w[i + 1]))) return false;
  for (; i < w.size(); ++i)
    if (!isident(static_cast<unsigned char>(w[i])) && w[i] != '.' && w[i] != '_' &&
        !((w[i] == '+' || w[i] == '-') && (w[i - 1] == 'e' || w[i - 1] == 'E')))
      return false;
  return true;
}

LexState lexyaml(LexState in, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  const int k = t.skipblank(0);
  int i = 0;
  switch (mode(in)) {
    case YM_BLOCK:
      if (k == t.n || k >= static_cast<int>(extra(in))) {
        t.paint(0, t.n, HL_STRING);
        return in;
      }
      break;
    case YM_SINGLE:
    case YM_DOUBLE: {
      bool closed;
      // '' is a quote inside a single-quoted string: two strings in a row.
      i = stringend(t, 0, mode(in) == YM_SINGLE ? '\'' : '"', mode(in) == YM_DOUBLE, &closed);
      t.paint(0, i, HL_STRING);
      if (!closed) return in;
      break;
    }
    default: break;
  }
  if (i == 0) {
    if (t.has(0, "---") || t.has(0, "...")) {
      if (t.skipblank(3) == t.n || t.at(3) == ' ') {
        t.paint(0, 3, HL_PREPROC);
        i = 3;
      }
    } else if (t.at(0) == '%') {
      t.paint(0, t.n, HL_PREPROC);
      return state(YM_NORMAL);
    }
  }
  int indent = k;  // the indentation of the line's key
  int flow = 0;    // depth of [ ] and { }
  bool keyplace = i == 0 || mode(in) == YM_NORMAL;  // a key may come next
  LexState after = state(YM_NORMAL);
  while (i < t.n) {
    i = t.skipblank(i);
    if (i >= t.n) break;
    const int c = t.s[i];
    if (c == '#') {
      t.paint(i, t.n, HL_COMMENT);
      break;
    }
    if (c == '-' && (i + 1 == t.n || t.s[i + 1] == ' ') && flow == 0) {
      ++i;
      indent = t.skipblank(i);
      keyplace = true;
      continue;
    }
    if (c == '[' || c == '{') {
      ++flow;
      ++i;
      keyplace = c == '{';
      continue;
    }
    if (c == ']' || c == '}' || c == ',') {
      if (c != ',' && flow > 0) --flow;
      ++i;
      keyplace = c == ',' && flow > 0;
      continue;
    }
    if ((c == '|' || c == '>') && !keyplace) {
      // A block scalar: its text is on the lines below.
      after = state(YM_BLOCK, static_cast<uint32_t>(indent + 1));
      int j = i + 1;
      while (j < t.n && (std::strchr("+-", t.s[j]) || isdigitc(t.s[j]))) ++j;
      i = j;
      continue;
    }
    if (c == '&' || c == '*' || c == '!') {
      int j = i + 1;
      while (j < t.n && t.s[j] != ' ' && t.s[j] != '\t' && t.s[j] != ',' && t.s[j] != ']' && t.s[j] != '}')
        ++j;
      t.paint(i, j, c == '!' ? HL_TYPE : HL_VARIABLE);
      i = j;
      continue;
    }
    int end;
    int cls;
    if (c == '"' || c == '\'') {
      bool closed;
      end = stringend(t, i + 1, c, c == '"', &closed);
      while (c == '\'' && closed && t.at(end) == '\'') end = stringend(t, end + 1, c, false, &closed);
      if (!closed) {
        t.paint(i, t.n, HL_STRING);
        return state(c == '"' ? YM_DOUBLE : YM_SINGLE);
      }
      cls = HL_STRING;
    } else {
      end = yamlplain(t, i, flow > 0);
      if (end == i) end = i + 1;
      const std::string_view w = t.view(i, end);
      cls = yamlwords.has(w) ? HL_KEYWORD : yamlnumber(w) ? HL_NUMBER : HL_PLAIN;
    }
    const int colon = t.skipblank(end);
    if (keyplace && t.at(colon) == ':' && (colon + 1 == t.n || t.s[colon + 1] == ' ' || t.s[colon + 1] == '\t')) {
      t.paint(i, end, HL_KEY);
      i = colon + 1;
      keyplace = false;
      continue;
    }
    t.paint(i, end, cls);
    i = end;
    keyplace = false;
  }
  return after;
}

// ---------------------------------------------------------------- command files

// Lines are comments (";"), labels ("*"), directives ("!") or command lines
// of tokens: strings with their "~" escapes, variables, functions, numbers.
LexState lexcmd(LexState, const Text& t) {
  t.paint(0, t.n, HL_PLAIN);
  int i = t.skipblank(0);
  if (i == t.n) return 0;
  if (t.s[i] == ';') {
    t.paint(i, t.n, HL_COMMENT);
    return 0;
  }
  if (t.s[i] == '*') {
    t.paint(i, t.n, HL_KEY);
    return 0;
  }
  while (i < t.n) {
    i = t.skipblank(i);
    if (i >= t.n) break;
    // A token runs to a blank outside quotes; "~" escapes the byte after it.
    const int start = i;
    bool quoted = false;
    bool sawquote = false;
    while (i < t.n && (quoted || (t.s[i] != ' ' && t.s[i] != '\t'))) {
      if (t.s[i] == '~') {
        i += 2;
        continue;
      }
      if (t.s[i] == '"') {
        sawquote = true;
        quoted = !quoted;
      }
      ++i;
    }
    i = std::min(i, t.n);
    switch (t.s[start]) {
      case '!': t.paint(start, identend(t, start + 1), HL_KEYWORD); break;
      case '$':
      case '%': t.paint(start, i, HL_VARIABLE); break;
      case '&': t.paint(start, i, HL_TYPE); break;
      case '"': t.paint(start, i, HL_STRING); break;
      default:
        if (isdigitc(t.s[start]) || (t.s[start] == '-' && isdigitc(t.at(start + 1)))) {
          t.paint(start, i, HL_NUMBER);
        } else if (sawquote) {
          const int q = t.find(start, "\"");
          if (q >= 0 && q < i) t.paint(q, i, HL_STRING);
        }
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

LexState lexline(int ft, LexState in, const unsigned char* text, int len, unsigned char* cls, int upto) {
  const Text t{text, len, cls, std::min(len, std::max(upto, 0))};
  switch (ft) {
    case FT_C: return lexc(in, t, false);
    case FT_CXX: return lexc(in, t, true);
    case FT_SH: return lexsh(in, t);
    case FT_PYTHON: return lexpython(in, t);
    case FT_MAKE: return lexmake(in, t);
    case FT_MARKDOWN: return lexmarkdown(in, t);
    case FT_DIFF: return lexdiff(in, t);
    case FT_JSON: return lexjson(in, t);
    case FT_YAML: return lexyaml(in, t);
    case FT_CMD: return lexcmd(in, t);
    default: t.paint(0, len, HL_PLAIN); return 0;
  }
}

// ---------------------------------------------------------------- buffer states

namespace {

constexpr long long NONE = LLONG_MAX;
constexpr std::size_t MAXEDITS = 64;  // changed places told apart; past them, states go
constexpr int NANCHORS = 8;

struct Checkpoint {
  long long line;  // line number
  LexState state;  // the state at its start
};

// A line of the visible list whose number is known.
struct Anchor {
  const Line* lp;  // null: free
  long long no;
};

}  // namespace

struct LexStates {
  std::vector<Checkpoint> cps;  // by line number; line 1 with state 0 is implied
  // Checkpoints after line `dirty` may be wrong (NONE: none are), and past
  // each line of `edits` (ascending, all after dirty) once more: lexing
  // from above that agrees with a kept state makes those up to the next
  // change sure again.
  long long dirty = NONE;
  std::vector<long long> edits;
  std::array<Anchor, NANCHORS> anchors{};
  int nextanchor = 0;     // the anchor taken next
  long long hidden = -1;  // lines hidden above by narrowing; -1: to be counted
  int type = FT_TEXT;     // the file type the states are of
};

namespace {

LexStates* statesof(Buffer* bp) {
  if (!bp->lex) {
    try {
      bp->lex = new LexStates;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    bp->lex->type = bp->ftype;
  }
  return bp->lex;
}

long long hiddenabove(LexStates* ls, const Buffer* bp) {
  if (ls->hidden < 0) {
    ls->hidden = 0;
    for (const Line* lp = bp->hidtop; lp; lp = lforw(lp)) ++ls->hidden;
  }
  return ls->hidden;
}

// The first checkpoint after line k.
std::size_t after(const LexStates* ls, long long k) {
  return static_cast<std::size_t>(
      std::upper_bound(ls->cps.begin(), ls->cps.end(), k, [](long long v, const Checkpoint& c) { return v < c.line; }) -
      ls->cps.begin());
}

// Lines after `from` are now `delta` further down.
void movelines(LexStates* ls, long long from, long long delta) {
  for (std::size_t i = after(ls, from); i < ls->cps.size(); ++i) ls->cps[i].line += delta;
  if (ls->dirty != NONE && ls->dirty > from) ls->dirty += delta;
  for (long long& e : ls->edits)
    if (e > from) e += delta;
}

void dropcheckpoint(LexStates* ls, long long line) {
  const std::size_t i = after(ls, line - 1);
  if (i < ls->cps.size() && ls->cps[i].line == line) ls->cps.erase(ls->cps.begin() + static_cast<std::ptrdiff_t>(i));
}

// Anchors at line `at` go (their line may have been freed); those after
// `from` move by delta.
void moveanchors(LexStates* ls, long long at, long long at2, long long from, long long delta) {
  for (Anchor& a : ls->anchors) {
    if (!a.lp) continue;
    if (a.no == at || a.no == at2) a.lp = nullptr;
    else if (a.no > from) a.no += delta;
  }
}

// Line l changed: the states after it are unsure.
void unsure(LexStates* ls, long long l) {
  if (ls->cps.empty() || ls->cps.back().line <= l) return;
  if (ls->dirty == NONE) {
    ls->dirty = l;
    return;
  }
  if (l == ls->dirty) return;
  if (l < ls->dirty) {
    ls->edits.push_back(ls->dirty);
    std::rotate(ls->edits.begin(), ls->edits.end() - 1, ls->edits.end());
    ls->dirty = l;
  } else {
    auto it = std::lower_bound(ls->edits.begin(), ls->edits.end(), l);
    if (it != ls->edits.end() && *it == l) return;
    ls->edits.insert(it, l);
  }
  if (ls->edits.size() >= MAXEDITS) {
    // Too many places to tell apart: what lies past the last is lexed anew.
    const long long cut = ls->edits.back();
    ls->cps.resize(after(ls, cut));
    ls->edits.pop_back();
  }
}

void clearstates(LexStates* ls, int type) {
  ls->cps.clear();
  ls->edits.clear();
  ls->dirty = NONE;
  ls->anchors = {};
  ls->hidden = -1;
  ls->type = type;
}

// The state s at the start of line k is right. Returns true when it agrees
// with the one kept there while that was unsure: the kept states are sure
// again up to the next change. hint is the first checkpoint after the last
// line noted, or past the end when unknown.
bool note(LexStates* ls, long long k, LexState s, std::size_t& hint) {
  std::size_t i = hint;
  if (i > ls->cps.size() || (i > 0 && ls->cps[i - 1].line >= k) || (i < ls->cps.size() && ls->cps[i].line < k))
    i = after(ls, k - 1);
  while (!ls->edits.empty() && ls->edits.front() < k) ls->edits.erase(ls->edits.begin());
  bool agreed = false;
  if (i < ls->cps.size() && ls->cps[i].line == k) {
    const bool wasunsure = ls->dirty != NONE && k > ls->dirty;
    if (wasunsure && ls->cps[i].state == s) {
      agreed = true;
      if (ls->edits.empty()) {
        ls->dirty = NONE;
      } else {
        ls->dirty = ls->edits.front();
        ls->edits.erase(ls->edits.begin());
      }
    }
    ls->cps[i].state = s;
    ++i;
  } else {
    const long long last = i > 0 ? ls->cps[i - 1].line : 1;
    if (k - last >= LEXSTEP) {
      try {
        ls->cps.insert(ls->cps.begin() + static_cast<std::ptrdiff_t>(i), Checkpoint{k, s});
        ++i;
      } catch (const std::bad_alloc&) {
        // A checkpoint fewer: lexing there takes longer, nothing more.
      }
    }
  }
  if (!agreed && ls->dirty != NONE && k > ls->dirty) ls->dirty = k;
  hint = i;
  return agreed;
}

// The nearest line at or above k whose state is sure: its number and state.
Checkpoint surestart(const LexStates* ls, long long k) {
  const std::size_t i = after(ls, std::min(k, ls->dirty));
  return i > 0 ? ls->cps[i - 1] : Checkpoint{1, 0};
}

// The line after lp, number no, through the lines hidden above (a chain
// that ends in null) into the visible ones.
const Line* down(const Buffer* bp, const Line* lp, long long no, long long hidden) {
  if (no <= hidden) {
    const Line* next = lforw(lp);
    return next ? next : lforw(bp->header);
  }
  return lforw(lp);
}

// Line k, found from line `from` (number fromno, at most k) or back from
// line `to` (number tono, at least k), whichever is nearer.
const Line* lineat(const Buffer* bp, long long k, long long hidden, const Line* from, long long fromno,
                   const Line* to, long long tono) {
  if (k <= hidden && (!from || fromno > hidden)) {
    from = bp->hidtop;
    fromno = 1;
  }
  if (from && k >= fromno && (k - fromno <= tono - k || k <= hidden)) {
    while (fromno < k) from = down(bp, from, fromno++, hidden);
    return from;
  }
  while (tono > k) {
    to = lback(to);
    --tono;
  }
  return to;
}

// The number of line lp of bp (visible, not the header): walked to from
// the nearest line whose number is known. -1 when it is not in the list.
long long numberof(LexStates* ls, const Buffer* bp, const Line* lp) {
  struct Walker {
    const Line* at;
    long long no;
    int dir;
  };
  std::array<Walker, 2 * NANCHORS + 1> w{};
  std::size_t nw = 0;
  const Line* header = bp->header;
  w[nw++] = {lforw(header), hiddenabove(ls, bp) + 1, 1};
  for (const Anchor& a : ls->anchors) {
    if (!a.lp) continue;
    w[nw++] = {a.lp, a.no, 1};
    w[nw++] = {a.lp, a.no, -1};
  }
  for (;;) {
    bool going = false;
    for (std::size_t i = 0; i < nw; ++i) {
      Walker& k = w[i];
      if (!k.at) continue;
      if (k.at == lp) return k.no;
      k.at = k.dir > 0 ? lforw(k.at) : lback(k.at);
      k.no += k.dir;
      if (k.at == header) k.at = nullptr;
      going = true;
    }
    if (!going) return -1;
  }
}

void anchor(LexStates* ls, const Line* lp, long long no) {
  for (Anchor& a : ls->anchors)
    if (a.lp == lp) {
      a.no = no;
      return;
    }
  ls->anchors[static_cast<std::size_t>(ls->nextanchor)] = {lp, no};
  ls->nextanchor = (ls->nextanchor + 1) % NANCHORS;
}

// Lex down to line `tgt` (number no): its state into *out. False when the
// abort key or typeahead stopped it; what it learned stays.
bool reach(LexStates* ls, const Buffer* bp, const Line* tgt, long long no, LexState* out) {
  const int ft = bp->ftype;
  const long long hidden = hiddenabove(ls, bp);
  Checkpoint from = surestart(ls, no);
  long long k = from.line;
  LexState s = from.state;
  const Line* lp = lineat(bp, k, hidden, nullptr, 0, tgt, no);
  std::size_t hint = after(ls, k);
  long steps = 0;
  while (k < no) {
    s = lexline(ft, s, ltext(lp), llength(lp), nullptr);
    lp = down(bp, lp, k, hidden);
    ++k;
    ++steps;
    if (note(ls, k, s, hint)) {
      // Sure again further down: go on from the nearest sure state there.
      const Checkpoint jump = surestart(ls, no);
      if (jump.line > k) {
        lp = lineat(bp, jump.line, hidden, lp, k, tgt, no);
        k = jump.line;
        s = jump.state;
        hint = after(ls, k);
      }
    }
    if (interrupted() || (steps % POLLEVERY == 0 && typahead())) {
      lexlines = steps;
      return false;
    }
  }
  lexlines = steps;
  *out = s;
  return true;
}

}  // namespace

bool colouring(const Buffer* bp) { return syntaxon && bp->ftype > FT_TEXT && bp->ftype < NFILETYPES; }

bool lexstart(LexCursor& c, Buffer* bp, const Line* lp) {
  lexlines = 0;
  if (!colouring(bp) || lp == bp->header) return false;
  LexStates* ls = statesof(bp);
  if (!ls) return false;
  if (ls->type != bp->ftype) clearstates(ls, bp->ftype);
  const long long no = numberof(ls, bp, lp);
  if (no < 0) return false;
  anchor(ls, lp, no);
  if (lforw(lp) != bp->header) anchor(ls, lforw(lp), no + 1);
  LexState s;
  if (!reach(ls, bp, lp, no, &s)) return false;
  c = {bp, lp, no, s};
  return true;
}

void lexnext(LexCursor& c, unsigned char* cls, int upto) {
  const LexState s = lexline(c.bp->ftype, c.state, ltext(c.lp), llength(c.lp), cls, upto);
  ++c.no;
  if (LexStates* ls = c.bp->lex) {
    std::size_t hint = SIZE_MAX;
    note(ls, c.no, s, hint);
  }
  c.lp = lforw(c.lp);
  c.state = s;
}

void lexchange(const Buffer* bp, const UndoChange* c) {
  LexStates* ls = bp->lex;
  if (!ls) return;
  if (!c) {
    clearstates(ls, bp->ftype);
    return;
  }
  const long long l = c->line;
  switch (c->kind) {
    case UC_INSERT:
    case UC_EDITS:
      // The line's block may have been replaced by a larger one.
      moveanchors(ls, l, l, LLONG_MAX, 0);
      break;
    case UC_SPLIT:
    case UC_ADDLINE:
      movelines(ls, l, 1);
      moveanchors(ls, -1, -1, l - 1, 1);
      break;
    case UC_JOIN:
      dropcheckpoint(ls, l + 1);
      movelines(ls, l, -1);
      moveanchors(ls, l, l + 1, l + 1, -1);
      break;
    case UC_DROPLINE:
      dropcheckpoint(ls, l + 1);
      movelines(ls, l, -1);
      moveanchors(ls, l, l, l, -1);
      break;
    default: break;
  }
  unsure(ls, l);
}

void lexforget(Buffer* bp) {
  delete bp->lex;
  bp->lex = nullptr;
}

void lexrelist(Buffer* bp) {
  if (!bp->lex) return;
  bp->lex->hidden = -1;
  bp->lex->anchors = {};
}

void lexinit() { undo_watch = lexchange; }

long lexcheckpoints(const Buffer* bp) { return bp->lex ? static_cast<long>(bp->lex->cps.size()) : 0; }
