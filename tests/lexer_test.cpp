#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "fake_term.h"
#include "filetype.h"
#include "lexer.h"
#include "line.h"
#include "main.h"
#include "region.h"
#include "undo.h"

namespace {

// A class per byte, one letter each: . plain, k keyword, s string,
// c comment, n number, t type, p preprocessor, h heading, a added,
// r removed, K key, v variable.
constexpr char letters[] = ".kscntphar" "Kv";
static_assert(sizeof letters - 1 == NHLCLASSES);

struct Row {
  std::string text;
  std::string classes;  // as many letters as the text has bytes
};

struct LexCase {
  const char* name;
  int type;
  std::vector<Row> rows;  // lexed in order from the start of a file
};

void PrintTo(const LexCase& k, std::ostream* os) { *os << ftname[k.type] << "_" << k.name; }

class Lexers : public ::testing::TestWithParam<LexCase> {};

TEST_P(Lexers, ClassOfEachByte) {
  const LexCase& k = GetParam();
  LexState st = 0;
  for (const Row& r : k.rows) {
    SCOPED_TRACE(r.text);
    ASSERT_EQ(r.text.size(), r.classes.size()) << "a letter per byte";
    std::vector<unsigned char> cls(r.text.size() + 1, 0xEE);
    const auto* s = reinterpret_cast<const unsigned char*>(r.text.data());
    const LexState next = lexline(k.type, st, s, static_cast<int>(r.text.size()), cls.data());
    std::string got;
    for (std::size_t i = 0; i < r.text.size(); ++i) got += cls[i] < NHLCLASSES ? letters[cls[i]] : '?';
    EXPECT_EQ(got, r.classes);
    EXPECT_EQ(cls[r.text.size()], 0xEE) << "nothing written past the line";
    // Without classes the lexer ends in the same state.
    EXPECT_EQ(lexline(k.type, st, s, static_cast<int>(r.text.size()), nullptr), next);
    // With classes for the first bytes only, those get theirs, the others
    // none, and the state is the same.
    for (std::size_t upto = 0; upto < r.text.size(); ++upto) {
      std::vector<unsigned char> part(r.text.size() + 1, 0xEE);
      EXPECT_EQ(lexline(k.type, st, s, static_cast<int>(r.text.size()), part.data(), static_cast<int>(upto)), next);
      std::string head;
      for (std::size_t i = 0; i < upto; ++i) head += part[i] < NHLCLASSES ? letters[part[i]] : '?';
      EXPECT_EQ(head, r.classes.substr(0, upto)) << "up to " << upto;
      EXPECT_EQ(std::count(part.begin() + static_cast<long>(upto), part.end(), 0xEE),
                static_cast<long>(r.text.size() - upto + 1)) << "up to " << upto;
    }
    st = next;
  }
}

const LexCase cases[] = {
    // ---- C
    {"keywords_types_numbers", FT_C,
     {{"static int x = 42;", "kkkkkk.ttt.....nn."},
      {"size_t n = 0x1Fu;", "tttttt.....nnnnn."},
      {"double d = 1.5e-3 + .5;", "tttttt.....nnnnnn...nn."}}},
    {"strings_and_escapes", FT_C,
     {{"s = \"a\\\"b\" 'x' '\\n';", "....ssssss.sss.ssss."},
      {"w = L\"w\" u8\"z\";", "....ssss.sssss."},
      {"\"open", "sssss"},
      {"x", "."}}},
    {"string_continued_by_backslash", FT_C,
     {{"\"one \\", "ssssss"}, {"two\" if", "ssss.kk"}}},
    {"comments", FT_C,
     {{"a; // if", "...ccccc"},
      {"b /* if */ c", "..cccccccc.."},
      {"/* open", "ccccccc"},
      {"still if", "cccccccc"},
      {"end */ if", "cccccc.kk"}}},
    {"line_comment_continued", FT_C, {{"// a \\", "cccccc"}, {"b", "c"}, {"if", "kk"}}},
    {"preprocessor_lines", FT_C,
     {{"#include <stdio.h>", "pppppppppsssssssss"},
      {"  # define N 10 /* n */", "..ppppppppppppppccccccc"},
      {"#define S \"x\"", "ppppppppppsss"},
      {"int", "ttt"}}},
    {"preprocessor_continued", FT_C,
     {{"#define F(x) \\", "pppppppppppppp"},
      {"  ((x) + 1)", "ppppppppppp"},
      {"int", "ttt"}}},
    {"preprocessor_through_a_comment", FT_C,
     {{"#if A /* spans", "ppppppcccccccc"},
      {"lines */ B", "ccccccccpp"},
      {"x", "."}}},
    {"c_has_no_raw_strings", FT_C, {{"R\"(a)\"", ".sssss"}}},
    {"names_of_other_scripts", FT_C, {{"int \xc3\xa9t\xc3\xa9;", "ttt......."}}},
    // ---- C++
    {"cxx_keywords", FT_CXX,
     {{"class A : public B {};", "kkkkk.....kkkkkk......"},
      {"auto n = 1'000'000;", "kkkk.....nnnnnnnnn."}}},
    {"raw_string_on_one_line", FT_CXX, {{"R\"x(a)\"b)x\";", "sssssssssss."}}},
    {"raw_string_over_lines", FT_CXX,
     {{"auto s = R\"--(one \"", "kkkk.....ssssssssss"},
      {"two )\" still", "ssssssssssss"},
      {"three )--\"; int", "ssssssssss..ttt"}}},
    {"prefixed_raw_string", FT_CXX, {{"u8R\"(x)\"", "ssssssss"}}},
    // ---- Python
    {"python_basics", FT_PYTHON,
     {{"def f(x): return None  # c", "kkk.......kkkkkk.kkkk..ccc"},
      {"n = 0x_ff + 1_000j", "....nnnnn...nnnnnn"},
      {"s = str(b'\\'') + f\"{x}\"", "....ttt.sssss....ssssss"}}},
    {"triple_quoted_over_lines", FT_PYTHON,
     {{"x = '''one", "....ssssss"}, {"if ''' in", "ssssss.kk"}, {"y = \"\"\"a\"\"\" if", "....sssssss.kk"}}},
    {"single_quoted_continued", FT_PYTHON, {{"'a\\", "sss"}, {"b' or", "ss.kk"}}},
    {"decorator", FT_PYTHON, {{"@functools.cache", "pppppppppppppppp"}, {"  @x(1)", "..pp.n."}}},
    // ---- shell
    {"sh_basics", FT_SH,
     {{"if [ -n \"$x\" ]; then", "kk......svvs....kkkk"},
      {"  echo 'a $b' # c", ".......ssssss.ccc"},
      {"fi", "kk"}}},
    {"variables_and_assignments", FT_SH,
     {{"PATH=$HOME/bin:${PATH} n=3", "vvvv.vvvvv.....vvvvvvv.v.."},
      {"echo $1 $# \\$x a#b", ".....vv.vv........"},
      {"exit 1", "kkkk.n"}}},
    {"quotes_over_lines", FT_SH,
     {{"echo 'one", ".....ssss"}, {"two' \"a", "ssss.ss"}, {"$v\" done", "vvs.kkkk"}}},
    {"here_document", FT_SH,
     {{"cat <<EOF > out", "..............."},
      {"if $x", "sssss"},
      {"EOF", "sss"},
      {"if", "kk"}}},
    {"here_document_with_tabs_and_quotes", FT_SH,
     {{"cat <<-'END'", "............"}, {"\tEND x", "ssssss"}, {"\tEND", "ssss"}, {"done", "kkkk"}}},
    // ---- make
    {"make_basics", FT_MAKE,
     {{"CC := gcc # compiler", "vv........cccccccccc"},
      {"all: $(OBJ) main.o", "KKK..vvvvvv......."},
      {"\t$(CC) -o $@ $^", ".vvvvv....vv.vv"},
      {"ifeq ($(A),b)", "kkkk..vvvv..."}}},
    {"define_block", FT_MAKE,
     {{"define RULE", "kkkkkk....."}, {"x: $(Y)", "...vvvv"}, {"endef", "kkkkk"}, {"a: b", "K..."}}},
    {"comment_continued", FT_MAKE, {{"# one \\", "ccccccc"}, {"two", "ccc"}, {"x = 1", "v...."}}},
    {"export_assignment", FT_MAKE, {{"export PATH += /x", "kkkkkk.vvvv......"}}},
    // ---- Markdown
    {"headings", FT_MARKDOWN,
     {{"# Title", "hhhhhhh"},
      {"####### seven", "............."},
      {"Setext", "......"},
      {"======", "hhhhhh"},
      {"#tag", "...."}}},
    {"code_spans", FT_MARKDOWN, {{"a `b` c ``d`e`` f", "..sss...sssssss.."}}},
    {"fenced_code", FT_MARKDOWN,
     {{"```c", "ssss"}, {"# not a heading", "sssssssssssssss"}, {"``` ", "ssss"}, {"# Yes", "hhhhh"}}},
    {"fence_needs_as_many", FT_MARKDOWN, {{"~~~~", "ssss"}, {"~~~", "sss"}, {"~~~~~", "sssss"}, {"x", "."}}},
    {"html_comment_over_lines", FT_MARKDOWN, {{"a <!-- b", "..cccccc"}, {"c --> `d`", "ccccc.sss"}}},
    // ---- diff
    {"unified_diff", FT_DIFF,
     {{"diff --git a/f b/f", "hhhhhhhhhhhhhhhhhh"},
      {"--- a/f", "hhhhhhh"},
      {"+++ b/f", "hhhhhhh"},
      {"@@ -1,3 +1,3 @@ int f()", "ppppppppppppppppppppppp"},
      {" same", "....."},
      {"--- removed dashes", "rrrrrrrrrrrrrrrrrr"},
      {"+++ added pluses", "aaaaaaaaaaaaaaaa"},
      {" last", "....."},
      {"--- next file", "hhhhhhhhhhhhh"}}},
    {"no_newline_marker", FT_DIFF,
     {{"@@ -1 +1 @@", "ppppppppppp"}, {"-a", "rr"}, {"\\ No newline", "............"}, {"+b", "aa"}, {"x", "."}}},
    // ---- JSON
    {"json", FT_JSON,
     {{"{\"key\": \"value\", \"n\": -1.5e3,", ".KKKKK..sssssss..KKK..nnnnnn."},
      {"  \"ok\" : true, \"z\": null} // c", "..KKKK...kkkk..KKK..kkkk..cccc"},
      {"/* a", "cccc"},
      {"b */ 1", "cccc.n"}}},
    // ---- YAML
    {"yaml", FT_YAML,
     {{"---", "ppp"},
      {"name: 'it''s' # c", "KKKK..sssssss.ccc"},
      {"list:", "KKKK."},
      {"  - key: 12", "....KKK..nn"},
      {"  - true", "....kkkk"},
      {"ref: *anchor", "KKK..vvvvvvv"},
      {"tag: !!str x", "KKK..ttttt.."},
      {"map: {a: 1, b: [x]}", "KKK...K..n..K......"}}},
    {"yaml_block_scalar", FT_YAML,
     {{"text: |", "KKKK..."}, {"  key: not", "ssssssssss"}, {"", ""}, {"  more", "ssssss"}, {"next: 1", "KKKK..n"}}},
    {"yaml_quoted_over_lines", FT_YAML, {{"a: \"one", "K..ssss"}, {"two\" # c", "ssss.ccc"}}},
    // ---- command files
    {"command_file", FT_CMD,
     {{"; a comment", "ccccccccccc"},
      {"set %x &add $fillcol 2", "....vv.tttt.vvvvvvvv.n"},
      {"!if &seq %x \"a b\"", "kkk.tttt.vv.sssss"},
      {"  *loop", "..KKKKK"},
      {"write-message \"say ~\"hi~\"\"", "..............ssssssssssss"}}},
    // ---- text
    {"text_is_plain", FT_TEXT, {{"int x; // \"y\"", "............."}}},
};

INSTANTIATE_TEST_SUITE_P(AllTypes, Lexers, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<LexCase>& pi) {
                           std::string n = ftname[pi.param.type];
                           if (n == "c++") n = "cxx";
                           return n + "_" + pi.param.name;
                         });

