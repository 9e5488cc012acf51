// Directory scanning, renaming and the time text.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.h"
#include "unix.h"

namespace {

// getnfile() goes on with the scan that getffile() began, so only one scan can run at a time. A
// set is used because directories give their names in no fixed order.
std::set<std::string> scan(const std::string& pattern) {
  std::set<std::string> names;
  for (const char* n = getffile(pattern.c_str()); n; n = getnfile()) names.insert(n);
  return names;
}

TEST(DirectoryScan, FullNamesWithDirectoriesMarked) {
  files::TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  files::put(dir / "file", "");
  files::put(dir / "sub/inner", "");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);             // neither file nor directory
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);  // no status to read
  ASSERT_EQ(symlink("sub", (dir / "tosub").c_str()), 0);
  // The slash matters: without it the last part of the path would count as a file name, and the
  // parent directory would be scanned.
  const std::string d = dir.path() + "/";
  EXPECT_EQ(scan(d), (std::set<std::string>{d + "./", d + "../", d + "file", d + "sub/", d + "tosub/"}));
  // The part after the last slash is not part of the directory.
  EXPECT_EQ(scan(d + "fi"), scan(d));
  EXPECT_EQ(scan(d + "sub/x"), (std::set<std::string>{d + "sub/./", d + "sub/../", d + "sub/inner"}));
}

// A colon and a backslash are ordinary characters in POSIX names; "c\\d" in the source is a name
// with one backslash.
TEST(DirectoryScan, OnlySlashSeparates) {
  files::TempDir dir;
  mkdir((dir / "a:b").c_str(), 0755);
  mkdir((dir / "c\\d").c_str(), 0755);
  files::put(dir / "a:b/x", "");
  files::put(dir / "c\\d/y", "");
  EXPECT_EQ(scan(dir / "a:b/"), (std::set<std::string>{dir / "a:b/./", dir / "a:b/../", dir / "a:b/x"}));
  EXPECT_EQ(scan(dir / "c\\d/"), (std::set<std::string>{dir / "c\\d/./", dir / "c\\d/../", dir / "c\\d/y"}));
}

TEST(DirectoryScan, CurrentDirectoryWithoutPrefix) {
  files::TempDir dir;
  files::put(dir / "here", "");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // "he" does not filter the names. It has no slash, so the current directory is listed whole and
  // the names get no prefix.
  EXPECT_EQ(scan("he"), (std::set<std::string>{"./", "../", "here"}));
}

TEST(DirectoryScan, UnopenableDirectory) {
  files::TempDir dir;
  EXPECT_EQ(getffile((dir / "missing/").c_str()), nullptr);
  // After a failed open there is no scan to go on with, so the next call gives null as well.
  EXPECT_EQ(getnfile(), nullptr);
  // Long directory parts are kept whole.
  std::string deep = dir.path();
  // Each round adds 61 characters, a slash and 60 letters. The path passes 300 while each single
  // name stays below the usual limit of 255.
  while (deep.size() < 300) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  files::put(deep + "/leaf", "");
  EXPECT_EQ(scan(deep + "/").count(deep + "/leaf"), 1u);
}

TEST(Rename, ReplacesInOneStep) {
  files::TempDir dir;
  files::put(dir / "new", "new\n");
  files::put(dir / "old", "old\n");
  EXPECT_EQ(frename((dir / "new").c_str(), (dir / "old").c_str()), 0);
  EXPECT_EQ(files::get(dir / "old"), "new\n");
  EXPECT_FALSE(files::exists(dir / "new"));
  // Onto a name that does not exist yet.
  EXPECT_EQ(frename((dir / "old").c_str(), (dir / "other").c_str()), 0);
  EXPECT_EQ(files::get(dir / "other"), "new\n");
  EXPECT_EQ(frename((dir / "missing").c_str(), (dir / "x").c_str()), -1);
  // The target's directory does not exist. A failed rename must leave the source as it was, which
  // the next line checks.
  EXPECT_EQ(frename((dir / "other").c_str(), (dir / "nodir/x").c_str()), -1);
  EXPECT_EQ(files::get(dir / "other"), "new\n");
}

TEST(Rename, OntoItselfChangesNothing) {
  files::TempDir dir;
  files::put(dir / "f", "x\n");
  // f and g are now two names of one file. POSIX rename() then reports success and does nothing,
  // so both names must still be there.
  ASSERT_EQ(link((dir / "f").c_str(), (dir / "g").c_str()), 0);
  EXPECT_EQ(frename((dir / "f").c_str(), (dir / "f").c_str()), 0);
  EXPECT_EQ(frename((dir / "f").c_str(), (dir / "g").c_str()), 0);
  EXPECT_EQ(files::get(dir / "f"), "x\n");
  EXPECT_EQ(files::get(dir / "g"), "x\n");
}

TEST(Time, TwentyFourCharacters) {
  std::string t = timeset();
  // The layout is that of ctime() without its newline. In "Thu Jan  1 00:00:00 1970" the blanks
  // are at 3 and 7 and the colons at 13 and 16. The size is asserted first because the indexing
  // below relies on it.
  ASSERT_EQ(t.size(), 24u);
  EXPECT_EQ(t[3], ' ');
  EXPECT_EQ(t[7], ' ');
  EXPECT_EQ(t[13], ':');
  EXPECT_EQ(t[16], ':');
  EXPECT_EQ(t.find('\n'), std::string::npos);
}

}  // namespace
