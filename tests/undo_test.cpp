// Undo and redo: random edits undone to the byte and redone, steps as the
// user makes them, the changed flag, the bounds, narrowing, and the record
// a journal replays.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "basic.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "file.h"
#include "files_fixture.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "random.h"
#include "region.h"
#include "undo.h"
#include "window.h"
#include "word.h"

namespace {

// Every line of the buffer with its line end, the lines hidden by narrowing
// included: "" is a buffer without lines, "\n" one empty line.
std::string whole(const Buffer* bp = curbp) {
  // The hidden lines hang in two chains that end in null, while the visible ones form a ring that
  // comes back to the header, so the loops below end on different tests. Their order, hidtop,
  // ring, hidbot, is the order of the text.
  std::string s;
  auto add = [&s](const Line* lp) {
    s.append(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp)));
    s += '\n';
  };
  for (const Line* lp = bp->hidtop; lp; lp = lp->next) add(lp);
  for (const Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) add(lp);
  for (const Line* lp = bp->hidbot; lp; lp = lp->next) add(lp);
  return s;
}

// Run a command as the loop does: a step of its own, with its flags.
class Undo : public ::testing::Test {
 protected:
  // A failed ASSERT leaves the test body at once, but TearDown still runs, so neither a lowered
  // limit nor a sink that points at a test's own data reaches the next test.
  void TearDown() override {
    undolimits = saved_;
    undo_sink = nullptr;
  }
  // Taken when the fixture is built, before a test body can change undolimits.
  UndoLimits saved_ = undolimits;
};

// ---------------------------------------------------------------- property

struct PropertyCase {
  const char* name;
  unsigned seed;
  uint32_t chunk;  // bytes of text per record: small ones cut every text
  int commands;
};

// googletest finds this by argument type and prints the case's name in its messages; without it a
// failing case would show as raw bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class UndoProperty : public Undo, public ::testing::WithParamInterface<PropertyCase> {};

