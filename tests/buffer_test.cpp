// Buffers: the list order, the buffer commands, clearing and deleting, and
// the buffer list's exact layout.
#include <gtest/gtest.h>

#include <cstring>

#include "bind.h"
#include "buffer.h"
#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "files_fixture.h"
#include "line.h"
#include "main.h"
#include "window.h"

namespace {

// Walks the list from bheadp through next, so invisible buffers are counted too and the result
// keeps the list's own order.
std::vector<std::string> names() {
  std::vector<std::string> v;
  for (Buffer* bp = bheadp; bp; bp = bp->next) v.emplace_back(bp->bname);
  return v;
}

std::vector<std::string> textlines(const Buffer* bp) {
  std::vector<std::string> v;
  // The lines form a ring closed by the header, which holds no text, so reaching the header again
  // ends the walk and an empty buffer gives an empty vector.
  for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp))
    v.emplace_back(reinterpret_cast<char*>(ltext(lp)), static_cast<std::size_t>(llength(lp)));
  return v;
}

// A line of n bytes at the end of a buffer.
void addbytes(Buffer* bp, int n) {
  // The line is linked in by hand rather than typed, so BF_CHANGED stays as it was and no window
  // has to show the buffer.
  Line* lp = lalloc(n);
  std::memset(ltext(lp), 'x', static_cast<std::size_t>(n));
  // The old last line is reachable only through header->prev, so it is read here and on the third
  // step before the final step overwrites it.
  lp->prev = bp->header->prev;
  lp->next = bp->header;
  bp->header->prev->next = lp;
  bp->header->prev = lp;
}

TEST(Buffers, NameOrderAndRenamingKeepsThePlace) {
  Editor ed;
  // Made out of order so that the sorting is tested. '[' comes before the lower-case letters,
  // which puts the two list buffers first. The rename to "z" below leaves the buffer in third
  // place, as only creation sorts.
  for (const char* n : {"b", "a", "c"}) ASSERT_NE(bfind(n, TRUE, 0), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"[Buffers]", "[Screens]", "a", "b", "c", "main"}));
  ed.keys("^XB");
  ed.type("a\r");
  ASSERT_STREQ(curbp->bname, "a");
  ed.keys("M-^N");
  ed.type("z\r");
  EXPECT_EQ(names(), (std::vector<std::string>{"[Buffers]", "[Screens]", "z", "b", "c", "main"}));
}

TEST(Buffers, NamesOver31CharactersAreRefused) {
  Editor ed;
  const std::string fits(31, 'n');
  const std::string over(32, 'n');
  EXPECT_NE(bfind(fits.c_str(), TRUE, 0), nullptr);
  EXPECT_EQ(bfind(over.c_str(), TRUE, 0), nullptr);
  EXPECT_STREQ(lastmesg, "%Buffer name too long");
  // Two list buffers, main and the 31-character name; the refused name must leave nothing behind
  // in the list.
  EXPECT_EQ(names().size(), 4u);
}

TEST(Buffers, NameBufferRefusesANameOver31Characters) {
  Editor ed;
  ed.keys("M-^N");
  ed.type(std::string(32, 'n') + "\r");
  EXPECT_EQ(ed.msg(), "%Buffer name too long");
  EXPECT_STREQ(curbp->bname, "main");
  ed.keys("M-^N");
  ed.type(std::string(31, 'n') + "\r");
  EXPECT_EQ(std::string(curbp->bname), std::string(31, 'n'));
}

TEST(Buffers, NameBufferAsksAgainForANameInUse) {
  Editor ed;
  bfind("taken", TRUE, 0);
  ed.keys("M-^N");
  ed.type("taken\r");
  // The prompt is back and still waiting, so the next name is typed without pressing M-^N again.
  EXPECT_EQ(ed.msg(), "Change buffer name to:");
  EXPECT_STREQ(curbp->bname, "main");
  ed.type("main\r");  // its own name is no other buffer's
  EXPECT_STREQ(curbp->bname, "main");
  ed.keys("M-^N");
  ed.type("fresh\r");
  EXPECT_STREQ(curbp->bname, "fresh");
  EXPECT_EQ(ed.msg(), "");
}

