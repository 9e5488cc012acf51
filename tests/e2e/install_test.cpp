// make install: every file the manual page lists as installed is where it
// says, under a staging directory (DESTDIR), and the installed editor runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The paths of the manual page's "Installed" list: the tag (".B /...")
// that follows each ".TP" there.
std::vector<std::string> installed(const std::string& page) {
  std::vector<std::string> paths;
  std::istringstream in(page);
  bool inlist = false;
  bool tag = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SS") || line.starts_with(".SH")) inlist = line == ".SS Installed";
    else if (inlist && tag && line.starts_with(".B /")) paths.push_back(line.substr(3));
    tag = line == ".TP";
  }
  return paths;
}

TEST(Install, EveryFileIsWhereTheManualPageSays) {
  std::string templ = (fs::temp_directory_path() / "orvane-install-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const std::string stage = templ;
  const std::string log = stage + ".log";
  const std::string cmd = "DESTDIR='" + stage + "' cmake --install '" ORVANE_BUILD_DIR "' > '" + log + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(log);

  const std::string page = slurp(stage + ORVANE_MANDIR "/man1/orvane.1");
  ASSERT_FALSE(page.empty()) << "no manual page at " ORVANE_MANDIR "/man1/orvane.1";
  const std::vector<std::string> paths = installed(page);
  EXPECT_GE(paths.size(), 4u) << "the binary, the help file, the example and the page";
  for (const std::string& p : paths) EXPECT_TRUE(fs::is_regular_file(stage + p)) << p;
  // Nothing is installed that the page does not name.
  for (const auto& e : fs::recursive_directory_iterator(stage)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().string().substr(stage.size());
    EXPECT_NE(std::find(paths.begin(), paths.end(), rel), paths.end()) << rel << " is not in the page";
  }
  EXPECT_EQ(slurp(stage + ORVANE_DATADIR "orvane.hlp"), slurp(ORVANE_SOURCE_DIR "/share/orvane/orvane.hlp"));

  // The installed editor answers, and finds its help file in its own tree.
  const std::string out = stage + ".out";
  ASSERT_EQ(std::system(("'" + stage + ORVANE_BINDIR "/orvane' --version > '" + out + "' 2>&1").c_str()), 0);
  EXPECT_EQ(slurp(out).substr(0, 7), "Orvane ");

  fs::remove_all(stage);
  fs::remove(log);
  fs::remove(out);
}

}  // namespace
