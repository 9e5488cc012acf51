// The soak test: the sanitizer build of the editor in a pseudo-terminal,
// driven for a while by seeded random keys, as a user who never stops
// typing would. It fails on a sanitizer report, a crash, a terminal left in
// raw mode, and an abort key that gets no answer within a second (nor a
// second one, for the first may be quoted or end a prefixed key). An exit of
// the editor is not a failure: it is started again.
//
//   orvane_soak [--seconds N] [--seed S] [--bin PATH] [--keep DIR] [--shape ROWSxCOLS]
//   orvane_soak --replay FILE [--bin PATH]
//
// Every session (one run of the editor) starts from fresh files and a fresh
// HOME, so its log alone replays it: the log of a failing session is kept as
// DIR/soak-SEED.log (DIR: --keep, by default the current directory), and
// --shape keeps the terminal at one size (sessions start there and every
// resize goes there), to dwell on a size that once showed a fault.
// --replay runs it again, step by step (SOAK_TRACE=1 in the environment
// prints each step and the terminal's mode after it). Run as root, the
// editor runs as uid 65534 (through setpriv), so that nothing it is made to
// write can reach the machine's own files; PATH holds no programs and SHELL
// is /bin/false, so that no command the keys make up runs anything.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t NOBODY = 65534;
constexpr double ABORT_ANSWER_S = 1.0;  // what a user waits for ^G, at most

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---------------------------------------------------------------- steps

// One thing done to the editor. A session's log is its steps, one a line.
struct Step {
  enum Kind { START, KEYS, RESIZE, ABORT, QUIT } kind;
  std::string bytes;  // KEYS: what is written; START: the arguments, ' '-separated
  int a = 0, b = 0;   // START, RESIZE: rows, cols; QUIT: how (see quit())
  bool wait = true;   // KEYS: let the editor settle before the next step
  int pause = 30;     // KEYS: ms of quiet that count as settled
  bool restricted = false;  // START: -r
};

std::string hex(std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
  return out;
}

std::string format(const Step& s) {
  switch (s.kind) {
    case Step::START:
      return "start " + std::to_string(s.a) + " " + std::to_string(s.b) + " " +
             (s.restricted ? "r" : "-") + " " + s.bytes;
    case Step::KEYS:
      return std::string(s.wait ? "keys " : "burst ") + hex(s.bytes) +
             (s.pause != 30 ? " " + std::to_string(s.pause) : "");
    case Step::RESIZE: return "resize " + std::to_string(s.a) + " " + std::to_string(s.b);
    case Step::ABORT: return "abort";
    case Step::QUIT: return "quit " + std::to_string(s.a);
  }
  return "";
}

bool parse(const std::string& line, Step& s) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  s = Step{};
  if (word == "start") {
    std::string r;
    s.kind = Step::START;
    in >> s.a >> s.b >> r;
    s.restricted = r == "r";
    std::getline(in >> std::ws, s.bytes);
  } else if (word == "keys" || word == "burst") {
    s.kind = Step::KEYS;
    s.wait = word == "keys";
    in >> word;
    s.bytes = unhex(word);
    if (!(in >> s.pause)) s.pause = 30;
  } else if (word == "resize") {
    s.kind = Step::RESIZE;
    in >> s.a >> s.b;
  } else if (word == "abort") {
    s.kind = Step::ABORT;
  } else if (word == "quit") {
    s.kind = Step::QUIT;
    in >> s.a;
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- random keys

// A small generator of its own, so that a seed means the same keys on every
// machine and library.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int upto(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }  // 0..n-1
  int range(int lo, int hi) { return lo + upto(hi - lo + 1); }
  bool chance(int percent) { return upto(100) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&a)[N]) { return a[upto(static_cast<int>(N))]; }
};

constexpr const char* WORDS[] = {
    "the", "quick", "brown", "fox", "int", "main", "return", "if", "while", "{", "}",
    "(", ")", ";", "#include", "/*", "*/", "//", "\"str\"", "'c'", "0x1F", "3.14",
    "é", "naïve", "日本語", "👍", "e\xcc\x81", "🇫🇷", "\t", "  ", "TODO", "foo.bar",
    "$var", "%user", "&add", "!if", "~", "*.c", "a.txt", "b.c", "..", "/",
};

