// The editor as a user meets it: the release binary started in an 80x24
// pseudo-terminal (TERM=xterm-256color), keys written to it and its output
// read until the expected text shows. Times are wall clock from the first
// key (or from the start) to that text; memory is the process's peak
// resident size. Medians of five runs (one run when a run takes over 5 s).
// Usage: pty_bench [path-to-orvane] [megabytes]; by default the orvane
// beside this benchmark's directory and the 100 MB file. Beside that file:
// a replace-all over it, a file ten times its size (made and deleted here,
// when the disk has room) and a file of one 400 MB line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// What the search looks for, on the last line of the large file only, and
// what follows it there.
constexpr const char* NEEDLE = "needle-in-the-haystack";
constexpr const char* AFTER = "2024=done;";

std::string dir;  // scratch directory: the files, HOME and the editor's cwd
std::string bin;  // the editor

// One editor in a pseudo-terminal.
struct Session {
  pid_t pid = -1;
  int fd = -1;
  std::string out;         // everything the editor wrote
  std::size_t seen = 0;    // out is searched from here on

  // journal false: the editor runs without its change journal (its state
  // directory is a plain file, which it refuses); colour false: without
  // syntax colours ($syntax FALSE); opts: options before the file.
  explicit Session(const std::string& file, bool journal = true, int cols = 80, bool colour = true,
                   std::vector<std::string> opts = {}) {
    if (!colour) opts.insert(opts.begin(), {"-i$syntax", "FALSE"});
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("HOME", dir.c_str(), 1);
      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
      setenv("XDG_STATE_HOME", (dir + (journal ? "/state" : "/nostate")).c_str(), 1);
      std::vector<char*> argv{const_cast<char*>("orvane")};
      for (std::string& o : opts) argv.push_back(o.data());
      argv.push_back(const_cast<char*>(file.c_str()));
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  // Killed: its file lock and its change journal stay behind and are
  // removed here, so that the next run is not asked about them.
  ~Session() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(fd);
    std::system(("rm -rf '" + dir + "/_xlk' '" + dir + "/state'").c_str());
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Take what the editor has written; false when it has gone.
  bool drain() {
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      return !(n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR));
    }
  }

  // Write the keys as fast as the terminal takes them, reading all the while
  // (an editor that cannot write would stop reading).
  void send(const std::string& keys) {
    std::size_t off = 0;
    while (off < keys.size()) {
      struct pollfd p = {fd, POLLIN | POLLOUT, 0};
      poll(&p, 1, 1000);
      if (p.revents & POLLIN) drain();
      if (p.revents & POLLOUT) {
        ssize_t n = write(fd, keys.data() + off, keys.size() - off);
        if (n > 0) off += static_cast<std::size_t>(n);
      }
      if (p.revents & (POLLERR | POLLHUP)) break;
    }
  }

  // Write the keys one byte at a time, `gap_ms` apart, as a slow link
  // delivers them.
  void send_slowly(const std::string& keys, int gap_ms) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) {
        const auto until = Clock::now() + std::chrono::milliseconds(gap_ms);
        while (Clock::now() < until) {
          struct pollfd p = {fd, POLLIN, 0};
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
          poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
          drain();
        }
      }
      send(keys.substr(i, 1));
    }
  }

  // Read until `text` appears in the output after what was already seen;
  // the time it did, or a failure after `limit` seconds.
  Clock::time_point wait_for(const std::string& text, double limit = 30) {
    Clock::time_point t;
    if (shows(text, limit, t)) return t;
    std::fprintf(stderr, "pty_bench: \"%s\" never showed; the output ends:\n", text.c_str());
    dump();
    std::exit(1);
  }

  // The same, but false instead of a failure when it does not show.
  bool shows(const std::string& text, double limit, Clock::time_point& t) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
      // A text that arrived in part may begin just before `seen`; the last
      // match, ending at `seen`, is not found again.
      const std::size_t from = seen >= text.size() ? seen - text.size() + 1 : 0;
      std::size_t at = out.find(text, from);
      if (at != std::string::npos) {
        t = Clock::now();
        seen = at + text.size();
        return true;
      }
      seen = out.size();
      if (Clock::now() > deadline) return false;
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, 100);
      if (!drain()) {
        std::fprintf(stderr, "pty_bench: the editor ended before \"%s\" showed; it wrote:\n",
                     text.c_str());
        dump();
        std::exit(1);
      }
    }
  }

  void dump() const {
    const std::size_t from = out.size() > 2000 ? out.size() - 2000 : 0;
    for (std::size_t i = from; i < out.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == 27) std::fputs("\\e", stderr);
      else if (c < 32 || c >= 127) std::fprintf(stderr, "\\x%02x", c);
      else std::fputc(c, stderr);
    }
    std::fputc('\n', stderr);
  }

  // Wait for the editor to end by itself, reading what it writes; its peak
  // resident memory in MB, or -1 when it did not end in `limit` seconds.
  double ended(double limit = 120) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(limit);
    while (Clock::now() < deadline) {
      int status = 0;
      struct rusage ru {};
      if (wait4(pid, &status, WNOHANG, &ru) == pid) {
        pid = -1;
        return static_cast<double>(ru.ru_maxrss) / 1024.0;
      }
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, 10);
      drain();
    }
    std::fprintf(stderr, "pty_bench: the editor did not end; the output ends:\n");
    dump();
    return -1;
  }

  // Peak resident memory in MB (2^20 bytes).
  double peak_mb() const {
    FILE* fp = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!fp) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, fp))
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(fp);
    return static_cast<double>(kb) / 1024.0;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Up to five runs of fn (each returns its figures); the median of each.
