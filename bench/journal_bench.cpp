// The cost of the journal of unsaved changes: typing 20 000 characters into
// a file's buffer with the journal on and off, as keys that come faster
// than the editor waits for them and as keys typed one at a time with the
// screen drawn between them; the bytes written to the journal; and the time
// to replay it; and the journal's size after a 10 MB buffer is killed and
// the kill undone, three times.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "basic.h"
#include "bench.h"
#include "buffer.h"
#include "file.h"
#include "journal.h"
#include "line.h"
#include "main.h"
#include "region.h"
#include "undo.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string file;  // the file typed into

// The file read afresh into the current buffer: no changes, no journal.
void fresh() {
  curbp->flags &= ~BF_CHANGED;
  readin(file.c_str(), FALSE);
}

enum class Pace { FAST, IDLE };

// Type the text key by key as the command loop does: the command, the
// redisplay, the wait for the next key. FAST: keys wait behind keys, so
// nothing is drawn and the journal is written on its timer; IDLE: the
// screen is drawn and the editor waits for each key, writing the journal
// each time.
double typing_time(const std::string& text, bool journal, Pace pace) {
  fresh();
  undo_sink = nullptr;
  if (journal) journal_start();
  fake::set_typahead(pace == Pace::FAST ? 1 : 0);
  auto t0 = std::chrono::steady_clock::now();
  for (unsigned char c : text) {
    execute(c == '\r' ? (KF_CONTROL | 'M') : c, FALSE, 1);
    update(FALSE);  // which draws nothing while keys wait
    journal_wait();
  }
  const double t = seconds_since(t0);
  fake::set_typahead(0);
  journal_wait();
  return t;
}

std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
      s.append(buf, n);
    std::fclose(fp);
  }
  return s;
}

long long size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// One command as the loop runs it: its undo step, the command, the wait.
void command(int (*fn)(int, int)) {
  undo_boundary(-1);
  fn(FALSE, 1);
  journal_wait();
}

// A 10 MB file read, then killed whole and the kill undone, three times:
// the journal's size after each round, and the largest it was after any
// command.
void killrounds(const std::string& dir) {
  const std::string big = dir + "/big.txt";
  const long long text = makefile(big, 10L << 20) ? size_of(big) : 0;
  undo_sink = nullptr;
  curbp->flags &= ~BF_CHANGED;
  readin(big.c_str(), FALSE);
  journal_start();
  const std::string jpath = journal_dir() + "/" + journal_name(big.c_str());
  long long largest = 0;
  std::printf("killing a %.1f MB buffer and undoing, three times: the journal", text / 1048576.0);
  for (int round = 0; round < 3; ++round) {
    command(gotobob);
    command(setmark);
    command(gotoeob);
    command(killregion);
    largest = std::max(largest, size_of(jpath));
    command(undo);
    largest = std::max(largest, size_of(jpath));
    std::printf("%s %.1f MB", round ? "," : "", size_of(jpath) / 1048576.0);
  }
  std::printf(" (at most %.1f MB)\n", largest / 1048576.0);
  curbp->flags &= ~BF_CHANGED;
  journal_end();
}

}  // namespace

int main() {
  bench_start();
  char tmpl[] = "/tmp/orvane_journal_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  file = dir + "/typed.txt";
  if (FILE* fp = std::fopen(file.c_str(), "w")) {
    std::fputs("a file to type into\n", fp);
    std::fclose(fp);
  }

  const std::string text = prose(20000);
  for (Pace pace : {Pace::FAST, Pace::IDLE}) {
    // Runs alternate, the best of each kept: the machine's noise falls on both.
    double off = 1e9, on = 1e9;
    long long bytes = 0;
    for (int run = 0; run < (pace == Pace::FAST ? 101 : 31); ++run) {
      off = std::min(off, typing_time(text, false, pace));
      const long long before = journal_written;
      on = std::min(on, typing_time(text, true, pace));
      bytes = journal_written - before;
    }
    std::printf(
        "typing 20 000 characters, %s: %.2f ms with the journal, %.2f ms without (%.2fx);"
        " %lld bytes written to the journal (%.1f per character)\n",
        pace == Pace::FAST ? "keys waiting behind keys" : "a key at a time, drawn   ", on * 1e3,
        off * 1e3, on / off, bytes, static_cast<double>(bytes) / 20000.0);
  }

  // Replaying the last journal onto the file as it was read.
  const std::string typed = [] {
    std::string s;
    for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp))
      s.append(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp))) +=
          '\n';
    return s;
  }();
  const std::string journal = slurp(journal_dir() + "/" + journal_name(file.c_str()));
  undo_sink = nullptr;
  fresh();
  auto t0 = std::chrono::steady_clock::now();
  JournalScan s = journal_scan(journal);
  bool ok = s.headed && !s.bad;
  for (const JournalEntry& e : s.entries)
    if (e.type == JR_CHANGE)
      ok &= undo_apply(e.change, reinterpret_cast<const unsigned char*>(e.text.data()), FALSE) ==
            TRUE;
  const double tr = seconds_since(t0);
  std::string after;
  for (Line* lp = lforw(curbp->header); lp != curbp->header; lp = lforw(lp))
    after.append(reinterpret_cast<const char*>(ltext(lp)), static_cast<std::size_t>(llength(lp))) +=
        '\n';
  std::printf("replaying that journal (%zu records): %.2f ms (%s)\n", s.entries.size(), tr * 1e3,
              ok && after == typed ? "text as typed" : "TEXT DIFFERS");

  curbp->flags &= ~BF_CHANGED;
  journal_end();
  killrounds(dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok && after == typed ? 0 : 1;
}
