// A small Windows-side helper for the end-to-end window check:
//   e2e_window_tool size                 the console's columns and lines, as "Columns: N" / "Lines: N"
//                                        (Wine has no `mode con`); run it inside a pane's shell
//   e2e_window_tool count FILE           appends 1, 2, 3, ... to FILE, one line every 200 ms, until killed
//   e2e_window_tool hold                 stays on Wine's desktop, with no window shown, until killed: Wine
//                                        closes its desktop a second after the last program on it ends,
//                                        and a window started in that second gets no display driver;
//                                        exits 3 at once when it met such a closing desktop itself
//   e2e_window_tool balloon SECONDS      opens a window of its own, adds Velto's tray icon to it and shows
//                                        the balloon of a kind-1 alert with an empty body (the product's
//                                        code), then keeps pumping for SECONDS
//   e2e_window_tool relaunch EXE COMMAND FOLDER [APPDATA]
//                                        starts EXE as the elevated relaunch does ("runas", the
//                                        product's parameters --new-window --dir= --shell=), with
//                                        APPDATA set for it when given; on failure prints the error
//   e2e_window_tool elevated             prints "elevated 1" or "elevated 0" (app_is_elevated)
//   e2e_window_tool clipimage W H RRGGBB [SECONDS]
//                                        puts a W x H bitmap of one colour on the clipboard (CF_DIB,
//                                        32 bits per pixel, bottom-up); prints "clipboard set" and stays
//                                        SECONDS as the clipboard's owner
//   e2e_window_tool clipget FILE         writes the clipboard's text to FILE as UTF-8 (fails without text)
//   e2e_window_tool clipfile FILE        puts the text of the UTF-8 file FILE on the clipboard as it is
//   e2e_window_tool resize TITLE W H     resizes the top-level window TITLE to W x H pixels
//   e2e_window_tool close TITLE          asks the top-level window TITLE to close (WM_CLOSE)
//   e2e_window_tool rect TITLE           prints the client size of TITLE as "W H"
//   e2e_window_tool tray TITLE EVENT     sends the tray icon's callback (0x465) with the mouse
//                                        message EVENT (e.g. 0x202) as lParam, by SendNotifyMessageW
//                                        as Wine's tray does
//   e2e_window_tool visible TITLE        prints 1 when TITLE is visible, else 0 (hidden windows count)
//   e2e_window_tool maximize TITLE       maximises TITLE (ShowWindowAsync)
//   e2e_window_tool minimize TITLE       minimises TITLE (ShowWindowAsync), as its minimise button does
//   e2e_window_tool wait FILE            waits until FILE exists (at most ten minutes), then exits 0
//   e2e_window_tool holdfile PATH SHARE UNTIL
//                                        holds PATH open for reading as another program would, sharing
//                                        nothing (SHARE "none") or only its deletion ("delete"); prints
//                                        "holding", then "released" once the file UNTIL exists (at most
//                                        ten minutes); "not held: error N" when it cannot be opened
//   e2e_window_tool zoomed TITLE         prints 1 when TITLE is maximised, else 0
//   e2e_window_tool iconic TITLE         prints 1 when TITLE is minimised, else 0
//   e2e_window_tool hittest TITLE X Y    what TITLE answers WM_NCHITTEST for the client point X, Y
//   e2e_window_tool restore TITLE        restores TITLE from minimised or maximised (ShowWindowAsync)
//   e2e_window_tool clip TEXT            puts TEXT on the clipboard as Unicode text; "\r" and "\n" in
//                                        TEXT stand for CR and LF
// Without a window manager, Wine ignores size changes made from the X side, so
// the resize goes through SetWindowPos as a Windows program would do it.
#include "app/app_links.h"
#include "app/app_tray_text.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static HWND tool_find(const char *title) {
  wchar_t wide[256];
  if (!MultiByteToWideChar(CP_UTF8, 0, title, -1, wide, 256)) return 0;
  return FindWindowW(0, wide);
}

static int tool_console_size(void) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) {
    fprintf(stderr, "no console\n");
    return 1;
  }
  printf("Columns: %d\nLines: %d\n", info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1);
  CloseHandle(out);
  return 0;
}

static int tool_balloon(int seconds) {
  tctx_set(tctx_create());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(0);
  wc.lpszClassName = L"velto-e2e-balloon";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowW(wc.lpszClassName, L"Velto balloon test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, wc.hInstance, 0);
  if (!hwnd || !tray_shell_add(hwnd)) {
    fprintf(stderr, "no tray icon\n");
    return 1;
  }
  TrayAlert alert = {TrayAlert_WaitingForInput, 1, 1, str8_empty(), str8_empty()};
  if (!tray_shell_balloon(hwnd, &alert, str8_lit("Claude Code"))) {
    fprintf(stderr, "no balloon\n");
    return 1;
  }
  printf("balloon shown\n");
  fflush(stdout);
  DWORD end = GetTickCount() + (DWORD)seconds * 1000;
  while (GetTickCount() < end) {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(20);
  }
  tray_shell_delete(hwnd);
  return 0;
}

// Another program (the window reading what was pasted) may hold the clipboard: it is waited
// for by the clock, as long as a loaded machine may need; the ceiling only ends a hang.
static b32 clipboard_open(void) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(20)) {
    if (OpenClipboard(0)) return 1;
  }
  return 0;
}