TEST(Buffers, NextBufferAlternates) {
  Editor ed;
  EXPECT_EQ(nextbuffer(FALSE, 1), FALSE);  // main is the only visible one
  bfind("other", TRUE, 0);
  ed.keys("^XX");
  EXPECT_STREQ(curbp->bname, "other");
  ed.keys("^XX");
  EXPECT_STREQ(curbp->bname, "main");
  // A huge count ends where the count says, without walking it out.
  bfind("third", TRUE, 0);
  // Three buffers are visible, in the order main, other, third. 2147483647 leaves 1 when divided
  // by 3, so the move is a single step from main to other.
  EXPECT_EQ(nextbuffer(TRUE, INT32_MAX), TRUE);  // 2^31-1 = 1 (mod 3)
  EXPECT_STREQ(curbp->bname, "other");
  EXPECT_EQ(nextbuffer(TRUE, 0), FALSE);
}

TEST(Buffers, DefaultBufferWrapsAndSkipsInvisible) {
  Editor ed;
  EXPECT_EQ(getdefb(), nullptr);
  Buffer* a = bfind("a", TRUE, 0);
  Buffer* b = bfind("b", TRUE, 0);
  EXPECT_EQ(getdefb(), a);  // after main: round past the invisible list buffers
  swbuffer(a);
  EXPECT_EQ(getdefb(), b);
  // From a the search now passes over b, the next in the list, and lands on main.
  b->flags |= BF_INVISIBLE;
  EXPECT_STREQ(getdefb()->bname, "main");
}

TEST(Buffers, DeleteBuffer) {
  Editor ed;
  ed.keys("^XK");
  EXPECT_EQ(ed.msg(), "Kill buffer[main]:");
  // An empty answer takes the name in brackets, here the current buffer, which is refused because
  // a window shows it.
  ed.type("\r");
  EXPECT_EQ(ed.msg(), "Buffer is being displayed");
  EXPECT_NE(bfind("main", FALSE, 0), nullptr);

  Buffer* other = bfind("other", TRUE, 0);
  ed.keys("^XX");
  ed.type("changed");
  // The first ^XX goes back to main. Without it, other would still be on display and be refused
  // for that, before the question about its changes could come up.
  ed.keys("^XX ^XK");
  ed.type("other\r");
  EXPECT_EQ(ed.msg(), "Discard changes [y/n]?");
  ed.keys("n");
  // Comparing the pointer shows that the same buffer survived, not a new one made under the old
  // name.
  EXPECT_EQ(bfind("other", FALSE, 0), other);
  ed.keys("^XK");
  ed.type("other\r");
  ed.keys("y");
  EXPECT_EQ(bfind("other", FALSE, 0), nullptr);

  // A name that did not exist is made and deleted again.
  ed.keys("^XK");
  ed.type("nosuch\r");
  EXPECT_EQ(bfind("nosuch", FALSE, 0), nullptr);
}

TEST(Buffers, ExecutingBufferIsNotDeleted) {
  Editor ed;
  Buffer* bp = bfind("macro", TRUE, 0);
  // Set by hand to look like a running macro; it must return to 0 before the buffer can go.
  bp->nexec = 1;
  EXPECT_EQ(zotbuf(bp), FALSE);
  EXPECT_STREQ(lastmesg, "%Can not kill an executing buffer");
  bp->nexec = 0;
  EXPECT_EQ(zotbuf(bp), TRUE);
}

