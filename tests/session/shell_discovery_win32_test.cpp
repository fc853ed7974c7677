// Shell discovery against the real system (Wine in CI): Windows Terminal's
// settings file where the discovery looks for it, WSL distributions in the
// registry, and the shells installed in the prefix.
#if defined(_WIN32)
#include <windows.h>
#include "session/shell_profiles.h"
#include "terminal/conpty_session.h"
#include <gtest/gtest.h>
#include <string>

// Builds the string from pointer and size, so the source needs no terminator. The result is a copy
// that stays valid after the arena or a global setting changes, which the tests below rely on.
static std::string text8(String8 s) { return std::string((const char *)s.str, s.size); }

// GetTempPathW returns a path ending in a backslash, so the name is appended directly. The process
// id keeps parallel runs apart: velto_wt_ in process 1234 becomes velto_wt_1234. A folder that
// already exists is simply reused.
static std::wstring temp_folder(const wchar_t *name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::wstring dir = std::wstring(base) + name + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(dir.c_str(), 0);
  return dir;
}

// Overwrites an existing file, and the parent folder must already exist. A failed ASSERT_NE leaves
// only this helper; the calling test carries on with the failure recorded.
static void write_file(const std::wstring &path, const std::string &text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, text.data(), (DWORD)text.size(), &written, 0);
  CloseHandle(h);
}

// Matches the exact, case-sensitive name and returns the first hit, or null. The pointer refers to
// the list's own storage, so callers must not keep it past the arena.
static const ShellProfile *find_profile(ShellProfileList *list, const char *name) {
  for (u32 i = 0; i < list->count; i += 1) {
    if (text8(list->profiles[i].name) == name) return &list->profiles[i];
  }
  return nullptr;
}

// Gives each test its own arena and list, and points LOCALAPPDATA at a temporary folder so that
// the user's real terminal settings cannot affect the result.
struct DiscoveryTest : ::testing::Test {
  Arena *arena = 0;
  ShellProfileList *list = 0;
  std::wstring saved_local;
  std::wstring root;
  void SetUp() override {
    arena = arena_alloc();
    list = push_struct(arena, ShellProfileList);
    // Zeroed so that an unset variable yields an empty saved_local, which TearDown takes as a sign
    // to remove the variable again.
    wchar_t old[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", old, MAX_PATH);
    saved_local = old;
    root = temp_folder(L"velto_wt_");
    SetEnvironmentVariableW(L"LOCALAPPDATA", root.c_str());
  }
  void TearDown() override {
    // A null value deletes the variable, whereas an empty string would not restore the unset
    // state.
    SetEnvironmentVariableW(L"LOCALAPPDATA", saved_local.empty() ? 0 : saved_local.c_str());
    arena_destroy(arena);
  }
};

TEST_F(DiscoveryTest, WindowsTerminalSettingsAreImportedFromTheFirstUsableLocation) {
  // The first location holds a file of 4 MiB: skipped. The third one is read.
  std::wstring packages = root + L"\\Packages";
  // CreateDirectoryW makes only the last path component, so every level needs its own call,
  // parents first.
  CreateDirectoryW(packages.c_str(), 0);
  std::wstring stable = packages + L"\\Microsoft.WindowsTerminal_8wekyb3d8bbwe";
  CreateDirectoryW(stable.c_str(), 0);
  CreateDirectoryW((stable + L"\\LocalState").c_str(), 0);
  write_file(stable + L"\\LocalState\\settings.json", std::string(4 * 1024 * 1024, ' '));
  CreateDirectoryW((root + L"\\Microsoft").c_str(), 0);
  CreateDirectoryW((root + L"\\Microsoft\\Windows Terminal").c_str(), 0);
  write_file(root + L"\\Microsoft\\Windows Terminal\\settings.json", R"({
    "defaultProfile": "{22}",
    "profiles": { "list": [
      { "guid": "{11}", "name": "Command Prompt", "commandline": "%SystemRoot%\\System32\\cmd.exe" },
      { "guid": "{22}", "name": "Dev shell", "commandline": "cmd.exe /k echo dev", "startingDirectory": "%TEMP%" }
    ] }
  })");
  profile_import_windows_terminal(arena, list);
  ASSERT_EQ(list->count, 2u);
  const ShellProfile *cmd = find_profile(list, "Command Prompt");
  ASSERT_TRUE(cmd);
  EXPECT_EQ(text8(cmd->command).find('%'), std::string::npos) << "environment references are expanded";
  // The default is given by guid: {22} belongs to the second entry, hence index 1.
  EXPECT_EQ(list->default_index, 1u);
  EXPECT_EQ(text8(list->profiles[1].start_dir).find('%'), std::string::npos);
}

