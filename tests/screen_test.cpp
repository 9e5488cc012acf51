// Screens: finding, cycling, renaming, deleting, listing, and each screen
// keeping its own windows and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "invariants.h"
#include "line.h"
#include "main.h"
#include "screen.h"
#include "window.h"

namespace {

// Joins the names in list order. The list starts with the current screen, so the string shows both
// which screens exist and which one is in use.
std::string names() {
  std::string s;
  for (Screen* sp = first_screen; sp; sp = sp->next) {
    if (!s.empty()) s += ' ';
    s += sp->name;
  }
  return s;
}

// Put a window on another buffer, as switching buffers would.
void show(Window* wp, Buffer* bp) {
  // The old buffer has to be let go first, while the window still names it; after the next line
  // nothing here leads back to it.
  detachwind(wp);
  wp->buffer = bp;
  ++bp->nwindows;
  wp->topline = wp->dotline = lforw(bp->header);
  wp->dotoff = 0;
  // The marks point at lines of the old buffer, so they must not survive the switch.
  for (int i = 0; i < NMARKS; ++i) wp->markline[i] = nullptr;
  // curbp has to follow the current window, or commands would work on one buffer and show another.
  if (wp == curwp) curbp = bp;
}

// A new screen goes to the front of the list with one window, which takes over buffer and point
// from the window that was current.
TEST(Screens, FindScreenMakesANewScreenAtThePoint) {
  Editor ed;
  ed.set_text("one\ntwo\nthree");
  curwp->dotline = nth(3);
  curwp->dotoff = 2;
  Window* mainwin = curwp;
  ed.keys("A-F");
  EXPECT_EQ(ed.msg(), "Find Screen:");
  ed.type("work\r");
  EXPECT_EQ(names(), "work MAIN");
  EXPECT_STREQ(lastmesg, "[Switched to screen work]");
  EXPECT_NE(curwp, mainwin);
  EXPECT_EQ(wheadp, first_screen->winhead);
  EXPECT_EQ(curwp->next, nullptr);
  EXPECT_EQ(curwp->buffer, mainwin->buffer);
  EXPECT_EQ(ed.line(), 3);
  EXPECT_EQ(ed.offset(), 2);
  // nwindows counts the windows of every screen, not just the visible one: here MAIN's window and
  // the one of work.
  EXPECT_EQ(curbp->nwindows, 2);
  // MAIN remembers its current window while it is away, which is how switching back finds mainwin
  // again.
  EXPECT_EQ(first_screen->next->curwin, mainwin);
  EXPECT_EQ(ed.row(0), "one");
  EXPECT_EQ(ed.cursor_row(), 2);
  // The same name again switches, creating nothing.
  ed.keys("A-F").type("MAIN\r");
  EXPECT_EQ(names(), "MAIN work");
  EXPECT_EQ(curwp, mainwin);
  EXPECT_EQ(curbp->nwindows, 2);
  // An empty reply or an abort changes nothing.
  ed.keys("A-F").type("\r");
  ed.keys("A-F ^G");
  EXPECT_EQ(names(), "MAIN work");
  EXPECT_EQ(check_positions(), "");
}

// Finding a screen moves it to the front, so the list grows as A, then C A, then B C A, and
// finding A again gives A B C. Cycling brings the last screen to the front, so three turns visit
// C, B and A and restore the order.
TEST(Screens, CycleVisitsEveryScreenInTurn) {
  Editor ed;
  ed.keys("A-N").type("A\r");
  ed.keys("A-F").type("C\r");
  ed.keys("A-F").type("B\r");
  ed.keys("A-F").type("A\r");
  ASSERT_EQ(names(), "A B C");
  ed.keys("A-C");
  EXPECT_EQ(names(), "C A B");
  EXPECT_STREQ(lastmesg, "[Switched to screen C]");
  ed.keys("A-C");
  EXPECT_EQ(names(), "B C A");
  ed.keys("A-C");
  EXPECT_EQ(names(), "A B C");
  EXPECT_EQ(check_positions(), "");
}

// With a single screen the last one is also the first, so cycling succeeds and changes nothing.
// Selecting a null screen is refused with FALSE.
TEST(Screens, CycleWithOneScreenStays) {
  Editor ed;
  Window* wp = curwp;
  EXPECT_EQ(cycle_screens(FALSE, 1), TRUE);
  EXPECT_EQ(names(), "MAIN");
  EXPECT_EQ(curwp, wp);
  EXPECT_EQ(select_screen(nullptr, TRUE), FALSE);
  EXPECT_EQ(select_screen(first_screen, TRUE), TRUE);
}

TEST(Screens, Rename) {
  Editor ed;
  ed.keys("A-F").type("other\r");
  ed.keys("A-N").type("MAIN\r");
  EXPECT_STREQ(lastmesg, "[Screen name already in use]");
  ed.keys("A-N").type("other\r");  // its own name is in use too
  EXPECT_STREQ(lastmesg, "[Screen name already in use]");
  EXPECT_EQ(names(), "other MAIN");
  ed.keys("A-N").type("renamed\r");
  EXPECT_EQ(names(), "renamed MAIN");
  // The name is replaced, not added: the old one finds nothing any more.
  EXPECT_EQ(lookup_screen("other"), nullptr);
  EXPECT_EQ(lookup_screen("renamed"), first_screen);
}

// Deleting a screen must give back its windows' share in each buffer's nwindows and save the point
// of a buffer that is no longer shown. The current screen and unknown names are refused first,
// with the list unchanged.
TEST(Screens, Delete) {
  Editor ed;
  ed.set_text("abc\ndef");
  Buffer* text = curbp;
  Buffer* other = bfind("other", TRUE, 0);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(addline(other, "x1"), TRUE);
  ASSERT_EQ(addline(other, "x2"), TRUE);
  ed.keys("A-F").type("S2\r");
  // S2: two windows, one on the text and one on a buffer shown nowhere else.
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  // The text was in three windows after the split; moving this one to the other buffer leaves two,
  // one on each screen.
  show(curwp->next, other);
  // The point goes to the second line at offset 1, away from the buffer's start, so that a
  // position saved on deletion can be told from a default one.
  curwp->next->dotline = lforw(lforw(other->header));
  curwp->next->dotoff = 1;
  ed.keys("A-F").type("MAIN\r");
  ASSERT_EQ(names(), "MAIN S2");
  ASSERT_EQ(text->nwindows, 2);

  ed.keys("A-D").type("MAIN\r");
  EXPECT_STREQ(lastmesg, "%Can't delete current screen");
  ed.keys("A-D").type("nowhere\r");
  EXPECT_STREQ(lastmesg, "[No such screen]");
  EXPECT_EQ(names(), "MAIN S2");

  fake::reset_counters();
  ed.keys("A-D").type("S2\r");
  EXPECT_EQ(names(), "MAIN");
  EXPECT_EQ(text->nwindows, 1);
  EXPECT_EQ(other->nwindows, 0);
  // The buffer that lost its last window keeps where that window was.
  EXPECT_EQ(other->dotline, lforw(lforw(other->header)));
  EXPECT_EQ(other->dotoff, 1);
  EXPECT_EQ(check_positions(), "");
  // The remaining screen was painted again.
  EXPECT_GE(fake::counters().clears, 1);
  EXPECT_EQ(ed.row(0), "abc");
  // On 24 rows the text takes rows 0 to 21, the mode line row 22 and the message line row 23.
  EXPECT_NE(ed.row(22).find("main"), std::string::npos);
}

// The list has one entry for each window, in window order, so a buffer shown twice is named twice.
// Names of screens fill a column 15 wide.
TEST(ScreenList, Format) {
  Editor ed;
  ASSERT_EQ(screenlist(), TRUE);
  EXPECT_EQ(Editor::text(slistp),
            "Screen         Buffers\n"
            "------         -------\n"
            "MAIN           main");

  Buffer* x = bfind("x", TRUE, 0);
  Buffer* y = bfind("y", TRUE, 0);
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  ASSERT_EQ(splitwind(FALSE, 1), TRUE);
  show(wheadp, x);
  show(wheadp->next, y);
  show(wheadp->next->next, x);
  // Names of 15 characters and more fill the column; longer ones are cut.
  const std::string n30(30, 'b');
  // Two names of 30 characters make a line of 15 + 30 + 1 + 30 = 76 characters. A third would
  // bring it to 107, past the 80 columns, so it goes on a line of its own behind 15 blanks.
  Buffer* longb = bfind(n30.c_str(), TRUE, 0);
  Screen* sp = init_screen("averyveryverylongname", longb);
  ASSERT_NE(sp, nullptr);
  // The extra windows are built by hand as copies of the screen's first one, then linked behind
  // it; the copied next pointers are overwritten below.
  Window* w2 = static_cast<Window*>(std::calloc(1, sizeof(Window)));
  Window* w3 = static_cast<Window*>(std::calloc(1, sizeof(Window)));
  *w2 = *sp->winhead;
  *w3 = *sp->winhead;
  sp->winhead->next = w2;
  w2->next = w3;
  w3->next = nullptr;
  // The two copies did not go through any code that counts windows, so they are added here to keep
  // nwindows in step with the real number.
  longb->nwindows += 2;
  // This name is exactly 15 characters long, so no blank is left between it and the buffer name x
  // in the expected text.
  ASSERT_NE(init_screen("fifteen-chars-x", x), nullptr);

  // Marked as changed to show that building the list clears the flag, even if the old list carried
  // it.
  slistp->flags |= BF_CHANGED;
  ASSERT_EQ(screenlist(), TRUE);
  EXPECT_FALSE(slistp->flags & BF_CHANGED);
  EXPECT_EQ(Editor::text(slistp),
            "Screen         Buffers\n"
            "------         -------\n"
            "MAIN           x y x\n"
            "averyveryverylo" + n30 + " " + n30 + "\n" +
            std::string(15, ' ') + n30 + "\n"
            "fifteen-chars-xx");
  EXPECT_EQ(check_positions(), "");
  // Listed again, the old list is replaced.
  ASSERT_EQ(screenlist(), TRUE);
  const std::string again = Editor::text(slistp);
  EXPECT_EQ(again.substr(0, 22), "Screen         Buffers");
  // Six lines with five breaks between them; a list appended to the old one would have more.
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 5);
}

