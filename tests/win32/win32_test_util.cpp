/*
 * Launches the probe executable and gives the Windows tests their temporary folders, file reads
 * and UTF-8 conversion. A test usually makes a folder, hands paths inside it to run_probe, reads
 * back what the probe left there and then removes the folder. A failed launch or read comes back
 * as a value, such as a false flag or an empty string, so the caller has to check it.
 */
#include "win32_test_util.h"
#include <shlobj.h>

static std::wstring probe_path() {
  // The build path is a Unix path; Wine maps the root of the file system to Z:.
  std::string unix_path = VELTO_PROBE_EXE;
  std::wstring path;
  if (!unix_path.empty() && unix_path[0] == '/') path = L"Z:";
  for (char c : unix_path) path += (wchar_t)(c == '/' ? '\\' : c);
  return path;
}

ProbeRun run_probe(const std::wstring &args, DWORD timeout_ms) {
  ProbeRun run = {0, false, 0, 0};
  std::wstring exe = probe_path();
  std::wstring command = L"\"" + exe + L"\" " + args;
  // CreateProcessW may write into its command line, so it gets a mutable, zero-terminated copy.
  std::vector<wchar_t> buffer(command.begin(), command.end());
  buffer.push_back(0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; attempt += 1) {
    // Waits 250 ms before the second attempt and 500 ms before the third.
    if (attempt) Sleep(250 * attempt);
    started = CreateProcessW(exe.c_str(), buffer.data(), 0, 0, FALSE, 0, 0, 0, &si, &pi) != 0;
    if (!started) run.start_error = GetLastError();
  }
  if (!started) return run;
  run.wait_result = WaitForSingleObject(pi.hProcess, timeout_ms);
  if (run.wait_result == WAIT_OBJECT_0) {
    run.finished = true;
    GetExitCodeProcess(pi.hProcess, &run.exit_code);
  } else {
    // After a timeout exit_code keeps its initial 0, so callers must test finished before they
    // trust it.
    TerminateProcess(pi.hProcess, 99);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

std::wstring make_temp_dir(const wchar_t *tag) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static LONG counter;
  wchar_t name[MAX_PATH];
  // GetTempPathW ends its result with a backslash; process id and counter keep names apart across
  // and within test processes.
  wsprintfW(name, L"%svelto_%s_%lu_%ld", base, tag, GetCurrentProcessId(), InterlockedIncrement(&counter));
  CreateDirectoryW(name, 0);
  return name;
}

void remove_tree(const std::wstring &dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      // Following ".." would climb out of the folder and delete its siblings.
      if (name == L"." || name == L"..") continue;
      std::wstring path = dir + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // RemoveDirectoryW takes only an empty folder, so the contents go first.
  RemoveDirectoryW(dir.c_str());
}

bool file_exists(const std::wstring &path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool dir_exists(const std::wstring &path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string read_file_utf8(const std::wstring &path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return "";
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof(buf), &got, 0) && got) out.append(buf, got);
  CloseHandle(f);
  return out;
}

std::wstring read_file_utf16(const std::wstring &path) {
  std::string bytes = read_file_utf8(path);
  // A byte order mark stays in the text, and an odd last byte is dropped: 5 bytes give 2 units.
  return std::wstring((const wchar_t *)bytes.data(), bytes.size() / sizeof(wchar_t));
}

std::wstring desktop_folder() {
  PWSTR path = 0;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, 0, &path)) && path) out = path;
  CoTaskMemFree(path);
  return out;
}

std::string utf8(const std::wstring &w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), 0, 0, 0, 0);
  std::string s(n, 0);
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), s.data(), n, 0, 0);
  return s;
}
