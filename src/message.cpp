// The mode lines, the message line and pop-up text: what the screen shows
// beside the windows' text. Mode lines are rendered into the virtual screen
// for the redisplay to send; messages are written straight to the terminal
// on its last row and recorded for $lastmesg.
#include "message.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "char.h"
#include "display.h"
#include "filetype.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "tcap.h"
#include "unix.h"
#include "window.h"

// Message calls funnel into mlformat, which resets the record in lastmesg, writes character by
// character through mlputch and mlout, then sets mpresf and counts the message; mlerase clears
// mpresf again. The screen position (ttrow, ttcol) and the record (lastptr) advance separately, so
// text that falls off the screen is still recorded. discmd gates ordinary messages, and the forced
// variants switch it on for one call and put it back. Mode lines and pop-up text take another
// path: they fill virtual rows and flag them VR_CHANGED.
int mpresf = FALSE;
int discmd = TRUE;
int disinp = TRUE;
int popflag = TRUE;
char lastmesg[NSTRING];
char* lastptr = lastmesg;

// Index i names mode bit 1 << i, and modecode below follows the same order, so a new mode must go
// at the same place in both.
const char* const modename[NUMMODES] = {"WRAP", "CMODE", "SPELL", "EXACT", "VIEW",
                                        "OVER", "MAGIC", "CRYPT", "ASAVE", "REP",  "CRLF"};
const char modecode[NUMMODES + 1] = "WCSEVOMYARL";

namespace {

// Messages written since start-up, for MessageCatch.
long mlwritten = 0;

}  // namespace

// ---------------------------------------------------------------- mode lines

void getdtime(char* ts) {
  // The text must reach offset 16, because the clock is the five characters from offset 11: "Mon
  // Jan 01 12:34:56 2024" gives "12:34". On failure ts becomes empty, which modeline takes as no
  // clock. ts needs 6 bytes.
  const char* t = timeset();
  if (std::strcmp(t, "ERROR") == 0 || std::strlen(t) < 16) {
    ts[0] = 0;
    return;
  }
  std::memcpy(ts, t + 11, 5);
  ts[5] = 0;
}

void modeline(Window* wp) {
  if (!modeflag) return;
  const int row = wp->toprow + wp->nrows;
  VideoRow* vp = vrow(row);
  if (!vp) return;
  vp->flags |= VR_CHANGED;
  vp->hl_left = 0;
  vp->hl_right = term.cols;
  vp->want_fg = 7;
  vp->want_bg = 0;
  vtmove(row, 0);
  taboff = 0;

  // The fill character sets the current window apart; it also stands in for the '#' and '*' flags
  // when they are off, so the columns after them don't shift.
  const int fill = (wp == curwp) ? '=' : (revexist ? ' ' : '-');
  const Buffer* bp = wp->buffer;
  std::string t;
  t += (bp->flags & BF_TRUNCATED) ? '#' : static_cast<char>(fill);
  t += (bp->flags & BF_CHANGED) ? '*' : static_cast<char>(fill);
  if (bp->flags & BF_NARROWED) t += "<>";
  else t.append(2, static_cast<char>(fill));
  t += ' ';
  t += PROGNAME;
  t += ' ';
  t += PROGVERSION;
  t += ' ';
  if (bp->ftype != FT_TEXT && bp->ftype >= 0 && bp->ftype < NFILETYPES) {
    t += '[';
    t += ftname[bp->ftype];
    t += "] ";
  }
  // Only the last window in the list carries the clock, and lasttime keeps what was shown there.
  if (timeflag && wp->next == nullptr) {
    char ts[6];
    getdtime(ts);
    if (ts[0]) {
      t += '[';
      t += ts;
      t += "] ";
      std::memcpy(lasttime, ts, sizeof ts);
    }
  }
  if (wp->firstcol > 0) t += "[<" + std::to_string(wp->firstcol) + "]";
  if (posflag && wp == curwp)
    t += "L:" + std::to_string(getlinenum(wp->buffer, wp->dotline)) + " C:" +
         std::to_string(getccol(FALSE)) + " ";
  t += '(';
  bool first = true;
  for (int i = 0; i < NUMMODES; ++i) {
    if (!(bp->modes & (1 << i))) continue;
    if (!first) t += ' ';
    t += modename[i];
    first = false;
  }
  t += ") ";
  t.append(2, static_cast<char>(fill));
  t += ' ';
  t += bp->bname;
  t += ' ';
  t.append(2, static_cast<char>(fill));
  const int n = vtwidth();
  vtputs(t.c_str());
  if (bp->fname[0]) {
    vtputs(" File: ");
    const auto* f = reinterpret_cast<const unsigned char*>(bp->fname);
    const int flen = static_cast<int>(std::strlen(bp->fname));
    // The name is decoded a whole character at a time, so i moves by the character's byte length;
    // the loop also stops once the column passes the row's width.
    for (int i = 0; i < flen && vtcol <= n;) {
      int len;
      vtputc(decodech(f + i, flen - i, &len));
      i += len;
    }
    vtputc(' ');
  }
  while (vtcol < n) vtputc(fill);
}

