// The line primitives' position fixing and the kill ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "basic.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "eval.h"
#include "file.h"
#include "files_fixture.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "region.h"
#include "search.h"
#include "undo.h"
#include "window.h"

namespace {

// Run a command as the loop does, with its flags.
std::string kill_of(int slot) {
  int saved = kill_index;
  kill_index = slot;
  std::string s;
  kill_each([&s](int c) { s.push_back(static_cast<char>(c)); });
  kill_index = saved;
  return s;
}
std::string current_kill() { return kill_of(kill_index); }

int chunks(int slot) {
  int n = 0;
  for (KillChunk* kp = kbufh[slot]; kp; kp = kp->next) ++n;
  return n;
}

// A deletion with the kill flag, as a killing command makes it.
int kill_chars(long n) {
  kill_start();
  return ldelete(n, TRUE);
}

// ---------------------------------------------------------------- primitives

TEST(Insert, EmptyBufferMakesTheFirstLineAndLeavesOtherWindowsAtTheEnd) {
  Editor ed;
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  ASSERT_EQ(linsert(3, 'a'), TRUE);
  EXPECT_EQ(ed.text(), "aaa");
  EXPECT_EQ(curwp->dotline, lforw(curbp->header));
  EXPECT_EQ(curwp->dotoff, 3);
  EXPECT_EQ(other->dotline, curbp->header);
  EXPECT_EQ(curwp->dotline->size, 16);
  EXPECT_EQ(check_positions(), "");
}

TEST(Insert, OtherWindowsPointAndMarksAtTheOffsetStayBefore) {
  Editor ed;
  ed.set_text("abcdef");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  at(1, 3);
  other->dotline = curwp->dotline;
  other->dotoff = 3;
  other->markline[0] = curwp->markline[0] = curwp->dotline;
  other->markoff[0] = curwp->markoff[0] = 3;
  curwp->markline[1] = curwp->dotline;
  curwp->markoff[1] = 4;
  // Growing past the block replaces the line: every reference follows.
  ASSERT_EQ(linsert(20, 'x'), TRUE);
  EXPECT_EQ(ed.text(), "abc" + std::string(20, 'x') + "def");
  EXPECT_EQ(curwp->dotoff, 23);
  EXPECT_EQ(other->dotoff, 3);
  EXPECT_EQ(curwp->markoff[0], 3);
  EXPECT_EQ(other->markoff[0], 3);
  EXPECT_EQ(curwp->markoff[1], 24);
  EXPECT_EQ(check_positions(), "");
}

TEST(Insert, RunActsAsThatManySingleInsertions) {
  Editor ed;
  ed.set_text("abcd");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  at(1, 2);
  other->dotline = curwp->dotline;
  other->dotoff = 3;
  ASSERT_EQ(linsrun("xyz", 3, 2), TRUE);
  EXPECT_EQ(ed.text(), "abxyzxyzcd");
  EXPECT_EQ(curwp->dotoff, 8);
  EXPECT_EQ(other->dotoff, 9);
  EXPECT_EQ(linsrun("xyz", 3, 0), TRUE);
  EXPECT_EQ(linsrun("xyz", 3, -1), FALSE);
  EXPECT_EQ(ed.text(), "abxyzxyzcd");
}

// A line typed into grows 16 bytes at a time while it is short and by
// half its size once it is long, so building a long line one character at
// a time copies it a few dozen times, not once per 16 characters.
TEST(Insert, LongLinesGrowInProportion) {
  Editor ed;
  ed.set_text("");
  std::vector<int> sizes;
  for (int i = 0; i < 200000; ++i) {
    ASSERT_EQ(linsert(1, 'a' + i % 26), TRUE);
    if (sizes.empty() || curwp->dotline->size != sizes.back()) sizes.push_back(curwp->dotline->size);
  }
  EXPECT_EQ(llength(curwp->dotline), 200000);
  EXPECT_EQ(sizes[0], 16);
  EXPECT_EQ(sizes[1], 32);
  EXPECT_EQ(sizes[255], 4096);
  for (std::size_t i = 257; i < sizes.size(); ++i) EXPECT_GE(sizes[i], sizes[i - 1] + sizes[i - 1] / 2);
  EXPECT_LT(sizes.size(), 275u);
  EXPECT_EQ(ed.text()[199999], 'a' + 199999 % 26);
}

// ---------------------------------------------------------------- blocks

std::string numbered_text(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// A link of six bytes gives back every address below 2^48, whatever its
// bytes, from any place in a record; a wider address does not fit one.
TEST(Links, SixBytesHoldEveryAddressBelowTwoToThe48) {
  struct [[gnu::packed]] Record {
    char pad;  // the link at an odd offset
    LinkOf<6> link;
  };
  const std::uint64_t addresses[] = {0, 1, 0xff, 0x1234'5678, 0xffff'ffff, 0x1'0000'0000,
                                     0x7fff'ffff'fff8, 0xffff'ffff'ffff, 0x5555'0000'0001};
  for (std::uint64_t a : addresses) {
    SCOPED_TRACE(a);
    Record r{};
    auto* lp = reinterpret_cast<Line*>(static_cast<std::uintptr_t>(a));
    r.link = lp;
    EXPECT_EQ(static_cast<Line*>(r.link), lp);
    EXPECT_TRUE(LinkOf<6>::fits(lp));
  }
  EXPECT_FALSE(LinkOf<6>::fits(reinterpret_cast<void*>(std::uintptr_t{1} << 48)));
  EXPECT_FALSE(LinkOf<6>::fits(reinterpret_cast<void*>(~std::uintptr_t{0})));
}

// Lines read from a file share large blocks; every primitive that frees or
// replaces one (growing, joining, splitting, deleting, narrowing, clearing
// and deleting the buffer) gives its share back, and the last one the
// block. The address checker watches the released bytes.
TEST(Blocks, LinesReadShareBlocksUntilTheLastIsReleased) {
  files::TempDir dir;
  files::put(dir / "f", numbered_text(100000));
  Editor ed;
  ASSERT_EQ(readin((dir / "f").c_str(), FALSE), TRUE);
  EXPECT_GE(lblocks(), 2);
  // One after the other in memory, not one allocation each, with nothing
  // between a line's text and the next record.
  EXPECT_EQ(reinterpret_cast<const char*>(nth(2)),
            reinterpret_cast<const char*>(nth(1)) + sizeof(Line) + llength(nth(1)));

  std::vector<std::string> want;
  for (int i = 1; i <= 100000; ++i) want.push_back("line " + std::to_string(i));
  auto expect_text = [&](const char* what) {
    std::vector<std::string> got;
    for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp))
      got.emplace_back(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp)));
    ASSERT_EQ(got.size(), want.size()) << what;
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(diff.first == got.end()) << what << ": line " << (diff.first - got.begin() + 1)
                                         << " is \"" << *diff.first << "\", not \"" << *diff.second << "\"";
    EXPECT_EQ(check_positions(), "") << what;
  };

  const std::vector<std::string> read = want;
  undo_boundary(-1);
  at(5, 5);
  ASSERT_EQ(linstr("grows past its room "), TRUE);
  want[4] = "line grows past its room 5";
  undo_boundary(-1);
  at(10, 7);
  ASSERT_EQ(ldelete(1, FALSE), TRUE);  // joins two carved lines
  want[9] += want[10];
  want.erase(want.begin() + 10);
  undo_boundary(-1);
  at(20, 3);
  ASSERT_EQ(lnewline(), TRUE);
  want.insert(want.begin() + 20, want[19].substr(3));
  want[19].resize(3);
  undo_boundary(-1);
  at(30, 0);
  ASSERT_EQ(killtext(TRUE, 3), TRUE);
  want.erase(want.begin() + 29, want.begin() + 32);
  expect_text("edits");

  // Narrowed: the lines outside are kept aside, then come back.
  at(100, 0);
  curwp->markline[0] = nth(200);
  curwp->markoff[0] = 0;
  ASSERT_EQ(narrow(FALSE, 1), TRUE);
  at(1, 0);
  ASSERT_EQ(killtext(TRUE, 1), TRUE);
  ASSERT_EQ(widen(FALSE, 1), TRUE);
  want.erase(want.begin() + 99);
  expect_text("narrowed");

  // Undone to the text as read and redone: lines replaced and freed again.
  const std::vector<std::string> edited = want;
  undo_boundary(-1);
  ASSERT_GE(undo_steps(), 4);
  ASSERT_EQ(undo(TRUE, static_cast<int>(undo_steps())), TRUE);
  want = read;
  expect_text("undone");
  undo_boundary(-1);
  ASSERT_EQ(redo(TRUE, static_cast<int>(redo_steps())), TRUE);
  want = edited;
  expect_text("redone");

  // Cleared while narrowed, then deleted: every block goes.
  curwp->markline[0] = nth(300);
  ASSERT_EQ(narrow(FALSE, 1), TRUE);
  Buffer* bp = curbp;
  ASSERT_EQ(swbuffer(bfind("other", TRUE, 0)), TRUE);
  bp->flags &= ~BF_CHANGED;
  ASSERT_EQ(zotbuf(bp), TRUE);
  EXPECT_EQ(lblocks(), 0);
}

