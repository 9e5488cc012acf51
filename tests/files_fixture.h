// Real files for the file tests: a fresh directory per test, and whole
// files written and read back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files {

// A new directory under the test temporary directory; removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = ::testing::TempDir() + "orvane_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* d = mkdtemp(buf.data());
    if (!d) std::abort();
    path_ = d;
  }
  ~TempDir() {
    // Permission tests may have taken the bits away.
    std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    [[maybe_unused]] int r = std::system(cmd.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void put(const std::string& fname, const std::string& bytes) {
  std::ofstream out(fname, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string get(const std::string& fname) {
  std::string s;
  if (FILE* fp = std::fopen(fname.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
    std::fclose(fp);
  }
  return s;
}

inline bool exists(const std::string& fname) {
  struct stat st;
  return lstat(fname.c_str(), &st) == 0;
}

inline ino_t inode(const std::string& fname) {
  struct stat st {};
  stat(fname.c_str(), &st);
  return st.st_ino;
}

inline bool root() { return geteuid() == 0; }

}  // namespace files