constexpr const char* FNKEYS[] = {
    "\033[A", "\033[B", "\033[C", "\033[D", "\033[H", "\033[F", "\033OA", "\033OB",
    "\033OC", "\033OD", "\033OH", "\033OF", "\033[1~", "\033[2~", "\033[3~", "\033[4~",
    "\033[5~", "\033[6~", "\033OP", "\033OQ", "\033OR", "\033OS", "\033[15~", "\033[17~",
    "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~", "\033[1;5C",
    "\033[1;5D", "\033[1;2A", "\033[1;3B", "\033[5;5~", "\033[3;2~", "\033[1;5P",
    "\033Op", "\033Oq", "\033OM", "\033[Z", "\033[200~", "\033[201~", "\033[",
};

// What a prompt is answered with.
constexpr const char* ANSWERS[] = {"y", "n", "Y", "N", "\r", "\033", "\t", "?", " ", "\007",
                                   "\r", "a.txt\r", "b.c\r", "main\r", "x\r", "1\r", "10\r"};

// The command names, all of them: the soak goes where a user could.
std::vector<std::string> commands() {
  std::vector<std::string> v;
  for (int i = 0; i < numfunc; ++i) v.emplace_back(namval(i));
  return v;
}

std::string text(Rng& r, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += r.chance(85) ? " " : "\r";
    s += r.pick(WORDS);
  }
  return s;
}

// A count that stays small: ^U and up to three digits.
std::string count(Rng& r) {
  std::string s = "\025";
  if (r.chance(70)) s += std::to_string(r.range(0, 300));
  if (r.chance(10)) s = "\025-" + std::to_string(r.range(1, 20));
  return s;
}

std::string mouse(Rng& r, int rows, int cols) {
  static constexpr int buttons[] = {0, 1, 2, 3, 32, 33, 34, 35, 64, 65, 4, 8, 16, 20, 36};
  const int b = r.pick(buttons);
  const int x = r.range(0, cols + 3);
  const int y = r.range(0, rows + 3);
  if (r.chance(60))
    return "\033[<" + std::to_string(b) + ";" + std::to_string(x) + ";" + std::to_string(y) +
           (r.chance(50) ? "M" : "m");
  std::string s = "\033[M";
  s += static_cast<char>(32 + b);
  s += static_cast<char>(std::min(255, 32 + x));
  s += static_cast<char>(std::min(255, 32 + y));
  return s;
}

std::string paste(Rng& r) {
  std::string body = text(r, r.range(1, 40));
  for (char& c : body)
    if (c == '\r' && r.chance(50)) c = '\n';
  // A paste whose end marker is lost ends after a second without input.
  std::string s = "\033[200~" + body;
  if (r.chance(98)) s += "\033[201~";
  return s;
}

// The next keys of a session.
std::string keys(Rng& r, const std::vector<std::string>& names, int rows, int cols) {
  const int k = r.upto(100);
  if (k < 25) return text(r, r.range(1, 6));
  if (k < 40) {
    // A control key; not ^U (counts stay bounded) nor ^G (checked apart).
    int c;
    do c = r.range(0, 31); while (c == 21 || c == 7 || c == 27);
    return std::string(1, static_cast<char>(c));
  }
  if (k < 48) {
    std::string s = "\033";
    s += static_cast<char>(r.chance(70) ? r.range('a', 'z') : r.chance(50) ? r.range('A', 'Z')
                                                                           : r.range(1, 31));
    if (s[1] == 21 || s[1] == 27) s[1] = 'f';
    return s;
  }
  if (k < 58) {
    std::string s = "\030";
    s += static_cast<char>(r.chance(50) ? r.range(33, 126) : r.range(1, 31));
    if (s[1] == 21) s[1] = '=';
    return s;
  }
  if (k < 62) return count(r) + keys(r, names, rows, cols);
  if (k < 70) {
    std::string s = "\033x" + names[static_cast<std::size_t>(r.upto(static_cast<int>(names.size())))];
    if (r.chance(30)) s.resize(s.size() - static_cast<std::size_t>(r.upto(3)));
    s += r.chance(85) ? "\r" : "\t";
    if (r.chance(60)) s += text(r, r.range(0, 2)) + "\r";
    return s;
  }
  if (k < 76) return r.pick(ANSWERS);
  if (k < 82) return r.pick(FNKEYS);
  if (k < 86) return mouse(r, rows, cols);
  if (k < 89) return paste(r);
  if (k < 92) {
    std::string s;
    for (int i = r.range(1, 4); i > 0; --i) s += static_cast<char>(r.range(0x80, 0xff));
    return s;
  }
  if (k < 95) return "\033" + std::string(1, static_cast<char>(r.range('0', '9')));  // M-digit
  return std::string(1, static_cast<char>(r.range(1, 127)));
}