// Two files read one after the other share a block; deleting one buffer
// leaves the other's lines where they are.
TEST(Blocks, ABlockSharedByTwoBuffersStaysForTheOther) {
  files::TempDir dir;
  files::put(dir / "a", numbered_text(50));
  files::put(dir / "b", "one\ntwo\nthree\n");
  Editor ed;
  ASSERT_EQ(readin((dir / "a").c_str(), FALSE), TRUE);
  Buffer* a = curbp;
  ASSERT_EQ(swbuffer(bfind("b", TRUE, 0)), TRUE);
  ASSERT_EQ(readin((dir / "b").c_str(), FALSE), TRUE);
  EXPECT_EQ(lblocks(), 1);
  ASSERT_EQ(zotbuf(a), TRUE);
  EXPECT_EQ(lblocks(), 1);
  EXPECT_EQ(ed.text(), "one\ntwo\nthree");
  ASSERT_EQ(bclear(curbp), TRUE);
  EXPECT_EQ(lblocks(), 0);
}

TEST(Delete, ForwardAcrossALineEndJoinsAndKillsACarriageReturn) {
  Editor ed;
  ed.set_text("ab\ncd");
  at(1, 1);
  ASSERT_EQ(kill_chars(3), TRUE);
  EXPECT_EQ(ed.text(), "ad");
  EXPECT_EQ(current_kill(), "b\nc");
  EXPECT_EQ(curwp->dotoff, 1);
}

