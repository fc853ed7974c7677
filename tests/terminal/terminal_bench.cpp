// Benchmarks (not tests): the cost of a clean, a one-cell and a full sync of a 256 x 128
// surface, of copying a selection of its whole history, of one process reading over a full 1,024-entry table, and, on Windows, the bytes per second from a child's output pipe into
// the surface grid (reader thread, ring, pump-sized feeds, sync) for a large
// `type` of a file. Prints figures; asserts nothing.
#include <stdio.h>
#include <string>
#include "terminal/proc_pick.h"
#include "terminal/surface.h"
#if defined(_WIN32)
#include "terminal/conpty_session.h"
#include "terminal/proc_probe.h"
#include <shellapi.h>
#endif

static TerminalSurface *bench_surface(Arena *arena, u32 cols, u32 rows) {
  Theme theme = {};
  theme_init_builtin(&theme, 0);
  return surface_create(arena, cols, rows, theme);
}

static void bench_sync(Arena *arena) {
  TerminalSurface *s = bench_surface(arena, 256, 128);
  std::string screen = "\x1b[H";
  for (u32 r = 0; r < 128; r += 1) {
    for (u32 c = 0; c < 256; c += 1) screen.push_back((char)('a' + (r + c) % 26));
  }
  const u32 rounds = 200;
  u64 full_us = 0, clean_us = 0, one_us = 0;
  for (u32 i = 0; i < rounds; i += 1) {
    screen[3] = (char)('A' + i % 26);
    ghostty_terminal_vt_write(s->vt->terminal, (const u8 *)screen.data(), screen.size());
    u64 t0 = os_now_us();
    surface_sync(s);
    u64 t1 = os_now_us();
    surface_sync(s);
    u64 t2 = os_now_us();
    // One cell in the middle of the screen, as a typed key's echo changes it.
    char one[16];
    int n = snprintf(one, sizeof(one), "\x1b[64;128H%c", 'a' + i % 26);
    ghostty_terminal_vt_write(s->vt->terminal, (const u8 *)one, (size_t)n);
    u64 t3 = os_now_us();
    surface_sync(s);
    u64 t4 = os_now_us();
    full_us += t1 - t0;
    clean_us += t2 - t1;
    one_us += t4 - t3;
  }
  printf("surface_sync 256x128: full %.1f us, one cell %.2f us, unchanged %.2f us (mean of %u)\n",
         (double)full_us / rounds, (double)one_us / rounds, (double)clean_us / rounds, rounds);
  surface_destroy(s);
}

// Copying a selection of the whole history and screen of a 256-column surface
// full of text, read from the library cell by cell.
static void bench_copy(Arena *arena) {
  TerminalSurface *s = bench_surface(arena, 256, 128);
  std::string line;
  for (u32 c = 0; c < 256; c += 1) line.push_back((char)('a' + c % 26));
  for (u32 r = 0; r < SURFACE_SCROLLBACK_LINES + 128; r += 1) surface_feed_conpty(s, (const u8 *)(line + "\r\n").data(), 258);
  surface_scroll_by(s, (i32)s->scrollback_rows);
  surface_selection_begin(s, 0, 0);
  surface_scroll_to_bottom(s);
  surface_selection_extend(s, 255, 127);
  const u32 rounds = 10;
  u64 us = 0, bytes = 0;
  for (u32 i = 0; i < rounds; i += 1) {
    ArenaScope scope = arena_scope_begin(arena);
    u64 t0 = os_now_us();
    bytes = surface_selection_text(scope.arena, s).size;
    us += os_now_us() - t0;
    arena_scope_end(scope);
  }
  printf("surface_selection_text of %u rows x 256 columns: %.1f ms for %llu bytes (mean of %u)\n",
         s->scrollback_rows + 128, (double)us / rounds / 1000.0, (unsigned long long)bytes, rounds);
  surface_destroy(s);
}

// A full table: 1,000 unrelated processes and, at its end, a shell running a
// build four levels deep. The pick and the rest verdict are what the UI thread
// pays under the table's lock for one pane.
static void bench_proc_reading(void) {
  static ProcEntry table[PROC_TABLE_MAX];
  u32 n = 0;
  auto add = [&](u32 pid, u32 parent, const char *name) {
    ProcEntry *e = &table[n++];
    e->pid = pid;
    e->parent_pid = parent;
    e->name_length = (u32)strlen(name);
    memcpy(e->name, name, e->name_length + 1);
  };
  for (u32 i = 0; i < 1000; i += 1) add(5000 + i * 4, i ? 5000 + (i - 1) / 3 * 4 : 4, "svchost");
  add(100, 4, "pwsh");
  add(104, 100, "conhost");
  add(108, 100, "cmd");
  add(112, 108, "ninja");
  add(116, 112, "cc1plus");
  while (n < PROC_TABLE_MAX) add(9000 + n * 4, 4, "idle");
  const u32 rounds = 2000;
  u64 t0 = os_now_us();
  u32 sink = 0;
  for (u32 i = 0; i < rounds; i += 1) {
    char name[PROC_NAME_MAX];
    sink += proc_pick_foreground(table, n, 100, name);
    sink += proc_tree_rest(table, n, 100);
    sink += proc_last_child(table, n, 100);
  }
  u64 t1 = os_now_us();
  printf("process reading over %u entries (pick, rest, child): %.1f us (mean of %u; %u)\n", n,
         (double)(t1 - t0) / rounds, rounds, sink % 2);
}