// ---------------------------------------------------------------- the editor

struct Place {
  std::string base;  // private directory of this soak
  std::string bin;   // the editor, copied where uid NOBODY can run it
  bool drop = false; // run the editor as NOBODY
};

Place place;

void must(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::exit(2);
  }
}

// The files a session starts with: prose, C, CR LF, every byte value, a long
// line, text in several scripts.
void makefiles(const std::string& work) {
  auto put = [&](const char* name, const std::string& s) {
    std::ofstream(work + "/" + name, std::ios::binary) << s;
  };
  std::string prose;
  for (int i = 0; i < 200; ++i)
    prose += "Line " + std::to_string(i) + " of some prose, TODO, with words to move over.\n";
  put("a.txt", prose);
  put("b.c", "#include <stdio.h>\n/* a comment\n   over lines */\nint main(void) {\n"
             "  if (1) { printf(\"%d\\n\", 'x'); }\n  return 0;\n}\n");
  put("crlf.txt", "one\r\ntwo\r\nthree\r\n");
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  put("bin.dat", bytes);
  put("long.txt", std::string(100000, 'x') + "\nshort\n");
  put("utf8.txt", "caf\xc3\xa9 e\xcc\x81 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd "
                  "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\n\xff\xfe bad\n");
  put("noeol.txt", "no final newline");
}

struct Editor {
  pid_t pid = -1;
  int fd = -1;
  int rows = 24, cols = 80;
  std::string home, work, san;
  struct termios cooked {};
  bool signalled = false;  // we ended it with a signal
  long received = 0;       // bytes the editor has written
  std::string tail;        // the last of them, for a report

  Editor(const Step& s) {
    rows = s.a;
    cols = s.b;
    home = place.base + "/home";
    work = place.base + "/work";
    san = place.base + "/san";
    for (const std::string& d : {home, work, san}) {
      fs::remove_all(d);
      must(mkdir(d.c_str(), 0700) == 0, d.c_str());
    }
    makefiles(work);
    if (place.drop) {
      for (const std::string& d : {home, work, san}) {
        for (const auto& e : fs::recursive_directory_iterator(d))
          must(chown(e.path().c_str(), NOBODY, NOBODY) == 0, "chown");
        must(chown(d.c_str(), NOBODY, NOBODY) == 0, "chown");
      }
    }
    std::vector<std::string> args;
    if (place.drop) {
      for (const char* a : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                            "--clear-groups", "--"})
        args.emplace_back(a);
    }
    args.push_back(place.bin);
    if (s.restricted) args.emplace_back("-r");
    std::istringstream in(s.bytes);
    for (std::string a; in >> a;) args.push_back(a);

    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&fd, nullptr, nullptr, &ws);
    must(pid >= 0, "forkpty");
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      clearenv();
      setenv("TERM", "xterm-256color", 1);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      setenv("XDG_STATE_HOME", (home + "/.state").c_str(), 1);
      setenv("USER", "soak", 1);
      // No programs to run: a command the keys make up finds nothing.
      setenv("PATH", (place.base + "/nobin").c_str(), 1);
      setenv("SHELL", "/bin/false", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("ASAN_OPTIONS", ("log_path=" + san + "/asan:detect_leaks=0").c_str(), 1);
      setenv("UBSAN_OPTIONS", ("log_path=" + san + "/ubsan:print_stacktrace=1").c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    tcgetattr(fd, &cooked);
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Editor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Read what the editor wrote; the bytes read (-1: the terminal is gone).
  long drain() {
    char buf[65536];
    long got = 0;
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        got += n;
        received += n;
        tail.append(buf, static_cast<std::size_t>(n));
        if (tail.size() > 4096) tail.erase(0, tail.size() - 2048);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return got;
      return got ? got : -1;
    }
  }

  // Wait until nothing has come for `quiet` seconds, `limit` at most.
  void settle(double quiet = 0.03, double limit = 1.0) {
    const auto t0 = Clock::now();
    auto last = t0;
    while (since(t0) < limit && since(last) < quiet) {
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, 5);
      long n = drain();
      if (n > 0) last = Clock::now();
      if (n < 0) return;
    }
  }

  void send(const std::string& s) {
    std::size_t off = 0;
    const auto t0 = Clock::now();
    while (off < s.size() && since(t0) < 5) {
      ssize_t n = write(fd, s.data() + off, s.size() - off);
      if (n > 0) off += static_cast<std::size_t>(n);
      else {
        struct pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 10);
      }
      drain();
    }
  }

  // Whether output comes within `seconds` of sending s.
  bool answers(const std::string& s, double seconds) {
    const long before = received;
    const auto t0 = Clock::now();
    send(s);
    while (since(t0) < seconds) {
      if (received != before) return true;
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, 10);
      if (drain() < 0) return true;
    }
    return received != before;
  }

  void resize(int r, int c) {
    rows = r;
    cols = c;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(r);
    ws.ws_col = static_cast<unsigned short>(c);
    ioctl(fd, TIOCSWINSZ, &ws);
  }

  // Whether it has ended; its status then.
  bool ended(int& status) {
    if (pid <= 0) return true;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return true;
    }
    return false;
  }
};

