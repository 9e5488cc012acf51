/*
 * Translates between marked text and the current buffer's lines. Loading splits the string into
 * plain text and indices, sets the text, then walks the lines to place point and mark; reading
 * back walks the same circular list, whose header stands for the end of the buffer.
 */
#include "marked.h"

#include "editor.h"
#include "line.h"
#include "main.h"

namespace {

constexpr std::string_view kEnd = "[END]";

// The line and offset of an index of the text.
void place(long pos, Line*& lp, int& off) {
  // A line takes its length plus one for the break: in "ab\ncd", index 2 stays at the end of "ab",
  // while 3 becomes 3 - 3 = 0 on "cd". An index past the text gives the header, offset 0.
  lp = lforw(curbp->header);
  while (lp != curbp->header && pos > llength(lp)) {
    pos -= llength(lp) + 1;
    lp = lforw(lp);
  }
  off = lp == curbp->header ? 0 : static_cast<int>(pos);
}

}  // namespace

Marked parse_marked(std::string_view s) {
  Marked m;
  if (s.ends_with(kEnd)) {
    m.end = true;
    s.remove_suffix(kEnd.size());
  }
  // Markers take no index: "a|b@c" gives "abc", point 1, mark 2. The last of a repeated marker
  // wins.
  for (char c : s) {
    if (c == '|') m.point = static_cast<long>(m.text.size());
    else if (c == '@') m.mark = static_cast<long>(m.text.size());
    else m.text += c;
  }
  return m;
}

void load_marked(std::string_view s) {
  const Marked m = parse_marked(s);
  Editor::set_text(m.text);
  if (m.end && m.text.empty()) {
    // No line at all.
    Line* lp = lforw(curbp->header);
    // The window's top line must leave the released line, so it goes to the header; the point
    // follows below.
    lp->prev->next = lp->next;
    lp->next->prev = lp->prev;
    lrelease(lp);
    curwp->topline = curbp->header;
  }
  if (m.end) {
    curwp->dotline = curbp->header;
    curwp->dotoff = 0;
  } else {
    set_point(m.point);
  }
  if (m.mark >= 0) place(m.mark, curwp->markline[0], curwp->markoff[0]);
  curbp->flags &= ~BF_CHANGED;
}

std::string marked() {
  std::string s;
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
    if (lp != lforw(curbp->header)) s += '\n';
    const char* text = reinterpret_cast<const char*>(ltext(lp));
    if (lp == curwp->dotline) {
      s.append(text, static_cast<std::size_t>(curwp->dotoff));
      s += '|';
      s.append(text + curwp->dotoff, static_cast<std::size_t>(llength(lp) - curwp->dotoff));
    } else {
      s.append(text, static_cast<std::size_t>(llength(lp)));
    }
  }
  if (curwp->dotline == curbp->header) s += kEnd;
  return s;
}

long index_of(const Line* lp, int off) {
  long n = 0;
  // The header is accepted as `lp`, since the loop ends before the -1 test: for "ab\ncd" it gives
  // 6.
  for (const Line* l = lforw(curbp->header); l != lp; l = lforw(l)) {
    if (l == curbp->header) return -1;
    n += llength(l) + 1;
  }
  return n + off;
}

long point() { return index_of(curwp->dotline, curwp->dotoff); }

void set_point(long pos) { place(pos, curwp->dotline, curwp->dotoff); }
