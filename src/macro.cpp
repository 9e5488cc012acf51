// Stored macros and procedures. dobuf runs a macro buffer a line at a time:
// a scan pairs every !while and !break with its !endwhile first, then each
// line is copied (so the line run never changes under the command it runs),
// and is skipped, stored, jumped over or run. The buffer cannot change while
// it runs (its nexec guards it), so the line and loop pointers stay valid.
#include "macro.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "eval.h"
#include "exec.h"
#include "file.h"
#include "fileio.h"
#include "help.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "message.h"

int mstore = FALSE;
Buffer* bstore = nullptr;

namespace {

constexpr int WHILE_LOOP = 1;   // a !while and its !endwhile
constexpr int WHILE_BREAK = 2;  // a !break and the !endwhile it leaves by

struct WhileBlock {
  Line* begin;  // the !while or !break line
  Line* end;    // the matching !endwhile line
  int type;     // WHILE_LOOP or WHILE_BREAK
};

// The directives, compared in this order over each name's length.
enum Directive { D_IF, D_ELSE, D_ENDIF, D_GOTO, D_RETURN, D_ENDM, D_WHILE, D_ENDWHILE, D_BREAK, D_FORCE };
constexpr std::string_view dname[] = {"if",   "else",  "endif",    "goto",  "return",
                                      "endm", "while", "endwhile", "break", "force"};

// The debugger's tracked expression, "set %track " + what was given; "" for none.
std::string track;

// Error reports made, so that a failing line can tell a report of a run it
// started from a message of its own.
long reports = 0;

std::string_view textof(const Line* lp) {
  return {reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp))};
}

