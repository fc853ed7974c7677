// Helpers of the Windows tests: running the probe, temporary folders, files.
#pragma once
#include <string>
#include <vector>
#include <windows.h>

struct ProbeRun {
  DWORD exit_code;
  bool finished;
};

// Runs the probe executable with the arguments (already quoted where needed),
// waiting at most `timeout_ms`.
ProbeRun run_probe(const std::wstring &args, DWORD timeout_ms = 60000);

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
