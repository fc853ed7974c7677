// A fresh folder under /tmp for one test's files, removed with everything in it.
#pragma once
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

struct UiTempDir {
  std::string path;
  explicit UiTempDir(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    path = mkdtemp(&pattern[0]);
  }
  // Made writable first: a test may have locked what it holds.
  ~UiTempDir() { std::string cmd = "chmod -R u+w '" + path + "'; rm -rf '" + path + "'"; (void)!system(cmd.c_str()); }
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
  // The names the folder holds, in the order the folder lists them (no "." or "..").
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    DIR *d = opendir(path.c_str());
    while (dirent *e = readdir(d)) {
      if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))) out.push_back(e->d_name);
    }
    closedir(d);
    return out;
  }
};
