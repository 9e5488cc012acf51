// Behaviour written in the editor's own language: every tests/data/NAME.cmd
// (NAME of letters, digits and '_') is run as a command file (under the name f.cmd, from an empty buffer
// "main") and must leave the buffer holding NAME.txt, as a file holds it:
// each line ended by a line feed, an empty file for an empty buffer.
//
// When NAME.msg exists, the last message must be its text (less the final
// line feed). A message beginning with a line break is the interpreter's
// report of an error in the file, and the run must have failed; every
// other run must succeed. Every run leaves no !if level open, store mode
// off and every position inside its buffer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "files_fixture.h"
#include "invariants.h"
#include "macro.h"
#include "main.h"

namespace {

const std::string kData = ORVANE_SOURCE_DIR "/tests/data/";

std::vector<std::string> cmdfiles() {
  std::vector<std::string> names;
  if (DIR* d = opendir(kData.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string f = e->d_name;
      if (f.size() > 4 && f.ends_with(".cmd")) names.push_back(f.substr(0, f.size() - 4));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A file's text without its final line feed.
std::string chomp(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

class CmdFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CmdFile, LeavesTheText) {
  const std::string base = kData + GetParam();
  ASSERT_TRUE(exists(base + ".txt")) << "no " << GetParam() << ".txt beside the command file";
  files::TempDir dir;
  files::put(dir / "f.cmd", files::get(base + ".cmd"));
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  Editor ed;
  run("execute-file f.cmd");
  EXPECT_EQ(ed.text(), chomp(files::get(base + ".txt")));
  std::string status = "TRUE";
  if (exists(base + ".msg")) {
    const std::string msg = chomp(files::get(base + ".msg"));
    EXPECT_EQ(std::string(lastmesg), msg);
    if (msg.starts_with('\n')) status = "FALSE";
  }
  EXPECT_EQ(gtenv("status"), status);
  EXPECT_EQ(execlevel, 0);
  EXPECT_EQ(mstore, FALSE);
  EXPECT_EQ(check_positions(), "");
}

INSTANTIATE_TEST_SUITE_P(Data, CmdFile, ::testing::ValuesIn(cmdfiles()),
                         [](const auto& pi) { return pi.param; });

}  // namespace
