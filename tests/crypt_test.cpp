// The file cipher: its fixed output for a known key and text (files written
// once stay readable), the properties that let one routine serve both
// directions, and the key command with what it keeps and what it wipes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>

#include "buffer.h"
#include "crypt.h"
#include "display.h"
#include "editor.h"
#include "file.h"
#include "fileio.h"
#include "files_fixture.h"
#include "line.h"
#include "main.h"

namespace {

using namespace std::string_literals;

// Run the cipher over s, going on from the current state.
std::string run(std::string s) {
  crypt(s.data(), static_cast<int>(s.size()));
  return s;
}

// The text run from a fresh reset.
std::string fresh(const std::string& s) {
  crypt(nullptr, CRYPTSEED);
  return run(s);
}

// What the cipher gives for a probe from the current state: equal probes
// mean equal states.
std::string probe() { return run("state probe: the quick brown fox"); }

std::string printables() {
  std::string s;
  for (int c = ' '; c <= '~'; ++c) s += static_cast<char>(c);
  return s;
}

// ---------------------------------------------------------------- the cipher

TEST(Crypt, KnownKeyAndTextGiveTheStoredBytes) {
  // These bytes are what every build must write for this key and text:
  // a change here makes files written before unreadable.
  crypt(nullptr, CRYPTSEED);
  EXPECT_EQ(run("secret key"), "27X;O3\"VS8");
  EXPECT_EQ(run("Hello, world!"), "2mrMLotJTT)OJ");
  EXPECT_EQ(run(printables()),
            "}5&.?@qi$Z@+wz2q*'q=!/8(.1c#%_s6o|/_-U{Rqe~mWoOE<?"
            "JVK9:((&~Uka:ftWm4s}A!5qY{'~v{xqz<wpj%$^-TfPw");
}

TEST(Crypt, DecipheringFromTheSameStateGivesTheTextAndTheState) {
  const std::string cases[] = {
      "",
      "plain words and 123 numbers",
      printables(),
      "\ttab\x01\x1f\x7f ctl \x80\xc3\xa9\xff high",
      std::string(5000, 'a'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    crypt(nullptr, CRYPTSEED);
    run("the key");
    std::string cipher = run(text);
    const std::string after_enc = probe();

    crypt(nullptr, CRYPTSEED);
    run("the key");
    EXPECT_EQ(run(cipher), text);
    EXPECT_EQ(probe(), after_enc);
  }
}

TEST(Crypt, PrintablesStayPrintableAndOtherBytesPassUntouched) {
  const std::string text = printables() + "\t\r\0\x1b\x7f\x80\xfe\xff"s + printables();
  const std::string out = fresh(text);
  ASSERT_EQ(out.size(), text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto t = static_cast<unsigned char>(text[i]);
    auto o = static_cast<unsigned char>(out[i]);
    if (t >= ' ' && t <= '~') EXPECT_TRUE(o >= ' ' && o <= '~') << i;
    else EXPECT_EQ(o, t) << i;
  }
  EXPECT_NE(out.substr(0, 95), printables());

  // Bytes outside the alphabet do not move the state either.
  const std::string mixed = fresh("a\tb\x80\x01" "c\xff");
  const std::string mixed_probe = probe();
  const std::string plain = fresh("abc");
  EXPECT_EQ(std::string() + mixed[0] + mixed[2] + mixed[5], plain);
  EXPECT_EQ(mixed_probe, probe());
}

TEST(Crypt, ResetStartsAfresh) {
  const std::string first = fresh("same text");
  run("anything in between");
  EXPECT_EQ(fresh("same text"), first);
  // One call or many: the state runs on from byte to byte.
  crypt(nullptr, CRYPTSEED);
  std::string pieces = run("same ");
  pieces += run("te");
  pieces += run("xt");
  EXPECT_EQ(pieces, first);
}

// ---------------------------------------------------------------- keys

TEST(Crypt, StoredKeyPrimesTheCipherAsTheTypedKeyDoes) {
  Editor ed;
  ASSERT_EQ(storekey(curbp, "open sesame"), TRUE);
  EXPECT_EQ(std::string(curbp->key), fresh("open sesame"));  // kept enciphered
  const std::string stored = curbp->key;

  ASSERT_TRUE(primekey(curbp));
  const std::string primed = probe();
  crypt(nullptr, CRYPTSEED);
  run("open sesame");
  EXPECT_EQ(probe(), primed);
  EXPECT_EQ(std::string(curbp->key), stored);  // priming leaves the key as it was

  // A shorter key leaves nothing of the longer one behind.
  ASSERT_EQ(storekey(curbp, "ab"), TRUE);
  EXPECT_EQ(std::string(curbp->key, NKEY), fresh("ab") + std::string(NKEY - 2, '\0'));
}

TEST(Crypt, RefusedKeysLeaveTheOldKey) {
  Editor ed;
  ASSERT_EQ(storekey(curbp, "old"), TRUE);
  const std::string old = curbp->key;
  struct Case {
    const char* name;
    std::string key;
    const char* msg;
  };
  const Case cases[] = {
      {"empty", "", "[No key given: key not changed]"},
      {"over the field", std::string(NKEY, 'k'), "%Key too long: at most 127 characters"},
      {"10000 characters", std::string(10000, 'k'), "%Key too long: at most 127 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(storekey(curbp, c.key.c_str()), FALSE);
    EXPECT_STREQ(lastmesg, c.msg);
    EXPECT_EQ(std::string(curbp->key), old);
  }
  EXPECT_EQ(storekey(curbp, std::string(NKEY - 1, 'k').c_str()), TRUE);
}

TEST(Crypt, SetKeyReadsWithoutEchoAndClearsTheMessageLine) {
  Editor ed;
  ed.keys("M-E");
  EXPECT_EQ(ed.msg(), "Encryption String:");
  ed.type("hush hush");
  EXPECT_EQ(ed.msg(), "Encryption String:");  // nothing of the key on the screen
  for (const std::string& row : ed.screen()) EXPECT_EQ(row.find("hush"), std::string::npos) << row;
  ed.keys("RET");
  EXPECT_EQ(ed.msg(), "");
  EXPECT_STREQ(lastmesg, " ");
  EXPECT_EQ(std::string(curbp->key), fresh("hush hush"));
  EXPECT_FALSE(curbp->modes & MD_CRYPT);  // storing a key sets no mode
  EXPECT_TRUE(disinp);                    // echo is back for the next reply
}

TEST(Crypt, SetKeyEmptyOrAbortedLeavesTheKey) {
  Editor ed;
  ASSERT_EQ(storekey(curbp, "kept"), TRUE);
  const std::string kept = curbp->key;
  ed.keys("M-E RET");
  EXPECT_EQ(ed.msg(), "[No key given: key not changed]");
  ed.keys("M-E");
  ed.type("half");
  ed.keys("^G");
  EXPECT_EQ(ed.msg(), "[Aborted]");
  ed.keys("M-E");
  ed.type(std::string(200, 'x') + "\r");  // typed past the field
  EXPECT_EQ(ed.msg(), "%Key too long: at most 127 characters");
  EXPECT_EQ(std::string(curbp->key), kept);
}

TEST(Crypt, KeyIsNotRecordedIntoAMacro) {
  Editor ed;
  ed.keys("^X(");
  ed.keys("M-E");
  ed.type("macro key\r");
  ed.type("x");
  ed.keys("^X)");
  const std::string recorded(kbdm, kbdend);
  EXPECT_EQ(recorded.find("macro key"), std::string::npos);
  EXPECT_NE(recorded.find('x'), std::string::npos);  // recording went on after it

  // Played back, the macro asks the keyboard for the key.
  curbp->key[0] = 0;
  ed.keys("^XE");
  EXPECT_EQ(ed.msg(), "Encryption String:");
  ed.type("other\r");
  EXPECT_EQ(std::string(curbp->key), fresh("other"));
  EXPECT_EQ(ed.text(), "xx");
}

TEST(Crypt, CoreDumpsAreOffWhileAKeyIsHeld) {
  struct rlimit rl;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &rl), 0);
  if (rl.rlim_max == 0) GTEST_SKIP() << "core dumps are off already";
  rl.rlim_cur = rl.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &rl), 0);
  auto core = [] {
    struct rlimit now;
    getrlimit(RLIMIT_CORE, &now);
    return now.rlim_cur;
  };

  Editor ed;
  Buffer* other = bfind("other", TRUE, 0);
  ASSERT_EQ(storekey(other, "one"), TRUE);
  ASSERT_EQ(storekey(curbp, "two"), TRUE);
  EXPECT_EQ(core(), 0u);
  ASSERT_EQ(zotbuf(other), TRUE);  // one key is still held
  EXPECT_EQ(core(), 0u);
  wipekeys();
  EXPECT_EQ(core(), rl.rlim_max);
  EXPECT_EQ(std::string(curbp->key, NKEY), std::string(NKEY, '\0'));
}

