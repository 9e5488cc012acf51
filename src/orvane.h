// Records, flags, key codes, the terminal table and the few small helpers
// shared by every module.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The editor's name and version, as the mode line, $progname, $version and
// --version give them.
inline constexpr char PROGNAME[] = "Orvane";
inline constexpr char PROGVERSION[] = "3.12";

// Command status.
constexpr int FALSE = 0;
constexpr int TRUE = 1;
constexpr int ABORT = 2;

// A command: argument flag f (a count was typed) and count n in, status out.
using Command = int (*)(int f, int n);

// Saturating count arithmetic: counts never overflow.
constexpr int sat(long long v) {
  return v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : static_cast<int>(v);
}

// Negation that cannot overflow.
constexpr int negate(int n) { return n == INT32_MIN ? INT32_MAX : -n; }

// A precondition or invariant that holds unless the editor has a bug:
// checked in debug builds, where a failure stops at once with its place,
// and compiled out of release builds. Never for what a user or a file can
// cause; those are reported.
#ifdef NDEBUG
#define ORV_ASSERT(cond) ((void)0)
#else
#define ORV_ASSERT(cond) ((cond) ? (void)0 : orv_assertfail(#cond, __FILE__, __LINE__))
#endif
[[noreturn]] void orv_assertfail(const char* cond, const char* file, int line);

// Field sizes. Each holds its text and a terminating NUL.
constexpr int NBUFN = 32;      // buffer name
constexpr int NFILEN = 4096;   // file name: the system's path limit
constexpr int NKEY = 128;      // encryption key
constexpr int NPAT = 128;      // search and replacement patterns
constexpr int NSTRING = 128;   // replies and command-line arguments
constexpr int NMARKS = 16;     // marks per window and saved per buffer
constexpr int NUM_MARKS = NMARKS;
constexpr int NKBDM = 256;     // keyboard-macro store
constexpr int NCOLORS = 16;

// The longest line: sizes and offsets are 32-bit and never wrap.
constexpr int MAXLINE = INT32_MAX;

// ---------------------------------------------------------------- lines

struct Line;

// A link between lines in N bytes, which reads and is assigned as a Line*.
// Six bytes hold every address a process is given on the systems the
// editor runs on (48 bits; the allocator refuses one that does not fit),
// and save two million lines of a large file 4 bytes each over a pointer.
template <int N>
struct LinkOf {
  static_assert(N == 6 || N == 8);
  static bool fits(const void* p) {
    if constexpr (N == 8) return true;
    else return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) >> (8 * N)) == 0;
  }
  // Six bytes: the low four and the high two, each as the machine keeps it.
  LinkOf& operator=(Line* lp) {
    const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(lp));
    if constexpr (N == 8) {
      std::memcpy(b, &v, sizeof v);
    } else {
      const auto lo = static_cast<std::uint32_t>(v);
      const auto hi = static_cast<std::uint16_t>(v >> 32);
      std::memcpy(b, &lo, sizeof lo);
      std::memcpy(b + sizeof lo, &hi, sizeof hi);
    }
    return *this;
  }
  operator Line*() const {
    std::uint64_t v;
    if constexpr (N == 8) {
      std::memcpy(&v, b, sizeof v);
    } else {
      std::uint32_t lo;
      std::uint16_t hi;
      std::memcpy(&lo, b, sizeof lo);
      std::memcpy(&hi, b + sizeof lo, sizeof hi);
      v = std::uint64_t{hi} << 32 | lo;
    }
    return reinterpret_cast<Line*>(static_cast<std::uintptr_t>(v));
  }
  Line* operator->() const { return *this; }

  unsigned char b[N];  // the address
};

#if defined(__SANITIZE_ADDRESS__)
// The leak checker finds a block only through a whole pointer to it.
using LineLink = LinkOf<8>;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
using LineLink = LinkOf<8>;
#else
using LineLink = LinkOf<6>;
#endif
#else
using LineLink = LinkOf<6>;
#endif