// Random primitive edits and commands, each a step; then every step undone
// one by one, each time giving the text as it was before that step, and
// redone one by one. A narrowing in the middle must not disturb positions.
TEST_P(UndoProperty, EveryStepUndoesToTheByteAndRedoes) {
  const PropertyCase& pc = GetParam();
  Editor ed;
  // The text is cut into records by this limit while the commands below are recorded, so it has to
  // be set before the first of them; TearDown puts the old value back.
  undolimits.chunk = pc.chunk;
  fillcol = 24;
  ed.set_text(
      "The quick brown fox\n\tjumps over\n\nthe lazy dog; and THEN\nsome more words here\n"
      "a\n  indented  line  \nlast");
  // A fixed seed gives the same stream of numbers on each run, so the command number in a failure
  // message can be reached again with the same build.
  std::mt19937 rng(pc.seed);
  // Gives 0 to n - 1. n must be above zero, since the remainder by zero is undefined; callers with
  // a length or a line count add 1 first, which also lets them pick the end.
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Picks a random visible position, the end of the buffer included. With 3 lines, pick(4) gives 0
  // to 3 and nth() gets 1 to 4, where 4 stands for the header. The header has no text, so its
  // offset is 0; on a line the offset may equal the length, which is the line's end.
  auto place = [&](Line** lp, int* off) {
    long lines = 0;
    for (Line* l = lforw(curbp->header); l != curbp->header; l = lforw(l)) ++lines;
    *lp = nth(1 + pick(static_cast<int>(lines) + 1));
    *off = *lp == curbp->header ? 0 : pick(llength(*lp) + 1);
  };
  auto move = [&] { place(&curwp->dotline, &curwp->dotoff); };
  auto mark = [&] { place(&curwp->markline[0], &curwp->markoff[0]); };

  using Op = std::function<void()>;
  // Results are thrown away because a command may refuse at a random position. What counts is
  // judged in the loop, by whether undo_steps() grew and whether the text changed. Region commands
  // call mark() first, so that both ends of the region are random.
  const std::vector<Op> ops = {
      [&] { (void)linsert(1 + pick(3), 'a' + pick(26)); },
      [&] { (void)linstr("xy\rz"); },
      [&] { (void)linstr("long run of text to cut into pieces"); },
      [&] { (void)lnewline(); },
      [&] { kill_start(); (void)ldelete(1 + pick(30), TRUE); },
      [&] { kill_start(); (void)ldelete(-1 - pick(30), TRUE); },
      [&] {  // as deleting a line end does: flagged first, never at the end
        if (curwp->dotline == curbp->header) return;
        lchange(WF_HARD);
        (void)ldelnewline();
      },
      [&] { (void)lowrite('Q'); },
      [&] { (void)lover("ov\rer"); },
      [&] { (void)putctext("replaced line"); },
      [&] { (void)insspace(TRUE, 2); },
      [&] { mark(); (void)killregion(FALSE, 1); },
      [&] { mark(); (void)copyregion(FALSE, 1); },
      [&] { (void)yank(TRUE, 1 + pick(2)); },
      [&] { (void)yank_pop(FALSE, 1); },
      [&] { mark(); (void)upperregion(FALSE, 1); },
      [&] { mark(); (void)lowerregion(FALSE, 1); },
      [&] { (void)twiddle(FALSE, 1); },
      [&] { (void)capword(TRUE, 1 + pick(2)); },
      [&] { (void)upperword(FALSE, 1); },
      [&] { (void)fillpara(FALSE, 1); },
      [&] { (void)killtext(TRUE, pick(3)); },
      [&] { (void)delfword(FALSE, 1); },
      [&] { (void)delbword(FALSE, 1); },
      [&] { (void)deblank(FALSE, 1); },
      [&] { mark(); (void)trim(FALSE, 1); },
      [&] { mark(); (void)entab(FALSE, 1); },
      [&] { mark(); (void)detab(FALSE, 1); },
      [&] { mark(); (void)indent_region(TRUE, 1); },
      [&] { mark(); (void)undent_region(TRUE, 1); },
      [&] { (void)openline(TRUE, 1 + pick(2)); },
      [&] { (void)newline(FALSE, 1); },
      [&] { (void)backdel(TRUE, 1 + pick(4)); },
      [&] { (void)forwdel(TRUE, 1 + pick(4)); },
      [&] { (void)killpara(FALSE, 1); },
      [&] { (void)indent(FALSE, 1); },
      [&] { (void)tab(FALSE, 1); },
      [&] { curbp->modes ^= MD_CMODE; },  // newlines and braces of C mode
  };

  // states[k] is the text after k steps and states[0] the text before any. The undo and redo loops
  // below use the index as the step number.
  std::vector<std::string> states = {whole()};
  bool narrowed = false;
  for (int i = 0; i < pc.commands; ++i) {
    // With 300 commands the narrowing starts at command 100 and ends at command 200; with 200
    // commands it lasts from 66 to 133. So steps are made before, inside and after it, and are
    // later undone in one run.
    if (i == pc.commands / 3) {
      // Narrow to the middle lines for a while: edits there count lines
      // from the top of the whole buffer.
      curwp->dotline = nth(2);
      curwp->dotoff = 0;
      curwp->markline[0] = nth(4);
      curwp->markoff[0] = 0;
      // The random edits may have left a text that narrow refuses, so the result is kept instead
      // of asserted, and widen is called only if the narrowing took place.
      narrowed = run(narrow) == TRUE;
    } else if (narrowed && i == 2 * pc.commands / 3) {
      ASSERT_EQ(run(widen), TRUE);
      narrowed = false;
    }
    move();
    // Read before the command, so that the comparison below tells whether this command recorded a
    // step.
    long before = undo_steps();
    // Closes the step before. Without it a change could join that step: the count would not grow,
    // and the text would differ from states.back().
    undo_boundary(-1);
    thisflag = 0;
    ops[static_cast<std::size_t>(pick(static_cast<int>(ops.size())))]();
    // The next command finds in lastflag what this one left in thisflag, so commands that depend
    // on their predecessor meet real sequences here.
    lastflag = thisflag;
    ASSERT_EQ(check_positions(), "") << "command " << i;
    if (undo_steps() > before) states.push_back(whole());
    else EXPECT_EQ(whole(), states.back()) << "a command that changed nothing made no step";
  }
  // Needed for very short runs: with one command both thirds are 0, the first branch is taken and
  // the narrowing still stands here. The undo loop needs the whole text, because undo refuses
  // changes in hidden lines.
  if (narrowed) {
    ASSERT_EQ(run(widen), TRUE);
  }
  // One entry per step plus the start text: 250 steps make 251 entries. A command that made two
  // steps, or an old step dropped at a bound, fails here and not as a puzzling mismatch in the
  // loops below.
  ASSERT_EQ(undo_steps(), static_cast<long>(states.size()) - 1);

  // Undoing step i must give states[i - 1], so the loop stops at 1. These are ASSERTs because
  // after one wrong text all later comparisons would fail too.
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_EQ(run(undo), TRUE) << "step " << i;
    ASSERT_EQ(whole(), states[i - 1]) << "undoing step " << i;
    ASSERT_EQ(check_positions(), "");
  }
  EXPECT_EQ(run(undo), FALSE);
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
  EXPECT_FALSE(curbp->flags & BF_CHANGED) << "back at the text as read";

  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_EQ(run(redo), TRUE) << "step " << i;
    ASSERT_EQ(whole(), states[i]) << "redoing step " << i;
    ASSERT_EQ(check_positions(), "");
  }
  EXPECT_EQ(run(redo), FALSE);
  EXPECT_EQ(ed.msg(), "[Nothing to redo]");
}

