// Literal search with jump tables, and MAGIC patterns.
#pragma once

#include <string_view>

#include "orvane.h"

constexpr int DIR_FORWARD = 0;
constexpr int DIR_REVERSE = 1;
constexpr int PLACE_START = 0;
constexpr int PLACE_END = 1;

// Kinds of a compiled pattern element, with repeat bits above the low byte.
constexpr int ME_END = 0;
constexpr int ME_TEXT = 1;
constexpr int ME_CHAR = 2;
constexpr int ME_ANY = 3;
constexpr int ME_CLASS = 4;
constexpr int ME_NCLASS = 5;
constexpr int ME_BOL = 6;
constexpr int ME_EOL = 7;
constexpr int ME_GROUP_BEGIN = 8;
constexpr int ME_GROUP_END = 9;
constexpr int ME_GROUP = 10;
constexpr int ME_MATCH = 11;
constexpr int ME_STAR = 0x100;
constexpr int ME_PLUS = 0x200;
constexpr int ME_OPTIONAL = 0x400;
constexpr int ME_REPEAT = ME_STAR | ME_PLUS | ME_OPTIONAL;

constexpr int NGROUPS = 10;

struct MatchElem {
  int kind;  // ME_ kind in the low byte, repeat bits above
  union {
    int c;                // ME_CHAR: the character; groups: the number
    unsigned char* cclass;  // ME_CLASS, ME_NCLASS: a 32-byte set (in UTF-8 mode
                            // with ranges after it), owned
    char* text;           // ME_TEXT: a heap copy, owned
  } u;
};

extern char pat[NPAT];       // the search pattern
extern char tap[NPAT];       // pat reversed
extern char rpat[NPAT];      // the replacement pattern
extern int deltaf[256];      // forward jump table
extern int deltab[256];      // backward jump table
extern int lastchfjump, lastchbjump;
extern int patlenadd;        // pattern length - 1
extern int matchlen;         // length of the match
extern Line* matchline;      // where the last match starts
extern int matchoff;
extern char* patmatch;       // text of the last match, or null
extern char* grpmatch[NGROUPS];
extern int searchtype;       // $searchpnt: where a search leaves the point
extern int magical;          // the compiled pattern uses metacharacters
extern MatchElem mcpat[NPAT];
extern MatchElem tapcm[NPAT];
extern int group_count;

int readpattern(const char* prompt, char* apat, int srch);
void setjtable();
// The literal scan for pat from the point: TRUE at the repeats-th match,
// FALSE when there is none, ABORT when the abort key stopped it (or memory
// for the match text ran out).
int scanner(int direct, int beg_or_end, int repeats);
// The character passed over reading one step in direction dir, a line
// break reading as CR; bytewise, a byte at a time even in UTF-8 mode, for
// those that compare a pattern's bytes (incremental search).
constexpr bool BYTEWISE = true;
int nextch(Line** pcurline, int* pcuroff, int dir, bool bytewise = false);
int eq(int bc, int pc);
int boundry(Line* curline, int curoff, int dir);
int savematch();
// For a replace-all that stays within lines: whether every match of the
// literal pattern lies within one line and has character starts at both
// ends wherever it stands (so that text replaced before it cannot change
// where it matches); then the first match in lp from off on, as scanner()
// would find it, or -1.
bool linematchable();
int linematch(const Line* lp, int off);
// The remembered match after a replace-all: at (lp, off), its text (as
// savematch would have kept it before the replacement).
int keepmatch(Line* lp, int off, std::string_view text);
// Show the last match in reverse video until the next command (showtext);
// nothing for an empty one.
void showmatch();

int mcstr();
void mcclear();
int mcscanner(int direct, int beg_or_end, int repeats);
int amatch(MatchElem* mcptr, int direct, Line** pcwline, int* pcwoff);
int mceq(int bc, const MatchElem* mt);

int forwsearch(int f, int n);  // "search-forward"
int backsearch(int f, int n);  // "search-reverse"
int forwhunt(int f, int n);    // "hunt-forward"
int backhunt(int f, int n);    // "hunt-backward"
