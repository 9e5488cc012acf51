// Keyboard macros: recording, playback below the key decoder, the store's
// limit, abort, and the push-back; the work done while waiting for a key.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "buffer.h"
#include "char.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "message.h"

namespace {

long recorded() { return kbdend - kbdm; }

TEST(Macro, RecordThenRunThreeTimes) {
  Editor ed;
  ed.keys("^X(");
  EXPECT_EQ(ed.msg(), "[Start macro]");
  EXPECT_EQ(kbdmode, RECORD);
  ed.keys("a b ^X)");
  EXPECT_EQ(ed.msg(), "[End macro]");
  EXPECT_EQ(kbdmode, STOP);
  // The begin-macro keys are not in it; the end-macro keys are its last items.
  ASSERT_EQ(recorded(), 4);
  EXPECT_EQ(kbdm[0], 'a');
  EXPECT_EQ(kbdm[1], 'b');
  EXPECT_EQ(kbdm[2], 0x18);
  EXPECT_EQ(kbdm[3], ')');
  ed.keys("^U 3 ^XE");
  // "ab" typed while recording, then six characters from the three runs.
  EXPECT_EQ(ed.text(), "abababab");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_EQ(ed.row(0), "abababab");  // the display caught up once playback ended
  EXPECT_EQ(ed.cursor_col(), 8);
  ed.keys("^XE");  // the macro survives being played
  EXPECT_EQ(ed.text(), "ababababab");
  EXPECT_EQ(recorded(), 4);
}

class MacroCount : public ::testing::TestWithParam<const char*> {};

TEST_P(MacroCount, NothingRuns) {
  Editor ed;
  ed.keys("^X( x ^X)");
  ed.keys(GetParam());
  EXPECT_EQ(ed.text(), "x");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_EQ(ctlxe(TRUE, 0), TRUE);
  EXPECT_EQ(ctlxe(TRUE, -2), TRUE);
  EXPECT_EQ(ctlxe(TRUE, INT_MIN), TRUE);
  EXPECT_EQ(kbdmode, STOP);
}

INSTANTIATE_TEST_SUITE_P(Macro, MacroCount, ::testing::Values("^U 0 ^XE", "^U - 2 ^XE", "M-- ^XE"));

TEST(Macro, NothingRecordedYet) {
  Editor ed;
  ed.keys("^XE");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ctlxe(TRUE, 5), TRUE);
  EXPECT_EQ(kbdmode, STOP);
}

TEST(Macro, EndWhenNotActive) {
  Editor ed;
  ed.keys("^X)");
  EXPECT_EQ(ed.msg(), "%Macro not active");
}

TEST(Macro, StoreHolds255AndRings) {
  Editor ed;
  ed.keys("^X(");
  fake::reset_counters();
  ed.type(std::string(254, 'x'));
  EXPECT_EQ(fake::counters().bells, 0);
  EXPECT_EQ(kbdmode, RECORD);
  ed.type("x");  // the 255th
  EXPECT_EQ(fake::counters().bells, 1);
  EXPECT_EQ(kbdmode, STOP);
  ed.type(std::string(45, 'x'));  // typing goes on, unrecorded
  EXPECT_EQ(fake::counters().bells, 1);
  EXPECT_EQ(recorded(), 255);
  EXPECT_EQ(ed.text(), std::string(300, 'x'));
  ed.keys("^X)");
  EXPECT_EQ(ed.msg(), "%Macro not active");
  ed.keys("^XE");
  EXPECT_EQ(ed.text(), std::string(555, 'x'));
}

TEST(Macro, AbortWhileRecordingKeepsTheKeysSoFar) {
  Editor ed;
  fake::reset_counters();
  ed.keys("^X( a ^G");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_EQ(ed.msg(), "[Aborted]");
  ASSERT_EQ(recorded(), 2);
  EXPECT_EQ(kbdm[1], 7);  // the abort key too
  // Played, the recorded abort stops the playback again.
  ed.keys("^U 3 ^XE");
  EXPECT_EQ(ed.text(), "aa");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_EQ(fake::counters().bells, 2);
}

