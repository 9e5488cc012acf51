// Key bindings and command names. The name table is sorted byte-wise so
// that one binary search serves it; the default bindings are written as key
// names and command names, and both tables are checked when they compile:
// the names in order, every default naming a command of the table, no key
// bound twice.
#include "bind.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic.h"
#include "buffer.h"
#include "char.h"
#include "cmode.h"
#include "crypt.h"
#include "display.h"
#include "eval.h"
#include "exec.h"
#include "file.h"
#include "help.h"
#include "input.h"
#include "isearch.h"
#include "line.h"
#include "macro.h"
#include "main.h"
#include "mouse.h"
#include "random.h"
#include "region.h"
#include "replace.h"
#include "screen.h"
#include "search.h"
#include "shell.h"
#include "undo.h"
#include "window.h"
#include "word.h"

// One row per command, in byte order of the names.
extern const CommandEntry names[];
// The extern declaration above gives this constexpr array external linkage; alone, constexpr would
// keep it local to this file. A command may have two rows, as "execute-file" and "source" both do
// for execfile. Byte order is not number order: "execute-macro-19" comes before "execute-macro-2"
// and "execute-macro-20" after it. A new row goes where its bytes put it, or the sort check below
// stops the build.
constexpr CommandEntry names[] = {
    {"abort-command",              ctrlg},
    {"add-global-mode",            setgmode},
    {"add-mode",                   setmod},
    {"append-file",                fileapp},
    {"apropos",                    apro},
    {"backward-character",         backchar},
    {"begin-macro",                ctlxlp},
    {"beginning-of-file",          gotobob},
    {"beginning-of-line",          gotobol},
    {"bind-to-key",                bindtokey},
    {"buffer-position",            showcpos},
    {"case-region-lower",          lowerregion},
    {"case-region-upper",          upperregion},
    {"case-word-capitalize",       capword},
    {"case-word-lower",            lowerword},
    {"case-word-upper",            upperword},
    {"change-file-name",           filename},
    {"change-screen-column",       new_col_org},
    {"change-screen-row",          new_row_org},
    {"change-screen-size",         newsize},
    {"change-screen-width",        newwidth},
    {"clear-and-redraw",           refresh},
    {"clear-message-line",         clrmes},
    {"copy-region",                copyregion},
    {"count-words",                wordcount},
    {"ctlx-prefix",                cex},
    {"cycle-ring",                 cycle_ring},
    {"cycle-screens",              cycle_screens},
    {"delete-blank-lines",         deblank},
    {"delete-buffer",              killbuffer},
    {"delete-global-mode",         delgmode},
    {"delete-kill-ring",           clear_ring},
    {"delete-mode",                delmode},
    {"delete-next-character",      forwdel},
    {"delete-next-word",           delfword},
    {"delete-other-windows",       onlywind},
    {"delete-previous-character",  backdel},
    {"delete-previous-word",       delbword},
    {"delete-screen",              delete_screen},
    {"delete-window",              delwind},
    {"describe-bindings",          desbind},
    {"describe-functions",         desfunc},
    {"describe-key",               deskey},
    {"describe-variables",         desvars},
    {"detab-region",               detab},
    {"display",                    dispvar},
    {"end-macro",                  ctlxrp},
    {"end-of-file",                gotoeob},
    {"end-of-line",                gotoeol},
    {"end-of-word",                endword},
    {"entab-region",               entab},
    {"exchange-point-and-mark",    swapmark},
    {"execute-buffer",             execbuf},
    {"execute-command-line",       execcmd},
    {"execute-file",               execfile},
    {"execute-macro",              ctlxe},
    {"execute-macro-1",            cbuf<1>},
    {"execute-macro-10",           cbuf<10>},
    {"execute-macro-11",           cbuf<11>},
    {"execute-macro-12",           cbuf<12>},
    {"execute-macro-13",           cbuf<13>},
    {"execute-macro-14",           cbuf<14>},
    {"execute-macro-15",           cbuf<15>},
    {"execute-macro-16",           cbuf<16>},
    {"execute-macro-17",           cbuf<17>},
    {"execute-macro-18",           cbuf<18>},
    {"execute-macro-19",           cbuf<19>},
    {"execute-macro-2",            cbuf<2>},
    {"execute-macro-20",           cbuf<20>},
    {"execute-macro-21",           cbuf<21>},
    {"execute-macro-22",           cbuf<22>},
    {"execute-macro-23",           cbuf<23>},
    {"execute-macro-24",           cbuf<24>},
    {"execute-macro-25",           cbuf<25>},
    {"execute-macro-26",           cbuf<26>},
    {"execute-macro-27",           cbuf<27>},
    {"execute-macro-28",           cbuf<28>},
    {"execute-macro-29",           cbuf<29>},
    {"execute-macro-3",            cbuf<3>},
    {"execute-macro-30",           cbuf<30>},
    {"execute-macro-31",           cbuf<31>},
    {"execute-macro-32",           cbuf<32>},
    {"execute-macro-33",           cbuf<33>},
    {"execute-macro-34",           cbuf<34>},
    {"execute-macro-35",           cbuf<35>},
    {"execute-macro-36",           cbuf<36>},
    {"execute-macro-37",           cbuf<37>},
    {"execute-macro-38",           cbuf<38>},
    {"execute-macro-39",           cbuf<39>},
    {"execute-macro-4",            cbuf<4>},
    {"execute-macro-40",           cbuf<40>},
    {"execute-macro-5",            cbuf<5>},
    {"execute-macro-6",            cbuf<6>},
    {"execute-macro-7",            cbuf<7>},
    {"execute-macro-8",            cbuf<8>},
    {"execute-macro-9",            cbuf<9>},
    {"execute-named-command",      namedcmd},
    {"execute-procedure",          execproc},
    {"execute-program",            execprg},
    {"exit-orvane",                quit},
    {"fill-paragraph",             fillpara},
    {"filter-buffer",              filter},
    {"find-file",                  filefind},
    {"find-screen",                find_screen},
    {"forward-character",          forwchar},
    {"goto-line",                  gotoline},
    {"goto-mark",                  gotomark},
    {"goto-matching-fence",        getfence},
    {"grow-window",                enlargewind},
    {"handle-tab",                 tab},
    {"help",                       help},
    {"hunt-backward",              backhunt},
    {"hunt-forward",               forwhunt},
    {"i-shell",                    spawncli},
    {"incremental-search",         fisearch},
    {"indent-region",              indent_region},
    {"insert-file",                insfile},
    {"insert-space",               insspace},
    {"insert-string",              istring},
    {"kill-paragraph",             killpara},
    {"kill-region",                killregion},
    {"kill-to-end-of-line",        killtext},
    {"list-buffers",               listbuffers},
    {"list-screens",               list_screens},
    {"macro-to-key",               macrotokey},
    {"meta-prefix",                meta},
    {"mouse-move",                 mmove},
    {"mouse-move-down",            movemd},
    {"mouse-move-up",              movemu},
    {"mouse-region-down",          mregdown},
    {"mouse-region-up",            mregup},
    {"mouse-resize-screen",        resizm},
    {"mouse-wheel-down",           mwheeldown},
    {"mouse-wheel-up",             mwheelup},
    {"move-window-down",           mvdnwind},
    {"move-window-up",             mvupwind},
    {"name-buffer",                namebuffer},
    {"narrow-to-region",           narrow},
    {"newline",                    newline},
    {"newline-and-indent",         indent},
    {"next-buffer",                nextbuffer},
    {"next-line",                  forwline},
    {"next-page",                  forwpage},
    {"next-paragraph",             gotoeop},
    {"next-window",                nextwind},
    {"next-word",                  forwword},
    {"nop",                        nullproc},
    {"open-line",                  openline},
    {"overwrite-string",           ovstring},
    {"pipe-command",               pipecmd},
    {"pop-buffer",                 popbuffer},
    {"previous-line",              backline},
    {"previous-page",              backpage},
    {"previous-paragraph",         gotobop},
    {"previous-window",            prevwind},
    {"previous-word",              backword},
    {"print",                      writemsg},
    {"query-replace-string",       qreplace},
    {"quick-exit",                 quickexit},
    {"quote-character",            quote},
    {"read-file",                  fileread},
    {"redo",                       redo},
    {"redraw-display",             reposition},
    {"remove-mark",                remmark},
    {"rename-screen",              rename_screen},
    {"replace-string",             sreplace},
    {"resize-window",              resize},
    {"restore-window",             restwnd},
    {"reverse-incremental-search", risearch},
    {"run",                        execproc},
    {"save-file",                  filesave},
    {"save-window",                savewnd},
    {"scroll-next-down",           nextdown},
    {"scroll-next-up",             nextup},
    {"search-forward",             forwsearch},
    {"search-reverse",             backsearch},
    {"select-buffer",              usebuffer},
    {"set",                        setvar},
    {"set-encryption-key",         setekey},
    {"set-fill-column",            setfillcol},
    {"set-mark",                   setmark},
    {"shell-command",              spawn},
    {"show-files",                 showfiles},
    {"shrink-window",              shrinkwind},
    {"source",                     execfile},
    {"split-current-window",       splitwind},
    {"store-macro",                storemac},
    {"store-procedure",            storeproc},
    {"suspend-orvane",             suspendit},
    {"transpose-characters",       twiddle},
    {"trim-region",                trim},
    {"unbind-key",                 unbindkey},
    {"undent-region",              undent_region},
    {"undo",                       undo},
    {"universal-argument",         unarg},
    {"unmark-buffer",              unmark},
    {"update-screen",              upscreen},
    {"view-file",                  viewfile},
    {"widen-from-region",          widen},
    {"wrap-word",                  wrapword},
    {"write-file",                 filewrite},
    {"write-message",              writemsg},
    {"yank",                       yank},
    {"yank-pop",                   yank_pop},
};