TEST(ScreenList, PopsUpOverTheScreen) {
  Editor ed;
  ed.set_text("text");
  ed.keys("A-B");
  EXPECT_EQ(ed.row(0), "Screen         Buffers");
  EXPECT_EQ(ed.row(1), "------         -------");
  EXPECT_EQ(ed.row(2), "MAIN           main");
  // The popup is drawn over the text without giving the list a window, so the window count stays
  // at 1 and a key brings the text back.
  EXPECT_EQ(slistp->nwindows, 0);
  EXPECT_EQ(gettwnum(), 1);
  ed.keys("SPC");
  EXPECT_EQ(ed.row(0), "text");
}

TEST(ScreenList, InAWindowWhenPopupsAreOff) {
  Editor ed;
  ed.set_text("text");
  popflag = FALSE;
  Window* cur = curwp;
  ed.keys("A-B");
  // Without popups the screen is split and the list goes into the lower window, whose text starts
  // at row 11, while the upper window stays current.
  EXPECT_EQ(gettwnum(), 2);
  EXPECT_EQ(curwp, cur);
  EXPECT_EQ(wheadp->next->buffer, slistp);
  EXPECT_TRUE(slistp->modes & MD_VIEW);
  EXPECT_EQ(ed.row(11), "Screen         Buffers");
  EXPECT_EQ(ed.row(13), "MAIN           main");
  EXPECT_EQ(ed.cursor_row(), 0);
  // On another screen the list shows there too, though a window of the
  // first screen already holds it.
  ed.keys("A-F").type("second\r");
  ed.keys("A-B");
  EXPECT_EQ(gettwnum(), 2);
  EXPECT_EQ(wheadp->next->buffer, slistp);
  // One window on each of the two screens, both counted in the same buffer.
  EXPECT_EQ(slistp->nwindows, 2);
  EXPECT_EQ(ed.row(12), "------         -------");
  EXPECT_EQ(check_positions(), "");
}

