// File types from names and "#!" lines.
#include "filetype.h"

#include <algorithm>
#include <string_view>

#include "char.h"
#include "lexer.h"
#include "main.h"

// Guesses a buffer's type in two steps around a read. ftbeforeread tries the file's name through
// ftbyname, and where that gives nothing leaves the buffer in lineread; ftafterread then looks at
// the first line through ftbyline. setfiletype, when called between the two, clears lineread so
// that an explicit choice outranks the "#!" line. Wherever a buffer's type changes, lexforget
// follows. The entries of ftname are indexed by FileType value, so both must keep the same order.
const char* const ftname[NFILETYPES] = {"text",     "c",    "c++",  "sh",   "python", "make",
                                        "markdown", "diff", "json", "yaml", "cmd"};

namespace {

struct NameRule {
  std::string_view text;  // a suffix with its '.', or a whole name
  int type;
};

// Suffixes, compared with the end of the name.
constexpr NameRule suffixes[] = {
    {".c", FT_C},           {".h", FT_C},          {".cc", FT_CXX},       {".cpp", FT_CXX},
    {".cxx", FT_CXX},       {".c++", FT_CXX},      {".C", FT_CXX},        {".hh", FT_CXX},
    {".hpp", FT_CXX},       {".hxx", FT_CXX},      {".h++", FT_CXX},      {".H", FT_CXX},
    {".ipp", FT_CXX},       {".tcc", FT_CXX},      {".inl", FT_CXX},      {".sh", FT_SH},
    {".bash", FT_SH},       {".ksh", FT_SH},       {".zsh", FT_SH},       {".py", FT_PYTHON},
    {".pyw", FT_PYTHON},    {".pyi", FT_PYTHON},   {".mk", FT_MAKE},      {".mak", FT_MAKE},
    {".md", FT_MARKDOWN},   {".markdown", FT_MARKDOWN}, {".mkd", FT_MARKDOWN}, {".diff", FT_DIFF},
    {".patch", FT_DIFF},    {".json", FT_JSON},    {".yaml", FT_YAML},    {".yml", FT_YAML},
    {".cmd", FT_CMD},
};

// Whole names.
constexpr NameRule names[] = {
    {"Makefile", FT_MAKE},    {"makefile", FT_MAKE},  {"GNUmakefile", FT_MAKE},
    {".orvanerc", FT_CMD},    {".bashrc", FT_SH},     {".bash_profile", FT_SH},
    {".bash_logout", FT_SH},  {".profile", FT_SH},    {".kshrc", FT_SH},
    {".zshrc", FT_SH},        {".zprofile", FT_SH},
};

// Interpreters of "#!" lines, by the start of their program's name.
struct Interpreter {
  std::string_view prefix;
  bool exact;  // the whole name, not a prefix of it (python3.12 is python)
  int type;
};
constexpr Interpreter interpreters[] = {
    {"sh", true, FT_SH},    {"bash", true, FT_SH},        {"dash", true, FT_SH},
    {"ksh", true, FT_SH},   {"mksh", true, FT_SH},        {"zsh", true, FT_SH},
    {"ash", true, FT_SH},   {"python", false, FT_PYTHON}, {"make", true, FT_MAKE},
    {"gmake", true, FT_MAKE},
};

// The view points into path and lives no longer than it does. A path ending in '/' gives an empty
// view, which ftbyname turns into FT_TEXT.
std::string_view lastpart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr bool cmodetype(int ft) { return ft == FT_C || ft == FT_CXX; }

// The buffer being read whose name gave no type, so that its "#!" line
// may; null once the read hook chose one.
const Buffer* lineread = nullptr;

// A word of a "#!" line, from i on; i moves past it.
std::string_view word(std::string_view line, std::size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::size_t start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  return line.substr(start, i - start);
}

}  // namespace

int ftbyname(const char* fname) {
  const std::string_view name = lastpart(fname);
  if (name.empty()) return FT_TEXT;
  for (const NameRule& r : names)
    if (name == r.text) return r.type;
  // The name must be longer than the suffix, so a file called just ".sh" stays text. Case counts:
  // "x.c" is C, "x.C" is C++. Each suffix has its only '.' in front, so at most one can match and
  // their order is free.
  for (const NameRule& r : suffixes)
    if (name.size() > r.text.size() && name.ends_with(r.text)) return r.type;
  // Makefile.am, Makefile.in and the like are makefiles still.
  if (name.starts_with("Makefile.") || name.starts_with("makefile.")) return FT_MAKE;
  return FT_TEXT;
}

int ftbyline(const unsigned char* text, int len) {
  // A negative len cast to size_t would become a huge length, hence the clamp to 0.
  const std::string_view line(reinterpret_cast<const char*>(text), static_cast<std::size_t>(std::max(len, 0)));
  if (!line.starts_with("#!")) return FT_TEXT;
  std::size_t i = 2;
  std::string_view prog = lastpart(word(line, i));
  // "#!/usr/bin/env [-S] [NAME=VALUE...] program"
  if (prog == "env") {
    // word gives an empty view at the end of the line, which ends the loop. "env -S A=1 python3
    // -u" skips "-S" and "A=1" and stops at "python3".
    do {
      prog = word(line, i);
    } while (!prog.empty() && (prog.starts_with('-') || prog.find('=') != std::string_view::npos));
    prog = lastpart(prog);
  }
  for (const Interpreter& k : interpreters) {
    if (k.exact ? prog == k.prefix : prog.starts_with(k.prefix)) return k.type;
  }
  return FT_TEXT;
}

int ftlookup(const std::string& name) {
  std::string folded = name;
  // Only the argument is folded, so the entries of ftname must stay lower case: "YAML" becomes
  // "yaml" and gives 9, FT_YAML.
  for (char& c : folded) c = static_cast<char>(lowerc(static_cast<unsigned char>(c)));
  for (int i = 0; i < NFILETYPES; ++i)
    if (folded == ftname[i]) return i;
  return -1;
}

void ftbeforeread(Buffer* bp) {
  const int old = bp->ftype;
  const int ft = ftbyname(bp->fname);
  // C mode is taken back only if the old type was C or C++ and gmode lacks it; on a buffer of
  // another type, a C mode set by hand survives.
  if (cmodetype(ft)) bp->modes |= MD_CMODE;
  else if (cmodetype(old) && !(gmode & MD_CMODE)) bp->modes &= ~MD_CMODE;
  if (ft != old) {
    bp->ftype = ft;
    lexforget(bp);
  }
  lineread = ft == FT_TEXT ? bp : nullptr;
}

void ftafterread(Buffer* bp) {
  const bool open = lineread == bp;
  // Cleared before the early returns, so that no pointer to the buffer is kept after its read.
  lineread = nullptr;
  if (!open || bp->ftype != FT_TEXT) return;
  const Line* first = lforw(bp->header);
  // The lines form a ring through the header; a header followed by itself means there is no first
  // line.
  if (first == bp->header) return;
  const int ft = ftbyline(ltext(first), llength(first));
  if (ft == FT_TEXT) return;
  bp->ftype = ft;
  lexforget(bp);
}

void setfiletype(int ft) {
  // This comes before the test for an unchanged type: choosing text for a buffer that is already
  // text must still keep ftafterread from replacing it.
  if (lineread == curbp) lineread = nullptr;
  if (curbp->ftype == ft) return;
  curbp->ftype = ft;
  lexforget(curbp);
  for_each_window([](Window* wp) {
    if (wp->buffer == curbp) wp->flags |= WF_HARD | WF_MODE;
  });
}
