// .editorconfig settings per buffer.
#include "edconfig.h"

#include <editorconfig/editorconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "char.h"
#include "display.h"
#include "line.h"
#include "main.h"
#include "random.h"

int ecenabled = TRUE;

namespace {

// The buffer whose values the globals hold, and the user's own values,
// which buffers without settings of their own get.
Buffer* seen = nullptr;
struct Own {
  int tab, soft, fill;
} own;

// A size a property gives: 1 to max, else 0.
int size(const std::string& v, int max) {
  if (v.empty() || v.size() > 9) return 0;
  for (char c : v)
    if (c < '0' || c > '9') return 0;
  const int n = std::atoi(v.c_str());
  return n >= 1 && n <= max ? n : 0;
}

void leave(Buffer* bp) {
  EditorConf& c = bp->conf;
  const bool on = ecenabled;
  (on && (c.flags & EC_TAB) ? c.tab : own.tab) = tabsize;
  (on && (c.flags & EC_SOFT) ? c.soft : own.soft) = stabsize;
  (on && (c.flags & EC_FILL) ? c.fill : own.fill) = fillcol;
}

void enter(const Buffer* bp) {
  const EditorConf& c = bp->conf;
  const bool on = ecenabled;
  const int tab = on && (c.flags & EC_TAB) ? c.tab : own.tab;
  if (tab != tabsize) {
    tabsize = tab;
    upwind();
  }
  const int soft = on && (c.flags & EC_SOFT) ? c.soft : own.soft;
  if (soft != stabsize) {
    stabsize = soft;
    upwind();
  }
  fillcol = on && (c.flags & EC_FILL) ? c.fill : own.fill;
}

std::string absolute(const char* fname) {
  if (fname[0] == '/') return fname;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return "";
  return std::string(cwd) + "/" + fname;
}

// Whether a directory above the file at path (absolute) may hold an
// .editorconfig file. Most files have none above them: the library, and
// the pattern matcher it brings, then stay untouched, and start-up maps
// none of their code.
bool anyconfig(const std::string& path) {
  for (std::size_t slash = path.rfind('/'); slash != std::string::npos;
       slash = slash ? path.rfind('/', slash - 1) : std::string::npos) {
    const std::string f = path.substr(0, slash) + "/.editorconfig";
    // One that cannot be looked at is the library's to judge.
    if (access(f.c_str(), F_OK) == 0 || errno != ENOENT) return true;
    if (slash == 0) break;
  }
  return false;
}

}  // namespace

EditorConf ecsettings(const std::vector<std::pair<std::string, std::string>>& props, int tabwidth) {
  std::string style;
  int indent = 0;
  bool indenttab = false;
  int tab = 0;
  EditorConf c{};
  for (const auto& [name, value] : props) {
    if (name == "indent_style") {
      style = value;
    } else if (name == "indent_size") {
      indenttab = value == "tab";
      indent = size(value, 256);
    } else if (name == "tab_width") {
      tab = size(value, 256);
    } else if (name == "max_line_length") {
      if (const int n = size(value, INT_MAX)) {
        c.fill = n;
        c.flags |= EC_FILL;
      }
    } else if (name == "end_of_line") {
      // A CR alone ends no line here; it is ignored.
      if (value == "crlf") c.flags |= EC_CRLF;
      else if (value == "lf") c.flags |= EC_LF;
    } else if (name == "insert_final_newline") {
      if (value == "true") c.flags |= EC_FINALNL;
      else if (value == "false") c.flags |= EC_KEEPFINAL;
    } else if (name == "trim_trailing_whitespace") {
      if (value == "true") c.flags |= EC_TRIM;
    }
  }
  // The width of a tab defaults to the indentation's, and an indentation
  // of "tab" is a tab's width.
  if (!tab && indent) tab = indent;
  if (indenttab || !indent) indent = tab;
  if (tab) {
    c.tab = tab;
    c.flags |= EC_TAB;
  }
  if (style == "tab") {
    c.soft = 0;
    c.flags |= EC_SOFT;
  } else if (style == "space") {
    c.soft = indent ? indent : tab ? tab : tabwidth;
    c.flags |= EC_SOFT;
  }
  return c;
}

void ecread(Buffer* bp, bool isnew) {
  // What the user set while it was current goes where it belongs first.
  const bool current = seen == bp;
  if (current) leave(bp);
  bp->conf = {};
  const std::string path = ecenabled && bp->fname[0] ? absolute(bp->fname) : "";
  if (!path.empty() && anyconfig(path)) {
    editorconfig_handle h = editorconfig_handle_init();
    const int err = h ? editorconfig_parse(path.c_str(), h) : -1;
    if (err == 0) {
      std::vector<std::pair<std::string, std::string>> props;
      const int n = editorconfig_handle_get_name_value_count(h);
      for (int i = 0; i < n; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(h, i, &name, &value);
        if (name && value) props.emplace_back(name, value);
      }
      bp->conf = ecsettings(props, tabsize);
      // An existing file keeps the line ends it has.
      if (isnew && (bp->conf.flags & (EC_CRLF | EC_LF))) {
        bp->modes = bp->conf.flags & EC_CRLF ? bp->modes | MD_CRLF : bp->modes & ~MD_CRLF;
        upmode();
      }
    } else if (err > 0) {
      static std::set<std::string> told;
      const char* file = editorconfig_handle_get_err_file(h);
      const std::string where = file ? file : "";
      if (told.insert(where).second) {
        const std::string msg = "[Ignored " + where + ": line " + std::to_string(err) + "]";
        mlwrite("%s", msg.c_str());
      }
    }
    if (h) editorconfig_handle_destroy(h);
  }
  if (current) enter(bp);
  else if (bp == curbp) eccurrent();
}

void eccurrent() {
  if (curbp == seen) return;
  if (seen) {
    leave(seen);
  } else {
    own = {tabsize, stabsize, fillcol};
  }
  seen = curbp;
  enter(curbp);
}

void ecswitch(int on) {
  if (seen) leave(seen);
  ecenabled = on ? TRUE : FALSE;
  if (seen) enter(seen);
}

void ecforget(const Buffer* bp) {
  if (seen == bp) seen = nullptr;
}

long ecsave() {
  if (!ecenabled) return 0;
  if (curbp->conf.flags & EC_FINALNL) curbp->flags &= ~BF_NOEOL;
  if (!(curbp->conf.flags & EC_TRIM)) return 0;
  Line* dot = curwp->dotline;
  int off = curwp->dotoff;
  long trimmed = 0;
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp)) {
    int end = llength(lp);
    while (end > 0 && (lgetc(lp, end - 1) == ' ' || lgetc(lp, end - 1) == '\t')) --end;
    if (end == llength(lp)) continue;
    curwp->dotline = lp;
    curwp->dotoff = end;
    if (ldelete(llength(lp) - end, FALSE) != TRUE) break;
    ++trimmed;
  }
  curwp->dotline = dot;
  curwp->dotoff = std::min(off, llength(dot));
  return trimmed;
}