// The size belongs to the screen, so switching has to bring back the number of rows and paint in
// full. MAIN stays at 12 rows while the other screen goes back to 24.
TEST(Screens, EachKeepsItsSize) {
  Editor ed;
  ed.set_text("a\nb\nc");
  ASSERT_EQ(newsize(TRUE, 12), TRUE);
  ed.keys("A-F").type("big\r");
  EXPECT_EQ(term.last_row, 11);  // a new screen takes the size in use
  // Of the 12 rows one is the mode line and one the message line, which leaves 10 for text.
  EXPECT_EQ(curwp->nrows, 10);
  ASSERT_EQ(newsize(FALSE, 1), TRUE);
  ed.keys("^L");
  EXPECT_EQ(term.last_row, 23);
  EXPECT_NE(ed.row(22).find("main"), std::string::npos);
  fake::reset_counters();
  ed.keys("A-C");
  EXPECT_STREQ(first_screen->name, "MAIN");
  EXPECT_EQ(term.last_row, 11);
  EXPECT_GE(fake::counters().clears, 1);  // repainted in full
  // With 12 rows the mode line is on row 10, above the message line on row 11.
  EXPECT_NE(ed.row(10).find("main"), std::string::npos);
  EXPECT_STREQ(lastmesg, "[Switched to screen MAIN]");
  ed.keys("A-C");
  EXPECT_EQ(term.last_row, 23);
  EXPECT_EQ(curwp->nrows, 22);
  EXPECT_EQ(fake::counters().out_of_bounds, 0);
}

