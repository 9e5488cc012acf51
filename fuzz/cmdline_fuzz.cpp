// Command lines: each line of the input is run as a typed command line is
// (tokens, values, variables, functions, the named command with its
// arguments), in an editor started in restricted mode, so that no command
// reads or writes a file or runs a program; the keyboard offers only the
// abort key, which also arrives once long work has polled for it often
// enough, and text beyond a few megabytes cannot be had. After every line the editor's records must hold together: line
// links, every window's point and marks inside its buffer, the window
// counts. The value conversions are checked on each line's text too: a
// number read and written reads back the same.
//
// Each input starts from the same editor: one screen, one window, the one
// buffer "main" holding a text of the input, no user variables, the
// default hooks and settings.
//
// With FUZZ_SHOW set in the environment each line's status and message are
// shown on standard error.
//
// Input: a flags byte (1: UTF-8 mode; 2: MAGIC in "main"; 4: the lines
// are the text of a macro buffer, run once with its directives), a budget byte
// (polls of the keyboard before the abort key: 1 to 64), the text of
// "main" (a piece of up to 200 bytes, '\r' between lines), then the command
// lines, one a line ('\n' between them), at most 16.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "eval.h"
#include "exec.h"
#include "fuzz.h"
#include "input.h"
#include "invariants.h"
#include "line.h"
#include "macro.h"
#include "main.h"
#include "screen.h"
#include "search.h"
#include "window.h"

