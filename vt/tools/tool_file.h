// tool_file.h: whole-file reading for the VT library's tools (vt_dump, vt_bench).
#pragma once
#include <stdio.h>

#include <string>

// Appends the bytes of the file at path to out; false when it cannot be opened.
static inline bool tool_read_file(const char *path, std::string *out) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}
