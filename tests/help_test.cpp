// The binding list and apropos, the search for the editor's own files, the
// help command, and the help file itself: every key it names is bound as
// it says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bind.h"
#include "buffer.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "eval.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "help.h"
#include "main.h"
#include "unix.h"

namespace {

using files::put;
using files::TempDir;

std::vector<std::string> lines_of(const Buffer* bp) {
  std::vector<std::string> out;
  for (const Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp))
    out.emplace_back(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp)));
  return out;
}

std::vector<std::string> binding_list() {
  const Buffer* bp = bfind("Binding list", FALSE, 0);
  return bp ? lines_of(bp) : std::vector<std::string>{};
}

// The command name padded to 25 columns, then the key name.
std::string row(const std::string& name, const std::string& key) {
  std::string r = name;
  if (r.size() < 25) r.resize(25, ' ');
  return r + key;
}

std::size_t find_row(const std::vector<std::string>& rows, const std::string& r) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == r) return i;
  return std::string::npos;
}

// ---------------------------------------------------------------- lists

TEST(BindingList, DefaultTable) {
  Editor ed;
  bindkey("FN1", desbind);
  ed.keys("FN1");
  const auto rows = binding_list();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], row("abort-command", "^G"));
  // A command's second key is on the next line, under the first.
  const std::size_t mark = find_row(rows, row("set-mark", "M- "));
  ASSERT_NE(mark, std::string::npos);
  EXPECT_EQ(rows[mark + 1], row("", "M-."));
  const std::size_t fwd = find_row(rows, row("search-forward", "^S"));
  ASSERT_NE(fwd, std::string::npos);
  EXPECT_EQ(rows[fwd + 1], row("", "^\\"));
  // A name longer than the column is not padded; a command without a key
  // stands alone.
  EXPECT_NE(find_row(rows, "reverse-incremental-search^XR"), std::string::npos);
  EXPECT_NE(find_row(rows, "nop"), std::string::npos);
  EXPECT_NE(find_row(rows, "describe-bindings        FN1"), std::string::npos);
  // Every command name starts a row, in table order; then the empty row and
  // the bracketed buffers.
  std::size_t at = 0;
  for (int i = 0; i < numfunc; ++i) {
    while (at < rows.size() && rows[at].rfind(namval(i), 0) != 0) ++at;
    ASSERT_LT(at, rows.size()) << namval(i);
  }
  const std::size_t gap = find_row(rows, "");
  ASSERT_NE(gap, std::string::npos);
  EXPECT_GT(gap, at);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + gap + 1, rows.end()),
            (std::vector<std::string>{"[Buffers]", "[Screens]"}));
  // The list pops up over the screen until the next key.
  EXPECT_EQ(ed.row(0), rows[0]);
  ed.keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(BindingList, NewBindingsShowAtOnce) {
  Editor ed;
  bindkey("FN1", desbind);
  ASSERT_NE(bfind("[p]", TRUE, 0), nullptr);
  ed.keys("M-K").type("nop\r").keys("FN9");
  ed.keys("M-K").type("nop\r").keys("FN8");
  ed.keys("^X ^K").type("p\r").keys("FN7");
  ed.keys("M-^K ^A");
  ed.keys("FN1");
  const auto rows = binding_list();
  const std::size_t nop = find_row(rows, row("nop", "FN9"));
  ASSERT_NE(nop, std::string::npos);
  EXPECT_EQ(rows[nop + 1], row("", "FN8"));
  EXPECT_NE(find_row(rows, "beginning-of-line"), std::string::npos);
  EXPECT_EQ(find_row(rows, row("beginning-of-line", "^A")), std::string::npos);
  EXPECT_EQ(rows.back(), row("[p]", "FN7"));
}

