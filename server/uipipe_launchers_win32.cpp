// The launcher files beside velto.exe: veltoctl.exe and veltod.exe are hard
// links to it (the controller and the daemon pick their face by exe name), the
// scripts start it. A missing launcher is made; a file of the user's is never
// touched. A hard link made for an earlier velto.exe that has since been
// replaced (an update or a rebuild writes a new file) still runs the old
// program, so such a link is made again to this one. A shipped console
// veltoctl.exe is kept: only a window program is ever linked again.
#include "server/uipipe.h"
#include <windows.h>
#include <stdio.h>

static void uipipe_write_new_file(const WCHAR *path, const char *content) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  DWORD size = (DWORD)strlen(content);
  b32 ok = WriteFile(f, content, size, &written, 0) && written == size;
  CloseHandle(f);
  if (!ok) DeleteFileW(path);   // a half-written launcher is worse than none
}

// One file under two names: the same volume and file index.
static b32 uipipe_same_file(const WCHAR *a, const WCHAR *b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const WCHAR *paths[2] = {a, b};
  for (u32 i = 0; i < 2; i += 1) {
    HANDLE f = CreateFileW(paths[i], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (f == INVALID_HANDLE_VALUE) return 0;
    b32 ok = GetFileInformationByHandle(f, &info[i]);
    CloseHandle(f);
    if (!ok) return 0;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// A build of this program: its manifest names the Velto assembly. Only such a
// file can be a launcher this program made.
static b32 uipipe_is_velto_build(const WCHAR *path) {
  HMODULE image = LoadLibraryExW(path, 0, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return 0;
  b32 found = 0;
  HRSRC res = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));   // RT_MANIFEST
  HGLOBAL data = res ? LoadResource(image, res) : 0;
  const u8 *bytes = data ? (const u8 *)LockResource(data) : 0;
  if (bytes) {
    String8 manifest = str8(bytes, SizeofResource(image, res));
    found = str8_find(manifest, 0, str8_lit("name=\"Velto.Velto\""), 0) < manifest.size;
  }
  FreeLibrary(image);
  return found;
}

// The PE header's subsystem is the console's (3). A console program is never a
// link this program made: velto.exe is a window program.
static b32 uipipe_is_console_program(const WCHAR *path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return 0;
  u8 head[4096];
  DWORD got = 0;
  b32 read = ReadFile(f, head, sizeof(head), &got, 0);
  CloseHandle(f);
  if (!read || got < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
  u32 pe = (u32)head[0x3C] | (u32)head[0x3D] << 8 | (u32)head[0x3E] << 16 | (u32)head[0x3F] << 24;
  // "PE\0\0", the 20-byte file header, then the optional header whose
  // Subsystem field sits at offset 68 in both PE32 and PE32+.
  u64 subsystem_at = (u64)pe + 4 + 20 + 68;
  if (subsystem_at + 2 > got || memcmp(head + pe, "PE\0\0", 4) != 0) return 0;
  u16 subsystem = (u16)(head[subsystem_at] | head[subsystem_at + 1] << 8);
  return subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

// Links `file` to `exe` again when it is another Velto build; the new link is
// made under a temporary name and moved over, so the launcher is never missing.
static void uipipe_refresh_link(const WCHAR *file, const WCHAR *exe) {
  if (uipipe_same_file(file, exe) || uipipe_is_console_program(file) || !uipipe_is_velto_build(file)) return;
  WCHAR temp[MAX_PATH];
  if (swprintf(temp, MAX_PATH, L"%ls.%lu.tmp", file, (unsigned long)GetCurrentProcessId()) < 0) return;
  DeleteFileW(temp);
  if (!CreateHardLinkW(temp, exe, 0)) {
    log_printf("[uipipe] could not link a launcher again to this build (error %lu)\n", (unsigned long)GetLastError());
    return;
  }
  if (!MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING)) {
    // Most often the old launcher is running (a daemon); the next start tries again.
    log_printf("[uipipe] a launcher of an earlier build is in use and stays (error %lu)\n", (unsigned long)GetLastError());
    DeleteFileW(temp);
    return;
  }
  log_printf("[uipipe] a launcher of an earlier build now links to this one\n");
}

void uipipe_make_launchers(const u16 *exe_path) {
  const WCHAR *exe = (const WCHAR *)exe_path;
  u64 n = wcslen(exe);
  u64 cut = n;
  while (cut > 0 && exe[cut - 1] != L'\\') cut -= 1;
  if (cut == 0 || n >= MAX_PATH) return;
  WCHAR folder[MAX_PATH];
  memcpy(folder, exe, (cut - 1) * sizeof(WCHAR));
  folder[cut - 1] = 0;

  struct Launcher {
    const WCHAR *name;
    const char *content;   // 0: a hard link to the executable
  } launchers[] = {
      {L"veltoctl.exe", 0},
      {L"veltod.exe", 0},
      {L"velto.cmd", "@echo off\r\n\"%~dp0velto.exe\" %*\r\n"},
      {L"veltoctl.cmd", "@echo off\r\n\"%~dp0velto.exe\" ctl %*\r\n"},
      {L"velto", "#!/bin/sh\nbasedir=$(dirname \"$0\")\nexec \"$basedir/velto.exe\" \"$@\"\n"},
      {L"veltoctl", "#!/bin/sh\nbasedir=$(dirname \"$0\")\nexec \"$basedir/velto.exe\" ctl \"$@\"\n"},
  };
  b32 ctl_linked = 1;
  for (const Launcher &l : launchers) {
    WCHAR file[MAX_PATH];
    if (swprintf(file, MAX_PATH, L"%ls\\%ls", folder, l.name) < 0) continue;
    if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
      if (!l.content) uipipe_refresh_link(file, exe);
      continue;
    }
    if (!l.content) {
      b32 linked = CreateHardLinkW(file, exe, 0);
      if (!linked && wcscmp(l.name, L"veltoctl.exe") == 0) ctl_linked = 0;
      continue;
    }
    // veltoctl.cmd stands in for a veltoctl.exe that could not be linked.
    if (wcscmp(l.name, L"veltoctl.cmd") == 0 && ctl_linked) {
      WCHAR ctl_exe[MAX_PATH];
      swprintf(ctl_exe, MAX_PATH, L"%ls\\veltoctl.exe", folder);
      if (GetFileAttributesW(ctl_exe) != INVALID_FILE_ATTRIBUTES) continue;
    }
    uipipe_write_new_file(file, l.content);
  }
}