// One line of text, a node of a circular list through the buffer's header.
// The text follows the record in the same heap block (see ltext). The
// record is packed, 20 bytes with no padding (24 under the address
// checker), so that lines carved one after another from a block (lcarve)
// cost their text and 20 bytes each.
struct [[gnu::packed]] Line {
  LineLink next;  // following line
  LineLink prev;  // preceding line
  int32_t size;   // bytes of text storage allocated behind the record
  int32_t used;   // bytes in use, 0 <= used <= size
};
static_assert(sizeof(Line) == 2 * sizeof(LineLink) + 8 && alignof(Line) == 1);

inline unsigned char* ltext(Line* lp) {
  return reinterpret_cast<unsigned char*>(lp + 1);
}
inline const unsigned char* ltext(const Line* lp) {
  return reinterpret_cast<const unsigned char*>(lp + 1);
}
inline int lgetc(const Line* lp, int n) { return ltext(lp)[n]; }
inline void lputc(Line* lp, int n, int c) {
  ltext(lp)[n] = static_cast<unsigned char>(c);
}
inline Line* lforw(const Line* lp) { return lp->next; }
inline Line* lback(const Line* lp) { return lp->prev; }
inline void lsetforw(Line* lp, Line* next) { lp->next = next; }
inline void lsetback(Line* lp, Line* prev) { lp->prev = prev; }
inline int llength(const Line* lp) { return lp->used; }
// Characters a line takes in its buffer, its line end counting one: wider
// than an int, which the longest line would overflow.
inline long long lspan(const Line* lp) { return static_cast<long long>(lp->used) + 1; }

// ---------------------------------------------------------------- buffers

constexpr int BF_INVISIBLE = 0x01;  // internal: left out of lists and cycling
constexpr int BF_CHANGED = 0x02;    // changed since read or written
constexpr int BF_TRUNCATED = 0x04;  // the file was read incompletely
constexpr int BF_NARROWED = 0x08;   // narrowed to a region
constexpr int BF_INPLACE = 0x10;    // told its file is written in place to keep its attributes
constexpr int BF_NOEOL = 0x20;      // the file's last line has no line end: none is written
constexpr int BF_STDIN = 0x40;      // holds what standard input gave ("-"); no file of its own

// Mode bits, in the order of the mode names "WRAP" .. "CRLF".
constexpr int MD_WRAP = 0x001;
constexpr int MD_CMODE = 0x002;
constexpr int MD_SPELL = 0x004;
constexpr int MD_EXACT = 0x008;
constexpr int MD_VIEW = 0x010;
constexpr int MD_OVER = 0x020;
constexpr int MD_MAGIC = 0x040;
constexpr int MD_CRYPT = 0x080;
constexpr int MD_ASAVE = 0x100;
constexpr int MD_REP = 0x200;
constexpr int MD_CRLF = 0x400;  // lines end in CR LF in the file
constexpr int NUMMODES = 11;

// A buffer's file as the buffer last read or wrote it, to tell when another
// program has changed it since.
struct FileStamp {
  int seen;       // 0 not known, 1 the file was there, -1 there was none
  uint64_t dev;   // its device
  uint64_t ino;   // its inode
  int64_t size;   // its length in bytes
  int64_t mtime;  // its modification time, nanoseconds since the epoch
  int plain;      // a regular file: its size and time say whether it changed
};

struct UndoHistory;  // a buffer's changes, kept by the undo module
struct Journal;      // a buffer's journal of unsaved changes, kept by the journal module
struct LexStates;    // a buffer's lines' lexer states, kept by the lexer module

// What .editorconfig files say of a buffer's file (editorconfig.h).
struct EditorConf {
  int flags;  // EC_ bits: which values below hold, what a save does
  int tab;    // tab width ($hardtab)
  int soft;   // soft tab size ($softtab), 0 = real tabs
  int fill;   // fill column ($fillcol)
};

