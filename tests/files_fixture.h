// Real files for the file tests: a fresh directory per test, and whole
// files written and read back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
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

// Names in a directory, the lock directory left out.
inline std::set<std::string> listdir(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = d ? readdir(d) : nullptr) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && n != "_xlk") names.insert(n);
  }
  if (d) closedir(d);
  return names;
}

inline bool root() { return geteuid() == 0; }

}  // namespace files
