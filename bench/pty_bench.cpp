// The editor as a user meets it: the release binary started in an 80x24
// pseudo-terminal (TERM=xterm-256color), keys written to it and its output
// read until the expected text shows. Times are wall clock from the first
// key (or from the start) to that text; memory is the process's peak
// resident size. Medians of five runs (one run when a run takes over 5 s).
// Usage: pty_bench [path-to-orvane] [megabytes]; by default the orvane
// beside this benchmark's directory and the 100 MB file.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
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
  // directory is a plain file, which it refuses).
  explicit Session(const std::string& file, bool journal = true) {
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = 80;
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
      execl(bin.c_str(), "orvane", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  // Killed: its file lock and its change journal stay behind and are
  // removed here, so that the next run is not asked about them.
  ~Session() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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

  // Read until `text` appears in the output after what was already seen;
  // the time it did, or a failure after `limit` seconds.
  Clock::time_point wait_for(const std::string& text, double limit = 30) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
      const std::size_t from = seen > text.size() ? seen - text.size() : 0;
      std::size_t at = out.find(text, from);
      if (at != std::string::npos) {
        const auto t = Clock::now();
        seen = at + text.size();
        return t;
      }
      seen = out.size();
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "pty_bench: \"%s\" never showed; the output ends:\n", text.c_str());
        dump();
        std::exit(1);
      }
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
template <typename Fn>
std::vector<double> runs(Fn fn) {
  std::vector<std::vector<double>> all;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    all.push_back(fn());
    if (ms_between(t0, Clock::now()) > 5000) break;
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

  // Type 20 000 characters, a line break after every 59, the last one '@';
  // with the change journal on and off.
  if (FILE* fp = std::fopen((dir + "/nostate").c_str(), "w")) std::fclose(fp);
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
  mkfifo((dir + "/fifo").c_str(), 0600);
  symlink("/dev/zero", (dir + "/zero").c_str());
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
              "    most %.3f ms after the ESC (the wait after ESC: ESCDELAY, by default 5 ms)\n",
              split, worst);

  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