// ---------------------------------------------------------------- checks

std::string visible(const std::string& s) {
  std::string out;
  const std::size_t from = s.size() > 600 ? s.size() - 600 : 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 27) out += "\\e";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else out += static_cast<char>(c);
  }
  return out;
}

int shaperows = 0, shapecols = 0;  // --shape: the one size, or 0
std::string failure;  // why the session failed; empty while it holds
long totalsteps = 0;  // steps of every session so far

void fail(const std::string& why) {
  if (failure.empty()) failure = why;
}

void check_reports(const Editor& ed) {
  for (const auto& e : fs::directory_iterator(ed.san)) {
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    fail("sanitizer report " + e.path().filename().string() + ":\n" + ss.str());
  }
}

// The editor has ended: by its own exit (any status: the keys may have
// asked for one), not by a signal we did not send, and with the terminal
// given back as it found it.
void check_end(Editor& ed, int status) {
  check_reports(ed);
  if (WIFSIGNALED(status) && !ed.signalled)
    fail("the editor died of signal " + std::to_string(WTERMSIG(status)));
  struct termios now {};
  if (!ed.signalled || (WIFEXITED(status))) {
    if (tcgetattr(ed.fd, &now) == 0) {
      const tcflag_t l = ICANON | ECHO | ISIG;
      if ((now.c_lflag & l) != (ed.cooked.c_lflag & l) ||
          (now.c_iflag & (ICRNL | IXON)) != (ed.cooked.c_iflag & (ICRNL | IXON)) ||
          (now.c_oflag & OPOST) != (ed.cooked.c_oflag & OPOST))
        fail("the terminal was left in raw mode");
    }
  }
}

// Ask the editor to end: 0 with keys (leave, and yes to every question;
// killed if it does not), 1 with SIGTERM, 2 with SIGHUP.
void quit(Editor& ed, int how) {
  int status = 0;
  if (how == 0) {
    ed.settle(1.2, 5);  // past the end of a paste that lost its end marker
    ed.send("\007\007\030\003");
    for (int i = 0; i < 20 && !ed.ended(status); ++i) {
      ed.settle(0.05, 0.5);
      ed.send("y");
    }
  } else {
    ed.signalled = true;
    kill(ed.pid, how == 1 ? SIGTERM : SIGHUP);
  }
  const auto t0 = Clock::now();
  while (!ed.ended(status) && since(t0) < 20) ed.settle(0.05, 0.2);
  if (ed.pid > 0) {
    fail("the editor did not end within 20 s of being asked to; its output ended with:\n" +
         visible(ed.tail));
    return;
  }
  check_end(ed, status);
}

// ---------------------------------------------------------------- sessions

struct Session {
  std::vector<Step> log;
  std::unique_ptr<Editor> ed;