TEST_F(DiscoveryTest, WslDistributionsFromTheRegistry) {
  const wchar_t *lxss = L"Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";
  const wchar_t *names[] = {L"VeltoTestDistro", L"docker-desktop"};
  const wchar_t *keys[] = {L"{velto-test-1}", L"{velto-test-2}"};
  for (int i = 0; i < 2; i += 1) {
    std::wstring path = std::wstring(lxss) + L"\\" + keys[i];
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, 0, 0, KEY_WRITE, 0, &key, 0), ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: VeltoTestDistro has 15 characters, so (15
    // + 1) * 2 = 32.
    RegSetValueExW(key, L"DistributionName", 0, REG_SZ, (const BYTE *)names[i], (DWORD)((wcslen(names[i]) + 1) * 2));
    RegCloseKey(key);
  }
  profile_add_wsl(arena, list);
  // The keys are removed before the checks, because a failing ASSERT_TRUE would return early and
  // leave them in the user's registry.
  for (int i = 0; i < 2; i += 1) RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(lxss) + L"\\" + keys[i]).c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, lxss);  // only when nothing else is registered there
  const ShellProfile *p = find_profile(list, "VeltoTestDistro");
  ASSERT_TRUE(p);
  EXPECT_EQ(text8(p->command), "wsl.exe -d VeltoTestDistro --cd ~");
  EXPECT_EQ(p->wsl, 1u);
  EXPECT_EQ(find_profile(list, "docker-desktop"), nullptr);
}

TEST_F(DiscoveryTest, InstalledShellsComeFromTheSystemNotTheCurrentFolder) {
  // A planted cmd.exe and pwsh.exe in the current folder must not become shells.
  std::wstring plant = temp_folder(L"velto_plant_");
  write_file(plant + L"\\cmd.exe", "MZ planted");
  write_file(plant + L"\\pwsh.exe", "MZ planted");
  wchar_t old_cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, old_cwd);
  SetCurrentDirectoryW(plant.c_str());
  profile_add_installed(arena, list);
  // Restored before the cleanup, since Windows refuses to remove a folder that is some process's
  // current directory.
  SetCurrentDirectoryW(old_cwd);
  DeleteFileW((plant + L"\\cmd.exe").c_str());
  DeleteFileW((plant + L"\\pwsh.exe").c_str());
  RemoveDirectoryW(plant.c_str());
  const ShellProfile *cmd = find_profile(list, "Command Prompt");
  ASSERT_TRUE(cmd) << "the prefix has cmd.exe";
  std::string command = text8(cmd->command);
  // Path case varies between systems (System32, system32), so the command is lowered before the
  // search.
  for (char &c : command) c = (char)tolower((unsigned char)c);
  EXPECT_NE(command.find("system32\\cmd.exe"), std::string::npos) << command;
  EXPECT_EQ(command.find("velto_plant_"), std::string::npos);
  const ShellProfile *pwsh = find_profile(list, "PowerShell 7");
  // PowerShell 7 is optional on the machine; its path is checked only when it was found.
  if (pwsh) {
    EXPECT_EQ(text8(pwsh->command).find("velto_plant_"), std::string::npos);
  }
}

TEST_F(DiscoveryTest, WinesPowerShellStubIsNeitherOfferedNorTheDefault) {
  // Wine's powershell.exe prints a notice and exits at once: offered as a
  // shell, or made the default, every new tab and session would die with it.
  profile_add_installed(arena, list);
  const ShellProfile *ps = find_profile(list, "Windows PowerShell");
  ShellDefaultChoice choice = {};
  profile_resolve_default(list, &choice);
  // Read before the setting is cleared on the next line; fallback then captures the shell used
  // without that choice. Both must avoid the stub.
  std::string chosen = text8(conpty_default_shell());
  conpty_default_shell_set(str8_empty());
  std::string fallback = text8(conpty_default_shell());
  if (!conpty_running_under_wine()) {
    EXPECT_TRUE(ps) << "Windows keeps Windows PowerShell";
    return;
  }
  // The message is evaluated only on failure, so ps is not dereferenced when it is null as
  // expected.
  EXPECT_FALSE(ps) << text8(ps->command);
  // Iterates over pointers so the lowering changes chosen itself, which the cmd.exe search below
  // depends on.
  for (std::string *c : {&chosen, &fallback}) {
    for (char &ch : *c) ch = (char)tolower((unsigned char)ch);
    EXPECT_EQ(c->find("powershell"), std::string::npos) << *c;
  }
  if (!find_profile(list, "PowerShell 7")) {
    EXPECT_NE(chosen.find("cmd.exe"), std::string::npos) << chosen;
  }
}

TEST_F(DiscoveryTest, TheThreadFindsCommandPrompt) {
  ShellDiscovery *d = push_struct(arena, ShellDiscovery);
  ShellProfileList *dst = push_struct(arena, ShellProfileList);
  profile_discovery_start(d);
  // The ceiling only ends a hang: the thread starts shells, seconds each under a loaded Wine.
  for (u64 end = GetTickCount64() + 120000; !profile_discovery_poll(d, dst) && GetTickCount64() < end;) Sleep(5);
  ASSERT_GT(dst->count, 0u);
  EXPECT_TRUE(find_profile(dst, "Command Prompt"));
  for (u32 i = 0; i < dst->count; i += 1) printf("  profile: %s | %s\n", text8(dst->profiles[i].name).c_str(), text8(dst->profiles[i].command).c_str());
  ShellDefaultChoice choice = {};
  profile_resolve_default(dst, &choice);
  EXPECT_EQ(text8(conpty_default_shell_chosen()), text8(profile_default(dst)->command));
  // The chosen shell is process-wide, so it is cleared to keep this test's choice out of later
  // ones.
  conpty_default_shell_set(str8_empty());
}
#endif