TEST(Delete, BackwardAtALineStartJoinsAtTheOldEnd) {
  Editor ed;
  ed.set_text("ab\ncd");
  at(2, 0);
  ASSERT_EQ(kill_chars(-1), TRUE);
  EXPECT_EQ(ed.text(), "abcd");
  EXPECT_EQ(curwp->dotline, nth(1));
  EXPECT_EQ(curwp->dotoff, 2);
  EXPECT_EQ(current_kill(), "\n");
}

TEST(Delete, BackwardMovesAnotherWindowsPointAfterTheOldPoint) {
  Editor ed;
  ed.set_text("abcdefgh");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  at(1, 5);
  other->dotline = curwp->dotline;
  other->dotoff = 6;
  curwp->markline[2] = curwp->dotline;
  curwp->markoff[2] = 3;  // inside the deleted range: goes to its start
  ASSERT_EQ(ldelete(-3, FALSE), TRUE);
  EXPECT_EQ(ed.text(), "abfgh");
  EXPECT_EQ(curwp->dotoff, 2);
  EXPECT_EQ(other->dotoff, 3);
  EXPECT_EQ(curwp->markoff[2], 2);
}

TEST(Delete, StopsAtTheEndsOfTheBuffer) {
  Editor ed;
  ed.set_text("ab\ncd");
  at(3, 0);  // the end of the buffer
  EXPECT_EQ(ldelete(1, FALSE), FALSE);
  at(1, 0);
  EXPECT_EQ(ldelete(-1, FALSE), FALSE);
  EXPECT_EQ(ed.text(), "ab\ncd");
}

// The line end of a last line that holds text cannot be deleted: a kill
// there stops instead of piling up line ends that were never in the text.
TEST(Delete, AtTheEndOfTheLastLineKillsNothing) {
  Editor ed;
  ed.set_text("ab\ncd");
  at(2, 2);
  EXPECT_EQ(kill_chars(INT_MAX), FALSE);
  EXPECT_EQ(current_kill(), "");
  EXPECT_EQ(ed.text(), "ab\ncd");
  // From the end of the buffer backward: the point moves onto the last
  // line, which loses nothing.
  at(3, 0);
  lastflag = 0;
  ASSERT_EQ(kill_chars(-2), TRUE);
  EXPECT_EQ(ed.text(), "ab\nc");
  EXPECT_EQ(current_kill(), "d");
}

TEST(Delete, AnEmptyLastLineGoesWithItsLineEnd) {
  Editor ed;
  ed.set_text("ab\n");
  at(2, 0);
  ASSERT_EQ(kill_chars(1), TRUE);
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(curwp->dotline, curbp->header);
  EXPECT_EQ(current_kill(), "\n");
}

TEST(Join, LastLineEmptyIsRemovedOtherwiseNothing) {
  Editor ed;
  ed.set_text("ab\n");
  at(2, 0);
  ASSERT_EQ(ldelnewline(), TRUE);
  EXPECT_EQ(ed.text(), "ab");
  at(1, 0);
  ASSERT_EQ(ldelnewline(), TRUE);
  EXPECT_EQ(ed.text(), "ab");
}

