// Character case tables, the text encoding (bytes, or UTF-8 under a UTF-8
// locale), the display-width rule and the character step (in UTF-8 a
// grapheme cluster).
#pragma once

#include <string>
#include <string_view>

#include "orvane.h"

extern unsigned char lowcase[256];  // lower-case letter -> its upper case, else 0
extern unsigned char upcase[256];   // upper-case letter -> its lower case, else 0
extern int utf8mode;                // the text is UTF-8: from the locale at start, or $utf8
extern int tabsize;                 // hard tab width, 1..256

// Read the locale's character type: UTF-8 mode when its character set is
// UTF-8, when no locale is named at all (none of LC_ALL, LC_CTYPE, LANG),
// and when the name says UTF-8, installed or not; else
// (C, POSIX, another character set) every byte is a character of its own.
void initlocale();
// Choose UTF-8 mode or not ($utf8), and fill the case tables for it. The
// display and the search tables are the caller's to redo.
void setutf8(int on);
// Fill the case tables; in UTF-8 mode only ASCII letters have a case, since
// a byte above 127 is part of a multi-byte character there.
void initchars();
int is_lower(int c);
int is_upper(int c);
int isletter(int c);
int upperc(int c);
int lowerc(int c);
int chcase(int c);
void uppercase(unsigned char* cp);
void lowercase(unsigned char* cp);
void setlower(int a, int b);
void setupper(int a, int b);
char* strrev(char* s);

// Character values: a byte; in UTF-8 mode the code point of a valid
// sequence, and for a byte that is not part of one RAWBYTE | the byte, so
// that it never equals a code point.
constexpr int RAWBYTE = 0x200000;

// The character at s, of which n > 0 bytes may be read; *len gets its
// bytes: 1 outside UTF-8 mode, and for an invalid byte (a lone continuation
// byte, a truncated, overlong or surrogate form, a value past U+10FFFF).
int decodech(const unsigned char* s, int n, int* len);
// The bytes of a valid sequence whose first byte is b: 1 for ASCII, and
// for every byte outside UTF-8 mode, 0 for a byte that starts none.
int seqlen(int b);
// The start of the character that ends at off (> 0) in s.
int prevchar(const unsigned char* s, int off);
// The bytes of code point c into out (room for 4); their count.
int encodech(int c, char* out);

// A character is what a reader sees as one: outside UTF-8 mode a byte; in
// UTF-8 mode a grapheme cluster (a letter with its combining marks, an
// emoji with its modifiers and joiners, a flag's pair of letters), an
// invalid byte, or a control character. Its value (lgetch) is its first
// code point; its width the width of that code point's glyph.

// The columns a character other than a tab takes: a control character and
// DEL 2 ("^" and a letter); a byte of 128 or more two more than its low half
// when disphigh is on (or, in UTF-8 mode, when it is not part of a valid
// sequence: "^!" and its low half); in UTF-8 mode a character the columns
// of its glyph (a wide one 2, a combining mark 0), and one without a glyph
// the columns of its bytes shown as invalid bytes; every other byte 1.
int charwidth(int c);
// In UTF-8 mode, the columns of the glyph a code point of 128 or more shows
// as (0, 1 or 2), as the Unicode character data give them whatever the
// locale; -1 for an invalid byte and a code point without a glyph (a
// control, one not assigned), which show as their bytes.
int glyphwidth(int c);
// The one display-width rule: the column after character c shown at column
// col. A tab runs to the next multiple of tabsize.
inline int nextcol(int c, int col) {
  if (c == '\t') return col + tabsize - col % tabsize;
  if (c >= 0x20 && c < 0x7f) return col + 1;
  return col + charwidth(c);
}
// In UTF-8 mode, whether a character of 128 or more is a letter or a digit
// of some script, or a zero-width mark printed with one.
bool uniletter(int c);
// Display columns of the n bytes at s, tabs from column 0.
int strwidth(const char* s, int n);

// The end of the character that starts at off (< n) in the n bytes at s;
// its first code point and that one's bytes into *first and *firstlen when
// they are given.
int clusterend(const unsigned char* s, int n, int off, int* first = nullptr, int* firstlen = nullptr);
// The columns of the character from off to end in s shown at column col:
// nextcol of its first code point, but 2 for one that shows as an emoji
// (a symbol followed by the emoji presentation selector, a flag).
int clustercol(const unsigned char* s, int off, int end, int col);

// The character at off (< used) in lp.
inline int lgetch(const Line* lp, int off) {
  const unsigned char* s = ltext(lp) + off;
  if (!utf8mode || *s < 0x80) return *s;
  int len;
  return decodech(s, llength(lp) - off, &len);
}

// The offset of the character after the one at off in lp; every step from
// one character to the next goes through here.
inline int nextoff(const Line* lp, int off) {
  if (!utf8mode || off >= llength(lp)) return off + 1;
  const unsigned char* s = ltext(lp);
  // ASCII followed by ASCII or the line end, the usual case, is one byte.
  if (s[off] < 0x80 && (off + 1 == llength(lp) || s[off + 1] < 0x80)) return off + 1;
  return clusterend(s, llength(lp), off);
}
// The start of the character that ends at off (> 0), or holds off - 1.
int prevoff(const Line* lp, int off);
// Bytes of the character at off (< used) in lp.
inline int charlen(const Line* lp, int off) { return nextoff(lp, off) - off; }
// Whether off in lp is not inside a character.
bool charstart(const Line* lp, int off);
// The column after the character at off (< used) in lp shown at col.
inline int linecol(const Line* lp, int off, int col) {
  const unsigned char* s = ltext(lp);
  if (!utf8mode || (s[off] < 0x80 && (off + 1 == llength(lp) || s[off + 1] < 0x80))) return nextcol(s[off], col);
  return clustercol(s, off, nextoff(lp, off), col);
}

// The code-point step, for what matches text a code point at a time (the
// pattern matcher): the offset after the code point at off, and the start
// of the one that ends at off.
inline int nextcp(const Line* lp, int off) {
  if (!utf8mode || off >= llength(lp) || ltext(lp)[off] < 0x80) return off + 1;
  int len;
  decodech(ltext(lp) + off, llength(lp) - off, &len);
  return off + len;
}
inline int prevcp(const Line* lp, int off) {
  if (!utf8mode || off <= 0) return off - 1;
  return prevchar(ltext(lp), off);
}
// Whether off in lp is not inside a code point's bytes.
bool cpstart(const Line* lp, int off);
// Outside text (file names, TERM) for a terminal or a list: each byte below
// 32 and DEL as ^ and a letter, so that none of it reaches a terminal raw.
std::string caretform(std::string_view s);
