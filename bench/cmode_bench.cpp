// Fence search over a long buffer, and a large paste from the terminal to
// the buffer: prints the time each takes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench.h"
#include "cmode.h"
#include "line.h"
#include "main.h"
#include "paste.h"
#include "tcap.h"

namespace {

// Ten megabytes of C-like lines, line breaks as a terminal pastes them.
std::string pasted() {
  std::string s;
  for (int i = 0; s.size() < (10u << 20); ++i)
    s += "    if (x[" + std::to_string(i) + "] > 0) { y(); }\r";
  return s;
}

}  // namespace

int main() {
  const auto driverread = term.read_char;  // the capability driver's, before the fake's
  bench_start();

  std::string lines = "(";
  for (int i = 0; i < 2'000'000; ++i) lines += "\n  x[i] = {a, b};";
  settext(lines + "\n)");
  timed("goto-matching-fence across 2M lines", [] { return getfence(FALSE, 1); });
  timed("goto-matching-fence back across 2M lines", [] { return getfence(FALSE, 1); });
  settext(lines);
  timed("unmatched fence, 2M lines", [] { return getfence(FALSE, 1); });
  curwp->dotline = lback(curbp->header);
  curwp->dotoff = 0;
  curbp->modes |= MD_CMODE;
  timed("'}' on a line below 2M unbalanced lines", [] { return insbrace(1, '}'); });

  // The driver reads a paste from a pipe as it would from the terminal.
  const std::string text = pasted();
  int fds[2];
  if (pipe(fds) != 0) return 1;
  tcapio(fds[0], 1);
  if (!tcapload("vt100")) return 1;
  std::thread writer([&] {
    const std::string all = "\033[200~" + text + "\033[201~";
    for (std::size_t off = 0; off < all.size();) {
      ssize_t w = write(fds[1], all.data() + off, all.size() - off);
      if (w <= 0) break;
      off += static_cast<std::size_t>(w);
    }
  });
  timed("10 MB paste through the driver", [&] { return driverread(); });
  writer.join();
  driverread();
  driverread();

  settext("");
  timed("insert the 10 MB paste into an empty buffer", [] { return inspaste(); });
  settext("before after");
  curwp->dotoff = 7;
  pastetext = text;
  timed("insert the 10 MB paste inside a line", [] { return inspaste(); });
  vttidy();
  return 0;
}
