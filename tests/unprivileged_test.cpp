// The run as uid 65534 that RUN_UNPRIVILEGED() makes: no privilege left,
// and the places a test writes are that user's own.
#include "unprivileged.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool owned_private(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && st.st_uid == 65534 && (st.st_mode & 077) == 0;
}

TEST(Unprivileged, TheRunHasNoPrivilegeAndPlacesOfItsOwn) {
  RUN_UNPRIVILEGED();
  if (!std::getenv("ORVANE_UNPRIVILEGED")) GTEST_SKIP() << "not root: nothing to run again";
  EXPECT_EQ(getuid(), 65534u);
  EXPECT_EQ(geteuid(), 65534u);
  EXPECT_EQ(getgid(), 65534u);
  EXPECT_EQ(getegid(), 65534u);
  EXPECT_EQ(getgroups(0, nullptr), 0) << "supplementary groups are left";
  EXPECT_TRUE(owned_private(::testing::TempDir())) << ::testing::TempDir();
  EXPECT_TRUE(owned_private(std::getenv("XDG_STATE_HOME")));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_TRUE(owned_private(cwd)) << cwd;
  EXPECT_NE(access(std::getenv("HOME"), F_OK), 0) << "the home directory does not exist";
}

}  // namespace
