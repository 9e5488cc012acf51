// Marked text: a buffer's text written with its point and mark in it, one
// notation for every test.
//
//   '|'      the point
//   '@'      mark 0
//   "[END]"  at the very end: the point past the last line (the end of the
//            buffer); alone, a buffer without lines
//
// Positions can also be named as character indices of the text (Editor::
// text()), each line break counting one.
#pragma once

#include <string>
#include <string_view>

#include "orvane.h"

struct Marked {
  std::string text;  // the text without its markers
  long point = 0;    // index of the point; at the start when unmarked
  long mark = -1;    // index of mark 0; -1 when unmarked
  bool end = false;  // the point is past the last line
};
Marked parse_marked(std::string_view marked);

// Make the current buffer's text, point and mark 0 those of the marked text,
// unchanged; call while the editor is idle.
void load_marked(std::string_view marked);
// The current buffer's text with its point marked.
std::string marked();

// Index of a position in the current buffer's text; -1 when lp is not in it.
long index_of(const Line* lp, int off);
long point();             // the point's index
void set_point(long pos); // put the point at an index
