// The journal of unsaved changes on a real terminal: the editor killed
// outright in the middle of typing loses nothing it was given.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

void kill_editor(e2e::Tmux& t) {
  ASSERT_TRUE(t.signal(SIGKILL));
  EXPECT_EQ(t.wait_exit(), 128 + SIGKILL);
}

// The killed editor left the terminal raw, and perhaps keys it had not
// read: a line feed ends them as a command of their own (not found),
// another ends the one that makes the terminal sane. The next command line
// must wait for that: typed while the terminal is still raw, its return
// would stay a carriage return and never end the line.
void sane_shell(e2e::Tmux& t) {
  t.keys("C-j");
  t.type("stty sane; echo shell''-sane");
  t.keys("C-j");
  ASSERT_TRUE(t.wait_text("shell-sane")) << t.text();
}

// Start the editor again on notes.txt after a kill, and answer y.
void restart_and_recover(e2e::Tmux& t, bool killed = true) {
  if (killed) sane_shell(t);
  // Its lock stayed too: the lock of a process that is gone is taken over
  // without a question.
  t.start({"notes.txt"});
  ASSERT_TRUE(t.wait_row(23, "Recover unsaved changes to notes.txt [y/n]?")) << t.row(23);
  t.keys("y");
  ASSERT_TRUE(t.wait_row(23, "[Recovered unsaved changes to notes.txt]")) << t.row(23);
}

// Each character reaches the journal before the editor reads the next key,
// so a key that visibly took effect proves that all before it are safe.
// The last motion key is that proof for the burst typed before it.
TEST(E2eJournal, SigkillInTheMiddleOfTypingLosesNoCharacter) {
  e2e::Tmux t;
  t.write_file("notes.txt", "first line\nsecond line\n");
  ASSERT_TRUE(t.edit({"notes.txt"}));
  ASSERT_TRUE(t.wait_row(0, "first line"));

  t.type("typed, ");
  ASSERT_TRUE(t.wait_row(0, "typed, first line"));
  t.keys("C-e Enter");
  // A burst arrives faster than the screen is drawn: keys wait behind keys.
  const std::string burst = "a whole line typed in one go, without a pause between the keys";
  t.type(burst);
  t.keys("Enter");
  t.type("and the last");
  ASSERT_TRUE(t.wait_row(2, "and the last")) << t.row(2);
  t.keys("C-b");
  ASSERT_TRUE(t.wait_cursor(2, 11));

  const fs::path dir = fs::path(t.home()) / ".local/state/orvane";
  ASSERT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
  int journals = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().extension(), ".journal");
    EXPECT_EQ(mode_of(e.path()), 0600u);
    ++journals;
  }
  EXPECT_EQ(journals, 1);

  kill_editor(t);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "the journal stayed";
  EXPECT_EQ(t.read_file("notes.txt"), "first line\nsecond line\n") << "the file was not touched";

  restart_and_recover(t);
  ASSERT_TRUE(t.wait_row(0, "typed, first line"));
  EXPECT_NE(t.row(22).find('*'), std::string::npos) << "changed, not saved: " << t.row(22);

  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 4 lines]")) << t.row(23);
  EXPECT_EQ(t.read_file("notes.txt"),
            "typed, first line\n" + burst + "\nand the last\nsecond line\n");
  // The message comes before the journal goes: wait for that.
  EXPECT_TRUE(t.wait_until([&] { return fs::is_empty(dir); })) << "saving removed the journal";
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Killed while keys are still arriving: the recovered text is what the
// editor had taken, in order, never a key it did not take: all that was
// shown before, then a part of the burst from its start.
TEST(E2eJournal, SigkillWhileKeysStillArriveReplaysAPrefixOfThem) {
  e2e::Tmux t;
  t.write_file("notes.txt", "end\n");
  ASSERT_TRUE(t.edit({"notes.txt"}));
  t.type("shown ");
  ASSERT_TRUE(t.wait_row(0, "shown end"));
  const fs::path dir = fs::path(t.home()) / ".local/state/orvane";
  std::string burst;
  for (int i = 0; burst.size() < 20000; ++i) {
    burst += 'w';
    burst += std::to_string(i);
    burst += ' ';
  }
  // In pieces, as a terminal sends a long run of keys.
  for (std::size_t at = 0; at < burst.size(); at += 1000)
    t.type(burst.substr(at, 1000));
  // Killed once part of the burst is in the journal.
  auto journalled = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (fs::file_size(e.path(), ec) > 2000) return true;
    return false;
  };
  ASSERT_TRUE(t.wait_until(journalled, 20));
  kill_editor(t);

  restart_and_recover(t);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  const std::string got = t.read_file("notes.txt");
  ASSERT_TRUE(got.starts_with("shown ") && got.ends_with("end\n")) << got;
  const std::string taken = got.substr(6, got.size() - 6 - 4);
  EXPECT_EQ(taken, burst.substr(0, taken.size()));
  EXPECT_GT(taken.size(), 1000u) << "at least what the journal held when the editor was killed";
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Killed while a replace-all is being written to the journal, or once it
// is: recovery gives the text from before the replacement or after it,
// whole, never a part of it.
void bulkkill(bool whole) {
  e2e::Tmux t;
  std::string text;
  for (int i = 0; i < 150000; ++i) text += "line " + std::to_string(i) + " an apple and a banana\n";
  t.write_file("notes.txt", text);
  ASSERT_TRUE(t.edit({"notes.txt"}));
  ASSERT_TRUE(t.wait_row(0, "line 0 an apple", 30));
  t.type("x");
  ASSERT_TRUE(t.wait_row(0, "xline 0 an apple"));
  const fs::path dir = fs::path(t.home()) / ".local/state/orvane";
  auto journal = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".journal") return e.path();
    return fs::path();
  };
  auto size = [&] {
    std::error_code ec;
    const fs::path p = journal();
    return p.empty() ? std::uintmax_t{0} : fs::file_size(p, ec);
  };
  // The record that ends a group of changes: its length (1), a checksum, 'g'.
  auto ended = [&] {
    const fs::path p = journal();
    if (p.empty()) return false;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    return bytes.size() > 9 && bytes.back() == 'g' &&
           bytes.compare(bytes.size() - 9, 4, std::string("\1\0\0\0", 4)) == 0;
  };
  ASSERT_TRUE(t.wait_until([&] { return size() > 0; }));
  const std::uintmax_t before = size();
  t.keys("M-r");
  ASSERT_TRUE(t.wait_row(23, "Replace"));
  t.type("an");
  t.keys("Escape");
  ASSERT_TRUE(t.wait_row(23, "with"));
  t.type("NA");
  t.keys("Escape");
  if (whole) ASSERT_TRUE(t.wait_until(ended, 60));
  else ASSERT_TRUE(t.wait_until([&] { return size() > before + 1000; }, 60));
  kill_editor(t);

  sane_shell(t);
  t.start({"notes.txt"});
  ASSERT_TRUE(t.wait_row(23, "Recover unsaved changes to notes.txt [y/n]?", 30)) << t.row(23);
  t.keys("y");
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).find("ecovered") != std::string::npos; }, 30))
      << t.row(23);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 150000 lines]", 30)) << t.row(23);
  std::string replaced = "x" + text;
  for (std::size_t at = 0; (at = replaced.find("an", at)) != std::string::npos; at += 2)
    replaced.replace(at, 2, "NA");
  const std::string got = t.read_file("notes.txt");
  if (whole) EXPECT_TRUE(got == replaced) << "the replacement was in the journal";
  else EXPECT_TRUE(got == "x" + text || got == replaced) << "a part of the replacement: " << got.substr(0, 200);
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(E2eJournal, SigkillDuringABulkChangeRecoversItWholeOrNotAtAll) { bulkkill(false); }
TEST(E2eJournal, SigkillAfterABulkChangeRecoversItWhole) { bulkkill(true); }