TEST(Buffers, ClearingAndDeletingANarrowedBufferFreeTheHiddenLines) {
  Editor ed;
  // Under the leak checker, hidden lines that were dropped would be reported.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass clears the buffer and then deletes it. The second deletes it while still
    // narrowed, so zotbuf has to free the hidden lines without an earlier bclear. The name is made
    // afresh each time because the pass before deleted it.
    Buffer* bp = bfind("narrow", TRUE, 0);
    addbytes(bp, 3);
    // Hidden lines hang in plain chains that end in a null pointer, not in a ring like the visible
    // ones. Two lines above check that the whole chain is followed, not just its first line.
    Line* above = lalloc(2);
    Line* above2 = lalloc(1);
    above->next = above2;
    above2->next = nullptr;
    Line* below = lalloc(4);
    below->next = nullptr;
    bp->hidtop = above;
    bp->hidbot = below;
    bp->flags |= BF_NARROWED;
    if (pass == 0) {
      EXPECT_EQ(bclear(bp), TRUE);
      EXPECT_EQ(bp->hidtop, nullptr);
      EXPECT_EQ(bp->hidbot, nullptr);
      EXPECT_FALSE(bp->flags & BF_NARROWED);
      // A header pointing at itself is an empty buffer, so the visible three-byte line went as
      // well as the hidden ones.
      EXPECT_EQ(lforw(bp->header), bp->header);
    }
    EXPECT_EQ(zotbuf(bp), TRUE);
  }
}

TEST(Buffers, SelectBufferShownElsewhereStartsAtThatWindowsPoint) {
  Editor ed;
  ed.set_text("l1\nl2\nl3");
  ASSERT_EQ(splitwind(FALSE, 0), TRUE);
  Window* lower = wheadp->next;
  ASSERT_NE(lower, nullptr);
  // Three steps from the header pass l1 and l2 and reach l3. This window keeps showing main while
  // the other one switches away and back, so its point is the one main must come back with.
  lower->dotline = lforw(lforw(lforw(curbp->header)));
  lower->dotoff = 1;
  bfind("other", TRUE, 0);
  ed.keys("^XB");
  ed.type("other\r");
  ed.keys("^XB");
  ed.type("main\r");
  EXPECT_EQ(ed.line(), 3);
  EXPECT_EQ(ed.offset(), 1);
}

TEST(Buffers, SelectWithArgumentMakesInvisible) {
  Editor ed;
  ed.keys("^U ^XB");
  ed.type("hidden\r");
  EXPECT_STREQ(curbp->bname, "hidden");
  EXPECT_TRUE(curbp->flags & BF_INVISIBLE);
}

TEST(Buffers, UnmarkClearsTheChangedFlag) {
  Editor ed;
  ed.type("x");
  EXPECT_TRUE(anycb());
  ed.keys("M-~");
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
  EXPECT_FALSE(anycb());
}

TEST(Buffers, ChangedInvisibleBufferIsNotAnyChangedBuffer) {
  Editor ed;
  Buffer* bp = bfind("[hidden]", TRUE, BF_INVISIBLE);
  // Changed but invisible: anycb must pass it over, and bclear must succeed although nobody
  // answers a question.
  bp->flags |= BF_CHANGED;
  EXPECT_FALSE(anycb());
  // Nor is it asked about when cleared.
  EXPECT_EQ(bclear(bp), TRUE);
}

TEST(Buffers, PopBufferShowsTheTextAndLeavesTheBufferAlone) {
  Editor ed;
  Buffer* bp = bfind("p", TRUE, 0);
  addbytes(bp, 2);
  addbytes(bp, 1);
  // The command is bound to a function key here so that the test can press it and answer its
  // prompt like a user.
  bindkey(KF_FUNCTION | '9', popbuffer);
  ed.keys("FN9");
  ed.type("p\r");
  EXPECT_EQ(ed.row(0), "xx");
  EXPECT_EQ(ed.row(1), "x");
  EXPECT_EQ(ed.row(2).substr(0, 10), "----------");
  EXPECT_EQ(textlines(bp), (std::vector<std::string>{"xx", "x"}));
  EXPECT_FALSE(bp->flags & BF_CHANGED);
  // The key typed after the popup must not end up as text in the buffer that was shown.
  ed.type(" ");
  EXPECT_EQ(textlines(bp), (std::vector<std::string>{"xx", "x"}));
}