TEST(Join, ReferencesOnTheSecondLineMoveByTheFirstLinesLength) {
  Editor ed;
  ed.set_text("abc\ndefgh\nij");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  other->topline = nth(2);
  other->dotline = nth(2);
  other->dotoff = 4;
  other->markline[5] = nth(2);
  other->markoff[5] = 1;
  at(1, 3);
  ASSERT_EQ(ldelnewline(), TRUE);  // no room in "abc": a new block
  EXPECT_EQ(ed.text(), "abcdefgh\nij");
  EXPECT_EQ(other->topline, nth(1));
  EXPECT_EQ(other->dotline, nth(1));
  EXPECT_EQ(other->dotoff, 7);
  EXPECT_EQ(other->markoff[5], 4);
  EXPECT_EQ(check_positions(), "");
}

TEST(Newline, AtOffsetZeroMakesAnEmptyLineAbove) {
  Editor ed;
  ed.set_text("abc");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  other->dotoff = 2;
  at(1, 0);
  Line* old = curwp->dotline;
  ASSERT_EQ(lnewline(), TRUE);
  EXPECT_EQ(ed.text(), "\nabc");
  EXPECT_EQ(curwp->dotline, old);
  EXPECT_EQ(curwp->dotoff, 0);
  EXPECT_EQ(other->dotline, old);
  EXPECT_EQ(other->dotoff, 2);
  EXPECT_EQ(check_positions(), "");
}

TEST(InsertSpace, LeavesThePointBeforeTheSpaces) {
  struct Case {
    int n;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {3, TRUE, "ab   cd"},
      {0, TRUE, "abcd"},
      {-2, FALSE, "abcd"},
      {INT_MIN, FALSE, "abcd"},
      {INT_MAX, FALSE, "abcd"},  // longer than any line: refused
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ed.set_text("abcd");
    at(1, 2);
    EXPECT_EQ(run(insspace, TRUE, c.n), c.status);
    EXPECT_EQ(ed.text(), c.text);
    EXPECT_EQ(curwp->dotoff, 2);
  }
  EXPECT_STREQ(lastmesg, "%Line too long");
}

TEST(Text, GetctextIsTheWholeLine) {
  Editor ed;
  ed.set_text(std::string(200, 'q') + "\nnext");
  EXPECT_EQ(getctext(), std::string(200, 'q'));
}

// ---------------------------------------------------------------- kill ring

TEST(KillRun, KillsInARowAppendOtherCommandsBreakTheRun) {
  struct Case {
    const char* keys;
    const char* text;  // the buffer after the keys
  };
  const Case cases[] = {
      // ^K ^K takes the line and its end; one ^Y gives both back.
      {"^K ^K ^Y", "abc\ndef"},
      // The argument prefix does not break the run either.
      {"^K ^U 1 ^K ^Y", "abc\ndef"},
      // Another command in between: the ^Y gives the second kill alone.
      {"^K ^F ^B ^K ^Y", "\ndef"},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ed.set_text("abc\ndef");
    ed.keys(c.keys);
    EXPECT_EQ(ed.text(), c.text);
  }
}

TEST(KillRun, AMetaPrefixedKillAppends) {
  Editor ed;
  ed.set_text("abc def");
  at(1, 4);
  curwp->markline[0] = curwp->dotline;
  curwp->markoff[0] = 0;
  // ^K kills "def"; copy-region behind the meta prefix adds "abc ".
  ed.keys("^K M-W");
  EXPECT_EQ(current_kill(), "defabc ");
  EXPECT_EQ(ed.text(), "abc ");
}

TEST(KillRing, SixHundredCharactersForwardTakeThreeChunks) {
  Editor ed;
  ed.set_text(std::string(600, 'x') + "\nrest");
  ed.keys("^K");
  EXPECT_EQ(chunks(kill_index), 3);
  EXPECT_EQ(kused[kill_index], 100);
  EXPECT_EQ(kskip[kill_index], 0);
  EXPECT_EQ(current_kill(), std::string(600, 'x'));
}

TEST(KillRing, BackwardKillsReadInTextOrder) {
  Editor ed;
  ed.set_text("abcdef");
  at(1, 6);
  lastflag = 0;
  // One character at a time, as repeated delete-previous-character would.
  for (int i = 0; i < 3; ++i) {
    thisflag = 0;
    ASSERT_EQ(kill_chars(-1), TRUE);
    lastflag = thisflag;
  }
  EXPECT_EQ(current_kill(), "def");
  // Past a whole chunk backward, and then forward again at the other end.
  ed.set_text(std::string(300, 'a') + "XYZ");
  at(1, 300);
  lastflag = 0;
  thisflag = 0;
  ASSERT_EQ(kill_chars(-300), TRUE);
  lastflag = thisflag;
  ASSERT_EQ(kill_chars(2), TRUE);
  EXPECT_EQ(current_kill(), std::string(300, 'a') + "XY");
  EXPECT_EQ(chunks(kill_index), 3);
}