// ---------------------------------------------------------------- files

using files::get;
using files::put;

class CryptFile : public ::testing::Test {
 protected:
  files::TempDir dir;
};

// A file as the cipher leaves it: the same bytes where the text is not
// printable, a printable byte wherever it is.
void expect_shape(const std::string& cipher, const std::string& plain) {
  ASSERT_EQ(cipher.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    auto p = static_cast<unsigned char>(plain[i]);
    auto c = static_cast<unsigned char>(cipher[i]);
    if (p >= ' ' && p <= '~') ASSERT_TRUE(c >= ' ' && c <= '~') << "at " << i;
    else ASSERT_EQ(c, p) << "at " << i;
  }
}

// Write text from a CRYPT buffer with that key to fname.
void write_enciphered(Editor& ed, const std::string& fname, const std::string& text,
                      const char* key) {
  ed.set_text(text);
  curbp->modes |= MD_CRYPT;
  ASSERT_EQ(storekey(curbp, key), TRUE);
  ask(ed, "^X^W", fname);
}

// Read fname into the current buffer in CRYPT mode without a key yet,
// answering the key prompt with key.
void read_enciphered(Editor& ed, const std::string& fname, const char* key) {
  wipekey(curbp);
  curbp->modes |= MD_CRYPT;
  ask(ed, "^X^R", fname);
  ASSERT_EQ(ed.msg(), "Encryption String:");
  ed.type(std::string(key) + "\r");
}