// Rows are counted by the compiler, so adding a command needs no change here; fncmatch passes the
// count to binary as the table length.
constexpr int NNAMES = static_cast<int>(std::size(names));
const int numfunc = NNAMES;

// Both lookups depend on this order: constlookup compares string views and binary uses strcmp. The
// two agree because each compares bytes as unsigned values. In an unsorted table a name could be
// present and still not be found.
static_assert(std::ranges::is_sorted(names, {}, &CommandEntry::name),
              "the command names must be in byte order");

namespace {

// The default bindings, in table order.
struct DefaultKey {
  // The key as text, prefixes first, such as "^X^F". key() turns it into the code that getbind
  // compares.
  std::string_view key;
  // Has to match a name in the names table exactly; known_commands checks this during compilation.
  std::string_view command;
};

// The rows are copied into the key table in this order. Several keys may share a command, as "^Z"
// and "M-V" do for previous-page, but a key may stand in one row only.
constexpr DefaultKey defaults[] = {
    // Mouse events
    {"MSm", "mouse-move"}, {"MS^m", "mouse-move"}, {"S-MSm", "mouse-move"},
    {"S-MS^m", "mouse-move"}, {"MSa", "mouse-move-down"}, {"MSb", "mouse-move-up"},
    {"MSe", "mouse-region-down"}, {"MSf", "mouse-region-up"}, {"MS1", "mouse-resize-screen"},
    {"MSg", "mouse-wheel-up"}, {"MSi", "mouse-wheel-down"},
    // Control keys
    {"^A", "beginning-of-line"}, {"^B", "backward-character"}, {"^C", "insert-space"},
    {"^D", "delete-next-character"}, {"^E", "end-of-line"}, {"^F", "forward-character"},
    {"^G", "abort-command"}, {"^H", "delete-previous-character"}, {"^I", "handle-tab"},
    {"^J", "newline-and-indent"}, {"^K", "kill-to-end-of-line"}, {"^L", "clear-and-redraw"},
    {"^M", "newline"}, {"^N", "next-line"}, {"^O", "open-line"},
    {"^P", "previous-line"}, {"^Q", "quote-character"}, {"^R", "search-reverse"},
    {"^S", "search-forward"}, {"^T", "transpose-characters"}, {"^U", "universal-argument"},
    {"^V", "next-page"}, {"^W", "kill-region"}, {"^X", "ctlx-prefix"},
    {"^Y", "yank"}, {"^Z", "previous-page"}, {"^[", "meta-prefix"},
    {"^\\", "search-forward"}, {"^^", "quote-character"},
    // Control-X prefix
    {"^X^A", "append-file"}, {"^X^B", "list-buffers"}, {"^X^C", "exit-orvane"},
    {"^X^D", "detab-region"}, {"^X^E", "entab-region"}, {"^X^F", "find-file"},
    {"^X^I", "insert-file"}, {"^X^K", "macro-to-key"}, {"^X^L", "case-region-lower"},
    {"^X^M", "delete-mode"}, {"^X^N", "move-window-down"}, {"^X^O", "delete-blank-lines"},
    {"^X^P", "move-window-up"}, {"^X^R", "read-file"}, {"^X^S", "save-file"},
    {"^X^T", "trim-region"}, {"^X^U", "case-region-upper"}, {"^X^V", "view-file"},
    {"^X^W", "write-file"}, {"^X^X", "exchange-point-and-mark"}, {"^X^Z", "shrink-window"},
    {"^X^\\", "save-file"}, {"^X?", "describe-key"}, {"^X!", "shell-command"},
    {"^X@", "pipe-command"}, {"^X#", "filter-buffer"}, {"^X$", "execute-program"},
    {"^X=", "buffer-position"}, {"^X(", "begin-macro"}, {"^X)", "end-macro"},
    {"^X<", "narrow-to-region"}, {"^X>", "widen-from-region"}, {"^X^", "grow-window"},
    {"^X ", "remove-mark"}, {"^X0", "delete-window"}, {"^X1", "delete-other-windows"},
    {"^X2", "split-current-window"}, {"^XA", "set"}, {"^XB", "select-buffer"},
    {"^XC", "i-shell"}, {"^XE", "execute-macro"}, {"^XF", "set-fill-column"},
    {"^XG", "display"}, {"^XK", "delete-buffer"}, {"^XM", "add-mode"},
    {"^XN", "change-file-name"}, {"^XO", "next-window"}, {"^XP", "previous-window"},
    {"^XR", "reverse-incremental-search"}, {"^XS", "incremental-search"},
    {"^XW", "resize-window"}, {"^XX", "next-buffer"}, {"^XY", "cycle-ring"},
    {"^XZ", "grow-window"},
    // Meta prefix
    {"M-^C", "count-words"}, {"M-^E", "execute-procedure"}, {"M-^F", "goto-matching-fence"},
    {"M-^G", "goto-mark"}, {"M-^H", "delete-previous-word"}, {"M-^K", "unbind-key"},
    {"M-^L", "redraw-display"}, {"M-^M", "delete-global-mode"}, {"M-^N", "name-buffer"},
    {"M-^R", "query-replace-string"}, {"M-^S", "execute-file"}, {"M-^V", "scroll-next-down"},
    {"M-^W", "kill-paragraph"}, {"M-^X", "execute-command-line"}, {"M-^Y", "delete-kill-ring"},
    {"M-^Z", "scroll-next-up"}, {"M-^\\", "execute-file"}, {"M- ", "set-mark"},
    {"M-?", "help"}, {"M-!", "redraw-display"}, {"M-)", "indent-region"},
    {"M-(", "undent-region"}, {"M-.", "set-mark"}, {"M->", "end-of-file"},
    {"M-<", "beginning-of-file"}, {"M-~", "unmark-buffer"}, {"M-A", "apropos"},
    {"M-B", "previous-word"}, {"M-C", "case-word-capitalize"}, {"M-D", "delete-next-word"},
    {"M-E", "set-encryption-key"}, {"M-F", "next-word"}, {"M-G", "goto-line"},
    {"M-K", "bind-to-key"}, {"M-L", "case-word-lower"}, {"M-M", "add-global-mode"},
    {"M-N", "next-paragraph"}, {"M-P", "previous-paragraph"}, {"M-Q", "fill-paragraph"},
    {"M-R", "replace-string"}, {"M-U", "case-word-upper"}, {"M-V", "previous-page"},
    {"M-W", "copy-region"}, {"M-X", "execute-named-command"}, {"M-Y", "yank-pop"},
    {"M-Z", "quick-exit"},
    // Alt keys
    {"A-B", "list-screens"}, {"A-C", "cycle-screens"}, {"A-D", "delete-screen"},
    {"A-F", "find-screen"}, {"A-N", "rename-screen"}, {"A-R", "hunt-backward"},
    {"A-S", "hunt-forward"},
    // Function keys
    {"FN<", "beginning-of-file"}, {"FNP", "previous-line"}, {"FNZ", "previous-page"},
    {"FNB", "backward-character"}, {"FNL", "redraw-display"}, {"FNF", "forward-character"},
    {"FN>", "end-of-file"}, {"FNN", "next-line"}, {"FNV", "next-page"},
    {"FNC", "insert-space"}, {"FND", "delete-next-character"}, {"FN^B", "previous-word"},
    {"FN^F", "next-word"}, {"FN^Z", "previous-paragraph"}, {"FN^V", "next-paragraph"},
    {"FNa", "beginning-of-file"}, {"FNb", "previous-line"}, {"FNc", "previous-page"},
    {"FNd", "backward-character"}, {"FNe", "redraw-display"}, {"FNf", "forward-character"},
    {"FNg", "end-of-file"}, {"FNh", "next-line"}, {"FNi", "next-page"},
    {"FNj", "insert-space"}, {"FNk", "delete-next-character"}, {"FN^c", "previous-paragraph"},
    {"FN^d", "previous-word"}, {"FN^f", "next-word"}, {"FN^i", "next-paragraph"},
    // Shifted function keys, then the delete key
    {"S-FN1", "execute-macro-1"}, {"S-FN2", "execute-macro-2"}, {"S-FN3", "execute-macro-3"},
    {"S-FN4", "execute-macro-4"}, {"S-FN5", "execute-macro-5"}, {"S-FN6", "execute-macro-6"},
    {"S-FN7", "execute-macro-7"}, {"S-FN8", "execute-macro-8"}, {"S-FN9", "execute-macro-9"},
    {"S-FN0", "execute-macro-10"}, {"^?", "delete-previous-character"},
    // Undo and redo
    {"^_", "undo"}, {"^XU", "undo"}, {"M-_", "redo"},
    // Keys that terminals and other editors give these meanings
    {"FN^P", "previous-paragraph"}, {"FN^N", "next-paragraph"}, {"FN1", "help"},
    {"^@", "set-mark"},
};

// This number changes together with the rows, so a binding lost or added by accident stops the
// build. KEYTAB_SIZE has to stay larger than it, because the table also needs a record to mark its
// end.
static_assert(std::size(defaults) == 195, "the default table has 195 bindings");

// Index of a command name at compile time, or -1.
constexpr int constlookup(std::string_view name) {
  // lower_bound gives the first name not less than the one sought, which for a missing name is its
  // neighbour or the end of the table. Looking up "set-m" lands on "set-mark", so the result
  // counts only after the end test and the comparison for equality.
  auto it = std::ranges::lower_bound(names, name, {}, &CommandEntry::name);
  return (it != std::end(names) && it->name == name) ? static_cast<int>(it - std::begin(names)) : -1;
}

// A default naming no command would leave its key unbound.
constexpr bool known_commands() {
  // make_keytab uses the result of constlookup as an index without testing it, so a -1 has to be
  // caught here, where the message can say what is wrong.
  for (const DefaultKey& d : defaults)
    if (constlookup(d.command) < 0) return false;
  return true;
}
static_assert(known_commands(), "a default binding names a command that is not in the name table");

// Builds the starting key table during compilation, so no code has to fill it at startup. The row
// {"^A", "beginning-of-line"} becomes a record with the code of ^A, the kind KB_COMMAND, the
// function gotobol and no macro.
constexpr std::array<KeyBinding, KEYTAB_SIZE> make_keytab() {
  // Records beyond the defaults stay value-initialized. The first of them serves as the end
  // record, so KB_NONE has to be the kind that value initialization gives.
  std::array<KeyBinding, KEYTAB_SIZE> t{};
  std::size_t n = 0;
  for (const DefaultKey& d : defaults) t[n++] = {key(d.key), KB_COMMAND, names[constlookup(d.command)].function, nullptr};
  return t;
}

// A key code occurs at most once in the table.
constexpr bool unique_keys() {
  // Codes are compared rather than spellings, since two different texts could parse to the same
  // key. getbind returns the first match, so a second row for a key would never take effect.
  // Comparing each pair once makes 18915 comparisons for 195 rows, all of them at compile time.
  for (std::size_t i = 0; i < std::size(defaults); ++i)
    for (std::size_t j = i + 1; j < std::size(defaults); ++j)
      if (key(defaults[i].key) == key(defaults[j].key)) return false;
  return true;
}
static_assert(unique_keys(), "a default key is bound twice");

}  // namespace