// ---------------------------------------------------------------- line states

// The state at the start of line k lexed from the very top, through the
// lines hidden by narrowing.
LexState fresh(const Buffer* bp, long long k) {
  LexState st = 0;
  long long no = 1;
  for (const Line* lp = bp->hidtop; lp && no < k; lp = lforw(lp), ++no)
    st = lexline(bp->ftype, st, ltext(lp), llength(lp), nullptr);
  for (const Line* lp = lforw(bp->header); lp != bp->header && no < k; lp = lforw(lp), ++no)
    st = lexline(bp->ftype, st, ltext(lp), llength(lp), nullptr);
  return st;
}

long long hiddenlines(const Buffer* bp) {
  long long n = 0;
  for (const Line* lp = bp->hidtop; lp; lp = lforw(lp)) ++n;
  return n;
}

std::string ctext(int lines) {
  const char* const kinds[] = {"int x = 1;", "/* open", "close */ y", "\"a \\", "b\" z", "#define M \\",
                               "  1", "// c \\", "d", "x = 'q';"};
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(kinds[(i * 7 + i / 5) % 10]) + "\n";
  return s + "end";
}

// Whatever the edits (inserting the characters that open and close
// comments and strings, breaking and joining lines, undoing, redoing,
// narrowing), the state the buffer gives for a line is the one lexing from
// the top gives, and so are those of the lines after it.
TEST(LineStates, FollowEveryChange) {
  Editor ed;
  ed.set_text(ctext(400));
  setfiletype(FT_C);
  std::mt19937 rng(11);
  const char* const bits[] = {"/*", "*/", "\"", "\\", "#", "x", "//", "'"};
  auto nlines = [] {
    int n = 0;
    for (const Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) ++n;
    return n;
  };
  for (int step = 0; step < 600; ++step) {
    const int n = nlines();
    const int line = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
    at(line, static_cast<int>(rng() % static_cast<unsigned>(llength(nth(line)) + 1)));
    undo_boundary(-1);
    switch (rng() % 9) {
      case 0:
      case 1:
      case 2: (void)linstr(bits[rng() % std::size(bits)]); break;
      case 3: (void)lnewline(); break;
      case 4: curwp->dotoff = llength(curwp->dotline); (void)ldelnewline(); break;
      case 5: (void)ldelete(1 + static_cast<long>(rng() % 3), FALSE); break;
      case 6: (void)undo(FALSE, 1); break;
      case 7: (void)redo(FALSE, 1); break;
      case 8:
        if (curbp->flags & BF_NARROWED) {
          (void)widen(FALSE, 1);
        } else if (n > 20) {
          curwp->markline[0] = nth(line > 10 ? line - 10 : 1);
          curwp->markoff[0] = 0;
          (void)narrow(FALSE, 1);
        }
        break;
    }
    SCOPED_TRACE(testing::Message() << "step " << step);
    const int now = nlines();
    for (int probe = 0; probe < 3; ++probe) {
      const int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(now));
      LexCursor c;
      ASSERT_TRUE(lexstart(c, curbp, nth(k)));
      const long long whole = hiddenlines(curbp) + k;
      ASSERT_EQ(c.no, whole);
      ASSERT_EQ(c.state, fresh(curbp, whole)) << "line " << whole;
      for (int more = 0; more < 3 && c.lp != curbp->header; ++more) {
        lexnext(c, nullptr);
        if (c.lp != curbp->header) {
          ASSERT_EQ(c.state, fresh(curbp, c.no)) << "line " << c.no;
        }
      }
    }
  }
}