// The file text that key and text give.
std::string enciphered(const char* key, const std::string& text) {
  crypt(nullptr, CRYPTSEED);
  run(key);
  return run(text);
}

TEST_F(CryptFile, SaveAndReadWithTheKeyGiveTheTextByteForByte) {
  const std::pair<const char*, std::string> cases[] = {
      {"words", "first line\n\tindented, with tabs\n\nlast"},
      {"high-and-control-bytes", "caf\xc3\xa9 \x01\x7f\xff end\na\rb"},
      {"a-line-past-any-scratch", std::string(10000, 'q') + "\nshort"},
      {"one-empty-line", ""},
  };
  Editor ed;
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    write_enciphered(ed, dir / name, text, "round trip");
    EXPECT_EQ(ed.text(), text);  // enciphered on the way out, not in the buffer
    const std::string ondisk = get(dir / name);
    // Line ends are written plain and do not move the cipher.
    EXPECT_EQ(ondisk, enciphered("round trip", text + "\n"));
    if (!text.empty()) {
      EXPECT_NE(ondisk, text + "\n");
    }

    read_enciphered(ed, dir / name, "round trip");
    EXPECT_EQ(ed.text(), text);
    curbp->flags |= BF_CHANGED;
    ed.keys("^X^S");
    EXPECT_EQ(get(dir / name), ondisk);
  }
}