namespace {
// The table's first home; it is left when the table grows.
constinit std::array<KeyBinding, KEYTAB_SIZE> deftab = make_keytab();
}  // namespace

// The second value is the capacity, not the number of bindings; the bindings in use end at the
// first KB_NONE record. With constinit the table is ready before any dynamic initialization runs.
constinit KeyTable keytab{deftab.data(), deftab.size()};

// Finds the record for a key code by a linear scan, or gives nullptr for an unbound key. The
// pointer leads into the live table: growtab may free that memory, and unbindchar may put another
// key's binding into the same record, so don't keep it across a change of bindings.
KeyBinding* getbind(int c) {
  for (KeyBinding& kb : keytab) {
    // The kind is tested before the code because the end record has code 0. A search for code 0
    // must stop here and not match that record.
    if (kb.kind == KB_NONE) break;
    if (kb.code == c) return &kb;
  }
  return nullptr;
}

// Turns a binding back into the name a user would type. For execfile the answer is "execute-file",
// not "source", because the scan meets that row first. A macro pointer is only compared with the
// buffers in the list, so a stale one is never followed. The text belongs to the name table or to
// the buffer, and the caller must not free it.
const char* getfname(const KeyBinding* kp) {
  if (!kp || kp->kind == KB_NONE) return nullptr;
  if (kp->kind == KB_COMMAND) {
    // A linear scan in byte order gives the first of two names for one command.
    for (const CommandEntry& ce : names)
      if (ce.function == kp->command) return ce.name.data();
    return nullptr;
  }
  // A macro buffer that was deleted since has no name.
  for (Buffer* bp = bheadp; bp; bp = bp->next)
    if (bp == kp->macro) return bp->bname;
  return nullptr;
}