// A replace-all changes many lines as one change each (gathered edits along
// the line): the states follow it, and its undo and redo.
TEST(LineStates, FollowAReplaceAll) {
  Editor ed;
  ed.set_text(ctext(300));
  setfiletype(FT_C);
  auto agree = [](const char* when) {
    SCOPED_TRACE(when);
    LexCursor c;
    ASSERT_TRUE(lexstart(c, curbp, lforw(curbp->header)));
    for (; c.lp != curbp->header; lexnext(c, nullptr)) ASSERT_EQ(c.state, fresh(curbp, c.no)) << "line " << c.no;
  };
  agree("before");
  ed.keys("M-R x ESC / * ESC");
  ASSERT_NE(ed.text().find("/*"), std::string::npos);
  ASSERT_EQ(ed.text().find('x'), std::string::npos);
  agree("replaced");
  ed.keys("^_");
  agree("undone");
  ed.keys("M-_");
  agree("redone");
}

// A change costs the lines it changes: lexing stops once the states agree
// again. A comment opened at the top still reaches the last line.
TEST(LineStates, RelexOnlyUntilTheStatesAgree) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "int x" + std::to_string(i) + ";\n";
  ed.set_text(text + "end");
  setfiletype(FT_C);
  Line* last = lback(curbp->header);
  LexCursor c;
  ASSERT_TRUE(lexstart(c, curbp, last));
  EXPECT_EQ(lexlines, 10000);
  EXPECT_GT(lexcheckpoints(curbp), 10000 / LEXSTEP - 2);

  at(5000, 0);
  ASSERT_EQ(linstr("y"), TRUE);
  ASSERT_TRUE(lexstart(c, curbp, last));
  EXPECT_LE(lexlines, 2 * LEXSTEP);
  EXPECT_EQ(c.state, 0u);

  // Opened and closed before the next look: the kept states agree at the
  // first checkpoint after it.
  at(1, 0);
  ASSERT_EQ(linstr("/*"), TRUE);
  ASSERT_EQ(linstr("*/"), TRUE);
  ASSERT_TRUE(lexstart(c, curbp, last));
  EXPECT_LE(lexlines, 2 * LEXSTEP);
  EXPECT_EQ(c.state, 0u);

  at(1, llength(nth(1)));
  ASSERT_EQ(linstr("/*"), TRUE);
  ASSERT_TRUE(lexstart(c, curbp, last));
  EXPECT_EQ(lexlines, 10000);
  EXPECT_EQ(c.state, fresh(curbp, 10001));
  std::vector<unsigned char> cls(3);
  lexnext(c, cls.data());
  EXPECT_EQ(cls, std::vector<unsigned char>(3, HL_COMMENT));
}

