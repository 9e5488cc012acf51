// Named screens: each keeps its own windows, size and origin. The current
// screen is the first of the list; the others follow in order of last use.
#include "screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer.h"
#include "display.h"
#include "edconfig.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "window.h"

namespace {

constexpr int NAMEWIDTH = 15;  // screen-name column of the screen list
constexpr int LISTWIDTH = 78;  // longest line of the screen list

// The terminal was cleared behind the redisplay's back: what it shows now
// is blank, so the next update sends every row that is not.
void blankphysical() {
  for (int i = 0; i < term.max_last_row; ++i) {
    VideoRow* pp = pscreen[i];
    blankrow(pp);
    pp->hl_left = 999;
    pp->hl_right = 0;
    vscreen[i]->flags |= VR_CHANGED;
  }
  // No row or column of the terminal compares equal to this, so the old cursor position counts as
  // unknown.
  ttrow = ttcol = 1000;
}

}  // namespace

void keepsize(Screen* sp) {
  sp->roworg = term.row_origin;
  sp->colorg = term.col_origin;
  sp->nrows = term.last_row;
  sp->ncols = term.cols;
}

// Builds a screen with one window on scr_buf and puts it last in the list. Null means an
// allocation failed; what was allocated is freed again, and neither the list nor the buffer has
// been touched.
Screen* init_screen(const char* scr_name, Buffer* scr_buf) {
  auto* sp = static_cast<Screen*>(std::calloc(1, sizeof(Screen)));
  if (!sp) return nullptr;
  sp->name = copystr(scr_name);
  if (!sp->name) {
    std::free(sp);
    return nullptr;
  }
  keepsize(sp);
  auto* wp = static_cast<Window*>(std::calloc(1, sizeof(Window)));
  if (!wp) {
    std::free(sp->name);
    std::free(sp);
    return nullptr;
  }
  sp->winhead = sp->curwin = wp;
  wp->buffer = scr_buf;
  ++scr_buf->nwindows;
  wp->topline = scr_buf->header;  // the first redisplay frames the point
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

Screen* lookup_screen(const char* scr_name) {
  for (Screen* sp = first_screen; sp; sp = sp->next)
    if (std::strcmp(sp->name, scr_name) == 0) return sp;
  return nullptr;
}

// Selecting the current screen succeeds at once, with no redraw and no message; a null screen
// gives FALSE, which find_screen uses when init_screen fails.
int select_screen(Screen* sp, int announce) {
  if (!sp) return FALSE;
  if (sp == first_screen) return TRUE;

  // The outgoing screen is left on the terminal with no current window.
  Window* outgoing = curwp;
  // Null only while the mode line is drawn. The pointer is put back at once because it is stored
  // as the screen's curwin below.
  curwp = nullptr;
  modeline(outgoing);
  curwp = outgoing;
  updupd(TRUE);

  // While a screen is current, its window and size live in globals, so they are saved before
  // another screen takes those over.
  first_screen->curwin = curwp;
  keepsize(first_screen);

  // Unlinking must come before relinking at the front, or the list would loop. From A, B, C,
  // choosing C gives C, A, B.
  unlist_screen(sp);
  sp->next = first_screen;
  first_screen = sp;

  wheadp = sp->winhead;
  curwp = sp->curwin;
  curbp = curwp->buffer;
  eccurrent();
  update_size();
  upwind();
  if (announce) mlwrite("[Switched to screen %s]", sp->name);
  return TRUE;
}

// Recursion reaches the last screen first, and each selection moves one to the front. With A, B, C
// the order becomes C, A, B, then B, C, A, then A, B, C, so the list ends as it began.
void refresh_screen(Screen* sp) {
  if ((gflags & 0x02) || !sp) return;
  if (sp == first_screen) {
    term.clear_desk();
    blankphysical();
    // With a single screen, select_screen returns early, so the update alone has to repaint.
    if (!sp->next) sgarbf = TRUE;
  }
  // The screens below are painted first, so this one ends on top.
  if (sp->next) refresh_screen(sp->next);
  select_screen(sp, FALSE);
  update(TRUE);
}

void unlist_screen(Screen* sp) {
  if (first_screen == sp) {
    first_screen = sp->next;
    return;
  }
  for (Screen* lsp = first_screen; lsp; lsp = lsp->next)
    if (lsp->next == sp) {
      lsp->next = sp->next;
      return;
    }
}

// Does not touch the list, so the screen must be unlisted first.
void free_screen(Screen* sp) {
  Window* wp = sp->winhead;
  while (wp) {
    Window* next = wp->next;
    freewind(wp);
    wp = next;
  }
  std::free(sp->name);
  std::free(sp);
}

int screenlist() {
  Buffer* bp = slistp;
  bp->flags &= ~BF_CHANGED;
  int status = bclear(bp);
  if (status != TRUE) return status;
  bp->fname[0] = 0;
  if (addline(bp, "Screen         Buffers") != TRUE) return FALSE;
  if (addline(bp, "------         -------") != TRUE) return FALSE;
  for (Screen* sp = first_screen; sp; sp = sp->next) {
    std::string line(sp->name);
    // Pads or cuts to the column width: a 4-byte name gets 11 spaces, a 20-byte one loses 5.
    line.resize(NAMEWIDTH, ' ');
    for (Window* wp = sp->winhead; wp; wp = wp->next) {
      const std::size_t len = std::strlen(wp->buffer->bname);
      // The 1 is for the separating space: at 70 bytes a 7-byte name still fits (78), an 8-byte
      // one starts a new row.
      if (line.size() + len + 1 > LISTWIDTH) {
        if (addline(bp, line.c_str()) != TRUE) return FALSE;
        line.assign(NAMEWIDTH, ' ');
      }
      // Longer than the name column means a buffer name is already on this row.
      if (line.size() > NAMEWIDTH) line += ' ';
      line += wp->buffer->bname;
    }
    if (addline(bp, line.c_str()) != TRUE) return FALSE;
  }
  return TRUE;
}

int find_screen(int, int) {
  std::string name;
  int status = mlreply("Find Screen: ", name, NSTRING);
  if (status != TRUE) return status;
  Screen* sp = lookup_screen(name.c_str());
  if (!sp) {
    // The new screen starts where the current window is.
    curbp->dotline = curwp->dotline;
    // init_screen takes the new window's point from the buffer, not from curwp.
    curbp->dotoff = curwp->dotoff;
    sp = init_screen(name.c_str(), curbp);
  }
  return select_screen(sp, TRUE);
}

// The last in the list is the least recently used, so repeating this visits every screen: A, B, C
// becomes C, A, B, then B, C, A.
int cycle_screens(int, int) {
  Screen* sp = first_screen;
  while (sp->next) sp = sp->next;
  return select_screen(sp, TRUE);
}

int rename_screen(int, int) {
  std::string name;
  int status = mlreply("Change screen name to: ", name, NSTRING);
  if (status != TRUE) return status;
  if (lookup_screen(name.c_str())) return mlfail("[Screen name already in use]");
  // Copied before the old name is freed, so running out of memory leaves the screen named as it
  // was.
  char* copy = copystr(name.c_str());
  if (!copy) {
    mlforce("%%Out of memory");
    return FALSE;
  }
  std::free(first_screen->name);
  first_screen->name = copy;
  return TRUE;
}

int delete_screen(int, int) {
  std::string name;
  int status = mlreply("Delete Screen: ", name, NSTRING);
  if (status != TRUE) return status;
  Screen* sp = lookup_screen(name.c_str());
  if (!sp) return mlfail("[No such screen]");
  // curwp and wheadp point into the current screen's windows; refusing it also keeps the list from
  // becoming empty.
  if (sp == first_screen) return mlfail("%%Can't delete current screen");
  unlist_screen(sp);
  free_screen(sp);
  refresh_screen(first_screen);
  return TRUE;
}

int list_screens(int, int) {
  int status = screenlist();
  if (status != TRUE) return status;
  return wpopup(slistp);
}
