// The Windows sources of shell discovery: Windows Terminal's settings file,
// the WSL distributions in the registry and the shells installed on the machine.
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <wchar.h>
#include "session/shell_profiles.h"
#include "terminal/conpty_session.h"
#include "workspace/workspace_text.h"

// Fills the profile list from three Windows sources: the first usable Windows Terminal settings
// file, the WSL distributions registered for the current user, and programs found on the machine.
// The last source tests which kinds are already listed, so it has to run after the settings import
// for those tests to prevent duplicates. Its lookups yield a full path or an empty string, and
// add_found turns a path into a profile. Texts kept in a profile go on the caller's arena, while
// conversions use scratch. The last two functions bracket the discovery thread's use of COM.
static String8 profile_expand_env(Arena *arena, String8 text) {
  if (text.size == 0) return str8_copy(arena, text);
  ArenaScope scratch = scratch_begin(&arena, 1);
  String16 wide = utf16_from_str8(scratch.arena, text);
  // Without a buffer the call returns the size needed, in UTF-16 units with the terminator.
  DWORD need = ExpandEnvironmentStringsW((WCHAR *)wide.str, 0, 0);
  // The unexpanded copy is the result whenever either expansion call fails.
  String8 result = str8_copy(arena, text);
  if (need > 0) {
    WCHAR *buf = push_array(scratch.arena, WCHAR, need + 1);
    DWORD got = ExpandEnvironmentStringsW((WCHAR *)wide.str, buf, need + 1);
    // The count includes the terminator, hence got - 1: a value of xy returns 3 and gives two
    // units. A count above the buffer means the value grew between the calls, and the unexpanded
    // text stays.
    if (got > 0 && got <= need + 1) result = str8_from_utf16(arena, String16{(u16 *)buf, got - 1});
  }
  scratch_end(scratch);
  return result;
}

// The first file that passes the size test and reads as non-empty ends the search, even if it
// yields no profile, so settings of two installations are not mixed. Without LOCALAPPDATA nothing
// is added.
void profile_import_windows_terminal(Arena *arena, ShellProfileList *list) {
  ArenaScope scratch = scratch_begin(&arena, 1);
  String8 base = os_get_env(scratch.arena, "LOCALAPPDATA");
  if (base.size) {
    static const char *tails[] = {
      "\\Packages\\Microsoft.WindowsTerminal_8wekyb3d8bbwe\\LocalState\\settings.json",
      "\\Packages\\Microsoft.WindowsTerminalPreview_8wekyb3d8bbwe\\LocalState\\settings.json",
      "\\Microsoft\\Windows Terminal\\settings.json",
    };
    for (u32 i = 0; i < array_count(tails); i += 1) {
      String8 path = str8_printf(scratch.arena, "%.*s%s", str8_varg(base), tails[i]);
      PathProperties props = os_path_properties(path);
      if (props.size < 1 || props.size > PROFILE_SETTINGS_MAX_BYTES || (props.flags & PathFlag_Directory)) continue;
      String8 text = os_file_read_all(scratch.arena, path);
      if (text.size == 0) continue;
      profile_import_windows_terminal_text(arena, list, text, profile_expand_env);
      break;
    }
  }
  scratch_end(scratch);
}

void profile_add_wsl(Arena *arena, ShellProfileList *list) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Lxss", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; i += 1) {
    WCHAR sub[256];
    // Reset on each round, because RegEnumKeyExW replaces it with the length of the name it
    // returned.
    DWORD sub_len = array_count(sub);
    LONG rc = RegEnumKeyExW(key, i, sub, &sub_len, 0, 0, 0, 0);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    WCHAR name[256];
    DWORD bytes = sizeof(name);
    if (RegGetValueW(key, sub, L"DistributionName", RRF_RT_REG_SZ, 0, name, &bytes) != ERROR_SUCCESS) continue;
    // The byte count covers the terminator: Ubuntu arrives as 14 bytes, 7 units, and trimming the
    // zero leaves 6.
    u64 units = bytes / sizeof(WCHAR);
    while (units && name[units - 1] == 0) units -= 1;
    String8 distro = str8_from_utf16(arena, String16{(u16 *)name, units});
    if (distro.size > 255) distro.size = 255;
    // Docker Desktop registers these distributions for its own engine; they are not meant as
    // interactive shells.
    if (distro.size == 0 || text_equal_nocase(distro, str8_lit("docker-desktop")) ||
        text_equal_nocase(distro, str8_lit("docker-desktop-data"))) {
      continue;
    }
    ShellProfile p = {};
    p.name = distro;
    p.wsl_distro = distro;
    p.command = profile_wsl_command(arena, distro);
    p.start_dir = str8_lit("~");
    p.badge = str8_lit("WSL");
    p.kind = ShellProfile_Wsl;
    p.wsl = 1;
    p.accent = profile_accent_rgb(0x1793D1);
    profile_add(arena, list, &p);
  }
  RegCloseKey(key);
}