// What a lexing run as a command found (it runs as the redisplay would,
// with the keys typed after it waiting).
struct Probe {
  bool ok;
  long lines;
  LexState state;
} probe;

int lexlast(int, int) {
  LexCursor c{};
  probe.ok = lexstart(c, curbp, lback(curbp->header));
  probe.lines = lexlines;
  probe.state = c.state;
  return TRUE;
}

// A first lexing far down stops when a key is waiting and keeps what it
// learned: the next try goes on from there. The abort key stops it too.
TEST(LineStates, FirstLexingStopsAtTypeahead) {
  Editor ed;
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "a /* b */ c\n";
  ed.set_text(text + "/* end");
  setfiletype(FT_C);
  bindkey(KF_FUNCTION | '9', lexlast);
  ed.keys("FN9 ^X^X");  // a key that moves nothing waits meanwhile
  EXPECT_FALSE(probe.ok);
  EXPECT_GE(probe.lines, POLLEVERY);
  EXPECT_LT(probe.lines, 30000);
  const long first = probe.lines;
  EXPECT_GT(lexcheckpoints(curbp), first / LEXSTEP - 2);
  ed.keys("FN9");
  ASSERT_TRUE(probe.ok);
  EXPECT_LE(probe.lines, 30000 - first + LEXSTEP);
  EXPECT_EQ(probe.state, fresh(curbp, 30001));

  ed.set_text(text + "/* end");
  ed.keys("FN9 ^G");
  EXPECT_FALSE(probe.ok);
  EXPECT_EQ(ed.msg(), "[Aborted]");
}