// A hang-up saves the text beside the file and keeps the journal too: the
// next start offers it.
TEST(E2eJournal, AHangUpKeepsTheJournalBesideTheEmergencySave) {
  e2e::Tmux t;
  t.write_file("notes.txt", "text\n");
  ASSERT_TRUE(t.edit({"notes.txt"}));
  t.type("more ");
  ASSERT_TRUE(t.wait_row(0, "more text"));
  ASSERT_TRUE(t.signal(SIGHUP));
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_EQ(t.read_file("notes.txt.save"), "more text\n");
  restart_and_recover(t, false);
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  EXPECT_EQ(t.read_file("notes.txt"), "more text\n");
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
}

// The lock a killed editor left is known for what it is: the next editor
// on the file takes it over and says so, and its own lock names it.
TEST(E2eJournal, AStaleLockAfterSigkillIsTakenOver) {
  e2e::Tmux t;
  t.write_file("notes.txt", "text\n");
  ASSERT_TRUE(t.edit({"notes.txt"}));
  const std::string first = t.read_file("_xlk/notes.txt");
  kill_editor(t);
  sane_shell(t);
  // No USER in the editor's environment: the name is the password database's.
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  const std::string user = pw->pw_name;
  std::vector<std::string> lines;
  std::istringstream in(first);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u) << first;
  EXPECT_EQ(lines[0], user);
  EXPECT_EQ(lines[3].substr(0, 4), "pid ");
  ASSERT_TRUE(t.edit({"notes.txt"}));
  ASSERT_TRUE(t.wait_row(23, "[Took over a stale lock of " + user + " from " + lines[2] + "]"))
      << t.row(23);
  const std::string now = t.read_file("_xlk/notes.txt");
  EXPECT_NE(now, first);
  EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 4) << now;
  EXPECT_TRUE(now.starts_with(user + "\n")) << now;
  t.type("more ");
  t.keys("C-x C-s");
  ASSERT_TRUE(t.wait_row(23, "[Wrote 1 line]")) << t.row(23);
  t.keys("C-x C-c");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(t.exists("_xlk")) << "the lock taken over goes at the exit";
}

}  // namespace
