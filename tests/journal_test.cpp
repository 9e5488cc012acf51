// The journal of unsaved changes: its records read back whole or not at
// all, what the editor writes replays to its text, and recovery on opening
// a file offers, replays, keeps aside or refuses as the file's state says.
#include "journal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>

#include "buffer.h"
#include "editor.h"
#include "fake_term.h"
#include "file.h"
#include "files_fixture.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "old_journal.h"
#include "records_fixture.h"
#include "undo.h"
#include "unprivileged.h"

namespace {

using files::get;
using files::put;

using records::change;
using records::u;

std::string realname(const std::string& f) {
  char* r = realpath(f.c_str(), nullptr);
  std::string s = r ? r : f;
  std::free(r);
  return s;
}

// ---------------------------------------------------------------- names

class JournalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    put(file, "one\ntwo\nthree\n");
  }
  void TearDown() override { journaltiming = saved_; }

  std::string jdir() const { return dir / "state/orvane"; }
  std::set<std::string> names() const {
    std::set<std::string> out;
    DIR* d = opendir(jdir().c_str());
    while (const dirent* e = d ? readdir(d) : nullptr)
      if (e->d_name[0] != '.') out.insert(e->d_name);
    if (d) closedir(d);
    return out;
  }
  std::string journal() const { return get(jdir() + "/" + journal_name(file.c_str())); }

  // A journal of `file` as a crash would leave it: the file's state now,
  // then these records.
  // `as` is what follows the name's stem (".kept": a journal kept for
  // later); `v1`: written by the previous version.
  void plant(const std::string& records, const std::string& as = ".journal",
             bool v1 = false) const {
    ::mkdir((dir / "state").c_str(), 0700);
    ::mkdir(jdir().c_str(), 0700);
    JournalBase b;
    ASSERT_TRUE(journal_base(file.c_str(), b));
    const std::string head = v1 ? v1header(b, realname(file)) : journal_header(b, realname(file));
    put(jdir() + "/" + stem() + as, head + records);
  }
  // The journal's name without ".journal".
  std::string stem() const {
    const std::string n = journal_name(file.c_str());
    return n.substr(0, n.find('.'));
  }

  files::TempDir dir;
  const std::string file = dir / "f";
  JournalTiming saved_ = journaltiming;
};