static b32 file_exists_w(const WCHAR *path) {
  DWORD attrs = GetFileAttributesW(path);
  // A folder of that name does not count as the program.
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Looks for a program by name without ever consulting the program's own
// folder or the current folder (a planted cmd.exe there must not become a
// shell). The result is a full path, or empty.
static String8 find_on_path(Arena *arena, const WCHAR *program) {
  WCHAR full[MAX_PATH];
  if (!conpty_find_program(program, full)) return str8_empty();
  return str8_from_utf16(arena, String16{(u16 *)full, wcslen(full)});
}

// Expands environment references, makes the path absolute and accepts it only
// when it names an existing file that is not a folder.
static String8 find_file(Arena *arena, const char *path) {
  ArenaScope scratch = scratch_begin(&arena, 1);
  String8 expanded = profile_expand_env(scratch.arena, str8_cstring(path));
  String16 wide = utf16_from_str8(scratch.arena, expanded);
  WCHAR full[MAX_PATH * 2];
  DWORD n = GetFullPathNameW((WCHAR *)wide.str, array_count(full), full, 0);
  String8 result = str8_empty();
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed. Comparing it with the buffer size tells the two apart, so a cut path is not used.
  if (n > 0 && n < array_count(full) && file_exists_w(full)) result = str8_from_utf16(arena, String16{(u16 *)full, n});
  scratch_end(scratch);
  return result;
}

// Wine's powershell.exe prints a notice and exits: it is no shell to offer,
// and must never become the default.
static b32 path_is_wine_stub(Arena *arena, String8 path) {
  if (path.size == 0) return 0;
  ArenaScope scratch = scratch_begin(&arena, 1);
  String16 wide = utf16_from_str8(scratch.arena, path);
  // The file is examined just under Wine; on Windows the first test ends the expression.
  b32 stub = conpty_running_under_wine() && conpty_file_is_wine_builtin((WCHAR *)wide.str);
  scratch_end(scratch);
  return stub;
}

static b32 list_has_kind(ShellProfileList *list, u32 kind) {
  for (u32 i = 0; i < list->count; i += 1) {
    if (list->profiles[i].kind == kind) return 1;
  }
  return 0;
}

// An empty path adds nothing, so callers can pass a lookup's result straight in. The path is
// quoted because it may contain blanks, as C:\Program Files does; args follow outside the quotes,
// and null leaves no trailing blank.
static void add_found(Arena *arena, ShellProfileList *list, const char *name, String8 path, const char *args,
                      const char *badge, u32 kind, u32 accent) {
  if (path.size == 0) return;
  ShellProfile p = {};
  p.name = str8_cstring(name);
  p.command = args ? str8_printf(arena, "\"%.*s\" %s", str8_varg(path), args) : str8_printf(arena, "\"%.*s\"", str8_varg(path));
  p.badge = str8_cstring(badge);
  p.kind = kind;
  p.accent = profile_accent_rgb(accent);
  profile_add(arena, list, &p);
}

// For the two PowerShells the search path is tried first and the standard folder second. The kind
// tests cover PowerShell 7, Windows PowerShell, Command Prompt and Nushell; the entries after them
// are offered without such a test.
void profile_add_installed(Arena *arena, ShellProfileList *list) {
  if (!list_has_kind(list, ShellProfile_PowerShell7)) {
    String8 path = find_on_path(arena, L"pwsh.exe");
    if (path.size == 0) path = find_file(arena, "%ProgramFiles%\\PowerShell\\7\\pwsh.exe");
    add_found(arena, list, "PowerShell 7", path, 0, "PS", ShellProfile_PowerShell7, 0x2D79D0);
  }
  if (!list_has_kind(list, ShellProfile_WindowsPowerShell)) {
    String8 path = find_on_path(arena, L"powershell.exe");
    if (path.size == 0) path = find_file(arena, "%SystemRoot%\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    // Emptying the path makes add_found skip the stub, so no later test is needed.
    if (path_is_wine_stub(arena, path)) path = str8_empty();
    add_found(arena, list, "Windows PowerShell", path, 0, "PS", ShellProfile_WindowsPowerShell, 0x012456);
  }
  if (!list_has_kind(list, ShellProfile_CommandPrompt)) {
    add_found(arena, list, "Command Prompt", find_on_path(arena, L"cmd.exe"), 0, "CMD", ShellProfile_CommandPrompt, 0x8CA3B8);
  }
  if (!list_has_kind(list, ShellProfile_Nushell)) {
    add_found(arena, list, "Nushell", find_on_path(arena, L"nu.exe"), 0, "NU", ShellProfile_Nushell, 0x3DA639);
  }
  // The flags -i and -l ask for an interactive login shell. BusyBox is one program holding many
  // tools, so its arguments begin with sh to pick the shell.
  static const struct {
    const WCHAR *program;
    const char *name, *args;
  } others[] = {
    {L"bash.exe", "Bash", "-i -l"}, {L"zsh.exe", "Zsh", "-l"}, {L"fish.exe", "Fish", "-l"},
    {L"xonsh.exe", "Xonsh", 0}, {L"elvish.exe", "Elvish", 0}, {L"busybox.exe", "BusyBox shell", "sh -l"},
  };
  for (u32 i = 0; i < array_count(others); i += 1) {
    add_found(arena, list, others[i].name, find_on_path(arena, others[i].program), others[i].args, "SH",
              ShellProfile_Other, 0x80B918);
  }
  static const char *git[] = {"%ProgramFiles%\\Git\\bin\\bash.exe", "%ProgramFiles(x86)%\\Git\\bin\\bash.exe",
                              "%LOCALAPPDATA%\\Programs\\Git\\bin\\bash.exe"};
  // The first installation found wins, and the break keeps this loop to one Git Bash entry.
  for (u32 i = 0; i < array_count(git); i += 1) {
    String8 path = find_file(arena, git[i]);
    if (path.size == 0) continue;
    add_found(arena, list, "Git Bash", path, "-i -l", "GIT", ShellProfile_GitBash, 0xF05032);
    break;
  }
  add_found(arena, list, "MSYS2 Bash", find_file(arena, "C:\\msys64\\usr\\bin\\bash.exe"), "-i -l", "SH",
            ShellProfile_Other, 0x80B918);
  add_found(arena, list, "Cygwin Bash", find_file(arena, "C:\\cygwin64\\bin\\bash.exe"), "-i -l", "SH",
            ShellProfile_Other, 0x80B918);
  WCHAR conda[260];
  DWORD n = GetEnvironmentVariableW(L"CONDA_EXE", conda, array_count(conda));
  // Zero means the variable is unset or empty; 260 or more is the size needed by a value that did
  // not fit, so conda holds no usable text.
  if (n > 0 && n < 260) {
    String8 exe = str8_from_utf16(arena, String16{(u16 *)conda, n});
    s64 at = text_find(exe, str8_lit("\\Scripts\\conda.exe"), 1);
    // The installation folder is what precedes the match: C:\mc3\Scripts\conda.exe matches at 6,
    // giving C:\mc3 and then C:\mc3\Scripts\activate.bat. A match at 0 would leave no folder and
    // is refused.
    if (at > 0) {
      String8 root = str8_prefix(exe, (u64)at);
      String8 activate = str8_printf(arena, "%.*s\\Scripts\\activate.bat", str8_varg(root));
      String16 wide = utf16_from_str8(arena, activate);
      String8 cmd = find_on_path(arena, L"cmd.exe");
      if (file_exists_w((WCHAR *)wide.str) && cmd.size) {
        ShellProfile p = {};
        p.name = str8_lit("Anaconda Prompt");
        // /K keeps the prompt open after the batch file has set up the environment; /C would close
        // it at once.
        p.command = str8_printf(arena, "\"%.*s\" /K \"%.*s\"", str8_varg(cmd), str8_varg(activate));
        p.badge = str8_lit("CON");
        p.kind = ShellProfile_Anaconda;
        p.accent = profile_accent_rgb(0x43B02A);
        profile_add(arena, list, &p);
      }
    }
  }
}

b32 profile_platform_thread_begin(void) {
  HRESULT hr = CoInitializeEx(0, COINIT_MULTITHREADED);
  // S_FALSE, meaning COM was already initialized on this thread, counts as success here and also
  // needs its matching CoUninitialize. A real failure must not be matched, so the result is
  // carried to profile_platform_thread_end, which has to run on the same thread.
  return SUCCEEDED(hr);
}

void profile_platform_thread_end(b32 began) {
  if (began) CoUninitialize();
}
