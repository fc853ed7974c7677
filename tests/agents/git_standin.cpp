// A stand-in git.exe for the Windows tests of the git runner (no Windows git
// exists on this machine). It answers from a replay table that a script made
// with Debian's git on the same repositories at test time, and logs every call.
//   VELTO_GIT_STANDIN       folder holding replay.txt and the answers; calls.log is written there
//   VELTO_GIT_STANDIN_MODE  "sleep" (hang 60 s), "flood" (3 MiB of diff on stdout),
//                           "flood-cjk" (the same of CJK lines: 2 MiB ends inside a character),
//                           "stderr" (1 MiB of warnings on stderr before the answer); else replay
// replay.txt: one line a call: folder TAB arguments joined by '|' TAB exit code TAB answer file.
// The folder compares without case, '/' and '\' alike, trailing separators ignored.
// Called as "git.exe --velto-hold-lock FILE SECONDS" it opens FILE without sharing,
// writes "held" to stdout and keeps it open (the presence-lock test).
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <string>

static std::string utf8(const wchar_t *w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, 0, 0, 0, 0);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, 0, 0);
  return s;
}

static std::wstring wide(const std::string &s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, 0, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  return w;
}

static std::string env(const char *name) {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(wide(name).c_str(), buffer, 4096);
  return n && n < 4096 ? utf8(buffer) : std::string();
}

static std::string folder_key(std::string f) {
  for (char &c : f) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  }
  while (f.size() > 3 && f.back() == '\\') f.pop_back();
  return f;
}

static void write_all(HANDLE h, const char *data, size_t size) {
  while (size) {
    DWORD wrote = 0;
    if (!WriteFile(h, data, (DWORD)(size > 65536 ? 65536 : size), &wrote, 0) || !wrote) return;
    data += wrote;
    size -= wrote;
  }
}

static std::string read_file(const std::string &path) {
  std::string out;
  FILE *f = _wfopen(wide(path).c_str(), L"rb");
  if (!f) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

static void append_log(const std::string &dir, const std::string &line) {
  HANDLE h = CreateFileW(wide(dir + "\\calls.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  write_all(h, line.data(), line.size());
  CloseHandle(h);
}

int wmain() {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 4 && wcscmp(argv[1], L"--velto-hold-lock") == 0) {
    HANDLE f = CreateFileW(argv[2], GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (f == INVALID_HANDLE_VALUE) return 2;
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5);
    Sleep((DWORD)_wtoi(argv[3]) * 1000);
    CloseHandle(f);
    return 0;
  }
  std::string dir = env("VELTO_GIT_STANDIN");
  if (dir.empty()) return 128;
  std::string args;
  for (int i = 1; i < argc; i += 1) {
    if (i > 1) args += "|";
    args += utf8(argv[i]);
  }
  wchar_t cwd_w[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd_w);
  std::string cwd = utf8(cwd_w);
  append_log(dir, cwd + "\t" + args + "\n");
  std::string mode = env("VELTO_GIT_STANDIN_MODE");
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  if (mode == "sleep") {
    char pid[32];
    snprintf(pid, sizeof(pid), "%lu", (unsigned long)GetCurrentProcessId());
    append_log(dir, std::string("pid ") + pid + "\n");
    Sleep(60000);
    return 0;
  }
  if (mode == "flood" || mode == "flood-cjk") {
    std::string chunk = "diff --git a/big.txt b/big.txt\n--- a/big.txt\n+++ b/big.txt\n@@ -1,1 +1,100000 @@\n";
    std::string line(63, 'x');
    if (mode == "flood-cjk") {
      line.clear();
      for (int i = 0; i < 21; i += 1) line += "\xE4\xB8\xAD";
    }
    line = "+" + line + "\n";
    std::string block;
    while (block.size() < 65536) block += line;
    write_all(out, chunk.data(), chunk.size());
    for (size_t sent = 0; sent < 3u * 1024 * 1024; sent += block.size()) write_all(out, block.data(), block.size());
    return 0;
  }
  if (mode == "stderr") {
    std::string warning = "warning: in the working copy of 'crlf.txt', LF will be replaced by CRLF the next time Git touches it\n";
    std::string block;
    while (block.size() < 1024 * 1024) block += warning;
    write_all(err, block.data(), block.size());
  }
  std::string table = read_file(dir + "\\replay.txt");
  std::string want = folder_key(cwd);
  size_t at = 0;
  while (at < table.size()) {
    size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(at, end - at);
    at = end + 1;
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos || t3 == std::string::npos) continue;
    if (folder_key(line.substr(0, t1)) != want || line.substr(t1 + 1, t2 - t1 - 1) != args) continue;
    std::string answer = read_file(dir + "\\" + line.substr(t3 + 1));
    write_all(out, answer.data(), answer.size());
    return atoi(line.substr(t2 + 1, t3 - t2 - 1).c_str());
  }
  const char *no = "fatal: not a git repository (or any of the parent directories): .git\n";
  write_all(err, no, strlen(no));
  return 128;
}