struct Buffer {
  Buffer* next;                // next buffer, in name order of insertion
  Line* dotline;               // saved point line (while no window shows it)
  int32_t dotoff;              // saved point offset
  Line* markline[NMARKS];      // saved marks; null = not set
  int32_t markoff[NMARKS];     // saved mark offsets
  int32_t firstcol;            // saved first displayed column
  Line* header;                // header line of the circular line list
  Line* hidtop;                // narrowed: first line hidden above, or null
  Line* hidbot;                // narrowed: first line hidden below, or null
  int active;                  // 1 when the text is present, 0 = read on show
  int nwindows;                // windows on all screens showing the buffer
  int nexec;                   // running executions as a macro
  int flags;                   // BF_ bits
  int modes;                   // MD_ bits
  char fname[NFILEN];          // file name, empty when none
  char bname[NBUFN];           // buffer name, unique
  char key[NKEY];              // encryption key, empty when none
  UndoHistory* undo;           // history of text changes, owned; null = none yet
  Journal* journal;            // journal of unsaved changes, owned; null = none
  FileStamp stamp;             // its file when last read or written
  int disktold;                // "changed on disk" was said since the stamp was taken
  int ftype;                   // FileType of its text (filetype.h)
  LexStates* lex;              // its lines' lexer states, owned; null = none yet
  EditorConf conf;             // its file's .editorconfig settings
};

// ---------------------------------------------------------------- windows

constexpr int WF_FORCE = 0x01;  // reframe using force even if the point shows
constexpr int WF_MOVE = 0x02;   // the point moved
constexpr int WF_EDIT = 0x04;   // only the point line changed
constexpr int WF_HARD = 0x08;   // redraw every row
constexpr int WF_MODE = 0x10;   // redraw the mode line
constexpr int WF_COLOR = 0x20;  // the colours changed

struct Window {
  Window* next;                // next window down the screen
  Buffer* buffer;              // buffer shown
  Line* topline;               // line in the first row
  Line* dotline;               // line holding the point
  int32_t dotoff;              // point offset, 0 <= dotoff <= used
  Line* markline[NMARKS];      // marks; null = not set
  int32_t markoff[NMARKS];     // mark offsets
  int toprow;                  // screen row of the first text row
  int nrows;                   // text rows, the mode line not included
  int force;                   // reframe request: >0 row from top, <0 bottom
  int flags;                   // WF_ bits
  int fcolor;                  // foreground colour 0-15
  int bcolor;                  // background colour 0-15
  int32_t firstcol;            // first displayed column
};

// ---------------------------------------------------------------- screens

struct Screen {
  Screen* next;      // next screen; the current one is first
  Window* winhead;   // top window
  Window* curwin;    // current window when last current
  char* name;        // heap string, owned
  int roworg;        // terminal row origin when last current
  int colorg;        // terminal column origin
  int nrows;         // terminal last_row
  int ncols;         // terminal cols
};

extern Screen* first_screen;  // head of the screen list: the current screen (main.cpp)

// Every window of every screen.
template <typename Fn>
void for_each_window(Fn fn) {
  for (Screen* sp = first_screen; sp; sp = sp->next)
    for (Window* wp = sp->winhead; wp; wp = wp->next) fn(wp);
}

// The text between the point and mark 0, computed on demand.
struct Region {
  Line* line;      // start line
  int32_t offset;  // start offset in that line
  long size;       // characters, each line end counting one
};

// ---------------------------------------------------------------- keys

constexpr int KF_CONTROL = 0x0100;
constexpr int KF_META = 0x0200;
constexpr int KF_CTLX = 0x0400;
constexpr int KF_FUNCTION = 0x0800;
constexpr int KF_MOUSE = 0x1000;
constexpr int KF_SHIFT = 0x2000;
constexpr int KF_ALT = 0x4000;

constexpr int ctrl(char c) { return KF_CONTROL | static_cast<unsigned char>(c); }