TEST(KillRing, ForwardThenBackwardBuildsOneKill) {
  Editor ed;
  ed.set_text("abcd");
  at(1, 1);
  lastflag = 0;
  thisflag = 0;
  ASSERT_EQ(kill_chars(2), TRUE);
  lastflag = thisflag;
  ASSERT_EQ(kill_chars(-1), TRUE);
  EXPECT_EQ(current_kill(), "abc");
  EXPECT_EQ(ed.text(), "d");
}

TEST(Yank, ThreeCopiesThenYankPopReplacesTheLastCopy) {
  Editor ed;
  ed.set_text("one\ntwo\n");
  ed.keys("^K ^F ^K");  // kills "one", then "two": two kills
  EXPECT_EQ(ed.text(), "\n\n");
  EXPECT_EQ(current_kill(), "two");
  ed.keys("^U 3 ^Y");
  EXPECT_EQ(ed.text(), "\ntwotwotwo\n");
  EXPECT_EQ(last_size, 3);
  ed.keys("M-Y");
  EXPECT_EQ(ed.text(), "\ntwotwoone\n");
  EXPECT_EQ(current_kill(), "one");
  // Again: round to "two", the only other filled slot.
  ed.keys("M-Y");
  EXPECT_EQ(ed.text(), "\ntwotwotwo\n");
}

// A CR that is text stays text through a kill, a yank and their undoing;
// only in a string of the language ($kill) does it read as a line end, as
// every CR there does.
TEST(Yank, ACarriageReturnInTheTextComesBackAsText) {
  Editor ed;
  ed.set_text("abc\r\nnext");
  ed.keys("^K ^K");
  EXPECT_EQ(current_kill(), "abc\r\n");
  EXPECT_EQ(getkill(), "abc\r\r");
  EXPECT_EQ(ed.text(), "next");
  ed.keys("^Y ^Y");
  EXPECT_EQ(ed.text(), "abc\r\nabc\r\nnext");
  ed.keys("^_ ^_");
  EXPECT_EQ(ed.text(), "next");
  ed.keys("^_ ^_");
  EXPECT_EQ(ed.text(), "abc\r\nnext");
  // Copied as a region, the same.
  ed.keys("M-< M-. ^N M-W M-> ^Y");
  EXPECT_EQ(ed.text(), "abc\r\nnext\nabc\r\n");
  EXPECT_EQ(check_positions(), "");
}

TEST(Yank, MultiLineKillIntoTheMiddleOfALine) {
  Editor ed;
  ed.set_text("A\nB\nxy");
  ed.keys("^K ^K ^K");  // "A\nB"
  EXPECT_EQ(current_kill(), "A\nB");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  at(2, 1);  // "x|y"
  other->dotline = curwp->dotline;
  other->dotoff = 1;
  curwp->markline[0] = curwp->dotline;
  curwp->markoff[0] = 2;
  ASSERT_EQ(run(yank, TRUE, 2), TRUE);
  EXPECT_EQ(ed.text(), "\nxA\nBA\nBy");
  EXPECT_EQ(last_size, 3);
  EXPECT_EQ(curwp->dotline, nth(4));
  EXPECT_EQ(curwp->dotoff, 1);
  EXPECT_EQ(other->dotline, nth(2));
  EXPECT_EQ(other->dotoff, 1);
  EXPECT_EQ(curwp->markline[0], nth(4));
  EXPECT_EQ(curwp->markoff[0], 2);
  EXPECT_EQ(check_positions(), "");
  ASSERT_EQ(run(yank_pop), TRUE);  // the last copy goes, the same kill returns
  EXPECT_EQ(ed.text(), "\nxA\nBA\nBy");
  EXPECT_EQ(check_positions(), "");
}

TEST(Yank, EmptySlotInsertsNothing) {
  Editor ed;
  ed.set_text("ab");
  last_size = 7;
  EXPECT_EQ(run(yank), TRUE);
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(last_size, 0);
  EXPECT_FALSE(lastflag & CF_YANK);
}