// ---------------------------------------------------------------- messages

void mlout(int c) {
  // The last column is left unwritten: with 80 columns the final character goes in column 78.
  // Recording below doesn't depend on this test. ttcol is not advanced here, so each caller must
  // do it.
  if (ttcol + 1 < term.cols && vtshown(ttrow, ttcol)) term.write_char(c);
  if (c == '\b') {
    if (lastptr > lastmesg) --lastptr;
  } else if (lastptr < lastmesg + NSTRING - 1) {
    *lastptr++ = static_cast<char>(c);
  }
}

namespace {

void mlrecord(int c) {
  if (lastptr < lastmesg + NSTRING - 1) *lastptr++ = static_cast<char>(c);
}

// A byte shown as "^!" and its low half.
void mlhigh(int b) {
  // Byte 0x85 has the low half 0x05 and shows as "^!^E"; 0xE9 shows as "^!i".
  mlout('^');
  mlout('!');
  ttcol += 2;
  int low = b & 0x7f;
  if (low < 0x20 || low == 0x7f) {
    mlout('^');
    ++ttcol;
    low ^= 0x40;
  }
  mlout(low);
  ++ttcol;
}

}  // namespace

// Returns the number of bytes used, by which callers step through their text; n is the number of
// bytes left at s.
int mlputch(const char* s, int n, bool safe) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  int len;
  const int c = decodech(p, n, &len);
  if (!utf8mode || c < 0x80) {
    int b = c;
    if (safe && (b < 0x20 || b == 0x7f)) {
      mlout('^');
      ++ttcol;
      // Flipping bit 0x40 gives the visible partner: 0x1B becomes '[' and 0x7F becomes '?'.
      b ^= 0x40;
    }
    mlout(b);
    ++ttcol;
    return 1;
  }
  const int w = glyphwidth(c);
  if (w < 0) {
    for (int i = 0; i < len; ++i) mlhigh(p[i]);
    return len;
  }
  // Whole or not at all; a zero-width character goes with the one before.
  const bool shown = w > 0 ? ttcol + w < term.cols : ttcol > 0 && ttcol < term.cols;
  for (int i = 0; i < len; ++i) {
    if (shown) term.write_char(p[i]);
    mlrecord(p[i]);
  }
  // The column advances even for a character that was not drawn. With 80 columns, a double-width
  // one at column 78 is skipped and ttcol becomes 80, so nothing later is drawn in the gap.
  ttcol += w;
  return len;
}

void mlputs(const char* s) {
  for (int n = static_cast<int>(std::strlen(s)); n > 0;) {
    const int len = mlputch(s, n, false);
    s += len;
    n -= len;
  }
}

namespace {

// Digits of a magnitude, most significant first.
void mlputmag(unsigned long long v, unsigned r) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Recursion writes the higher digits first; zero still yields one '0'.
  if (v / r != 0) mlputmag(v / r, r);
  mlout(digits[v % r]);
  ++ttcol;
}

// Signed: the magnitude is taken unsigned, so the most negative value prints.
void mlputnum(long long v, int r) {
  auto m = static_cast<unsigned long long>(v);
  if (v < 0) {
    mlout('-');
    ++ttcol;
    m = 0ULL - m;
  }
  // The clamp keeps digit indexes inside the table, and rules out base 0, which would divide by
  // zero, and base 1, which would never end the recursion.
  mlputmag(m, static_cast<unsigned>(std::clamp(r, 2, 16)));
}

// Outside text: control characters show as ^X and never reach the terminal
// raw.
void mlputsafe(const char* s) {
  for (int n = static_cast<int>(std::strlen(s)); n > 0;) {
    const int len = mlputch(s, n, true);
    s += len;
    n -= len;
  }
}

// Write the message; without arguments (ap null) the directives that take
// one write nothing, so a stray directive in a forced text reads no garbage.
void mlformat(const char* fmt, va_list* ap) {
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  // Without erase-to-end-of-line the old text must be blanked before writing; with it, the
  // remainder is cleared after the new text, below.
  if (!eolexist) mlerase();  // flushes
  movecursor(term.last_row, 0);
  lastptr = lastmesg;
  const char* const end = fmt + std::strlen(fmt);
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      // The loop's own ++p supplies the last byte of the step, hence the minus one.
      p += mlputch(p, static_cast<int>(end - p), false) - 1;
      continue;
    }
    const char d = *++p;
    // A lone '%' at the end stops here, before ++p could step past the NUL.
    if (!d) break;
    switch (d) {
      case 'd':
        if (ap) mlputi(va_arg(*ap, int), 10);
        break;
      case 'D':
        if (ap) mlputli(va_arg(*ap, long), 10);
        break;
      case 'o':
        if (ap) mlputi(va_arg(*ap, int), 8);
        break;
      case 'x':
        if (ap) mlputi(va_arg(*ap, int), 16);
        break;
      case 'f':
        if (ap) mlputf(va_arg(*ap, int));
        break;
      case 's':
        if (ap) {
          const char* s = va_arg(*ap, const char*);
          mlputsafe(s ? s : "");
        }
        break;
      default:
        // "%%" prints one percent sign; an unknown directive prints its letter and takes no
        // argument.
        mlout(static_cast<unsigned char>(d));
        ++ttcol;
    }
  }
  // ttcol also counts characters that were not drawn, so it can exceed the width and is capped for
  // the test.
  if (eolexist && vtshown(ttrow, std::min(ttcol, term.cols - 1))) term.erase_eol();
  term.flush();
  mpresf = TRUE;
  *lastptr = 0;
  ++mlwritten;
}

}  // namespace

