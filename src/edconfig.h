// .editorconfig files: what they say of a buffer's file, read with
// libeditorconfig when the file is read, and applied: the tab width, the
// soft tab size and the fill column go into $hardtab, $softtab and $fillcol
// while the buffer is current; a save trims trailing blanks and minds the
// final line end. Nothing in such a file is ever run: only the properties
// below are read, as numbers and keywords. `$editorconfig` FALSE turns it
// all off.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orvane.h"

// EditorConf flags: which values hold, and what a save does.
constexpr int EC_TAB = 0x01;        // tab: the tab width (tab_width, else indent_size)
constexpr int EC_SOFT = 0x02;       // soft: the soft tab size (indent_style and indent_size)
constexpr int EC_FILL = 0x04;       // fill: the fill column (max_line_length)
constexpr int EC_TRIM = 0x08;       // trim_trailing_whitespace true
constexpr int EC_FINALNL = 0x10;    // insert_final_newline true
constexpr int EC_KEEPFINAL = 0x20;  // insert_final_newline false: the file's own last line end stays
constexpr int EC_CRLF = 0x40;       // end_of_line crlf, for a new file
constexpr int EC_LF = 0x80;         // end_of_line lf, for a new file

extern int ecenabled;  // $editorconfig

// The settings that name = value pairs (as the library gives them, in its
// order) make; tabwidth is the tab width in force, for spaces of no size.
EditorConf ecsettings(const std::vector<std::pair<std::string, std::string>>& props, int tabwidth);

// After bp's file was read (or found new: then its line ends too): its
// settings, and the globals set from them. A file the library cannot parse
// is told of once per run, "[Ignored PATH: line N]", and gives no settings.
void ecread(Buffer* bp, bool isnew);
// The current buffer may have changed: the globals take its values, or the
// user's own for a buffer without any. What the user sets while a buffer
// with values is current stays that buffer's.
void eccurrent();
// Turn $editorconfig on or off.
void ecswitch(int on);
// bp is deleted.
void ecforget(const Buffer* bp);
// Before the current buffer is saved, as its file says: the trailing
// spaces and tabs of its lines go, as changes of the saving command, and a
// missing final line end is added. The lines trimmed.
long ecsave();
