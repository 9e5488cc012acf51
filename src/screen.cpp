// Named screens: each keeps its own windows, size and origin.
#include "screen.h"

#include <cstdlib>

#include "main.h"

Screen* init_screen(const char* scr_name, Buffer* scr_buf) {
  auto* sp = static_cast<Screen*>(std::calloc(1, sizeof(Screen)));
  if (!sp) return nullptr;
  sp->name = copystr(scr_name);
  if (!sp->name) {
    std::free(sp);
    return nullptr;
  }
  sp->roworg = term.row_origin;
  sp->colorg = term.col_origin;
  sp->nrows = term.last_row;
  sp->ncols = term.cols;
  auto* wp = static_cast<Window*>(std::calloc(1, sizeof(Window)));
  if (!wp) {
    std::free(sp->name);
    std::free(sp);
    return nullptr;
  }
  sp->winhead = sp->curwin = wp;
  wp->buffer = scr_buf;
  ++scr_buf->nwindows;
  wp->topline = scr_buf->header;
  wp->dotline = scr_buf->dotline;
  wp->dotoff = scr_buf->dotoff;
  wp->toprow = 0;
  wp->nrows = term.last_row - 1;
  wp->fcolor = gfcolor;
  wp->bcolor = gbcolor;
  wp->flags = WF_HARD | WF_MODE;
  if (!first_screen) {
    first_screen = sp;
  } else {
    Screen* last = first_screen;
    while (last->next) last = last->next;
    last->next = sp;
  }
  return sp;
}
