// Replacing every match after the point, with or without a question at each,
// and the compiled replacement that can quote the match and its groups.
#include "replace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "basic.h"
#include "char.h"
#include "display.h"
#include "input.h"
#include "line.h"
#include "main.h"
#include "undo.h"

MatchElem rmcpat[NPAT];
int rmagical = FALSE;
int replen = 0;

void rmcclear() {
  for (MatchElem* mp = rmcpat; mp < rmcpat + NPAT && mp->kind != ME_END; ++mp)
    if (mp->kind == ME_TEXT) {
      std::free(mp->u.text);
      mp->u.text = nullptr;
    }
  rmcpat[0].kind = ME_END;
  rmagical = FALSE;
}

int rmcstr() {
  rmcclear();
  char run[NPAT];  // the pending literal text
  int nrun = 0;
  int mj = 0;
  int status = TRUE;

  // Each element takes at least one character of rpat, so the array has room;
  // the test only guards the end marker.
  auto add = [&](int kind) -> MatchElem* {
    if (mj >= NPAT - 1) return nullptr;
    MatchElem* mp = &rmcpat[mj++];
    mp->kind = kind;
    mp->u.text = nullptr;
    return mp;
  };
  auto flush = [&]() {
    if (nrun == 0 || status != TRUE) return;
    auto* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(nrun) + 1));
    if (!text) {
      mlabort("%%Out of memory");
      status = FALSE;
      return;
    }
    std::memcpy(text, run, static_cast<std::size_t>(nrun));
    text[nrun] = 0;
    nrun = 0;
    if (MatchElem* mp = add(ME_TEXT)) mp->u.text = text;
    else std::free(text);
  };

  for (const char* p = rpat; *p && status == TRUE; ++p) {
    if (*p == '&') {
      rmagical = TRUE;
      flush();
      if (status == TRUE) add(ME_MATCH);
    } else if (*p == '\\' && p[1] >= '1' && p[1] <= '9') {
      rmagical = TRUE;
      flush();
      MatchElem* mp = status == TRUE ? add(ME_GROUP) : nullptr;
      ++p;
      if (mp) mp->u.c = *p - '0';
    } else if (*p == '\\') {
      // "\&", "\\", "\0" and a final backslash stand for themselves.
      rmagical = TRUE;
      if (p[1]) ++p;
      run[nrun++] = *p;
      flush();
    } else {
      run[nrun++] = *p;
    }
  }
  if (rmagical) flush();
  rmcpat[mj].kind = ME_END;
  return status;
}

namespace {

// The text one piece of the compiled replacement stands for; null for none.
const char* piecetext(const MatchElem* mp) {
  switch (mp->kind) {
    case ME_TEXT: return mp->u.text;
    case ME_MATCH: return patmatch;
    case ME_GROUP: return grpmatch[mp->u.c];
    default: return nullptr;
  }
}

}  // namespace

int delins(int dlength, const char* instr, int use_rmc) {
  replen = 0;
  int status = ldelete(dlength, FALSE);
  if (status != TRUE) {
    mlwrite("%%ERROR while deleting");
    return status;
  }
  auto put = [&](const char* s) {
    if (!s) return TRUE;
    int st = linstr(s);
    if (st == TRUE) replen = sat(static_cast<long long>(replen) + static_cast<long long>(std::strlen(s)));
    return st;
  };
  if (use_rmc && (curbp->modes & MD_MAGIC) && rmcpat[0].kind != ME_END) {
    for (const MatchElem* mp = rmcpat; mp->kind != ME_END; ++mp) {
      const char* s = piecetext(mp);
      status = put(s);
      if (status != TRUE) return status;
    }
    return TRUE;
  }
  return put(instr);
}

