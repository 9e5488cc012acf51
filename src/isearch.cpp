// Incremental search: each character typed is added to the pattern and the
// point goes to the next place it matches; the search keys look for the next
// match, the delete key takes back the last key by replaying the others from
// the start, the terminator accepts, the abort key goes back, and any other
// key ends the search and runs as a command.
#include "isearch.h"

#include <climits>
#include <cstring>

#include "basic.h"
#include "bind.h"
#include "display.h"
#include "exec.h"
#include "input.h"
#include "main.h"
#include "random.h"
#include "search.h"

int cmd_buff[NCMDBUFF];
int cmd_offset = 0;
int cmd_reexecute = -1;

namespace {

constexpr int ECHO_LIMIT = 64;  // the old pattern's echo stops at this column

bool ownmsg = false;  // the last search ended with a message of its own
// Beside each key of cmd_buff, the bytes of the character when it was a
// multi-byte one (UTF-8 mode), so that a replay types the same character.
KeyText cmd_text[NCMDBUFF];

// Give a finished key to the command loop as its next key. The input's
// push-back delivers it first and does not record it in a keyboard macro
// again: it was recorded when it was typed.
void reeat(int c) {
  if (cpending) return;
  cpending = TRUE;
  charpending = c;
}

// The next key of the search and what it types: a replayed one, or one
// from the keyboard, which is recorded. The terminator is not recorded,
// unless it is quoted. -1 when no more keys can be kept: the search ends as
// if accepted.
int get_char(bool quoted, KeyText& typed) {
  if (cmd_reexecute >= 0) {
    typed = cmd_text[cmd_reexecute];
    int c = cmd_buff[cmd_reexecute++];
    if (c != 0) return c;
    cmd_reexecute = -1;
  }
  update(FALSE);
  if (posflag) upmode();
  if (cmd_offset >= NCMDBUFF - 1) {
    mlwrite("? command too long");
    ownmsg = true;
    return -1;
  }
  int c = quoted ? getkey(&typed) : getkeyend(isterm, &typed);
  if (quoted) {
    // A quoted key stands for its character: no prefix is folded in.
  } else if (c == isterm) {
    return c;
  } else {
    c = foldprefix(c);
  }
  cmd_text[cmd_offset] = typed;
  cmd_buff[cmd_offset++] = c;
  cmd_buff[cmd_offset] = 0;
  return c;
}

// Up to n bytes on from a position, a line end counting one, stopping at
// the buffer's end (or start). The pattern is counted in bytes.
void stepbytes(Line*& lp, int& off, int n, int dir) {
  while (n-- > 0 && !boundry(lp, off, dir)) nextch(&lp, &off, dir, BYTEWISE);
}

// Search for the whole pattern from the point, with fresh tables; the bell
// when it is not there. ABORT when the abort key stopped a long scan (or
// memory ran out).
int scanmore(int dir) {
  setjtable();
  int status = scanner(dir, dir == DIR_FORWARD ? PLACE_END : PLACE_START, 1);
  if (status == FALSE) term.beep();
  return status;
}

// The match grown by a character failed where it stands: look again for
// the whole pattern (len bytes) from where the last match began going
// forward, or from where a match beginning at or before the last one would
// end going in reverse, so that a match overlapping the last one is not
// passed over. The point stays when there is none.
int rescan(int dir, int len) {
  Line* const line = curwp->dotline;
  const int off = curwp->dotoff;
  if (dir == DIR_FORWARD) stepbytes(curwp->dotline, curwp->dotoff, len - 1, DIR_REVERSE);
  else stepbytes(curwp->dotline, curwp->dotoff, len, DIR_FORWARD);
  int status = scanmore(dir);
  if (status == TRUE) return TRUE;
  curwp->dotline = line;
  curwp->dotoff = off;
  return status;
}

// Grow the match by the pattern's last character, its n bytes at the end
// of the pattern (now len bytes long). Forward the point follows the
// match's end; in reverse it stays on its start while the longer pattern
// still matches there.
int checknext(int n, int dir, int len) {
  Line* lp = curwp->dotline;
  int off = curwp->dotoff;
  if (dir == DIR_FORWARD) {
    const auto* p = reinterpret_cast<const unsigned char*>(pat) + len - n;
    while (*p && !boundry(lp, off, dir) && eq(nextch(&lp, &off, dir, BYTEWISE), *p)) ++p;
    if (!*p) {
      curwp->dotline = lp;
      curwp->dotoff = off;
      curwp->flags |= WF_MOVE;
      return TRUE;
    }
  } else {
    const auto* p = reinterpret_cast<const unsigned char*>(pat);
    while (*p && !boundry(lp, off, DIR_FORWARD) && eq(nextch(&lp, &off, DIR_FORWARD, BYTEWISE), *p)) ++p;
    if (!*p) return TRUE;
  }
  return rescan(dir, len);
}

// Nothing shown in reverse video; the rows are drawn afresh.
void unshow() { unshowtext(); }

// Show the match of the len pattern bytes in reverse video, or nothing.
void showmatch(bool found, int dir, int len) {
  unshow();
  if (!found || len == 0) return;
  Line* lp = curwp->dotline;
  int off = curwp->dotoff;
  stepbytes(lp, off, len, dir == DIR_FORWARD ? DIR_REVERSE : DIR_FORWARD);
  if (dir == DIR_FORWARD) showtext(lp, off, curwp->dotline, curwp->dotoff);
  else showtext(curwp->dotline, curwp->dotoff, lp, off);
}

int searchkind(int c) {
  const KeyBinding* kp = getbind(c);
  if (!kp || kp->kind != KB_COMMAND) return -1;
  const Command fn = kp->command;
  if (fn == forwsearch || fn == forwhunt || fn == fisearch) return DIR_FORWARD;
  if (fn == backsearch || fn == backhunt || fn == risearch) return DIR_REVERSE;
  return -1;
}

bool isbackdel(int c) {
  const KeyBinding* kp = getbind(c);
  return kp && kp->kind == KB_COMMAND && kp->command == backdel;
}

// Where the last key of cmd_buff before the delete key at `end` begins: a
// quoted key is taken back together with its quote key.
int lastkey_at(int end) {
  int last = 0;
  for (int i = 0; i < end; i += (cmd_buff[i] == quotec && i + 1 < end) ? 2 : 1) last = i;
  return last;
}

}  // namespace

