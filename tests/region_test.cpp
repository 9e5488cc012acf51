// The region, the commands on it, and narrowing.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "basic.h"
#include "display.h"
#include "editor.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "region.h"
#include "screen.h"
#include "window.h"

namespace {

void markat(int line, int off) {
  curwp->markline[0] = nth(line);
  curwp->markoff[0] = off;
}

std::string current_kill() {
  std::string s;
  kill_each([&s](int c) { s.push_back(static_cast<char>(c)); });
  return s;
}

std::string region_text() {
  Region r;
  if (getregion(&r) != TRUE) return "<none>";
  std::string buf(static_cast<std::size_t>(r.size) + 1, '\0');
  regtostr(buf.data(), &r);
  buf.pop_back();
  return buf;
}

TEST(Region, BothOrdersAndEveryDistance) {
  struct Case {
    int pl, po, ml, mo;  // point and mark: line, offset
    int line, off;       // region start
    long size;
    const char* text;
  };
  const Case cases[] = {
      {1, 7, 1, 3, 1, 3, 4, "3456"},
      {1, 3, 1, 7, 1, 3, 4, "3456"},
      {1, 4, 1, 4, 1, 4, 0, ""},
      // Mark two lines below: rest of line 1, its end, line 2, its end, 2.
      {1, 8, 3, 2, 1, 8, 2 + 1 + 3 + 1 + 2, "89\rabc\rxy"},
      {3, 2, 1, 8, 1, 8, 9, "89\rabc\rxy"},
      // The mark at the end of the buffer.
      {2, 1, 4, 0, 2, 1, 2 + 1 + 5 + 1, "bc\rxyzzy\r"},
  };
  Editor ed;
  ed.set_text("0123456789\nabc\nxyzzy");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pl << "," << c.po << " / " << c.ml << "," << c.mo);
    at(c.pl, c.po);
    markat(c.ml, c.mo);
    Region r;
    ASSERT_EQ(getregion(&r), TRUE);
    EXPECT_EQ(r.line, nth(c.line));
    EXPECT_EQ(r.offset, c.off);
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(region_text(), c.text);
  }
}

TEST(Region, NoMarkAndALostMark) {
  Editor ed;
  ed.set_text("abc\ndef");
  Region r;
  EXPECT_EQ(getregion(&r), FALSE);
  EXPECT_STREQ(lastmesg, "No mark set in this window");
  EXPECT_EQ(getreg(), "ERROR");
  // A mark on a line of another buffer is never found: it is dropped.
  curwp->markline[0] = blistp->header;
  EXPECT_EQ(getregion(&r), FALSE);
  EXPECT_STREQ(lastmesg, "Bug: lost mark");
  EXPECT_EQ(curwp->markline[0], nullptr);
}

TEST(Region, RegionCommandsWithoutAMarkFail) {
  Editor ed;
  ed.set_text("abc\ndef");
  for (Command fn : {killregion, copyregion, lowerregion, upperregion, narrow}) {
    EXPECT_EQ(run(fn), FALSE);
    EXPECT_STREQ(lastmesg, "No mark set in this window");
  }
  // The line commands process no line and still succeed.
  EXPECT_EQ(run(indent_region), TRUE);
  EXPECT_EQ(run(undent_region), TRUE);
  EXPECT_EQ(ed.text(), "abc\ndef");
}

TEST(Region, GetregIsTheWholeRegion) {
  Editor ed;
  ed.set_text(std::string(200, 'r') + "\nst");
  at(1, 0);
  markat(2, 1);
  EXPECT_EQ(getreg(), std::string(200, 'r') + "\rs");
  markat(1, 5);
  EXPECT_EQ(getreg(), "rrrrr");
}

TEST(Region, ReglinesCountsTouchedLinesAndMovesToTheStart) {
  struct Case {
    int pl, po, ml, mo;
    long lines;
  };
  const Case cases[] = {
      {1, 0, 3, 0, 2},  // ending at a line start: that line is not touched
      {1, 0, 3, 1, 3},
      {2, 2, 1, 1, 2},
      {1, 1, 1, 1, 1},  // empty, inside a line: that line
      {1, 0, 4, 0, 3},  // to the end of the buffer
  };
  Editor ed;
  ed.set_text("one\ntwo\nsix");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pl << "," << c.po << " / " << c.ml << "," << c.mo);
    at(c.pl, c.po);
    markat(c.ml, c.mo);
    Region r;
    ASSERT_EQ(getregion(&r), TRUE);
    EXPECT_EQ(reglines(), c.lines);
    EXPECT_EQ(curwp->dotline, r.line);
    EXPECT_EQ(curwp->dotoff, r.offset);
  }
}

TEST(KillRegion, KillsIntoTheRingAndYankRestores) {
  Editor ed;
  ed.set_text("abc\ndef\nghi");
  at(3, 1);
  markat(1, 2);
  ed.keys("^W");
  EXPECT_EQ(ed.text(), "abhi");
  EXPECT_EQ(current_kill(), "c\ndef\ng");
  EXPECT_EQ(ed.offset(), 2);
  ed.keys("^Y");
  EXPECT_EQ(ed.text(), "abc\ndef\nghi");
  EXPECT_EQ(check_positions(), "");
}