namespace {

constexpr int QUESTION_MATCH_END = 64;   // column where the matched text is cut
constexpr int QUESTION_END = 120;        // column where the replacement is cut

bool compiled_replacement() { return rmagical && (curbp->modes & MD_MAGIC) && rmcpat[0].kind != ME_END; }

void mlrquery() {
  mlwrite("Replace '");
  if (!discmd) return;
  int col = echostring(patmatch, ttcol, QUESTION_MATCH_END);
  mlputs("' with '");
  col = ttcol;
  if (compiled_replacement()) {
    for (const MatchElem* mp = rmcpat; mp->kind != ME_END && col < QUESTION_END; ++mp) {
      const char* s = piecetext(mp);
      col = echostring(s, col, QUESTION_END);
    }
  } else {
    echostring(rpat, col, QUESTION_END);
  }
  mlputs("'? ");
  *lastptr = 0;
  term.flush();
}

void mlrhelp() {
  mlwrite("(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: ");
}

// A position kept by the line before it. Replacing only changes text at or
// after the command's start, so that line is never changed or freed, while
// the start's own line may be reallocated, split or joined.
struct Anchor {
  Line* before;
  int off;
  Line* line() const { return lforw(before); }
  int offset() const { return std::min(off, llength(line())); }
};

// The last replacement of a query run, so that "u" can take it back.
struct Undo {
  Line* line = nullptr;  // just after the new text; null when empty
  int off = 0;
  char* text = nullptr;  // the text it replaced, line breaks as CR
  int len = 0;
  ~Undo() { clear(); }
  void clear() {
    std::free(text);
    text = nullptr;
    line = nullptr;
  }
};

enum class Answer { Replace, Skip, Undo, Done };

// The replacement when it is the same text for every match and holds no
// line break: rpat, or its compiled pieces when they are all text.
bool fixedreplacement(std::string& with) {
  with.clear();
  if (compiled_replacement()) {
    for (const MatchElem* mp = rmcpat; mp->kind != ME_END; ++mp) {
      if (mp->kind != ME_TEXT) return false;
      with += mp->u.text;
    }
  } else {
    with = rpat;
  }
  if (with.find('\r') != std::string::npos) return false;
  if (utf8mode)
    for (unsigned char c : with)
      if (c >= 0x80) return false;
  return true;
}

// Replace every match from the point on (up to `limit` of them, 0 for no
// limit) a line at a time: the literal pattern found within each line and
// each match replaced where it stands. The point ends after the last
// replacement and the remembered match is the last match, as when each is
// searched for in turn.
int linereplace(const std::string& with, int limit) {
  Line* const header = curbp->header;
  Line* lp = curwp->dotline;
  int off = curwp->dotoff;
  int numsub = 0;
  std::string last;  // the text of the last match
  Line* lastlp = nullptr;
  int lastoff = 0;
  const int len = static_cast<int>(std::strlen(pat));
  int status = TRUE;
  for (; lp != header && status == TRUE; lp = lforw(lp), off = 0) {
    if (interrupted()) {
      status = ABORT;
      break;
    }
    for (int m = linematch(lp, off); m >= 0; m = linematch(lp, off)) {
      last.assign(reinterpret_cast<const char*>(ltext(lp)) + m, static_cast<std::size_t>(len));
      curwp->dotline = lp;
      curwp->dotoff = m;
      curwp->flags |= WF_MOVE;
      status = delins(len, with.c_str(), FALSE);
      lp = curwp->dotline;
      off = curwp->dotoff;
      if (status != TRUE) break;
      lastlp = lp;
      lastoff = m;
      numsub = sat(static_cast<long long>(numsub) + 1);
      if (limit && numsub >= limit) break;
    }
    if (limit && numsub >= limit) break;
  }
  if (lastlp && keepmatch(lastlp, lastoff, last) != TRUE) return ABORT;
  if (status != TRUE) return status;
  mlwrite("%d substitutions", numsub);
  return TRUE;
}

int replaces(int kind, int f, int n) {
  if (noedit()) return FALSE;
  if (f && n < 0) return FALSE;

  int status = readpattern(kind ? "Query replace " : "Replace ", pat, TRUE);
  if (status != TRUE) return status;
  status = readpattern("with ", rpat, FALSE);
  if (status == ABORT) return ABORT;

  std::size_t plen = std::strlen(pat);
  const bool nlflag = plen > 0 && pat[plen - 1] == '\r';
  const Anchor origin{lback(curwp->dotline), curwp->dotoff};
  if (f && n == 0) {
    mlwrite("%d substitutions", 0);
    return TRUE;
  }

  bool query = kind != FALSE;
  int numsub = 0;
  int nummatch = 0;
  Undo undo;
  // The match asked about is shown while the question stands.
  struct Unshow {
    ~Unshow() { unshowtext(); }
  } unshow;
  // Replacing without questions is one bulk change: a record per line.
  std::optional<UndoBulk> bulk;
  if (!query) bulk.emplace();
  std::string with;
  if (!query && !(magical && (curbp->modes & MD_MAGIC)) && linematchable() &&
      fixedreplacement(with))
    return linereplace(with, f ? n : 0);

  for (;;) {
    // Long work: the replacements made so far stay.
    if (interrupted()) return ABORT;
    status = (magical && (curbp->modes & MD_MAGIC)) ? mcscanner(DIR_FORWARD, PLACE_START, 1)
                                                     : scanner(DIR_FORWARD, PLACE_START, 1);
    if (status == ABORT) return ABORT;
    if (status != TRUE) break;
    nummatch = sat(static_cast<long long>(nummatch) + 1);
    const bool onlast = matchline == lback(curbp->header);

    Answer answer = Answer::Replace;
    if (query) {
      showmatch();
      mlrquery();
      for (bool asking = true; asking;) {
        if (posflag) upmode();
        update(TRUE);
        int c = getkey();
        mlerase();
        // Function and mouse keys and prefixed keys answer nothing: their
        // bytes must not be taken for "y" or "!".
        int ch = (c & ~(KF_CONTROL | 0xff)) ? -1 : ectoc(c);
        asking = false;
        switch (ch) {
          case 'y':
          case 'Y':
          case ' ':
            answer = Answer::Replace;
            break;
          case 'n':
          case 'N':
            answer = Answer::Skip;
            break;
          case '!':
            answer = Answer::Replace;
            query = false;
            bulk.emplace();
            break;
          case 'u':
          case 'U':
            if (!undo.line) {
              term.beep();
              mlrquery();
              asking = true;
            } else {
              answer = Answer::Undo;
            }
            break;
          case '.':
            curwp->dotline = origin.line();
            curwp->dotoff = origin.offset();
            curwp->flags |= WF_MOVE;
            return mlfail("Aborted!");
          case 7:
            return mlfail("Aborted!");
          case '?':
            mlrhelp();
            asking = true;
            break;
          default:
            term.beep();
            mlrhelp();
            asking = true;
            break;
        }
      }
    }

    if (answer == Answer::Skip) {
      forwchar(FALSE, 1);
    } else if (answer == Answer::Undo) {
      curwp->dotline = undo.line;
      curwp->dotoff = undo.off;
      curwp->flags |= WF_MOVE;
      backchar(FALSE, replen);
      status = delins(replen, undo.text, FALSE);
      if (status != TRUE) return status;
      --numsub;
      backchar(FALSE, undo.len);
      matchline = curwp->dotline;
      matchoff = curwp->dotoff;
      matchlen = undo.len;
      undo.clear();
    } else {
      int len = matchlen;
      status = delins(len, rpat, rmagical);
      if (status != TRUE) return status;
      numsub = sat(static_cast<long long>(numsub) + 1);
      if (query) {
        undo.clear();
        undo.text = copystr(patmatch ? patmatch : "");
        if (!undo.text) {
          mlabort("%%Out of memory");
          return ABORT;
        }
        undo.line = curwp->dotline;
        undo.off = curwp->dotoff;
        undo.len = len;
      } else if (len == 0) {
        return mlfail("Empty string replaced, stopping.");
      }
    }

    if (f && nummatch >= n) break;
    if (nlflag && onlast) break;
  }
  mlwrite("%d substitutions", numsub);
  return TRUE;
}

}  // namespace

int sreplace(int f, int n) { return replaces(FALSE, f, n); }
int qreplace(int f, int n) { return replaces(TRUE, f, n); }