// A run that takes longer than `longest` ms is the last.
template <typename Fn>
std::vector<double> runs(Fn fn, double longest = 5000) {
  std::vector<std::vector<double>> all;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    all.push_back(fn());
    if (ms_between(t0, Clock::now()) > longest) break;
  }
  std::vector<double> med;
  for (std::size_t k = 0; k < all[0].size(); ++k) {
    std::vector<double> col;
    for (const auto& r : all) col.push_back(r[k]);
    med.push_back(median(col));
  }
  return med;
}

// A function key whose bytes a terminal writes one at a time, back to
// back: the longest time between the ESC and the key's last byte that a
// reader of the pseudo-terminal sees, and the share of keys split across
// reads. What the wait after ESC must cover on a fast line.
std::pair<double, double> splitkeys(int keys) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {-1, -1};
  struct termios t {};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  double worst = 0;
  int split = 0;
  for (int k = 0; k < keys; ++k) {
    for (char c : std::string("\033[A")) {
      if (write(master, &c, 1) != 1) return {-1, -1};
    }
    // The reader: ESC first, then the rest, however it comes.
    std::string got;
    Clock::time_point first{};
    int reads = 0;
    while (got.size() < 3) {
      struct pollfd p = {slave, POLLIN, 0};
      poll(&p, 1, 1000);
      char buf[16];
      ssize_t n = read(slave, buf, sizeof buf);
      if (n <= 0) break;
      if (got.empty()) first = Clock::now();
      got.append(buf, static_cast<std::size_t>(n));
      ++reads;
    }
    worst = std::max(worst, ms_between(first, Clock::now()));
    if (reads > 1) ++split;
  }
  close(master);
  close(slave);
  return {worst, 100.0 * split / keys};
}

// The first screen of a file shows once its mode line does.
std::string shown(const std::string& file) { return "File: " + file; }

double wall_ms(const std::string& cmd) {
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return ms_between(t0, Clock::now());
}

// Replace every "an" of the large file (a copy of it) with "NA", then save
// and quit (M-Z): from the key that starts the replacement to the editor's
// end, and its peak memory; the number of substitutions.
std::vector<double> replaceall(bool journal) {
  if (wall_ms("cp '" + dir + "/big.txt' '" + dir + "/rep.txt'") < 0) std::exit(1);
  Session s("rep.txt", journal);
  s.wait_for(shown("rep.txt"));
  s.send("\x1bR");
  s.wait_for("Replace");
  s.send("an\x1b");
  s.wait_for("with");
  const auto t0 = Clock::now();
  s.send("NA\x1b");
  s.wait_for(" substitutions", 120);
  // The count is the number just before the text.
  std::size_t at = s.out.rfind(" substitutions");
  std::size_t from = at;
  while (from > 0 && s.out[from - 1] >= '0' && s.out[from - 1] <= '9') --from;
  const double subs = std::atof(s.out.substr(from, at - from).c_str());
  s.send("\x1bZ");
  const double peak = s.ended();
  return {ms_between(t0, Clock::now()), peak, subs};
}