TEST(FunctionList, EveryFunctionThenAnEmptyLine) {
  Editor ed;
  bindkey("FN1", desfunc);
  ed.keys("FN1");
  const Buffer* bp = bfind("Function list", FALSE, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_TRUE(bp->flags & BF_INVISIBLE);
  const auto rows = lines_of(bp);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(nfuncs) + 1);
  for (int i = 0; i < nfuncs; ++i) EXPECT_EQ(rows[i], std::string("&") + funval(i));
  EXPECT_EQ(rows.back(), "");
  EXPECT_EQ(ed.row(0), rows[0]);  // popped up
  // Built afresh each time, not added to.
  ed.keys("^G FN1");
  EXPECT_EQ(lines_of(bp).size(), rows.size());
}

TEST(Apropos, CommandsAndBuffersContainingTheText) {
  Editor ed;
  ASSERT_NE(bfind("[window list]", TRUE, 0), nullptr);
  ed.keys("M-A").type("window\r");
  const std::vector<std::string> want = {
      row("delete-other-windows", "^X1"),  row("delete-window", "^X0"),
      row("grow-window", "^X^"),           row("", "^XZ"),
      row("move-window-down", "^X^N"),     row("move-window-up", "^X^P"),
      row("next-window", "^XO"),           row("previous-window", "^XP"),
      row("resize-window", "^XW"),         "restore-window",
      "save-window",                       row("shrink-window", "^X^Z"),
      row("split-current-window", "^X2"),  "",
      "[window list]",
  };
  EXPECT_EQ(binding_list(), want);
  ed.keys("^G");
  // Case counts; an empty reply builds nothing.
  ed.keys("M-A").type("Window\r");
  EXPECT_EQ(binding_list(), std::vector<std::string>{""});
  ed.keys("^G M-A RET");
  EXPECT_EQ(binding_list(), std::vector<std::string>{""});
}

TEST(Apropos, Strinc) {
  struct Case {
    const char* text;
    const char* part;
    bool in;
  };
  const Case cases[] = {
      {"next-window", "window", true}, {"next-window", "next-window", true},
      {"next-window", "Window", false}, {"next-window", "next-window-", false},
      {"a", "", true},                  {"", "", false},
      {"", "a", false},                 {"aab", "ab", true},
  };
  for (const Case& c : cases) EXPECT_EQ(strinc(c.text, c.part), c.in) << c.text << " / " << c.part;
}

// ---------------------------------------------------------------- flook

// A tree of directories for the file search, and the environment pointing
// into it; the current directory is "here".
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"here", "home", "home/.config", "home/.config/orvane", "xdg", "xdg/orvane",
                          "p1", "p2"})
      mkdir((tmp / d).c_str(), 0755);
    ASSERT_EQ(chdir((tmp / "here").c_str()), 0);
    setenv("HOME", (tmp / "home").c_str(), 1);
    setenv("PATH", ("::.:" + (tmp / "p1") + ":" + (tmp / "p2") + "/").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    vtinit_once();
  }
  static void vtinit_once() {
    fake::install();
    vtinit();
  }
  // A file in one of the tree's directories ("" for the current one).
  std::string file(const std::string& dir, const std::string& name, mode_t mode = 0644) {
    std::string p = (dir.empty() ? tmp / "here" : tmp / dir) + "/" + name;
    put(p, "x");
    chmod(p.c_str(), mode);
    return p;
  }
  TempDir tmp;
};

TEST_F(Search, UserFilesInThePartsOrder) {
  // Each row adds a file; the search then finds the newest place first.
  EXPECT_EQ(flook("f", FL_HOME), "");
  const std::string p2 = file("p2", "f");
  EXPECT_EQ(flook("f", FL_HOME), p2);
  const std::string p1 = file("p1", "f");
  EXPECT_EQ(flook("f", FL_HOME), p1);
  file("", "f");
  EXPECT_EQ(flook("f", FL_HOME), "f");
  const std::string home = file("home", "f");
  EXPECT_EQ(flook("f", FL_HOME), home);
  EXPECT_EQ(flook("f", 0), "f");  // without the home directory
  // A name with a directory part is tried as it is, and only so.
  EXPECT_EQ(flook("sub/f", FL_HOME), "");
  mkdir("sub", 0755);
  file("here/sub", "f");
  EXPECT_EQ(flook("sub/f", FL_HOME), "sub/f");
  EXPECT_EQ(flook("a:f", FL_HOME), "");
  EXPECT_EQ(flook("", FL_HOME), "");
}