TEST(Yank, Counts) {
  struct Case {
    int n;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {0, TRUE, "ab"},
      {-1, FALSE, "ab"},
      {INT_MIN, FALSE, "ab"},
      {INT_MAX, FALSE, "ab"},  // far past the longest line: refused whole
      {2, TRUE, "xyxyab"},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ed.set_text("ab");
    lastflag = 0;
    kill_start();
    ASSERT_EQ(kinsert(KFORW, 'x'), TRUE);
    ASSERT_EQ(kinsert(KFORW, 'y'), TRUE);
    at(1, 0);
    EXPECT_EQ(run(yank, TRUE, c.n), c.status);
    EXPECT_EQ(ed.text(), c.text);
    if (c.n == 0) {
      EXPECT_TRUE(lastflag & CF_YANK);
    }
  }
}

TEST(Yank, RefusedInViewMode) {
  Editor ed;
  ed.set_text("abc");
  ed.keys("^K");
  curbp->modes |= MD_VIEW;
  EXPECT_EQ(run(yank), FALSE);
  EXPECT_EQ(ed.text(), "");
  EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
}

TEST(Yank, YankflagLeavesThePointAtTheStartAndYankPopRemovesExactlyThatText) {
  Editor ed;
  ed.set_text("A\nB\nxy\n12");
  ed.keys("^K ^K ^K");   // "A\nB"
  ed.keys("^F ^K ^K");   // a new kill: "xy\n"
  EXPECT_EQ(ed.text(), "\n12");
  yankflag = TRUE;
  at(2, 1);
  ed.keys("^Y");
  EXPECT_EQ(ed.text(), "\n1xy\n2");
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 1);
  ed.keys("M-Y");
  EXPECT_EQ(ed.text(), "\n1A\nB2");
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 1);
  EXPECT_EQ(check_positions(), "");
}

TEST(YankPop, WithoutAYankCyclesAndYanksOnce) {
  Editor ed;
  ed.set_text("a\nb\n");
  ed.keys("^K ^F ^K");  // "a", then "b"
  at(3, 0);
  ed.keys("M-Y");  // no yank before: cycle-ring without an argument does nothing
  EXPECT_EQ(ed.text(), "\n\nb");
  // After another command, with an argument: cycle, then yank at the point.
  ed.keys("^B M-1 M-Y");
  EXPECT_EQ(ed.text(), "\n\nab");
}

TEST(YankPop, CountsGoToTheCycle) {
  struct Case {
    int n;
    const char* text;  // after k1, k2, k3 were killed and k3 yanked
  };
  const Case cases[] = {
      {0, "k3"},        // no step: the same kill again
      {1, "k2"},
      {-1, "k1"},       // toward newer kills: round to the oldest
      {INT_MAX, "k2"},  // 2^31-1 = 1 mod 3
      {INT_MIN, "k1"},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    clear_ring(FALSE, 1);
    for (const char* k : {"k1", "k2", "k3"}) {
      next_kill();
      for (const char* p = k; *p; ++p) ASSERT_EQ(kinsert(KFORW, *p), TRUE);
    }
    ed.set_text("");
    ASSERT_EQ(run(yank), TRUE);
    EXPECT_EQ(run(yank_pop, TRUE, c.n), TRUE);
    EXPECT_EQ(ed.text(), c.text);
  }
}

TEST(CycleRing, Counts) {
  struct Case {
    int f, n;
    const char* kill;  // the current kill afterwards
  };
  // Kills k1 .. k3 in slots 1 .. 3, k3 current.
  const Case cases[] = {
      {FALSE, 5, "k3"},  // without an argument: nothing
      {TRUE, 0, "k3"},
      {TRUE, 1, "k2"},
      {TRUE, 2, "k1"},
      {TRUE, 3, "k3"},
      {TRUE, 4, "k2"},
      {TRUE, -1, "k1"},  // toward newer kills: round to the oldest
      {TRUE, -2, "k2"},
      {TRUE, INT_MAX, "k2"},  // 2^31-1 = 1 mod 3
      {TRUE, INT_MIN, "k1"},  // 2^31-1 steps toward newer
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.f) + " " + std::to_string(c.n));
    clear_ring(FALSE, 1);
    kill_index = 0;
    for (const char* k : {"k1", "k2", "k3"}) {
      next_kill();
      for (const char* p = k; *p; ++p) ASSERT_EQ(kinsert(KFORW, *p), TRUE);
    }
    EXPECT_EQ(cycle_ring(c.f, c.n), TRUE);
    EXPECT_EQ(current_kill(), c.kill);
  }
}

TEST(CycleRing, OneFilledSlotStaysAndAnEmptyRingDoesNothing) {
  Editor ed;
  EXPECT_EQ(cycle_ring(TRUE, 1), TRUE);
  EXPECT_EQ(kill_index, 0);
  next_kill();
  ASSERT_EQ(kinsert(KFORW, 'z'), TRUE);
  const int slot = kill_index;
  for (int n : {1, 5, -1, INT_MAX}) {
    EXPECT_EQ(cycle_ring(TRUE, n), TRUE);
    EXPECT_EQ(kill_index, slot);
  }
}

