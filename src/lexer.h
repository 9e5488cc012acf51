// The lexers of the file types, and each buffer's lexer states: what class
// (keyword, string, comment, ...) each byte of a line is, for the colours
// the redisplay shows. No display code lives here.
//
// A line's classes depend only on the state at its start, and the state at
// the start of the next line only on that state and the line's text. Each
// buffer keeps the start states of some of its lines (checkpoints, about
// every LEXSTEP lines, by line number through the whole buffer, lines hidden
// by narrowing included), and follows every change of its text through the
// undo module's feed (undo_watch): a change of line L makes the states
// after L unsure; they are kept, and a later lexing from the nearest sure
// state above stops checking as soon as a computed state agrees with a
// kept one again, so a change costs only the lines it really changes. A
// comment opened on line 1 still colours line 2 000 000: the states below
// it are lexed anew when they are next shown.
//
// A first lexing far down a buffer (a jump to its end) polls interrupted()
// on every line and the typeahead every few thousand: it stops at the abort
// key or a typed key, keeps what it learned, and the redisplay shows those
// lines without colours until a later update gets there.
//
// How the redisplay colours a window: before rendering its rows, start a
// cursor at the top line with lexstart; when that returns false, render the
// window plain. Otherwise, for each row from the top line down, call
// lexnext with a byte array of llength(line) entries: it fills in the class
// of each byte and steps the cursor to the next line. For a single row
// (updone) start the cursor at that row's line. hlcolor[] gives each class's
// colour (-1: the terminal's own), colouring() says whether a buffer shows
// colours at all.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "orvane.h"
#include "undo.h"

// The classes a byte can be, and $hl + name the variable of its colour.
enum HlClass : unsigned char {
  HL_PLAIN,     // the terminal's own colours
  HL_KEYWORD,   // $hlkeyword: keywords, directives
  HL_STRING,    // $hlstring: strings and character literals, code spans
  HL_COMMENT,   // $hlcomment
  HL_NUMBER,    // $hlnumber
  HL_TYPE,      // $hltype: type names, the command language's functions
  HL_PREPROC,   // $hlpreproc: preprocessor lines, decorators, hunk headers
  HL_HEADING,   // $hlheading: headings, a diff's file lines
  HL_ADDED,     // $hladded: added lines of a diff
  HL_REMOVED,   // $hlremoved: removed lines of a diff
  HL_KEY,       // $hlkey: keys of JSON and YAML, make targets, labels
  HL_VARIABLE,  // $hlvariable: variables of shells, makefiles, command files
  NHLCLASSES
};

extern const char* const hlname[NHLCLASSES];  // "plain", "keyword", ...
extern int hlcolor[NHLCLASSES];  // colour index of each class, -1 = the terminal's own
extern int syntaxon;             // $syntax: colours are shown at all

// The state of a lexer between lines; 0 is the start of a file.
using LexState = uint32_t;

// Lex one line (len bytes at text) of a file of type ft from state `in`:
// cls, when not null, gets the class of each of the len bytes, or of the
// first `upto` of them (the others are left as they were). Returns the
// state at the start of the next line.
LexState lexline(int ft, LexState in, const unsigned char* text, int len, unsigned char* cls,
                 int upto = INT_MAX);

// Lines between checkpoints of a buffer's states.
constexpr int LEXSTEP = 64;

// Whether bp's text is coloured: $syntax on and a type with a lexer.
bool colouring(const Buffer* bp);

// A line of a buffer whose start state is known: the redisplay's reader.
struct LexCursor {
  Buffer* bp;      // the buffer
  const Line* lp;  // the line the cursor is on
  long long no;    // its number, 1 = the buffer's first line, hidden ones included
  LexState state;  // the state at its start
};

// Put c on line lp (not the header) of bp, lexing down to it as far as
// needed. False when bp is not coloured, or when the lexing was stopped by
// the abort key or typeahead (what it learned is kept).
bool lexstart(LexCursor& c, Buffer* bp, const Line* lp);
// The classes of the cursor's line into cls (llength of it bytes, or the
// first `upto`, as lexline gives them; null to skip them), then the cursor
// moves to the next line.
void lexnext(LexCursor& c, unsigned char* cls, int upto = INT_MAX);

// The feed of text changes (set as undo_watch by lexinit): c null means the
// text is all new.
void lexchange(const Buffer* bp, const UndoChange* c);
// Forget what is known of bp's lines: its text or its type changed wholly.
void lexforget(Buffer* bp);
// bp was narrowed or widened: its first visible line has another number.
void lexrelist(Buffer* bp);
// Start following text changes.
void lexinit();

// For tests and benchmarks: the checkpoints bp keeps, and how many lines
// the last lexstart lexed to reach its line.
long lexcheckpoints(const Buffer* bp);
extern long lexlines;