static int tool_clip_set(const wchar_t *wide, size_t n) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(wchar_t));
  if (!memory) return 1;
  wchar_t *to = (wchar_t *)GlobalLock(memory);
  memcpy(to, wide, n * sizeof(wchar_t));
  to[n] = 0;
  GlobalUnlock(memory);
  if (clipboard_open()) {
    EmptyClipboard();
    b32 ok = SetClipboardData(CF_UNICODETEXT, memory) != 0;
    CloseClipboard();
    return ok ? 0 : 1;
  }
  GlobalFree(memory);
  return 1;
}

static int tool_clip(const char *text) {
  wchar_t wide[4096];
  int n = 0;
  for (const char *p = text; *p && n < 4095; p += 1) {
    if (p[0] == '\\' && (p[1] == 'r' || p[1] == 'n')) {
      wide[n++] = p[1] == 'r' ? L'\r' : L'\n';
      p += 1;
    } else {
      wide[n++] = (wchar_t)(unsigned char)*p;
    }
  }
  return tool_clip_set(wide, (size_t)n);
}

// The text of a UTF-8 file, byte for byte: a text longer than a command line may be.
static int tool_clip_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return 1;
  std::string utf8;
  char piece[65536];
  for (size_t n; (n = fread(piece, 1, sizeof(piece), f)) > 0;) utf8.append(piece, n);
  fclose(f);
  if (utf8.empty()) return 1;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), 0, 0);
  if (n <= 0) return 1;
  std::wstring wide((size_t)n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], n);
  return tool_clip_set(wide.data(), wide.size());
}

// Writes the clipboard's text (CF_UNICODETEXT) to PATH as UTF-8, byte for byte; fails when the
// clipboard holds no text.
static int tool_clip_get(const char *path) {
  if (clipboard_open()) {
    int rc = 1;
    HANDLE memory = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *wide = memory ? (const wchar_t *)GlobalLock(memory) : 0;
    if (wide) {
      int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, 0, 0, 0, 0);
      std::string utf8((size_t)(bytes > 0 ? bytes : 1), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], bytes, 0, 0);
      GlobalUnlock(memory);
      FILE *file = fopen(path, "wb");
      if (file) {
        fwrite(utf8.data(), 1, bytes > 0 ? (size_t)bytes - 1 : 0, file);
        rc = fclose(file) == 0 ? 0 : 1;
      }
    }
    CloseClipboard();
    return rc;
  }
  return 1;
}