TEST(KillRing, SeventeenKillsLoseTheFirst) {
  Editor ed;
  for (int i = 1; i <= 17; ++i) {
    lastflag = 0;  // another command came between
    kill_start();
    std::string k = "k";
    k += std::to_string(i);
    for (char c : k) ASSERT_EQ(kinsert(KFORW, c), TRUE);
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    seen.push_back(current_kill());
    cycle_ring(TRUE, 1);
  }
  EXPECT_EQ(seen.front(), "k17");
  EXPECT_EQ(seen.back(), "k2");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "k1"), 0);
  EXPECT_EQ(current_kill(), "k17");  // sixteen steps: round once
}

TEST(KillRing, DeleteKillRingEmptiesEverySlot) {
  Editor ed;
  ed.set_text("a\nb\nc");
  ed.keys("^K ^F ^K ^F ^K");
  const int slot = kill_index;
  ed.keys("M-^Y");
  EXPECT_EQ(kill_index, slot);
  EXPECT_STREQ(lastmesg, "[Kill ring cleared]");
  for (int i = 0; i < NRING; ++i) {
    EXPECT_EQ(kbufh[i], nullptr);
    EXPECT_EQ(kused[i], KBLOCK);
    EXPECT_EQ(kskip[i], 0);
  }
  ed.keys("^Y");
  EXPECT_EQ(ed.text(), "\n\n");
}


// ---------------------------------------------------------------- out of memory

// The allocator of lines and kill chunks, made to fail from its k-th call
// on, as the system's does when memory runs out.
int allocs_left = -1;  // calls that still succeed; negative: all of them
void* failing_alloc(std::size_t n) {
  if (allocs_left == 0) return nullptr;
  if (allocs_left > 0) --allocs_left;
  return std::malloc(n);
}

struct MemoryLimit {
  explicit MemoryLimit(int calls) {
    allocs_left = calls;
    textalloc = failing_alloc;
  }
  ~MemoryLimit() {
    textalloc = std::malloc;
    allocs_left = -1;
  }
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;
};

// Copies of a multi-line kill that run out of memory part way are taken
// out again, wherever the point was: the text is as before, and unchanged.
TEST(OutOfMemory, YankOfCopiesIsAllOrNothing) {
  struct Case {
    const char* name;
    const char* text;
    int line, off;  // the point; line 0: the end of the buffer
  };
  const Case cases[] = {
      {"mid_line", "first\nxy\nlast", 2, 1},
      {"line_start", "first\nxy\nlast", 2, 0},
      {"line_end", "first\nxy\nlast", 3, 4},
      {"buffer_end", "first\nxy", 0, 0},
      {"empty_buffer", "", 0, 0},
  };
  Editor ed;
  for (const Case& c : cases) {
    // Each allocation in turn fails, until a yank needs no more than that.
    for (int calls = 0; calls < 40; ++calls) {
      SCOPED_TRACE(std::string(c.name) + ", allocations allowed: " + std::to_string(calls));
      curbp->flags &= ~BF_CHANGED;
      ed.set_text(c.text);
      if (!*c.text) {
        ASSERT_EQ(bclear(curbp), TRUE);
      }
      lastflag = 0;
      kill_start();
      for (char ch : std::string("kill\ntext of some length\nmore"))
        ASSERT_EQ(kinsert(KFORW, ch), TRUE);
      if (c.line > 0) at(c.line, c.off);
      else curwp->dotline = curbp->header, curwp->dotoff = 0;
      const std::string before = ed.text();
      curbp->flags &= ~BF_CHANGED;
      int status;
      {
        MemoryLimit limit(calls);
        status = run(yank, TRUE, 4);
      }
      if (status == TRUE) {
        EXPECT_GT(calls, 4) << "four copies need allocations";
        break;
      }
      EXPECT_EQ(status, FALSE);
      EXPECT_EQ(ed.text(), before);
      EXPECT_FALSE(curbp->flags & BF_CHANGED);
      EXPECT_STREQ(lastmesg, "%Out of memory");
      EXPECT_EQ(check_positions(), "");
    }
  }
}

