// Every command from a command line does what its key does: each case runs
// the command three ways in three fresh editors (its key, execute-named-
// command, and execute-command-line with the answers as arguments) and
// compares everything the user could see or get back afterwards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bind.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "marked.h"
#include "search.h"

namespace {

// Only the first five fields must be given; the rest fall back to their defaults. Rows are filled
// in by position, so one that sets a late field has to write out those before it: the mouse rows
// repeat the default text just to reach x and y. An empty key drops the BYKEY run, and the other
// two ways are still compared.
struct Row {
  const char* name;     // the command
  const char* key;      // its key, or "" when it has none
  // On a command line it becomes a number before the name. Because 0 stands for no count, a row
  // cannot ask for an explicit count of zero.
  int count;            // typed as ^U count before it; 0: none
  const char* answers;  // typed at its prompts (see press)
  const char* args;     // the same answers on a command line
  // Pressed after the command in every way, so it also serves to bring out an effect that is not
  // yet visible: the copy-region row yanks with ^Y to put the copied text into the buffer.
  const char* kbd = "";   // what it reads at the keyboard in every way it runs
  // Pressed once the text is loaded and before any count, mouse position or command. It builds the
  // state the command needs, such as the second window that delete-window removes.
  const char* prep = "";  // typed first, in every way
  const char* text = "one two three\nfour five\n\nsix seven|\neight";  // '|' is the point
  // A negative x means the row is not a mouse command, and y is then ignored. Column 0 is a valid
  // position.
  int x = -1, y = -1;   // a mouse command's position: its key is a mouse event there
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it, a failing case would print the raw bytes of the struct instead of the command's
// name.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Files in the directory each run works in.
void makefiles(const std::string& dir) {
  // The result is not looked at here: if the directory is missing, the chdir in runway fails and
  // reports it.
  mkdir(dir.c_str(), 0700);
  files::put(dir + "/f.txt", "alpha\nbeta\ngamma\n");
  files::put(dir + "/g.txt", "from g\n");
  // The execute-file and source rows run this one; the other two files are there for the rows that
  // visit, insert, read or append to them. A change to these contents affects all three ways
  // alike.
  files::put(dir + "/run.cmd", "2 forward-character\n");
}

// Puts names and contents into one string, so a file that a command created, changed or failed to
// write shows up in the comparison. A directory that cannot be opened gives an empty string.
std::string filesin(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    // Each name is copied into a std::string at once, because the entry readdir returns may be
    // overwritten by the next call.
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so without the sort two directories with equal files could give
  // different text.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += "file " + n + ":\n" + files::get(dir + "/" + n) + "\n";
  return out;
}

// count: the count typed before the command's key, whose echo ("Arg: n")
// stays on the message line when the command writes nothing.
std::string snapshot(Editor& ed, int count) {
  std::ostringstream out;
  // An editor that has ended is described by its exit status alone, and none of the state below is
  // read. ThreeWays accepts this form by its "exited " prefix.
  if (ed.finished()) {
    out << "exited " << ed.status() << "\n";
    return out.str();
  }
  // This is a copy, so blanking its last row below leaves the editor's own screen alone. With a
  // count of 3, a last row of exactly "Arg: 3" is blanked, while any other message there is kept
  // and compared.
  auto rows = ed.screen();
  if (count && rows.back() == "Arg: " + std::to_string(count)) rows.back().clear();
  for (const auto& r : rows) out << r << "\n";
  out << "cursor " << ed.cursor_row() << "," << ed.cursor_col() << "\n";
  // Walks the whole buffer list, not just what the windows show, so a change in a hidden buffer or
  // in the order of the list is also seen. For the encryption key it records only whether one is
  // set.
  for (Buffer* bp = bheadp; bp; bp = bp->next) {
    out << "buffer " << bp->bname << " flags " << bp->flags << " modes " << bp->modes << " file '"
        << bp->fname << "' windows " << bp->nwindows << " key " << (bp->key[0] != 0) << "\n";
    // Lists are shown on the screen; their text may hold the time.
    if (!(bp->flags & BF_INVISIBLE)) out << Editor::text(bp) << "\n";
  }
  out << "point " << ed.line() << "," << ed.offset() << " mark ";
  // A null markline[0] means no mark is set, and then nothing follows the word "mark". Line
  // pointers cannot be compared between processes, so the mark is written as a line number and an
  // offset.
  if (curwp->markline[0]) {
    long n = 1;
    // Lines count from 1: a mark on the first line stops the loop at once with n at 1, and one on
    // the third line stops it at 3. The list is a ring closed by the header, so the test for the
    // header ends the walk when the mark sits there, giving the number of lines plus one.
    for (Line* lp = lforw(curbp->header); lp != curwp->markline[0] && lp != curbp->header; lp = lforw(lp)) ++n;
    out << n << "," << curwp->markoff[0];
  }
  out << "\nscreens";
  // Each screen is written as its name and its number of windows, so a screen holding two windows
  // ends in "/2".
  for (Screen* sp = first_screen; sp; sp = sp->next) {
    int nw = 0;
    for (Window* wp = sp->winhead; wp; wp = wp->next) ++nw;
    out << " " << sp->name << "/" << nw;
  }
  // Gathers the killed text character by character without yanking it, so looking at it does not
  // change a buffer. kill_index goes out as well, which tells apart two ways that hold the same
  // text at different places in the ring.
  std::string kill;
  kill_each([&kill](int c) { kill += static_cast<char>(c); });
  out << "\nkill " << kill_index << " '" << kill << "'\n";
  // These globals belong to no buffer or window, so a command that changes only one of them, such
  // as set-fill-column, would otherwise be compared by little more than its message.
  out << "fillcol " << fillcol << " gmode " << gmode << " tab " << tabsize << " pat '" << pat
      << "' rpat '" << rpat << "' kbd " << kbdmode << "\n";
  // An empty result from check_positions leaves the line as "check " with nothing after it, and
  // ThreeWays searches for exactly that. Changing the wording here means changing it there.
  out << "check " << check_positions() << "\n";
  return out.str();
}

// The keys of one way of running the row.
std::string countkeys(int count) { return count ? "^U \"" + std::to_string(count) + " " : ""; }

// The mouse key of that name at column x, row y, as the driver hands it on.
void mousekey(Editor& ed, const char* key, int x, int y) {
  // stock is given a writable buffer, so the constant key name is copied first.
  std::string name(key);
  int code = stock(name.data());
  // The order matters: a 0, the upper part of the code, the column, the row, then the low byte. A
  // code of 0x1261 at column 4, row 1 goes in as 0, 0x12, 4, 1, 0x61.
  for (int item : {0, code >> 8, x, y, code & 0xff}) fake::push(item);
  ed.idle();
}

// Keys by name, separated by spaces; a word beginning with '"' is typed as
// the text after the quote.
void press(Editor& ed, const std::string& keys) {
  // Words are split at white space, so typed text cannot hold a space itself and needs the SPC
  // key: in "2 SPC "backward-character RET the 2, the space, the name and the return are four
  // steps. An empty string presses nothing, which lets rows leave fields blank.
  std::istringstream in(keys);
  std::string word;
  while (in >> word) {
    if (word[0] == '"') ed.type(word.substr(1));
    else ed.keys(word);
  }
}

// The line is typed as plain text and not split by press. A "^T" in a row's args therefore arrives
// as the two characters ^ and T, while the same "^T" in its answers is pressed as one key.
void typeline(Editor& ed, const std::string& line) {
  ed.keys("M-^X");
  ed.type(line + "\r");
}

// BYNAME goes through M-X and then answers the prompts; BYLINE gives name and answers together
// after M-^X.
enum Way { BYKEY, BYNAME, BYLINE };

// The order is fixed: directory, editor, text, prep, command, keyboard input, snapshot. Rows use
// relative file names, so the chdir has to come before any key is pressed. It changes the working
// directory and the editor's global state for the whole process, which is why it is called only
// from the child in inchild.
std::string runway(const Row& r, Way way, const std::string& dir) {
  makefiles(dir);
  // Every way could return this same text and compare equal, but it holds neither "check " nor
  // "exited ", so the last expectation in ThreeWays still fails.
  if (chdir(dir.c_str()) != 0) return "no directory";
  Editor ed;
  load_marked(r.text);
  press(ed, r.prep);
  // Elsewhere than at its mouse key, a mouse command finds its position in
  // the variables the key sets.
  if (r.x >= 0 && way != BYKEY) {
    // For the mouse-move row at 4,1 this runs "set $xpos 4" and then "set $ypos 1". It comes after
    // prep so that nothing typed there can disturb the position just before the command runs.
    typeline(ed, "set $xpos " + std::to_string(r.x));
    typeline(ed, "set $ypos " + std::to_string(r.y));
  }
  switch (way) {
    // The count is pressed on its own, since a mouse key is fed in by mousekey and not by press.
    // In both cases the answers follow at the prompts.
    case BYKEY:
      press(ed, countkeys(r.count));
      if (r.x >= 0) mousekey(ed, r.key, r.x, r.y);
      else press(ed, r.key);
      press(ed, r.answers);
      break;
    case BYNAME:
      // The count goes before M-X, not before the name, so a count of 2 is pressed as ^U, the
      // digit 2, then M-X. This relies on execute-named-command passing it on to the command it
      // runs, which is part of what is tested.
      press(ed, countkeys(r.count) + "M-X");
      ed.type(std::string(r.name) + "\r");
      press(ed, r.answers);
      break;
    case BYLINE: {
      // A count of 2 with insert-string and "hi" gives "2 insert-string hi". With no count and no
      // args the line is the bare name, without a space at either end.
      std::string line = r.count ? std::to_string(r.count) + " " : "";
      line += r.name;
      if (*r.args) line += std::string(" ") + r.args;
      typeline(ed, line);
      break;
    }
  }
  // Sent after all three ways, and not on the command line, because a command started from a line
  // may still read the keyboard: exit-orvane gets its "y" here.
  press(ed, r.kbd);
  // Only the key way passes its count, so the leftover echo is blanked there and the last row of
  // the other two is compared as it stands. The files are read back from disk, so what a command
  // saved counts as well as what it shows.
  return snapshot(ed, way == BYKEY ? r.count : 0) + filesin(dir);
}

// Run one way in a child process, so that every way starts from a fresh
// editor; the child hands back its snapshot through a pipe.
std::string inchild(const Row& r, Way way, const std::string& dir) {
  // The child writes to fds[1] and the parent reads from fds[0]; each closes the end it does not
  // use.
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string s = runway(r, way, dir);
    // write may take fewer bytes than asked, for a long snapshot above all, so the loop goes on
    // from where the last call stopped. An error ends it and the parent gets a shortened text.
    for (std::size_t at = 0; at < s.size();) {
      ssize_t n = write(fds[1], s.data() + at, s.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and does not flush stdio buffers copied from the parent, so
    // test output still pending at the fork is not printed twice.
    _exit(0);
  }
  // This must come before the read loop: read reports the end only when every write end is closed,
  // and with this one open the parent would wait forever.
  close(fds[1]);
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading to the end. The other way round, a snapshot larger than the pipe
  // can hold would block the child in write while the parent waited for it to exit. A child that
  // dies before writing leaves s empty, which differs from any finished snapshot.
  waitpid(pid, &status, 0);
  return s;
}

// Empty because the cases share nothing: all editor state lives and dies in the children.
class SameAsKeys : public ::testing::TestWithParam<Row> {};

TEST_P(SameAsKeys, ThreeWays) {
  const Row& r = GetParam();
  files::TempDir dir;
  // The forked children inherit this, so a command that starts the shell named in SHELL gets a
  // program that ends at once instead of one that waits for input.
  setenv("SHELL", "/bin/true", 1);
  // Each way has its own directory, since rows such as append-file and write-file change files and
  // would spoil the next run. The directory names differ, so a full path appearing in a snapshot
  // would make the ways unequal.
  std::string byname = inchild(r, BYNAME, dir / "byname");
  std::string byline = inchild(r, BYLINE, dir / "byline");
  EXPECT_EQ(byline, byname);
  // The command line run is the common side of both comparisons, so a failure in only one of them
  // points to the other way as the odd one out.
  if (*r.key) {
    std::string bykey = inchild(r, BYKEY, dir / "bykey");
    EXPECT_EQ(byline, bykey);
  }
  // The positions are sound, or the editor has ended.
  EXPECT_TRUE(byline.find("check \n") != std::string::npos || byline.starts_with("exited ")) << byline;
}

// A command may have several rows, as add-mode and set do. Take the set row with count 33: its key
// way presses ^U, 33, ^XA, then answers $fillcol and return; its name way presses ^U, 33, M-X,
// types "set" and gives the same answer; its line way types "33 set $fillcol". When adding a row,
// choose text and prep so that the command has a visible effect, or three ways that all do nothing
// would agree.
const Row rows[] = {
    {"abort-command", "^G", 0, "", ""},
    {"add-global-mode", "M-M", 0, "\"wrap RET", "wrap"},
    {"add-mode", "^XM", 0, "\"exact RET", "exact"},
    {"add-mode", "^XM", 0, "\"Red RET", "Red"},  // a colour
    {"apropos", "M-A", 0, "\"window RET", "window", "^L"},
    {"append-file", "^X^A", 0, "\"g.txt RET", "g.txt"},
    {"backward-character", "^B", 3, "", ""},
    {"begin-macro", "^X(", 0, "", "", "\"ab ^X) ^XE"},
    {"beginning-of-file", "M-<", 0, "", ""},
    {"beginning-of-line", "^A", 0, "", ""},
    {"bind-to-key", "M-K", 0, "\"next-word RET ^T", "next-word ^T", "^T"},
    {"buffer-position", "^X=", 0, "", ""},
    {"case-region-lower", "^X^L", 0, "", "", "", "^P M-. ^N", "ONE TWO\nTHREE|"},
    {"case-region-upper", "^X^U", 0, "", "", "", "M-< M-."},
    {"case-word-capitalize", "M-C", 2, "", "", "", "M-<"},
    {"case-word-lower", "M-L", 0, "", "", "", "", "|ABC DEF"},
    {"case-word-upper", "M-U", 0, "", "", "", "M-<"},
    {"change-file-name", "^XN", 0, "\"h.txt RET", "h.txt"},
    {"change-screen-column", "", 5, "", "", "", "^U \"60 M-X \"change-screen-width RET"},
    {"change-screen-row", "", 2, "", "", "", "^U \"20 M-X \"change-screen-size RET"},
    {"change-screen-size", "", 20, "", ""},
    {"change-screen-width", "", 60, "", ""},
    {"clear-and-redraw", "^L", 0, "", ""},
    {"clear-message-line", "", 0, "", "", "", "^X="},
    {"copy-region", "M-W", 0, "", "", "^Y", "M-< M-. ^N"},
    {"count-words", "M-^C", 0, "", "", "", "M-< M-."},
    {"ctlx-prefix", "^X", 0, "", "", "="},
    {"cycle-ring", "^XY", 0, "", "", "^Y", "M-< ^K ^F ^K"},
    {"cycle-screens", "A-C", 0, "", "", "", "A-F \"work RET"},
    {"delete-blank-lines", "^X^O", 0, "", "", "", "^P"},
    {"delete-buffer", "^XK", 0, "\"main RET", "main", "", "^XB \"other RET"},
    {"delete-global-mode", "M-^M", 0, "\"wrap RET", "wrap", "", "M-M \"wrap RET"},
    {"delete-kill-ring", "M-^Y", 0, "", "", "^Y", "^K"},
    {"delete-mode", "^X^M", 0, "\"exact RET", "exact", "", "^XM \"exact RET"},
    {"delete-next-character", "^D", 2, "", "", "", "^A"},
    {"delete-next-word", "M-D", 0, "", "", "", "^A"},
    {"delete-other-windows", "^X1", 0, "", "", "", "^X2"},
    {"delete-previous-character", "^H", 2, "", ""},
    {"delete-previous-word", "M-^H", 0, "", ""},
    {"delete-screen", "A-D", 0, "\"work RET", "work", "", "A-F \"work RET A-F \"MAIN RET"},
    {"delete-window", "^X0", 0, "", "", "", "^X2"},
    {"describe-bindings", "", 0, "", "", "^L"},
    {"describe-functions", "", 0, "", "", "^L"},
    {"describe-key", "^X?", 0, "^X^F", "^X^F"},
    {"describe-variables", "", 0, "", ""},
    {"detab-region", "^X^D", 0, "", "", "", "M-< M-. ^N", "\ta\tb\n\tc|"},
    {"display", "^XG", 0, "\"$fillcol RET", "$fillcol"},
    {"end-macro", "^X)", 0, "", "", "^XE", "^X( \"xy"},
    {"end-of-file", "M->", 0, "", ""},
    {"end-of-line", "^E", 0, "", "", "", "^A"},
    {"end-of-word", "", 0, "", "", "", "^A"},
    {"entab-region", "^X^E", 0, "", "", "", "M-< M-. ^N", "        a\n        b|"},
    {"exchange-point-and-mark", "^X^X", 0, "", "", "", "M-. M-<"},
    {"execute-command-line", "M-^X", 0, "\"2 SPC \"backward-character RET",
     "\"2 backward-character\""},
    {"execute-buffer", "", 2, "\"b RET", "b", "", "^XB \"b RET \"backward-character ^XB \"main RET"},
    {"execute-file", "M-^S", 0, "\"run RET", "run"},
    {"execute-macro", "^XE", 2, "", "", "", "^X( \"z ^X)"},
    {"execute-macro-1", "S-FN1", 2, "", "", "", "^XB \"[Macro ^Q SPC \"01] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-2", "S-FN2", 2, "", "", "", "^XB \"[Macro ^Q SPC \"02] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-3", "S-FN3", 2, "", "", "", "^XB \"[Macro ^Q SPC \"03] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-4", "S-FN4", 2, "", "", "", "^XB \"[Macro ^Q SPC \"04] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-5", "S-FN5", 2, "", "", "", "^XB \"[Macro ^Q SPC \"05] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-6", "S-FN6", 2, "", "", "", "^XB \"[Macro ^Q SPC \"06] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-7", "S-FN7", 2, "", "", "", "^XB \"[Macro ^Q SPC \"07] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-8", "S-FN8", 2, "", "", "", "^XB \"[Macro ^Q SPC \"08] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-9", "S-FN9", 2, "", "", "", "^XB \"[Macro ^Q SPC \"09] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-10", "S-FN0", 2, "", "", "", "^XB \"[Macro ^Q SPC \"10] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-11", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"11] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-12", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"12] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-13", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"13] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-14", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"14] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-15", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"15] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-16", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"16] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-17", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"17] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-18", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"18] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-19", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"19] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-20", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"20] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-21", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"21] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-22", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"22] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-23", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"23] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-24", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"24] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-25", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"25] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-26", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"26] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-27", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"27] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-28", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"28] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-29", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"29] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-30", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"30] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-31", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"31] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-32", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"32] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-33", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"33] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-34", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"34] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-35", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"35] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-36", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"36] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-37", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"37] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-38", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"38] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-39", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"39] RET \"backward-character ^XB \"main RET"},
    {"execute-macro-40", "", 2, "", "", "", "^XB \"[Macro ^Q SPC \"40] RET \"backward-character ^XB \"main RET"},
    {"execute-named-command", "M-X", 0, "\"backward-character RET",
     "backward-character"},
    {"execute-procedure", "M-^E", 2, "\"p RET", "p", "", "^XB \"[p] RET \"backward-character ^XB \"main RET"},
    {"execute-program", "^X$", 0, "\"true RET", "true", "^L"},
    {"exit-orvane", "^X^C", 3, "", ""},
    {"exit-orvane", "^X^C", 0, "", "", "y", "x"},  // asks, at the keyboard, about the change
    {"filter-buffer", "^X#", 0, "\"tr SPC \"a-z SPC \"A-Z RET", "\"tr a-z A-Z\""},
    {"fill-paragraph", "M-Q", 0, "", "", "", "^U \"12 ^XF", "a b c d e f g h i j k l m n|"},
    {"find-file", "^X^F", 0, "\"f.txt RET", "f.txt"},
    {"find-screen", "A-F", 0, "\"work RET", "work"},
    {"forward-character", "^F", 0, "", "", "", "^A"},
    {"goto-line", "M-G", 0, "\"2 RET", "2"},
    {"goto-matching-fence", "M-^F", 0, "", "", "", "", "(a [b] c|)"},
    {"goto-mark", "M-^G", 0, "", "", "", "M-. M-<"},
    {"grow-window", "^X^", 2, "", "", "", "^X2"},
    {"handle-tab", "^I", 0, "", ""},
    {"help", "M-?", 0, "", ""},
    {"hunt-backward", "A-R", 0, "", "", "", "^S \"o ESC M->"},
    {"hunt-forward", "A-S", 0, "", "", "", "^S \"e ESC M-<"},
    {"i-shell", "^XC", 0, "", "", "^L"},
    {"incremental-search", "^XS", 0, "", "", "\"tw ESC", "M-<"},
    {"indent-region", "M-)", 0, "", "", "", "M-< M-. ^N"},
    {"insert-file", "^X^I", 0, "\"g.txt RET", "g.txt"},
    {"insert-space", "^C", 2, "", ""},
    {"insert-string", "", 2, "\"hi ESC", "hi"},
    {"kill-paragraph", "M-^W", 0, "", "", "^Y ^Y", "M-<"},
    {"kill-region", "^W", 0, "", "", "", "M-< M-. ^N ^F"},
    {"kill-to-end-of-line", "^K", 2, "", "", "", "M-<"},
    {"list-buffers", "^X^B", 0, "", "", "", "^XB \"other RET"},
    {"list-screens", "A-B", 0, "", "", "", "A-F \"work RET"},
    {"macro-to-key", "^X^K", 0, "\"p RET FN9", "p FN9", "", "^XB \"[p] RET ^XB \"main RET"},
    {"meta-prefix", "^[", 0, "", "", "f", "^A"},
    {"mouse-move", "MSm", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 4, 1},
    {"mouse-move-down", "MSa", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 2, 1},
    {"mouse-move-up", "MSb", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 6, 3},
    {"mouse-region-down", "MSe", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 3, 0},
    {"mouse-region-up", "MSf", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 5, 1},
    {"mouse-resize-screen", "MS1", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 60, 20},
    {"mouse-wheel-down", "MSi", 0, "", "", "", "", "one two three\nfour five\n\nsix seven|\neight", 2, 2},
    {"mouse-wheel-up", "MSg", 0, "", "", "", "^V", "one two three\nfour five\n\nsix seven|\neight", 2, 2},
    {"move-window-down", "^X^N", 0, "", "", "", "^X2"},
    {"move-window-up", "^X^P", 0, "", "", "", "^X2 M->"},
    {"name-buffer", "M-^N", 0, "\"fresh RET", "fresh"},
    {"narrow-to-region", "^X<", 0, "", "", "", "M-< ^N M-. ^N"},
    {"newline", "^M", 2, "", ""},
    {"newline-and-indent", "^J", 0, "", "", "", "", "  indented|"},
    {"next-buffer", "^XX", 0, "", "", "", "^XB \"other RET"},
    {"next-line", "^N", 0, "", "", "", "M-<"},
    {"next-page", "^V", 0, "", ""},
    {"next-paragraph", "M-N", 0, "", "", "", "M-<"},
    {"next-window", "^XO", 0, "", "", "", "^X2"},
    {"next-word", "M-F", 0, "", "", "", "M-<"},
    {"nop", "", 0, "", ""},
    {"open-line", "^O", 0, "", ""},
    {"overwrite-string", "", 0, "\"XY ESC", "XY", "", "^A"},
    {"pop-buffer", "", 0, "\"other RET", "other", "", "^XB \"other RET \"text ^XB \"main RET"},
    {"previous-line", "^P", 0, "", ""},
    {"previous-page", "^Z", 0, "", ""},
    {"previous-paragraph", "M-P", 0, "", ""},
    {"previous-window", "^XP", 0, "", "", "", "^X2"},
    {"previous-word", "M-B", 0, "", ""},
    {"pipe-command", "^X@", 0, "\"echo SPC \"hi RET", "\"echo hi\"", "^L"},
    {"print", "", 0, "\"hello RET", "hello"},
    {"query-replace-string", "M-^R", 0, "\"e ESC \"E ESC", "e E", "\"yn!", "M-<"},
    {"quick-exit", "M-Z", 0, "", "", "", "^X^F \"f.txt RET \"x"},
    {"quote-character", "^Q", 0, "", "", "^A"},
    {"read-file", "^X^R", 0, "\"g.txt RET", "g.txt"},
    {"redo", "M-_", 0, "", "", "", "\"abc ^_"},
    {"redraw-display", "M-^L", 0, "", ""},
    {"remove-mark", "^X SPC", 0, "", "", "", "M-."},
    {"rename-screen", "A-N", 0, "\"new RET", "new"},
    {"replace-string", "M-R", 0, "\"e ESC \"E ESC", "e E", "", "M-<"},
    {"resize-window", "^XW", 5, "", "", "", "^X2"},
    {"reverse-incremental-search", "^XR", 0, "", "", "\"o ESC"},
    {"restore-window", "", 0, "", "", "", "^X2 M-X \"save-window RET ^XO"},
    {"run", "", 0, "\"p RET", "p", "", "^XB \"[p] RET \"2 SPC \"backward-character ^XB \"main RET"},
    {"save-file", "^X^S", 0, "", "", "", "^X^F \"f.txt RET \"x"},
    {"save-window", "", 0, "", "", "^XO", "^X2"},
    {"scroll-next-down", "M-^V", 0, "", "", "", "^X2"},
    {"scroll-next-up", "M-^Z", 0, "", "", "", "^X2 ^XO M-> ^XO"},
    {"search-forward", "^S", 0, "\"e ESC", "e", "", "M-<"},
    {"search-reverse", "^R", 0, "\"o ESC", "o"},
    {"select-buffer", "^XB", 0, "\"other RET", "other"},
    {"set", "^XA", 0, "\"$fillcol RET \"50 RET", "$fillcol 50"},
    {"set", "^XA", 33, "\"$fillcol RET", "$fillcol"},  // the count is the value
    {"set-encryption-key", "M-E", 0, "\"secret RET", "secret"},
    {"set-fill-column", "^XF", 40, "", ""},
    {"set-mark", "M-.", 0, "", ""},
    {"shell-command", "^X!", 0, "\"echo SPC \"hi RET", "\"echo hi\"", "^L"},
    {"show-files", "", 0, "\". RET", "."},
    {"shrink-window", "^X^Z", 0, "", "", "", "^X2"},
    {"source", "", 0, "\"run.cmd RET", "run.cmd"},
    {"split-current-window", "^X2", 0, "", ""},
    {"store-macro", "", 3, "", ""},
    {"store-procedure", "", 0, "\"q RET", "q"},
    {"suspend-orvane", "", 0, "", ""},
    {"transpose-characters", "^T", 0, "", ""},
    {"trim-region", "^X^T", 0, "", "", "", "M-< M-. ^N", "a  \nb \t|"},
    {"undent-region", "M-(", 0, "", "", "", "M-< M-. ^N", "\ta\n\tb|"},
    {"universal-argument", "", 0, "", "", "x"},  // alone, as a command, it does nothing
    {"undo", "^_", 0, "", "", "", "\"abc"},
    {"unbind-key", "M-^K", 0, "^A", "^A", "^A"},
    {"unmark-buffer", "M-~", 0, "", "", "", "x"},
    {"update-screen", "", 0, "", ""},
    {"view-file", "^X^V", 0, "\"f.txt RET", "f.txt"},
    {"widen-from-region", "^X>", 0, "", "", "", "M-< ^N M-. ^N ^X<"},
    {"wrap-word", "", 0, "", "", "", "", "a long line of words that goes well past the fill column of 72 characters|"},
    {"write-file", "^X^W", 0, "\"new.txt RET", "new.txt"},
    {"write-message", "", 0, "\"50% SPC \"done RET", "\"50% done\""},
    {"yank", "^Y", 3, "", "", "", "M-< ^K"},
    {"yank-pop", "M-Y", 0, "", "", "", "M-< ^K ^F ^K ^Y"},
};

// GoogleTest copies the rows, but their strings are pointers to literals, which last for the whole
// program.
INSTANTIATE_TEST_SUITE_P(Commands, SameAsKeys, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& p) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. The dashes are therefore replaced, and the zero-based index
                           // tells repeated commands apart: the two add-mode rows become
                           // add_mode_2 and add_mode_3.
                           std::string n = p.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n + "_" + std::to_string(p.index);
                         });

// Every command of the name table has a row.
TEST(SameAsKeys, EveryCommandHasARow) {
  // Goes from the name table to the rows and not back, so a newly added command fails here until
  // it gets a row, while a row whose name is not in the table goes unnoticed by this test.
  for (int i = 0; i < numfunc; ++i) {
    // The name is made a std::string so that the characters are compared and not the pointers.
    bool found = std::any_of(std::begin(rows), std::end(rows),
                             [&](const Row& r) { return std::string(r.name) == namval(i); });
    // An EXPECT and not an ASSERT, so one run lists every command that lacks a row.
    EXPECT_TRUE(found) << namval(i);
  }
}

}  // namespace