static int tool_clip_image(int w, int h, unsigned rgb, int hold_seconds) {
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return 2;
  SIZE_T size = sizeof(BITMAPINFOHEADER) + (SIZE_T)w * h * 4;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return 1;
  u8 *dib = (u8 *)GlobalLock(memory);
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  memcpy(dib, &header, sizeof(header));
  u8 *pixels = dib + sizeof(header);
  for (int i = 0; i < w * h; i += 1) {
    pixels[i * 4 + 0] = (u8)(rgb & 0xFF);
    pixels[i * 4 + 1] = (u8)((rgb >> 8) & 0xFF);
    pixels[i * 4 + 2] = (u8)((rgb >> 16) & 0xFF);
    pixels[i * 4 + 3] = 0xFF;
  }
  GlobalUnlock(memory);
  if (!clipboard_open()) {
    GlobalFree(memory);
    return 1;
  }
  EmptyClipboard();
  b32 ok = SetClipboardData(CF_DIB, memory) != 0;
  CloseClipboard();
  if (!ok) {
    GlobalFree(memory);
    return 1;
  }
  printf("clipboard set\n");
  fflush(stdout);
  if (hold_seconds > 0) Sleep((DWORD)hold_seconds * 1000);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "size") == 0) return tool_console_size();
  if (argc >= 3 && strcmp(argv[1], "clip") == 0) return tool_clip(argv[2]);
  if (argc >= 3 && strcmp(argv[1], "clipget") == 0) return tool_clip_get(argv[2]);
  if (argc >= 3 && strcmp(argv[1], "clipfile") == 0) return tool_clip_file(argv[2]);
  if (argc >= 5 && strcmp(argv[1], "clipimage") == 0) {
    return tool_clip_image(atoi(argv[2]), atoi(argv[3]), (unsigned)strtoul(argv[4], 0, 16), argc >= 6 ? atoi(argv[5]) : 0);
  }
  if (argc >= 3 && strcmp(argv[1], "balloon") == 0) return tool_balloon(atoi(argv[2]));
  if (argc >= 5 && strcmp(argv[1], "relaunch") == 0) {
    tctx_set(tctx_create());
    wchar_t exe[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, exe, MAX_PATH)) return 1;
    if (argc >= 6) SetEnvironmentVariableA("APPDATA", argv[5]);
    if (app_start_elevated(exe, str8_cstring(argv[3]), str8_cstring(argv[4]))) return 0;
    printf("runas failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  if (argc >= 2 && strcmp(argv[1], "elevated") == 0) {
    printf("elevated %u\n", app_is_elevated());
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "hold") == 0) {
    // A desktop met while it closes gives this process no display driver: no window of its own
    // can be made (a message-only one still can). Exit 3 says so, judged as velto.exe judges it,
    // and the caller starts again.
    GetDesktopWindow();
    char why[160];
    if (!wm_window_can_open(why, sizeof(why))) return 3;
    if (!CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, 0, 0)) return 1;
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "count") == 0) {
    for (unsigned n = 1;; n += 1) {
      FILE *f = fopen(argv[2], "a");
      if (f) {
        fprintf(f, "%u\n", n);
        fclose(f);
      }
      Sleep(200);
    }
  }
  if (argc >= 5 && strcmp(argv[1], "holdfile") == 0) {
    DWORD share = strcmp(argv[3], "delete") == 0 ? FILE_SHARE_DELETE : 0;
    HANDLE held = CreateFileA(argv[2], GENERIC_READ, share, 0, OPEN_EXISTING, 0, 0);
    if (held == INVALID_HANDLE_VALUE) {
      printf("not held: error %lu\n", (unsigned long)GetLastError());
      return 1;
    }
    printf("holding\n");
    fflush(stdout);
    for (int i = 0; i < 6000 && GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES; i += 1) Sleep(100);
    CloseHandle(held);
    printf("released\n");
    fflush(stdout);
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "wait") == 0) {
    for (int i = 0; i < 6000; i += 1) {
      if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) return 0;
      Sleep(100);
    }
    return 1;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: e2e_window_tool size | clip TEXT | clipget FILE | count FILE | hold | balloon SECONDS | relaunch EXE COMMAND FOLDER [APPDATA] | elevated | resize TITLE W H | close TITLE | rect TITLE | tray TITLE EVENT | visible TITLE | maximize TITLE | minimize TITLE | restore TITLE | wait FILE | holdfile PATH SHARE UNTIL | zoomed TITLE | iconic TITLE | hittest TITLE X Y\n");
    fprintf(stderr, "usage: e2e_window_tool size | clipimage W H RRGGBB | count FILE | hold | balloon SECONDS | relaunch EXE COMMAND FOLDER [APPDATA] | elevated | resize TITLE W H | close TITLE | rect TITLE | tray TITLE EVENT | visible TITLE | maximize TITLE | minimize TITLE | restore TITLE | wait FILE | holdfile PATH SHARE UNTIL | zoomed TITLE | iconic TITLE | hittest TITLE X Y\n");
    return 2;
  }
  HWND hwnd = tool_find(argv[2]);
  if (!hwnd) {
    fprintf(stderr, "no window titled '%s'\n", argv[2]);
    return 1;
  }
  if (strcmp(argv[1], "resize") == 0 && argc >= 5) {
    int w = atoi(argv[3]), h = atoi(argv[4]);
    return SetWindowPos(hwnd, 0, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
  }
  if (strcmp(argv[1], "close") == 0) return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
  if (strcmp(argv[1], "tray") == 0 && argc >= 4) {
    LPARAM event = (LPARAM)strtoul(argv[3], 0, 0);
    return SendNotifyMessageW(hwnd, WM_USER + 101, 1, event) ? 0 : 1;
  }
  if (strcmp(argv[1], "maximize") == 0) return ShowWindowAsync(hwnd, SW_MAXIMIZE) ? 0 : 1;
  if (strcmp(argv[1], "restore") == 0) return ShowWindowAsync(hwnd, SW_RESTORE) ? 0 : 1;
  if (strcmp(argv[1], "minimize") == 0) return ShowWindowAsync(hwnd, SW_MINIMIZE) ? 0 : 1;
  if (strcmp(argv[1], "zoomed") == 0) {
    printf("%d\n", IsZoomed(hwnd) ? 1 : 0);
    return 0;
  }
  if (strcmp(argv[1], "iconic") == 0) {
    printf("%d\n", IsIconic(hwnd) ? 1 : 0);
    return 0;
  }
  // hittest TITLE X Y: what the window answers WM_NCHITTEST for a client point.
  if (strcmp(argv[1], "hittest") == 0 && argc >= 5) {
    POINT p = {atoi(argv[3]), atoi(argv[4])};
    if (!ClientToScreen(hwnd, &p)) return 1;
    LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    const char *name = hit == HTCLIENT ? "HTCLIENT" : hit == HTCAPTION ? "HTCAPTION" : "OTHER";
    printf("%s %ld\n", name, (long)hit);
    return 0;
  }
  if (strcmp(argv[1], "visible") == 0) {
    printf("%d\n", IsWindowVisible(hwnd) ? 1 : 0);
    return 0;
  }
  if (strcmp(argv[1], "rect") == 0) {
    RECT r;
    if (!GetClientRect(hwnd, &r)) return 1;
    printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
    return 0;
  }
  fprintf(stderr, "unknown command '%s'\n", argv[1]);
  return 2;
}