// A file inserted part way when memory runs out is taken out again: the
// text, the point, mark 0 and the changed flag are as before.
TEST(OutOfMemory, InsertFileIsAllOrNothing) {
  files::TempDir dir;
  // Lines long enough to take an allocation each, beside those carved.
  const std::string line(70000, 'x');
  files::put(dir / "f", line + "\nshort\n" + line + "\n");
  Editor ed;
  for (int calls = 0; calls < 10; ++calls) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(calls));
    ed.set_text("above\nbelow");
    at(2, 2);
    curwp->markline[0] = nullptr;
    curbp->flags &= ~BF_CHANGED;
    int status;
    {
      MemoryLimit limit(calls);
      status = ifile((dir / "f").c_str());
    }
    if (status == TRUE) {
      EXPECT_EQ(ed.text(), "above\n" + line + "\nshort\n" + line + "\nbelow");
      EXPECT_GT(calls, 1) << "three lines need allocations";
      break;
    }
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(ed.text(), "above\nbelow");
    EXPECT_EQ(ed.line(), 2);
    EXPECT_EQ(ed.offset(), 2);
    EXPECT_EQ(curwp->markline[0], nullptr);
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    EXPECT_STREQ(lastmesg, "%Out of memory");
    EXPECT_EQ(check_positions(), "");
  }
}

// A kill whose text the kill ring has no room for deletes nothing.
TEST(OutOfMemory, KillWithoutRoomInTheRingDeletesNothing) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::string(100, 'a' + i) + "\n";
  ed.set_text(text + "end");
  {
    MemoryLimit limit(3);  // the kill takes nine chunks
    ed.keys("^U 2 0 ^K");
  }
  EXPECT_EQ(ed.text(), text + "end");
  EXPECT_STREQ(lastmesg, "%Out of memory");
  ed.keys("^U 2 0 ^K");  // with memory, the same kill goes through
  EXPECT_EQ(ed.text(), "end");
  EXPECT_EQ(current_kill(), text);
}

// The huge yank of a killed line arriving in one write, as a paste brings
// it: refused at once, the editor goes on.
TEST(OutOfMemory, YankThatCannotSucceedIsRefusedAtOnce) {
  Editor ed;
  ed.set_text("line one\nline two\nline three");
  ed.type("\x0b\x0b\x15" "2147483647\x19");
  EXPECT_EQ(ed.msg(), "%Out of memory");
  EXPECT_EQ(ed.text(), "line two\nline three");
  EXPECT_FALSE(ed.finished());
  ed.keys("^Y");
  EXPECT_EQ(ed.text(), "line one\nline two\nline three");
}

// ---------------------------------------------------------------- the longest line

// A line of 2^31 - 1 bytes, the most a line can hold, followed by "xy".
// Its text is mapped, not written: untouched pages cost nothing, and the
// code under test reads only its length and a few bytes near its end.
class LongestLine : public ::testing::Test {
 protected:
  static constexpr std::size_t BYTES = sizeof(Line) + static_cast<std::size_t>(MAXLINE);
  void SetUp() override {
    void* p = mmap(nullptr, BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    huge_ = static_cast<Line*>(p);
    huge_->size = huge_->used = MAXLINE;
    ed_.set_text("xy");
    Line* xy = lforw(curbp->header);
    huge_->prev = curbp->header;
    huge_->next = xy;
    curbp->header->next = huge_;
    xy->prev = huge_;
  }
  void TearDown() override {
    // Out of the buffer again before anything could free it.
    curbp->header->next = huge_->next;
    huge_->next->prev = curbp->header;
    curwp->topline = curwp->dotline = lforw(curbp->header);
    curwp->dotoff = 0;
    munmap(huge_, BYTES);
  }
  Editor ed_;
  Line* huge_ = nullptr;
};

TEST_F(LongestLine, PositionSizeAndSearchCountItsEnd) {
  at(2, 0);
  ASSERT_EQ(showcpos(FALSE, 1), TRUE);
  EXPECT_STREQ(lastmesg, "Line 2/3 Col 0/2 Char 2147483648/2147483651 (99%) char = 0x78");

  ASSERT_EQ(makelist(FALSE), TRUE);
  bool listed = false;
  for (Line* lp = lforw(blistp->header); lp != blistp->header; lp = lforw(lp))
    listed |= std::string(reinterpret_cast<char*>(ltext(lp)), llength(lp)).find(" 2147483651 main") !=
              std::string::npos;
  EXPECT_TRUE(listed);

  // A search that starts near the end jumps past the line end.
  curwp->dotline = huge_;
  curwp->dotoff = MAXLINE - 1;
  std::strcpy(pat, "xy");
  setjtable();
  ASSERT_EQ(scanner(DIR_FORWARD, PLACE_START, 1), TRUE);
  EXPECT_EQ(curwp->dotline, lforw(huge_));
  EXPECT_EQ(curwp->dotoff, 0);
}

}  // namespace