// Command flags, in thisflag and lastflag.
constexpr int CF_LINE = 0x01;    // previous command was line motion
constexpr int CF_KILL = 0x02;    // previous command killed
constexpr int CF_SEARCH = 0x04;  // previous command was a hunt
constexpr int CF_YANK = 0x08;    // previous command was a yank

// A binding: a key, or one of the hooks, running a command or a macro.
constexpr int KB_NONE = 0;
constexpr int KB_COMMAND = 1;
constexpr int KB_MACRO = 2;

struct KeyBinding {
  int code;         // extended key code
  int kind;         // KB_NONE, KB_COMMAND or KB_MACRO
  Command command;  // the command, for KB_COMMAND
  Buffer* macro;    // the macro buffer, for KB_MACRO
};

// ---------------------------------------------------------------- terminal

// Sizes and operations of the terminal. Everything that draws or reads keys
// goes through the one instance `term`; tests install their own operations.
struct TerminalDriver {
  int max_last_row;  // largest last_row: terminal lines - 1
  int last_row;      // row of the message line
  int max_cols;      // largest cols
  int cols;          // columns in use
  int row_origin;    // row offset of the current screen
  int col_origin;    // column offset of the current screen
  int margin;        // horizontal-scroll margin of a shifted line
  int scroll_size;   // horizontal-scroll jump of a shifted line
  int pause;         // updates that fence matching waits

  int (*open)();
  int (*close)();
  int (*key_open)();
  int (*key_close)();
  int (*read_char)();
  int (*write_char)(int c);
  int (*flush)();
  int (*move)(int row, int col);
  int (*erase_eol)();
  int (*erase_eop)();
  int (*clear_desk)();
  int (*beep)();
  int (*set_reverse)(int on);
  int (*set_resolution)(const char* name);
  // A colour of the colour table, or -1 for the terminal's own.
  int (*set_fg)(int color);
  int (*set_bg)(int color);
  // Bytes waiting to be read; lets a test terminal answer for its own queue.
  int (*typahead)();
  // Wait at most ms milliseconds for input without reading it; non-zero
  // when input waits.
  int (*wait)(int ms);
  // Hand the terminal to another program (the user's line settings, no
  // keypad or mouse reports) and take it back: 0, or -1 when it cannot be.
  int (*suspend)();
  int (*resume)();
  // The terminal's size as the system reports it now: TRUE, or FALSE when
  // it reports none. Null when the terminal cannot say.
  int (*winsize)(int* rows, int* cols);

  // Moving rows that are already on the terminal, and a short way to the
  // next row. The redisplay uses one only when its slot is set and `cost`
  // gives it a size. After each of them but next_row the cursor position is
  // unknown.
  int (*set_region)(int top, int bot);  // only rows top..bot scroll; 0, max_last_row: all
  int (*insert_lines)(int n);  // n blank rows at the cursor's; the rows below move down
  int (*delete_lines)(int n);  // n rows at the cursor's go; the rows below move up
  int (*scroll_up)(int n);     // cursor on the region's last row: its rows move up n
  int (*scroll_down)(int n);   // cursor on the region's first row: its rows move down n
  int (*next_row)();           // to column 0 of the row below
  // Bytes an operation sends (TC_ below), or -1 when the terminal lacks it.
  int (*cost)(int op, int a, int b);
};

// Operations whose size `cost` reports.
constexpr int TC_MOVE = 0;     // move to row a, column b
constexpr int TC_REGION = 1;   // set_region(a, b)
constexpr int TC_INSERT = 2;   // insert_lines(a)
constexpr int TC_DELETE = 3;   // delete_lines(a)
constexpr int TC_UP = 4;       // scroll_up(a)
constexpr int TC_DOWN = 5;     // scroll_down(a)
constexpr int TC_NEXTROW = 6;  // next_row; a = 1 when the cursor is past the last column

extern TerminalDriver term;

// Keys the poll for the abort key read ahead are waiting for the key reader
// (input.cpp).
bool keyheld();

// Non-zero when input is waiting.
inline int typahead() { return keyheld() ? 1 : term.typahead(); }