// The first three cases have a limit far above any text used here. A limit of 5 cuts the 13 bytes
// of "replaced line" into at least three records and a limit of 2 into at least seven, so undo has
// to join pieces in the right order.
INSTANTIATE_TEST_SUITE_P(
    Undo, UndoProperty,
    ::testing::Values(PropertyCase{"seed1", 1, (1u << 28) - 1, 300},
                      PropertyCase{"seed2", 2, (1u << 28) - 1, 300},
                      PropertyCase{"seed3", 3, (1u << 28) - 1, 300},
                      PropertyCase{"seed4_small_records", 4, 5, 300},
                      PropertyCase{"seed5_tiny_records", 5, 2, 200}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---------------------------------------------------------------- steps

TEST_F(Undo, TypingIsOneStepPerWordAndRedoPutsItBack) {
  Editor ed;
  ed.type("hello world");
  ed.keys("^_");
  // The blank belongs to the word before it, so the typing made the steps "hello " and "world",
  // and the first undo takes only the second.
  EXPECT_EQ(ed.text(), "hello ");
  EXPECT_EQ(ed.msg(), "[Undo]");
  ed.keys("^X U");
  EXPECT_EQ(ed.text(), "");
  ed.keys("^_");
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), "hello ");
  EXPECT_EQ(ed.msg(), "[Redo]");
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), "hello world");
  EXPECT_EQ(ed.offset(), 11) << "redo leaves the point where typing did";
  ed.keys("M-_");
  EXPECT_EQ(ed.msg(), "[Nothing to redo]");
}

// Commands that change bytes in place, with characters of different lengths.
TEST_F(Undo, TransposeAndCaseInUtf8AreUndone) {
  use_locale("C.UTF-8");
  Editor ed;
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and b is one. The text holds a two-byte and a three-byte character, so swapping them moves the
  // boundary between them from offset 3 to offset 4.
  ed.set_text("a\xc3\xa9\xe6\x97\xa5" "b word");
  ed.keys("^F ^F ^T");
  EXPECT_EQ(ed.text(), "a\xe6\x97\xa5\xc3\xa9" "b word");
  ed.keys("^E M-B M-U");
  EXPECT_EQ(ed.text(), "a\xe6\x97\xa5\xc3\xa9" "b WORD");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "a\xe6\x97\xa5\xc3\xa9" "b word");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "a\xc3\xa9\xe6\x97\xa5" "b word");
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Undo, AnyOtherCommandEndsTheTypedStep) {
  Editor ed;
  ed.type("abc");
  // ^B puts the point before "c", so the "d" makes "abdc". If the motion did not end the step, the
  // first undo would remove all four letters.
  ed.keys("^B");
  ed.type("d");  // a motion between: two steps although one word
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "abc");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "");
}