TEST(BufferList, ExactLayout) {
  Editor ed;
  // The text is 2 + 0 + 1 bytes and there are three line ends, which makes 6.
  ed.set_text("ab\n\nc");  // 6: each line end counts one
  curbp->flags |= BF_CHANGED;
  curbp->modes = MD_WRAP | MD_VIEW;
  Buffer* notes = bfind("notes", TRUE, 0);
  std::strcpy(notes->fname, "/home/work/notes.txt");
  notes->active = FALSE;
  // Each ACTN column has its own mark: '@' active, '*' changed, '#' truncated, '<' narrowed. This
  // buffer is inactive and unchanged, so its first two columns stay blank.
  notes->flags |= BF_TRUNCATED | BF_NARROWED;
  notes->modes = MD_CRLF;
  // With 31 characters the name overruns the 14-column field; it is not cut, and the file name
  // follows after one space.
  Buffer* longname = bfind("abcdefghijklmnopqrstuvwxyz01234", TRUE, 0);
  std::strcpy(longname->fname, "f");
  gmode = MD_EXACT | MD_MAGIC;

  ASSERT_EQ(makelist(FALSE), TRUE);
  EXPECT_EQ(textlines(blistp), (std::vector<std::string>{
                                   "ACTN   Modes        Size Buffer         File",
                                   "---- ----------  ------- -------------- ----",
                                   "     ...E..M....         Global Modes",
                                   "@    ........... " "      0 abcdefghijklmnopqrstuvwxyz01234 f",
                                   "@*   W...V...... " "      6 main ",
                                   "  #< ..........L " "      0 notes          /home/work/notes.txt",
                               }));
  EXPECT_EQ(std::string(blistp->fname), "");
  EXPECT_FALSE(blistp->flags & BF_CHANGED);
}

TEST(BufferList, FileColumnByDisplayColumns) {
  use_locale("C.UTF-8");
  Editor ed;
  Buffer* wide = bfind("\xe6\x97\xa5\xe6\x9c\xac", TRUE, 0);  // 6 bytes, 4 columns
  std::strcpy(wide->fname, "f");
  ASSERT_EQ(makelist(FALSE), TRUE);
  // The name takes 4 columns, so 10 spaces fill the 14-column field and one more separates it from
  // the file. Padding by its 6 bytes would give only 9. The entry is at index 4, after three
  // heading lines and main, as its first byte sorts above 'm'.
  EXPECT_EQ(textlines(blistp)[4], "@    ........... " "      0 \xe6\x97\xa5\xe6\x9c\xac" + std::string(11, ' ') + "f");
}

TEST(BufferList, WideSizeWidensTheLine) {
  Editor ed;
  Buffer* big = bfind("big", TRUE, 0);
  addbytes(big, 12345678);
  ASSERT_EQ(makelist(FALSE), TRUE);
  // 12345678 bytes and one line end make eight digits, one more than the field's seven, so the
  // rest of the line moves right instead of a digit being lost.
  EXPECT_EQ(textlines(blistp)[3], "@    ........... 12345679 big ");
}

TEST(BufferList, ArgumentListsTheInvisibleToo) {
  Editor ed;
  ed.keys("^U ^X^B");
  auto text = textlines(blistp);
  // Three heading lines, then the two invisible list buffers and main.
  ASSERT_EQ(text.size(), 6u);
  EXPECT_NE(text[3].find(" [Buffers] "), std::string::npos);
  EXPECT_NE(text[4].find(" [Screens] "), std::string::npos);
  EXPECT_NE(text[5].find(" main "), std::string::npos);
  // Shown over the screen until a key.
  EXPECT_EQ(ed.row(0), "ACTN   Modes        Size Buffer         File");
}

