// Bracketed paste. The terminal driver gathers a paste whole and hands on
// PASTEKEY; the text waits here for whoever reads that key. A keyboard
// macro records the key like any other, and keeps the text beside its
// items, so that playing it inserts the same text again in one piece.
#include "paste.h"

#include <new>
#include <vector>

#include "display.h"
#include "line.h"
#include "main.h"

std::string pastetext;

namespace {

// The texts of the pastes in the macro's items, in order.
std::vector<std::string> kbdpastes;

// Pastes among the macro's items before p, counted by reading the items
// as the key reader does, extended forms whole.
std::size_t pastesbefore(const int16_t* p) {
  std::size_t k = 0;
  for (const int16_t* q = kbdm; q < p;) {
    if (*q++ != 0) continue;
    if (q >= p) break;
    const int upper = *q++ & 0xff;
    if (upper & (KF_MOUSE >> 8)) q += 2;
    if (q >= p) break;
    const int low = *q++ & 0xff;
    if ((upper << 8 | low) == PASTEKEY) ++k;
  }
  return k;
}

// Line breaks as the editor's text takes them: CR.
std::string breaks(std::string s) {
  std::size_t to = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      s[to++] = '\r';
    } else {
      s[to++] = s[i];
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
  }
  s.resize(to);
  return s;
}

}  // namespace

std::string takepaste() {
  // A copy that does not fit in memory is lost, never the editor.
  if (kbdmode == PLAY) {
    const std::size_t k = pastesbefore(kbdptr);
    try {
      return k > 0 && k <= kbdpastes.size() ? kbdpastes[k - 1] : std::string();
    } catch (const std::bad_alloc&) {
      mlwrite("%%Out of memory");
      return std::string();
    }
  }
  std::string text = breaks(std::move(pastetext));
  pastetext.clear();
  if (kbdmode == RECORD) {
    // Entries past this paste's place belong to an earlier recording.
    const std::size_t k = pastesbefore(kbdptr);
    try {
      if (k > 0) {
        kbdpastes.resize(k - 1);
        kbdpastes.push_back(text);
      }
    } catch (const std::bad_alloc&) {
      mlwrite("%%Out of memory");
    }
  }
  return text;
}

int inspaste() {
  const std::string text = takepaste();
  if (noedit()) return FALSE;
  return linstext(text);
}
