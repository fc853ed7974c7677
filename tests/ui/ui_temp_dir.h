// A fresh folder under /tmp for one test's files, removed with everything in it.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string>

struct UiTempDir {
  std::string path;
  explicit UiTempDir(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    path = mkdtemp(&pattern[0]);
  }
  ~UiTempDir() { std::string cmd = "rm -rf '" + path + "'"; (void)!system(cmd.c_str()); }
  // Writes a file (a name with '/' gets its folders made first) and answers its full path.
  std::string write(const std::string &name, const std::string &bytes) {
    std::string full = path + "/" + name;
    if (name.find('/') != std::string::npos) {
      std::string cmd = "mkdir -p '" + full.substr(0, full.rfind('/')) + "'";
      (void)!system(cmd.c_str());
    }
    FILE *f = fopen(full.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return full;
  }
};
