// File types: what kind of text a buffer holds, from its file's name or,
// failing that, its "#!" line; the type chooses the buffer's lexer.
//
// A read sets the type from the name before the read hook runs (and C mode
// for C and C++), so that a start-up file's hook can still change either;
// a type from a "#!" line is only known once the text is in, and is set
// after the read. `$filetype` reads and sets it.
#pragma once

#include <string>

#include "orvane.h"

enum FileType : int {
  FT_TEXT,      // no type: plain text, no colours
  FT_C,         // C: .c, .h
  FT_CXX,       // C++: .cc, .cpp, .hpp and the like
  FT_SH,        // shell scripts
  FT_PYTHON,    // Python
  FT_MAKE,      // makefiles
  FT_MARKDOWN,  // Markdown
  FT_DIFF,      // diffs and patches
  FT_JSON,      // JSON
  FT_YAML,      // YAML
  FT_CMD,       // the editor's own command files: .orvanerc, *.cmd
  NFILETYPES
};

// The type names, as $filetype reads them, in FileType order.
extern const char* const ftname[NFILETYPES];

// The type a file's name gives (its last component: suffixes and whole
// names such as "Makefile"), FT_TEXT when none.
int ftbyname(const char* fname);
// The type a first line of text gives when it is a "#!" line naming an
// interpreter (directly or through env), FT_TEXT when none.
int ftbyline(const unsigned char* text, int len);
// The type of a name as $filetype takes it, in any case; -1 when none.
int ftlookup(const std::string& name);

// Before a file is read into bp: its type from the name, C mode given to C
// and C++ (and taken back when it came with a type the new name no longer
// has).
void ftbeforeread(Buffer* bp);
// After the read: a buffer the name gave no type, nor the read hook, takes
// its "#!" line's.
void ftafterread(Buffer* bp);
// Give the current buffer type ft: its colours are lexed anew.
void setfiletype(int ft);
