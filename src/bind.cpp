// Key bindings and command names. The name table is sorted byte-wise so
// that one binary search serves it; the default bindings are written as key
// names and command names, and a binding joins the key table as soon as its
// command is in the name table.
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
#include "fileio.h"
#include "input.h"
#include "line.h"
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
constexpr CommandEntry names[] = {
    {"abort-command",              ctrlg},
    {"add-global-mode",            setgmode},
    {"add-mode",                   setmod},
    {"append-file",                fileapp},
    {"backward-character",         backchar},
    {"begin-macro",                ctlxlp},
    {"beginning-of-file",          gotobob},
    {"beginning-of-line",          gotobol},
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
    {"describe-variables",         desvars},
    {"detab-region",               detab},
    {"display",                    dispvar},
    {"end-macro",                  ctlxrp},
    {"end-of-file",                gotoeob},
    {"end-of-line",                gotoeol},
    {"end-of-word",                endword},
    {"entab-region",               entab},
    {"exchange-point-and-mark",    swapmark},
    {"execute-command-line",       execcmd},
    {"execute-macro",              ctlxe},
    {"execute-named-command",      namedcmd},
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
    {"hunt-backward",              backhunt},
    {"hunt-forward",               forwhunt},
    {"i-shell",                    spawncli},
    {"indent-region",              indent_region},
    {"insert-file",                insfile},
    {"insert-space",               insspace},
    {"insert-string",              istring},
    {"kill-paragraph",             killpara},
    {"kill-region",                killregion},
    {"kill-to-end-of-line",        killtext},
    {"list-buffers",               listbuffers},
    {"list-screens",               list_screens},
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
    {"split-current-window",       splitwind},
    {"transpose-characters",       twiddle},
    {"trim-region",                trim},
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

constexpr int NNAMES = static_cast<int>(std::size(names));
const int numfunc = NNAMES;

static_assert(std::ranges::is_sorted(names, {}, &CommandEntry::name),
              "the command names must be in byte order");

namespace {

// The default bindings, in table order.
struct DefaultKey {
  std::string_view key;
  std::string_view command;
};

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
};

static_assert(std::size(defaults) == 191, "the default table has 191 bindings");

// Index of a command name at compile time, or -1.
constexpr int constlookup(std::string_view name) {
  auto it = std::ranges::lower_bound(names, name, {}, &CommandEntry::name);
  return (it != std::end(names) && it->name == name) ? static_cast<int>(it - std::begin(names)) : -1;
}

constexpr std::array<KeyBinding, KEYTAB_SIZE> make_keytab() {
  std::array<KeyBinding, KEYTAB_SIZE> t{};
  std::size_t n = 0;
  for (const DefaultKey& d : defaults)
    if (int i = constlookup(d.command); i >= 0) t[n++] = {key(d.key), KB_COMMAND, names[i].function, nullptr};
  return t;
}

// A key code occurs at most once in the table.
constexpr bool unique_keys() {
  for (std::size_t i = 0; i < std::size(defaults); ++i)
    for (std::size_t j = i + 1; j < std::size(defaults); ++j)
      if (key(defaults[i].key) == key(defaults[j].key)) return false;
  return true;
}
static_assert(unique_keys(), "a default key is bound twice");

}  // namespace

constinit std::array<KeyBinding, KEYTAB_SIZE> keytab = make_keytab();

KeyBinding* getbind(int c) {
  for (KeyBinding& kb : keytab) {
    if (kb.kind == KB_NONE) break;
    if (kb.code == c) return &kb;
  }
  return nullptr;
}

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

const char* namval(int index) { return names[index].name.data(); }

int binary(const char* key, const char* (*tval)(int), int tlength) {
  int lo = 0;
  int hi = tlength - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int cmp = std::strcmp(key, tval(mid));  // compares bytes as unsigned
    if (cmp == 0) return mid;
    if (cmp < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

Command fncmatch(const char* fname) {
  int i = binary(fname, namval, numfunc);
  return i < 0 ? nullptr : names[i].function;
}

const char* transbind(char* skey) {
  const char* name = getfname(getbind(stock(skey)));
  return name ? name : "ERROR";
}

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
  mlwrite("[No such function]");
  return FALSE;
}

void unbindbuf(const Buffer* bp) {
  // The records in use stay a packed prefix of the table.
  auto end = std::find_if(keytab.begin(), keytab.end(), [](const KeyBinding& kb) { return kb.kind == KB_NONE; });
  auto kept = std::remove_if(keytab.begin(), end,
                             [bp](const KeyBinding& kb) { return kb.kind == KB_MACRO && kb.macro == bp; });
  std::fill(kept, end, KeyBinding{});
  for (KeyBinding* hook : {&cmdhook, &bufhook, &exbhook, &readhook, &writehook, &wraphook})
    if (hook->kind == KB_MACRO && hook->macro == bp) {
      hook->kind = KB_COMMAND;
      hook->command = nullproc;
    }
}

int execkey(const KeyBinding* kp, int f, int n) {
  switch (kp->kind) {
    case KB_COMMAND:
      return kp->command(f, n);
    case KB_MACRO:
      return runbuf(kp->macro, n);
    default:
      return TRUE;
  }
}

int getckey(int mflag) {
  if (clexec) {
    char tok[NSTRING] = "";
    // The argument's status is not looked at: a missing one reads as "".
    (void)nextarg("", tok, NSTRING, ctoec('\r'));
    return stock(tok);
  }
  return mflag ? getkey() : getcmd();
}

char* cmdstr(int c, char* seq) {
  static constexpr struct {
    int flag;
    char text[3];
  } prefixes[] = {{KF_CTLX, "^X"},  {KF_ALT, "A-"},  {KF_SHIFT, "S-"},
                  {KF_MOUSE, "MS"}, {KF_META, "M-"}, {KF_FUNCTION, "FN"}};
  char* ptr = seq;
  for (const auto& p : prefixes)
    if (c & p.flag) *ptr++ = p.text[0], *ptr++ = p.text[1];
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

int stock(char* keyname) {
  KeyName k = parsekey(keyname, upperc);
  // The decoded character goes back into the text; a name cut after its
  // prefixes has no character to write.
  if (keyname[k.at]) keyname[k.at] = static_cast<char>(k.code & 0xff);
  return k.code;
}

std::string flook(const char* fname, int hflag) {
  const std::string name(fname);
  if (name.empty()) return {};
  auto readable = [](const std::string& path) { return fexist(path.c_str()) == TRUE; };
  if (name.find_first_of(":\\/") != std::string::npos) return readable(name) ? name : std::string();
  auto in = [&name](std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
  };
  if (hflag)
    if (const char* home = std::getenv("HOME"); home && readable(in(home))) return in(home);
  if (readable(name)) return name;
  if (const char* path = std::getenv("PATH")) {
    // An empty or "." entry would only try the current directory again.
    std::string_view rest(path);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string dir(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (dir.empty() || dir == ".") continue;
      if (readable(in(dir))) return in(dir);
    }
  }
  for (const char* dir : {"/usr/local/", "/usr/lib/"})
    if (readable(in(dir))) return in(dir);
  return {};
}