int isearch(int dir) {
  cmd_buff[0] = 0;
  cmd_offset = 0;
  cmd_reexecute = -1;
  ownmsg = false;
  char pat_save[NPAT];
  bytecopy(pat_save, pat, NPAT - 1);
  // The abort key goes back to where the command was typed; a reverse
  // search starts one character before, so that it finds what ends there.
  Line* const origline = curwp->dotline;
  const int origoff = curwp->dotoff;
  if (dir == DIR_REVERSE) backchar(FALSE, 1);
  Line* const startline = curwp->dotline;
  const int startoff = curwp->dotoff;
  mmove_flag = FALSE;

  // The tables follow the pattern it ends with, and a compiled MAGIC
  // pattern of the old one is dropped so that a hunt compiles it afresh.
  auto finish = [&pat_save](int status) {
    setjtable();
    if (std::strcmp(pat, pat_save) != 0 && mcpat[0].kind != ME_END) mcclear();
    unshow();
    mmove_flag = TRUE;
    return status;
  };

  // The abort key, typed or stopping a long scan: back to the start.
  auto aborted = [&] {
    curwp->dotline = origline;
    curwp->dotoff = origoff;
    curwp->flags |= WF_MOVE;
    bytecopy(pat, pat_save, NPAT - 1);
    unshow();
    update(FALSE);
    return finish(FALSE);
  };

  for (;;) {
    int col = clexec ? 0 : mlprompt("ISearch: ", pat, isterm);
    int d = dir;
    int cpos = 0;
    bool found = true;
    unshow();
    bool restart = false;
    while (!restart) {
      KeyText typed;
      int c = get_char(false, typed);
      if (c < 0 || c == isterm) return finish(TRUE);
      int ch = ectoc(c);
      if (c == abortc) return aborted();
      bool add = false;
      if (c == quotec) {
        c = get_char(true, typed);
        if (c < 0) return finish(TRUE);
        ch = ectoc(c) & 0xff;
        add = true;
      } else {
        add = (c > 0 && c < 256) || ch == '\t' || ch == '\r';
      }

      if (!add) {
        if (int sd = searchkind(c); sd >= 0) {
          d = sd;
          if (cpos == 0) {
            cpos = static_cast<int>(std::strlen(pat));
            if (discmd) col = echostring(pat, col, ECHO_LIMIT);
          }
          // No pattern yet: nothing to look for, and nothing has failed.
          if (cpos == 0) {
            term.beep();
            continue;
          }
          const int status = scanmore(d);
          if (status == ABORT) return aborted();
          found = status == TRUE;
          showmatch(found, d, cpos);
          continue;
        }
        if (isbackdel(c)) {
          if (cmd_offset <= 1) return finish(TRUE);
          cmd_offset = lastkey_at(cmd_offset - 1);
          cmd_buff[cmd_offset] = 0;
          curwp->dotline = startline;
          curwp->dotoff = startoff;
          curwp->flags |= WF_MOVE;
          bytecopy(pat, pat_save, NPAT - 1);
          setjtable();
          cmd_reexecute = 0;
          restart = true;
          continue;
        }
        reeat(c);
        return finish(TRUE);
      }

      // The character's bytes: all of a multi-byte one.
      char text[sizeof typed.bytes + 1];
      const int n = c < 256 ? keybytes(c, typed, text) : (text[0] = static_cast<char>(ch), 1);
      if (cpos + n >= NPAT) {
        mlwrite("? Search string too long");
        bytecopy(pat, pat_save, NPAT - 1);
        ownmsg = true;
        return finish(FALSE);
      }
      std::memcpy(pat + cpos, text, static_cast<std::size_t>(n));
      cpos += n;
      pat[cpos] = 0;
      if (discmd) {
        term.set_fg(gfcolor);
        term.set_bg(gbcolor);
        text[n] = 0;
        col = echostring(text, col, INT_MAX);
      }
      if (!found) {
        term.beep();
        continue;
      }
      const int status = checknext(n, d, cpos);
      if (status == ABORT) return aborted();
      found = status == TRUE;
      showmatch(found, d, cpos);
    }
  }
}

namespace {

// The result as the commands show it, unless the search ended with a
// message of its own, which stays in sight.
int ended(int status) {
  if (ownmsg) return status;
  if (status == TRUE) mlerase();
  else mlwrite("[search failed]");
  return status;
}

}  // namespace

int fisearch(int, int) {
  return ended(isearch(DIR_FORWARD));
}

int risearch(int, int) {
  return ended(isearch(DIR_REVERSE));
}
