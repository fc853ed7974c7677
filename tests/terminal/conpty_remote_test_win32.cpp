// A remote pane's session reaches the remote client only through its hooks.
#include <gtest/gtest.h>
#include <string>
#include "terminal/conpty_session.h"

namespace {
// Everything the hooks below were given: `input` grows with each write, `cols` and `rows` keep
// only the last size, and the counters tell how often a hook was called with the expected
// arguments.
struct HookLog {
  std::string input;
  i32 cols = 0, rows = 0;
  u32 closes = 0, screens = 0, pages = 0;
};
HookLog hook_log;
// Only the address matters: the hooks compare it with what they receive, so a call carrying
// another handle leaves no trace in the log.
void *const fake_remote = (void *)&hook_log;

void hook_write(void *r, const u8 *bytes, u32 length) { if (r == fake_remote) hook_log.input.append((const char *)bytes, length); }
void hook_resize(void *r, i32 cols, i32 rows) { if (r == fake_remote) { hook_log.cols = cols; hook_log.rows = rows; } }
// The surface is never dereferenced, which lets the test pass the made-up pointer 1.
b32 hook_take_screen(void *r, TerminalSurface *) { hook_log.screens += r == fake_remote; return 1; }
// Counts only if the scratch buffer arrives with its full capacity, yet succeeds either way, so
// the test must check `pages` as well as the result.
b32 hook_read_history(void *r, RemoteHistoryPage *page, RemoteCell *cells, u64 capacity) {
  hook_log.pages += r == fake_remote && cells && capacity == REMOTE_HISTORY_SCRATCH_CELLS;
  page->row_count = 1;
  return 1;
}
void hook_close(void *r) { hook_log.closes += r == fake_remote; }

// Built by hand, with no process or threads behind it; the caller deletes both locks and frees the
// memory.
ConptySession *proxied_session() {
  ConptySession *s = (ConptySession *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ConptySession));
  s->proxied = 1;
  s->remote_session = fake_remote;
  s->requested_cols = 100;
  s->requested_rows = 30;
  InitializeCriticalSection(&s->output_lock);
  InitializeCriticalSection(&s->input_lock);
  return s;
}
}  // namespace

TEST(ConptyRemote, ProxiedSessionsUseTheHooks) {
  hook_log = HookLog{};
  ConptySession *s = proxied_session();
  // Without hooks everything is a quiet no-op.
  remote_pane_hooks = RemotePaneHooks{};
  conpty_write(s, (const u8 *)"x", 1);
  conpty_resize(s, 50, 20);
  EXPECT_FALSE(conpty_refresh_snapshot(s, (TerminalSurface *)1, 0));
  RemoteHistoryPage page = {};
  EXPECT_FALSE(conpty_remote_history(s, &page));
  EXPECT_TRUE(hook_log.input.empty());

  remote_pane_hooks = RemotePaneHooks{hook_write, hook_resize, hook_take_screen, 0, hook_read_history, hook_close, 0};
  // Static because the global scratch pointer still refers to it after the test returns.
  static RemoteCell scratch[REMOTE_HISTORY_SCRATCH_CELLS];
  remote_history_scratch = scratch;
  remote_history_scratch_capacity = REMOTE_HISTORY_SCRATCH_CELLS;
  conpty_write(s, (const u8 *)"ls\r", 3);
  conpty_write_report(s, (const u8 *)"\x1b[I", 3);     // remote panes carry reports too
  EXPECT_EQ(hook_log.input, "ls\r\x1b[I");
  // Both limits in one call: 600 columns become 500, 0 rows become 1.
  conpty_resize(s, 600, 0);
  EXPECT_EQ(hook_log.cols, 500);
  EXPECT_EQ(hook_log.rows, 1) << "a pane of one row (or less) has one";
  u8 buffer[16];
  EXPECT_EQ(conpty_read(s, buffer, sizeof(buffer)), 0u);
  EXPECT_TRUE(conpty_refresh_snapshot(s, (TerminalSurface *)1, 0));
  EXPECT_EQ(hook_log.screens, 1u);
  EXPECT_TRUE(conpty_remote_history(s, &page));
  EXPECT_EQ(hook_log.pages, 1u);
  // Closing twice must reach the hook once; the record stays allocated, since the test still uses
  // its locks below.
  conpty_close_async(s);
  conpty_close_async(s);
  EXPECT_EQ(hook_log.closes, 1u);
  // The hooks are global, so they are cleared for whatever runs next in this process.
  remote_pane_hooks = RemotePaneHooks{};
  DeleteCriticalSection(&s->output_lock);
  DeleteCriticalSection(&s->input_lock);
  HeapFree(GetProcessHeap(), 0, s);
}