TEST(Macro, BeginOrExecuteWhileActiveFails) {
  Editor ed;
  // While recording: both refused, recording goes on.
  ed.keys("^X( b ^X(");
  EXPECT_EQ(ed.msg(), "%Macro already active");
  EXPECT_EQ(kbdmode, RECORD);
  ed.keys("^XE");
  EXPECT_EQ(ed.msg(), "%Macro already active");
  EXPECT_EQ(kbdmode, RECORD);
  ed.keys("^X)");
  EXPECT_EQ(ed.text(), "b");
  // While playing: the recorded ^X( fails, which ends the playback.
  lastmesg[0] = 0;
  ed.keys("^U 2 ^XE");
  EXPECT_EQ(ed.text(), "bb");
  EXPECT_EQ(ed.msg(), "%Macro already active");
  EXPECT_EQ(kbdmode, STOP);
}

// A search that finds no more ends the playback with its remaining runs:
// the kill after it would take the rest of the text.
TEST(Macro, PlaybackStopsAtTheFirstFailure) {
  Editor ed;
  ed.set_text("a TODO x\nb\nc TODO y\nd\ne");
  ed.keys("^X( ^S T O D O ESC ^K ^X)");
  EXPECT_EQ(ed.text(), "a TODO\nb\nc TODO y\nd\ne");
  ed.keys("^U 2 0 ^XE");
  EXPECT_EQ(ed.text(), "a TODO\nb\nc TODO\nd\ne");
  EXPECT_EQ(ed.msg(), "Not found");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_EQ(ed.line(), 3);
  // The keyboard is read again, and the macro is kept.
  ed.type("!");
  EXPECT_EQ(ed.text(), "a TODO\nb\nc TODO!\nd\ne");
  EXPECT_EQ(recorded(), 9);
}

// A procedure that fails inside a keyboard macro ends the playback too; the
// pause for its report then waits for the user, not for the next key the
// macro recorded.
TEST(Macro, FailingProcedureEndsThePlayback) {
  Editor ed;
  Buffer* p = bfind("[p]", TRUE, BF_INVISIBLE);
  ASSERT_EQ(addline(p, "insert-string a"), TRUE);
  ASSERT_EQ(addline(p, "no-such-command"), TRUE);
  ed.keys("^X( x M-^E p RET");
  EXPECT_STREQ(lastmesg, "\n--- Press any key to Continue ---");
  ed.keys("SPC ^X)");  // the key that went on from the pause is recorded
  EXPECT_EQ(ed.text(), "xa");
  ed.keys("^U 3 ^XE");
  EXPECT_EQ(ed.text(), "xaxa");
  EXPECT_EQ(kbdmode, STOP);
  EXPECT_STREQ(lastmesg, "\n--- Press any key to Continue ---");
  ed.keys("SPC");
  EXPECT_EQ(exec_error, FALSE);
  EXPECT_EQ(ed.text(), "xaxa");
}

TEST(Macro, PromptsReadReplayedKeys) {
  Editor ed;
  ed.set_text("one\ntwo\nthree\nfour");
  ed.keys("^X( M-G 3 RET ^X) M-<");
  EXPECT_EQ(ed.line(), 1);
  ed.keys("^XE");
  EXPECT_EQ(ed.line(), 3);
  EXPECT_EQ(ed.cursor_row(), 2);
}

TEST(Macro, ExtendedKeysAreRecordedRaw) {
  Editor ed;
  ed.set_text("abc");
  ed.keys("^X( FNF ^X)");
  // 0, the flag byte, the character; then ^X ).
  ASSERT_EQ(recorded(), 5);
  EXPECT_EQ(kbdm[0], 0);
  EXPECT_EQ(kbdm[1], KF_FUNCTION >> 8);
  EXPECT_EQ(kbdm[2], 'F');
  ed.keys("^U 2 ^XE");
  EXPECT_EQ(ed.offset(), 3);
}

TEST(Macro, NoRepaintWhilePlaying) {
  Editor ed;
  ed.keys("^X( a ^X)");
  fake::reset_counters();
  ed.keys("^U 4 0 ^XE");
  EXPECT_EQ(ed.text(), std::string(41, 'a'));
  // One update when playback ends, not one per replayed key.
  EXPECT_LT(fake::counters().flushes, 20);
}