TEST(CopyRegion, TwiceInARowAppendsAndLeavesTheText) {
  Editor ed;
  ed.set_text("abc\ndef");
  at(2, 1);
  markat(1, 1);
  ed.keys("M-W");
  EXPECT_STREQ(lastmesg, "[region copied]");
  EXPECT_EQ(current_kill(), "bc\nd");
  ed.keys("M-W");
  EXPECT_EQ(current_kill(), "bc\ndbc\nd");
  EXPECT_EQ(ed.text(), "abc\ndef");
  EXPECT_EQ(ed.line(), 2);
  EXPECT_EQ(ed.offset(), 1);
  // Another command between: a new kill.
  ed.keys("^F ^B M-W");
  EXPECT_EQ(current_kill(), "bc\nd");
}

TEST(CaseRegion, ChangesLettersAcrossLinesOnly) {
  Editor ed;
  ed.set_text("aBc-1\nxYz");
  at(1, 1);
  markat(2, 2);
  ed.keys("^X^U");
  EXPECT_EQ(ed.text(), "aBC-1\nXYz");
  ed.keys("^X^L");
  EXPECT_EQ(ed.text(), "abc-1\nxyz");
  EXPECT_EQ(ed.line(), 1);
  EXPECT_EQ(ed.offset(), 1);
}

TEST(RegionCommands, RefusedInViewMode) {
  Editor ed;
  ed.set_text("abc\ndef");
  at(1, 0);
  markat(2, 3);
  curbp->modes |= MD_VIEW;
  for (Command fn : {killregion, lowerregion, upperregion, indent_region, undent_region}) {
    EXPECT_EQ(run(fn), FALSE);
    EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
  }
  EXPECT_EQ(ed.text(), "abc\ndef");
  EXPECT_EQ(run(copyregion), TRUE);  // copying changes nothing
}

TEST(IndentRegion, Counts) {
  struct Case {
    int f, n;
    int cmode;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {FALSE, 7, 0, TRUE, "a\n\tb\n\t#c\n\td\ne"},
      {TRUE, 2, 1, TRUE, "a\n\t\tb\n#c\n\t\td\ne"},
      {TRUE, 0, 0, TRUE, "a\nb\n#c\nd\ne"},
      {TRUE, -3, 0, TRUE, "a\nb\n#c\nd\ne"},
      {TRUE, INT_MIN, 0, TRUE, "a\nb\n#c\nd\ne"},
      // Past the longest line: refused at the first line.
      {TRUE, INT_MAX, 0, FALSE, "a\nb\n#c\nd\ne"},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " " << c.n << " cmode " << c.cmode);
    ed.set_text("a\nb\n#c\nd\ne");
    curbp->modes = c.cmode ? MD_CMODE : 0;
    at(4, 1);  // the region: the start of line 2 to inside line 4
    markat(2, 0);
    EXPECT_EQ(run(indent_region, c.f, c.n), c.status);
    EXPECT_EQ(ed.text(), c.text);
    EXPECT_EQ(curwp->dotoff, 0);
    EXPECT_FALSE(lastflag & CF_LINE);
    EXPECT_EQ(check_positions(), "");
  }
}

TEST(UndentRegion, RemovesUpToNLeadingTabs) {
  struct Case {
    int f, n;
    const char* text;
  };
  const Case cases[] = {
      {FALSE, 9, "\tx\n\ty\n\t\tz\n\tw"},
      {TRUE, 3, "\tx\ny\nz\n\tw"},
      {TRUE, 2, "\tx\ny\n\tz\n\tw"},
      {TRUE, 0, "\tx\n\t\ty\n\t\t\tz\n\tw"},
      {TRUE, -1, "\tx\n\t\ty\n\t\t\tz\n\tw"},
      {TRUE, INT_MAX, "\tx\ny\nz\n\tw"},
  };
  Editor ed;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " " << c.n);
    ed.set_text("\tx\n\t\ty\n\t\t\tz\n\tw");
    at(2, 0);
    markat(3, 4);
    EXPECT_EQ(run(undent_region, c.f, c.n), TRUE);
    EXPECT_EQ(ed.text(), c.text);
    EXPECT_EQ(check_positions(), "");
  }
  // One tab and an argument of 3: that tab only.
  ed.set_text("\tone");
  at(1, 0);
  markat(1, 4);
  EXPECT_EQ(run(undent_region, TRUE, 3), TRUE);
  EXPECT_EQ(ed.text(), "one");
}

class Narrow : public ::testing::Test {
 protected:
  Editor ed;
  void SetUp() override {
    ed.set_text("l1\nl2\nl3\nl4\nl5\nl6");
    at(2, 0);
    markat(5, 0);
  }
};