TEST_F(Search, DirectoriesArePassedOver) {
  mkdir("d", 0755);
  const std::string p1 = file("p1", "d");
  EXPECT_EQ(flook("d", 0), p1);
  EXPECT_EQ(flook("./d", 0), "");
}

// Another user's start-up file is theirs to change: refused, as one that
// others may write is. Root's own are the system's, and are run.
TEST_F(Search, StartupFilesOfOtherUsersAreRefused) {
  if (!files::root()) GTEST_SKIP() << "only root can give a file to another user";
  const std::string home = file("home", ".orvanerc");
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), "");
  EXPECT_EQ(std::string(lastmesg), "%Not running " + home + ": others may write it");
  ASSERT_EQ(chown(home.c_str(), 0, 0), 0);
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), home);
}

TEST_F(Search, StartupFilesNeverFromHereOrPath) {
  file("", ".orvanerc");
  file("p1", ".orvanerc");
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), "");
  const std::string conf = file("home/.config/orvane", ".orvanerc");
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), conf);
  const std::string home = file("home", ".orvanerc");
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), home);
  // Named with a '/', it is taken as written; ':' is part of a name.
  EXPECT_EQ(flook("./.orvanerc", FL_STARTUP), "./.orvanerc");
  EXPECT_EQ(flook("a:b", FL_STARTUP), "");
}

TEST_F(Search, StartupConfigDirectory) {
  const std::string xdg = file("xdg/orvane", "init.cmd");
  file("home/.config/orvane", "init.cmd");
  setenv("XDG_CONFIG_HOME", (tmp / "xdg").c_str(), 1);
  EXPECT_EQ(flook("init.cmd", FL_STARTUP), xdg);
  // A relative one, or a relative home, would be the current directory.
  setenv("XDG_CONFIG_HOME", "xdg", 1);
  mkdir("xdg", 0755);
  mkdir("xdg/orvane", 0755);
  file("here/xdg/orvane", "x.cmd");
  EXPECT_EQ(flook("x.cmd", FL_STARTUP), "");
  setenv("HOME", ".", 1);
  file("", "y.cmd");
  EXPECT_EQ(flook("y.cmd", FL_STARTUP), "");
  EXPECT_EQ(flook("y.cmd", FL_HOME), "./y.cmd");  // the user's own search takes it
}

TEST_F(Search, UnsafeStartupFilesAreRefused) {
  const std::string home = file("home", ".orvanerc", 0602);
  file("home/.config/orvane", ".orvanerc");
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), "");
  EXPECT_EQ(std::string(lastmesg), "%Not running " + home + ": others may write it");
  chmod(home.c_str(), 0644);
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), home);
  unlink(home.c_str());
  mkdir(home.c_str(), 0755);
  EXPECT_EQ(flook(".orvanerc", FL_STARTUP), "");
  EXPECT_EQ(std::string(lastmesg), "%Not running " + home + ": not a regular file");
  // The user's own search passes over what it cannot read.
  EXPECT_EQ(flook(".orvanerc", FL_HOME), "");
}

TEST(SearchSafety, WritableByOthers) {
  const uid_t me = getuid();
  const gid_t mine = getgid();
  EXPECT_TRUE(othwritable(me, mine, 0602));
  EXPECT_FALSE(othwritable(me, mine, 0644));
  EXPECT_FALSE(othwritable(me, mine, 0600));
  EXPECT_TRUE(othwritable(me, mine + 12345, 0620));  // a group that is not the owner's
}

TEST_F(Search, LongEnvironmentValues) {
  const std::string longdir(20000, 'd');
  setenv("HOME", ("/" + longdir).c_str(), 1);
  setenv("PATH", (longdir + ":" + longdir + "/" + longdir).c_str(), 1);
  setenv("XDG_CONFIG_HOME", ("/" + longdir).c_str(), 1);
  EXPECT_EQ(flook("f", FL_HOME), "");
  EXPECT_EQ(flook("f", FL_STARTUP), "");
}

