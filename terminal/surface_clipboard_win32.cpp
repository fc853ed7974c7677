// TerminalSurface on Windows: OSC 52 text to the clipboard, and a clipboard
// bitmap as a PNG file in the temporary folder for pasting.
#include <windows.h>
#include "terminal/surface.h"
#include "qor_core/win32/window_manager/wm_window.h"

// Clipboard text goes straight to the window manager, while a clipboard bitmap takes several
// steps: it is encoded as PNG in the arena, named by local time and handed with the temporary
// folder to clip_image_write. The result code tells a missing bitmap from one that gave no PNG and
// from a missing folder.
void surface_clipboard_set_text(String8 text) { wm_clipboard_set_text(text); }

ClipImageResult surface_clipboard_image_to_file(Arena *arena, String8 *path_out) {
  if (!arena || !path_out) return ClipImage_NoImage;
  if (!OpenClipboard(0)) return ClipImage_NoImage;
  String8 png = {};
  UINT format = IsClipboardFormatAvailable(CF_DIB) ? CF_DIB : IsClipboardFormatAvailable(CF_DIBV5) ? CF_DIBV5 : 0;
  HANDLE data = format ? GetClipboardData(format) : 0;
  if (data) {
    const u8 *dib = (const u8 *)GlobalLock(data);
    if (dib) {
      // The handle belongs to the clipboard, so the pixels are encoded before CloseClipboard and
      // the handle is never freed here.
      png_encode_dib(arena, dib, (u64)GlobalSize(data), &png);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!data) return ClipImage_NoImage;
  if (!png.size) return ClipImage_Unreadable;
  WCHAR temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n >= 260) return ClipImage_NoFolder;
  int n8 = WideCharToMultiByte(CP_UTF8, 0, temp, -1, 0, 0, 0, 0);
  if (n8 <= 0) return ClipImage_NoFolder;
  u8 *folder = push_array_no_zero(arena, u8, (u64)n8);
  WideCharToMultiByte(CP_UTF8, 0, temp, -1, (char *)folder, n8, 0, 0);
  SYSTEMTIME t;
  GetLocalTime(&t);
  String8 name = str8_printf(arena, "velto_clip_%04d%02d%02d_%02d%02d%02d_%03d.png", t.wYear, t.wMonth, t.wDay, t.wHour,
                             t.wMinute, t.wSecond, t.wMilliseconds);
  // n8 counts the terminating zero, which the folder string leaves out.
  return clip_image_write(arena, str8(folder, (u64)n8 - 1), name, png, path_out);
}
