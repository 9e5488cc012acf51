// Key decoding: bytes as a terminal sends them go through the driver's
// matcher of function keys and pastes and through the key reader; keys
// come out. Optionally the keys are recorded as a keyboard macro and
// played back, which must give the same keys and pastes again.
//
// Input: a flags byte (1: record and play back; the next two bits: how many
// function-key strings follow, each a table index and a piece of up to 80
// bytes, NULs left out), then the bytes the terminal sends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz.h"
#include "input.h"
#include "main.h"
#include "paste.h"
#include "tcap.h"

namespace {

int inr = -1;           // the driver reads this end
int inw = -1;           // the target writes the terminal's bytes here
std::size_t room = 0;   // bytes the pipe holds
bool dry = false;       // the key reader asked for a byte when none was left
int (*driverread)() = nullptr;

// The terminal's bytes are followed by these. A sequence that gives no key
// (a stray paste end) makes the driver read on for the next key, and that
// read would wait for ever on an empty pipe; this is what it finds instead.
// They are keys of their own, carriage returns, when nothing takes them.
const std::string tail(8, '\r');

// The driver's read, except that where it would wait for the terminal it
// gives a carriage return and says so: the input has run out.
int readkey() {
  if (!tcaptypahead()) {
    dry = true;
    return '\r';
  }
  return driverread();
}

void start() {
  if (inr >= 0) return;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  inr = fds[0];
  inw = fds[1];
  fcntl(inw, F_SETPIPE_SZ, 1 << 20);
  int got = fcntl(inw, F_GETPIPE_SZ);
  room = got > 0 ? static_cast<std::size_t>(got) : 4096;
  int out = open("/dev/null", O_WRONLY);
  if (out < 0) std::abort();
  tcapio(inr, out);
  driverread = term.read_char;
  term.read_char = readkey;
  // Everything the terminal sends is in the pipe before the first read:
  // waiting for more would only wait.
  escwait = 0;
  pastewait = 0;
}

struct Key {
  int code;
  std::string paste;  // the text of a paste key
  bool operator==(const Key&) const = default;
};

// Keys until the input runs out; the key that ran it out is not one.
std::vector<Key> decode(const std::string& stream, std::size_t* recorded) {
  std::vector<Key> keys;
  while (!dry && tcaptypahead()) {
    int c = getkey();
    if (dry) break;
    fuzz::expect(c >= 0 && c <= 0xffff, "a key code beyond 16 bits");
    Key k{c, {}};
    if (c == PASTEKEY) {
      const std::string raw = pastetext;
      fuzz::expect(stream.find("\033[200~" + raw) != std::string::npos,
                   "a paste's text is not what followed its start marker");
      fuzz::expect(raw.find("\033[201~") == std::string::npos, "a paste runs past its end marker");
      k.paste = takepaste();
    }
    keys.push_back(k);
    if (recorded && kbdmode == RECORD) *recorded = static_cast<std::size_t>(kbdptr - kbdm);
  }
  return keys;
}

// Items held above the driver (a pushed-back key) come back before it is
// read again; a few reads take every one.
void drain() {
  for (int i = 0; i < 8; ++i) {
    dry = false;
    (void)getkey();
  }
  dry = false;
  cpending = FALSE;
  (void)takepaste();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  start();
  fuzz::Bytes in{data, size};
  const int flags = in.byte();
  const bool macro = flags & 1;
  for (KeyCapability& k : ttable) k.seq.clear();
  for (int i = (flags >> 1) & 3; i > 0; --i) {
    const int at = in.byte() % NTTABLE;
    // A description's strings cannot hold a NUL.
    std::string seq = in.piece(80);
    std::erase(seq, '\0');
    ttable[at].seq = seq;
  }
  std::string stream = in.rest();
  if (stream.size() > room - tail.size()) stream.resize(room - tail.size());
  stream += tail;
  if (!stream.empty() && write(inw, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()))
    std::abort();

  std::size_t recorded = 0;
  if (macro) {
    kbdptr = kbdend = kbdm;
    kbdmode = RECORD;
  }
  dry = false;
  const std::vector<Key> keys = decode(stream, macro ? &recorded : nullptr);
  fuzz::expect(keys.size() <= stream.size(), "more keys than bytes");
  fuzz::expect(!tcaptypahead(), "input left over after the last key");

  // Without ESC every byte is one key, with the control mapping; the tail
  // included.
  if (stream.find('\033') == std::string::npos) {
    fuzz::expect(keys.size() == stream.size(), "bytes without ESC did not each give one key");
    for (std::size_t i = 0; i < keys.size(); ++i)
      fuzz::expect(keys[i].code == ctoec(static_cast<unsigned char>(stream[i])),
                   "a plain byte gave the wrong key");
  }
  if (macro) kbdmode = STOP;
  drain();

  if (macro) {
    // Play back the complete keys the recording holds.
    kbdmode = PLAY;
    kbdptr = kbdm;
    kbdend = kbdm + recorded;
    kbdrep = 1;
    std::vector<Key> again;
    while (kbdptr < kbdend) {
      Key k{getkey(), {}};
      if (k.code == PASTEKEY) k.paste = takepaste();
      again.push_back(k);
    }
    fuzz::expect(!dry, "playback read the terminal");
    fuzz::expect(again.size() <= keys.size(), "playback gave more keys than were recorded");
    for (std::size_t i = 0; i < again.size(); ++i)
      fuzz::expect(again[i] == keys[i], "playback gave another key or paste than was recorded");
    kbdmode = STOP;
    kbdptr = kbdend = kbdm;
    drain();
  }
  return 0;
}
