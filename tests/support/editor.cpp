#include "editor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "bind.h"
#include "display.h"
#include "exec.h"
#include "fake_term.h"
#include "line.h"
#include "main.h"
#include "paste.h"
#include "undo.h"

// The leak checker's own list of what it is not to report: libeditorconfig
// 0.12 does not free the properties it had read from a file when a later
// line of that file fails to parse (a few hundred bytes a read); the
// editor frees all that the library hands it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libeditorconfig.so\n"; }

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void must_idle() {
  if (!fake::wait_idle()) {
    std::fprintf(stderr, "editor test: the editor did not become idle (hung?)\n");
    std::fflush(stderr);
    // Unlike exit, _exit runs no atexit handlers or static destructors under the editor thread,
    // which is still running.
    _exit(3);
  }
}

// Journals go to a directory of this test's own, never to the user's:
// made on the first editor, removed at the end of the process. A test that
// sets XDG_STATE_HOME itself keeps its own.
void private_state() {
  static std::string dir;
  if (!dir.empty() || std::getenv("XDG_STATE_HOME")) return;
  // In the build tree, not under TMPDIR (tests count the files there): what
  // a process that ends abruptly leaves behind goes with the build.
  ::mkdir(ORVANE_TEST_STATE, 0700);
  std::string tmpl = ORVANE_TEST_STATE "/XXXXXX";
  // mkdtemp rewrites the X's in place, so tmpl then holds the real name. On failure dir stays
  // empty and the next editor tries again.
  if (!mkdtemp(tmpl.data())) return;
  dir = tmpl;
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  // dir was constructed before this registration, so it is destroyed only after the handler has
  // run.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

std::string start_locale = "C";

}  // namespace

void use_locale(const char* name) { start_locale = name; }

std::vector<int> raw_keys(std::string_view keynames) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < keynames.size()) {
    while (i < keynames.size() && keynames[i] == ' ') ++i;
    if (i >= keynames.size()) break;
    std::size_t j = keynames.find(' ', i);
    if (j == std::string_view::npos) j = keynames.size();
    std::string name(keynames.substr(i, j - i));
    i = j;
    if (name == "SPC") name = " ";
    else if (name == "RET") name = "^M";
    else if (name == "TAB") name = "^I";
    else if (name == "ESC") name = "^[";
    else if (name == "DEL") name = "^?";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int c = stock(buf.data());
    // Prefix flags become bytes of their own ahead of the key: KF_CTLX | KF_CONTROL | 'F' gives
    // 0x18, 0x06. KF_CONTROL alone in hi folds into one control byte; other flags take the
    // three-item form.
    int hi = c & ~0xff & ~(KF_META | KF_CTLX);
    int lo = c & 0xff;
    if (c & KF_CTLX) out.push_back(0x18);
    if (c & KF_META) out.push_back(0x1b);
    if (hi == KF_CONTROL) {
      out.push_back(lo == ' ' ? 0 : (lo == '?' ? 0x7f : (lo & 0x1f)));
    } else if (hi) {
      out.push_back(0);
      out.push_back(hi >> 8);
      out.push_back(lo);
    } else {
      out.push_back(lo);
    }
  }
  return out;
}