#if defined(_WIN32)
// What the pane monitor pays on the UI thread for one pane: a reading of the
// cached process table (the snapshot itself is taken on the thread pool) and
// one process's current folder.
static void bench_proc_probe(Arena *arena) {
  ConptySession *s = conpty_spawn_async(arena, str8_lit("cmd.exe"), str8_empty(), 80, 24);
  for (u32 i = 0; i < 500 && (!s->running || !proc_snapshot_time_us()); i += 1) {
    proc_read_tree(arena, s);
    Sleep(10);
  }
  const u32 rounds = 200;
  u64 t0 = os_now_us();
  u32 sink = 0;
  for (u32 i = 0; i < rounds; i += 1) {
    ArenaScope scope = arena_scope_begin(arena);
    sink += proc_read_tree(arena, s).rest;
    arena_scope_end(scope);
  }
  u64 t1 = os_now_us();
  for (u32 i = 0; i < rounds; i += 1) {
    ArenaScope scope = arena_scope_begin(arena);
    sink += (u32)proc_current_directory(arena, conpty_shell_process_id(s)).size;
    arena_scope_end(scope);
  }
  u64 t2 = os_now_us();
  printf("process probe on the UI thread: table reading %.1f us, current folder %.1f us (mean of %u; %u)\n",
         (double)(t1 - t0) / rounds, (double)(t2 - t1) / rounds, rounds, sink % 2);
  conpty_close(s);
}

static void bench_pipe(Arena *arena, u64 file_bytes, b32 feed) {
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  WCHAR path[MAX_PATH + 32];
  lstrcpyW(path, temp);
  lstrcatW(path, L"velto_bench_type.txt");
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  std::string line = "The quick brown fox jumps over the lazy dog 0123456789 abcdefghijklmnopqrstuvwxyz\r\n";
  u64 written_total = 0;
  while (written_total < file_bytes) {
    DWORD w = 0;
    WriteFile(f, line.data(), (DWORD)line.size(), &w, 0);
    written_total += w;
  }
  CloseHandle(f);
  char command[600];
  char path8[MAX_PATH * 3];
  WideCharToMultiByte(CP_UTF8, 0, path, -1, path8, sizeof(path8), 0, 0);
  fmt_snprintf(command, sizeof(command), "cmd.exe /c type \"%s\"", path8);
  TerminalSurface *s = bench_surface(arena, 120, 40);
  static u8 chunk[65536];
  ConptySession *session = conpty_spawn_async(arena, str8_cstring(command), str8_empty(), 120, 40);
  u64 start = 0, bytes = 0, feed_us = 0;
  u64 deadline = GetTickCount64() + 120000;
  for (;;) {
    u32 n = conpty_read(session, chunk, sizeof(chunk));
    if (n) {
      if (!start) start = os_now_us();
      u64 t0 = os_now_us();
      if (feed) surface_feed_conpty(s, chunk, n);
      feed_us += os_now_us() - t0;
      bytes += n;
      continue;
    }
    if (!session->running && !session->starting) break;
    if (GetTickCount64() > deadline) break;
    WaitForSingleObject(conpty_wake_event(), 10);
  }
  u64 elapsed = os_now_us() - start;
  printf(feed ? "pipe -> grid:" : "pipe only:   ");
  printf(" %llu bytes in %.3f s = %.2f MB/s (feed+sync %.3f s = %.2f MB/s of feed time); file %llu bytes\n",
         (unsigned long long)bytes, elapsed / 1e6, elapsed ? bytes / (double)elapsed : 0.0, feed_us / 1e6,
         feed_us ? bytes / (double)feed_us : 0.0, (unsigned long long)file_bytes);
  conpty_close(session);
  surface_destroy(s);
  DeleteFileW(path);
}
#endif

int main(int argc, char **argv) {
#if defined(_WIN32)
  int wargc = 0;
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  if (wargv && wargc >= 2 && lstrcmpW(wargv[1], CONPTY_SHIM_ARG) == 0) return conpty_shim_main(wargc, wargv);
#endif
  tctx_set(tctx_create());
  Arena *arena = arena_alloc();
  bench_sync(arena);
  bench_copy(arena);
  bench_proc_reading();
#if defined(_WIN32)
  bench_proc_probe(arena);
  bench_pipe(arena, 8u << 20, 0);
  bench_pipe(arena, 8u << 20, 1);
#endif
  return 0;
}