void mlputi(int i, int r) { mlputnum(i, r); }
void mlputli(long l, int r) { mlputnum(l, r); }

void mlputf(int s) {
  // The value is in hundredths: 1234 prints "12.34". The sign is written first because -5 / 100 is
  // 0 and would lose it, giving "0.05" for "-0.05". The wider type lets the most negative int be
  // negated.
  long long v = s;
  if (v < 0) {
    mlout('-');
    ++ttcol;
    v = -v;
  }
  mlputnum(v / 100, 10);
  const int f = static_cast<int>(v % 100);
  mlout('.');
  mlout('0' + f / 10);
  mlout('0' + f % 10);
  ttcol += 3;
}

void mlwrite(const char* fmt, ...) {
  if (!discmd) return;
  va_list ap;
  va_start(ap, fmt);
  mlformat(fmt, &ap);
  va_end(ap);
}

int mlfail(const char* fmt, ...) {
  if (discmd) {
    va_list ap;
    va_start(ap, fmt);
    mlformat(fmt, &ap);
    va_end(ap);
  }
  // FALSE comes back even when messages are off, so a command can report and fail in one return
  // statement.
  return FALSE;
}

void mlforce(const char* s) {
  const int saved = discmd;
  discmd = TRUE;
  // The text serves as the format itself, so "%%" shrinks to one sign; forcetext passes its text
  // as an argument and keeps percent signs as they are.
  mlformat(s, nullptr);
  discmd = saved;
}

void mlabort(const char* s) { mlforce(s); }

void forcetext(const char* s) {
  const int saved = discmd;
  discmd = TRUE;
  mlwrite("%s", s);
  discmd = saved;
}

void mlerase() {
  // The cursor moves to the message line even when discmd is off and nothing is erased.
  movecursor(term.last_row, 0);
  if (!discmd) return;
  term.set_fg(gfcolor);
  term.set_bg(gbcolor);
  if (!vtshown(term.last_row, 0)) {
    // The message line is below what the terminal has.
  } else if (eolexist) {
    term.erase_eol();
  } else {
    for (int i = 0; i < term.cols - 1 && vtshown(term.last_row, i); ++i) term.write_char(' ');
    // The blanks were written without updating ttrow and ttcol, so the cursor is moved back and
    // both are set by hand.
    term.move(term.last_row, 0);
    ttrow = term.last_row;
    ttcol = 0;
  }
  term.flush();
  mpresf = FALSE;
}

MessageCatch::MessageCatch() : start_(mlwritten) {}

// Only the latest message is kept, and the counter rather than the text decides, so a repeat of an
// earlier message is still noticed.
std::string MessageCatch::text() const { return mlwritten != start_ ? std::string(lastmesg) : std::string(); }

void mlferase() {
  const int saved = discmd;
  discmd = TRUE;
  mlerase();
  discmd = saved;
}

// ---------------------------------------------------------------- pop-up text

int pop(Buffer* bp) {
  // The closing rule is drawn, not added to the buffer: showing a buffer
  // never changes it.
  static constexpr char trailer[] = "------------------------------------------";
  mmove_flag = FALSE;
  // With last_row 24 a page is rows 0 to 22, which leaves the message line free for the prompt.
  const int page = std::max(term.last_row - 1, 1);
  // The list is circular through the header, so coming back to it means the text is used up; an
  // empty buffer shows just the rule.
  const Line* lp = lforw(bp->header);
  bool ended = false;
  int row = 0;
  while (!ended) {
    VideoRow* vp = vscreen[row];
    vtmove(row, 0);
    taboff = 0;
    if (lp != bp->header) {
      vtline(lp);
      lp = lforw(lp);
    } else {
      for (const char* s = trailer; *s; ++s) vtputc(*s);
      ended = true;
    }
    vteeol();
    vp->want_fg = gfcolor;
    vp->want_bg = gbcolor;
    vp->hl_left = HL_NONE_LEFT;
    vp->hl_right = HL_NONE_RIGHT;
    vp->flags |= VR_CHANGED;
    // Keep filling until the page is full or the rule is drawn. Text that exactly fills a page
    // puts the rule on the next one.
    if (++row < page && !ended) continue;
    updupd(FALSE);
    if (!ended) mlwrite("--- more ---");
    term.flush();
    const int c = tgetc();
    // A space is consumed, turning the page or closing the last one; another key is handed back to
    // the key reader.
    if (c != ' ') {
      // The key is the user's next command.
      cpending = TRUE;
      charpending = c;
      break;
    }
    row = 0;
  }
  upwind();
  mmove_flag = TRUE;
  return TRUE;
}
