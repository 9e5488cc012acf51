// The system clipboard: each kill and copy handed to the terminal with the
// clipboard sequence (OSC 52), when $clipboard asks for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

extern int clipflag;  // $clipboard: kills go to the terminal's clipboard too

// The largest kill the clipboard is given, in bytes of text.
constexpr std::size_t CLIPMAX = 1 << 20;

// The bytes that put text on the clipboard: ESC ] 52 ; c ; base64 BEL;
// for screen, in pieces each wrapped in its passthrough (ESC P ... ESC \),
// since screen passes on only short strings.
std::string osc52(std::string_view text, bool screen);
std::string base64(std::string_view bytes);

// Before the editor waits for a key: when a kill or copy has changed the
// current kill since the last call and $clipboard is TRUE, send it, its
// line ends as line feeds. A kill with text from a CRYPT buffer is never
// sent; one over CLIPMAX shows "[Kill too large for the clipboard]".
void clipsync();