TEST(LineStates, NoneWithoutATypeOrWithSyntaxOff) {
  Editor ed;
  ed.set_text("int x;");
  LexCursor c;
  EXPECT_FALSE(lexstart(c, curbp, nth(1)));  // text
  setfiletype(FT_C);
  EXPECT_TRUE(lexstart(c, curbp, nth(1)));
  syntaxon = FALSE;
  EXPECT_FALSE(lexstart(c, curbp, nth(1)));
  syntaxon = TRUE;
}

// Each class's colour is a variable: a colour name in any case, "" for the
// terminal's own; another text changes nothing, as for $deskcolor. The
// default palette is foreground colours from RED to CYAN only.
TEST(ColourVariables, ReadAndSet) {
  Editor ed;
  for (int c = HL_PLAIN + 1; c < NHLCLASSES; ++c) {
    SCOPED_TRACE(hlname[c]);
    EXPECT_GE(hlcolor[c], 1);
    EXPECT_LE(hlcolor[c], 6);
  }
  EXPECT_EQ(gtenv("hlcomment"), "CYAN");
  const struct {
    const char* value;
    const char* after;
  } values[] = {{"red", "RED"}, {"LBlue", "LBLUE"}, {"", ""}, {"puce", ""}, {"Magenta", "MAGENTA"}};
  for (const auto& k : values) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(docmd((std::string("set $hlkeyword \"") + k.value + "\"").c_str()), TRUE);
    EXPECT_EQ(gtenv("hlkeyword"), k.after);
  }
  EXPECT_EQ(gtenv("syntax"), "TRUE");
  EXPECT_EQ(docmd("set $syntax FALSE"), TRUE);
  EXPECT_EQ(syntaxon, FALSE);
}

}  // namespace