// The file ten times over: open, peak memory, and a save after one change,
// beside cp of the file and sync.
void gigabyte(long mb) {
  struct statvfs vfs {};
  const std::string big = dir + "/big.txt";
  if (statvfs(dir.c_str(), &vfs) != 0 ||
      static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize) < 4e9) {
    std::printf("  the %ld MB file: skipped, under 4 GB of disk free in %s\n", mb * 10, dir.c_str());
    return;
  }
  std::string cat = "cat";
  for (int i = 0; i < 10; ++i) cat += " '" + big + "'";
  if (wall_ms(cat + " >'" + dir + "/giga.txt'") < 0) std::exit(1);
  struct stat st {};
  stat((dir + "/giga.txt").c_str(), &st);
  std::system(("cat '" + dir + "/giga.txt' >/dev/null").c_str());
  const auto giga = runs(
      [] {
        const auto t0 = Clock::now();
        Session s("giga.txt");
        const auto t1 = s.wait_for(shown("giga.txt"), 120);
        const double peak = s.peak_mb();
        s.send("x");
        s.wait_for("*");
        const auto t2 = Clock::now();
        s.send("\x18\x13");
        const auto t3 = s.wait_for("[Wrote", 120);
        return std::vector<double>{ms_between(t0, t1), peak, ms_between(t2, t3)};
      },
      60000);
  const auto cp = runs([] {
    return std::vector<double>{
        wall_ms("cp '" + dir + "/giga.txt' '" + dir + "/copy.txt' && sync && rm '" + dir + "/copy.txt'")};
  });
  std::printf("  the %.0f MB file: open to first screen %.1f ms; peak memory %.1f MB;\n"
              "    save after one change %.1f ms (cp of the file + sync: %.1f ms, %.2fx)\n",
              static_cast<double>(st.st_size) / 1e6, giga[0], giga[1], giga[2], cp[0], giga[2] / cp[0]);
  std::fflush(stdout);
  unlink((dir + "/giga.txt").c_str());
}