// Lets binary read the name table through a callback. The index is not checked and must lie within
// 0 to numfunc - 1. The result works as a C string because the names are string literals, which
// end in a NUL.
const char* namval(int index) { return names[index].name.data(); }

// Binary search over any table whose entries tval can deliver by index, provided they are in
// strcmp order. Returns the index, or -1 when the key is absent. With five entries and the key at
// index 3, mid is first 2, the key compares greater, lo becomes 3, and the next mid is 3.
int binary(const char* key, const char* (*tval)(int), int tlength) {
  int lo = 0;
  // Both bounds are inclusive. An empty table gives hi = -1, so the loop does not run and the
  // result is -1.
  int hi = tlength - 1;
  while (lo <= hi) {
    // Written this way so that the sum of two large indexes cannot overflow an int.
    int mid = lo + (hi - lo) / 2;
    int cmp = std::strcmp(key, tval(mid));  // compares bytes as unsigned
    if (cmp == 0) return mid;
    if (cmp < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

// Only the full name matches, with case significant; an abbreviation gives nullptr just as an
// unknown name does.
Command fncmatch(const char* fname) {
  int i = binary(fname, namval, numfunc);
  return i < 0 ? nullptr : names[i].function;
}

// Names what a key runs. A bad key name, an unbound key and a binding without a name all give
// "ERROR". The argument has to be writable, because keycode may change a character in it through
// stock.
const char* transbind(char* skey) {
  int c = keycode(skey);
  const char* name = c < 0 ? nullptr : getfname(getbind(c));
  return name ? name : "ERROR";
}

// Fills one record from a name, trying commands before macro buffers, so a command wins if both
// have that name. An unknown name leaves the record as it was. An empty name sets KB_NONE, which
// inside the key table would end every scan at that record; bindings there are removed with
// unbindchar instead.
int setkey(KeyBinding* kp, const char* name) {
  if (!*name) {
    kp->kind = KB_NONE;
    return TRUE;
  }
  if (Command fn = fncmatch(name)) {
    kp->kind = KB_COMMAND;
    kp->command = fn;
    return TRUE;
  }
  if (Buffer* bp = procbuf(name)) {
    kp->kind = KB_MACRO;
    kp->macro = bp;
    return TRUE;
  }
  return mlfail("[No such function]");
}

// Runs whatever a record holds. The pointer is not tested, so a caller using getbind has to deal
// with the nullptr of an unbound key first. An empty record does nothing and counts as success.
int execkey(const KeyBinding* kp, int f, int n) {
  // A hook whose command sets it off again ($bufhook next-buffer,
  // $writehook save-file) stops at the nesting limit.
  Nest nest;
  // The guard is a local variable, so it lives until the command or macro below has returned,
  // which is what lets it cover nested runs.
  if (!nest.ok) return FALSE;
  switch (kp->kind) {
    case KB_COMMAND:
      return kp->command(f, n);
    case KB_MACRO:
      return runbuf(kp->macro, n);
    default:
      return TRUE;
  }
}

// Reads the key that a binding command works on. While a command line executes, the key comes as a
// name from the next argument and mflag plays no part. Otherwise it comes from the keyboard:
// getkey when mflag is set, getcmd when it is not. A bad name gives a message and a negative
// result.
int getckey(int mflag) {
  if (clexec) {
    char tok[NSTRING] = "";
    // The argument's status is not looked at: a missing one reads as "",
    // which names no key.
    (void)nextarg("", tok, NSTRING, ctoec('\r'));
    int c = keycode(tok);
    if (c < 0) mlwrite("[Bad key name]");
    return c;
  }
  return mflag ? getkey() : getcmd();
}

// ---------------------------------------------------------------- changing the table

namespace {

// The end record.
KeyBinding* endrec() {
  // The scan has no bound of its own and relies on an end record being present. addbind and
  // unbindchar each write one whenever they change the length of the list.
  KeyBinding* kp = keytab.begin();
  while (kp->kind != KB_NONE) ++kp;
  return kp;
}

// Point a record at a command or a macro; the other kind's pointer stays.
void setrec(KeyBinding* kp, int kind, Command fn, Buffer* bp) {
  // The key code is not touched here. Callers that fill a record for another key have to set the
  // code themselves, as addbind and unbindchar do.
  kp->kind = kind;
  if (kind == KB_COMMAND) kp->command = fn;
  else kp->macro = bp;
}

// Make a record the end record.
void endat(KeyBinding* kp) {
  kp->code = 0;
  kp->kind = KB_NONE;
  kp->command = nullptr;
}

// Twice the room, the records in use kept; false when memory runs out.
bool growtab() {
  // If three records and the end record fill a table of four, the new table has eight and the end
  // record stays at index 3. A failed allocation leaves the old table in place and usable.
  const std::size_t cap = keytab.cap * 2;
  auto* rec = static_cast<KeyBinding*>(std::calloc(cap, sizeof(KeyBinding)));
  if (!rec) return false;
  std::memcpy(rec, keytab.rec, keytab.cap * sizeof(KeyBinding));
  // The first table is the static array deftab, which must not be passed to free; only tables from
  // an earlier growth came from calloc. After this, pointers into the old table are no longer
  // valid.
  if (keytab.rec != deftab.data()) std::free(keytab.rec);
  keytab = {rec, cap};
  return true;
}

// Both results are negative, so callers need a single c < 0 test to tell them from a key code.
constexpr int BADKEY = -1;     // a bad key name
// Kept apart from BADKEY so that nokey can answer ABORT for a cancelled command and FALSE for a
// bad name.
constexpr int CANCELLED = -2;  // the abort key

// The key of a binding command, its name written behind the prompt when
// echo is set. At the keyboard the abort key cancels the change instead of
// being bound away.
int bindingkey(int raw, bool echo) {
  int c = getckey(raw);
  if (c < 0) return BADKEY;
  // With raw set the abort key is accepted as an ordinary key, because a command such as
  // abort-command may be bound to it again. A key named in an executing command line is likewise
  // taken as given.
  if (!clexec && !raw && c == abortc) {
    ctrlg(FALSE, 0);
    return CANCELLED;
  }
  char seq[NKEYNAME];
  if (echo) ostring(cmdstr(c, seq));
  return c;
}

// The status of a binding command whose key could not be had.
int nokey(int c) { return c == CANCELLED ? ABORT : FALSE; }

}  // namespace

// Binds a key code to a command or a macro. A key that is already bound has its record changed in
// place, so each code keeps a single record; a new key takes over the end record, and the end
// moves up by one.
int addbind(int c, int kind, Command fn, Buffer* bp) {
  if (KeyBinding* kp = getbind(c)) {
    setrec(kp, kind, fn, bp);
    return TRUE;
  }
  KeyBinding* kp = endrec();
  // The end record must stay inside the table.
  if (kp == keytab.end() - 1) {
    // The position is kept as an index because growtab may free the memory that kp points into;
    // the pointer is made again from the new table. When growth fails, no binding has changed yet.
    const std::size_t at = static_cast<std::size_t>(kp - keytab.begin());
    if (!growtab()) return mlfail("%%Out of memory");
    kp = &keytab[at];
  }
  kp->code = c;
  setrec(kp, kind, fn, bp);
  // The record after the new one is inside the table, since the check above grew the table
  // whenever the end record was its last.
  endat(kp + 1);
  return TRUE;
}

// Removes a binding by moving the last record into its place, so nothing is shifted but the order
// changes: with A, B, C in use, removing A leaves C, B. Returns FALSE for a key that is not bound.
int unbindchar(int c) {
  KeyBinding* kp = getbind(c);
  if (!kp) return FALSE;
  // A binding was found, so there is at least one record before the end record. If it is itself
  // the last, it is copied onto itself and then cleared.
  KeyBinding* last = endrec() - 1;
  kp->code = last->code;
  setrec(kp, last->kind, last->command, last->macro);
  endat(last);
  return TRUE;
}

// Drops every binding to one macro buffer. execkey passes the stored pointer to runbuf without
// looking for the buffer first, so no record may go on naming a buffer that is gone.
void unbindbuf(const Buffer* bp) {
  for (KeyBinding* kp = keytab.begin(); kp->kind != KB_NONE;) {
    // The record filled from the end is looked at again.
    if (kp->kind == KB_MACRO && kp->macro == bp) unbindchar(kp->code);
    else ++kp;
  }
  // The hooks are single records outside the key table, so the loop above does not reach them.
  // They are pointed at nullproc, the function of the "nop" command, instead of being removed.
  for (KeyBinding* hook : {&cmdhook, &bufhook, &exbhook, &readhook, &writehook, &wraphook})
    if (hook->kind == KB_MACRO && hook->macro == bp) setrec(hook, KB_COMMAND, nullproc, nullptr);
}

// Asks for a command, then for a key, and changes the table only when it has both. An empty answer
// from complete means an abort at the keyboard, but an unknown function while a command line
// executes.
int bindtokey(int, int) {
  const char* reply = complete(": bind-to-key ", nullptr, CMP_COMMAND, NSTRING);
  if (!reply && !clexec) return ABORT;
  Command fn = reply ? fncmatch(reply) : nullptr;
  if (!fn) return mlfail("[No such function]");
  if (!clexec) {
    // The reply reader cleared the line; the name stays in sight.
    mlwrite(": bind-to-key %s ", reply);
    term.flush();
  }
  // The prefix keys and the keys the loop compares itself are one plain key.
  const bool raw = fn == meta || fn == cex || fn == unarg || fn == ctrlg;
  int c = bindingkey(raw, !clexec);
  // Nothing has been changed up to this point, so a cancelled or bad key leaves the old bindings
  // intact.
  if (c < 0) return nokey(c);

  // These three are bound to exactly one key, which the editor remembers.
  int* single = fn == unarg ? &reptc : fn == ctrlg ? &abortc : fn == quote ? &quotec : nullptr;
  // The old keys go before the new one is added. The defaults bind quote-character to both ^Q and
  // ^^, so binding it to a third key frees both. The loop moves on only when it keeps a record,
  // because unbindchar puts the last record into the freed place.
  if (single) {
    for (KeyBinding* kp = keytab.begin(); kp->kind != KB_NONE;) {
      if (kp->kind == KB_COMMAND && kp->command == fn) unbindchar(kp->code);
      else ++kp;
    }
    *single = c;
  }
  // If the key ran something else before, addbind overwrites that binding without asking.
  if (addbind(c, KB_COMMAND, fn, nullptr) != TRUE) return FALSE;
  // These two globals follow the key bound last to meta. Since meta is not among the single-key
  // commands above, its earlier keys stay bound as well.
  if (fn == meta) sterm = isterm = c;
  return TRUE;
}

// Binds a key to a macro buffer that must already exist. An unknown macro is reported before any
// key is read, and a cancelled or failed prompt passes its own status on.
int macrotokey(int, int) {
  // A name too long for "[name]" to be a buffer name finds no buffer.
  char name[NBUFN];
  int status = mlreply(": macro-to-key ", name, NBUFN);
  if (status != TRUE) return status;
  Buffer* bp = procbuf(name);
  if (!bp) return mlfail("Macro not defined");
  mlwrite(": macro-to-key %s ", name);
  int c = bindingkey(FALSE, true);
  if (c < 0) return nokey(c);
  // The missing command does no harm: for a macro, setrec stores only the buffer pointer.
  return addbind(c, KB_MACRO, nullptr, bp);
}

// The key is read with raw off, so at the keyboard the abort key cancels and cannot be unbound
// this way.
int unbindkey(int, int) {
  mlwrite(": unbind-key ");
  int c = bindingkey(FALSE, true);
  if (c < 0) return nokey(c);
  if (!unbindchar(c)) return mlfail("[Key not bound]");
  return TRUE;
}

// Writes the readable name of a key code into seq and returns seq. Control-X with control-F comes
// out as "^X^F". The caller provides the room: with all six prefixes, the caret, the character and
// the NUL, the longest name takes 15 bytes.
char* cmdstr(int c, char* seq) {
  static constexpr struct {
    int flag;
    // Two characters and the NUL of the literal; only the two characters are copied.
    char text[3];
  } prefixes[] = {{KF_CTLX, "^X"},  {KF_ALT, "A-"},  {KF_SHIFT, "S-"},
                  {KF_MOUSE, "MS"}, {KF_META, "M-"}, {KF_FUNCTION, "FN"}};
  char* ptr = seq;
  // Prefixes come out in table order whatever the code, so a given code always has the same
  // spelling.
  for (const auto& p : prefixes)
    if (c & p.flag) *ptr++ = p.text[0], *ptr++ = p.text[1];
  // The low eight bits hold the character and the flags lie above them. A control key keeps its
  // printable letter here, and the flag adds the caret.
  int ch = c & 0xff;
  if (c & KF_CONTROL) {
    // Control-space alone reads "^@"; after a prefix it stays a space.
    if (ch == ' ' && ptr == seq) ch = '@';
    *ptr++ = '^';
  }
  *ptr++ = static_cast<char>(ch);
  *ptr = 0;
  return seq;
}

// Checks a key name and returns its code, or -1 if it names no key. Bytes above 127 are refused;
// the cast to unsigned matters there, since a plain char may be signed and such a byte would then
// compare as negative.
int keycode(char* keyname) {
  const std::string_view name(keyname);
  // The position after the prefixes has to lie inside the text. An empty name fails with 0 >= 0,
  // and "M-" fails because nothing follows its prefix.
  if (parsekey(name, upperc).at >= name.size()) return -1;
  for (char ch : name)
    if (static_cast<unsigned char>(ch) > 127) return -1;
  // Reached only after the checks, so a refused name leaves the caller's text unchanged.
  return stock(keyname);
}

// Decodes a name without judging it; keycode does the checking. The text must be writable and end
// in a NUL, because the character found may be written back into it.
int stock(char* keyname) {
  KeyName k = parsekey(keyname, upperc);
  // The decoded character goes back into the text; a name cut after its
  // prefixes has no character to write.
  if (keyname[k.at]) keyname[k.at] = static_cast<char>(k.code & 0xff);
  // The full code, prefix flags included, whereas the text above received only the low eight bits.
  return k.code;
}