Editor::Editor(int rows, int cols, std::vector<std::string> args) : args_(std::move(args)) {
  private_state();
  // The test's environment does not choose the encoding.
  setenv("LC_ALL", start_locale.c_str(), 1);
  fake::install(rows, cols);
  // Started in the body, when args_ and status_ exist, although thread_ is declared before them.
  // argv points into the strings of args_, so these must stay put while the editor runs.
  thread_ = std::thread([this] {
    std::vector<char*> argv;
    static char prog[] = "orvane";
    argv.push_back(prog);
    for (auto& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    status_ = orvane_main(static_cast<int>(argv.size() - 1), argv.data());
    // Set after status_, so a test that sees finished() can read the exit status.
    fake::set_finished();
  });
  must_idle();
}

Editor::~Editor() {
  fake::shutdown();
  // Let the abort keys unwind any prompt, then make the loop return.
  while (!fake::finished()) {
    // The flag is set before the key that wakes the editor. After shutdown a read no longer marks
    // the editor as waiting, so this wait ends when the thread is done or on time-out.
    eexitflag = TRUE;
    fake::push(7);
    if (!fake::wait_idle(20.0)) break;
  }
  if (thread_.joinable()) {
    // Destroying a joinable std::thread terminates the process, so a hung one is detached.
    if (fake::finished()) thread_.join();
    else thread_.detach();
  }
}

Editor& Editor::type(std::string_view bytes) {
  fake::push_bytes(bytes);
  must_idle();
  return *this;
}

Editor& Editor::keys(std::string_view keynames) {
  fake::push_all(raw_keys(keynames));
  must_idle();
  return *this;
}

Editor& Editor::paste(std::string_view text) {
  pastetext = text;
  // The text must be in place before the key arrives, which goes in as 0, high byte, low byte.
  for (int item : {0, PASTEKEY >> 8, PASTEKEY & 0xff}) fake::push(item);
  must_idle();
  return *this;
}

void Editor::idle() { must_idle(); }

bool Editor::finished() const { return fake::finished(); }

std::string Editor::row(int r) const { return rtrim(fake::row(r)); }

std::vector<std::string> Editor::screen() const {
  auto s = fake::screen();
  for (auto& r : s) r = rtrim(r);
  return s;
}

std::string Editor::msg() const { return rtrim(fake::row(term.last_row)); }
int Editor::cursor_row() const { return fake::cursor_row(); }
int Editor::cursor_col() const { return fake::cursor_col(); }

std::string Editor::text(const Buffer* bp) {
  std::string s;
  for (Line* lp = lforw(bp->header); lp != bp->header; lp = lforw(lp)) {
    // The header is a sentinel in a circular list, not a line; an empty list gives "".
    if (lp != lforw(bp->header)) s += '\n';
    s.append(reinterpret_cast<const char*>(ltext(lp)), llength(lp));
  }
  return s;
}

std::string Editor::text() const { return text(curbp); }

void Editor::set_text(std::string_view s) {
  // Build the lines directly; the editor is idle, waiting for a key. The
  // text is new, so is its history.
  Buffer* bp = curbp;
  undo_clear(bp);
  // Windows still point at the released lines until the loop over wheadp below resets them.
  while (lforw(bp->header) != bp->header) {
    Line* lp = lforw(bp->header);
    lp->prev->next = lp->next;
    lp->next->prev = lp->prev;
    lrelease(lp);
  }
  std::size_t i = 0;
  while (true) {
    std::size_t j = s.find('\n', i);
    // "a\n" makes two lines, "a" and an empty one; an empty s still makes one line, so the list
    // never stays empty.
    std::string_view part = s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    Line* lp = lalloc(static_cast<int>(part.size()));
    std::memcpy(ltext(lp), part.data(), part.size());
    lp->next = bp->header;
    lp->prev = bp->header->prev;
    bp->header->prev->next = lp;
    bp->header->prev = lp;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  for (Window* wp = wheadp; wp; wp = wp->next) {
    if (wp->buffer != bp) continue;
    wp->topline = wp->dotline = lforw(bp->header);
    wp->dotoff = 0;
    for (int m = 0; m < NMARKS; ++m) wp->markline[m] = nullptr, wp->markoff[m] = 0;
    wp->flags |= WF_HARD | WF_MODE;
  }
  bp->dotline = lforw(bp->header);
  bp->dotoff = 0;
}

long Editor::line() const {
  long n = 1;
  // Stopping at the header too keeps the walk finite if the point is not in the list.
  for (Line* lp = lforw(curbp->header); lp != curwp->dotline && lp != curbp->header; lp = lforw(lp)) ++n;
  return n;
}

int Editor::offset() const { return curwp->dotoff; }

void bindkey(int code, Command fn) {
  for (KeyBinding& kb : keytab)
    if (kb.kind == KB_NONE || kb.code == code) {
      kb = {code, KB_COMMAND, fn, nullptr};
      return;
    }
}

void bindkey(std::string_view keyname, Command fn) {
  std::string k(keyname);
  bindkey(stock(k.data()), fn);
}

int run(Command fn, int f, int n) {
  undo_boundary(-1);
  thisflag = 0;
  const int s = fn(f, n);
  lastflag = thisflag;
  return s;
}

int run(const std::string& line) {
  lastmesg[0] = 0;
  return docmd(line.c_str());
}

void ask(Editor& ed, std::string_view keynames, std::string_view fname) {
  ed.keys(keynames);
  std::string typed;
  for (char c : fname) {
    if (c == ' ') typed += '\x11';
    typed += c;
  }
  ed.type(typed + "\r");
}

Line* nth(int n) {
  Line* lp = lforw(curbp->header);
  while (--n > 0 && lp != curbp->header) lp = lforw(lp);
  return lp;
}

void at(int line, int off) {
  // The offset is stored unchecked, so the caller keeps it within the line.
  curwp->dotline = nth(line);
  curwp->dotoff = off;
}