// The key decoder alone, on the test terminal.
class PushBack : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::install();
    initchars();
    kbdmode = STOP;
    cpending = FALSE;
  }
};

TEST_F(PushBack, RecordedOnce) {
  kbdptr = kbdend = kbdm;
  kbdmode = RECORD;
  fake::push('q');
  EXPECT_EQ(tgetc(), 'q');
  cpending = TRUE;
  charpending = 'q';
  EXPECT_EQ(tgetc(), 'q');
  EXPECT_EQ(lastkey, 'q');
  EXPECT_EQ(kbdend - kbdm, 1);
  fake::push('r');
  EXPECT_EQ(tgetc(), 'r');
  EXPECT_EQ(kbdend - kbdm, 2);
  EXPECT_EQ(kbdm[1], 'r');
}

TEST_F(PushBack, ComesBackBeforeTheRestOfThePlayback) {
  kbdm[0] = 'x';
  kbdm[1] = 'y';
  kbdm[2] = 'z';
  kbdend = kbdm + 3;
  kbdptr = kbdm;
  kbdrep = 1;
  kbdmode = PLAY;
  lastkey = 0;
  EXPECT_EQ(tgetc(), 'x');
  EXPECT_EQ(lastkey, 0);  // playback leaves lastkey alone
  cpending = TRUE;
  charpending = 'x';
  EXPECT_EQ(tgetc(), 'x');
  EXPECT_EQ(tgetc(), 'y');
  EXPECT_EQ(tgetc(), 'z');
}

TEST_F(PushBack, PlaybackRepeatsThenReadsTheTerminal) {
  vtinit();
  ASSERT_EQ(edinit("main"), TRUE);
  kbdm[0] = 'a';
  kbdm[1] = 'b';
  kbdend = kbdm + 2;
  kbdptr = kbdm;
  kbdrep = 2;
  kbdmode = PLAY;
  std::string got;
  for (int i = 0; i < 4; ++i) got += static_cast<char>(tgetc());
  EXPECT_EQ(got, "abab");
  EXPECT_EQ(kbdmode, PLAY);
  fake::push('t');
  EXPECT_EQ(tgetc(), 't');
  EXPECT_EQ(kbdmode, STOP);
  // A sign-extended item comes back as it was stored.
  kbdm[0] = -3;
  kbdend = kbdm + 1;
  kbdptr = kbdm;
  kbdrep = 1;
  kbdmode = PLAY;
  EXPECT_EQ(tgetc(), -3);
}

// The key-wait hook: the waits it asks for, summed, until it is done; only
// before the terminal is read.
std::vector<int> waitcalls;
std::vector<int> waitplan;
int scripted(int waited) {
  waitcalls.push_back(waited);
  if (waitcalls.size() > waitplan.size()) return -1;
  return waitplan[waitcalls.size() - 1];
}

class KeyWait : public PushBack {
 protected:
  void SetUp() override {
    PushBack::SetUp();
    waitcalls.clear();
    key_wait = scripted;
  }
  void TearDown() override {
    key_wait = nullptr;
    fake::set_typahead(-1);
  }
};

TEST_F(KeyWait, AsksForWaitsUntilItIsDone) {
  waitplan = {5, 7};
  fake::set_typahead(0);  // no key comes during the waits
  fake::push('k');
  EXPECT_EQ(tgetc(), 'k');
  EXPECT_EQ(waitcalls, (std::vector<int>{0, 5, 12}));
  EXPECT_EQ(fake::rests().size(), 2u);
}

TEST_F(KeyWait, AKeyEndsTheWait) {
  waitplan = {1000, 1000};
  fake::push('k');  // waiting already: the first wait ends at once
  EXPECT_EQ(tgetc(), 'k');
  EXPECT_EQ(waitcalls, (std::vector<int>{0}));
}

TEST_F(KeyWait, NotForItemsThatNeedNoTerminal) {
  cpending = TRUE;
  charpending = 'p';
  EXPECT_EQ(tgetc(), 'p');
  kbdm[0] = 'm';
  kbdend = kbdm + 1;
  kbdptr = kbdm;
  kbdrep = 1;
  kbdmode = PLAY;
  EXPECT_EQ(tgetc(), 'm');
  EXPECT_TRUE(waitcalls.empty());
}

}  // namespace
