// A pseudo-terminal standing in for the user's terminal in the driver
// tests: opened at a size, and what the driver sent read back from its
// other side.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

// Open a pair whose line says it is rows x cols: false when the system
// gives none.
inline bool pty_open(int* master, int* slave, int rows, int cols) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  return openpty(master, slave, nullptr, nullptr, &ws) == 0;
}

// What reached the master side within `ms` milliseconds of quiet.
inline std::string pty_drain(int master, int ms = 50) {
  std::string s;
  struct pollfd p = {master, POLLIN, 0};
  char buf[4096];
  while (poll(&p, 1, ms) > 0) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}
