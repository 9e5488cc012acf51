// The file cipher, set-encryption-key, and the care of held keys: wiped
// when no longer needed, and no core dump while one is in memory.
#include "crypt.h"

#include <cstdint>
#include <cstring>
#include <sys/resource.h>

#include "display.h"
#include "input.h"
#include "main.h"

namespace {

// The cipher's fixed parameters. Files written by one build must stay
// readable by every later one: never change them (a test holds them).
//   seed            CRYPTSEED (crypt.h), 678971, below the salt's wrap
//   fold            key = (key & 0x7fffff) ^ ((key >> 23) & 0xff),
//                   which is never negative
//   key update      key * 41 + (c ^ b) + salt, wrapping at 32 bits
//   salt wrap       1000003
constexpr uint32_t FOLDMASK = 0x7fffff;  // low bits kept by the fold
constexpr int FOLDSHIFT = 23;            // high bits folded into them
constexpr uint32_t HIGHMASK = 0xff;      // ... the sign bit left out
constexpr uint32_t KEYMUL = 41;
constexpr int32_t SALTWRAP = 1000003;

constexpr int NALPHA = 95;  // space (32) to tilde (126)

int32_t ckey = CRYPTSEED;   // running key value
int32_t csalt = CRYPTSEED;  // salt counter

bool coresoff = false;  // RLIMIT_CORE lowered to 0 by us
rlim_t oldcore = 0;     // the soft limit it had

constexpr int mod95(int v) {
  v %= NALPHA;
  return v < 0 ? v + NALPHA : v;
}

// Core dumps would write the keys to disk: off while a buffer holds one,
// the old limit back once none does.
void guardcores() {
  bool held = false;
  for (const Buffer* bp = bheadp; bp && !held; bp = bp->next) held = bp->key[0] != 0;
  if (held == coresoff) return;
  struct rlimit rl;
  if (getrlimit(RLIMIT_CORE, &rl) != 0) return;
  if (held) {
    oldcore = rl.rlim_cur;
    rl.rlim_cur = 0;
  } else {
    rl.rlim_cur = oldcore;
  }
  if (setrlimit(RLIMIT_CORE, &rl) == 0) coresoff = held;
}

}  // namespace

void crypt(char* bptr, int len) {
  if (!bptr) {
    ckey = csalt = len;
    return;
  }
  for (int i = 0; i < len; ++i) {
    const int b = static_cast<unsigned char>(bptr[i]);
    if (b < ' ' || b > '~') continue;
    const auto u = static_cast<uint32_t>(ckey);
    ckey = static_cast<int32_t>((u & FOLDMASK) ^ ((u >> FOLDSHIFT) & HIGHMASK));
    const int c = mod95(ckey % NALPHA - (b - ' ')) + ' ';
    if (++csalt >= SALTWRAP) csalt = 0;
    ckey = static_cast<int32_t>(static_cast<uint32_t>(ckey) * KEYMUL +
                                static_cast<uint32_t>(c ^ b) + static_cast<uint32_t>(csalt));
    bptr[i] = static_cast<char>(c);
  }
}

int askkey(char* reply, int size) {
  // The key is neither shown nor kept in a keyboard macro: while it is
  // typed nothing is recorded, and a macro being played asks the keyboard.
  const int olddisinp = disinp;
  const int oldkbdmode = kbdmode;
  disinp = FALSE;
  kbdmode = STOP;
  int s = mlreply("Encryption String: ", reply, size);
  disinp = olddisinp;
  if (s != ABORT) kbdmode = oldkbdmode;  // the abort key ends a macro, as anywhere
  return s;
}

int setekey(int, int) {
  // One byte beyond the field, so that a longer key is seen and refused.
  char reply[NKEY + 1];
  int s = askkey(reply, NKEY + 1);
  if (s != ABORT) s = storekey(curbp, s == TRUE ? reply : "");
  explicit_bzero(reply, sizeof reply);
  if (s != TRUE) return s;
  mlwrite(" ");
  return TRUE;
}

int storekey(Buffer* bp, const char* text) {
  const std::size_t len = std::strlen(text);
  if (len == 0) return mlfail("[No key given: key not changed]");
  if (len >= static_cast<std::size_t>(NKEY)) {
    return mlfail("%%Key too long: at most %d characters", NKEY - 1);
  }
  char key[NKEY] = {};
  std::memcpy(key, text, len);
  crypt(nullptr, CRYPTSEED);
  crypt(key, static_cast<int>(len));
  // The whole field: nothing of a longer old key is left behind.
  std::memcpy(bp->key, key, sizeof key);
  explicit_bzero(key, sizeof key);
  guardcores();
  return TRUE;
}

bool primekey(const Buffer* bp) {
  // Deciphering the stored form from a reset gives the typed key and leaves
  // the state that enciphering it left; the typed key lives only here.
  char key[NKEY];
  const std::size_t len = strnlen(bp->key, NKEY);
  std::memcpy(key, bp->key, len);
  crypt(nullptr, CRYPTSEED);
  crypt(key, static_cast<int>(len));
  explicit_bzero(key, sizeof key);
  return len > 0;
}

void wipekey(Buffer* bp) {
  explicit_bzero(bp->key, sizeof bp->key);
  guardcores();
}

void wipekeys() {
  for (Buffer* bp = bheadp; bp; bp = bp->next) explicit_bzero(bp->key, sizeof bp->key);
  guardcores();
}