TEST_F(Undo, UndoPutsThePointAtTheChangeAndANewChangeDropsRedo) {
  Editor ed;
  ed.set_text("one two three");
  ed.keys("M-F M-F");  // after "two"
  ed.keys("M-^H");     // delete-previous-word
  ASSERT_NE(ed.text(), "one two three");
  // Moves the point away from the deletion, so that offset 4 afterwards can only come from the
  // undo.
  ed.keys("^E");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "one two three");
  EXPECT_EQ(ed.offset(), 4) << "where the deletion was";
  // The undone deletion could be redone up to here. Typing makes a new change on top of it, so the
  // redo that follows finds nothing and must leave the text alone.
  ed.type("X");
  EXPECT_EQ(ed.text(), "one Xtwo three");
  ed.keys("M-_");
  EXPECT_EQ(ed.msg(), "[Nothing to redo]");
  EXPECT_EQ(ed.text(), "one Xtwo three");
}

TEST_F(Undo, AKeyboardMacroRunIsOneStep) {
  Editor ed;
  ed.keys("^X (");
  ed.type("ab");
  ed.keys("RET");
  ed.type("cde");
  ed.keys("^H ^H");  // deletions backwards within one step
  ed.keys("^X )");
  // Recording left "ab\nc"; the replay at its end adds the same once more, giving "ab\ncab\nc".
  // The replay holds a newline, two words and deletions, yet one undo takes it all back.
  ed.keys("^X E");
  EXPECT_EQ(ed.text(), "ab\ncab\nc");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "ab\nc");
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), "ab\ncab\nc");
}

TEST_F(Undo, APasteIsOneStepOfItsOwn) {
  Editor ed;
  ed.type("ab");
  ed.paste("cd ef\ngh");
  // The text is now "abcd ef\nghij" in three steps: "ab", the paste and "ij". Neither the blank
  // nor the newline inside the paste splits it.
  ed.type("ij");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "abcd ef\ngh");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "ab") << "the paste went whole, the word before it stayed";
}

TEST_F(Undo, CountsTakeSeveralStepsAndNegativeCountsRedo) {
  Editor ed;
  // Four steps: "a ", "b ", "c " and "d". Undoing 3 leaves "a ", redoing 2 gives "a b c ", and a
  // count of 9 undoes the three that are left and then reports the end of the history.
  ed.type("a b c d");
  ed.keys("^U 3 ^_");
  EXPECT_EQ(ed.text(), "a ");
  ed.keys("^U - 2 ^_");
  EXPECT_EQ(ed.text(), "a b c ");
  ed.keys("^U 9 ^_");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
}

TEST_F(Undo, ViewModeRefusesUndo) {
  Editor ed;
  ed.type("text");
  curbp->modes |= MD_VIEW;
  ed.keys("^_");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
  EXPECT_EQ(ed.text(), "text");
  // Nothing has been undone, so this message and not "[Nothing to redo]" shows that the mode is
  // tested before the history.
  ed.keys("M-_");
  EXPECT_EQ(ed.msg(), "[Key illegal in VIEW mode]");
}

// ---------------------------------------------------------------- the changed flag

