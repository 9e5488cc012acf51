// The system clipboard. A kill is built a piece at a time, so the kill
// ring only counts its changes; the whole current kill is sent once the
// editor is about to wait for a key. Only the terminal is told: nothing is
// read back from it.
#include "clip.h"

#include <algorithm>
#include <cstdlib>

#include "display.h"
#include "line.h"
#include "orvane.h"
#include "tcap.h"

int clipflag = FALSE;

namespace {

long sentgen = 0;  // killgen when the kill ring was last looked at

// Bytes of one screen passthrough piece.
constexpr std::size_t SCREENPIECE = 76;

}  // namespace

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (std::size_t j = 0; j < 3; ++j)
      v = v << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j) out += j <= n ? digits[(v >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

std::string osc52(std::string_view text, bool screen) {
  const std::string seq = "\033]52;c;" + base64(text) + "\a";
  if (!screen) return seq;
  std::string out;
  for (std::size_t i = 0; i < seq.size(); i += SCREENPIECE)
    out += "\033P" + seq.substr(i, SCREENPIECE) + "\033\\";
  return out;
}

void clipsync() {
  if (killgen == sentgen) return;
  sentgen = killgen;
  if (!clipflag || kcrypt[kill_index]) return;
  std::string text;
  bool large = false;
  kill_each([&](int c) {
    if (text.size() >= CLIPMAX) large = true;
    else text.push_back(static_cast<char>(c));  // line ends come as line feeds already
  });
  if (large) {
    mlwrite("[Kill too large for the clipboard]");
    return;
  }
  const char* sty = std::getenv("STY");
  tcapsend(osc52(text, sty && *sty));
}