// ---------------------------------------------------------------- help

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    setenv("PATH", "", 1);
  }
  TempDir tmp;
};

TEST_F(Help, NotOnline) {
  if (access(ORVANE_DATADIR "orvane.hlp", F_OK) == 0) GTEST_SKIP() << "a help file is installed";
  Editor ed;
  ed.keys("M-?");
  EXPECT_EQ(ed.msg(), "[Help file is not online]");
  int windows = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) ++windows;
  EXPECT_EQ(windows, 1);
}

TEST_F(Help, ShownInAWindowOfItsOwnAndReused) {
  put("orvane.hlp", "Help text\nline two");
  Editor ed;
  ed.set_text("my text");
  ed.keys("M-?");
  EXPECT_STREQ(curbp->bname, "orvane.hlp");
  EXPECT_EQ(ed.text(), "Help text\nline two");
  EXPECT_TRUE(curbp->modes & MD_VIEW);
  EXPECT_TRUE(curbp->flags & BF_INVISIBLE);
  ASSERT_NE(wheadp->next, nullptr);
  EXPECT_EQ(ed.row(0), "Help text");  // the upper window
  EXPECT_NE(ed.screen()[10].find("orvane.hlp"), std::string::npos);  // its mode line
  EXPECT_EQ(ed.row(11), "my text");
  // The buffer is kept: a second help shows it again, not the file anew.
  put("orvane.hlp", "changed");
  ed.keys("^X O M-?");
  EXPECT_STREQ(curbp->bname, "orvane.hlp");
  EXPECT_EQ(ed.text(), "Help text\nline two");
  int windows = 0;
  for (Window* wp = wheadp; wp; wp = wp->next) ++windows;
  EXPECT_EQ(windows, 3);
  // It cannot be changed, and next-buffer passes over it.
  ed.keys("x");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
}

// ---------------------------------------------------------------- the help file

std::string helpfile() {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/share/orvane/orvane.hlp");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A word of the help file names a key when it starts with a key prefix or
// a caret; it must then be exactly a key name, bound. In the key table
// (lines of a key, blanks, a command name), the key runs that command.
TEST(HelpFile, EveryKeyItNamesIsBoundAsItSays) {
  initchars();
  const std::string text = helpfile();
  ASSERT_FALSE(text.empty()) << "no help file in share/orvane";
  std::istringstream in(text);
  int keys = 0;
  int rows = 0;
  int lineno = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    SCOPED_TRACE("line " + std::to_string(lineno) + ": " + line);
    std::istringstream words(line);
    std::vector<std::string> ws;
    for (std::string w; words >> w;) ws.push_back(w);
    for (std::size_t i = 0; i < ws.size(); ++i) {
      std::string w = ws[i];
      const bool keyish = w[0] == '^' || w.rfind("M-", 0) == 0 || w.rfind("A-", 0) == 0 ||
                          w.rfind("S-FN", 0) == 0 || (w.rfind("FN", 0) == 0 && w.size() > 2);
      if (!keyish) continue;
      std::string k = w;
      const int code = keycode(k.data());
      ASSERT_GE(code, 0) << w;
      char back[NKEYNAME];
      EXPECT_EQ(std::string(cmdstr(code, back)), w) << "not written as a key name";
      const char* runs = getfname(getbind(code));
      EXPECT_NE(runs, nullptr) << w << " is not bound";
      ++keys;
      // A table row: the key first, its command next.
      if (i == 0 && ws.size() >= 2 && line.rfind("  ", 0) == 0 && fncmatch(ws[1].c_str())) {
        EXPECT_STREQ(runs, ws[1].c_str()) << w;
        ++rows;
      }
    }
  }
  EXPECT_GT(keys, 0);
  EXPECT_GT(rows, 0);
}

}  // namespace