TEST_F(Undo, UndoingToTheSavedTextClearsTheChangedFlag) {
  files::TempDir dir;
  const std::string f = dir / "a.txt";
  files::put(f, "base\n");
  Editor ed(24, 80, {f});
  ed.keys("^E");
  ed.type(" one");
  // Saving also ends the typed step: the "X" typed next touches "one" but is undone alone. The
  // clean point thus lies between two steps, and the test crosses it in both directions.
  ed.keys("^X ^S");
  ASSERT_FALSE(curbp->flags & BF_CHANGED);
  ed.type("X");
  ASSERT_TRUE(curbp->flags & BF_CHANGED);
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "base one");
  EXPECT_FALSE(curbp->flags & BF_CHANGED) << "the text as saved";
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "base ");  // " " and "one" are steps of their own
  EXPECT_TRUE(curbp->flags & BF_CHANGED) << "older than the save";
  ed.keys("M-_");
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
  ed.keys("M-_");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  EXPECT_EQ(ed.row(22).substr(0, 2), "=*") << "the mode line shows it";
}

TEST_F(Undo, UndoRightAfterASaveMarksTheBufferChanged) {
  files::TempDir dir;
  const std::string f = dir / "a.txt";
  files::put(f, "x\n");
  Editor ed(24, 80, {f});
  ed.type("y");
  ed.keys("^X ^S");
  // This brings back the text as first read, yet the buffer counts as changed, because the file
  // now holds "yx". The clean point moved with the save.
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "x");
  EXPECT_TRUE(curbp->flags & BF_CHANGED);
  ed.keys("M-_");
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
}

TEST_F(Undo, ReadingAFileStartsTheHistoryAfresh) {
  files::TempDir dir;
  const std::string f = dir / "b.txt";
  files::put(f, "from the file\n");
  Editor ed;
  ed.type("typed");
  ed.keys("^X ^R");
  ed.type(f);
  ed.keys("RET");
  ed.keys("y");  // discard the changes
  ASSERT_EQ(ed.text(), "from the file");
  ed.keys("^_");
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
  EXPECT_EQ(ed.text(), "from the file");
}

TEST_F(Undo, InsertFileIsUndone) {
  files::TempDir dir;
  const std::string f = dir / "ins.txt";
  files::put(f, "i1\ni2\n");
  Editor ed;
  ed.set_text("a\nb");
  ed.keys("^N");
  ed.keys("^X ^I");
  ed.type(f);
  ed.keys("RET");
  ASSERT_EQ(ed.text(), "a\ni1\ni2\nb");
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "a\nb");
  ed.keys("M-_");
  EXPECT_EQ(ed.text(), "a\ni1\ni2\nb");
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Undo, AFilterIsUndoneToTheByte) {
  files::TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  Editor ed;
  ed.set_text("pear\napple\n\nfig");
  // whole() is compared, not ed.text(), so that the empty line and the last line end count as
  // well.
  const std::string before = whole();
  ed.keys("^X #");
  ed.type("sort\r");
  ASSERT_EQ(ed.text(), "\napple\nfig\npear");
  const std::string sorted = whole();
  ed.keys("^_");
  EXPECT_EQ(whole(), before);
  EXPECT_EQ(check_positions(), "");
  ed.keys("M-_");
  EXPECT_EQ(whole(), sorted);
}

// ---------------------------------------------------------------- bounds

TEST_F(Undo, TheOldestStepsGoBeyondTheStepBound) {
  Editor ed;
  // Five typed words make five steps, of which the newest three, "c ", "d " and "e ", are kept.
  // Undoing as far as possible therefore stops at "a b ".
  undolimits.steps = 3;
  for (const char* w : {"a ", "b ", "c ", "d ", "e "}) ed.type(w);
  EXPECT_EQ(undo_steps(), 3);
  ed.keys("^U 9 ^_");
  EXPECT_EQ(ed.text(), "a b ");
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
}

TEST_F(Undo, TheNewestStepStaysWholeBeyondTheMemoryBound) {
  Editor ed;
  ed.set_text(std::string(500, 'x'));
  ed.type("small word ");
  // Lowered only after the typing, so the typed steps exist first and the big kill has to push
  // them out. That leaves one step, although it alone is larger than the bound.
  undolimits.bytes = 64;
  ed.keys("^A ^K");  // one step of 511 bytes, over the bound
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(undo_steps(), 1);
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "small word " + std::string(500, 'x'));
  EXPECT_EQ(ed.msg(), "[Undo]");
  ed.keys("^_");
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
}