TEST_F(JournalFiles, OneFileOneNameWhateverItIsCalled) {
  const std::string name = journal_name(file.c_str());
  ASSERT_EQ(symlink(file.c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(journal_name("f"), name);
  EXPECT_EQ(journal_name("./f"), name);
  EXPECT_EQ(journal_name((dir / "link").c_str()), name);
  // A file put in its place is another file.
  put(dir / "g", "other\n");
  ASSERT_EQ(rename((dir / "g").c_str(), file.c_str()), 0);
  EXPECT_NE(journal_name("f"), name);
  // So is one of another path, and a file that is not there yet.
  EXPECT_NE(journal_name((dir / "new").c_str()), journal_name((dir / "new2").c_str()));
}

TEST_F(JournalFiles, DirectoryFollowsTheStateHome) {
  EXPECT_EQ(journal_dir(), jdir());
  setenv("XDG_STATE_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(journal_dir(), "/home/u/.local/state/orvane");
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(journal_dir(), "");
}

// ---------------------------------------------------------------- what the editor writes

// The journal `bytes` replayed on the text of file `from`, read into a
// buffer of its own: the text it gives. Runs while the editor waits.
// `cut`: the journal may end in what a crash cut off, which is left out.
std::string replayed(const std::string& bytes, const std::string& from, bool cut = false) {
  JournalScan s = journal_scan(bytes);
  EXPECT_TRUE(s.headed);
  if (!cut) {
    EXPECT_EQ(s.bad, nullptr);
  }
  Buffer* was = curbp;
  swbuffer(bfind("scratch", TRUE, 0));
  curbp->flags &= ~BF_CHANGED;
  EXPECT_EQ(readin(from.c_str(), FALSE), TRUE);
  curbp->fname[0] = 0;  // the replay itself is not journalled
  for (const JournalEntry& e : s.entries) {
    if (e.type == JR_TEXT) {
      curbp->flags &= ~BF_CHANGED;
      bclear(curbp);
    } else if (e.type == JR_CHANGE) {
      EXPECT_EQ(undo_apply(e.change, u(e.text), FALSE), TRUE);
    }
  }
  std::string out = Editor::text(curbp);
  curbp->flags &= ~BF_CHANGED;
  swbuffer(was);
  return out;
}

mode_t mode_of(const std::string& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Edits of every kind, each written at the next wait for a key: replayed on
// the file as it was read, they give the buffer's text.
TEST_F(JournalFiles, WhatTheEditorWritesReplaysToItsText) {
  put(dir / "orig", get(file));
  Editor ed(24, 80, {file});
  ed.type("typed ");
  ed.keys("RET ^E ^K ^N ^Y ^Y ^A ^D ^D ^T");
  ed.keys("M-> DEL DEL");
  ed.type("end\tof it");
  ed.keys("^_");  // an undo arrives as the changes that undo
  ed.keys("M-< M-U M-. M-> ^X ^U");
  ed.paste("pasted\nlines\n");
  ed.keys("^U 3 ^O ^X ^X ^W ^Y ^Y ^_ M-_");
  ASSERT_NE(ed.text(), get(dir / "orig"));
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
  EXPECT_EQ(mode_of(jdir()), 0700u);
  EXPECT_EQ(mode_of(jdir() + "/" + journal_name(file.c_str())), 0600u);
  EXPECT_EQ(names().size(), 1u);
}

struct Removal {
  const char* name;
  const char* keys;  // after typing into the file's buffer
};

void PrintTo(const Removal& r, std::ostream* os) { *os << r.name; }

class JournalGoes : public JournalFiles, public ::testing::WithParamInterface<Removal> {};

TEST_P(JournalGoes, WhenTheTextIsSavedOrGivenUp) {
  // Written to "other" in the current directory, which must be new there
  // (an existing file is only overwritten after a question).
  ::unlink("other");
  {
    Editor ed(24, 80, {file});
    ed.type("x");
    ASSERT_EQ(names().size(), 1u);
    ed.keys(GetParam().keys);
    EXPECT_TRUE(names().empty()) << *names().begin();
  }
  // And after a normal exit in any case.
  EXPECT_TRUE(names().empty());
  ::unlink("other");
}

INSTANTIATE_TEST_SUITE_P(Journal,
                         JournalGoes,
                         ::testing::Values(Removal{"save", "^X ^S"},
                                           Removal{"write_to_another_name", "^X ^W o t h e r RET"},
                                           Removal{"delete_the_buffer",
                                                   "^X b m a i n RET ^X k f RET y"},
                                           Removal{"read_the_file_again", "^X ^R RET y"},
                                           Removal{"leave", "^X ^C y"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Nothing is journalled that must not be, or cannot be: restricted mode, an
// enciphered buffer (its journal would hold the plain text), a buffer of no
// file.
TEST_F(JournalFiles, NoJournalWithoutAPlaceForIt) {
  Editor ed(24, 80, {file});
  restflag = TRUE;
  ed.type("restricted");
  EXPECT_TRUE(names().empty());
  restflag = FALSE;
  curbp->modes |= MD_CRYPT;
  ed.type("crypt");
  EXPECT_TRUE(names().empty());
  curbp->modes &= ~MD_CRYPT;
  ed.keys("^X b s c r a t c h RET");
  ed.type("no file");
  EXPECT_TRUE(names().empty());
}

// A journal of plain text is removed as soon as the buffer is enciphered;
// deciphered again, its journal starts over from the whole text.
TEST_F(JournalFiles, CryptModeTakesTheJournalAway) {
  put(dir / "orig", get(file));
  Editor ed(24, 80, {file});
  ed.type("plain");
  ASSERT_EQ(names().size(), 1u);
  curbp->modes |= MD_CRYPT;
  ed.keys("^F");  // a wait for a key, no change
  EXPECT_TRUE(names().empty());
  ed.type("secret");
  EXPECT_TRUE(names().empty());
  curbp->modes &= ~MD_CRYPT;
  ed.type("!");
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
}

// While keys wait behind keys nothing is written until the queued changes
// are old enough; with no key waiting they are written at once.
TEST_F(JournalFiles, TypeaheadWritesOnlyOnTheTimer) {
  put(dir / "orig", get(file));
  Editor ed(24, 80, {file});
  journaltiming.writems = 1 << 30;
  fake::set_typahead(1);
  ed.type("queued");
  EXPECT_TRUE(names().empty());
  journaltiming.writems = 0;
  ed.type("!");
  ASSERT_EQ(names().size(), 1u);
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
  fake::set_typahead(-1);
}

// A new file name: the buffer's text is not that file's text plus changes,
// so the journal for it begins with the whole text.
TEST_F(JournalFiles, ANewFileNameBeginsWithTheWholeText) {
  put(dir / "orig", get(file));
  Editor ed(24, 80, {file});
  ed.type("a");
  const std::string g = dir / "g";
  ed.keys("^X N");
  ed.type(g + "\r");
  ed.type("b");
  EXPECT_EQ(names(), std::set<std::string>{journal_name(g.c_str())});
  EXPECT_EQ(replayed(get(jdir() + "/" + journal_name(g.c_str())), dir / "orig"), ed.text());
}

// Saved narrowed, the file lacks the hidden text: the next change begins
// the journal with the whole text, hidden lines included.
TEST_F(JournalFiles, ANarrowedSaveBeginsWithTheWholeText) {
  Editor ed(24, 80, {file});
  ed.keys("^N M-. ^N ^X <");  // only "two" shows
  ed.type("2");
  ed.keys("^X ^S");
  ed.type("y");
  ASSERT_EQ(get(file), "2two\n");
  EXPECT_TRUE(names().empty());
  ed.type("2");
  EXPECT_EQ(replayed(journal(), file), "one\n22two\nthree");
}

// A file without a line end after its last line, given one: the buffer's
// empty last line is not in the file, which reads back a line shorter, so
// the journal after the save begins with the whole text.
TEST_F(JournalFiles, ALineEndAddedAtTheEndBeginsWithTheWholeText) {
  put(file, "abc");
  Editor ed(24, 80, {file});
  ed.keys("^E RET ^X ^S");
  ASSERT_EQ(get(file), "abc\n");
  ed.type("x");
  EXPECT_EQ(replayed(journal(), file), "abc\nx");
}

// The disk fills: the journal fails once, says so, keeps the changes, and
// writes them all once there is room again.
TEST_F(JournalFiles, FullDiskLosesNothing) {
  put(dir / "orig", get(file));
  Editor ed(24, 80, {file});
  ed.type("a");
  ASSERT_EQ(names().size(), 1u);
  signal(SIGXFSZ, SIG_IGN);
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit tight = was;
  tight.rlim_cur = static_cast<rlim_t>(get(jdir() + "/" + journal_name(file.c_str())).size() + 100);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  journaltiming.syncms = 0;  // tried again at every wait
  ed.type(std::string(300, 'x'));
  EXPECT_NE(ed.msg().find("Cannot write the journal of"), std::string::npos) << ed.msg();
  ed.keys("^L");
  ed.type("y");
  EXPECT_EQ(ed.msg(), "") << "said once";
  // What is on the disk meanwhile is sound: some of the x's, never a part
  // of a record.
  const std::string during = replayed(journal(), dir / "orig");
  ASSERT_EQ(during.front(), 'a');
  EXPECT_EQ(during.substr(during.find_first_not_of('x', 1)), "one\ntwo\nthree");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
  ed.type("z");
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
}

// ---------------------------------------------------------------- recovery

const std::string kMore = " more";

// Two changes to "one\ntwo\nthree" giving "one more\nt\nwo\nthree".
std::string two_changes() {
  return journal_change(change(UC_INSERT, 1, 3, 5), u(kMore)) +
         journal_change(change(UC_SPLIT, 2, 1, 0), nullptr);
}

bool starts(const std::string& s, const std::string& with) { return s.rfind(with, 0) == 0; }

// A message as the message line of `cols` columns shows it; one shown again
// after the start is cut to 127.
std::string shown(const std::string& m, std::size_t cols = 80) {
  std::string s = m.substr(0, cols - 1);
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

std::set<std::string> suffixes(const std::set<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& n : names)
    out.insert(n.substr(n.find('.')));
  return out;
}

TEST_F(JournalFiles, RecoveredOnYesAsItWasAtTheCrash) {
  put(dir / "orig", get(file));
  plant(two_changes());
  Editor ed(24, 80, {file});
  EXPECT_EQ(ed.msg(), "Recover unsaved changes to " + file + " [y/n]?");
  ed.type("y");
  EXPECT_EQ(ed.msg(), "[Recovered unsaved changes to " + file + "]");
  EXPECT_EQ(ed.text(), "one more\nt\nwo\nthree");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  EXPECT_EQ(get(file), get(dir / "orig"));
  // The journal goes on from there, and undo cannot pass the text off as
  // saved.
  ed.keys("M-> ^_");
  ed.type("!");
  ed.keys("^_");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
  ed.keys("^X ^S");
  EXPECT_EQ(get(file), "one more\nt\nwo\nthree\n");
  EXPECT_TRUE(names().empty());
}

// A file not made yet has a journal too: the crash is played by keeping
// the journal's bytes, giving the buffer up, and putting them back.
TEST_F(JournalFiles, ANewFileIsRecoveredToo) {
  const std::string fresh = dir / "new.txt";
  Editor ed(24, 80, {fresh});
  ed.type("never saved\rtwo lines");
  const std::string name = jdir() + "/" + journal_name(fresh.c_str());
  const std::string bytes = get(name);
  ASSERT_FALSE(bytes.empty());
  ed.keys("^X b m a i n RET ^X k n e w . t x t RET y");
  ASSERT_TRUE(names().empty());
  put(name, bytes);
  ed.keys("^X ^F");
  ed.type(fresh + "\r");
  EXPECT_EQ(ed.msg(), shown("Recover unsaved changes to " + fresh + " [y/n]?"));
  ed.type("y");
  EXPECT_EQ(ed.text(), "never saved\ntwo lines");
  EXPECT_FALSE(files::exists(fresh));
}

struct Refusal {
  const char* name;
  std::string records;                     // planted after the header
  int damage;                              // bytes cut off the end of the journal
  void (*after)(const std::string& file);  // done to the file after the crash
  const char* answer;                      // typed at the question; null: no question
  const char* text;                        // the buffer's text then
  const char* msg;                         // the message begins so
  std::set<std::string> left;              // suffixes of the names in the directory
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class JournalRefused : public JournalFiles, public ::testing::WithParamInterface<Refusal> {};

TEST_P(JournalRefused, KeepsTheJournalAsideAndSaysWhere) {
  const Refusal& c = GetParam();
  put(dir / "orig", get(file));
  plant(c.records);
  if (c.damage) {
    const std::string j = journal();
    put(jdir() + "/" + journal_name(file.c_str()),
        j.substr(0, j.size() - static_cast<std::size_t>(c.damage)));
  }
  if (c.after) c.after(file);
  Editor ed(24, 80, {file});
  if (c.answer) {
    ASSERT_TRUE(starts(ed.msg(), "Recover unsaved changes to ")) << ed.msg();
    ed.type(c.answer);
  }
  std::string want = c.msg;
  if (std::size_t at = want.find("F"); at != std::string::npos) want.replace(at, 1, file);
  EXPECT_TRUE(starts(ed.msg(), shown(want))) << ed.msg();
  EXPECT_EQ(ed.text(), c.text);
  EXPECT_EQ(get(file).substr(0, 3), c.after ? get(file).substr(0, 3) : std::string("one"));
  ed.keys("^F");  // a wait for a key: what is due is written
  EXPECT_EQ(suffixes(names()), c.left);
  // A recovery that stopped short left a journal of what it gave.
  if (c.left.count(".journal")) {
    EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
  }
}

void rewritten(const std::string& f) { put(f, "one\ntwo\nthree\nfour\n"); }

// What a save does: a new file renamed over the old. A crash after that
// and before the journal went leaves a journal the file no longer matches.
void saved_over(const std::string& f) {
  put(f + ".new", "one more\nt\nwo\nthree\n");
  ASSERT_EQ(rename((f + ".new").c_str(), f.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Journal,
    JournalRefused,
    ::testing::Values(
        Refusal{
            "answered_no",
            two_changes(),
            0,
            nullptr,
            "n",
            "one\ntwo\nthree",
            "[Journal kept as ",
            {".kept"}
},
        Refusal{"stray_keys_then_upper_case_no",
                two_changes(),
                0,
                nullptr,
                "xq N",
                "one\ntwo\nthree",
                "[Journal kept as ",
                {".kept"}},
        Refusal{"aborted",
                two_changes(),
                0,
                nullptr,
                "\a",
                "one\ntwo\nthree",
                "[Journal kept as ",
                {".kept"}},
        Refusal{"file_changed_since",
                two_changes(),
                0,
                rewritten,
                nullptr,
                "one\ntwo\nthree\nfour",
                "[Unsaved changes to F from ",
                {".kept"}},
        Refusal{"killed_after_the_save_renamed",
                two_changes(),
                0,
                saved_over,
                nullptr,
                "one more\nt\nwo\nthree",
                "[Unsaved changes to F from ",
                {".kept"}},
        Refusal{"cut_short",
                two_changes(),
                3,
                nullptr,
                "y",
                "one more\ntwo\nthree",
                "[Recovered the changes before a bad record (a record cut short)",
                {".kept", ".journal"}},
        Refusal{"does_not_fit",
                two_changes() + journal_change(change(UC_DELETE, 1, 0, 5), u(std::string("zzzzz"))),
                0,
                nullptr,
                "y",
                "one\ntwo\nthree",
                "[Journal does not fit F: not recovered",
                {".kept"}},
        Refusal{"nothing_in_it", "", 0, nullptr, nullptr, "one\ntwo\nthree", "[Read 3 lines]", {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Keys typed before the question showed were meant for the text: they go.
// Keys after it that are neither an answer nor the abort key ring the bell
// and go too, pastes as well; then Y answers.
TEST_F(JournalFiles, NeitherTypeaheadNorAStrayKeyAnswersTheQuestion) {
  plant(two_changes());
  Editor ed;
  ed.keys("^X ^F");
  ed.type(file + "\rHello");
  const std::string question = shown("Recover unsaved changes to " + file + " [y/n]?");
  ASSERT_EQ(ed.msg(), question);
  const int bells = fake::counters().bells;
  ed.type("x");
  ed.type(" ");
  ed.paste("pasted");
  EXPECT_EQ(fake::counters().bells, bells + 3);
  EXPECT_EQ(ed.msg(), question);
  ed.type("Y");
  EXPECT_EQ(ed.msg(), "[Recovered unsaved changes to " + file + "]");
  EXPECT_EQ(ed.text(), "one more\nt\nwo\nthree");
  // Nothing typed then lands in the text afterwards.
  ed.keys("^X ^S");
  EXPECT_EQ(get(file), "one more\nt\nwo\nthree\n");
}

// The journal's time as the question and the messages give it.
std::string written(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  char buf[32];
  const time_t t = st.st_mtime;
  std::string s = ctime_r(&t, buf);
  s.pop_back();
  return s;
}

// Open the file again in the running editor, its old buffer gone first.
void reopen(Editor& ed, const std::string& file) {
  ed.keys("^X b m a i n RET ^X k f RET");
  ed.keys("^X ^F");
  ed.type(file + "\r");
}

// A journal kept for later is offered again, with its time, while the
// file is as it was; recovered, it is the file's journal again.
TEST_F(JournalFiles, AKeptJournalIsOfferedAgainWhileTheFileIsUnchanged) {
  put(dir / "orig", get(file));
  plant(two_changes());
  Editor ed(24, 200, {file});
  ed.type("n");
  const std::string kept = jdir() + "/" + stem() + ".kept";
  EXPECT_EQ(ed.msg(), "[Journal kept as " + kept + "]");
  EXPECT_EQ(ed.text(), "one\ntwo\nthree");
  const std::string question =
      "Recover unsaved changes to " + file + " from " + written(kept) + " [y/n]?";
  reopen(ed, file);
  EXPECT_EQ(ed.msg(), question);
  ed.keys("^G");  // kept again
  EXPECT_EQ(ed.msg(), "[Journal kept as " + kept + "]");
  reopen(ed, file);
  EXPECT_EQ(ed.msg(), question);
  ed.type("y");
  EXPECT_EQ(ed.msg(), "[Recovered unsaved changes to " + file + "]");
  EXPECT_EQ(ed.text(), "one more\nt\nwo\nthree");
  EXPECT_EQ(names(), std::set<std::string>{journal_name(file.c_str())});
  ed.type("!");
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
  ed.keys("^X ^S");
  EXPECT_TRUE(names().empty());
}

// Once the file has changed a kept journal is never replayed: it is named
// each time the file is opened, and stays until the user deletes it.
TEST_F(JournalFiles, AKeptJournalOfAChangedFileIsNamedNotReplayed) {
  plant(two_changes());
  Editor ed(24, 200, {file});
  ed.type("n");
  const std::string kept = jdir() + "/" + stem() + ".kept";
  rewritten(file);
  const std::string told =
      "[Unsaved changes to " + file + " from " + written(kept) + " kept as " + kept + "]";
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    reopen(ed, file);
    EXPECT_EQ(ed.msg(), told);
    EXPECT_EQ(ed.text(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(names(), std::set<std::string>{stem() + ".kept"});
  }
  ::unlink(kept.c_str());
  reopen(ed, file);
  EXPECT_EQ(ed.msg(), "[Read 4 lines]");
}

// Several journals fit the file: the one a crash left is offered first,
// then the kept ones, newest first; n goes on to the next, the abort key
// stops asking, y recovers that one and leaves the others kept.
TEST_F(JournalFiles, JournalsThatFitAreOfferedOneAfterAnother) {
  plant(two_changes(), ".kept");
  const std::string older = jdir() + "/" + stem() + ".kept";
  const timespec past[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), past, 0), 0);
  plant(journal_change(change(UC_INSERT, 3, 0, 4), u(std::string("tri-"))), ".kept.1");
  plant(journal_change(change(UC_DELETE, 1, 0, 3), u(std::string("one"))));
  const std::string newer = jdir() + "/" + stem() + ".kept.1";
  Editor ed(24, 200, {file});
  EXPECT_EQ(ed.msg(), "Recover unsaved changes to " + file + " [y/n]?");
  ed.type("n");
  EXPECT_EQ(ed.msg(), "Recover unsaved changes to " + file + " from " + written(newer) + " [y/n]?");
  ed.type("n");
  EXPECT_EQ(ed.msg(), "Recover unsaved changes to " + file + " from " + written(older) + " [y/n]?");
  ed.type("y");
  EXPECT_EQ(ed.text(), "one more\nt\nwo\nthree");
  EXPECT_EQ(suffixes(names()), (std::set<std::string>{".journal", ".kept.1", ".kept.2"}));
  // The recovered text given up, the file unchanged: the other two are
  // offered again.
  ed.keys("^X b m a i n RET ^X k f RET");
  EXPECT_EQ(ed.msg(), "Discard changes [y/n]?");
  ed.type("y");
  ed.keys("^X ^F");
  ed.type(file + "\r");
  EXPECT_TRUE(starts(ed.msg(), "Recover unsaved changes to " + file + " from ")) << ed.msg();
  ed.keys("^G");
  EXPECT_EQ(ed.text(), "one\ntwo\nthree");
}

// A journal the previous version wrote recovers exactly where the file
// reads as it read then; where it reads otherwise now (a CR before an LF in
// a file whose other lines end in LF alone) it is kept and named.
struct OldCase {
  const char* name;
  const char* bytes;  // the file's
  const char* as;     // what follows the journal's stem
  bool offered;
};

void PrintTo(const OldCase& c, std::ostream* os) { *os << c.name; }

class JournalOfOldVersion : public JournalFiles, public ::testing::WithParamInterface<OldCase> {};

TEST_P(JournalOfOldVersion, RecoversExactlyOnlyWhereTheFileReadsAlike) {
  const OldCase& c = GetParam();
  put(file, c.bytes);
  plant(two_changes(), c.as, true);
  const std::string name = jdir() + "/" + stem() + c.as;
  const std::string kept = jdir() + "/" + stem() + ".kept";
  const std::string when = written(name);
  Editor ed(24, 200, {file});
  if (!c.offered) {
    EXPECT_EQ(ed.msg(),
              shown("[Journal of " + file + " from an older version: kept as " + kept + "]", 128));
    EXPECT_EQ(ed.text().find("more"), std::string::npos) << ed.text();
    EXPECT_EQ(names(), std::set<std::string>{stem() + ".kept"});
    return;
  }
  std::string question = "Recover unsaved changes to " + file;
  if (std::string(c.as) != ".journal") question += " from " + when;
  EXPECT_EQ(ed.msg(), question + " [y/n]?");
  ed.type("y");
  EXPECT_EQ(ed.msg(), "[Recovered unsaved changes to " + file + "]");
  EXPECT_EQ(ed.text(), "one more\nt\nwo\nthree");
  // The next write puts a journal of this version in its place.
  ed.type("!");
  JournalScan s = journal_scan(journal());
  EXPECT_EQ(s.version, JOURNAL_VERSION);
  EXPECT_EQ(names(), std::set<std::string>{journal_name(file.c_str())});
  put(dir / "orig", c.bytes);
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
}

INSTANTIATE_TEST_SUITE_P(
    Journal,
    JournalOfOldVersion,
    ::testing::Values(OldCase{"lf_file", "one\ntwo\nthree\n", ".journal", true},
                      OldCase{"crlf_file", "one\r\ntwo\r\nthree\r\n", ".journal", true},
                      OldCase{"kept_by_the_previous_version", "one\ntwo\nthree\n", ".kept", true},
                      OldCase{"mixed_line_ends", "one\r\ntwo\nthree\n", ".journal", false},
                      OldCase{"kept_mixed", "one\r\ntwo\nthree\n", ".kept", false}),
    [](const auto& tp) { return std::string(tp.param.name); });

// What a crash while a journal file was being made leaves beside it (the
// private name of a process that is gone) goes; the journal recovers.
TEST_F(JournalFiles, WhatACrashLeftWhileMakingAJournalGoes) {
  plant(two_changes());
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string left = jdir() + "/." + journal_name(file.c_str()) + "." + std::to_string(gone);
  put(left, journal_header(JournalBase{}, realname(file)) + "half a snapshot");
  Editor ed(24, 80, {file});
  EXPECT_EQ(ed.msg(), shown("Recover unsaved changes to " + file + " [y/n]?"));
  EXPECT_FALSE(files::exists(left));
  ed.type("y");
  EXPECT_EQ(ed.text(), "one more\nt\nwo\nthree");
}

// Killing a text of some megabytes and undoing it, again and again (the
// journal benchmark does it with 10 MB): after each command the journal is
// at most about twice what a snapshot of the text takes and a megabyte,
// still replays to the text, and is still held.
TEST_F(JournalFiles, StaysNearTheSizeOfTheTextThroughKillsAndUndos) {
  std::string text;
  for (int i = 0; text.size() < (2u << 20); ++i)
    text += "line " + std::to_string(i) + " of a text that is killed and brought back\n";
  put(file, text);
  const long long lines = std::count(text.begin(), text.end(), '\n');
  const long long bound = 2 * (static_cast<long long>(text.size()) + 18 * lines) + (1 << 20);
  Editor ed(24, 80, {file});
  const std::string path = jdir() + "/" + journal_name(file.c_str());
  auto size = [&] {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ed.keys("M-< M-. M-> ^W");
    EXPECT_LE(size(), 2 * 18 + (1 << 20));
    ed.keys("^_");
    EXPECT_LE(size(), bound);
  }
  ASSERT_EQ(ed.text().size() + 1, text.size());
  EXPECT_EQ(replayed(get(path), file), ed.text());
  const int other = ::open(path.c_str(), O_RDWR);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "held by the editor";
  ::close(other);
}

// A journal written while a bulk change is under way (as the suspend key
// writes every journal before the editor stops, a replace-all part way
// included) still recovers the text from before the change or after it,
// however large the journal has grown; and once the change is over, the
// journal replays to the text.
TEST_F(JournalFiles, AWriteInsideABulkChangeRecoversBeforeOrAfterIt) {
  std::string text;
  constexpr int LINES = 4000;
  for (int i = 0; i < LINES; ++i) text += std::string(1000, 'a') + "\n";
  put(file, text);
  put(dir / "orig", text);
  Editor ed(24, 80, {file});
  // Each line's text replaced a hundred bytes at a time, all in one bulk
  // change; `midway` is called after the line of that number.
  auto bulk = [&](char c, int midway, const std::function<void()>& then) {
    UndoBulk whole;
    const std::string by(100, c);
    for (int line = 1; line <= LINES; ++line) {
      for (int off = 0; off < 1000; off += 100) {
        at(line, off);
        ASSERT_EQ(ldelete(100, FALSE), TRUE);
        ASSERT_EQ(linstr(by.c_str()), TRUE);
      }
      if (line == midway) then();
    }
  };
  bulk('b', 0, {});
  journal_sync();
  const std::string before = ed.text();
  std::string crash;
  // Far enough on that the journal is due to be made afresh.
  bulk('c', 3 * LINES / 4, [&] {
    journal_sync();
    crash = journal();
  });
  journal_sync();
  const std::string after = ed.text();
  const std::string got = replayed(crash, dir / "orig", true);
  EXPECT_TRUE(got == before || got == after) << "a text that never was";
  EXPECT_EQ(replayed(journal(), dir / "orig"), after);
}

// A bulk change that ends early, or loses its undo history part way (as
// the undo module does when it runs out of memory), after some of its
// changes were written: a crash then recovers the text from before the
// change, or the text the buffer holds, and changes made after it are
// never lost at recovery.
struct EarlyEnd {
  const char* name;
  // What happens after the middle line: true to go on with the change.
  bool (*midway)();
};
void PrintTo(const EarlyEnd& e, std::ostream* os) { *os << e.name; }

class JournalEarlyEnd : public JournalFiles, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(JournalEarlyEnd, RecoversBeforeOrAsTheBufferHoldsIt) {
  constexpr int LINES = 200;
  std::string text;
  for (int i = 0; i < LINES; ++i) text += std::string(100, 'a') + "\n";
  put(file, text);
  put(dir / "orig", text);
  Editor ed(24, 80, {file});
  ASSERT_EQ(ed.text() + "\n", text);
  journaltiming.queuemax = 1024;  // written many times while the change goes on
  const std::string before = ed.text();
  std::string mid;
  {
    UndoBulk whole;
    const std::string by(20, 'b');
    bool going = true;
    for (int line = 1; line <= LINES && going; ++line) {
      for (int off = 0; off < 2 * 100 && going; off += 20) {
        at(line, off);
        ASSERT_EQ(ldelete(10, FALSE), TRUE);
        going = linstr(by.c_str()) == TRUE;
      }
      if (going && line == LINES / 2) {
        going = GetParam().midway();
        journal_sync();
        mid = journal();
      }
    }
  }
  const std::string got = replayed(mid, dir / "orig", true);
  EXPECT_TRUE(got == before || got == ed.text()) << "a text that never was";
  journal_sync();
  EXPECT_TRUE(replayed(journal(), dir / "orig") == ed.text()) << "the change as it ended";
  ed.keys("M-<");
  ed.type("later");
  journal_sync();
  EXPECT_TRUE(replayed(journal(), dir / "orig") == ed.text()) << "a change after it";
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalEarlyEnd,
    ::testing::Values(
        // Stopped part way: by the abort key, or a line that cannot grow.
        EarlyEnd{"stopped", [] { return false; }},
        EarlyEnd{"history_lost",
                 [] {
                   undo_clear(curbp);
                   return true;
                 }}),
    [](const ::testing::TestParamInfo<EarlyEnd>& pi) { return pi.param.name; });

// Another editor holds the journal: at the read, or by making it first.
TEST_F(JournalFiles, TheSecondEditorIsToldTheFirstHoldsTheJournal) {
  plant(two_changes());
  const std::string path = jdir() + "/" + journal_name(file.c_str());
  const int held = ::open(path.c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Editor ed(24, 80, {file});
  EXPECT_EQ(ed.msg(), shown("[Another editor holds the journal of " + file +
                            ": changes here are not journalled]"));
  EXPECT_EQ(ed.text(), "one\ntwo\nthree");
  journaltiming.syncms = 0;  // a journal that could not be made is tried again at once
  const std::string before = journal();
  ed.type("mine");
  EXPECT_EQ(journal(), before) << "the other's journal is untouched";
  // The other leaves: this editor's journal starts with its whole text.
  ::unlink(path.c_str());
  ::close(held);
  put(dir / "orig", get(file));
  ed.type("!");
  EXPECT_EQ(replayed(journal(), dir / "orig"), ed.text());
}

TEST_F(JournalFiles, AJournalMadeByAnotherEditorMeanwhile) {
  Editor ed(24, 80, {file});
  // Another editor on the file takes the journal's name first ...
  plant(two_changes());
  const std::string path = jdir() + "/" + journal_name(file.c_str());
  int held = ::open(path.c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  journaltiming.syncms = 0;  // a journal that could not be made is tried again at once
  ed.type("x");
  EXPECT_EQ(ed.msg(), shown("[Another editor holds the journal of " + file +
                            ": changes here are not journalled]"));
  // ... and ends without removing it: it is kept aside, ours made.
  ::close(held);
  ed.keys("^L");
  EXPECT_TRUE(starts(ed.msg(), "[A journal of " + file + " left by another session is kept as"))
      << ed.msg();
  EXPECT_EQ(suffixes(names()), (std::set<std::string>{".kept", ".journal"}));
}

TEST_F(JournalFiles, TwoBuffersOnOneFileShareNoJournal) {
  Editor ed(24, 80, {file});
  ed.type("x");
  // Reading the file again would show its buffer: a second buffer is only
  // made the file's by naming it so.
  ed.keys("^X b o t h e r RET ^X N");
  ed.type(file + "\r");
  ed.type("y");
  EXPECT_EQ(ed.msg(),
            shown("[Buffer f holds the journal of " + file + ": changes here are not journalled]"));
}

// A command file is run, not edited: a journal left for it is neither
// offered nor replayed into the buffer that runs it (which goes when the
// run ends, with the current window showing another buffer), and it stays
// for the next time the file is opened.
TEST_F(JournalFiles, ACommandFileRunsWithoutItsJournal) {
  put(file, "; a comment\n");
  const std::string cmd = "insert-string \"recovered\"";
  plant(journal_change(change(UC_ADDLINE, 2, 0, cmd.size()), u(cmd)));
  const std::set<std::string> planted = names();
  Editor ed;
  ed.keys("M-^S");
  ed.type(file + "\r");
  EXPECT_EQ(ed.msg(), "[Read 1 line]");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(check_positions(), "");
  ed.type("x");
  EXPECT_EQ(ed.text(), "x");
  EXPECT_EQ(names(), planted);
}

struct DirCase {
  const char* name;
  void (*make)(const std::string& state);  // spoils $XDG_STATE_HOME/orvane
  const char* why;
};

void PrintTo(const DirCase& d, std::ostream* os) { *os << d.name; }

class JournalDirectory : public JournalFiles, public ::testing::WithParamInterface<DirCase> {};

// A journal directory that cannot be trusted or used: the editor runs
// without a journal, says so once, and writes nothing anywhere.
TEST_P(JournalDirectory, RunsWithoutAJournalAndSaysSoOnce) {
  if (std::string(GetParam().name) == "not_writable") RUN_UNPRIVILEGED();
  const std::string state = dir / "state";
  ::mkdir(state.c_str(), 0700);
  ::mkdir((dir / "elsewhere").c_str(), 0700);
  GetParam().make(state);
  put(dir / "g", "g\n");
  Editor ed(24, 80, {file, dir / "g"});
  EXPECT_EQ(ed.msg(),
            shown(std::string("[No journal of changes: ") + jdir() + " " + GetParam().why));
  ed.type("a");
  ed.keys("^X x");
  ed.type("b");
  EXPECT_EQ(ed.msg(), "");
  EXPECT_EQ(ed.text(), "bg");
  EXPECT_TRUE(names().empty());
  DIR* d = opendir((dir / "elsewhere").c_str());
  int n = 0;
  while (const dirent* e = d ? readdir(d) : nullptr)
    n += e->d_name[0] != '.';
  if (d) closedir(d);
  EXPECT_EQ(n, 0) << "nothing went through the link";
  ::chmod(jdir().c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Journal,
    JournalDirectory,
    ::testing::Values(
        DirCase{"symbolic_link",
                [](const std::string& state) {
                  ASSERT_EQ(symlink((state + "/../elsewhere").c_str(), (state + "/orvane").c_str()),
                            0);
                },
                "is a symbolic link]"},
        DirCase{"a_file_in_its_place", [](const std::string& state) { put(state + "/orvane", ""); },
                "is not a directory]"},
        DirCase{"not_writable",
                [](const std::string& state) { ::mkdir((state + "/orvane").c_str(), 0500); },
                "is not writable]"}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
