// Start-up, the command loop, argument prefixes, exit and keyboard macros,
// and the editor state that every module shares.
#pragma once

#include <csignal>
#include <cstdint>

#include "orvane.h"

// ---- editor state
extern Window* curwp;          // current window, always on the first screen
extern Buffer* curbp;          // current buffer, curwp's buffer
extern Window* wheadp;         // first window of the current screen
extern Buffer* bheadp;         // head of the buffer list
extern Buffer* blistp;         // "[Buffers]"
extern Buffer* slistp;         // "[Screens]"
extern int thisflag;           // CF_ bits of the command running
extern int lastflag;           // CF_ bits the previous command left
extern int curgoal;            // goal column of vertical motion
extern int gmode;              // modes given to new buffers
extern int gflags;             // 0x01 first file replaces "main"; 0x02 no repaints
extern int gfcolor;            // foreground colour of new windows
extern int gbcolor;            // background colour of new windows
extern int fillcol;            // fill column
extern int gasave;             // characters between automatic saves
extern int gacount;            // characters left until the next automatic save
extern int reptc;              // universal-argument key
extern int abortc;             // abort key
extern int quotec;             // quote key
extern int sterm;              // terminator of search strings
extern int isterm;             // terminator of incremental search
extern int prefix;             // prefix bits for the next key
extern int prenum;             // count in force when a prefix ran
extern int predef;             // argument flag in force when a prefix ran
extern int eexitflag;          // leave the command loop
extern int eexitval;           // process exit status
extern int exec_error;         // a macro failed: pause before the next key
extern int timeflag;           // keep the mode-line clock current
extern int posflag;            // keep the mode-line position current
extern char lasttime[6];       // clock text last shown
extern int restflag;           // restricted mode
extern int cmdwait;            // the command loop waits for a key: no command runs
extern volatile std::sig_atomic_t hupflag;  // SIGHUP or SIGTERM arrived
extern volatile std::sig_atomic_t tstpflag; // SIGTSTP arrived: stop as the suspend key would
extern volatile std::sig_atomic_t contflag; // SIGCONT arrived: the terminal may be another's

extern KeyBinding cmdhook;     // before each command
extern KeyBinding bufhook;     // on entering a buffer
extern KeyBinding exbhook;     // on leaving a buffer
extern KeyBinding readhook;    // before a file is read
extern KeyBinding writehook;   // before a file is written
extern KeyBinding wraphook;    // on word wrap

// ---- keyboard macros
extern int16_t kbdm[NKBDM];    // recorded raw input items
extern int16_t* kbdptr;        // next item to store or play
extern int16_t* kbdend;        // just past the last recorded item
extern int kbdmode;            // STOP, PLAY or RECORD
extern int kbdrep;             // runs left, counting the current one
constexpr int STOP = 0;
constexpr int PLAY = 1;
constexpr int RECORD = 2;

// The whole program: start-up, the loop, shut-down; returns the exit status.
int orvane_main(int argc, char** argv);
int edinit(const char* bname);
int editloop();
struct KeyText;
// Run key c with the argument f, n, as the command loop does for a key it
// read: its binding, or the character typed (its bytes in `typed`, null
// for the byte c alone).
int execute(int c, int f, int n, const KeyText* typed = nullptr);

// Long work (playback, counted repeats, replacing, the interpreter, the
// matcher) calls this at every step, at a point where its text is
// consistent; it costs a counter, and looks at the keyboard only every few
// thousand calls (reading waiting keys without blocking: keys other than the
// abort key are kept, in order, for the key reader). True once the abort key
// ("[Aborted]" is shown and macros stop, as abort-command does) or a hang-up
// asks the work to stop, and from then on until the command loop starts the
// next command (after a hang-up, for good), so that every level of nested
// work stops. The caller stops with ABORT; what it changed so far stays. A
// hang-up leads to the emergency save at the next key read, where no
// command is half done. `work` is what the step just done cost, in bytes
// copied or characters looked at, for steps that handle much more than
// one: the keyboard is looked at after about POLLEVERY of them however
// the work is cut into steps, so that a few huge steps are stopped too.
bool interrupted(long work = 1);
constexpr int POLLEVERY = 4096;  // calls of interrupted() per look at the keyboard
extern int pollcount;            // calls since it last looked
extern bool stopwork;            // long work was asked to stop during this command;
                                 // the command loop clears it before the next

// Emergency exit on end of input, a read error or a hang-up: save every
// changed buffer beside its file, release locks, restore the terminal, and
// print on standard error where each copy went.
[[noreturn]] void emergency_exit(const char* why);

// The signals that end the editor through the emergency save.
constexpr int HANGUPSIGS[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Out of memory: gives back the reserve kept for this moment, so that the
// failing command can report, take back what it did and let the screen be
// drawn, and shows "%Out of memory". An allocation that throws is caught
// where a command is run (execute, the command loop) with the same message:
// state a command changes for its duration should be put back by a guard.
void nomem();

// Commands of the loop.
int meta(int f, int n);        // "meta-prefix"
int cex(int f, int n);         // "ctlx-prefix"
int unarg(int f, int n);       // "universal-argument"
int ctrlg(int f, int n);       // "abort-command"
int quit(int f, int n);        // "exit-orvane"
int quickexit(int f, int n);   // "quick-exit"
int nullproc(int f, int n);    // "nop"
int ctlxlp(int f, int n);      // "begin-macro"
int ctlxrp(int f, int n);      // "end-macro"
int ctlxe(int f, int n);       // "execute-macro"

int rdonly();                  // "[Key illegal in VIEW mode]", FALSE
int resterr();                 // "[That command is RESTRICTED]", FALSE
int meexit(int status);        // request an exit with that status

// Copy at most n characters and a NUL; dst holds n + 1 bytes.
char* bytecopy(char* dst, const char* src, int n);
// A heap copy of s, or null.
char* copystr(const char* s);
