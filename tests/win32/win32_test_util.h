// Helpers of the Windows tests: running the probe, temporary folders, files.
#pragma once
#include <string>
#include <vector>
#include <windows.h>

struct ProbeRun {
  DWORD exit_code;
  bool finished;
  DWORD start_error;  // GetLastError of the last CreateProcessW that failed, else 0
  DWORD wait_result;  // what WaitForSingleObject returned
};

// Runs the probe executable with the arguments (already quoted where needed),
// waiting at most `timeout_ms`, which only ends a hang: a crash report's symbol
// loading took over a minute at a load of 60. A start that fails is tried twice
// more: under a loaded wineserver CreateProcessW now and then fails once and then
// succeeds.
ProbeRun run_probe(const std::wstring &args, DWORD timeout_ms = 150000);

// A fresh folder under the user's temporary folder, removed by the caller.
std::wstring make_temp_dir(const wchar_t *tag);
void remove_tree(const std::wstring &dir);

bool file_exists(const std::wstring &path);
bool dir_exists(const std::wstring &path);
std::string read_file_utf8(const std::wstring &path);      // bytes as they are
std::wstring read_file_utf16(const std::wstring &path);    // a UTF-16 file
std::wstring desktop_folder();

// UTF-16 text as UTF-8.
std::string utf8(const std::wstring &w);