TEST(BufferList, FlongAsc) {
  struct Case {
    int width;
    long num;
    const char* text;
  };
  // Numbers are set to the right and padded with spaces. 1234567 fills its seven columns exactly,
  // and a negative number is written as 0.
  const Case cases[] = {{7, 0, "      0"}, {7, 6, "      6"}, {7, 1234567, "1234567"}, {3, 42, " 42"},
                        {1, 9, "9"}, {7, -5, "      0"}};
  for (const Case& c : cases) {
    char buf[16];
    // Filling with '#' exposes a missing terminator or an unwritten column, since the comparison
    // would then run into the filler.
    std::memset(buf, '#', sizeof buf);
    flong_asc(buf, c.width, c.num);
    EXPECT_STREQ(buf, c.text) << c.num;
  }
}

// ---------------------------------------------------------------- command line

class CommandLine : public ::testing::Test {
 protected:
  // Googletest builds a new fixture for each test, so no test sees files left by another.
  files::TempDir dir;
};

TEST_F(CommandLine, FilesBecomeBuffersAndTheFirstIsShown) {
  files::put(dir / "one", "first\n");
  files::put(dir / "two", "second\nfile\n");
  Editor ed(24, 80, {dir / "one", dir / "two"});
  EXPECT_STREQ(curbp->bname, "one");
  EXPECT_EQ(ed.text(), "first");
  EXPECT_EQ(ed.msg(), "[Read 1 line]");
  EXPECT_EQ(bfind("main", FALSE, 0), nullptr);
  Buffer* two = bfind("two", FALSE, 0);
  ASSERT_NE(two, nullptr);
  EXPECT_FALSE(two->active);
  EXPECT_EQ(lforw(two->header), two->header);  // not read yet

  ed.keys("^XB");
  ed.type("two\r");
  EXPECT_EQ(ed.msg(), "[Read 2 lines]");
  EXPECT_TRUE(two->active);
  files::put(dir / "two", "changed on disk\n");
  // Only one and two are visible, so two steps go away from the buffer and come back to it. The
  // text must still be what was read the first time.
  ed.keys("^XX ^XX");
  EXPECT_EQ(curbp, two);
  EXPECT_EQ(ed.text(), "second\nfile");  // not read again
}

TEST_F(CommandLine, SameFileNamesAreMadeUnique) {
  mkdir((dir / "a").c_str(), 0755);
  // The third name clashes with the start-up buffer main, which still exists while the names are
  // chosen. So it becomes main0, and it keeps that name after main itself is gone.
  Editor ed(24, 80, {dir / "notes", dir / "a/notes", "main"});
  EXPECT_NE(bfind("notes", FALSE, 0), nullptr);
  EXPECT_STREQ(bfind("notes0", FALSE, 0)->fname, (dir / "a/notes").c_str());
  EXPECT_STREQ(bfind("main0", FALSE, 0)->fname, "main");
  EXPECT_EQ(bfind("main", FALSE, 0), nullptr);
}

TEST_F(CommandLine, TooLongNameIsRefused) {
  Editor ed(24, 80, {std::string(NFILEN, 'x')});
  EXPECT_STREQ(curbp->bname, "main");
  // The two list buffers and main: the refused argument made no buffer.
  EXPECT_EQ(names().size(), 3u);
}

TEST_F(CommandLine, UnreadableFirstFileStaysUnread) {
  mkdir((dir / "sub").c_str(), 0755);
  // A directory can be named but not read as a file. The buffer is made and shown, yet stays
  // inactive and is marked truncated.
  Editor ed(24, 80, {dir / "sub"});
  EXPECT_STREQ(curbp->bname, "sub");
  EXPECT_FALSE(curbp->active);
  EXPECT_TRUE(curbp->flags & BF_TRUNCATED);
  EXPECT_EQ(ed.msg(), "Cannot read file: Is a directory");
}

TEST_F(CommandLine, NoFilesKeepsMain) {
  // Arguments starting with '-', '+' or '@' must not become buffers, so main stays on display.
  Editor ed(24, 80, {"-v", "+3", "@nofile"});
  EXPECT_STREQ(curbp->bname, "main");
  EXPECT_EQ(names().size(), 3u);
}

}  // namespace