  void run(const Step& s) {
    log.push_back(s);
    int status = 0;
    switch (s.kind) {
      case Step::START:
        ed = std::make_unique<Editor>(s);
        ed->settle(0.1, 5);
        return;
      case Step::KEYS:
        ed->send(s.bytes);
        if (s.wait) ed->settle(s.pause / 1000.0, std::max(1.0, s.pause / 500.0));
        break;
      case Step::RESIZE:
        ed->resize(s.a, s.b);
        ed->settle();
        break;
      case Step::ABORT:
        ed->settle(0.05, 3);
        // The keys before may make a ^G something else: quoted (^Q, the
        // quote-character command) or the end of a prefixed key (M-^G, a
        // mark that is already at the point). A second one is the abort
        // key whatever came before.
        if (!ed->answers("\007", ABORT_ANSWER_S) && !ed->ended(status) &&
            !ed->answers("\007", ABORT_ANSWER_S) && !ed->ended(status)) {
          // How long it took in the end tells a slow answer from none.
          const long before = ed->received;
          const auto t0 = Clock::now();
          while (ed->received == before && since(t0) < 15) ed->settle(0.01, 0.1);
          std::string why = "no answer to the abort key, twice, within 1 s each";
          why += ed->received == before ? " (none after 15 s more)"
                                        : " (an answer came " + std::to_string(since(t0) + 1) + " s after it)";
          why += "; the output before it ended with:\n" + visible(ed->tail.substr(0, ed->tail.size()));
          fail(why);
        }
        break;
      case Step::QUIT:
        quit(*ed, s.a);
        return;
    }
    if (std::getenv("SOAK_TRACE")) {
      struct termios t {};
      tcgetattr(ed->fd, &t);
      std::fprintf(stderr, "%zu %s icanon=%d echo=%d\n", log.size(), format(s).c_str(),
                   !!(t.c_lflag & ICANON), !!(t.c_lflag & ECHO));
    }
    if (ed->ended(status)) check_end(*ed, status);
  }

  bool alive() {
    int status = 0;
    return ed && ed->pid > 0 && !ed->ended(status);
  }
};

void keep(const Session& s, uint64_t seed, const std::string& dir) {
  const std::string name = dir + "/soak-" + std::to_string(seed) + ".log";
  std::ofstream out(name);
  for (const Step& st : s.log) out << format(st) << "\n";
  std::fprintf(stderr, "orvane_soak: FAILED (seed %llu): %s\nthe keys are in %s; replay with "
               "--replay %s\n", static_cast<unsigned long long>(seed), failure.c_str(),
               name.c_str(), name.c_str());
}

constexpr const char* STARTFILES[] = {"", "a.txt", "b.c", "crlf.txt", "bin.dat", "long.txt",
                                      "utf8.txt", "noeol.txt", "a.txt b.c", "new.txt"};

// One session of random keys for about `seconds`.
bool soak(uint64_t seed, double seconds, const std::vector<std::string>& names,
          const std::string& keepdir) {
  Rng r(seed);
  Session s;
  Step st;
  st.kind = Step::START;
  st.a = r.chance(80) ? 24 : r.range(3, 80);
  st.b = r.chance(80) ? 80 : r.range(10, 250);
  if (shaperows) st.a = shaperows, st.b = shapecols;
  st.restricted = r.chance(50);
  st.bytes = r.pick(STARTFILES);
  s.run(st);
  const auto t0 = Clock::now();
  int steps = 0;
  while (failure.empty() && since(t0) < seconds) {
    if (!s.alive()) break;  // the keys ended it: a new session follows
    Step k;
    if (r.chance(3) || steps % 60 == 59) {
      k.kind = Step::ABORT;
    } else if (r.chance(3)) {
      k.kind = Step::RESIZE;
      const int shape = r.upto(4);
      k.a = shape == 0 ? 3 : shape == 1 ? 80 : r.range(3, 80);
      k.b = shape == 0 ? 10 : shape == 1 ? 250 : r.range(10, 250);
      if (shaperows) k.a = shaperows, k.b = shapecols;
    } else {
      k.kind = Step::KEYS;
      k.bytes = keys(r, names, s.ed->rows, s.ed->cols);
      k.wait = r.chance(80);
      // A paste left open (its start among other keys, or its end lost)
      // takes everything, ^G too, until a second without input ends it.
      const std::size_t start = k.bytes.rfind("\033[200~");
      const std::size_t end = k.bytes.rfind("\033[201~");
      if (start != std::string::npos && (end == std::string::npos || end < start)) {
        k.wait = true;
        k.pause = 1500;
      }
    }
    s.run(k);
    ++steps;
    ++totalsteps;
  }
  if (failure.empty() && s.alive()) {
    Step q;
    q.kind = Step::QUIT;
    q.a = r.upto(3);
    s.run(q);
  }
  if (!failure.empty()) keep(s, seed, keepdir);
  return failure.empty();
}

