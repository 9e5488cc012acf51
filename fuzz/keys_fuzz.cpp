// Key decoding: bytes as a terminal sends them go through the driver's
// matcher of function keys, mouse reports and pastes and through the key
// reader; keys come out. The terminal is one whose description gives key
// strings, paste mode and mouse reports.
//
// Two ways to make the bytes. Raw: the input's bytes as they are, where
// every byte that is not part of a sequence is one key (a character in
// UTF-8 mode). Built: the input picks well-formed pieces (plain bytes,
// function keys, mouse reports of both forms, pastes, characters), and the
// keys must be exactly those the pieces stand for. Either way the keys can
// be recorded as a keyboard macro and played back, which must give the
// same keys and pastes again.
//
// Input: a flags byte (1: record and play back; 2: built; 4: UTF-8 mode;
// 8: drags wanted; the next two bits: how many function-key strings of the
// raw way follow, each a table index and a piece of up to 80 bytes, NULs
// left out), then the bytes, or the pieces' choices.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "char.h"
#include "display.h"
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
// (a dropped mouse report, a stray paste end) makes the driver read on for
// the next key, and that read would wait for ever on an empty pipe; this
// is what it finds instead. They are keys of their own, carriage returns,
// when nothing takes them.
const std::string tail(8, '\r');

