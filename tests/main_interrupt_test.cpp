// Long work and the abort key: playback, counted inserts, replacing and the
// matchers stop at it, what they did so far staying; keys typed meanwhile
// are kept in order; a hang-up stops the work and saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include "char.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "file.h"
#include "files_fixture.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "search.h"

namespace {

long count(const std::string& s, char c) { return static_cast<long>(std::count(s.begin(), s.end(), c)); }

std::string manylines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line\n";
  return s + "end";
}

// Each case: keys that start work which, unstopped, would run for minutes
// or days, with the abort key typed right after them. The work stops and
// says so; the text shows how far it got.
struct StopCase {
  const char* name;
  std::string text;
  int modes;
  const char* keys;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stops : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stops, AtTheAbortKey) {
  const StopCase& c = GetParam();
  Editor ed;
  ed.set_text(c.text);
  curbp->modes |= c.modes;
  ed.keys(c.keys);
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(kbdmode, STOP);
}

const StopCase stop_cases[] = {
    {"playback", "", 0, "^X( a b ^X) ^U 1 0 0 0 0 0 0 0 0 ^XE ^G"},
    {"line_breaks", "", 0, "^U 6 0 0 0 0 0 0 0 RET ^G"},
    {"yank_copies", "ab\ncd", 0, "^K ^K ^U 6 0 0 0 0 0 0 0 ^Y ^G"},
    {"replace_line_ends", manylines(20000), 0, "M-R RET ESC ESC ^G"},
    {"magic_backtracking", std::string(200, 'a'), MD_MAGIC, "^S a * a * a * a * a * b ESC ^G"},
};

INSTANTIATE_TEST_SUITE_P(Interrupt, Stops, ::testing::ValuesIn(stop_cases),
                         [](const auto& pi) { return std::string(pi.param.name); });

// A few copies of a megabyte each: the poll counts what a copy costs, not
// one step, so the abort key stops them part way.
TEST(Interrupt, FewHugeCopiesStopPartWay) {
  Editor ed;
  ed.set_text(std::string(1'000'000, 'x') + "\nend");
  ed.keys("^K ^K");  // the line and its break
  pollcount = 0;
  ed.keys("^U 2 0 ^Y ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  const long copies = count(ed.text(), '\n');
  EXPECT_GE(copies, 1);
  EXPECT_LT(copies, 20);
  EXPECT_TRUE(ed.text().ends_with("x\nend"));
}

TEST(Interrupt, PlaybackStopsPartWayAndKeepsTheKeysTypedMeanwhile) {
  Editor ed;
  ed.keys("^X( a b ^X)");
  // q is typed during the playback, x y after the abort key.
  ed.keys("^U 1 0 0 0 0 0 0 0 0 ^XE q ^G x y");
  const std::string t = ed.text();
  EXPECT_LT(t.size(), 1'000'000u);
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t.substr(t.size() - 3), "qxy");
  EXPECT_EQ(t.find_first_not_of("ab"), t.size() - 3);
  EXPECT_EQ(fake::counters().bells, 1);      // the abort's; q is not taken as ^X q
}

TEST(Interrupt, ReplacingStopsBetweenReplacements) {
  Editor ed;
  ed.set_text(manylines(50000));
  ed.keys("M-R l i n e ESC L ESC ^G");
  const std::string t = ed.text();
  long done = count(t, 'L');
  EXPECT_GT(done, 0);
  EXPECT_LT(done, 50000);
  EXPECT_EQ(t.find("line"), static_cast<std::size_t>(done) * 2);  // the first ones, in order
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(Interrupt, SearchThatIsStoppedIsNotNotFound) {
  Editor ed;
  ed.set_text(std::string(4'000'000, 'x'));
  ed.keys("^S y ESC ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  EXPECT_EQ(ed.offset(), 0);
}

// Found by fuzzing: the abort key seen while the matcher tried the last
// place a match could begin was reported as not found. The editor runs on
// this thread here, so that the poll looks at the keyboard exactly at the
// matcher's first step: the scan's own step before it does not look.
TEST(Interrupt, SearchStoppedAtItsLastPlaceIsNotNotFound) {
  fake::install(24, 80);
  vtinit();
  edinit("main");
  initchars();
  ASSERT_EQ(addline(curbp, "a"), TRUE);
  curwp->dotline = lforw(curbp->header);
  curwp->dotoff = 0;
  curbp->modes |= MD_MAGIC;
  std::strcpy(pat, "a*b");
  ASSERT_EQ(mcstr(), TRUE);
  fake::push(abortc & 0x1f);
  pollcount = POLLEVERY - 2;
  EXPECT_EQ(mcscanner(DIR_FORWARD, PLACE_END, 1), ABORT);
}

// A counted self-insert: the fill stops at a copy's end and the line keeps
// what went in. The poll is made to look at the keyboard at its next call,
// so that a few pieces show it.
TEST(Interrupt, CountedInsertKeepsWhatWentIn) {
  Editor ed;
  ed.set_text("ab");
  at(1, 1);
  pollcount = POLLEVERY - 1;
  ed.keys("^U 2 1 4 7 4 8 3 6 0 0 x ^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  const int n = llength(curwp->dotline) - 2;
  EXPECT_GT(n, 0);
  EXPECT_LT(n, INT_MAX / 2);
  EXPECT_EQ(curwp->dotoff, n + 1);
  EXPECT_EQ(lgetc(curwp->dotline, 0), 'a');
  EXPECT_EQ(lgetc(curwp->dotline, n + 1), 'b');
  EXPECT_EQ(lgetc(curwp->dotline, n), 'x');
  EXPECT_LE(curwp->dotline->size, n + 2 + 16);  // the unused room was given back
}

// The poll reads what waits and keeps it; only the abort key is taken.
TEST(Interrupt, PollKeepsOtherKeysInOrder) {
  fake::install(24, 80);
  term.open();
  fake::push('p');
  fake::push(0);  // an extended key: FN1
  fake::push(KF_FUNCTION >> 8);
  fake::push('1');
  fake::push('q');
  pollcount = POLLEVERY - 1;
  EXPECT_FALSE(interrupted());  // no abort key among them
  EXPECT_TRUE(typahead());
  EXPECT_EQ(getkey(), 'p');
  EXPECT_EQ(getkey(), KF_FUNCTION | '1');
  EXPECT_EQ(getkey(), 'q');
  EXPECT_FALSE(typahead());
}

// A hang-up that comes while a macro plays stops it and saves at once.
int hangup(int, int) {
  if (kbdmode == PLAY) hupflag = TRUE;
  return TRUE;
}

TEST(Interrupt, HangupDuringPlaybackSavesAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  files::TempDir dir;
  files::put(dir / "f", "old\n");
  setenv("HOME", dir.path().c_str(), 1);
  const std::string fname = dir / "f";
  EXPECT_EXIT(
      {
        Editor ed(24, 80, {fname});
        bindkey("FN9", hangup);
        ed.keys("^X( a FN9 b ^X) ^U 1 0 0 0 0 0 0 0 0 ^XE");
        std::_Exit(0);  // not reached: the save ends the editor
      },
      ::testing::ExitedWithCode(1), "saved as .*f\\.save");
  // The run that was under way stopped where the hang-up found it.
  EXPECT_EQ(files::get(dir / "f.save"), "abaold\n");
  EXPECT_EQ(files::get(dir / "f"), "old\n");
  EXPECT_FALSE(files::exists(dir / "_xlk"));
}

}  // namespace