bool replay(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "orvane_soak: cannot read %s\n", file.c_str());
    return false;
  }
  Session s;
  for (std::string line; failure.empty() && std::getline(in, line);) {
    Step st;
    if (line.empty() || line[0] == '#') continue;
    if (!parse(line, st)) {
      std::fprintf(stderr, "orvane_soak: bad line in %s: %s\n", file.c_str(), line.c_str());
      return false;
    }
    if (st.kind != Step::START && !s.alive()) break;
    s.run(st);
  }
  if (failure.empty() && s.alive()) {
    Step q;
    q.kind = Step::QUIT;
    s.run(q);
  }
  if (!failure.empty()) std::fprintf(stderr, "orvane_soak: %s: %s\n", file.c_str(), failure.c_str());
  return failure.empty();
}

// The private directory, reachable by NOBODY when the editor runs as it.
void setup(const std::string& bin) {
  const char* tmp = std::getenv("TMPDIR");
  place.base = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane_soak_XXXXXX";
  must(mkdtemp(place.base.data()) != nullptr, "mkdtemp");
  place.drop = geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
  must(chmod(place.base.c_str(), place.drop ? 0711 : 0700) == 0, "chmod");
  must(mkdir((place.base + "/nobin").c_str(), 0755) == 0, "mkdir");
  place.bin = place.base + "/orvane";
  fs::copy_file(bin, place.bin);
  must(chmod(place.bin.c_str(), 0755) == 0, "chmod");
  // The help file, found beside the binary's tree as in the build.
  std::error_code ec;
  fs::create_directories(place.base + "/share/orvane", ec);
  fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "share/orvane/orvane.hlp",
                place.base + "/share/orvane/orvane.hlp", ec);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 300;
  if (const char* e = std::getenv("SOAK_SECONDS")) seconds = std::atof(e);
  uint64_t seed = static_cast<uint64_t>(std::time(nullptr));
  std::string bin = ORVANE_BIN;
  std::string keepdir = ".";
  std::string replayfile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--seconds") seconds = std::atof(v), ++i;
    else if (a == "--seed") seed = std::strtoull(v, nullptr, 10), ++i;
    else if (a == "--bin") bin = v, ++i;
    else if (a == "--keep") keepdir = v, ++i;
    else if (a == "--replay") replayfile = v, ++i;
    else if (a == "--shape" && std::sscanf(v, "%dx%d", &shaperows, &shapecols) == 2 &&
             shaperows >= 3 && shapecols >= 10) ++i;
    else {
      std::fprintf(stderr, "usage: orvane_soak [--seconds N] [--seed S] [--bin PATH] [--keep DIR] [--shape ROWSxCOLS]\n"
                           "       orvane_soak --replay FILE [--bin PATH]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  setup(bin);
  bool ok;
  if (!replayfile.empty()) {
    ok = replay(replayfile);
  } else {
    const std::vector<std::string> cmds = commands();
    const auto t0 = Clock::now();
    int sessions = 0;
    std::printf("orvane_soak: %.0f s from seed %llu%s\n", seconds,
                static_cast<unsigned long long>(seed), place.drop ? ", as uid 65534" : "");
    std::fflush(stdout);
    ok = true;
    while (ok && since(t0) < seconds) {
      Rng r(seed + static_cast<uint64_t>(sessions));
      const double budget = std::min(seconds - since(t0), static_cast<double>(r.range(5, 60)));
      ok = soak(seed + static_cast<uint64_t>(sessions), budget, cmds, keepdir);
      ++sessions;
    }
    std::printf("orvane_soak: %d sessions, %ld steps, %.0f s: %s\n", sessions, totalsteps,
                since(t0), ok ? "no fault found" : "FAILED");
  }
  fs::remove_all(place.base);
  return ok ? 0 : 1;
}
