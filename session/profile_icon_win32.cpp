// Profile icons on Windows: the built-in pictures from the executable's
// resources and the icon of a shell's program file. A bare program name is
// found by the safe program lookup (system folders, absolute PATH folders),
// never by SearchPath's order, which starts with the current folder.
#include <windows.h>
#include <shellapi.h>
#include "session/profile_icon.h"
#include "terminal/conpty_session.h"

// Supplies the two Windows-only picture sources, each returning 0 when it has nothing so that the
// loader can try the next. A built-in picture is an image file inside the executable and goes
// through icon_decode_image, while a program's icon is extracted as a handle, read as colour and
// mask bitmaps and converted to RGBA. Both end in icon_set_pixels, with the arena passed through
// to choose between deferred and immediate upload.
b32 icon_load_builtin(Arena *arena, ShellProfile *profile) {
  u32 id = icon_builtin_resource_id(profile->kind);
  if (!id) return 0;
  HRSRC res = FindResourceW(0, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!res) return 0;
  HGLOBAL loaded = LoadResource(0, res);
  DWORD size = SizeofResource(0, res);
  const u8 *bytes = loaded ? (const u8 *)LockResource(loaded) : 0;
  if (!bytes || !size) return 0;
  return icon_decode_image(arena, profile, str8((u8 *)bytes, size));
}

// The icon's bitmap as 32-bit top-down BGRA rows.
static b32 icon_read_bitmap(HDC dc, HBITMAP bitmap, u32 w, u32 h, u8 *out) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = (LONG)w;
  // A negative height asks for rows from top to bottom; a positive one would deliver the picture
  // upside down.
  info.bmiHeader.biHeight = -(LONG)h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return GetDIBits(dc, bitmap, 0, h, out, &info, DIB_RGB_COLORS) == (int)h;
}

static b32 icon_pixels_of(Arena *arena, ShellProfile *profile, HICON icon) {
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return 0;
  b32 ok = 0;
  BITMAP bm = {};
  // An icon without a colour bitmap is refused, and the side limit keeps each of the three buffers
  // to at most 256 x 256 x 4 = 262144 bytes.
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bm), &bm) && bm.bmWidth >= 1 && bm.bmHeight >= 1 &&
      bm.bmWidth <= (LONG)ICON_EXE_MAX_SIDE && bm.bmHeight <= (LONG)ICON_EXE_MAX_SIDE) {
    u32 w = (u32)bm.bmWidth, h = (u32)bm.bmHeight;
    ArenaScope scratch = scratch_begin(&arena, arena ? 1 : 0);
    u8 *color = push_array(scratch.arena, u8, (u64)w * h * 4);
    u8 *mask = push_array(scratch.arena, u8, (u64)w * h * 4);
    u8 *rgba = push_array(scratch.arena, u8, (u64)w * h * 4);
    HDC dc = GetDC(0);
    if (dc && icon_read_bitmap(dc, info.hbmColor, w, h, color)) {
      // An unreadable mask is passed as null, which still works for a bitmap with its own alpha.
      b32 has_mask = info.hbmMask && icon_read_bitmap(dc, info.hbmMask, w, h, mask);
      ok = icon_rgba_from_bgra(color, has_mask ? mask : 0, w, h, rgba) && icon_set_pixels(arena, profile, w, h, rgba);
    }
    if (dc) ReleaseDC(0, dc);
    scratch_end(scratch);
  }
  // GetIconInfo hands over copies of both bitmaps, so they are deleted here on success and failure
  // alike.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return ok;
}

b32 icon_load_exe(Arena *arena, ShellProfile *profile, String8 command) {
  String8 program = profile_command_program(command);
  if (!program.size) return 0;
  if (program.size > ICON_PROGRAM_MAX) {
    u64 n = ICON_PROGRAM_MAX;
    while (n > 0 && (program.str[n] & 0xC0) == 0x80) n -= 1;
    program = str8_prefix(program, n);
  }
  ArenaScope scratch = scratch_begin(&arena, arena ? 1 : 0);
  String16 wide = utf16_from_str8(scratch.arena, program);
  const WCHAR *path = (const WCHAR *)wide.str;
  WCHAR found[MAX_PATH];
  // A name with any slash is a path and is used as given; only a bare one such as "pwsh.exe" is
  // looked up.
  b32 bare = str8_find(program, 0, str8_lit("\\"), 0) == program.size && str8_find(program, 0, str8_lit("/"), 0) == program.size;
  if (bare && conpty_find_program(path, found)) path = found;
  HICON icon = 0;
  UINT icon_id = 0;
  UINT got = PrivateExtractIconsW(path, 0, ICON_EXE_MAX_SIDE, ICON_EXE_MAX_SIDE, &icon, &icon_id, 1, 0);
  // Both 0 and 0xFFFFFFFF mean no icon was extracted; the shell's icon for the file is then tried.
  if (got == 0 || got == 0xFFFFFFFFu || !icon) {
    icon = 0;
    SHFILEINFOW sfi = {};
    if (SHGetFileInfoW(path, 0, &sfi, sizeof(sfi), SHGFI_ICON)) icon = sfi.hIcon;
  }
  b32 ok = icon && icon_pixels_of(arena, profile, icon);
  // Either call leaves the handle to its caller, and the pixels have been copied by now.
  if (icon) DestroyIcon(icon);
  scratch_end(scratch);
  return ok;
}