// One line of 400 MB in a 10-column window: the point to its end, then
// keys typed a few characters before the end, each waited for; then a key
// and, 20 ms later, ^G: from the ^G to the "[Aborted]" it gives.
void longline() {
  constexpr long LONG = 400L * 1000 * 1000;
  if (FILE* fp = std::fopen((dir + "/long.txt").c_str(), "w")) {
    std::string chunk;
    for (int i = 0; chunk.size() < (1u << 20); ++i) chunk += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
    std::fputs("start", fp);
    for (long n = 5; n < LONG - 3; n += static_cast<long>(chunk.size()))
      std::fwrite(chunk.data(), 1, std::min<long>(static_cast<long>(chunk.size()), LONG - 3 - n), fp);
    std::fputs("END\n", fp);
    std::fclose(fp);
  }
  const auto r = runs([] {
    Session s("long.txt", true, 10);
    s.wait_for("start", 120);
    auto t0 = Clock::now();
    s.send("\x05");  // to the end of the line
    const double toend = ms_between(t0, s.wait_for("END", 300));
    s.send("\x02\x02");
    std::vector<double> keys;
    for (const char* k : {"X", "Y", "Z"}) {
      t0 = Clock::now();
      s.send(k);
      keys.push_back(ms_between(t0, s.wait_for(k, 300)));
    }
    std::sort(keys.begin(), keys.end());
    // The ^G comes once the redraw after the key has begun.
    s.send("W");
    usleep(20000);
    t0 = Clock::now();
    s.send("\x07");
    const double abort = ms_between(t0, s.wait_for("[Aborted]", 300));
    return std::vector<double>{toend, keys[1], abort, s.peak_mb()};
  });
  std::printf("  one line of 400 MB, 10 columns: to its end (^E) %.1f ms; a key typed near the end\n"
              "    %.1f ms (the median of 3); ^G 20 ms after a key, to \"[Aborted]\" %.1f ms; peak memory %.1f MB\n",
              r[0], r[1], r[2], r[3]);
  unlink((dir + "/long.txt").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    bin = argv[1];
  } else {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    std::string s(self);
    s = s.substr(0, s.rfind('/'));  // .../bench
    bin = s.substr(0, s.rfind('/')) + "/orvane";
  }
  if (char* real = realpath(bin.c_str(), nullptr)) {
    bin = real;
    std::free(real);
  }
  if (access(bin.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "pty_bench: no editor at %s\n", bin.c_str());
    return 1;
  }
  const long mb = argc > 2 ? std::atol(argv[2]) : 100;
  const char* tmp = std::getenv("TMPDIR");
  dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane_pty_XXXXXX";
  if (!mkdtemp(dir.data())) return 1;
  // The file benchmark's file, and a last line that the search looks for.
  long lines = makefile(dir + "/big.txt", mb * 1000 * 1000);
  if (FILE* fp = std::fopen((dir + "/big.txt").c_str(), "a")) {
    std::fprintf(fp, "%s %s\n", NEEDLE, AFTER);
    std::fclose(fp);
    ++lines;
  }
  struct stat st {};
  stat((dir + "/big.txt").c_str(), &st);
  std::printf("%s, 80x24 pty, TERM=xterm-256color; file: %.1f MB, %ld lines\n", bin.c_str(),
              static_cast<double>(st.st_size) / 1e6, lines);
  std::fflush(stdout);
  std::system(("cat '" + dir + "/big.txt' >/dev/null").c_str());  // into the page cache

  // Open the large file; then search for the needle on its last line.
  const auto big = runs([] {
    const auto t0 = Clock::now();
    Session s("big.txt");
    const auto t1 = s.wait_for(shown("big.txt"));
    const double peak = s.peak_mb();
    const auto t2 = Clock::now();
    s.send(std::string("\x13") + NEEDLE + "\x1b");
    const auto t3 = s.wait_for(AFTER);
    return std::vector<double>{ms_between(t0, t1), peak, ms_between(t2, t3)};
  });
  std::printf("  open the %ld MB file, start to first screen:  %8.1f ms\n", mb, big[0]);
  std::printf("  peak memory with the file open:               %8.1f MB\n", big[1]);
  std::printf("  search (^S) for the last line, key to line shown:  %8.1f ms\n", big[2]);
  std::fflush(stdout);

  // The same file as C source, with its colours and without: open, then
  // M-> to its last line shown.
  if (link((dir + "/big.txt").c_str(), (dir + "/big.c").c_str()) != 0) std::exit(1);
  std::vector<double> asc[2];
  for (bool colour : {true, false}) {
    asc[colour] = runs([colour] {
      const auto t0 = Clock::now();
      Session s("big.c", true, 80, colour);
      const auto t1 = s.wait_for(shown("big.c"));
      const auto t2 = Clock::now();
      s.send("\x1b>");
      // The number before it is coloured: its escapes come between.
      const auto t3 = s.wait_for(std::string(AFTER).substr(4));
      return std::vector<double>{ms_between(t0, t1), ms_between(t2, t3)};
    });
  }
  std::printf("  the same file as C source, start to first screen: %8.1f ms (colours off: %.1f ms, %.2fx)\n",
              asc[1][0], asc[0][0], asc[1][0] / asc[0][0]);
  std::printf("    M-> to its last line shown:                   %8.1f ms (colours off: %.1f ms)\n", asc[1][1],
              asc[0][1]);
  unlink((dir + "/big.c").c_str());
  std::fflush(stdout);

  // Page down (^V) over the page file as C source, each page waited for:
  // the mode line shows the point's line ($posflag), so each page ends
  // with the mode line's end of reverse video and the cursor sent home.
  // Key to page shown, and the bytes of a page.
  if (FILE* fp = std::fopen((dir + "/page.c").c_str(), "w")) {
    for (int i = 0; i < 10000; ++i) std::fprintf(fp, "%s\n", pageline(i).c_str());
    std::fclose(fp);
  }
  std::vector<double> paged[2];
  for (bool colour : {true, false}) {
    paged[colour] = runs([colour] {
      Session s("page.c", true, 80, colour, {"-i$posflag", "TRUE"});
      s.wait_for(shown("page.c"));
      s.wait_for("\x1b[27m\x1b[1;1H");
      constexpr int pages = 100;
      const std::size_t before = s.out.size();
      const auto t0 = Clock::now();
      for (int p = 1; p <= pages; ++p) {
        s.send("\x16");
        s.wait_for("\x1b[27m\x1b[1;1H");
      }
      const double ms = ms_between(t0, Clock::now());
      return std::vector<double>{ms / pages, static_cast<double>(s.out.size() - before) / pages};
    });
  }
  std::printf("  page down (^V) over the 10000-line page file as C source, key to page shown:\n"
              "    %.3f ms, %.0f bytes a page (colours off: %.3f ms, %.0f bytes; %.2fx the time, %.2fx the bytes)\n",
              paged[1][0], paged[1][1], paged[0][0], paged[0][1], paged[1][0] / paged[0][0],
              paged[1][1] / paged[0][1]);
  unlink((dir + "/page.c").c_str());
  std::fflush(stdout);

  const auto empty = runs([] {
    Session s("empty.txt");
    s.wait_for(shown("empty.txt"));
    return std::vector<double>{s.peak_mb()};
  });
  std::printf("  start-up on an empty file, peak memory:       %8.2f MB\n", empty[0]);
  std::fflush(stdout);

  if (FILE* fp = std::fopen((dir + "/nostate").c_str(), "w")) std::fclose(fp);
  for (bool journal : {true, false}) {
    const auto rep = runs([journal] { return replaceall(journal); });
    std::printf("  replace %.0f matches, save, quit (M-Z), journal %s: %8.1f ms; peak memory %.1f MB\n",
                rep[2], journal ? "on " : "off", rep[0], rep[1]);
    std::fflush(stdout);
  }
  unlink((dir + "/rep.txt").c_str());

  gigabyte(mb);
  longline();
  std::fflush(stdout);

  // Type 20 000 characters, a line break after every 59, the last one '@';
  // with the change journal on and off.
  auto typerun = [](bool journal) {
    return runs([journal] {
      unlink((dir + "/typed.txt").c_str());
      Session s("typed.txt", journal);
      s.wait_for(shown("typed.txt"));
      std::string keys;
      for (int i = 1; i < 20000; ++i) keys += i % 60 == 0 ? '\r' : static_cast<char>('a' + i % 26);
      keys += '@';
      const auto t0 = Clock::now();
      s.send(keys);
      return std::vector<double>{ms_between(t0, s.wait_for("@"))};
    });
  };
  const auto typing = typerun(true);
  const auto plain = typerun(false);
  std::printf("  type 20000 characters, first key to last echo: %8.1f ms (journal off: %.1f ms, %.2fx)\n",
              typing[0], plain[0], typing[0] / plain[0]);
  std::fflush(stdout);

  // The same into a C buffer: C text, a line break after every line,
  // with the colours and without; the time and the bytes the editor sent.
  auto ctyperun = [](bool colour) {
    return runs([colour] {
      unlink((dir + "/typed.c").c_str());
      Session s("typed.c", true, 80, colour);
      s.wait_for(shown("typed.c"));
      static const char* const ctext[] = {"int count = 0; /* how many */", "if (n < 42) return \"none\";",
                                          "// a comment", "while (next) count += 1;"};
      std::string keys;
      for (int i = 0; keys.size() < 19999; ++i) keys += std::string(ctext[i % 4]) + '\r';
      keys.resize(19999);
      keys += '@';
      const std::size_t before = s.out.size();
      const auto t0 = Clock::now();
      s.send(keys);
      const double ms = ms_between(t0, s.wait_for("@"));
      return std::vector<double>{ms, static_cast<double>(s.out.size() - before)};
    });
  };
  const auto ctyped = ctyperun(true);
  const auto cplain = ctyperun(false);
  std::printf("  type 20000 characters of C, first key to last echo: %8.1f ms, %.0f bytes sent\n"
              "    (colours off: %.1f ms, %.0f bytes; %.2fx the time, %.2fx the bytes)\n",
              ctyped[0], ctyped[1], cplain[0], cplain[1], ctyped[0] / cplain[0], ctyped[1] / cplain[1]);
  std::fflush(stdout);

  // A two-key keyboard macro replayed a million times, then '@' typed.
  const auto macro = runs([] {
    unlink((dir + "/macro.txt").c_str());
    Session s("macro.txt");
    s.wait_for(shown("macro.txt"));
    s.send("\x18(ab\x18)");
    s.wait_for("[End macro]");
    const auto t0 = Clock::now();
    s.send("\x15" "1000000\x18" "e@");
    return std::vector<double>{ms_between(t0, s.wait_for("@", 600))};
  });
  std::printf("  ^U 1000000 replays of a two-key macro, to the next key shown: %8.1f ms\n", macro[0]);

  // Reads that would never end: a FIFO whose writer gave two lines and
  // stays, and a link to /dev/zero. The abort key is sent once the read is
  // under way; the time is from it to the read's end shown.
  if (mkfifo((dir + "/fifo").c_str(), 0600) != 0 || symlink("/dev/zero", (dir + "/zero").c_str()) != 0)
    std::exit(1);
  auto abortrun = [](const char* file, bool feed) {
    return runs([file, feed] {
      Session s(file);
      s.wait_for("[Reading file]");
      int w = feed ? open((dir + "/" + file).c_str(), O_WRONLY | O_CLOEXEC) : -1;
      if (w >= 0 && write(w, "one\ntwo\n", 8) != 8) std::exit(1);
      const auto t0 = Clock::now();
      s.send("\x07");
      const auto t1 = s.wait_for("[Aborted, read");
      if (w >= 0) close(w);
      return std::vector<double>{ms_between(t0, t1), s.peak_mb()};
    });
  };
  const auto fifo = abortrun("fifo", true);
  const auto zero = abortrun("zero", false);
  std::printf("  ^G during an endless read, key to \"[Aborted\" shown: a FIFO left open %.1f ms,\n"
              "    /dev/zero %.1f ms (peak memory %.1f MB)\n",
              fifo[0], zero[0], zero[1]);
  std::fflush(stdout);

  const auto [worst, split] = splitkeys(2000);
  std::printf("  2000 keys written a byte at a time: %.1f%% split across reads, the last byte at\n"
              "    most %.3f ms after the ESC (a key's bytes may come 100 ms apart)\n",
              split, worst);
  std::fflush(stdout);

  // Keys on a slow link, and the ESC that ends a search prompt, in a small
  // file: a hundred lines, the needle on the 80th, off the first screen.
  if (FILE* fp = std::fopen((dir + "/small.txt").c_str(), "w")) {
    for (int i = 1; i <= 100; ++i) {
      if (i == 80) std::fprintf(fp, "%s %s\n", NEEDLE, AFTER);
      else std::fprintf(fp, "line %d\n", i);
    }
    std::fclose(fp);
  }
  // Down (ESC [ B) with its bytes 50 ms apart, then '@': from the last byte
  // to the '@' shown at the start of the second line.
  int typed = 0;
  const auto slow = runs([&typed] {
    Session s("small.txt");
    s.wait_for(shown("small.txt"));
    s.send_slowly("\033[B", 50);
    const auto t0 = Clock::now();
    s.send("@");
    Clock::time_point t1;
    if (!s.shows("@line 2", 2, t1)) {
      ++typed;
      return std::vector<double>{-1};
    }
    return std::vector<double>{ms_between(t0, t1)};
  });
  if (typed) std::printf("  Down with its bytes 50 ms apart: not one key (%d of the runs)\n", typed);
  else std::printf("  Down with its bytes 50 ms apart, last byte to its effect shown: %8.1f ms\n", slow[0]);

  // ^S and the needle, then ESC alone: from the ESC to the needle's line shown.
  const auto esc = runs([] {
    Session s("small.txt");
    s.wait_for(shown("small.txt"));
    s.send(std::string("\x13") + NEEDLE);
    s.wait_for(NEEDLE);
    const auto t0 = Clock::now();
    s.send("\x1b");
    return std::vector<double>{ms_between(t0, s.wait_for(AFTER))};
  });
  std::printf("  ESC ending a search prompt (^S), ESC to the line shown: %8.1f ms\n", esc[0]);

  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