// ---------------------------------------------------------------- narrowing

TEST_F(Undo, ChangesBeforeANarrowingAreUndoneOnlyInside) {
  Editor ed;
  ed.set_text("l1\nl2\nl3\nl4\nl5");
  auto put = [](int line, const char* s) {
    at(line, 2);
    undo_boundary(-1);
    return linstr(s);
  };
  ASSERT_EQ(put(1, "A"), TRUE);
  ASSERT_EQ(put(5, "E"), TRUE);
  ASSERT_EQ(put(4, "B"), TRUE);
  // Narrow to lines 3 and 4: line 1 is hidden above, line 5 below.
  at(3, 0);
  curwp->markline[0] = nth(5);
  curwp->markoff[0] = 0;
  ASSERT_EQ(run(narrow), TRUE);
  ASSERT_EQ(ed.text(), "l3\nl4B");
  ASSERT_EQ(put(1, "C"), TRUE);  // line 3 of the whole buffer
  EXPECT_EQ(run(undo), TRUE);
  EXPECT_EQ(ed.text(), "l3\nl4B");
  EXPECT_EQ(run(undo), TRUE) << "line 4 is inside";
  EXPECT_EQ(ed.text(), "l3\nl4");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run(undo), FALSE) << "line 5 is hidden";
    EXPECT_EQ(ed.msg(), "%Undo reaches outside the narrowed text");
    EXPECT_EQ(ed.text(), "l3\nl4");
  }
  EXPECT_EQ(check_positions(), "");
  ASSERT_EQ(run(widen), TRUE);
  EXPECT_EQ(run(undo), TRUE);
  EXPECT_EQ(run(undo), TRUE);
  EXPECT_EQ(whole(), "l1\nl2\nl3\nl4\nl5\n");
  EXPECT_EQ(check_positions(), "");
  EXPECT_EQ(run(redo), TRUE);
  EXPECT_EQ(whole(), "l1A\nl2\nl3\nl4\nl5\n");
}

TEST_F(Undo, AStepThatFailsHalfWayIsPutBack) {
  Editor ed;
  ed.set_text("top\nmid\nend");
  // One step that changes line 1 and line 3.
  undo_boundary(-1);
  at(1, 3);
  ASSERT_EQ(linstr("1"), TRUE);
  // There is no boundary between the two insertions, so they stay one step.
  at(3, 3);
  ASSERT_EQ(linstr("3"), TRUE);
  std::string before = whole();
  at(3, 0);
  curwp->markline[0] = curbp->header;
  curwp->markoff[0] = 0;
  ASSERT_EQ(run(narrow), TRUE);  // only "end3" shows
  EXPECT_EQ(run(undo), FALSE);
  EXPECT_EQ(ed.text(), "end3") << "the part undone inside is redone";
  ASSERT_EQ(run(widen), TRUE);
  EXPECT_EQ(whole(), before);
  EXPECT_EQ(run(undo), TRUE);
  EXPECT_EQ(whole(), "top\nmid\nend\n");
}

// ---------------------------------------------------------------- safety

TEST_F(Undo, AHistoryThatNoLongerMatchesTheTextIsDropped) {
  Editor ed;
  ed.type("abc");
  lputc(nth(1), 1, 'X');  // behind the primitives' back
  // The history holds "abc" where the text now has "aXc". Undo compares before it deletes, so the
  // text stays as it is and the whole history goes.
  ed.keys("^_");
  EXPECT_EQ(ed.text(), "aXc");
  EXPECT_EQ(ed.msg(), "%Undo history does not match the text: it is dropped");
  ed.keys("^_");
  EXPECT_EQ(ed.msg(), "[Nothing to undo]");
}