TEST_F(Narrow, ToWholeLinesAndWidenRestoresExactly) {
  Line* first = nth(1);
  ed.keys("^X<");
  EXPECT_STREQ(lastmesg, "[Buffer is narrowed]");
  EXPECT_TRUE(curbp->flags & BF_NARROWED);
  EXPECT_EQ(ed.text(), "l2\nl3\nl4");
  EXPECT_EQ(curbp->hidtop, first);
  ASSERT_NE(curbp->hidbot, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ltext(curbp->hidbot)), 2), "l5");
  EXPECT_EQ(curbp->hidbot->next->next, nullptr);
  EXPECT_EQ(curbp->hidtop->next, nullptr);
  EXPECT_EQ(ed.line(), 1);
  EXPECT_EQ(curwp->markline[0], nth(1));
  EXPECT_EQ(check_positions(), "");
  EXPECT_EQ(ed.row(22).substr(0, 4), "==<>");  // the mode line shows it
  ed.keys("M->");  // end-of-file stops at the visible part
  EXPECT_EQ(curwp->dotline, curbp->header);
  ed.keys("^X>");
  EXPECT_STREQ(lastmesg, "[Buffer is widened]");
  EXPECT_FALSE(curbp->flags & BF_NARROWED);
  EXPECT_EQ(ed.text(), "l1\nl2\nl3\nl4\nl5\nl6");
  EXPECT_EQ(curbp->hidtop, nullptr);
  EXPECT_EQ(curbp->hidbot, nullptr);
  // The point was at the narrowed end: it is before the lines that were hidden.
  EXPECT_EQ(ed.line(), 5);
  EXPECT_EQ(ed.offset(), 0);
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Narrow, ARegionEndingInsideALineLeavesThatLineOut) {
  markat(4, 1);
  ASSERT_EQ(run(narrow), TRUE);
  EXPECT_EQ(ed.text(), "l2\nl3");
  ASSERT_EQ(run(widen), TRUE);
  // From the first line, to the end of the buffer: nothing hidden.
  at(1, 1);
  markat(7, 0);
  ASSERT_EQ(run(narrow), TRUE);
  EXPECT_EQ(curbp->hidtop, nullptr);
  EXPECT_EQ(curbp->hidbot, nullptr);
  EXPECT_EQ(ed.text(), "l1\nl2\nl3\nl4\nl5\nl6");
  ASSERT_EQ(run(widen), TRUE);
  EXPECT_EQ(check_positions(), "");
}

TEST_F(Narrow, Refusals) {
  markat(2, 2);
  EXPECT_EQ(run(narrow), FALSE);
  EXPECT_STREQ(lastmesg, "%Must narrow at least 1 full line");
  EXPECT_EQ(ed.offset(), 0);
  EXPECT_EQ(run(widen), FALSE);
  EXPECT_STREQ(lastmesg, "%This buffer is not narrowed");
  markat(4, 0);
  ASSERT_EQ(run(narrow), TRUE);
  markat(2, 0);
  EXPECT_EQ(run(narrow), FALSE);
  EXPECT_STREQ(lastmesg, "%This buffer is already narrowed");
}

// Killing the whole visible part, then widening, puts every hidden line back.
TEST_F(Narrow, KillEverythingVisibleThenWiden) {
  ASSERT_EQ(run(narrow), TRUE);
  ed.keys("M-< ^U 3 ^K");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(check_positions(), "");
  ed.keys("^X>");
  EXPECT_EQ(ed.text(), "l1\nl5\nl6");
  ed.keys("^Y");
  EXPECT_EQ(ed.text(), "l1\nl2\nl3\nl4\nl5\nl6");
  EXPECT_EQ(check_positions(), "");
}

// Narrowing moves every window that shows the buffer, on every screen, off
// the lines it hides; killing and yanking there keep them all valid.
TEST_F(Narrow, OtherWindowsAndScreensFollow) {
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  Window* lower = curwp->next;
  lower->dotline = lower->topline = nth(6);
  lower->markline[3] = nth(1);
  Screen* other = init_screen("OTHER", curbp);
  Window* far = other->winhead;
  far->dotline = nth(1);
  far->topline = nth(1);
  ASSERT_EQ(run(narrow), TRUE);
  EXPECT_EQ(check_positions(), "");
  for (Window* wp : {curwp, lower, far}) {
    EXPECT_EQ(wp->dotline, nth(1));
    EXPECT_EQ(wp->topline, nth(1));
    EXPECT_TRUE(wp->flags & WF_HARD);
  }
  // Kill a line and yank it twice while the other views sit on it.
  lower->dotoff = 1;
  far->dotoff = 2;
  ed.keys("^K ^K");
  EXPECT_EQ(check_positions(), "");
  ed.keys("^Y ^Y");
  EXPECT_EQ(ed.text(), "l2\nl2\nl3\nl4");
  EXPECT_EQ(check_positions(), "");
  ASSERT_EQ(run(widen), TRUE);
  EXPECT_EQ(ed.text(), "l1\nl2\nl2\nl3\nl4\nl5\nl6");
  EXPECT_EQ(check_positions(), "");
}

}  // namespace