// The terminal: key strings of its own besides the usual ones, paste mode,
// mouse reports.
constexpr const char* description = R"(
orvfuzz|terminal of the key fuzz target,
	lines#24, cols#80, clear=\E[H\E[J, cup=\E[%i%p1%d;%p2%dH, cuu1=\E[A,
	kf1=\E[[A, kf2=\E[[B, kf9=\E[99;1~, cbt=\E[Z, kbs=^H, kil1=\E[L,
	BE=\E[?2004h, BD=\E[?2004l, PS=\E[200~, PE=\E[201~, kmous=\E[M,
)";

std::vector<KeyCapability> loaded;  // the table as the description gave it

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
  // The description, compiled where only this process looks.
  char dir[] = "/tmp/orvane-keys-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string src = std::string(dir) + "/orvfuzz.ti";
  std::ofstream(src) << description;
  const std::string cmd = "tic -x -o " + std::string(dir) + " " + src + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) fuzz::fail("tic could not compile the terminal description");
  setenv("TERMINFO", dir, 1);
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
  if (!tcapload("orvfuzz")) fuzz::fail("the terminal description does not load");
  std::filesystem::remove_all(dir);
  loaded.assign(std::begin(ttable), std::end(ttable));
  driverread = term.read_char;
  term.read_char = readkey;
  // Everything the terminal sends is in the pipe before the first read:
  // waiting for more would only wait.
  escwait = 0;
  seqwait = 0;
  pastewait = 0;
}

struct Key {
  int code;
  std::string text;  // the bytes of a character key, the text of a paste
  int x = -1, y = -1;  // a mouse key's position
  bool operator==(const Key&) const = default;
};

// The bytes a key stands for: a character's, or the one byte of a plain key.
std::string charbytes(int c, const KeyText& typed) {
  char buf[8];
  const int n = keybytes(c, typed, buf);
  if (n > 1) return std::string(buf, static_cast<std::size_t>(n));
  return std::string(1, static_cast<char>(ectoc(c)));
}

// Keys until the input runs out; the key that ran it out is not one.
std::vector<Key> decode(const std::string& stream, std::size_t* recorded) {
  std::vector<Key> keys;
  while (!dry && tcaptypahead()) {
    KeyText typed;
    const int c = getkey(&typed);
    if (dry) break;
    fuzz::expect(c >= 0 && c <= 0xffff, "a key code beyond 16 bits");
    Key k{c, {}};
    if (c == PASTEKEY) {
      const std::string raw = pastetext;
      fuzz::expect(stream.find("\033[200~" + raw) != std::string::npos,
                   "a paste's text is not what followed its start marker");
      fuzz::expect(raw.find("\033[201~") == std::string::npos, "a paste runs past its end marker");
      k.text = takepaste();
    } else if (c & KF_MOUSE) {
      k.x = xpos;
      k.y = ypos;
    } else if (!(c & ~0xff & ~KF_CONTROL)) {
      k.text = charbytes(c, typed);
    }
    keys.push_back(k);
    if (recorded && kbdmode == RECORD) *recorded = static_cast<std::size_t>(kbdptr - kbdm);
  }
  return keys;
}

// Items held above the driver (a pushed-back key, the rest of a character
// that was not one) come back before it is read again; a few reads take
// every one.
void drain() {
  for (int i = 0; i < 8; ++i) {
    dry = false;
    (void)getkey();
  }
  dry = false;
  cpending = FALSE;
  (void)takepaste();
}

// ---------------------------------------------------------------- built

// A valid UTF-8 sequence or a plain byte at s[i], as one key expects it.
Key charkey(const std::string& s, std::size_t i, int* len) {
  decodech(reinterpret_cast<const unsigned char*>(s.data()) + i, static_cast<int>(s.size() - i), len);
  const auto b = static_cast<unsigned char>(s[i]);
  return {ctoec(b), s.substr(i, static_cast<std::size_t>(*len))};
}

// The key of a mouse report, by the rules the driver documents; -1 for a
// report that stands for nothing.
int mousekeycode(int b, bool up, bool drags) {
  const int button = b & 3;
  int code;
  if (b & 128) return -1;
  if (b & 64) {
    if (up || button > 1) return -1;
    code = button == 0 ? 'g' : 'i';
  } else if (b & 32) {
    if (button == 3 || !drags) return -1;
    code = 'm';
  } else {
    if (button == 3) return -1;
    code = "ace"[button] + (up ? 1 : 0);
  }
  if (b & 4) code |= KF_SHIFT;
  if (b & 8) code |= KF_ALT;
  if (b & 16) code |= KF_CONTROL;
  return code | KF_MOUSE;
}

struct Piece {
  const char* seq;
  int code;
};
// Strings of the description and of the usual forms every terminal sends.
constexpr Piece fkeys[] = {
    {"\033[[A", KF_FUNCTION | '1'}, {"\033[[B", KF_FUNCTION | '2'}, {"\033[99;1~", KF_FUNCTION | '9'},
    {"\033[Z", KF_SHIFT | KF_CONTROL | 'i'}, {"\033[L", KF_CONTROL | 'O'}, {"\033[A", KF_FUNCTION | 'P'},
    {"\033[B", KF_FUNCTION | 'N'}, {"\033OC", KF_FUNCTION | 'F'}, {"\033[D", KF_FUNCTION | 'B'},
    {"\033[H", KF_FUNCTION | '<'}, {"\033[5~", KF_FUNCTION | 'Z'}, {"\033[3~", KF_FUNCTION | 'D'},
    {"\033OP", KF_FUNCTION | '1'}, {"\033[21~", KF_FUNCTION | '0'},
    // The modifier forms, the keypad, F11-F20 and what stands for no key.
    {"\033[1;5C", KF_FUNCTION | KF_CONTROL | 'F'}, {"\033[3;3~", KF_META | KF_FUNCTION | 'D'},
    {"\033O2Q", KF_SHIFT | KF_FUNCTION | '2'}, {"\033[24~", KF_FUNCTION | '='},
    {"\033[25~", KF_SHIFT | KF_FUNCTION | '1'}, {"\033Oq", '1'}, {"\033OM", KF_CONTROL | 'M'},
    {"\033[99x", UNKNOWNKEY}, {"\033[?1;2c", UNKNOWNKEY},
};

// The bytes of the pieces the input picks, and the keys they stand for.
void build(fuzz::Bytes& in, bool drags, std::string& bytes, std::vector<Key>& want) {
  // An old-form release lets go of the button last pressed, which the
  // driver remembers from input to input: a press of button 1 first.
  int x10held = 0;
  bytes += "\033[M !!";
  want.push_back({KF_MOUSE | 'a', {}, 0, 0});
  while (in.n > 0 && bytes.size() < 60000) {
    const int pick = in.byte();
    switch (pick % 8) {
      case 0:
      case 1: {
        // A byte that is a key by itself; a NUL included.
        int b = in.byte() & 0x7f;
        if (b == 27) b = 'x';
        bytes.push_back(static_cast<char>(b));
        want.push_back({ctoec(b), std::string(1, static_cast<char>(b))});
        break;
      }
      case 2: {
        const Piece& p = fkeys[static_cast<std::size_t>(in.byte()) % std::size(fkeys)];
        bytes += p.seq;
        // A control key comes out of the driver as its byte, a keypad
        // character as itself.
        std::string text;
        if ((p.code & ~0xff) == KF_CONTROL) text = std::string(1, static_cast<char>((p.code & 0xff) ^ 0x40));
        else if (p.code < 0x100) text = std::string(1, static_cast<char>(p.code));
        want.push_back({p.code, text});
        break;
      }
      case 3: {
        // A mouse report of the form without limits.
        const int b = in.byte();
        const bool up = b & 1;
        const int button = in.byte();
        const int x = (in.byte() << 8 | in.byte()) % 40000;
        const int y = in.byte() + 1;
        bytes += "\033[<" + std::to_string(button) + ";" + std::to_string(x) + ";" + std::to_string(y) +
                 (up ? "m" : "M");
        const int code = mousekeycode(button, up, drags);
        if (code >= 0 && x >= 1) want.push_back({code, {}, std::min(x, 32767) - 1, y - 1});
        break;
      }
      case 4: {
        // A mouse report of the old form: button, column and row, each a
        // byte offset by 32; column or row 224 wraps round to a NUL, and
        // such a report stands for nothing.
        int b = in.byte() & 0x7f;
        const int x = in.byte() % 224 + 1;
        const int y = in.byte() % 224 + 1;
        bytes += "\033[M";
        bytes.push_back(static_cast<char>(b + 32));
        bytes.push_back(static_cast<char>((x + 32) & 0xff));
        bytes.push_back(static_cast<char>((y + 32) & 0xff));
        bool up = false;
        if (!(b & 96)) {
          if ((b & 3) == 3) {
            b = (b & ~3) | x10held;
            up = true;
          } else {
            x10held = b & 3;
          }
        }
        const int code = mousekeycode(b, up, drags);
        if (code >= 0 && x < 224 && y < 224) want.push_back({code, {}, x - 1, y - 1});
        break;
      }
      case 5: {
        // A paste; its text holds no ESC, and its line breaks become CRs.
        std::string text = in.piece(40);
        std::erase(text, '\033');
        bytes += "\033[200~" + text + "\033[201~";
        std::string cr;
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
          cr.push_back(text[i] == '\n' ? '\r' : text[i]);
        }
        want.push_back({PASTEKEY, cr});
        break;
      }
      case 6: {
        // ESC and a letter: the META prefix, then the letter.
        const char c = static_cast<char>('a' + in.byte() % 26);
        bytes += std::string("\033") + c;
        want.push_back({ctoec(27), std::string(1, '\033')});
        want.push_back({c, std::string(1, c)});
        break;
      }
      case 7: {
        // A character: in UTF-8 mode its bytes make one key.
        const int cp = 0x80 + (in.byte() << 8 | in.byte()) % 0x10000;
        if (cp >= 0xD800 && cp <= 0xDFFF) break;
        char enc[4];
        const int n = utf8mode ? encodech(cp, enc) : 1;
        if (!utf8mode) enc[0] = static_cast<char>(cp & 0xff);
        const std::string s(enc, static_cast<std::size_t>(n));
        int len;
        bytes += s;
        want.push_back(charkey(s, 0, &len));
        break;
      }
    }
  }
}

// Keys on standard error, for a failure's report.
void show(const char* what, const std::vector<Key>& keys) {
  std::fprintf(stderr, "%s:", what);
  for (const Key& k : keys) {
    std::fprintf(stderr, " %04x", k.code);
    if (k.x >= 0) std::fprintf(stderr, "@%d,%d", k.x, k.y);
    if (!k.text.empty()) {
      std::fprintf(stderr, "[");
      for (unsigned char c : k.text) std::fprintf(stderr, "%02x", c);
      std::fprintf(stderr, "]");
    }
  }
  std::fprintf(stderr, "\n");
}

// Keys that must be the same, or a report of both.
void same(const std::vector<Key>& got, const std::vector<Key>& want, const char* what) {
  if (got == want) return;
  show("got ", got);
  show("want", want);
  fuzz::fail(what);
}

// What bytes without ESC give: each character one key.
std::vector<Key> plainkeys(const std::string& s) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < s.size();) {
    int len;
    keys.push_back(charkey(s, i, &len));
    i += static_cast<std::size_t>(len);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  start();
  fuzz::Bytes in{data, size};
  const int flags = in.byte();
  const bool macro = flags & 1;
  const bool built = flags & 2;
  const int wide = (flags & 4) ? TRUE : FALSE;
  mmove_flag = (flags & 8) ? TRUE : FALSE;
  if (utf8mode != wide) {
    utf8mode = wide;
    initchars();
  }
  for (std::size_t i = 0; i < loaded.size(); ++i) ttable[i].seq = loaded[i].seq;
  std::string stream;
  std::vector<Key> want;
  if (built) {
    build(in, mmove_flag, stream, want);
  } else {
    for (int i = (flags >> 4) & 3; i > 0; --i) {
      const int at = in.byte() % NTTABLE;
      // A description's strings cannot hold a NUL.
      std::string seq = in.piece(80);
      std::erase(seq, '\0');
      ttable[at].seq = seq;
    }
    stream = in.rest();
  }
  if (stream.size() > room - tail.size()) stream.resize(room - tail.size());
  stream += tail;
  for (char c : tail) want.push_back({ctoec(c), std::string(1, c)});
  if (write(inw, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) std::abort();

  std::size_t recorded = 0;
  if (macro) {
    kbdptr = kbdend = kbdm;
    kbdmode = RECORD;
  }
  dry = false;
  const std::vector<Key> keys = decode(stream, macro ? &recorded : nullptr);
  fuzz::expect(keys.size() <= stream.size(), "more keys than bytes");
  fuzz::expect(!tcaptypahead(), "input left over after the last key");
  if (built)
    same(keys, want, "well-formed input gave other keys than its pieces stand for");
  else if (stream.find('\033') == std::string::npos)
    same(keys, plainkeys(stream), "bytes without ESC did not each give their key");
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
      KeyText typed;
      const int c = getkey(&typed);
      Key k{c, {}};
      if (c == PASTEKEY) k.text = takepaste();
      else if (c & KF_MOUSE) k.x = xpos, k.y = ypos;
      else if (!(c & ~0xff & ~KF_CONTROL)) k.text = charbytes(c, typed);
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
