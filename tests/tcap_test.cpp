// The capability driver against canned terminal descriptions: the bytes it
// sends, its input queue, the function-key matcher and the open's refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "input.h"
#include "main.h"
#include "paste.h"
#include "ptypair.h"
#include "tcap.h"

namespace {

namespace fs = std::filesystem;

// Descriptions compiled for the tests. "orvtest" has every capability the
// driver uses and key strings of its own, some unlike the usual ones; it
// reports the mouse.
constexpr const char* kEntries = R"(
orvtest|canned terminal,
	lines#24, cols#80,
	clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, el=\E[K, cuu1=\E[A,
	smso=\E[7m, rmso=\E[27m, is2=\E[!p, smkx=\E[?1h, rmkx=\E[?1l,
	kcuu1=\EOA, kcud1=\EOB, kcuf1=\EOC, kcub1=\EOD,
	kf1=\E[[A, kf9=\E[99;123456789~, kf10=\E[[J, kil1=\E[L, cbt=\E[Z, kbs=^H,
	kmous=\E[M,
orvpaste|paste mode in the description,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	smkx=\E[?1h, rmkx=\E[?1l,
	BE=\E[?2004h, BD=\E[?2004l, PS=\E[200~, PE=\E[201~,
xterm-orvold|a type known for paste mode whose description does not say so,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
orvrows|moves rows every way,
	lines#24, cols#80, am, xenl,
	clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A, cr=\r, cud1=\n,
	csr=\E[%i%p1%d;%p2%dr, il1=\E[L, dl1=\E[M, il=\E[%p1%dL, dl=\E[%p1%dM,
	ind=\n, ri=\EM, indn=\E[%p1%dS, rin=\E[%p1%dT,
orvones|moves rows one at a time and wraps at once after the last column,
	lines#24, cols#80, am,
	clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A, cr=\r, cud1=\n,
	il1=\E[L, dl1=\E[M, ind=\n, ri=\EM,
orvbare|no erase to end of line and no standout,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
orvnolines|no line count,
	cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
orvzerolines|a line count of 0,
	lines#0, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
orvnocols|no column count,
	lines#24, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
orvnoclear|no clear,
	lines#24, cols#80, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
orvnocup|no cursor addressing,
	lines#24, cols#80, clear=\E[H\E[J, cuu1=\E[A,
orvnoup|no cursor up,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH,
orvcolor|eight ANSI colours,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A, el=\E[K,
	smso=\E[7m, rmso=\E[27m, bce,
	colors#8, setaf=\E[3%p1%dm, setab=\E[4%p1%dm, op=\E[39;49m,
orvcolor256|many colours, back through the attribute reset,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A, el=\E[K,
	colors#256, setaf=\E[38;5;%p1%dm, setab=\E[48;5;%p1%dm, sgr0=\E[m,
orvsetf|the older colour strings,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	colors#8, setf=\E[1%p1%dm, setb=\E[2%p1%dm, op=\E[0m,
orvfewcolors|four colours are too few,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	colors#4, setaf=\E[3%p1%dm, setab=\E[4%p1%dm, op=\E[39;49m,
orvmr|reverse video apart from standout, which is italics,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	smso=\E[3m, rmso=\E[23m, rev=\E[7m, sgr0=\E[0m,
	colors#8, setaf=\E[3%p1%dm, setab=\E[4%p1%dm, op=\E[39;49m,
orvalt|an alternate screen and mouse reports,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	smcup=\E[?1049h, rmcup=\E[?1049l, kmous=\E[M,
orvmecolor|colours back through the attribute reset, and standout,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A, el=\E[K,
	smso=\E[7m, rmso=\E[27m, sgr0=\E[m,
	colors#8, setaf=\E[3%p1%dm, setab=\E[4%p1%dm,
orvnoreset|colours without a way back to the terminal's own,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	colors#8, setaf=\E[3%p1%dm, setab=\E[4%p1%dm,
)";

// Every test runs in its own process, so the environment is its own too.
class Tcap : public ::testing::Test {
 protected:
  // Builds a private terminfo directory and two pipes, one as the keyboard and one as the screen.
  // No test here depends on the terminal descriptions installed on the machine. The pipes only
  // reach the driver once tcapio names them, which load() does.
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char templ[] = "/tmp/orvane-tcap-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. tic,
    // run below, needs the whole text on disk.
    std::ofstream(dir_ + "/test.ti") << kEntries;
    // Without -x, tic drops names it does not know. BE, BD, PS and PE in orvpaste are such
    // extended names, and the paste mode tests need them.
    std::string cmd = "tic -x -o " + dir_ + " " + dir_ + "/test.ti 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The terminfo library looks in this directory first, so the names in kEntries are found
    // there. It must be set before a description is loaded.
    setenv("TERMINFO", dir_.c_str(), 1);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    inr_ = in[0];
    inw_ = in[1];
    outr_ = out[0];
    outw_ = out[1];
    // Only the reading end is non-blocking. output() relies on it to stop when the pipe is empty;
    // the driver's own end still blocks.
    fcntl(outr_, F_SETFL, O_NONBLOCK);
  }
  // A descriptor of -1 is skipped. A test that closes one early has to store -1 or a replacement
  // in the member, or the same number would be closed twice, perhaps after something else had
  // taken it.
  void TearDown() override {
    for (int fd : {inr_, inw_, outr_, outw_})
      if (fd >= 0) close(fd);
    fs::remove_all(dir_);
  }

  // Input and output through the pipes, with a description loaded.
  void load(const char* name = "orvtest") {
    // The driver is pointed at the pipes before the description is read. The assertion below ends
    // only this helper when it fails; the calling test goes on.
    tcapio(inr_, outw_);
    ASSERT_TRUE(tcapload(name));
  }
  // Writes everything in one call and blocks while the pipe is full. Tests that send more than the
  // pipe holds therefore call it from a second thread while the main one reads.
  void send(std::string_view bytes) const {
    ASSERT_EQ(write(inw_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the driver has written so far.
  std::string output() const {
    // Reads until the pipe is empty, when read gives -1. What is returned is consumed, so a second
    // call shows only what was written since the first.
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(outr_, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

  // Holds the source and the compiled descriptions; TearDown removes it with everything in it.
  std::string dir_;
  // Named from the pipes' point of view: the driver reads inr_ and writes outw_, the test writes
  // inw_ and reads outr_.
  int inr_ = -1, inw_ = -1, outr_ = -1, outw_ = -1;
};

// ---------------------------------------------------------------- loading

TEST_F(Tcap, LoadsSizesAndCapabilities) {
  // Rows are kept as the number of the last one, counted from 0, so lines#24 gives 23. Columns are
  // kept as a count, so cols#80 stays 80.
  load();
  EXPECT_EQ(term.max_last_row, 23);
  EXPECT_EQ(term.last_row, 23);
  EXPECT_EQ(term.max_cols, 80);
  EXPECT_EQ(term.cols, 80);
  EXPECT_TRUE(eolexist);
  EXPECT_TRUE(revexist);
  EXPECT_FALSE(eexitflag);
}

// With no smso or rmso in the entry, switching standout on and off must leave the buffer empty and
// not fall back on some usual string.
TEST_F(Tcap, BareTerminalHasNoEraseNorStandout) {
  load("orvbare");
  EXPECT_FALSE(eolexist);
  EXPECT_FALSE(revexist);
  term.set_reverse(1);
  term.set_reverse(0);
  term.flush();
  EXPECT_EQ(output(), "");
}

// A description that must be refused, with the message expected without the line end that the test
// adds.
struct Refusal {
  const char* type;
  const char* message;
};

// Googletest finds this by argument lookup and uses it in failure messages, where it would
// otherwise dump the raw bytes of the struct. The other PrintTo functions below serve the same
// end.
void PrintTo(const Refusal& c, std::ostream* os) { *os << (c.type ? c.type : "(unset)"); }

class LoadRefusal : public Tcap, public ::testing::WithParamInterface<Refusal> {};

// The message goes to standard output and not through the driver's buffer, so it is captured
// there. Refusing does not end the process: it returns false and leaves the request in eexitflag
// and eexitval for the caller to act on.
TEST_P(LoadRefusal, PrintsMessageAndRequestsExit) {
  tcapio(inr_, outw_);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tcapload(GetParam().type));
  // One line end is added to each message. The "Incomplete termcap entry\n" cases already carry
  // one, so they expect two in a row.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(GetParam().message) + "\n");
  EXPECT_TRUE(eexitflag);
  EXPECT_EQ(eexitval, 1);
}

// Each entry lacks just one thing the driver cannot do without, so a case points at a single
// check. A count of 0 is treated like a missing one. There is no window size to fall back on here,
// as input is a pipe.
INSTANTIATE_TEST_SUITE_P(
    Tcap, LoadRefusal,
    ::testing::Values(Refusal{"orvnosuch", "Unknown terminal type orvnosuch!"},
                      Refusal{"orvnolines", "termcap entry incomplete (lines)"},
                      Refusal{"orvzerolines", "termcap entry incomplete (lines)"},
                      Refusal{"orvnocols", "Termcap entry incomplete (columns)"},
                      Refusal{"orvnoclear", "Incomplete termcap entry\n"},
                      Refusal{"orvnocup", "Incomplete termcap entry\n"},
                      Refusal{"orvnoup", "Incomplete termcap entry\n"}),
    [](const auto& tp) { return std::string(tp.param.type); });

// TERM comes from outside: what it holds is printed, not sent raw.
TEST_F(Tcap, UnknownTypeIsPrintedWithControlBytesShown) {
  tcapio(inr_, outw_);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tcapload("orv\x1b]0;title\x07"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown terminal type orv^[]0;title^G!\n");
}

// ---------------------------------------------------------------- output

TEST_F(Tcap, SendsTheTerminalsOwnStrings) {
  // Runs one of each drawing call and compares the whole byte stream. Positions are counted from 0
  // while %i in cup adds one to both, so move(2, 5) becomes ESC[3;6H.
  load();
  term.move(2, 5);
  term.erase_eol();
  term.set_reverse(1);
  term.write_char('x');
  term.set_reverse(0);
  term.beep();
  term.erase_eop();
  term.clear_desk();
  term.move(0, 0);
  EXPECT_EQ(output(), "") << "nothing leaves before a flush";
  EXPECT_EQ(term.flush(), 0);
  // The clear string stands here twice because the entry has no string for erasing to the end of
  // the screen: erase_eop and clear_desk each send ESC[H ESC[J.
  EXPECT_EQ(output(), "\033[3;6H\033[K\033[7mx\033[27m\a\033[H\033[J\033[H\033[J\033[1;1H");
}

// Moving rows: each operation sends the terminal's string for it, the
// counted form when there is one, and its cost is the length of that string;
// what the terminal lacks costs -1 and sends nothing.
struct RowCase {
  // The entry to load. orvrows has counted forms, orvones only single steps, and orvtest none of
  // the row strings.
  const char* type;
  const char* name;
  int op;
  // The arguments of the operation. Moving takes row and column, the region its first and last
  // row, and the others a count in a, with b unused. For TC_NEXTROW, a is 1 when the last column
  // has just been written; that matters to the cost alone, as next_row takes no argument.
  int a, b;
  const char* sent;  // null: the terminal cannot
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.type << "_" << c.name; }

class MovingRows : public Tcap, public ::testing::WithParamInterface<RowCase> {};

// Ties the cost to the bytes really sent, since whoever picks the cheapest way to redraw can only
// choose well if the two agree. A cost that drifts from the string is caught here for each
// operation.
TEST_P(MovingRows, SendsTheTerminalsStringAndCostsItsLength) {
  const RowCase& c = GetParam();
  load(c.type);
  // Asked before the operation runs, as a caller would do when choosing between several ways.
  const int cost = term.cost(c.op, c.a, c.b);
  switch (c.op) {
    case TC_MOVE: term.move(c.a, c.b); break;
    case TC_REGION: term.set_region(c.a, c.b); break;
    case TC_INSERT: term.insert_lines(c.a); break;
    case TC_DELETE: term.delete_lines(c.a); break;
    case TC_UP: term.scroll_up(c.a); break;
    case TC_DOWN: term.scroll_down(c.a); break;
    case TC_NEXTROW: term.next_row(); break;
  }
  term.flush();
  if (c.sent) {
    EXPECT_EQ(output(), c.sent);
    // For example, moving to row 9 and column 19 sends ESC[10;20H, which is 8 bytes, so the cost
    // must be 8.
    EXPECT_EQ(cost, static_cast<int>(std::strlen(c.sent)));
  } else {
    EXPECT_EQ(cost, -1);
  }
}

// One row uses the single form even where a counted one exists: insert1 sends ESC[L, 3 bytes, and
// insert3 sends ESC[3L, 4 bytes. Without a counted form the single one is repeated, so insert3 on
// orvones costs 9. The margin cases differ through xenl: orvrows has it and holds the cursor in
// the last column, so a carriage return and line feed still work there.
INSTANTIATE_TEST_SUITE_P(
    Tcap, MovingRows,
    ::testing::Values(RowCase{"orvrows", "move", TC_MOVE, 9, 19, "\033[10;20H"},
                      RowCase{"orvrows", "region", TC_REGION, 2, 10, "\033[3;11r"},
                      RowCase{"orvrows", "insert1", TC_INSERT, 1, 0, "\033[L"},
                      RowCase{"orvrows", "insert3", TC_INSERT, 3, 0, "\033[3L"},
                      RowCase{"orvrows", "delete1", TC_DELETE, 1, 0, "\033[M"},
                      RowCase{"orvrows", "delete12", TC_DELETE, 12, 0, "\033[12M"},
                      RowCase{"orvrows", "up1", TC_UP, 1, 0, "\n"},
                      RowCase{"orvrows", "up5", TC_UP, 5, 0, "\033[5S"},
                      RowCase{"orvrows", "down1", TC_DOWN, 1, 0, "\033M"},
                      RowCase{"orvrows", "down2", TC_DOWN, 2, 0, "\033[2T"},
                      RowCase{"orvrows", "nextrow", TC_NEXTROW, 0, 0, "\r\n"},
                      RowCase{"orvrows", "nextrow_from_margin", TC_NEXTROW, 1, 0, "\r\n"},
                      RowCase{"orvones", "insert3", TC_INSERT, 3, 0, "\033[L\033[L\033[L"},
                      RowCase{"orvones", "down2", TC_DOWN, 2, 0, "\033M\033M"},
                      RowCase{"orvones", "region", TC_REGION, 2, 10, nullptr},
                      RowCase{"orvones", "nextrow", TC_NEXTROW, 0, 0, "\r\n"},
                      // Already on the next row once the last column is written.
                      RowCase{"orvones", "nextrow_from_margin", TC_NEXTROW, 1, 0, nullptr},
                      RowCase{"orvtest", "insert", TC_INSERT, 1, 0, nullptr},
                      RowCase{"orvtest", "delete", TC_DELETE, 2, 0, nullptr},
                      RowCase{"orvtest", "up", TC_UP, 1, 0, nullptr},
                      RowCase{"orvtest", "nextrow", TC_NEXTROW, 0, 0, nullptr}),
    [](const auto& tp) { return std::string(tp.param.type) + "_" + tp.param.name; });

// Exactly NOBUF bytes fit without anything being sent. It is the byte after them that forces the
// flush, and that byte then starts the emptied buffer, so it shows up only after the explicit
// flush.
TEST_F(Tcap, FullBufferIsFlushedBeforeTheNextByte) {
  load();
  for (int i = 0; i < NOBUF; ++i) term.write_char('a' + i % 26);
  EXPECT_EQ(output(), "");
  term.write_char('!');
  std::string first = output();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(NOBUF));
  EXPECT_EQ(first.substr(0, 3), "abc");
  term.flush();
  EXPECT_EQ(output(), "!");
}

// Uses a pipe that is nearly full and non-blocking on both ends, with a slow reader behind it, in
// place of the fixture's output pipe.
TEST_F(Tcap, FlushWaitsForASlowNonBlockingTerminal) {
  // A line that takes a few bytes at a time and then says "try again":
  // every byte must still arrive, in order.
  close(outr_);
  close(outw_);
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  // Stored in the fixture's members, so load() hands the new pipe to the driver and TearDown
  // closes it.
  outr_ = p[0];
  outw_ = p[1];
  // The kernel may round the size up, so the capacity it returns is used below and not the 4096
  // asked for.
  int cap = fcntl(outw_, F_SETPIPE_SZ, 4096);
  ASSERT_GT(cap, 0);
  // Leaves 100 bytes of room. With a capacity of 4096 that is 3996 bytes of filler, and a flush of
  // more than 100 bytes cannot finish until the reader has taken some of it.
  std::string filler(static_cast<std::size_t>(cap) - 100, '.');
  ASSERT_EQ(write(outw_, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  load();
  // Cleared first so that the check at the end shows the flush itself did not treat "try again" as
  // a lost screen.
  sgarbf = FALSE;
  std::string want;
  for (int i = 0; i < NOBUF; ++i) want += static_cast<char>('A' + i % 26);
  for (char c : want) term.write_char(c);
  std::string got;
  // The delay lets the flush meet the full pipe before anything is taken out. The main thread must
  // not touch got until the join, because this thread appends to it.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buf[64];  // small reads, so the writer is held up more than once
    // Counts the filler as well, since it lies in the pipe ahead of the driver's bytes and comes
    // out first.
    while (got.size() < filler.size() + want.size()) {
      ssize_t n = read(outr_, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(term.flush(), 0);
  reader.join();
  // One comparison covers loss, repetition and order: a partial write resumed at the wrong place
  // would shift the alphabet.
  EXPECT_EQ(got, filler + want);
  EXPECT_FALSE(sgarbf);
}

// Linux's /dev/full fails every write with "no space left", which is an error that waiting cannot
// cure, unlike the full pipe in the test before.
TEST_F(Tcap, HardWriteErrorMarksTheScreenGarbled) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  load();
  // Switched only after loading; the loaded description stays in use with the new output.
  tcapio(inr_, full);
  sgarbf = FALSE;
  term.write_char('x');
  EXPECT_EQ(term.flush(), 1);
  EXPECT_TRUE(sgarbf);
  sgarbf = FALSE;
  // The failed flush has emptied the buffer, so this one has nothing to write and succeeds even
  // though the device still fails. The garbled mark is what gets the lost text drawn again.
  EXPECT_EQ(term.flush(), 0) << "the lost bytes are not sent again";
  close(full);
}

// ---------------------------------------------------------------- colours

struct ColourCase {
  // Also the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* type;
  // Colours are numbered in the ANSI order, 1 red and 4 blue. The pair 7 on 0 stands for the
  // terminal's own colours, not for grey on black.
  std::vector<std::pair<int, int>> rows;  // foreground and background of each row drawn
  const char* sent;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colours : public Tcap, public ::testing::WithParamInterface<ColourCase> {};

// Each row sets both colours, as the redisplay does, then draws a character.
TEST_P(Colours, SendsWhatChangedWhenSomethingIsDrawn) {
  // Setting a colour sends nothing by itself; the strings go out just before the next character.
  // In only_what_changed the first row sends both colours, the second none, and the third only
  // ESC[32m because the background is still 4.
  load(GetParam().type);
  for (auto [fg, bg] : GetParam().rows) {
    term.set_fg(fg);
    term.set_bg(bg);
    term.write_char('x');
  }
  term.flush();
  EXPECT_EQ(output(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Tcap, Colours,
    ::testing::Values(
        ColourCase{"defaults_send_nothing", "orvcolor", {{7, 0}, {7, 0}}, "xx"},
        ColourCase{"red_on_blue", "orvcolor", {{1, 4}}, "\033[31m\033[44mx"},
        ColourCase{"only_what_changed", "orvcolor", {{1, 4}, {1, 4}, {2, 4}}, "\033[31m\033[44mxx\033[32mx"},
        ColourCase{"back_to_the_terminals_own", "orvcolor", {{1, 4}, {7, 0}}, "\033[31m\033[44mx\033[39;49mx"},
        // a foreground on the terminal's own background, as a word of text
        ColourCase{"ink_back_by_its_half", "orvcolor", {{1, -1}, {7, 0}}, "\033[31mx\033[39mx"},
        ColourCase{"background_back_by_its_half", "orvcolor", {{-1, 4}, {7, 0}}, "\033[44mx\033[49mx"},
        ColourCase{"no_halves_without_the_pair", "orvsetf", {{1, -1}, {7, 0}}, "\033[14mx\033[0mx"},
        ColourCase{"grey_on_red_is_a_colour", "orvcolor", {{7, 1}}, "\033[37m\033[41mx"},
        ColourCase{"light_ones_fold_on_eight", "orvcolor", {{9, 15}}, "\033[31m\033[47mx"},
        ColourCase{"light_ones_on_many", "orvcolor256", {{9, 8}, {7, 0}}, "\033[38;5;9m\033[48;5;8mx\033[mx"},
        ColourCase{"older_strings_swap_red_and_blue", "orvsetf", {{1, 4}, {3, 6}}, "\033[14m\033[21mx\033[16m\033[23mx"},
        ColourCase{"too_few_colours", "orvfewcolors", {{1, 4}}, "x"},
        ColourCase{"no_way_back", "orvnoreset", {{1, 4}}, "x"},
        ColourCase{"no_colours", "orvtest", {{1, 4}}, "x"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Follows the state through standout: a is drawn in 1 on 4, b adds only ESC[7m, and after ESC[27m
// both colours are sent again before c although neither was changed.
TEST_F(Tcap, ColoursComeBackAfterStandoutAndGoAtClose) {
  load("orvcolor");
  EXPECT_TRUE(bceexist);
  term.set_fg(1);
  term.set_bg(4);
  term.write_char('a');
  term.set_reverse(1);
  term.write_char('b');
  term.set_reverse(0);  // may have ended the colours too
  term.write_char('c');
  term.erase_eol();
  // No flush comes before output() is read, so close has to send the colour reset and empty the
  // buffer by itself.
  term.close();
  EXPECT_EQ(output(), "\033[31m\033[44ma\033[7mb\033[27m\033[31m\033[44mc\033[K\033[39;49m");
}

// A word in a colour, then reverse video in the terminal's own colours
// (a mode line after coloured text): where the way back is the end of all
// attributes, it is sent before the reverse video, which it would end.
TEST_F(Tcap, ColoursGoBackBeforeReverseVideo) {
  for (const char* type : {"orvmecolor", "orvcolor"}) {
    SCOPED_TRACE(type);
    load(type);
    term.set_fg(1);
    term.set_bg(-1);
    term.write_char('a');
    term.set_fg(7);
    term.set_bg(0);
    term.set_reverse(1);
    term.write_char('b');
    term.set_reverse(0);
    term.flush();
    EXPECT_EQ(output(), std::string("\033[31ma") + (type[3] == 'm' ? "\033[m" : "\033[39m") + "\033[7mb\033[27m");
  }
}

// Blanks show only the background: an erase sends a foreground change no
// sooner than the next character does.
TEST_F(Tcap, AnEraseWaitsOnlyForItsBackground) {
  load("orvcolor");
  term.set_fg(1);
  term.set_bg(-1);
  term.write_char('a');
  term.set_fg(7);
  term.set_bg(0);
  term.erase_eol();
  term.write_char('b');
  term.set_fg(1);
  term.set_bg(4);
  term.erase_eol();
  term.flush();
  EXPECT_EQ(output(), "\033[31ma\033[K\033[39mb\033[31m\033[44m\033[K");
}

// Where standout is not reverse video, reverse is "mr", and its end, the
// end of all attributes, takes the colours with it: they are sent again.
TEST_F(Tcap, ReverseVideoIsItsOwnWhereStandoutIsSomethingElse) {
  load("orvmr");
  EXPECT_TRUE(revexist);
  term.set_fg(1);
  term.set_bg(4);
  term.write_char('a');
  term.set_reverse(1);
  term.write_char('b');
  term.set_reverse(0);
  term.write_char('c');
  term.flush();
  EXPECT_EQ(output(), "\033[31m\033[44ma\033[7mb\033[0m\033[31m\033[44mc");
}

// The flag tells whether erasing fills with the current background. orvcolor256 has colours but no
// bce, so it is false. orvtest has no colours at all, so there is no background to get wrong and
// it is true. The second load replaces what the first one set.
TEST_F(Tcap, WithoutBackColourEraseTheDisplayIsTold) {
  load("orvcolor256");
  EXPECT_FALSE(bceexist);
  load("orvtest");
  EXPECT_TRUE(bceexist) << "no colours: erasing is as it always was";
}

// ---------------------------------------------------------------- input

std::vector<int> readn(int n) {
  // Counts codes, not keys: a function key takes three calls. It blocks when fewer codes arrive
  // than are asked for, so callers pass the exact number.
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(term.read_char());
  return v;
}

TEST_F(Tcap, NulArrivesAsControlSpace) {
  load();
  // The length is given because a plain literal would end at its NUL. A zero also leads the three
  // codes of a function key, so the byte cannot be handed on bare and becomes 0, 1, 32.
  send(std::string("\0a", 2));
  EXPECT_EQ(readn(4), (std::vector<int>{0, 1, 32, 'a'}));
}

TEST_F(Tcap, FullQueueDropsTheByteWithABell) {
  load();
  std::string in;
  // Runs to NINBUF inclusive, one byte more than the queue holds. Starting at '!' keeps each byte
  // different and free of NUL and ESC, which would not take one place each.
  for (int i = 0; i <= NINBUF; ++i) in += static_cast<char>('!' + i);
  send(in);
  // Each call moves one byte from the terminal into the queue. The last finds no room, and the
  // bell it sends is the only output.
  for (int i = 0; i <= NINBUF; ++i) cook();
  term.flush();
  EXPECT_EQ(output(), "\a");
  for (int i = 0; i < NINBUF; ++i) EXPECT_EQ(ttgetc(), '!' + i);
  EXPECT_EQ(typahead(), 0) << "the 65th byte was lost";
}

// Follows the count through its two sources, bytes still with the terminal and codes already in
// the queue.
TEST_F(Tcap, TypaheadCountsWaitingBytes) {
  load();
  EXPECT_EQ(typahead(), 0);
  send("abc");
  EXPECT_EQ(typahead(), 3);
  EXPECT_EQ(term.read_char(), 'a');
  EXPECT_EQ(typahead(), 2);
  send(std::string(1, '\0'));
  readn(2);
  readn(1);  // 0 of the NUL's form; 1 and 32 wait in the queue
  EXPECT_EQ(typahead(), 1);
  // Descriptor -1 makes the question to the terminal fail. The two codes left over from the NUL
  // are still readable after it, because they come from the queue.
  tcapio(-1, outw_);
  readn(2);
  EXPECT_EQ(typahead(), 0) << "a failing count is 0";
}

// The signal interrupts the blocked read, which then fails with EINTR. The driver has to wait
// again and not take that for the end of input.
TEST_F(Tcap, InterruptedReadGoesOn) {
  load();
  struct sigaction sa {};
  sa.sa_handler = [](int) {};
  sigaction(SIGUSR1, &sa, nullptr);  // no SA_RESTART: the wait is interrupted
  // Taken here so that the helper signals this thread. A signal sent to the whole process could be
  // handled by the helper, and the read would never be interrupted.
  pthread_t self = pthread_self();
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(self, SIGUSR1);
    // The key comes well after the signal, so it cannot be what ended the interrupted wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send("k");
  });
  EXPECT_EQ(term.read_char(), 'k');
  t.join();
}

// With the only writing end closed, read returns 0. Going on would loop for ever, so the driver
// leaves the process instead.
TEST_F(Tcap, EndOfInputEndsTheEditor) {
  load();
  // Closed before the child process is started; a copy of the writing end in the child would keep
  // the pipe open and the read would block.
  close(inw_);
  inw_ = -1;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        term.read_char();
      },
      ::testing::ExitedWithCode(1), "Horrible read error");
}

// Both halves run in a child process, so the hupflag set there does not carry over to this one or
// to the second half. Only the exit code is checked, as the empty pattern matches any output.
TEST_F(Tcap, HangupEndsTheWait) {
  load();
  // Already arrived before the read: it must not wait for a key.
  EXPECT_EXIT(
      {
        hupflag = TRUE;
        term.read_char();
      },
      ::testing::ExitedWithCode(1), "");
  // Arriving while the read waits.
  EXPECT_EXIT(
      {
        struct sigaction sa {};
        sa.sa_handler = [](int) { hupflag = TRUE; };
        sigaction(SIGTERM, &sa, nullptr);
        pthread_t self = pthread_self();
        std::thread([self] {
          // Gives the main thread time to enter its wait; the first half already covers a flag
          // that is set beforehand. The thread is detached because the process exits inside
          // read_char and no join would be reached.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          pthread_kill(self, SIGTERM);
        }).detach();
        term.read_char();
      },
      ::testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------- function keys

constexpr int F = KF_FUNCTION >> 8;
constexpr int C = KF_CONTROL >> 8;

// One input and the exact codes it must turn into.
struct KeyCase {
  const char* name;
  // A string and not a char pointer, since some cases contain NUL bytes.
  std::string bytes;     // what the terminal sends
  std::vector<int> out;  // what read_char hands on
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Matcher : public Tcap, public ::testing::WithParamInterface<KeyCase> {};

// The input is sent whole, exactly the expected number of codes is read, and then nothing may be
// left. A sequence that is matched too short shows up as a wrong code or as a leftover. The
// incomplete cases hand their bytes on once the wait after ESC has run out.
TEST_P(Matcher, HandsOnKeyCodesOrTheBytes) {
  load();
  send(GetParam().bytes);
  EXPECT_EQ(readn(static_cast<int>(GetParam().out.size())), GetParam().out);
  EXPECT_EQ(typahead(), 0) << "nothing more";
}

// Defined ahead of the strings below because they are built from it when the program starts, and
// that happens in the order of definition within a file.
const std::string ESC = "\033";
// Buttons first, then movement with a button held, then the extended report form, which is not
// limited in columns as the older one is.
const std::string MOUSE_ON = ESC + "[?1000h" + ESC + "[?1002h" + ESC + "[?1006h";
// The same modes in reverse order, so the report form is given up first and the buttons last.
const std::string MOUSE_OFF = ESC + "[?1006l" + ESC + "[?1002l" + ESC + "[?1000l";

INSTANTIATE_TEST_SUITE_P(
    Tcap, Matcher,
    ::testing::Values(
        // The terminal's own strings, one of them longer than most.
        KeyCase{"own_up", ESC + "OA", {0, F, 'P'}},
        KeyCase{"own_f1", ESC + "[[A", {0, F, '1'}},
        KeyCase{"own_f10", ESC + "[[J", {0, F, '0'}},
        KeyCase{"own_long", ESC + "[99;123456789~", {0, F, '9'}},
        KeyCase{"own_control", ESC + "[L", {'O' - 64}},
        KeyCase{"own_backtab", ESC + "[Z", {0, (KF_SHIFT | KF_CONTROL) >> 8, 'i'}},
        // The usual forms, whatever the description says.
        KeyCase{"csi_up", ESC + "[A", {0, F, 'P'}},
        KeyCase{"csi_down", ESC + "[B", {0, F, 'N'}},
        KeyCase{"csi_right", ESC + "[C", {0, F, 'F'}},
        KeyCase{"csi_left", ESC + "[D", {0, F, 'B'}},
        KeyCase{"csi_home", ESC + "[H", {0, F, '<'}},
        KeyCase{"ss3_home", ESC + "OH", {0, F, '<'}},
        KeyCase{"tilde_home", ESC + "[1~", {0, F, '<'}},
        KeyCase{"tilde7_home", ESC + "[7~", {0, F, '<'}},
        KeyCase{"csi_end", ESC + "[F", {0, F, '>'}},
        KeyCase{"ss3_end", ESC + "OF", {0, F, '>'}},
        KeyCase{"tilde_end", ESC + "[4~", {0, F, '>'}},
        KeyCase{"tilde8_end", ESC + "[8~", {0, F, '>'}},
        KeyCase{"page_up", ESC + "[5~", {0, F, 'Z'}},
        KeyCase{"page_down", ESC + "[6~", {0, F, 'V'}},
        KeyCase{"insert", ESC + "[2~", {0, F, 'C'}},
        KeyCase{"delete", ESC + "[3~", {0, F, 'D'}},
        KeyCase{"ss3_f1", ESC + "OP", {0, F, '1'}},
        KeyCase{"ss3_f4", ESC + "OS", {0, F, '4'}},
        KeyCase{"tilde_f1", ESC + "[11~", {0, F, '1'}},
        KeyCase{"tilde_f4", ESC + "[14~", {0, F, '4'}},
        KeyCase{"f5", ESC + "[15~", {0, F, '5'}},
        KeyCase{"f6", ESC + "[17~", {0, F, '6'}},
        KeyCase{"f9", ESC + "[20~", {0, F, '9'}},
        KeyCase{"f10", ESC + "[21~", {0, F, '0'}},
        // Keys around and between sequences.
        KeyCase{"in_text", "ab" + ESC + "[Cc", {'a', 'b', 0, F, 'F', 'c'}},
        KeyCase{"back_to_back", ESC + "OA" + ESC + "OB", {0, F, 'P', 0, F, 'N'}},
        // Nothing more comes: ESC and what followed, as they came.
        KeyCase{"lone_esc", ESC, {27}},
        KeyCase{"partial", ESC + "[", {27, '['}},
        KeyCase{"partial_tilde", ESC + "[1", {27, '[', '1'}},
        KeyCase{"partial_long", ESC + "[99;1234", {27, '[', '9', '9', ';', '1', '2', '3', '4'}},
        // No sequence starts so: the bytes as they came, the rest read anew.
        KeyCase{"meta_x", ESC + "x", {27, 'x'}},
        KeyCase{"meta_bracket_then_key", ESC + "[\r", {27, '[', '\r'}},
        KeyCase{"meta_o_then_esc", ESC + "O" + ESC + "[A", {27, 'O', 0, F, 'P'}},
        KeyCase{"esc_then_key", ESC + ESC + "[A", {27, 0, F, 'P'}},
        // The standard forms where the terminal's own strings say nothing.
        KeyCase{"modified", ESC + "[1;5C", {0, F | C, 'F'}},
        KeyCase{"modified_own", ESC + "O5A", {0, F | C, 'P'}},
        KeyCase{"unknown", ESC + "[9z", {0, F, '?'}},
        KeyCase{"unknown_private", ESC + "[?1;2c", {0, F, '?'}},
        KeyCase{"unknown_ss3", ESC + "OZ", {0, F, '?'}},
        // Cut short by a byte that cannot be part of it: dropped, the byte
        // is a key of its own.
        KeyCase{"broken", ESC + "[1;5\r", {'\r'}},
        KeyCase{"broken_own_prefix", ESC + "[[x", {'x'}},
        KeyCase{"broken_by_esc", ESC + "[2;" + ESC + "[B", {0, F, 'N'}},
        // However long, a sequence goes whole.
        KeyCase{"long", ESC + "[" + std::string(80, '1') + "~z", {0, F, '?', 'z'}},
        KeyCase{"long_broken", ESC + "[" + std::string(80, '1') + "\rz", {'\r', 'z'}},
        KeyCase{"esc_then_nul", ESC + std::string(1, '\0') + "x", {27, 0, 1, 32, 'x'}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Mouse reports: the extended form with the 0-based column and row.
constexpr int M = KF_MOUSE >> 8;

// Positions arrive counted from 1, so 5;3 becomes 4, 2. The button number is a sum: 20 is 16 for
// control plus 4 for shift on button 0, and 42 is 32 for movement plus 8 for meta plus 2 for the
// right button. Columns stop at 32766. In the older form 32 is added to each byte, so 0x25 is
// column 5, handed on as 4. Its release code 3 names no button, and the button pressed last is
// used.
INSTANTIATE_TEST_SUITE_P(
    Mouse, Matcher,
    ::testing::Values(
        KeyCase{"left_press", ESC + "[<0;5;3M", {0, M, 4, 2, 'a'}},
        KeyCase{"left_release", ESC + "[<0;5;3m", {0, M, 4, 2, 'b'}},
        KeyCase{"middle", ESC + "[<1;1;1M" + ESC + "[<1;1;1m", {0, M, 0, 0, 'c', 0, M, 0, 0, 'd'}},
        KeyCase{"right", ESC + "[<2;7;9M" + ESC + "[<2;8;9m", {0, M, 6, 8, 'e', 0, M, 7, 8, 'f'}},
        KeyCase{"drag", ESC + "[<34;10;4M", {0, M, 9, 3, 'm'}},
        KeyCase{"left_drag", ESC + "[<32;10;4M", {0, M, 9, 3, 'm'}},
        KeyCase{"wheel_up", ESC + "[<64;3;3M", {0, M, 2, 2, 'g'}},
        KeyCase{"wheel_down", ESC + "[<65;3;3M", {0, M, 2, 2, 'i'}},
        KeyCase{"control_shift", ESC + "[<20;1;1M", {0, (KF_MOUSE | KF_CONTROL | KF_SHIFT) >> 8, 0, 0, 'a'}},
        KeyCase{"meta_drag", ESC + "[<42;1;1M", {0, (KF_MOUSE | KF_ALT) >> 8, 0, 0, 'm'}},
        KeyCase{"wide_terminal", ESC + "[<0;300;200M", {0, M, 299, 199, 'a'}},
        KeyCase{"far_outside", ESC + "[<0;99999999999;1M", {0, M, 32766, 0, 'a'}},
        KeyCase{"in_text", "x" + ESC + "[<0;2;2My", {'x', 0, M, 1, 1, 'a', 'y'}},
        // Reports that stand for nothing here, and broken ones: dropped whole.
        KeyCase{"wheel_release", ESC + "[<64;1;1mz", {'z'}},
        KeyCase{"extra_button", ESC + "[<128;1;1Mz", {'z'}},
        KeyCase{"motion_no_button", ESC + "[<35;1;1Mz", {'z'}},
        KeyCase{"two_numbers", ESC + "[<0;5Mz", {'z'}},
        KeyCase{"four_numbers", ESC + "[<0;5;3;7Mz", {'z'}},
        KeyCase{"empty_number", ESC + "[<;5;3Mz", {'z'}},
        KeyCase{"zero_column", ESC + "[<0;0;3Mz", {'z'}},
        KeyCase{"other_final", ESC + "[<0;5;3Xz", {'z'}},
        KeyCase{"other_parameter", ESC + "[<0;5:3Mz", {'z'}},
        KeyCase{"cut_by_a_key", ESC + "[<0;5\r", {'\r'}},
        KeyCase{"cut_by_esc", ESC + "[<0;5" + ESC + "[A", {0, F, 'P'}},
        // The older form, which the terminal may send instead.
        KeyCase{"x10_press", ESC + "[M" + "\x20\x25\x23", {0, M, 4, 2, 'a'}},
        KeyCase{"x10_release", ESC + "[M\x22!!" + ESC + "[M\x23\x22!", {0, M, 0, 0, 'e', 0, M, 1, 0, 'f'}},
        KeyCase{"x10_wheel", ESC + "[M\x61!!", {0, M, 0, 0, 'i'}},
        // Found by fuzzing: a NUL among its bytes (a column the form cannot
        // carry) left the rest of the NUL's queued form behind as keys.
        KeyCase{"x10_nul_column", ESC + "[M" + std::string("\x20\0\x21", 3) + "z", {'z'}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Tcap, TruncatedReportsAreDropped) {
  load();
  for (const std::string& part : {ESC + "[<0;5;3", ESC + "[M!"}) {
    SCOPED_TRACE(part.substr(1));
    send(part);
    std::thread later([this] {
      // Well after the wait between a key's bytes has ended the report.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * std::max(escwait, seqwait)));
      send("z");
    });
    EXPECT_EQ(term.read_char(), 'z');
    later.join();
  }
}

TEST_F(Tcap, WithoutMouseReportsTheOlderFormIsNoKeyOfOurs) {
  load("orvbare");
  send(ESC + "[M!!!");
  EXPECT_EQ(readn(6), (std::vector<int>{0, F, '?', '!', '!', '!'}));
}

// With mmove_flag off the drag leaves no codes at all, while the button release after it still
// arrives, at column 1 and row 1.
TEST_F(Tcap, DragsAreDroppedWhileNoOneWantsThem) {
  load();
  mmove_flag = FALSE;
  send(ESC + "[<34;2;2M" + ESC + "[<2;2;2mz");
  EXPECT_EQ(readn(6), (std::vector<int>{0, M, 1, 1, 'f', 'z'}));
  mmove_flag = TRUE;
}

// The key code has no room for a position, so getkey puts it in xpos and ypos. The report 16;12;7
// is control with the left button, at column 11 and row 6 counted from 0.
TEST_F(Tcap, MouseKeysBringTheirPosition) {
  load();
  send(ESC + "[<16;12;7M");
  EXPECT_EQ(getkey(), KF_MOUSE | KF_CONTROL | 'a');
  EXPECT_EQ(xpos, 11);
  EXPECT_EQ(ypos, 6);
}

// getkey joins the three codes of a function key into one value. A control byte is turned into its
// letter with the control flag: 27 plus 64 is '['. The x after it is then a key of its own.
TEST_F(Tcap, KeysReachTheKeyReaderAsCodes) {
  load();
  send(ESC + "[D" + ESC + "x");
  EXPECT_EQ(getkey(), KF_FUNCTION | 'B');
  EXPECT_EQ(getkey(), KF_CONTROL | '[');
  EXPECT_EQ(getkey(), 'x');
}

// ---------------------------------------------------------------- pastes

constexpr int P = PASTEKEY >> 8;
// A paste is handed on as 0 and the two halves of PASTEKEY, the same three-code shape as a
// function key. The text itself does not pass through the codes.
constexpr int PLOW = PASTEKEY & 0xff;
// The same markers that orvpaste gives as PS and PE. The paste tests load orvtest, which does not
// list them, so the driver has to know them without the description.
const std::string START = ESC + "[200~";
const std::string END = ESC + "[201~";

struct PasteCase {
  const char* name;
  std::string bytes;     // what the terminal sends
  std::vector<int> out;  // what read_char hands on
  // For stray_end this is the value set before the input was sent, as no paste takes place.
  std::string text;      // the text of the (last) paste
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PasteIn : public Tcap, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteIn, ComesAsOneKeyWithItsText) {
  load();
  // Tells an empty paste, which must replace this with nothing, from a stray end marker, which
  // must leave it as it is.
  pastetext = "stale";
  send(GetParam().bytes);
  EXPECT_EQ(readn(static_cast<int>(GetParam().out.size())), GetParam().out);
  EXPECT_EQ(pastetext, GetParam().text);
  EXPECT_EQ(typahead(), 0) << "nothing more";
}

// Inside a paste only the full end marker counts. In partial_end_is_text the lone ESC ahead of the
// real marker stays in the text, so the search must start again at the second ESC. A NUL stays one
// byte there, and carriage returns and line feeds are not converted.
INSTANTIATE_TEST_SUITE_P(
    Tcap, PasteIn,
    ::testing::Values(
        PasteCase{"plain", START + "int x;" + END, {0, P, PLOW}, "int x;"},
        PasteCase{"empty", START + END, {0, P, PLOW}, ""},
        PasteCase{"keys_around", "a" + START + "b" + END + "c" + ESC + "[A",
                  {'a', 0, P, PLOW, 'c', 0, F, 'P'}, "b"},
        PasteCase{"after_meta_prefix", ESC + START + "x" + END, {27, 0, P, PLOW}, "x"},
        // What would be keys is text inside a paste.
        PasteCase{"key_sequences_are_text", START + "a" + ESC + "[A" + ESC + "x" + END,
                  {0, P, PLOW}, "a" + ESC + "[A" + ESC + "x"},
        PasteCase{"start_marker_is_text", START + START + END, {0, P, PLOW}, START},
        PasteCase{"partial_end_is_text", START + ESC + "[201x" + ESC + ESC + "[201~",
                  {0, P, PLOW}, ESC + "[201x" + ESC},
        PasteCase{"control_bytes_and_nul", START + std::string("\0\x01\r\n\t\x7f", 6) + END,
                  {0, P, PLOW}, std::string("\0\x01\r\n\t\x7f", 6)},
        // An end without its start (a paste that timed out) stands for nothing.
        PasteCase{"stray_end", END + "a", {'a'}, "stale"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Both pastes are already waiting when the first key is read. The text must still be "x" at that
// point, so a paste may not be taken in before its own key is asked for.
TEST_F(Tcap, PasteReachesTheKeyReaderAsItsKey) {
  load();
  send(START + "x" + END + START + "y" + END);
  EXPECT_EQ(getkey(), PASTEKEY);
  EXPECT_EQ(pastetext, "x");
  EXPECT_EQ(getkey(), PASTEKEY);
  EXPECT_EQ(pastetext, "y");
}

// Found by fuzzing: each end marker without its start made the driver call
// itself for the next key, so that enough of them (a large paste that held
// the marker many times) overflowed the stack. A thread with a small stack
// reads past two thousand of them.
TEST_F(Tcap, ManyStrayEndsTakeNoStackEach) {
  load();
  std::string many;
  // Each marker is 6 bytes, 12000 in all, which fits in a pipe of the usual 64 KiB. That is why
  // send can run here before anyone reads.
  for (int i = 0; i < 2000; ++i) many += END;
  send(many + "a");
  // A static member gives pthread_create the plain function pointer it needs. The pthread calls
  // are used because std::thread has no way to set the stack size.
  struct Read {
    static void* run(void* out) {
      *static_cast<int*>(out) = term.read_char();
      return nullptr;
    }
  };
  int key = -1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, Read::run, &key), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(key, 'a');
}

// The end marker breaks off after ESC[20, so the driver cannot know whether it is text. When the
// wait runs out those bytes are added to the text, and a later k is an ordinary key again.
TEST_F(Tcap, PasteWithoutItsEndEndsWhenTheTerminalIsQuiet) {
  load();
  // Shortened so that the test does not sit through the normal wait.
  pastewait = 20;
  send(START + "abc" + ESC + "[20");
  EXPECT_EQ(readn(3), (std::vector<int>{0, P, PLOW}));
  EXPECT_EQ(pastetext, "abc" + ESC + "[20") << "the text so far is kept";
  send("k");
  EXPECT_EQ(term.read_char(), 'k');
}

TEST_F(Tcap, PasteTakesWhatTheQueueAlreadyHolds) {
  load();
  const std::string body("a\0b", 3);
  send(START + body + END + "z");
  // The start marker and the text as far as its NUL are queued byte by
  // byte; the rest is read in one go.
  for (std::size_t i = 0; i < START.size() + 2; ++i) cook();
  EXPECT_EQ(readn(3), (std::vector<int>{0, P, PLOW}));
  EXPECT_EQ(pastetext, body);
  EXPECT_EQ(typahead(), 1) << "what followed the paste waits";
  EXPECT_EQ(term.read_char(), 'z');
}

// The writer blocks again and again while the paste is read, so the driver has to join many
// partial reads and find the end marker wherever a read happens to split it.
TEST_F(Tcap, LargePasteArrivesWhole) {
  load();
  // Many times what the pipe and the driver's read-ahead hold at once.
  std::string body;
  for (int i = 0; body.size() < (1u << 20); ++i) body += "line " + std::to_string(i) + " {\t}\r";
  std::thread writer([&] { send(START + body + END + "!"); });
  EXPECT_EQ(readn(3), (std::vector<int>{0, P, PLOW}));
  writer.join();
  EXPECT_EQ(pastetext.size(), body.size());
  // EXPECT_TRUE and not EXPECT_EQ, so that a mismatch does not print two texts of a megabyte each.
  // The sizes above give the readable hint.
  EXPECT_TRUE(pastetext == body);
  EXPECT_EQ(term.read_char(), '!');
}

// ---------------------------------------------------------------- opening

// A pty of the given size standing in for the user's terminal.
class Open : public Tcap {
 protected:
  void pty(int rows, int cols) {
    ASSERT_TRUE(pty_open(&master_, &slave_, rows, cols));
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    tcapio(slave_, slave_);
    setenv("TERM", "orvtest", 1);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    Tcap::TearDown();
  }
  // What reached the terminal within `ms` milliseconds of quiet.
  std::string shown(int ms = 50) const { return pty_drain(master_, ms); }
  bool unchanged() const {
    struct termios now {};
    tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before_.c_cc));
  }

  int master_ = -1, slave_ = -1;
  struct termios before_ {};
};

// The window is 30 by 100 while the entry says 24 by 80, so the numbers show which one won. The
// margin is a tenth of the width, 10, and a sideways scroll moves by what lies between two
// margins, 100 - 20 = 80.
TEST_F(Open, TakesTheWindowSizeAndRawMode) {
  pty(30, 100);
  ASSERT_TRUE(term.open());
  EXPECT_EQ(term.max_last_row, 29);
  EXPECT_EQ(term.last_row, 29);
  EXPECT_EQ(term.max_cols, 100);
  EXPECT_EQ(term.cols, 100);
  EXPECT_EQ(term.margin, 10);
  EXPECT_EQ(term.scroll_size, 80);
  EXPECT_STREQ(os, "UNIX");

  struct termios raw {};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  // Carriage return and line feed must arrive as typed, and control S and control Q must be keys
  // instead of stopping the output. The flags checked next do the same for the interrupt and
  // suspend keys.
  EXPECT_EQ(raw.c_iflag & (INLCR | IGNCR | ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO), 0u);
  // A read returns as soon as one byte is there and has no timer of its own.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(raw.c_oflag, before_.c_oflag) << "output processing stays";

  // Opening leaves its strings in the buffer, so they appear only after a flush. Closing flushes
  // by itself and switches things off in the reverse order.
  term.flush();
  // Initialisation, keypad on, then mouse reports.
  EXPECT_EQ(shown(), "\033[!p\033[?1h" + MOUSE_ON);
  term.close();
  EXPECT_EQ(shown(), MOUSE_OFF + "\033[?1l");
  EXPECT_TRUE(unchanged());
}

// orvbare has no start-up, keypad or mouse strings, so both opening and closing have to be silent.
TEST_F(Open, NoMouseReportsFromATerminalThatHasNone) {
  pty(24, 80);
  setenv("TERM", "orvbare", 1);
  ASSERT_TRUE(term.open());
  term.flush();
  EXPECT_EQ(shown(), "");
  term.close();
  EXPECT_EQ(shown(), "");
}

// Suspending must leave the line as the user had it and resuming must redo the opening. Neither is
// followed by a flush here, so both send their strings at once.
TEST_F(Open, SuspendGivesTheTerminalBackAndResumeTakesItAgain) {
  pty(24, 80);
  ASSERT_TRUE(term.open());
  term.flush();
  shown();
  EXPECT_EQ(term.suspend(), 0);
  EXPECT_EQ(shown(), MOUSE_OFF + "\033[?1l");
  EXPECT_TRUE(unchanged());
  EXPECT_EQ(term.resume(), 0);
  // The start-up string ESC[!p is not sent again; only the keypad and the mouse reports come back.
  EXPECT_EQ(shown(), "\033[?1h" + MOUSE_ON);
  struct termios raw {};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO), 0u);
  term.close();
  EXPECT_TRUE(unchanged());

  // Paste mode is the user's again too.
  setenv("TERM", "orvpaste", 1);
  ASSERT_TRUE(term.open());
  term.flush();
  shown();
  EXPECT_EQ(term.suspend(), 0);
  EXPECT_EQ(shown(), "\033[?2004l\033[?1l");
  EXPECT_EQ(term.resume(), 0);
  EXPECT_EQ(shown(), "\033[?1h\033[?2004h");
  term.close();

  // A line that is no terminal cannot be taken back.
  tcapio(inr_, slave_);
  testing::internal::CaptureStderr();
  EXPECT_EQ(term.resume(), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot TCGETA"), std::string::npos);
}

// The editor's screen is the alternate one: entered at the open, left when
// the terminal is handed over and at the close. A shell command whose
// output is to be read leaves the shell's screen shown after the resume
// until the editor takes it back.
TEST_F(Open, AlternateScreenAroundTheEditorAndItsCommands) {
  pty(24, 80);
  setenv("TERM", "orvalt", 1);
  const std::string ENTER = "\033[?1049h";
  const std::string LEAVE = "\033[?1049l";
  ASSERT_TRUE(term.open());
  term.flush();
  EXPECT_EQ(shown(), ENTER + MOUSE_ON);
  EXPECT_EQ(term.suspend(), 0);
  EXPECT_EQ(shown(), MOUSE_OFF + LEAVE);
  EXPECT_EQ(term.resume(), 0);
  EXPECT_EQ(shown(), ENTER + MOUSE_ON);

  keepshellscreen(true);
  term.suspend();
  EXPECT_EQ(shown(), MOUSE_OFF + LEAVE);
  EXPECT_EQ(term.resume(), 0);
  EXPECT_EQ(shown(), MOUSE_ON) << "the shell's screen stays";
  keepshellscreen(false);
  EXPECT_EQ(shown(), ENTER);
  keepshellscreen(false);
  EXPECT_EQ(shown(), "") << "entered once";

  term.close();
  EXPECT_EQ(shown(), MOUSE_OFF + LEAVE);
  EXPECT_TRUE(unchanged());
}

// Mouse reports as the editor asks for them: only what changes is sent,
// drags never without presses, and while the terminal is handed over
// nothing; it gets what was asked for meanwhile when it is taken again.
TEST_F(Open, MouseReportsAsAsked) {
  pty(24, 80);
  setenv("TERM", "orvalt", 1);
  ASSERT_TRUE(term.open());
  term.flush();
  shown();
  struct Step {
    int want;
    std::string sent;
  };
  const Step steps[] = {
      {MOUSE_PRESS | MOUSE_DRAG, ""},
      {MOUSE_PRESS, ESC + "[?1002l" + ESC + "[?1000h"},
      {MOUSE_PRESS, ""},
      {MOUSE_PRESS | MOUSE_DRAG, ESC + "[?1002h"},
      {0, MOUSE_OFF},
      {MOUSE_DRAG, ""},
      {MOUSE_PRESS, ESC + "[?1000h" + ESC + "[?1006h"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.want);
    tcapmouse(st.want);
    EXPECT_EQ(shown(), st.sent);
  }
  term.suspend();
  EXPECT_EQ(shown(), ESC + "[?1006l" + ESC + "[?1000l\033[?1049l");
  tcapmouse(MOUSE_PRESS | MOUSE_DRAG);
  EXPECT_EQ(shown(), "");
  term.resume();
  EXPECT_EQ(shown(), "\033[?1049h" + MOUSE_ON);
  term.close();
  EXPECT_EQ(shown(), MOUSE_OFF + "\033[?1049l");

  // A terminal that does not report the mouse is never asked.
  setenv("TERM", "orvbare", 1);
  ASSERT_TRUE(term.open());
  tcapmouse(MOUSE_PRESS);
  EXPECT_EQ(shown(), "");
  term.close();
}

// A pty whose size was never set reports 0 by 0, which must count as unknown. The entry's 24 by 80
// is used, giving a margin of 8 and a scroll of 80 - 16 = 64.
TEST_F(Open, WithoutAWindowSizeTheEntryCounts) {
  pty(0, 0);
  ASSERT_TRUE(term.open());
  EXPECT_EQ(term.max_last_row, 23);
  EXPECT_EQ(term.cols, 80);
  EXPECT_EQ(term.margin, 8);
  EXPECT_EQ(term.scroll_size, 64);
  term.close();
}

// A fixed margin would leave little or nothing to scroll by at 20 columns. In proportion it is 2,
// with 20 - 4 = 16 between the margins.
TEST_F(Open, NarrowTerminalKeepsTheMarginsInProportion) {
  pty(24, 20);
  ASSERT_TRUE(term.open());
  EXPECT_EQ(term.margin, 2);
  EXPECT_EQ(term.scroll_size, 16);
  term.close();
}

// A start that must fail, described by the line's size, the kind of input and the value of TERM.
struct OpenRefusal {
  const char* name;
  int rows, cols;
  bool pipe_input;     // standard input is not a terminal
  const char* term;    // null: TERM unset
  const char* message;
};

void PrintTo(const OpenRefusal& c, std::ostream* os) { *os << c.name; }

class OpenRefused : public Open, public ::testing::WithParamInterface<OpenRefusal> {};

// A refused open must change neither the screen nor the line, as the user's shell goes on using
// both. pty() has already set TERM, so it is replaced or removed before the open.
TEST_P(OpenRefused, DrawsNothingAndLeavesTheLineAlone) {
  const OpenRefusal& c = GetParam();
  pty(c.rows, c.cols);
  if (c.pipe_input) tcapio(inr_, slave_);
  if (c.term) setenv("TERM", c.term, 1);
  else unsetenv("TERM");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(term.open());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.message) + "\n");
  EXPECT_TRUE(eexitflag);
  EXPECT_EQ(eexitval, 1);
  // What the editor does on its way out must not reach the terminal either.
  term.move(0, 0);
  term.erase_eol();
  term.flush();
  term.close();
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(unchanged());
}

// An empty TERM counts as unset. The two size cases each miss one limit by one, 2 rows against 3
// and 9 columns against 10, so each checks its own limit; exactly 3 by 10 is accepted in a later
// test.
INSTANTIATE_TEST_SUITE_P(
    Tcap, OpenRefused,
    ::testing::Values(
        OpenRefusal{"no_term", 24, 80, false, nullptr, "Environment variable TERM not defined!"},
        OpenRefusal{"empty_term", 24, 80, false, "", "Environment variable TERM not defined!"},
        OpenRefusal{"unknown", 24, 80, false, "orvnosuch", "Unknown terminal type orvnosuch!"},
        OpenRefusal{"incomplete", 24, 80, false, "orvnoup", "Incomplete termcap entry\n"},
        // Neither the line nor the entry knows the size.
        OpenRefusal{"no_lines_anywhere", 0, 0, false, "orvnolines", "termcap entry incomplete (lines)"},
        OpenRefusal{"no_columns_anywhere", 0, 0, false, "orvnocols",
                    "Termcap entry incomplete (columns)"},
        OpenRefusal{"not_a_tty", 24, 80, true, "orvtest", "Standard input is not a terminal"},
        OpenRefusal{"two_rows", 2, 80, false, "orvtest",
                    "Terminal too small: at least 3 rows and 10 columns are needed"},
        OpenRefusal{"nine_cols", 24, 9, false, "orvtest",
                    "Terminal too small: at least 3 rows and 10 columns are needed"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A console's entry has no size: the line's counts instead.
TEST_F(Open, TheLinesSizeStandsInForTheEntrys) {
  // The same three entries are refused in LoadRefusal, where a pipe offers no size to use instead.
  // Here 30 by 100 comes from the pty, and the rows are kept as the last one, 29.
  for (const char* type : {"orvnolines", "orvzerolines", "orvnocols"}) {
    SCOPED_TRACE(type);
    pty(30, 100);
    setenv("TERM", type, 1);
    ASSERT_TRUE(term.open());
    EXPECT_EQ(term.last_row, 29);
    EXPECT_EQ(term.cols, 100);
    EXPECT_FALSE(eexitflag);
    term.close();
    close(master_);
    close(slave_);
    // Each round makes its own pty, so the closed numbers are forgotten; otherwise TearDown would
    // close the last pair twice.
    master_ = slave_ = -1;
  }
}

// The signal handler only sets winchflag. The size is read later, by the wait for a key, and that
// wait must then go on and return the k.
TEST_F(Open, AResizeIsTakenAndTheWaitForAKeyGoesOn) {
  pty(24, 80);
  ASSERT_TRUE(term.open());
  raise(SIGWINCH);
  EXPECT_TRUE(winchflag) << "the signal is caught";
  ASSERT_EQ(write(master_, "k", 1), 1);
  EXPECT_EQ(ttgetc(), 'k');
  EXPECT_FALSE(winchflag) << "the wait took the new size";
  term.close();
}

// Each key is followed at once by a signal, so many of them hit the driver between noticing a byte
// and reading it. The signal goes to the whole process and may be handled in either thread.
TEST_F(Open, AStormOfResizesLosesNoKey) {
  pty(24, 80);
  ASSERT_TRUE(term.open());
  std::thread typist([this] {
    for (int i = 0; i < 1000; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      if (write(master_, &c, 1) != 1) return;
      kill(getpid(), SIGWINCH);
    }
  });
  std::string got;
  for (int i = 0; i < 1000; ++i) got += static_cast<char>(ttgetc());
  typist.join();
  // Keys run through the alphabet, so a lost or doubled one shifts all that follow and the first
  // wrong index tells where it happened. ASSERT stops there instead of reporting every later one
  // too.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], 'a' + i % 26) << i;
  term.close();
}

struct PasteMode {
  const char* type;
  // Complete byte strings, so the order against the keypad strings is checked as well.
  std::string opened, closed;  // what the open and the close send
};

void PrintTo(const PasteMode& c, std::ostream* os) { *os << c.type; }

class OpenPaste : public Open, public ::testing::WithParamInterface<PasteMode> {};

// xterm-orvold has no paste strings in its entry and is recognised by its type. orvtest has
// neither, so only its mouse and keypad strings appear.
TEST_P(OpenPaste, TurnsPasteModeOnAndOff) {
  pty(24, 80);
  setenv("TERM", GetParam().type, 1);
  ASSERT_TRUE(term.open());
  term.flush();
  EXPECT_EQ(shown(), GetParam().opened);
  term.close();
  EXPECT_EQ(shown(), GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(
    Tcap, OpenPaste,
    ::testing::Values(
        // After the keypad is switched on, and off before it is switched off.
        PasteMode{"orvpaste", "\033[?1h\033[?2004h", "\033[?2004l\033[?1l"},
        PasteMode{"xterm-orvold", "\033[?2004h", "\033[?2004l"},
        PasteMode{"orvtest", "\033[!p\033[?1h" + MOUSE_ON, MOUSE_OFF + "\033[?1l"}),
    [](const auto& tp) {
      std::string n = tp.param.type;
      // Googletest allows no hyphen in a test name, and xterm-orvold has one.
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

// The counterpart of the refused 2 rows and 9 columns: both limits are met exactly.
TEST_F(Open, SmallestTerminalIsAccepted) {
  pty(3, 10);
  ASSERT_TRUE(term.open());
  EXPECT_EQ(term.last_row, 2);
  EXPECT_EQ(term.cols, 10);
  term.close();
}

// Needs no fixture, as neither call touches a terminal or a description. Asking for another
// resolution is accepted but changes nothing, so the name stays NORMAL.
TEST(TcapKeys, KeyOpenSetsTheResolution) {
  term.key_open();
  EXPECT_STREQ(sres, "NORMAL");
  EXPECT_TRUE(term.set_resolution("HIGH"));
  EXPECT_STREQ(sres, "NORMAL");
}

}  // namespace

// ---------------------------------------------------------------- the input path

namespace {

// Only the byte asked for is taken from the terminal: what was typed after
// it may be for a program the key starts. The count of the others is known
// without asking again.
TEST_F(Tcap, KeysTypedAheadStayWithTheTerminal) {
  load();
  // Five bytes are sent and one is read, so typahead gives 4.
  send("ab" + ESC + "[A");
  EXPECT_EQ(term.read_char(), 'a');
  EXPECT_EQ(typahead(), 4);
  char rest[8];
  // Reads the pipe behind the driver's back. All four bytes must still be there, so neither
  // read_char nor the count may have pulled them into the queue.
  ASSERT_EQ(read(inr_, rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "b" + ESC + "[A");
}

// A hundred thousand keys in one write, function keys and NULs among them:
// each arrives, in order.
TEST_F(Tcap, AHundredThousandKeysInOneWrite) {
  load();
  std::string in;
  std::vector<int> want;
  // At 0 and 97 a function key is added, at 89 a NUL, and otherwise a letter. Each of the first
  // two adds three codes to want, so it can end slightly above 100000; the reading loop therefore
  // goes by its real size.
  for (int i = 0; static_cast<int>(want.size()) < 100000; ++i) {
    if (i % 97 == 0) {
      in += ESC + "[B";
      want.insert(want.end(), {0, F, 'N'});
    } else if (i % 89 == 0) {
      in += '\0';
      want.insert(want.end(), {0, 1, 32});
    } else {
      in += static_cast<char>('a' + i % 26);
      want.push_back('a' + i % 26);
    }
  }
  std::thread writer([&] { send(in); });  // blocks until the pipe is drained
  std::vector<int> got;
  got.reserve(want.size());
  while (got.size() < want.size()) got.push_back(term.read_char());
  writer.join();
  EXPECT_EQ(got, want);
  EXPECT_EQ(typahead(), 0);
}

// A key split by a slow line, its bytes written through a pty with pauses
// between them, as a reader of keys gets it: where ESC is the META prefix
// and where it ends a prompt.
struct SplitCase {
  const char* name;
  bool prompt;  // the first key is read where ESC ends what is read
  std::vector<std::pair<int, std::string>> writes;  // a pause in ms, then bytes
  std::vector<int> keys;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Split : public Open, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Split, KeysAsTheyWereMeant) {
  const SplitCase& c = GetParam();
  pty(24, 80);
  ASSERT_TRUE(term.open());
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (const auto& [pause, bytes] : c.writes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ++written;
    }
  });
  std::vector<int> keys;
  keys.push_back(c.prompt ? getkeyend(ctoec(27)) : getkey());
  const int writesbefore = written;  // what had been written when the first key came
  while (keys.size() < c.keys.size()) keys.push_back(getkey());
  writer.join();
  EXPECT_EQ(keys, c.keys);
  if (c.prompt && c.writes.size() > 1 && c.keys[0] == ctoec(27)) {
    EXPECT_EQ(writesbefore, 1) << "the ESC that ends a prompt waited for more";
  }
  EXPECT_EQ(typahead(), 0) << "nothing more";
  EXPECT_FALSE(escends);
}

const int KESC = KF_CONTROL | '[';
const int UP = KF_FUNCTION | 'P';

INSTANTIATE_TEST_SUITE_P(
    Tcap, Split,
    ::testing::Values(
        // ESC as a prefix waits for the rest; each byte may come 100 ms
        // after the one before.
        SplitCase{"prefix_50ms", false, {{0, ESC}, {50, "["}, {50, "A"}}, {UP}},
        SplitCase{"prefix_ss3_50ms", false, {{0, ESC}, {50, "O"}, {50, "A"}}, {UP}},
        SplitCase{"prefix_modified_50ms",
                  false,
                  {{0, ESC}, {50, "["}, {50, "1"}, {50, ";"}, {50, "5"}, {50, "C"}},
                  {KF_FUNCTION | KF_CONTROL | 'F'}},
        SplitCase{"prefix_then_late_text", false, {{0, ESC}, {300, "[A"}}, {KESC, '[', 'A'}},
        SplitCase{"prefix_sequence_cut_late", false, {{0, ESC + "["}, {300, "A"}}, {KESC, '[', 'A'}},
        // ESC that ends a prompt goes at once; the rest of a key it began,
        // within the wait, is that key; later, it is text.
        SplitCase{"prompt_50ms", true, {{0, ESC}, {50, "["}, {50, "A"}}, {KESC, UP}},
        SplitCase{"prompt_ss3_50ms", true, {{0, ESC}, {50, "O"}, {50, "A"}}, {KESC, UP}},
        SplitCase{"prompt_rest_together", true, {{0, ESC}, {50, "[A"}}, {KESC, UP}},
        SplitCase{"prompt_then_late_text", true, {{0, ESC}, {300, "[A"}}, {KESC, '[', 'A'}},
        SplitCase{"prompt_then_late_ss3", true, {{0, ESC}, {300, "OA"}}, {KESC, 'O', 'A'}},
        SplitCase{"prompt_then_a_key", true, {{0, ESC}, {50, "x"}}, {KESC, 'x'}},
        SplitCase{"prompt_then_esc", true, {{0, ESC}, {50, ESC + "[A"}}, {KESC, UP}},
        SplitCase{"prompt_rest_broken", true, {{0, ESC}, {50, "[\r"}}, {KESC, '[', KF_CONTROL | 'M'}},
        // A key whose bytes come together is the key, prompt or not.
        SplitCase{"prompt_whole_key", true, {{0, ESC + "[A"}}, {UP}}),
    [](const auto& tp) { return std::string(tp.param.name); });

struct DelayCase {
  const char* name;
  const char* escdelay;  // null: unset
  // Matters only where ESCDELAY is unset or not usable.
  speed_t speed;
  int wait;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

// Uses a pty of its own and not the Open fixture, because the speed must be set before the driver
// opens the line and only a terminal has one.
class EscDelay : public Tcap, public ::testing::WithParamInterface<DelayCase> {};

// The wait after ESC: ESCDELAY in milliseconds when it is one, else the
// default, longer on a line too slow to carry a key's bytes in it.
TEST_P(EscDelay, FromTheEnvironmentOrTheLinesSpeed) {
  const DelayCase& c = GetParam();
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios t {};
  tcgetattr(slave, &t);
  cfsetispeed(&t, c.speed);
  cfsetospeed(&t, c.speed);
  tcsetattr(slave, TCSANOW, &t);
  // Set before ttopen, which is where the environment and the line's speed can be taken into
  // account.
  if (c.escdelay) setenv("ESCDELAY", c.escdelay, 1);
  else unsetenv("ESCDELAY");
  tcapio(slave, outw_);
  ASSERT_EQ(ttopen(), 0);
  EXPECT_EQ(escdelay(), c.wait);
  ttclose();
  close(master);
  close(slave);
}

// Both slow lines agree with the time of 80 bits in whole milliseconds: 80000 / 9600 is 8 and
// 80000 / 1200 is 66. A valid ESCDELAY wins even when it is shorter, as 25 does at 1200. Values
// from 0 to 10000 are taken as they are; anything else falls back to the default.
INSTANTIATE_TEST_SUITE_P(
    Tcap, EscDelay,
    ::testing::Values(DelayCase{"unset_fast_line", nullptr, B38400, ESC_WAIT_MS},
                      DelayCase{"unset_9600", nullptr, B9600, 8},
                      DelayCase{"unset_1200", nullptr, B1200, 66},
                      DelayCase{"zero", "0", B38400, 0},
                      DelayCase{"set", "25", B1200, 25},
                      DelayCase{"largest", "10000", B38400, 10000},
                      DelayCase{"too_large", "10001", B38400, ESC_WAIT_MS},
                      DelayCase{"negative", "-3", B38400, ESC_WAIT_MS},
                      DelayCase{"not_a_number", "fast", B38400, ESC_WAIT_MS},
                      DelayCase{"empty", "", B38400, ESC_WAIT_MS}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