TEST_F(CryptFile, WrongKeyReadsScrambledAndMarksNothingChanged) {
  Editor ed;
  const std::string text = "meet me at the old mill at nine";
  write_enciphered(ed, dir / "note", text, "right");
  const std::string ondisk = get(dir / "note");
  read_enciphered(ed, dir / "note", "wrong");
  EXPECT_EQ(ed.msg(), "[Read 1 line]");
  EXPECT_NE(ed.text(), text);
  expect_shape(ed.text(), text);
  EXPECT_FALSE(curbp->flags & BF_CHANGED);
  EXPECT_EQ(get(dir / "note"), ondisk);
}

TEST_F(CryptFile, EveryFileStartsFromTheKeysState) {
  Editor ed;
  const std::string text = "same text\nsame key";
  write_enciphered(ed, dir / "one", text, "k");
  write_enciphered(ed, dir / "two", text, "k");
  EXPECT_EQ(get(dir / "one"), get(dir / "two"));
  EXPECT_EQ(get(dir / "one").find("same"), std::string::npos);

  // Read back after other reads and writes, from another buffer.
  read_enciphered(ed, dir / "two", "k");
  read_enciphered(ed, dir / "one", "k");
  EXPECT_EQ(ed.text(), text);
  ed.keys("^X^I");
  ed.type((dir / "two") + "\r");
  EXPECT_EQ(ed.msg(), "[Inserted 2 lines]");
  EXPECT_EQ(ed.text(), text + "\n" + text);
}

TEST_F(CryptFile, LineTerminatorStaysPlain) {
  Editor ed;
  std::strcpy(lterm, "\r\n");
  write_enciphered(ed, dir / "dos", "one\ntwo", "k");
  const std::string ondisk = get(dir / "dos");
  expect_shape(ondisk, "one\r\ntwo\r\n");
  read_enciphered(ed, dir / "dos", "k");
  EXPECT_EQ(ed.text(), "one\ntwo");
}

TEST_F(CryptFile, NoKeyNoFile) {
  Editor ed;
  ask(ed, "^X^F", dir / "secret");
  ed.type("classified");
  curbp->modes |= MD_CRYPT;
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "Encryption String:");
  ed.keys("^G");
  EXPECT_FALSE(files::exists(dir / "secret"));
  ed.keys("^X^S RET");
  EXPECT_EQ(ed.msg(), "[No key given: key not changed]");
  EXPECT_FALSE(files::exists(dir / "secret"));
  EXPECT_TRUE(curbp->flags & BF_CHANGED);

  ed.keys("^X^S");
  ed.type("k\r");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
  EXPECT_EQ(get(dir / "secret"), enciphered("k", "classified") + "\n");
  // The key stays with the buffer: the next save does not ask.
  ed.type("!");
  ed.keys("^X^S");
  EXPECT_EQ(ed.msg(), "[Wrote 1 line]");
}

TEST_F(CryptFile, EmergencySaveWritesCipherTextOrNothing) {
  Editor ed;
  auto make = [&](const char* bname, const char* text, const char* key) {
    Buffer* bp = bfind(bname, TRUE, 0);
    std::strcpy(bp->fname, (dir / bname).c_str());
    Line* lp = lalloc(static_cast<int>(std::strlen(text)));
    std::memcpy(ltext(lp), text, std::strlen(text));
    lp->prev = lp->next = bp->header;
    bp->header->next = bp->header->prev = lp;
    bp->flags |= BF_CHANGED;
    bp->modes |= MD_CRYPT;
    if (key) {
      EXPECT_EQ(storekey(bp, key), TRUE);
    }
  };
  make("keyed", "private words", "k");
  make("keyless", "more private words", nullptr);
  std::string report;
  EXPECT_EQ(emergency_save(report), FALSE);  // one could not be saved
  EXPECT_EQ(get(dir / "keyed.save"), enciphered("k", "private words") + "\n");
  EXPECT_FALSE(files::exists(dir / "keyless.save"));
  EXPECT_NE(report.find("keyless"), std::string::npos) << report;
}

}  // namespace
