// Variables and functions of the command language. Every value is a whole
// string: numbers and truth values are converted on each use, and nothing
// is cut except where a fixed field of the editor receives it.
#include "eval.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "basic.h"
#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "clip.h"
#include "display.h"
#include "edconfig.h"
#include "exec.h"
#include "file.h"
#include "fileio.h"
#include "filetype.h"
#include "help.h"
#include "input.h"
#include "lexer.h"
#include "line.h"
#include "main.h"
#include "mouse.h"
#include "random.h"
#include "region.h"
#include "replace.h"
#include "screen.h"
#include "search.h"
#include "tcap.h"
#include "unix.h"
#include "window.h"
#include "word.h"

// Supplies the values behind the command language: $ environment variables, % user variables and &
// functions, together with the commands that set, show and list them. A $ name is found by binary
// search in a sorted table whose entries pair a getter with an optional setter; a % name is found
// in a growing list of records. Assignment takes two steps: findvar turns a name into a type and
// an index, and svar stores through them. Functions come from a second sorted table, and their
// arguments are read from the command line before the function runs. The conversion helpers at the
// top define how text becomes a number or truth value for all of these.
int seed = 1;
// Filled when $target is read and handed back to thisflag when $target is assigned, so a macro
// must read $target before it sets it.
int saveflag = 0;
int deskcolor = 0;
int mouse_move = 1;
int flickcode = TRUE;
int hscrollbar = TRUE;
int vscrollbar = TRUE;
int mouseflag = TRUE;
// Holds 48 characters and a terminator; the $palette setter cuts longer text to fit.
char palstr[49];

// ---------------------------------------------------------------- conversions

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// 32-bit arithmetic that wraps instead of overflowing.
int wrap(uint32_t v) { return static_cast<int>(v); }
// Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined, so callers
// convert their operands with this first and bring the result back with wrap. For example
// 2147483647 + 1 comes out as -2147483648.
uint32_t u32(int v) { return static_cast<uint32_t>(v); }

}  // namespace

// Skips leading blanks, takes a sign and reads digits up to the first other character, so "12ab"
// gives 12 and "abc" or an empty string gives 0. No error is reported; a caller that must tell a
// number from other text needs is_num.
int asc_int(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  if (i < s.size() && s[i] == '+') ++i;
  long long v = 0;
  // The value is capped after each digit, so it can't outgrow the long long however many digits
  // follow: "99999999999" gives 2147483647, and with a minus sign -2147483647.
  for (; i < s.size() && digit(s[i]); ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), INT32_MAX);
  return static_cast<int>(negative ? -v : v);
}

std::string int_asc(int i) { return std::to_string(i); }
std::string long_asc(long n) { return std::to_string(n); }

// Only a capital F or T in first place is read as a word; all other text goes by its number. So
// "-1" is TRUE, while "0", "yes" and an empty string are FALSE.
int stol(std::string_view s) {
  if (!s.empty() && s[0] == 'F') return FALSE;
  if (!s.empty() && s[0] == 'T') return TRUE;
  return asc_int(s) != 0 ? TRUE : FALSE;
}

const char* ltos(int val) { return val ? truem : falsem; }

// Accepts blanks on both sides, one sign and at most one decimal point, and then requires that the
// whole string was used up. "1.5" passes here although asc_int reads only the 1 from it.
int is_num(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool point = false;
  while (i < s.size() && (digit(s[i]) || (s[i] == '.' && !point))) {
    if (s[i] == '.') point = true;
    ++i;
  }
  while (i < s.size() && blank(s[i])) ++i;
  return i == s.size() ? TRUE : FALSE;
}

// The result counts from 1, which leaves 0 free to mean not found: "l" in "hello" gives 3.
// Characters are compared with eq, not byte for byte. An empty pattern matches at position 1 of a
// text that isn't empty.
int sindex(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.size() > text.size()) return 0;
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < pattern.size() && eq(static_cast<unsigned char>(text[at + k]),
                                    static_cast<unsigned char>(pattern[k])))
      ++k;
    if (k == pattern.size()) return static_cast<int>(at + 1);
  }
  return 0;
}

// Each character found in lookup is replaced by the one at the same position of trans; the first
// match counts when lookup repeats a character. With source "cab", lookup "abc" and trans "xy" the
// result is "cxy", since c stands at a position trans lacks.
std::string xlat(std::string_view source, std::string_view lookup, std::string_view trans) {
  std::string out(source);
  for (char& c : out) {
    std::size_t at = lookup.find(c);
    // A position the translation does not have keeps the character.
    if (at != std::string_view::npos && at < trans.size()) c = trans[at];
  }
  return out;
}

void trimstr(std::string& s) {
  while (!s.empty() && blank(s.back())) s.pop_back();
}

// Advances the shared seed and returns it, so the result is also the next state. It computes 16807
// * seed modulo 2147483647 and needs a seed from 1 to 2147483646, which setseed ensures; a state
// of 0 would be replaced by the modulus itself.
int ernd() {
  // Schrage's decomposition keeps 16807 * seed within 32 bits.
  long long hi = seed / 127773;
  long long lo = seed % 127773;
  // The difference can be negative, and the next line then adds the modulus once. For a seed of
  // 127773, hi is 1 and lo is 0, so next is -2836 and becomes 2147480811.
  long long next = 16807 * lo - 2836 * hi;
  if (next <= 0) next += 2147483647;
  seed = static_cast<int>(next);
  return seed;
}

// ---------------------------------------------------------------- user variables