std::string_view skipblanks(std::string_view s) {
  std::size_t i = s.find_first_not_of(" \t");
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

// The directive of a "!" line, or -1.
int directive(std::string_view line) {
  const std::string_view word = line.substr(1);
  for (int i = 0; i < static_cast<int>(std::size(dname)); ++i)
    if (word.starts_with(dname[i])) return i;
  return -1;
}

// Where a directive's arguments start: behind its first word.
const char* argsof(std::string_view line) {
  std::size_t blank = line.find_first_of(" \t");
  return line.data() + (blank == std::string_view::npos ? line.size() : blank + 1);
}

// One run of a macro buffer: where it stands, its loops, and the state
// that every way out puts back.
struct Run {
  Buffer* bp;
  Restore<const char*> position{execstr};  // directives point execstr into the run's text
  std::vector<WhileBlock> loops;           // every !while and !break with its !endwhile
  Line* lp = nullptr;                      // the line being run
  Line* next = nullptr;                    // the line run after it
  std::string text;                        // lp's text, copied: it cannot change under its command
  std::string label;                       // a !goto's label
  bool storing = false;                    // this run began store mode
  bool stepping = false;                   // the debugger is off for one line ("s")

  explicit Run(Buffer* b) : bp(b) {
    execlevel = 0;
    ++bp->nexec;
  }
  ~Run() {
    execlevel = 0;
    --bp->nexec;
    // Store mode does not outlive the run that began it.
    if (storing && mstore) {
      mstore = FALSE;
      bstore = nullptr;
    }
    if (stepping) macbug = TRUE;
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

// Pair every !while and !break with its !endwhile, and see that every !if
// has its !endif; false after the report.
bool scan(Buffer* bp, std::vector<WhileBlock>& loops) {
  try {
    std::vector<WhileBlock> open;
    long ifs = 0;  // !if lines not yet closed
    for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) {
      const std::string_view t = skipblanks(textof(lp));
      if (t.size() < 2) continue;
      if (t.starts_with("!if")) {
        ++ifs;
      } else if (t.starts_with("!endif")) {
        if (ifs > 0) --ifs;
      } else if (t.starts_with("!wh")) {
        open.push_back({lp, nullptr, WHILE_LOOP});
      } else if (t.starts_with("!br")) {
        if (open.empty()) {
          errormesg("%!BREAK outside of any !WHILE loop", bp, lp);
          return false;
        }
        open.push_back({lp, nullptr, WHILE_BREAK});
      } else if (t.starts_with("!endw")) {
        if (open.empty()) {
          errormesg("%!ENDWHILE with no preceding !WHILE", bp, lp);
          return false;
        }
        // A !break belongs to the innermost !while around it.
        for (;;) {
          WhileBlock w = open.back();
          open.pop_back();
          w.end = lp;
          loops.push_back(w);
          if (w.type == WHILE_LOOP) break;
        }
      }
    }
    if (!open.empty()) {
      errormesg("%!WHILE with no matching !ENDWHILE", bp, bp->header);
      return false;
    }
    // Without its !endif the rest of the buffer would be skipped unseen.
    if (ifs > 0) {
      errormesg("%!IF with no matching !ENDIF", bp, bp->header);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    errormesg("%Out of memory during while scan", bp, bp->header);
    return false;
  }
}

const WhileBlock* findloop(const std::vector<WhileBlock>& loops, const Line* begin, const Line* end,
                           int type) {
  for (const WhileBlock& w : loops)
    if ((!begin || w.begin == begin) && (!end || w.end == end) && (!type || w.type == type)) return &w;
  return nullptr;
}

// The first line, from the top, that is "*" + a text beginning with label.
Line* findlabel(Buffer* bp, std::string_view label) {
  for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) {
    const std::string_view t = textof(lp);
    if (!t.empty() && t[0] == '*' && t.substr(1).starts_with(label)) return lp;
  }
  return nullptr;
}

// The truth of a directive's argument, the next token of the line.
int condition(const Buffer* bp, const Line* lp, bool& value) {
  std::string arg;
  replyabort = FALSE;
  const int s = macarg(arg);
  if (s == TRUE) {
    value = ::stol(arg) != FALSE;
    return TRUE;
  }
  // A run stopped by the nesting limit has said so already.
  if (!toodeep()) errormesg("%Bad directive argument", bp, lp);
  return (s == ABORT || replyabort) ? ABORT : FALSE;
}

// A failing line: every window of this screen on the buffer, and the
// buffer's own point, go to its start.
void showfailure(Buffer* bp, Line* lp) {
  for (Window* wp = wheadp; wp; wp = wp->next)
    if (wp->buffer == bp) {
      wp->dotline = lp;
      wp->dotoff = 0;
      wp->flags |= WF_HARD;
    }
  bp->dotline = lp;
  bp->dotoff = 0;
}

// ---------------------------------------------------------------- the debugger

enum class Answer { RUN, STEP, ABORTED };

// The debugger asks at the keyboard, prompt and reply shown, whatever the
// run has set.
struct Asking {
  Restore<int> mode{clexec};
  Restore<int> shown{discmd};
  Restore<int> echoed{disinp};
  Asking() {
    clexec = FALSE;
    discmd = TRUE;
    disinp = TRUE;
  }
};

// A command line of the debugger's own, leaving $status as it was.
void aside(const std::string& line) {
  Restore<int> status(cmdstatus);
  (void)docmd(line.c_str());
}

// The key of "meta-prefix", or -1.
int metakey() {
  for (const KeyBinding& kb : keytab) {
    if (kb.kind == KB_NONE) break;
    if (kb.kind == KB_COMMAND && kb.command == meta) return kb.code;
  }
  return -1;
}

constexpr const char* DEBUGHELP = "(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop debug";

// Stop before a line: show it, and take keys until one says what to do.
Answer debugstop(const Buffer* bp, std::string_view line) {
  for (;;) {
    if (!track.empty()) aside(track);
    std::string text = "<<<";
    if (!track.empty()) text += "[=" + gtusr("track") + "]";
    text += bp->bname;
    text += ':';
    text += line;
    text += ">>>";
    // Shown as it is; the message line cuts it at its last column.
    forcetext(text.c_str());
    update(TRUE);
    for (bool again = true; again;) {
      again = false;
      const int c = getkey();
      if (c == abortc) return Answer::ABORTED;
      if (c == ' ') return Answer::RUN;
      if (c == metakey()) {
        macbug = FALSE;
        return Answer::RUN;
      }
      if (c & KF_MOUSE) {
        again = true;
        continue;
      }
      std::string reply;
      switch (c) {
        case 's':
          macbug = FALSE;
          return Answer::STEP;
        case 'e': {
          int s;
          {
            Asking asking;
            s = mlreply("Exp:", reply, NSTRING);
          }
          if (s == ABORT) break;
          aside("set %track " + reply);
          forcetext((" = [" + gtusr("track") + "]").c_str());
          update(TRUE);
          (void)getkey();
          break;
        }
        case 't': {
          Asking asking;
          if (mlreply("Exp: ", reply, NSTRING) != ABORT) track = "set %track " + reply;
          break;
        }
        case 'c': {
          int s;
          {
            Asking asking;
            s = mlreply(": ", reply, NSTRING);
          }
          if (s == TRUE) {
            execlevel = 0;
            (void)docmd(reply.c_str());
          }
          break;
        }
        case 'x': {
          Asking asking;
          Restore<int> status(cmdstatus);
          (void)namedcmd(FALSE, 1);
          break;
        }
        case '?':
          forcetext(DEBUGHELP);
          update(TRUE);
          again = true;
          break;
        default:
          term.beep();
          break;
      }
    }
  }
}

// A run that ends well; one that began store mode and never ended it is
// told so.
int endrun(Run& run) {
  if (!run.storing || !mstore) return TRUE;
  mstore = FALSE;
  bstore = nullptr;
  run.storing = false;
  errormesg("%Missing !endm", run.bp, run.bp->header);
  return FALSE;
}

// Find or make a macro buffer, empty it, and store the lines that follow
// into it.
int storeinto(const char* bname) {
  Buffer* bp = bfind(bname, TRUE, BF_INVISIBLE);
  if (!bp) return mlfail("Can not create macro");
  const int s = bclear(bp);
  if (s != TRUE) return s;
  mstore = TRUE;
  bstore = bp;
  return TRUE;
}

}  // namespace

void errormesg(std::string_view msg, const Buffer* bp, const Line* lp, std::string_view cause) {
  exec_error = TRUE;
  ++reports;
  long n = 1;
  for (const Line* p = lforw(bp->header); p != lp && p != bp->header; p = lforw(p)) ++n;
  Restore<int> shown(discmd);
  discmd = TRUE;
  const std::string text(msg);
  const std::string why = cause.empty() ? std::string() : ": " + std::string(cause);
  mlwrite("\n%s in < %s> at line %D%s", text.c_str(), bp->bname, n, why.c_str());
}

namespace {

// What a line leaves its run to do when it does not end it: go on with
// run.next. Any other value is the run's result.
constexpr int NEXTLINE = -1;

int loopfault(const Run& run) {
  errormesg("%Internal While loop error", run.bp, run.lp);
  return FALSE;
}

// Store mode: every line that gets here goes into the store buffer,
// directives and labels too.
int storeline(const Run& run, std::string_view line) {
  if (bstore->nexec > 0) {
    errormesg(EXECREFUSAL, run.bp, run.lp);
    mstore = FALSE;
    bstore = nullptr;
    return FALSE;
  }
  if (addline(bstore, line) != TRUE) {
    errormesg("Out of memory while storing macro", run.bp, run.lp);
    return FALSE;
  }
  return NEXTLINE;
}

// A command line; its failure ends the run, with the point on the line.
// The report ends with why, which it would otherwise cover: what the
// command said, or that it was refused a change to a buffer that runs (the
// insert's own failure follows that refusal); a run it started that failed
// gives its own report, less the line break that begins it.
int runcommand(Run& run, std::string_view line) {
  const MessageCatch said;
  const long refusals = execrefusals;
  const long reported = reports;
  const int status = docmd(line.data());
  if (mstore) run.storing = true;
  if (status == TRUE) return NEXTLINE;
  // The abort key and the nesting limit have said why already.
  if (interrupted() || toodeep()) return status;
  std::string cause = said.text();
  if (execrefusals != refusals && reports == reported) cause = EXECREFUSAL;
  if (cause.starts_with('\n')) cause.erase(0, 1);
  showfailure(run.bp, run.lp);
  errormesg("%Macro Failed", run.bp, run.lp, cause);
  return status;
}

// !goto: on after the first line that holds the label.
int rungoto(Run& run) {
  execstr = token(execstr, run.label);
  if (run.label.empty()) {
    errormesg("%Bad directive argument", run.bp, run.lp);
    return FALSE;
  }
  Line* target = findlabel(run.bp, run.label);
  if (!target) {
    errormesg("%No such label", run.bp, run.lp);
    return FALSE;
  }
  run.next = lforw(target);
  return NEXTLINE;
}

// A directive. execlevel counts the !if levels being skipped: only !if,
// !else, !endif and the loop ends are looked at while it is above 0.
int rundirective(Run& run, int dir, std::string_view line) {
  execstr = argsof(line);
  const WhileBlock* w = nullptr;
  bool value = false;
  int s = TRUE;
  switch (dir) {
    case D_IF:
      if (execlevel) ++execlevel;
      else if ((s = condition(run.bp, run.lp, value)) != TRUE) return s;
      else if (!value) ++execlevel;
      break;
    case D_ELSE:
      if (execlevel == 1) execlevel = 0;
      else if (execlevel == 0) execlevel = 1;
      break;
    case D_ENDIF:
      if (execlevel) --execlevel;
      break;
    case D_GOTO:
      return execlevel ? NEXTLINE : rungoto(run);
    case D_RETURN:
      return execlevel ? NEXTLINE : endrun(run);
    case D_WHILE:
      if (!execlevel) {
        if ((s = condition(run.bp, run.lp, value)) != TRUE) return s;
        if (value) break;
      }
      // Past the loop, its condition unread when skipping.
      if (!(w = findloop(run.loops, run.lp, nullptr, WHILE_LOOP))) return loopfault(run);
      run.next = lforw(w->end);
      break;
    case D_ENDWHILE:
      if (execlevel) {
        --execlevel;
        break;
      }
      if (!(w = findloop(run.loops, nullptr, run.lp, WHILE_LOOP))) return loopfault(run);
      run.next = w->begin;  // its condition is read again
      break;
    case D_BREAK:
      if (execlevel) break;
      if (!(w = findloop(run.loops, run.lp, nullptr, 0))) return loopfault(run);
      run.next = lforw(w->end);
      break;
    case D_FORCE:
      // Its status counts as TRUE, whatever it was.
      (void)docmd(execstr);
      break;
    default:
      break;
  }
  return NEXTLINE;
}

// The line run.lp: skipped, shown by the debugger, stored, or run.
int runline(Run& run) {
  try {
    run.text.assign(textof(run.lp));
  } catch (const std::bad_alloc&) {
    errormesg("%Out of Memory during macro execution", run.bp, run.lp);
    return FALSE;
  }
  const std::string_view line = skipblanks(run.text);
  run.next = lforw(run.lp);
  if (line.empty() || line[0] == ';') return NEXTLINE;
  if (macbug && !mstore && execlevel == 0) {
    const Answer a = debugstop(run.bp, line);
    if (a == Answer::ABORTED) {
      errormesg("[Macro aborted]", run.bp, run.lp);
      return FALSE;
    }
    if (a == Answer::STEP) run.stepping = true;
  }
  const int dir = line[0] == '!' ? directive(line) : -1;
  if (line[0] == '!' && dir < 0) {
    errormesg("%Unknown Directive", run.bp, run.lp);
    return FALSE;
  }
  if (dir == D_ENDM) {
    mstore = FALSE;
    bstore = nullptr;
    run.storing = false;
    return NEXTLINE;
  }
  if (mstore) return storeline(run, line);
  if (line[0] == '*') return NEXTLINE;  // a label: nothing to run
  return dir < 0 ? runcommand(run, line) : rundirective(run, dir, line);
}

}  // namespace

int dobuf(Buffer* bp) {
  Run run(bp);
  if (!scan(bp, run.loops)) return FALSE;
  thisflag = lastflag;
  for (run.lp = lforw(bp->header); run.lp != bp->header && !eexitflag; run.lp = run.next) {
    if (interrupted()) return ABORT;
    if (const int s = runline(run); s != NEXTLINE) return s;
    if (run.stepping) {
      macbug = TRUE;
      run.stepping = false;
    }
  }
  return endrun(run);
}

int dofile(const char* fname) {
  char bname[NBUFN];
  makename(bname, fname);
  unqname(bname);
  Buffer* bp = bfind(bname, TRUE, 0);
  if (!bp) return FALSE;
  bp->modes = MD_VIEW;
  bytecopy(bp->fname, fname, NFILEN - 1);
  int status;
  {
    // Only the text: a command file is run, not edited, so no read hook,
    // lock or journal of unsaved changes has a part in it, and nothing goes
    // through the current window, which shows another buffer.
    Restore<Buffer*> current(curbp);
    curbp = bp;
    status = readtext(fname);
  }
  if (status != FIO_EOF) return FALSE;
  bp->active = TRUE;
  status = dobuf(bp);
  if (status != TRUE) return status;
  if (bp->nwindows == 0) (void)zotbuf(bp);
  return TRUE;
}

// ---------------------------------------------------------------- commands

namespace {

// "[Macro 01]" to "[Macro 40]": the buffer of a numbered macro.
std::string macroname(int n) {
  char bname[NBUFN];
  std::snprintf(bname, sizeof bname, "[Macro %02d]", n);
  return bname;
}

}  // namespace

int storemac(int f, int n) {
  if (!f) return mlfail("No macro specified");
  if (n < 1 || n > NMACROS) return mlfail("Macro number out of range");
  return storeinto(macroname(n).c_str());
}

int storeproc(int f, int n) {
  if (f) return storemac(f, n);
  std::string name;
  const int s = mlreply("Procedure name: ", name, 30);
  if (s != TRUE) return s;
  // No buffer may be named "[]"; a command line gives "" when it runs out.
  if (name.empty()) return FALSE;
  const std::string bname = procname(name);
  if (bname.empty()) return mlfail("%%Buffer name too long");
  return storeinto(bname.c_str());
}

int execproc(int, int n) {
  std::string name;
  const int s = mlreply("Execute procedure: ", name, 32);
  if (s != TRUE) return s;
  Buffer* bp = procbuf(name);
  if (!bp) return mlfail("No such procedure");
  return runbuf(bp, n);
}

int execbuf(int, int n) {
  Buffer* bp = getcbuf("Execute buffer", curbp->bname, FALSE);
  if (!bp) return ABORT;
  return runbuf(bp, n);
}

int cbufn(int k, int n) {
  Buffer* bp = bfind(macroname(k).c_str(), FALSE, 0);
  if (!bp) return mlfail("Macro not defined");
  return runbuf(bp, n);
}

int execfile(int, int n) {
  if (restflag) return resterr();
  // One character beyond a file name, so that a longer one is refused.
  std::string name;
  int s = mlreply("File to execute: ", name, NFILEN + 1);
  if (s != TRUE) return s;
  if (name.size() >= static_cast<std::size_t>(NFILEN)) return mlfail("%%File name too long");
  std::string path = flook(name.c_str(), FL_HOME);
  if (path.empty() && name.find('.') == std::string::npos) {
    name += ".cmd";
    path = flook(name.c_str(), FL_HOME);
  }
  if (path.empty()) {
    if (!clexec) mlwrite("%%No such file as %s", name.c_str());
    return FALSE;
  }
  while (n-- > 0) {
    if (interrupted()) return ABORT;
    if ((s = dofile(path.c_str())) != TRUE) return s;
  }
  return TRUE;
}