// Width and left origin are changed on the second screen only, so cycling must switch between 40
// columns at origin 10 and 80 columns at origin 0.
TEST(Screens, OriginsAndWidthsGoWithTheScreen) {
  Editor ed;
  ASSERT_EQ(newwidth(TRUE, 40), TRUE);
  ASSERT_EQ(new_col_org(TRUE, 10), TRUE);
  ed.keys("A-F").type("wide\r");
  ASSERT_EQ(newwidth(FALSE, 1), TRUE);
  ASSERT_EQ(new_col_org(FALSE, 1), TRUE);
  ed.keys("A-C");
  EXPECT_EQ(term.cols, 40);
  EXPECT_EQ(term.col_origin, 10);
  ed.keys("A-C");
  EXPECT_EQ(term.cols, 80);
  EXPECT_EQ(term.col_origin, 0);
}

// Text changed through one screen keeps the windows of the others valid.
TEST(Screens, EditsFixWindowsOnEveryScreen) {
  Editor ed;
  ed.set_text("0123456789\nsecond\nthird");
  ed.keys("A-F").type("B\r");
  Window* bwin = curwp;
  // The other screen's window gets its point inside the text about to be killed and its mark on
  // the line that will be joined, so both kinds of repair are seen.
  bwin->dotline = bwin->topline = nth(1);
  bwin->dotoff = 8;
  bwin->markline[0] = nth(2);
  bwin->markoff[0] = 3;
  ed.keys("A-C");  // back to MAIN
  ASSERT_NE(curwp, bwin);
  curwp->dotline = nth(1);
  curwp->dotoff = 2;
  ed.keys("^K ^K");    // the first line and its end
  EXPECT_EQ(bwin->dotline, nth(1));
  // Offset 8 lay in the killed part, from 2 to the line's end, so the point falls back to where
  // the kill began.
  EXPECT_EQ(bwin->dotoff, 2);
  EXPECT_EQ(bwin->markline[0], nth(1));
  // The second line was joined at offset 2, so its offset 3 becomes 2 + 3 = 5 on the first line.
  // The yank below splits the line again and turns 5 back into 3.
  EXPECT_EQ(bwin->markoff[0], 5);
  EXPECT_EQ(check_positions(), "");
  ed.keys("^Y");
  EXPECT_EQ(ed.text(), "0123456789\nsecond\nthird");
  // It was at the yank point: the text went in after it.
  EXPECT_EQ(bwin->dotline, nth(1));
  EXPECT_EQ(bwin->dotoff, 2);
  EXPECT_EQ(bwin->markline[0], nth(2));
  EXPECT_EQ(bwin->markoff[0], 3);
  EXPECT_EQ(check_positions(), "");
  ed.keys("A-C");
  EXPECT_EQ(curwp, bwin);
  EXPECT_EQ(check_positions(), "");
}

// While this bit of gflags is set, refresh_screen paints nothing; the list order is the same
// either way, as the screen is already first.
TEST(Screens, RepaintIsSuppressedByGflags) {
  Editor ed;
  ed.keys("A-F").type("two\r");
  gflags |= 0x02;
  fake::reset_counters();
  refresh_screen(first_screen);
  EXPECT_EQ(fake::counters().clears, 0);
  EXPECT_EQ(names(), "two MAIN");
  // Cleared again so that the second call shows the painting the bit held back.
  gflags &= ~0x02;
  refresh_screen(first_screen);
  EXPECT_EQ(names(), "two MAIN");
  EXPECT_GE(fake::counters().clears, 1);
}

}  // namespace