TEST_F(Undo, AnInterruptedUndoLeavesTheRestToRedo) {
  Editor ed;
  ed.set_text("x");
  undo_boundary(-1);
  ASSERT_EQ(linstr("1\r2\r3\r"), TRUE);  // one step of several changes
  const std::string full = whole();
  hupflag = TRUE;
  EXPECT_EQ(undo(FALSE, 1), ABORT);
  // Cleared before the redo, which has to run to its end.
  hupflag = FALSE;
  EXPECT_NE(whole(), full);
  EXPECT_NE(whole(), "x\n");
  EXPECT_EQ(check_positions(), "");
  EXPECT_EQ(run(redo), TRUE);
  EXPECT_EQ(whole(), full);
  // Two undos are needed now: the interruption split the single step into the part that was undone
  // and the part that was not.
  EXPECT_EQ(run(undo), TRUE);
  EXPECT_EQ(run(undo), TRUE);
  EXPECT_EQ(whole(), "x\n");
}

TEST_F(Undo, OtherWindowsAndMarksStayOnLiveLines) {
  Editor ed;
  ed.set_text("a\nb\nc");
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* other = curwp->next;
  other->dotline = nth(3);
  other->markline[2] = nth(2);
  at(1, 1);
  ASSERT_EQ(run(Command([](int, int) {
              kill_start();
              return ldelete(3, TRUE);
            })),
            TRUE);
  ASSERT_EQ(ed.text(), "ac");
  ASSERT_EQ(run(undo), TRUE);
  EXPECT_EQ(ed.text(), "a\nb\nc");
  EXPECT_EQ(check_positions(), "");
  ASSERT_EQ(run(redo), TRUE);
  EXPECT_EQ(check_positions(), "");
}

// ---------------------------------------------------------------- the journal

struct Journal {
  // The two vectors run in parallel: texts[i] holds the bytes that belong to changes[i].
  std::vector<UndoChange> changes;
  std::vector<std::string> texts;
};
// The sink is a plain function with no argument for data of its own, so it reaches the running
// test's journal through this pointer, which must be set before undo_sink is.
Journal* journal = nullptr;

void sink(const Buffer*, const UndoChange* c, const unsigned char* text) {
  // A null change means that the history starts afresh, so what was gathered so far no longer
  // leads to the present text.
  if (!c) {
    journal->changes.clear();
    journal->texts.clear();
    return;
  }
  journal->changes.push_back(*c);
  // The bytes are copied, so the journal does not depend on how long the caller keeps them. A null
  // text is stored as an empty string whatever len says, which keeps the vectors equally long.
  journal->texts.emplace_back(reinterpret_cast<const char*>(text), text ? c->len : 0);
}

// What the sink saw, replayed on the text as it was, gives the text as it
// is: edits, undos and redos alike.
TEST_F(Undo, TheChangesASinkSeesReplayToTheSameText) {
  Editor ed;
  const std::string start = "alpha beta\ngamma\n\ndelta";
  ed.set_text(start);
  Journal j;
  journal = &j;
  undo_sink = sink;
  ed.keys("M-F");
  ed.type(" inserted\rnew line");
  ed.keys("^N ^A ^K ^K ^Y ^Y");
  ed.keys("M-< M-. M-> ^X ^U");  // case-region-upper over everything
  ed.keys("^_ ^_ M-_");
  ed.keys("M-Q");
  const std::string end = whole();
  // Must be off before the replay: set_text and undo_apply could otherwise add to or clear the
  // very journal the loop walks.
  undo_sink = nullptr;

  ed.set_text(start);
  UndoPause quiet;
  // The changes are applied forwards only. An undo reached the sink as changes of its own, so
  // replaying needs no notion of undo or redo.
  for (std::size_t i = 0; i < j.changes.size(); ++i)
    ASSERT_EQ(undo_apply(j.changes[i], reinterpret_cast<const unsigned char*>(j.texts[i].data()),
                         FALSE),
              TRUE)
        << "change " << i;
  EXPECT_EQ(whole(), end);
}

}  // namespace