namespace {

struct UserVar {
  std::string name;   // at most NVSIZE characters, never empty
  std::string value;  // meaningful when set
  bool set = false;   // false: created by a lookup, never assigned
};

// A VarRef holds an index into this list. As records are only appended while commands run, an
// index stays right when the vector grows, where a pointer or reference to a record would not.
std::vector<UserVar> uv;  // in creation order; records are never given back

// Both lookup and creation go through this cut, so two names that agree in their first NVSIZE
// characters are the same variable.
std::string cutname(std::string_view name) { return std::string(name.substr(0, NVSIZE)); }

int finduser(const std::string& name) {
  for (std::size_t i = 0; i < uv.size(); ++i)
    if (uv[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

void varinit() { uv.clear(); }
// Swapping with an empty vector gives the storage back as well; clear alone, as in varinit, keeps
// the capacity.
void varclean() { std::vector<UserVar>().swap(uv); }

// Unlike findvar, this never creates a record. A name that is unknown and one that was looked up
// but never assigned both read as errorm.
std::string gtusr(std::string_view name) {
  int i = finduser(cutname(name));
  if (i < 0 || !uv[i].set) return errorm;
  return uv[i].value;
}

// Returns null past the last record, which is how the loops over user variables end. The pointer
// goes into the record itself, so it must not be kept across the creation of another variable.
const char* uvname(int index) {
  if (index < 0 || index >= static_cast<int>(uv.size())) return nullptr;
  return uv[index].name.c_str();
}

std::string getkill() {
  // A string of the language ends its lines with a CR, as the text it
  // stands for does; a CR that is text reads the same.
  std::string s;
  kill_each([&s](int c) { s += c == KILLEOL ? '\r' : static_cast<char>(c); });
  return s;
}

// ---------------------------------------------------------------- environment variables

namespace {

using Getter = std::string (*)();
using Setter = int (*)(const std::string& value);

// Getters and setters are plain function pointers, so lambdas in the table can't capture anything
// and work on the editor's globals. A setter's return value becomes the status of the assignment.
struct EnvVar {
  std::string_view name;  // without the '$'; NUL-terminated behind the view
  Getter get;
  Setter set;  // null: read-only, an assignment does nothing
};

// The variable's address is a template argument, so each global gets its own function with the
// plain signature the table needs.
template <int* G>
std::string getnum() {
  return int_asc(*G);
}
// Text without a number stores 0 and still succeeds. A variable with a range or one that needs a
// redraw therefore has its own setter instead of this one.
template <int* G>
int setnum(const std::string& v) {
  *G = asc_int(v);
  return TRUE;
}
template <int* G>
std::string getflag() {
  return ltos(*G);
}
// The :: matters: with a std::string argument an unqualified call would also find std::stol, which
// matches better and throws on text that is no number.
template <int* G>
int setflag(const std::string& v) {
  *G = ::stol(v);
  return TRUE;
}
template <char* G>
std::string gettxt() {
  return G;
}
// Fields that keep the first 127 characters of what they are given.
template <char* G>
int settxt(const std::string& v) {
  bytecopy(G, v.c_str(), NSTRING - 1);
  return TRUE;
}
// A hook with no function name reads as an empty string, because a std::string must not be built
// from a null pointer.
template <KeyBinding* H>
std::string gethook() {
  const char* name = getfname(H);
  return name ? name : "";
}
template <KeyBinding* H>
int sethook(const std::string& v) {
  // The refusal is shown; the assignment itself still succeeds.
  (void)setkey(H, v.c_str());
  return TRUE;
}
template <const char* S>
std::string constant() {
  return S;
}

constexpr char english[] = "english";
constexpr char zero[] = "0";

std::string keyname(int code) {
  char name[NKEYNAME];
  return cmdstr(code, name);
}

// A key name for $sterm and $isterm: a fixed field, read as the binding
// commands read one, so that a name longer than a key name, not ASCII or
// without its character is refused.
int setkeyvar(int& key, const std::string& v) {
  char name[NKEYNAME];
  const int c = v.size() < static_cast<std::size_t>(NKEYNAME) ? keycode(bytecopy(name, v.c_str(), NKEYNAME - 1)) : -1;
  // The refusal comes before key is touched, so a bad name leaves the present key in force.
  if (c < 0) return mlfail("[Bad key name]");
  key = c;
  return TRUE;
}

// Search and replacement patterns are fixed fields.
int setpattern(char* field, const std::string& v) {
  if (v.size() >= static_cast<std::size_t>(NPAT)) return mlfail("%%Pattern too long");
  bytecopy(field, v.c_str(), NPAT - 1);
  return TRUE;
}

int setcbflags(const std::string& v) {
  // Only these two bits can be changed from the language. The others are kept from the present
  // flags, whatever number is assigned.
  constexpr int taken = BF_INVISIBLE | BF_CHANGED;
  curbp->flags = (curbp->flags & ~taken) | (asc_int(v) & taken);
  lchange(WF_MODE);
  for_each_window([](Window* wp) {
    if (wp->buffer == curbp) wp->flags |= WF_MODE;
  });
  return TRUE;
}

// A name with a NUL inside is refused because bname is a C string and would end early, which could
// make it equal to another buffer's name. The lookup is asked not to create a buffer, and finding
// the current one is fine, so giving a buffer its own name succeeds.
int setcbufname(const std::string& v) {
  // Buffer names are unique, never empty, and fit their field.
  if (v.empty() || v.find('\0') != std::string::npos) return FALSE;
  if (v.size() >= static_cast<std::size_t>(NBUFN)) return mlfail("%%Buffer name too long");
  const Buffer* other = bfind(v.c_str(), FALSE, 0);
  if (other && other != curbp) return mlfail("[Buffer name in use]");
  bytecopy(curbp->bname, v.c_str(), NBUFN - 1);
  curwp->flags |= WF_MODE;
  return TRUE;
}

int setcfname(const std::string& v) {
  // Checked before the length, so in restricted mode the name can't be changed at all.
  if (restflag) return resterr();
  if (v.size() >= static_cast<std::size_t>(NFILEN)) return mlfail("%%File name too long");
  bytecopy(curbp->fname, v.c_str(), NFILEN - 1);
  curwp->flags |= WF_MODE;
  return TRUE;
}

// Past the last character of a line the answer is 13, the CR that stands for a line end. Bytes
// from 128 up read as negative numbers: byte 233 gives -23.
std::string getcurchar() {
  const Line* lp = curwp->dotline;
  if (curwp->dotoff >= llength(lp)) return "13";
  return int_asc(static_cast<signed char>(lgetc(lp, curwp->dotoff)));
}

// Replaces the character at dot by deleting it, inserting the new one and stepping back, so that
// dot ends up on the new character.
int setcurchar(const std::string& v) {
  if (noedit()) return FALSE;
  // The mask undoes the sign that getcurchar gives to high bytes: -23 becomes 233 again.
  int c = asc_int(v) & 0xff;
  int status = TRUE;
  // On the header line, which marks the end of the buffer, there is no character to delete, so the
  // new one is only inserted.
  if (curwp->dotline != curbp->header) status = ldelete(1, FALSE);
  if (status != TRUE) return status;
  status = (c == '\r') ? lnewline() : linsert(1, c);
  if (status != TRUE) return status;
  return backchar(FALSE, 1);
}

int setdeskcolor(const std::string& v) {
  std::string name = v;
  for (char& c : name) c = static_cast<char>(upperc(static_cast<unsigned char>(c)));
  // The name is looked up in upper case. One that isn't known leaves the colour as it was, and the
  // assignment still counts as done.
  int color = lookup_color(name.c_str());
  if (color >= 0) {
    deskcolor = color;
    refresh_screen(first_screen);
  }
  return TRUE;
}

int setdisphigh(const std::string& v) {
  int old = disphigh;
  disphigh = ::stol(v);
  if (disphigh != old) upwind();
  return TRUE;
}

// The encoding: the character tables, the screens' cells and the search
// tables follow it, and everything is drawn again.
int setutf8var(const std::string& v) {
  // The old mode is kept because vtrecode runs under the new one and can fail; the encoding is
  // then put back before the message is shown. The search tables are rebuilt only once the screens
  // have followed.
  const int old = utf8mode;
  setutf8(::stol(v));
  if (!vtrecode()) {
    setutf8(old);
    nomem();
    return FALSE;
  }
  setjtable();
  mcclear();
  rmcclear();
  return TRUE;
}

int setfcol(const std::string& v) {
  curwp->firstcol = std::max(asc_int(v), 0);
  curwp->flags |= WF_HARD | WF_MODE;
  return TRUE;
}

// Keeps the jump between 1 and one less than the screen width. With 80 columns, 0 becomes 1 and
// 100 becomes 79.
int sethjump(const std::string& v) {
  hjump = asc_int(v);
  if (hjump <= 0) hjump = 1;
  if (hjump > term.cols - 1) hjump = term.cols - 1;
  return TRUE;
}

int setseed(const std::string& v) {
  // The generator needs a state in 1 .. 2^31-2.
  long long s = std::llabs(static_cast<long long>(asc_int(v))) % 2147483647;
  seed = s == 0 ? 1 : static_cast<int>(s);
  return TRUE;
}

// Reading has a side effect: the flag of the last command is saved for settarget, which makes it
// the present command's flag. A macro can so read the goal column, move about, and restore both
// the column and the flag.
std::string gettarget() {
  saveflag = lastflag;
  return int_asc(curgoal);
}

int settarget(const std::string& v) {
  curgoal = asc_int(v);
  thisflag = saveflag;
  return TRUE;
}

std::string getscrname() { return first_screen->name; }

// An unknown screen name changes nothing and reports success; this never creates a screen.
int setscrname(const std::string& v) {
  if (Screen* sp = lookup_screen(v.c_str())) return select_screen(sp, TRUE);
  return TRUE;
}

std::string getfiletype() { return ftname[curbp->ftype]; }

int setfiletypevar(const std::string& v) {
  const int ft = ftlookup(v);
  if (ft < 0) return mlfail("%%No such file type");
  setfiletype(ft);
  return TRUE;
}

// Colours change everywhere: every window of every screen is drawn anew.
void redrawall() {
  for (Screen* sp = first_screen; sp; sp = sp->next)
    for (Window* wp = sp->winhead; wp; wp = wp->next) wp->flags |= WF_HARD | WF_MODE;
}

// A class's colour: its name, or "" for the terminal's own.
template <int C>
std::string gethl() {
  return hlcolor[C] < 0 ? "" : cname[hlcolor[C]];
}
// As $deskcolor takes a colour: in any case; "" is the terminal's own, and
// any other text that names no colour changes nothing.
template <int C>
int sethl(const std::string& v) {
  std::string name = v;
  for (char& c : name) c = static_cast<char>(upperc(static_cast<unsigned char>(c)));
  // An empty name skips the lookup and gives -1, the value gethl shows as "". As a failed lookup
  // is negative too, the next line tests the name again to tell the two apart.
  const int color = name.empty() ? -1 : lookup_color(name.c_str());
  if (color >= 0 || name.empty()) {
    hlcolor[C] = color;
    redrawall();
  }
  return TRUE;
}

std::string getwchars() {
  char buf[257];
  return getwlist(buf);
}

// Lookup is a binary search, so a new entry must go in its place in byte order, and its index is
// what findvar passes to svar. desvars calls each getter in turn, so a getter has to work at
// whatever moment the list is asked for. Entries with a null setter accept an assignment and
// ignore it.
constexpr EnvVar envars[] = {
    {"acount",    getnum<&gacount>, setnum<&gacount>},
    {"asave",     getnum<&gasave>, setnum<&gasave>},
    {"bufhook",   gethook<&bufhook>, sethook<&bufhook>},
    {"cbflags",   [] { return int_asc(curbp->flags); }, setcbflags},
    {"cbufname",  [] { return std::string(curbp->bname); }, setcbufname},
    {"cfname",    [] { return std::string(curbp->fname); }, setcfname},
    {"clipboard", getflag<&clipflag>, setflag<&clipflag>},
    {"cmdhook",   gethook<&cmdhook>, sethook<&cmdhook>},
    {"cmode",     [] { return int_asc(curbp->modes); },
                  [](const std::string& v) {
                    // The whole mode word is replaced, unlike $cbflags, where only certain bits
                    // are taken.
                    curbp->modes = asc_int(v);
                    curwp->flags |= WF_MODE;
                    return TRUE;
                  }},
    {"curchar",   getcurchar, setcurchar},
    {"curcol",    [] { return int_asc(getccol(FALSE)); },
                  [](const std::string& v) { return setccol(asc_int(v)); }},
    {"curline",   [] { return long_asc(getlinenum(curbp, curwp->dotline)); },
                  [](const std::string& v) { return gotoline(TRUE, asc_int(v)); }},
    {"curwidth",  [] { return int_asc(term.cols); },
                  [](const std::string& v) { return newwidth(TRUE, asc_int(v)); }},
    {"curwind",   [] { return int_asc(getcwnum()); },
                  [](const std::string& v) { return nextwind(TRUE, asc_int(v)); }},
    {"cwline",    [] { return int_asc(getwpos()); },
                  [](const std::string& v) {
                    // The move is the distance from the present row: from row 3 to row 10 it is 7.
                    // The difference is taken in long long and brought into range by sat, as a
                    // large negative value minus the row would overflow an int.
                    return forwline(TRUE, sat(static_cast<long long>(asc_int(v)) - getwpos()));
                  }},
    {"debug",     getflag<&macbug>, setflag<&macbug>},
    {"deskcolor", [] { return std::string(cname[deskcolor & (NCOLORS - 1)]); }, setdeskcolor},
    {"diagflag",  getflag<&diagflag>, setflag<&diagflag>},
    {"discmd",    getflag<&discmd>, setflag<&discmd>},
    {"disinp",    getflag<&disinp>, setflag<&disinp>},
    {"disphigh",  getflag<&disphigh>, setdisphigh},
    {"editorconfig", getflag<&ecenabled>,
                  [](const std::string& v) {
                    ecswitch(::stol(v));
                    return TRUE;
                  }},
    {"exbhook",   gethook<&exbhook>, sethook<&exbhook>},
    {"fcol",      [] { return int_asc(curwp->firstcol); }, setfcol},
    {"filetype",  getfiletype, setfiletypevar},
    {"fillcol",   getnum<&fillcol>, setnum<&fillcol>},
    {"flicker",   getflag<&flickcode>, setflag<&flickcode>},
    {"fmtlead",   gettxt<fmtlead>, settxt<fmtlead>},
    {"gflags",    getnum<&gflags>, setnum<&gflags>},
    {"gmode",     getnum<&gmode>, setnum<&gmode>},
    {"hardtab",   getnum<&tabsize>,
                  [](const std::string& v) {
                    // The windows are redrawn only when the width was accepted; a refused one
                    // leaves the screen alone and its status goes back to the command.
                    int status = sethardtab(asc_int(v));
                    if (status == TRUE) upwind();
                    return status;
                  }},
    {"hilight",   getnum<&hilite>,
                  [](const std::string& v) {
                    hilite = asc_int(v);
                    if (hilite > 16) hilite = 255;
                    return TRUE;
                  }},
    {"hjump",     getnum<&hjump>, sethjump},
    {"hladded",   gethl<HL_ADDED>, sethl<HL_ADDED>},
    {"hlcomment", gethl<HL_COMMENT>, sethl<HL_COMMENT>},
    {"hlheading", gethl<HL_HEADING>, sethl<HL_HEADING>},
    {"hlkey",     gethl<HL_KEY>, sethl<HL_KEY>},
    {"hlkeyword", gethl<HL_KEYWORD>, sethl<HL_KEYWORD>},
    {"hlnumber",  gethl<HL_NUMBER>, sethl<HL_NUMBER>},
    {"hlpreproc", gethl<HL_PREPROC>, sethl<HL_PREPROC>},
    {"hlremoved", gethl<HL_REMOVED>, sethl<HL_REMOVED>},
    {"hlstring",  gethl<HL_STRING>, sethl<HL_STRING>},
    {"hltype",    gethl<HL_TYPE>, sethl<HL_TYPE>},
    {"hlvariable", gethl<HL_VARIABLE>, sethl<HL_VARIABLE>},
    {"hscrlbar",  getflag<&hscrollbar>, setflag<&hscrollbar>},
    {"hscroll",   getflag<&hscroll>,
                  [](const std::string& v) {
                    // The left bound goes back to 0 at each assignment, so a shift left from the
                    // former scrolling mode doesn't remain.
                    hscroll = ::stol(v);
                    lbound = 0;
                    return TRUE;
                  }},
    {"isterm",    [] { return keyname(isterm); },
                  [](const std::string& v) { return setkeyvar(isterm, v); }},
    {"kill",      getkill, nullptr},
    {"language",  constant<english>, nullptr},
    {"lastkey",   getnum<&lastkey>, setnum<&lastkey>},
    {"lastmesg",  gettxt<lastmesg>, settxt<lastmesg>},
    {"line",      getctext, [](const std::string& v) { return putctext(v); }},
    {"lterm",     gettxt<lterm>, settxt<lterm>},
    {"lwidth",    [] { return int_asc(llength(curwp->dotline)); }, nullptr},
    {"match",     [] { return std::string(patmatch ? patmatch : ""); }, nullptr},
    {"mmove",     getnum<&mouse_move>,
                  [](const std::string& v) {
                    mouse_move = std::clamp(asc_int(v), 0, 2);
                    return TRUE;
                  }},
    {"modeflag",  getflag<&modeflag>,
                  [](const std::string& v) {
                    modeflag = ::stol(v);
                    upwind();
                    return TRUE;
                  }},
    {"msflag",    getflag<&mouseflag>, setflag<&mouseflag>},
    {"numwind",   [] { return int_asc(gettwnum()); }, nullptr},
    {"orgcol",    [] { return int_asc(term.col_origin); },
                  [](const std::string& v) { return new_col_org(TRUE, asc_int(v)); }},
    {"orgrow",    [] { return int_asc(term.row_origin); },
                  [](const std::string& v) { return new_row_org(TRUE, asc_int(v)); }},
    {"os",        gettxt<os>, nullptr},
    {"overlap",   getnum<&overlap>, setnum<&overlap>},
    {"pagelen",   [] { return int_asc(term.last_row + 1); },
                  [](const std::string& v) { return newsize(TRUE, asc_int(v)); }},
    {"palette",   gettxt<palstr>,
                  [](const std::string& v) {
                    // The text is cut to the field first, and spal then gets the stored copy, so
                    // what $palette shows is what was applied.
                    bytecopy(palstr, v.c_str(), sizeof palstr - 1);
                    spal(palstr);
                    return TRUE;
                  }},
    {"paralead",  gettxt<paralead>, settxt<paralead>},
    {"pending",   [] { return std::string(ltos(typahead())); }, nullptr},
    {"popflag",   getflag<&popflag>, setflag<&popflag>},
    {"posflag",   getflag<&posflag>,
                  [](const std::string& v) {
                    posflag = ::stol(v);
                    upmode();
                    return TRUE;
                  }},
    {"progname",  constant<PROGNAME>, nullptr},
    {"ram",       constant<zero>, nullptr},
    {"readhook",  gethook<&readhook>, sethook<&readhook>},
    {"region",    getreg, nullptr},
    {"replace",   gettxt<rpat>,
                  [](const std::string& v) {
                    int status = setpattern(rpat, v);
                    if (status == TRUE) rmcclear();
                    return status;
                  }},
    {"rval",      constant<zero>, nullptr},
    {"scrname",   getscrname, setscrname},
    {"search",    gettxt<pat>,
                  [](const std::string& v) {
                    // The tables depend on the pattern, so they are rebuilt right after it
                    // changes. A pattern that is too long leaves both the old pattern and its
                    // tables in place.
                    int status = setpattern(pat, v);
                    if (status != TRUE) return status;
                    setjtable();
                    mcclear();
                    return TRUE;
                  }},
    {"searchpnt", getnum<&searchtype>,
                  [](const std::string& v) {
                    searchtype = asc_int(v);
                    if (searchtype < 0 || searchtype > 2) searchtype = 0;
                    return TRUE;
                  }},
    {"seed",      getnum<&seed>, setseed},
    {"softtab",   getnum<&stabsize>,
                  [](const std::string& v) {
                    int status = setsofttab(asc_int(v));
                    upwind();
                    return status;
                  }},
    {"sres",      gettxt<sres>, [](const std::string& v) { return term.set_resolution(v.c_str()); }},
    {"ssave",     getflag<&ssave>, setflag<&ssave>},
    {"sscroll",   getflag<&sscroll>, setflag<&sscroll>},
    {"status",    getflag<&cmdstatus>, setflag<&cmdstatus>},
    {"sterm",     [] { return keyname(sterm); },
                  [](const std::string& v) { return setkeyvar(sterm, v); }},
    {"syntax",    getflag<&syntaxon>,
                  [](const std::string& v) {
                    // Setting the value it already has costs no redraw; only a real change draws
                    // every window again.
                    const int old = syntaxon;
                    syntaxon = ::stol(v);
                    if (syntaxon != old) redrawall();
                    return TRUE;
                  }},
    {"target",    gettarget, settarget},
    {"time",      [] { return std::string(timeset()); }, nullptr},
    {"timeflag",  getflag<&timeflag>,
                  [](const std::string& v) {
                    timeflag = ::stol(v);
                    upmode();
                    return TRUE;
                  }},
    {"tpause",    [] { return int_asc(term.pause); },
                  [](const std::string& v) {
                    term.pause = asc_int(v);
                    return TRUE;
                  }},
    {"utf8",      getflag<&utf8mode>, setutf8var},
    {"version",   constant<PROGVERSION>, nullptr},
    {"vscrlbar",  getflag<&vscrollbar>, setflag<&vscrollbar>},
    {"wchars",    getwchars,
                  [](const std::string& v) {
                    setwlist(v.c_str());
                    return TRUE;
                  }},
    {"wline",     [] { return int_asc(curwp->nrows); },
                  [](const std::string& v) { return resize(TRUE, asc_int(v)); }},
    {"wraphook",  gethook<&wraphook>, sethook<&wraphook>},
    {"writehook", gethook<&writehook>, sethook<&writehook>},
    {"xpos",      getnum<&xpos>, setnum<&xpos>},
    {"yankflag",  getflag<&yankflag>, setflag<&yankflag>},
    {"ypos",      getnum<&ypos>, setnum<&ypos>},
};

// The count is a reminder as much as a check: adding or removing an entry means changing this
// number too.
static_assert(std::size(envars) == 100, "100 environment variables");
static_assert(std::ranges::is_sorted(envars, {}, &EnvVar::name),
              "the variable names must be in byte order");

}  // namespace

const int nevars = static_cast<int>(std::size(envars));

// Gives binary the name as a C string. This works because each name in the table is a view of a
// whole string literal, with its terminator right behind it.
const char* envval(int index) { return envars[index].name.data(); }

// Takes the name without its $. The length test refuses a name with a NUL inside, which the search
// would see only up to the NUL and might take for a real variable.
std::string gtenv(std::string_view name) {
  std::string key(name);
  int i = binary(key.c_str(), envval, nevars);
  if (i < 0 || key.size() != std::strlen(key.c_str())) return errorm;
  return envars[i].get();
}

// Returns type -1 when there is no such variable. The name is changed in place: if &ind is
// followed by %p and %p holds "$fillcol", name becomes "$fillcol" and the second round finds the
// table entry. Callers thus go on with the resolved name, and MAXNEST ends a chain that leads back
// to itself.
VarRef findvar(std::string& name) {
  // Indirection may repeat, each round reading a token of the line.
  for (int round = 0; round < MAXNEST; ++round) {
    // A sigil needs at least one character after it. This also ends the search after an
    // indirection whose value could not be had, since name is then empty.
    if (name.size() < 2) return {-1, 0};
    switch (name[0]) {
      case '$': {
        std::string key = name.substr(1);
        if (key.find('\0') != std::string::npos) return {-1, 0};
        int i = binary(key.c_str(), envval, nevars);
        return {i < 0 ? -1 : TOK_ENVVAR, i < 0 ? 0 : i};
      }
      case '%': {
        std::string key = cutname(std::string_view(name).substr(1));
        int i = finduser(key);
        if (i >= 0) return {TOK_USERVAR, i};
        try {
          // A first mention creates the variable, with set false so that gtusr still gives errorm
          // until svar assigns it. An unknown % name is therefore not an error here, whereas an
          // unknown $ name is.
          uv.push_back({key, {}, false});
        } catch (const std::bad_alloc&) {
          return {-1, 0};
        }
        return {TOK_USERVAR, static_cast<int>(uv.size()) - 1};
      }
      case '&': {
        if (name.compare(0, 4, "&ind") != 0) return {-1, 0};
        std::string tok;
        // This moves execstr past the token, so a caller that reads a value from the same line
        // must call findvar first.
        execstr = token(execstr, tok);
        if (!getval(tok, name)) name.clear();
        continue;
      }
      default:
        return {-1, 0};
    }
  }
  return {-1, 0};
}

// Expects a reference from findvar. A setter's status is passed on as it is; a user variable is
// stored here, and type -1 gives FALSE.
int svar(VarRef var, const std::string& value) {
  if (var.type == TOK_ENVVAR) {
    const EnvVar& ev = envars[var.index];
    return ev.set ? ev.set(value) : TRUE;
  }
  if (var.type != TOK_USERVAR) return FALSE;
  UserVar& u = uv[var.index];
  try {
    u.value = value;
  } catch (const std::bad_alloc&) {
    // Out of memory, the variable goes back to unassigned, so it reads as errorm and not as a
    // half-made value.
    u.value.clear();
    u.set = false;
    return FALSE;
  }
  u.set = true;
  // The error value is stored all the same, but the assignment reports failure. Setting a variable
  // to the result of a division by zero thus makes the command fail.
  return value == errorm ? FALSE : TRUE;
}

// ---------------------------------------------------------------- functions

namespace {

using Args = const std::string*;

// The arity tells gtfun how many arguments to read and fn may use only that many entries of a.
// gtfun's array has three places, so a greater arity needs a larger one.
struct Function {
  std::string_view name;  // three letters at most; NUL-terminated behind the view
  int arity;              // arguments read from the line, 0 to 3
  std::string (*fn)(Args a);
};

int num(const std::string& s) { return asc_int(s); }
std::string truth(bool b) { return ltos(b ? TRUE : FALSE); }

std::string divide(Args a, bool remainder) {
  int x = num(a[0]);
  int y = num(a[1]);
  if (y == 0) {
    mlwrite("%%Division by Zero is illegal");
    return errorm;
  }
  // The one quotient that does not fit wraps; its remainder is 0.
  if (y == -1) return int_asc(remainder ? 0 : wrap(0u - u32(x)));
  // Division cuts toward zero and the remainder takes the sign of the dividend: -7 and 2 give -3
  // and -1.
  return int_asc(remainder ? x % y : x / y);
}

std::string mapcase(std::string s, int (*conv)(int)) {
  // The cast to unsigned char keeps bytes from 128 up from reaching conv as negative numbers.
  for (char& c : s) c = static_cast<char>(conv(static_cast<unsigned char>(c)));
  return s;
}

// Sorted for the same binary search as the variables. All arguments are evaluated before fn is
// called, so "and" and "or" don't stop at the first operand: whatever the second one does happens
// in every case.
constexpr Function funcs[] = {
    {"abs", 1, [](Args a) { int x = num(a[0]); return int_asc(x < 0 ? wrap(0u - u32(x)) : x); }},
    {"add", 2, [](Args a) { return int_asc(wrap(u32(num(a[0])) + u32(num(a[1])))); }},
    {"and", 2, [](Args a) { return truth(::stol(a[0]) && ::stol(a[1])); }},
    {"asc", 1, [](Args a) { return int_asc(a[0].empty() ? 0 : static_cast<signed char>(a[0][0])); }},
    {"ban", 2, [](Args a) { return int_asc(num(a[0]) & num(a[1])); }},
    {"bin", 1, [](Args a) {
       // The arguments are const, so transbind is given a copy whose characters it may write to.
       std::string key = a[0];
       return std::string(transbind(key.data()));
     }},
    {"bno", 1, [](Args a) { return int_asc(~num(a[0])); }},
    {"bor", 2, [](Args a) { return int_asc(num(a[0]) | num(a[1])); }},
    {"bxo", 2, [](Args a) { return int_asc(num(a[0]) ^ num(a[1])); }},
    {"cat", 2, [](Args a) { return a[0] + a[1]; }},
    {"chr", 1, [](Args a) {
       // Takes the code modulo 256, so the negative numbers "asc" gives for high bytes turn back
       // into the same bytes. Code 0 gives an empty string, and "asc" of an empty string gives 0
       // in return.
       int c = num(a[0]) & 0xff;
       return c ? std::string(1, static_cast<char>(c)) : std::string();
     }},
    {"div", 2, [](Args a) { return divide(a, false); }},
    {"env", 1, [](Args a) {
       const char* v = std::getenv(a[0].c_str());
       return std::string(v ? v : "");
     }},
    {"equ", 2, [](Args a) { return truth(num(a[0]) == num(a[1])); }},
    {"exi", 1, [](Args a) { return truth(fexist(a[0].c_str()) == TRUE); }},
    {"fin", 1, [](Args a) { return flook(a[0].c_str(), TRUE); }},
    {"gre", 2, [](Args a) { return truth(num(a[0]) > num(a[1])); }},
    {"gro", 1, [](Args a) {
       int g = num(a[0]);
       // A number outside the groups is an error value, while a group that matched nothing is an
       // empty string.
       if (g < 0 || g >= NGROUPS) return std::string(errorm);
       return std::string(grpmatch[g] ? grpmatch[g] : "");
     }},
    {"gtc", 0, [](Args) { return keyname(getcmd()); }},
    {"gtk", 0, [](Args) {
       int c = tgetc() & 0xff;
       return c ? std::string(1, static_cast<char>(c)) : std::string();
     }},
    {"ind", 1, [](Args a) {
       std::string v;
       if (!getval(a[0], v)) v.clear();
       return v;
     }},
    {"isn", 1, [](Args a) { return truth(is_num(a[0]) == TRUE); }},
    {"lef", 2, [](Args a) {
       // A count beyond the end gives the whole string, as substr stops there; a negative one must
       // be caught first, since it would turn into a huge unsigned number.
       int n = num(a[1]);
       return n <= 0 ? std::string() : a[0].substr(0, static_cast<std::size_t>(n));
     }},
    {"len", 1, [](Args a) { return int_asc(static_cast<int>(std::min<std::size_t>(a[0].size(), INT32_MAX))); }},
    {"les", 2, [](Args a) { return truth(num(a[0]) < num(a[1])); }},
    {"low", 1, [](Args a) { return mapcase(a[0], lowerc); }},
    {"mid", 3, [](Args a) {
       const std::string& s = a[0];
       int count = num(a[2]);
       if (s.empty() || count <= 0) return std::string();
       // The start counts from 1 and is moved into the string: "hello" with 2 and 3 gives "ell",
       // and a start of 9 becomes 5 and gives "o". The empty string has to be dealt with before
       // this, as it would make the upper bound smaller than the lower.
       long long start = std::clamp<long long>(num(a[1]), 1, static_cast<long long>(s.size()));
       return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
     }},
    {"mod", 2, [](Args a) { return divide(a, true); }},
    {"neg", 1, [](Args a) { return int_asc(wrap(0u - u32(num(a[0])))); }},
    {"not", 1, [](Args a) { return truth(!::stol(a[0])); }},
    {"or", 2, [](Args a) { return truth(::stol(a[0]) || ::stol(a[1])); }},
    {"rev", 1, [](Args a) { return std::string(a[0].rbegin(), a[0].rend()); }},
    {"rig", 2, [](Args a) {
       int n = num(a[1]);
       const std::string& s = a[0];
       if (n <= 0) return std::string();
       // Tested before the subtraction below, which is unsigned and would wrap for a count longer
       // than the string. "hello" with 2 gives "lo".
       if (static_cast<std::size_t>(n) >= s.size()) return s;
       return s.substr(s.size() - static_cast<std::size_t>(n));
     }},
    {"rnd", 1, [](Args a) {
       // The sign of the argument is dropped, and the result runs from 1 to the range: 6 and -6
       // both give 1 to 6.
       long long range = std::llabs(static_cast<long long>(num(a[0])));
       // A zero range has no number in it; the seed stays.
       if (range == 0) return std::string("0");
       return int_asc(static_cast<int>(ernd() % range + 1));
     }},
    {"seq", 2, [](Args a) { return truth(a[0] == a[1]); }},
    {"sgr", 2, [](Args a) { return truth(a[0] > a[1]); }},
    {"sin", 2, [](Args a) { return int_asc(sindex(a[0], a[1])); }},
    {"sle", 2, [](Args a) { return truth(a[0] < a[1]); }},
    {"slo", 2, [](Args a) {
       // Only the first character of each argument counts. The call is made for its effect on the
       // case table and yields an empty string; an empty first argument changes nothing.
       if (!a[0].empty()) setlower(static_cast<unsigned char>(a[0][0]), a[1].empty() ? 0 : static_cast<unsigned char>(a[1][0]));
       return std::string();
     }},
    {"sub", 2, [](Args a) { return int_asc(wrap(u32(num(a[0])) - u32(num(a[1])))); }},
    {"sup", 2, [](Args a) {
       if (!a[0].empty()) setupper(static_cast<unsigned char>(a[0][0]), a[1].empty() ? 0 : static_cast<unsigned char>(a[1][0]));
       return std::string();
     }},
    {"tim", 2, [](Args a) { return int_asc(wrap(u32(num(a[0])) * u32(num(a[1])))); }},
    {"tri", 1, [](Args a) {
       std::string s = a[0];
       trimstr(s);
       return s;
     }},
    {"tru", 1, [](Args a) { return truth(num(a[0]) == 42); }},
    {"upp", 1, [](Args a) { return mapcase(a[0], upperc); }},
    {"xla", 3, [](Args a) { return xlat(a[0], a[1], a[2]); }},
};

static_assert(std::size(funcs) == 46, "46 functions");
static_assert(std::ranges::is_sorted(funcs, {}, &Function::name),
              "the function names must be in byte order");

}  // namespace

const int nfuncs = static_cast<int>(std::size(funcs));

const char* funval(int index) { return funcs[index].name.data(); }

// Only the first three letters count, in either case, so "DIVIDE" finds "div". Arguments are read
// from the line in order, and one that fails gives errorm without calling the function. For an
// unknown name nothing is read, as the number of its arguments isn't known.
std::string gtfun(std::string_view name) {
  std::string fname(name.substr(0, 3));
  for (char& c : fname) c = static_cast<char>(lowerc(static_cast<unsigned char>(c)));
  int i = fname.find('\0') == std::string::npos ? binary(fname.c_str(), funval, nfuncs) : -1;
  if (i < 0) {
    mlwrite("%%No such function as '%s'", fname.c_str());
    return errorm;
  }
  std::string args[3];
  for (int k = 0; k < funcs[i].arity; ++k)
    if (macarg(args[k]) != TRUE) return errorm;
  return funcs[i].fn(args);
}

// ---------------------------------------------------------------- commands

namespace {

// Variable names for completion: the environment variables in table
// order, then the user variables in creation order.
int varwalk = 0;
// Keeps the last candidate alive, since the functions below return a pointer into it; it holds
// until the next call.
std::string varcand;

const char* varname_next() {
  if (varwalk < nevars) {
    varcand = std::string("$") + envval(varwalk++);
    return varcand.c_str();
  }
  const char* name = uvname(varwalk - nevars);
  // At the end varwalk stays put, so asking again gives null again.
  if (!name) return nullptr;
  ++varwalk;
  varcand = std::string("%") + name;
  return varcand.c_str();
}

const char* varname_first(const char*) {
  varwalk = 0;
  return varname_next();
}

// A variable name: in a command line the next token as written, not
// evaluated; otherwise a short reply, with completion.
int readvarname(const char* prompt, std::string& name) {
  // The token isn't checked here; an empty or malformed one is turned down by findvar, which each
  // caller runs next.
  if (clexec) {
    execstr = token(execstr, name);
    return TRUE;
  }
  const char* reply = complete(prompt, nullptr, CMP_VARIABLE, NVSIZE + 2);
  if (!reply) return ABORT;
  name = reply;
  return name.empty() ? FALSE : TRUE;
}

}  // namespace

const NameSource CMP_VARIABLE{varname_first, varname_next, NS_RAWPROMPT};

namespace {

int novariable(const std::string& name) {
  return mlfail("%%No such variable as '%s'", name.c_str());
}

}  // namespace

// The name is resolved before the value is read, because an &ind name takes further tokens from
// the same line. With a numeric argument, n is the value and nothing is asked.
int setvar(int f, int n) {
  std::string name;
  int status = readvarname("Variable to set: ", name);
  if (status != TRUE) return status;
  VarRef var = findvar(name);
  if (var.type < 0) return novariable(name);

  std::string value;
  if (f) {
    value = int_asc(n);
  } else {
    status = mlreply("Value: ", value, NSTRING);
    // Only an abort stops the command; after another status the value is assigned as it stands,
    // even when empty.
    if (status == ABORT) return status;
  }
  status = svar(var, value);

  // The debugger shows each assignment but those of its own expression.
  if (macbug && name != "%track") {
    forcetext(("(((" + name + " <- " + value + ")))").c_str());
    update(TRUE);
    // The assignment has been made by now, so the abort key ends the macro but doesn't take the
    // value back.
    if (getkey() == abortc) return mlfail("[Macro aborted]");
  }
  return status;
}

int dispvar(int, int) {
  std::string name;
  int status = readvarname("Variable to display: ", name);
  if (status != TRUE) return status;
  // Besides checking the name this resolves an &ind to the variable it leads to, so the lines
  // below read and show that one.
  if (findvar(name).type < 0) return novariable(name);
  std::string value;
  if (!getval(name, value)) value.clear();
  forcetext((name + " = " + value).c_str());
  update(FALSE);
  return TRUE;
}

int desvars(int, int) {
  // Finds the list buffer or creates it, and empties it so that an earlier list doesn't remain
  // above the new one.
  Buffer* bp = bfind("Variable list", TRUE, BF_INVISIBLE);
  if (!bp || bclear(bp) != TRUE) return mlfail("Can not display variable list");
  mlwrite("[Building variable list]");
  auto add = [bp](char kind, const char* name, const std::string& value) {
    std::string line = kind + std::string(name);
    // Pads sigil and name to 14 columns so that the values line up: "$acount" gets 7 blanks and
    // "$editorconfig" one. A longer name isn't cut, and its value follows at once.
    if (line.size() < 14) line.resize(14, ' ');
    line += value;
    return addline(bp, line.c_str());
  };
  // The values are read before the list is shown, so those about the current buffer and window
  // describe the place the command was given from.
  for (int i = 0; i < nevars; ++i)
    if (add('$', envval(i), gtenv(envval(i))) != TRUE) return FALSE;
  if (addline(bp, "") != TRUE) return FALSE;
  for (int i = 0; const char* name = uvname(i); ++i)
    if (add('%', name, gtusr(name)) != TRUE) return FALSE;
  int status = wpopup(bp);
  mlerase();
  return status;
}
