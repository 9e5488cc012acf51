// The colours of the text on the fake terminal: each cell in its class's
// colour through the lexer, plain text and the window's own colours where a
// class has none, nothing with $syntax off or on a terminal without colours,
// and the colours right after every change, whatever it did to the lines
// below it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display.h"
#include "editor.h"
#include "fake_term.h"
#include "filetype.h"
#include "lexer.h"
#include "line.h"
#include "main.h"
#include "tcap.h"

namespace {

std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The foreground the terminal shows in the first n cells of row r, as
// fake::fg writes it; trailing plain cells cut.
std::string fgrow(int r, std::size_t n = std::string::npos) { return rtrim(fake::fg(r).substr(0, n)); }

// The foreground wanted for row r's cells, without those of its blanks:
// a blank shows no foreground, and is sent in whatever ink is cheapest.
std::string inks(int r, std::string want) {
  const std::string text = fake::row(r);
  for (std::size_t i = 0; i < want.size() && i < text.size(); ++i)
    if (text[i] == ' ') want[i] = ' ';
  return rtrim(want);
}

// A C buffer of that text, drawn, on a terminal with colours.
void cbuffer(Editor& ed, const std::string& text) {
  ncolors = 256;
  ed.set_text(text);
  setfiletype(FT_C);
  upwind();
  update(TRUE);
}

struct ColourCase {
  const char* name;
  const char* text;                 // one line
  std::function<void()> setup;      // before it is drawn again
  const char* fg;                   // the colours of its cells, as fake::fg writes them
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class CellColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CellColours, EachClassInItsColour) {
  const ColourCase& c = GetParam();
  Editor ed;
  cbuffer(ed, c.text);
  if (c.setup) {
    c.setup();
    upwind();
    update(TRUE);
  }
  EXPECT_EQ(fgrow(0, std::string(c.text).size()), inks(0, c.fg));
  EXPECT_EQ(ed.row(0), c.text);
  // The mode line keeps the terminal's own colours.
  EXPECT_EQ(fgrow(22), "");
}

INSTANTIATE_TEST_SUITE_P(
    SyntaxColours, CellColours,
    ::testing::Values(
        // type BLUE, number RED, comment CYAN; the rest the terminal's own
        ColourCase{"c_classes", "int n = 42; // note", nullptr, "444     11  6666666"},
        // keyword MAGENTA, string GREEN with its escape
        ColourCase{"keyword_and_string", "return \"a\\n\";", nullptr, "555555 22222"},
        // the preprocessor line YELLOW, its header name a string
        ColourCase{"preprocessor", "#include <stdio.h>", nullptr, "333333333222222222"},
        ColourCase{"syntax_off", "int n = 42; // note", [] { syntaxon = FALSE; }, ""},
        ColourCase{"terminal_without_colours", "int n = 42; // note", [] { ncolors = 0; }, ""},
        ColourCase{"text_is_plain", "int n = 42; // note", [] { setfiletype(FT_TEXT); }, ""},
        ColourCase{"class_without_colour", "int n = 42; // note", [] { hlcolor[HL_TYPE] = -1; },
                   "        11  6666666"},
        // GREY asked for is sent as GREY, not taken for the terminal's own
        ColourCase{"grey_class", "return 1;", [] { hlcolor[HL_KEYWORD] = 7; }, "777777 1"},
        // the window's colours where a class has none
        ColourCase{"window_colours_beside", "int n = 42; // note",
                   [] {
                     curwp->fcolor = 3;
                     curwp->bcolor = 4;
                   },
                   "4443333311336666666"}),
    [](const ::testing::TestParamInfo<ColourCase>& pi) { return pi.param.name; });

// A change on one line that opens or closes a comment recolours the lines
// below it, though only that line was changed.
TEST(SyntaxColours, ACommentOpenedOrClosedRecoloursTheRowsBelow) {
  Editor ed;
  cbuffer(ed, "int a;\nint b;\nint c;");
  at(1, 6);
  ed.type(" /*");
  EXPECT_EQ(fgrow(0), inks(0, "444    66"));
  EXPECT_EQ(fgrow(1), inks(1, "666666"));
  EXPECT_EQ(fgrow(2), inks(2, "666666"));
  ed.keys("^H ^H");
  EXPECT_EQ(fgrow(1), inks(1, "444"));
  EXPECT_EQ(fgrow(2), inks(2, "444"));
  // Closed again on the line below: the last one is back too.
  ed.type("/*");
  at(2, 0);
  ed.type("*/");
  EXPECT_EQ(fgrow(1), inks(1, "66444"));
  EXPECT_EQ(fgrow(2), inks(2, "444"));
}

// What the command sees of the first row once a forced redraw that a key
// interrupts is done.
std::string seen;
int drawwithkeywaiting(int, int) {
  update(TRUE);
  seen = fake::fg(0);
  return TRUE;
}

// A first lexing far down is given up when a key comes or at the abort
// key: the window is drawn plain that time, and in its colours by the next
// update.
class FirstLexing : public ::testing::TestWithParam<const char*> {};

TEST_P(FirstLexing, StoppedByAKeyDrawsPlainThenColours) {
  Editor ed;
  std::string text = "/*\n";
  for (int i = 0; i < 3 * POLLEVERY; ++i) text += "int x;\n";
  cbuffer(ed, text + "int end;");
  bindkey(KF_FUNCTION | '9', drawwithkeywaiting);
  lexforget(curbp);
  // M-> then the key that draws, with the other key waiting.
  ed.keys(std::string("M-> FN9 ") + GetParam());
  EXPECT_EQ(rtrim(seen), "");
  EXPECT_EQ(ed.row(0), "int x;");
  EXPECT_EQ(fgrow(0), inks(0, "666666"));
}

INSTANTIATE_TEST_SUITE_P(SyntaxColours, FirstLexing, ::testing::Values("^B", "^G"),
                         [](const ::testing::TestParamInfo<const char*>& pi) {
                           return std::string(pi.param) == "^G" ? "abort_key" : "typeahead";
                         });

// After any edit, move, split or undo, every cell the terminal shows has the
// colour that lexing the whole buffer from its first line gives its byte;
// cells past a line's end and mode lines the terminal's own.
TEST(SyntaxColours, TheTerminalShowsTheLexersColoursAfterEveryChange) {
  Editor ed(16, 120);
  std::string text;
  const char* const lines[] = {"int a = 1;", "/* open", "still */ x", "char *s = \"q\\",
                               "rest\";",    "// end \\", "more",      "#define X 2 \\", "  3"};
  for (int i = 0; i < 40; ++i) text += std::string(lines[i % 9]) + "\n";
  cbuffer(ed, text);
  const char* const snippets[] = {"int ", "x", " /* ", " */", "\"", "'", "// ", "42", "#if ", "\\",
                                  "return ", "R\"(", "a", " "};
  const char* const moves[] = {"^N", "^P", "^V", "M-V", "M-<", "M->", "^A", "^E", "^F", "^B"};
  std::mt19937 rng(11);
  auto pick = [&](std::size_t k) { return static_cast<std::size_t>(rng() % k); };
  auto colour = [](int cls) { return hlcolor[cls] < 0 ? ' ' : "0123456789abcdef"[hlcolor[cls] & 15]; };
  for (int step = 0; step < 400; ++step) {
    const std::size_t what = pick(20);
    std::string did;
    if (what < 7) {
      did = snippets[pick(std::size(snippets))];
    } else if (what < 9) {
      did = "RET";
    } else if (what < 11) {
      did = "^D";
    } else if (what < 12) {
      did = "^H";
    } else if (what == 12) {
      did = "^A ^K ^K";
    } else if (what == 13) {
      did = "^_";
    } else if (what == 14) {
      did = pick(3) ? "^X2" : "^X1";
    } else if (what == 15) {
      did = "^XO";
    } else {
      did = moves[pick(std::size(moves))];
    }
    if (what < 7) ed.type(did);
    else ed.keys(did);
    // Lines stay inside the window's width.
    if (llength(curwp->dotline) > 100) ed.keys("^A ^K");
    SCOPED_TRACE("step " + std::to_string(step) + ": " + did);

    // The colours of each line, lexed from the top.
    std::vector<std::string> want;
    LexState s = 0;
    for (const Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
      std::string cls(static_cast<std::size_t>(llength(lp)), '\0');
      s = lexline(FT_C, s, ltext(lp), llength(lp), reinterpret_cast<unsigned char*>(cls.data()));
      for (char& c : cls) c = colour(c);
      want.push_back(rtrim(cls));
    }
    const std::size_t shown = static_cast<std::size_t>(term.cols) - 1;  // the last column shows '$'
    for (const Window* wp = wheadp; wp; wp = wp->next) {
      if (wp->firstcol != 0) continue;
      long no = 0;
      for (const Line* lp = lforw(curbp->header); lp != wp->topline && lp != curbp->header; lp = lforw(lp)) ++no;
      const Line* lp = wp->topline;
      for (int r = wp->toprow; r < wp->toprow + wp->nrows; ++r) {
        const std::string expect = lp == curbp->header ? "" : rtrim(want[static_cast<std::size_t>(no)].substr(0, shown));
        ASSERT_EQ(fgrow(r, shown), inks(r, expect)) << "row " << r << ": " << ed.row(r);
        if (lp != curbp->header) {
          lp = lforw(lp);
          ++no;
        }
      }
      ASSERT_EQ(fgrow(wp->toprow + wp->nrows), "") << "mode line";
    }
  }
}

// A line shown from further along, to show the point far along it, keeps
// its colours.
TEST(SyntaxColours, AShiftedLineKeepsItsColours) {
  Editor ed;
  cbuffer(ed, "int x; " + std::string(100, ' ') + "// far");
  ed.keys("^E");
  const std::string row = ed.row(0);
  const std::size_t at = row.find("// far");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(fgrow(0), inks(0, std::string(at, ' ') + "666666"));
}

// The highlighted region is in reverse video without the inks of its text,
// which come back when it goes.
TEST(SyntaxColours, TheRegionHidesTheInks) {
  Editor ed;
  cbuffer(ed, "int x = 42;");
  hilite = 3;
  curwp->markline[3] = curwp->markline[4] = nth(1);
  curwp->markoff[3] = 0;
  curwp->markoff[4] = 9;
  ed.keys("^L");
  EXPECT_EQ(fake::rev(0).substr(0, 11), "RRRRRRRRR  ");
  EXPECT_EQ(fgrow(0), "         1");
  curwp->markline[3] = nullptr;
  ed.keys("^L");
  EXPECT_EQ(fake::rev(0).substr(0, 11), std::string(11, ' '));
  EXPECT_EQ(fgrow(0), inks(0, "444     11"));
}

// Both halves of a wide character take its ink.
TEST(SyntaxColours, AWideCharacterInItsInk) {
  use_locale("C.UTF-8");
  Editor ed;
  cbuffer(ed, "s = \"\xe4\xb8\xad\";");
  EXPECT_EQ(fgrow(0), "    2222");
}

// Characters that take no column: more bytes are shown in a row than its
// columns, and the colours after them are still the lexer's.
TEST(SyntaxColours, ColoursAfterCharactersOfNoWidth) {
  use_locale("C.UTF-8");
  Editor ed;
  std::string accents;
  for (int i = 0; i < 400; ++i) accents += "\xcc\x81";  // a combining acute accent
  cbuffer(ed, "s = \"a" + accents + "\"; int n;");
  EXPECT_EQ(ed.row(0).substr(0, 4), "s = ");
  EXPECT_EQ(fgrow(0), "    222  444");
}

}  // namespace