namespace {

// The state every input starts from, as the start-up left it.
struct Start {
  std::vector<KeyBinding> keys;  // the bindings and the end record
  KeyBinding hooks[6];
  int fillcol, tabsize, gmode, sterm, isterm, searchtype, hjump, gfcolor, gbcolor;
  int rows, cols;
};
Start start;
KeyBinding* const hookv[] = {&cmdhook, &bufhook, &exbhook, &readhook, &writehook, &wraphook};

void snapshot() {
  for (const KeyBinding& kb : keytab) {
    start.keys.push_back(kb);
    if (kb.kind == KB_NONE) break;
  }
  for (int i = 0; i < 6; ++i) start.hooks[i] = *hookv[i];
  start.fillcol = fillcol;
  start.tabsize = tabsize;
  start.gmode = gmode;
  start.sterm = sterm;
  start.isterm = isterm;
  start.searchtype = searchtype;
  start.hjump = hjump;
  start.gfcolor = gfcolor;
  start.gbcolor = gbcolor;
  start.rows = term.last_row;
  start.cols = term.cols;
}

// Back to the state of the start, as far as a run of lines can move it.
void fresh(int modes) {
  kbdmode = STOP;
  kbdptr = kbdend = kbdm;
  cpending = FALSE;
  clexec = FALSE;
  execlevel = 0;
  macbug = FALSE;
  mstore = FALSE;
  bstore = nullptr;
  stopwork = false;
  pollcount = 0;
  eexitflag = FALSE;
  eexitval = 0;
  exec_error = FALSE;
  restflag = TRUE;
  discmd = disinp = TRUE;
  // The table may have grown and moved; its first records are the start's.
  for (std::size_t i = 0; i < keytab.size(); ++i) keytab[i] = i < start.keys.size() ? start.keys[i] : KeyBinding{};
  for (int i = 0; i < 6; ++i) *hookv[i] = start.hooks[i];
  while (first_screen->next) {
    Screen* sp = first_screen->next;
    unlist_screen(sp);
    free_screen(sp);
  }
  (void)onlywind(FALSE, 1);
  if (curbp == blistp || curbp == slistp || (curbp->flags & BF_INVISIBLE))
    if (Buffer* bp = bfind("main", TRUE, 0)) (void)swbuffer(bp);
  // Every buffer but the one shown and the two lists goes.
  for (Buffer* bp = bheadp; bp;) {
    Buffer* next = bp->next;
    if (bp != curbp && bp != blistp && bp != slistp && bp->nwindows == 0) {
      bp->flags &= ~BF_CHANGED;
      (void)zotbuf(bp);
    }
    bp = next;
  }
  std::strcpy(curbp->bname, "main");
  curbp->modes = modes;
  curbp->flags = 0;
  curbp->fname[0] = 0;
  fillcol = start.fillcol;
  tabsize = start.tabsize;
  gmode = start.gmode;
  sterm = start.sterm;
  isterm = start.isterm;
  searchtype = start.searchtype;
  hjump = start.hjump;
  gfcolor = start.gfcolor;
  gbcolor = start.gbcolor;
  if (term.last_row != start.rows) (void)newsize(TRUE, start.rows + 1);
  if (term.cols != start.cols) (void)newwidth(TRUE, start.cols);
  varinit();
  (void)clear_ring(FALSE, 1);
}

// Text is allocated through this: an input may take 16 MB of it, a line
// at most 1 MB; past that an allocation fails as when memory runs out.
// Unbounded, a count of copies fills gigabytes, and drawing a line of many
// megabytes under the fuzzer's instrumentation outlasts its time-out.
std::size_t taken = 0;
void* textbudget(std::size_t n) {
  if (n > (std::size_t{1} << 20) || taken + n > (std::size_t{16} << 20)) return nullptr;
  taken += n;
  return std::malloc(n);
}

void conversions(const std::string& s) {
  const int v = asc_int(s);
  fuzz::expect(asc_int(int_asc(v)) == v, "a number written and read is another number");
  fuzz::expect(is_num(int_asc(v)), "a number written is not a number");
  fuzz::expect(::stol(ltos(::stol(s))) == ::stol(s), "a truth value written and read is another");
}

void holds(const char* after) {
  const std::string wrong = check_positions();
  if (!wrong.empty()) {
    std::fprintf(stderr, "after %s: %s\n", after, wrong.c_str());
    fuzz::fail("the editor's records do not hold together");
  }
}

// The lines as a macro buffer of their own, run as execute-buffer runs one.
void script(const std::string& lines, long polls, bool show) {
  Buffer* bp = bfind("[script]", TRUE, BF_INVISIBLE);
  if (!bp) return;
  std::size_t at = 0;
  for (int n = 0; n < 64 && at < lines.size(); ++n) {
    std::size_t nl = lines.find('\n', at);
    const std::string line = lines.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? lines.size() : nl + 1;
    if (addline(bp, line) != TRUE) break;
  }
  fuzz::budget(polls);
  const int status = dobuf(bp);
  fuzz::budget(0);
  if (show) std::fprintf(stderr, "%d: %s\n", status, lastmesg);
  holds("the macro buffer");
  stopwork = false;
  eexitflag = FALSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static bool started = false;
  fuzz::editor();
  if (!started) {
    started = true;
    snapshot();
    textalloc = textbudget;
  }
  taken = 0;
  // FUZZ_SHOW=1 in the environment: each line's status and message.
  static const bool show = std::getenv("FUZZ_SHOW") != nullptr;
  fuzz::Bytes in{data, size};
  const int flags = in.byte();
  const int wide = (flags & 1) ? TRUE : FALSE;
  if (utf8mode != wide) {
    utf8mode = wide;
    initchars();
  }
  const long polls = in.byte() % 64 + 1;
  fresh((flags & 2) ? MD_MAGIC : 0);
  fuzz::settext(in.piece(200), 0, 0);
  std::string lines = in.rest();

  if (flags & 4) {
    script(lines, polls, show);
    return 0;
  }
  std::size_t at = 0;
  for (int n = 0; n < 16 && at < lines.size(); ++n) {
    std::size_t nl = lines.find('\n', at);
    std::string line = lines.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? lines.size() : nl + 1;
    line.resize(std::strlen(line.c_str()));
    conversions(line);
    fuzz::budget(polls);
    const int status = docmd(line.c_str());
    fuzz::budget(0);
    if (show) std::fprintf(stderr, "%d \"%s\": %s\n", status, line.c_str(), lastmesg);
    holds(("\"" + line + "\"").c_str());
    // As the command loop does before each command.
    stopwork = false;
    eexitflag = FALSE;
  }
  return 0;
}
