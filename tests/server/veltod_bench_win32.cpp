// Throughput of the session daemon's data paths with a synthetic source in
// place of the child (the console host under Wine moves only a few MB/s). The
// daemon's own functions run in this process: the shared-memory rings, the
// Output lane (veltod_output_broadcast and its flush, with the lane thread
// accepting clients), the Input lane thread and the input step, and the whole
// output step (terminal, ring and lane). Clients are separate processes: this
// executable started again in a client role. Prints figures; checks nothing.
//   veltod_bench                 every part (no daemon may be running: the
//                                lane pipes have fixed names)
//   veltod_bench input           the Input lane and the input ring only
// Client roles (started by the bench itself):
//   veltod_bench ring-reader SLOT BYTES    drains a slot's output ring
//   veltod_bench ring-writer SLOT BYTES    fills a slot's input ring
//   veltod_bench lane-reader INDEX [stall] counts Output-lane bytes (or never reads)
//   veltod_bench lane-writer ID BYTES PAYLOAD  sends Input-lane frames of kind 4
// And for the memory figures of tests/e2e/daemon_bench.sh:
//   veltod_bench threads COUNT             waits 3 s, starts COUNT idle threads,
//                                          waits 6 s (the script weighs the process)
#include "server/veltod_server_win32.h"
#include "terminal/conpty_ring.h"
#include <stdio.h>
#include <stdlib.h>

#define BENCH_SHM L"Local\\VeltodBench.SharedMemory"
#define BENCH_STATS L"Local\\VeltodBench.Stats"
#define BENCH_OUT_EVENT L"Local\\VeltodBench.Out"

enum : u32 { BENCH_READERS_MAX = 17, BENCH_PIECE = 65536 };

// What the client processes report, in a small shared mapping.
struct BenchStats {
  volatile LONG64 received[BENCH_READERS_MAX];
  volatile LONG connected[BENCH_READERS_MAX];
  volatile LONG ended[BENCH_READERS_MAX];    // the daemon closed the lane
  volatile LONG stop;
  volatile LONG go;                          // a writer waits for it once connected
};

static BenchStats *bench_stats_open(b32 create) {
  HANDLE m = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, 0, PAGE_READWRITE, 0, sizeof(BenchStats), BENCH_STATS)
                    : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, BENCH_STATS);
  return m ? (BenchStats *)MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BenchStats)) : 0;
}

static u8 *bench_shm_open(b32 create) {
  HANDLE m = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, 0, PAGE_READWRITE, 0, (DWORD)VELTOD_SHM_SIZE, BENCH_SHM)
                    : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, BENCH_SHM);
  return m ? (u8 *)MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, VELTOD_SHM_SIZE) : 0;
}

static f64 bench_seconds(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (f64)c.QuadPart / (f64)f.QuadPart;
}

static f64 mb_per_s(u64 bytes, f64 seconds) { return seconds > 0 ? (f64)bytes / 1e6 / seconds : 0; }

// Printable text with line ends, as a shell's output would be.
static void bench_fill_text(u8 *bytes, u32 length) {
  static const char line[] = "line 0000123 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n";
  for (u32 i = 0; i < length; i += 1) bytes[i] = (u8)line[i % (sizeof(line) - 1)];
}

//- Client roles

static HANDLE bench_pipe_open(const wchar_t *name, DWORD access) {
  for (int i = 0; i < 200; i += 1) {
    HANDLE h = CreateFileW(name, access, 0, 0, OPEN_EXISTING, 0, 0);
    if (h != INVALID_HANDLE_VALUE) return h;
    WaitNamedPipeW(name, 50);
    Sleep(10);
  }
  return INVALID_HANDLE_VALUE;
}

static int bench_ring_reader(u32 slot_index, u64 total) {
  u8 *shm = bench_shm_open(0);
  BenchStats *stats = bench_stats_open(0);
  HANDLE wake = OpenEventW(SYNCHRONIZE, FALSE, BENCH_OUT_EVENT);
  if (!shm || !stats || !wake) return 1;
  u8 *slot = veltod_shm_slot(shm, slot_index);
  static u8 sink[BENCH_PIECE];
  volatile u32 *write = (volatile u32 *)(slot + VeltodSlot_OutWrite);
  volatile u32 *read = (volatile u32 *)(slot + VeltodSlot_OutRead);
  stats->connected[0] = 1;
  u64 got = 0;
  while (got < total && !stats->stop) {
    u32 w = *write, r = *read;
    if (w == r) {
      WaitForSingleObject(wake, 10);
      continue;
    }
    u32 n = min_of(w - r, (u32)BENCH_PIECE);
    u32 at = r % (u32)VELTOD_SHM_OUT_RING;
    u32 first = min_of(n, (u32)VELTOD_SHM_OUT_RING - at);
    memcpy(sink, slot + VeltodSlot_OutRing + at, first);
    if (n > first) memcpy(sink + first, slot + VeltodSlot_OutRing, n - first);
    MemoryBarrier();
    *read = r + n;
    got += n;
    InterlockedExchange64(&stats->received[0], (LONG64)got);
  }
  return 0;
}

static int bench_ring_writer(u32 slot_index, u64 total) {
  u8 *shm = bench_shm_open(0);
  BenchStats *stats = bench_stats_open(0);
  if (!shm || !stats) return 1;
  u8 *slot = veltod_shm_slot(shm, slot_index);
  volatile u32 *write = (volatile u32 *)(slot + VeltodSlot_InWrite);
  volatile u32 *read = (volatile u32 *)(slot + VeltodSlot_InRead);
  static u8 text[BENCH_PIECE];
  bench_fill_text(text, sizeof(text));
  u64 sent = 0;
  while (sent < total && !stats->stop) {
    u32 w = *write, r = *read;
    u32 room = (u32)VELTOD_SHM_IN_RING - (w - r);
    if (!room) {
      SwitchToThread();
      continue;
    }
    u32 n = (u32)min_of((u64)room, total - sent);
    u32 at = w % (u32)VELTOD_SHM_IN_RING;
    u32 first = min_of(n, (u32)VELTOD_SHM_IN_RING - at);
    memcpy(slot + VeltodSlot_InRing + at, text, first);
    if (n > first) memcpy(slot + VeltodSlot_InRing, text, n - first);
    MemoryBarrier();
    *write = w + n;
    sent += n;
  }
  return 0;
}

static int bench_lane_reader(u32 index, b32 stall) {
  BenchStats *stats = bench_stats_open(0);
  if (!stats || index >= BENCH_READERS_MAX) return 1;
  HANDLE pipe = bench_pipe_open(VELTOD_OUTPUT_PIPE, GENERIC_READ);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  stats->connected[index] = 1;
  // A stalled client reads nothing until told to stop, then reads what was
  // queued for it up to the end the daemon gave it.
  while (stall && !stats->stop) Sleep(20);
  static u8 buffer[BENCH_PIECE];
  u64 got = 0;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof(buffer), &n, 0) || !n) {
      stats->ended[index] = stall || !stats->stop;
      break;
    }
    got += n;
    InterlockedExchange64(&stats->received[index], (LONG64)got);
    if (stats->stop && !stall) break;
  }
  CloseHandle(pipe);
  return 0;
}

// Writes frames carrying `payload` input bytes each, as many whole frames to a
// 64 KiB write as fit (one frame when it is that large).
static int bench_lane_writer(u64 session_id, u64 total, u32 payload) {
  BenchStats *stats = bench_stats_open(0);
  HANDLE pipe = bench_pipe_open(VELTOD_INPUT_PIPE, GENERIC_WRITE);
  const u32 frame_size = (u32)VELTOD_HEADER_SIZE + 12 + payload;
  if (!stats || pipe == INVALID_HANDLE_VALUE || !payload || frame_size > BENCH_PIECE) return 1;
  // The clock starts once the lane has its client, not at process start-up.
  stats->connected[0] = 1;
  while (!stats->go) SwitchToThread();
  static u8 frames[BENCH_PIECE];
  u32 count = BENCH_PIECE / frame_size;
  for (u32 i = 0; i < count; i += 1) {
    u8 *frame = frames + i * frame_size;
    veltod_header_encode(frame, VeltodMessageKind_Input, payload + 12, 1 + i);
    VeltodWriter w = veltod_writer(frame + VELTOD_HEADER_SIZE, payload + 12);
    veltod_put_u64(&w, session_id);
    veltod_put_u32(&w, payload);
    bench_fill_text(frame + VELTOD_HEADER_SIZE + 12, payload);
  }
  for (u64 sent = 0; sent < total; sent += (u64)count * payload) {
    DWORD done = 0;
    if (!WriteFile(pipe, frames, count * frame_size, &done, 0) || done != count * frame_size) return 1;
  }
  CloseHandle(pipe);
  return 0;
}

//- The daemon's side

static HANDLE bench_client_start(const char *role_args) {
  char self[MAX_PATH];
  GetModuleFileNameA(0, self, MAX_PATH);
  char line[MAX_PATH + 128];
  snprintf(line, sizeof(line), "\"%s\" %s", self, role_args);
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(0, line, 0, 0, FALSE, 0, 0, 0, &si, &pi)) return 0;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

static void bench_clients_wait(HANDLE *clients, u32 count) {
  for (u32 i = 0; i < count; i += 1) {
    if (!clients[i]) continue;
    WaitForSingleObject(clients[i], 30000);
    CloseHandle(clients[i]);
    clients[i] = 0;
  }
}

static b32 bench_wait_connected(BenchStats *stats, u32 count) {
  for (u32 tries = 0; tries < 3000; tries += 1) {
    u32 n = 0;
    for (u32 i = 0; i < count; i += 1) n += stats->connected[i] != 0;
    if (n == count) {
      Sleep(300);   // the lane thread adds them to its table
      return 1;
    }
    Sleep(10);
  }
  return 0;
}

static void bench_stats_reset(BenchStats *stats) { memset((void *)stats, 0, sizeof(*stats)); }

// Input that reaches the child is counted here (the session's input hook).
static volatile LONG64 bench_sink_bytes;
static void bench_sink(void *, const u8 *, u32 length) { InterlockedAdd64(&bench_sink_bytes, length); }

// A session record whose child is replaced: its output is what the bench puts
// into the ConPTY output ring, its input goes to the counting sink.
static VeltodSession *bench_session(VeltodServer *server, u64 id, b32 with_terminal, b32 input_sink) {
  VeltodSession *s = (VeltodSession *)calloc(1, sizeof(VeltodSession));
  ConptySession *c = (ConptySession *)calloc(1, sizeof(ConptySession));
  c->proxied = 1;
  c->running = 1;
  c->remote_session = input_sink ? (void *)&bench_sink_bytes : 0;
  InitializeCriticalSection(&c->output_lock);
  InitializeCriticalSection(&c->input_lock);
  s->id = id;
  s->sequence = 1;
  s->conpty = c;
  s->cols = 80;
  s->rows = 24;
  s->last_activity_us = veltod_now_us();
  s->slot = server->shm ? veltod_shm_slot_claim(server->shm, id, 0, 80, 24) : -1;
  if (with_terminal) {
    s->arena = arena_alloc();
    s->surface = surface_create_headless(s->arena, 80, 24, server->theme);
  }
  server->sessions[server->count++] = s;
  return s;
}

static void bench_sessions_clear(VeltodServer *server) {
  for (u32 i = 0; i < server->count; i += 1) {
    VeltodSession *s = server->sessions[i];
    if (server->shm) veltod_shm_slot_release(server->shm, s->slot);
    if (s->surface) surface_destroy(s->surface);
    if (s->arena) arena_destroy(s->arena);
    free(s->conpty);
    free(s);
  }
  server->count = 0;
}

static void bench_ring(u8 *shm, BenchStats *stats, HANDLE out_event) {
  const u64 total = 2048ull << 20;
  i32 slot_index = veltod_shm_slot_claim(shm, 1, 0, 80, 24);
  u8 *slot = veltod_shm_slot(shm, (u32)slot_index);
  bench_stats_reset(stats);
  char args[64];
  snprintf(args, sizeof(args), "ring-reader %d %llu", slot_index, (unsigned long long)total);
  HANDLE reader = bench_client_start(args);
  bench_wait_connected(stats, 1);
  static u8 piece[BENCH_PIECE];
  bench_fill_text(piece, sizeof(piece));
  f64 start = bench_seconds();
  for (u64 sent = 0; sent < total;) {
    // The daemon drops what does not fit; here the source waits, so what is
    // measured is what the ring can carry.
    u32 n = veltod_shm_output_put(slot, piece, (u32)min_of((u64)BENCH_PIECE, total - sent));
    if (n) SetEvent(out_event);
    else SwitchToThread();
    sent += n;
  }
  bench_clients_wait(&reader, 1);
  f64 seconds = bench_seconds() - start;
  printf("output ring to another process: %.0f MB/s (%llu MiB in %.2f s; target >= 500)\n",
         mb_per_s((u64)stats->received[0], seconds), (unsigned long long)(stats->received[0] >> 20), seconds);
  veltod_shm_slot_release(shm, slot_index);
}

struct LaneRun {
  f64 per_client_mb_s;     // the slowest reading client
  f64 aggregate_mb_s;
  u32 ended;               // reading clients the daemon closed
  b32 stalled_dropped;
};

// `readers` clients read; one more never reads when `stalled`. The source
// offers 64 KiB pieces as the pump does, kept no more than 2 MiB ahead of the
// slowest reading client (the daemon itself never waits).
static LaneRun bench_lane(BenchStats *stats, u32 readers, b32 stalled, f64 seconds) {
  LaneRun run = {};
  bench_stats_reset(stats);
  HANDLE clients[BENCH_READERS_MAX] = {};
  u32 count = readers + (stalled ? 1 : 0);
  for (u32 i = 0; i < count; i += 1) {
    char args[64];
    snprintf(args, sizeof(args), "lane-reader %u%s", i, i == readers ? " stall" : "");
    clients[i] = bench_client_start(args);
  }
  bench_wait_connected(stats, count);
  static u8 piece[BENCH_PIECE];
  bench_fill_text(piece, sizeof(piece));
  u64 offered = 0;
  f64 start = bench_seconds();
  while (bench_seconds() - start < seconds) {
    u64 slowest = ~0ull;
    for (u32 i = 0; i < readers; i += 1) {
      if (!stats->ended[i]) slowest = min_of(slowest, (u64)stats->received[i]);
    }
    if (slowest == ~0ull) break;
    if (offered - min_of(offered, slowest) > (2u << 20)) {
      veltod_output_flush();
      SwitchToThread();
      continue;
    }
    veltod_output_broadcast(1, 1234, piece, sizeof(piece));
    offered += sizeof(piece) + VELTOD_OUTPUT_RECORD_SIZE;
  }
  f64 elapsed = bench_seconds() - start;
  u64 slowest = ~0ull, sum = 0;
  for (u32 i = 0; i < readers; i += 1) {
    slowest = min_of(slowest, (u64)stats->received[i]);
    sum += (u64)stats->received[i];
    run.ended += stats->ended[i] != 0;
  }
  run.per_client_mb_s = mb_per_s(slowest, elapsed);
  run.aggregate_mb_s = mb_per_s(sum, elapsed);
  if (stalled) {
    // The stalled client reads now: it gets what was queued, then the end.
    stats->stop = 1;
    run.stalled_dropped = WaitForSingleObject(clients[readers], 10000) == WAIT_OBJECT_0 && stats->ended[readers];
  }
  stats->stop = 1;
  // Writes to ended clients fail and drop them, so the next run starts clean.
  for (u32 i = 0; i < 8; i += 1) {
    veltod_output_broadcast(1, 1234, piece, 16);
    veltod_output_flush();
    Sleep(20);
  }
  bench_clients_wait(clients, count);
  for (u32 i = 0; i < 8; i += 1) {
    veltod_output_broadcast(1, 1234, piece, 16);
    veltod_output_flush();
    Sleep(20);
  }
  return run;
}

// The Input lane: frames of kind 4 from another process into the lane thread,
// then the session's input; MB/s of input from the writer's connection on.
static f64 bench_input_lane(BenchStats *stats, u64 total, u32 payload) {
  bench_sink_bytes = 0;
  bench_stats_reset(stats);
  char args[96];
  snprintf(args, sizeof(args), "lane-writer 1 %llu %u", (unsigned long long)total, payload);
  HANDLE writer = bench_client_start(args);
  if (!writer) return 0;
  while (!stats->connected[0] && WaitForSingleObject(writer, 1) == WAIT_TIMEOUT) {}
  f64 start = bench_seconds();
  stats->go = 1;
  // The clock stops when the sink has every byte, not when the writer's
  // process has ended (Wine takes a while to end a process).
  while ((u64)bench_sink_bytes < total && WaitForSingleObject(writer, 1) == WAIT_TIMEOUT) {}
  while ((u64)bench_sink_bytes < total && bench_seconds() - start < 60) Sleep(1);
  f64 seconds = bench_seconds() - start;
  WaitForSingleObject(writer, 30000);
  CloseHandle(writer);
  return mb_per_s((u64)bench_sink_bytes, seconds);
}

static void bench_input(VeltodServer *server, BenchStats *stats) {
  const u64 total = 256ull << 20;
  bench_session(server, 1, 0, 1);
  const u32 large = (u32)BENCH_PIECE - (u32)VELTOD_HEADER_SIZE - 12;
  printf("input lane into the child's input: %.0f MB/s (target >= 40)\n", bench_input_lane(stats, total, large));
  printf("input lane, frames of 100 bytes, many to a write: %.0f MB/s\n", bench_input_lane(stats, 32ull << 20, 100));

  // The input ring: the main loop's input step.
  bench_sink_bytes = 0;
  bench_stats_reset(stats);
  char args[64];
  snprintf(args, sizeof(args), "ring-writer %d %llu", server->sessions[0]->slot, (unsigned long long)total);
  f64 start = bench_seconds();
  HANDLE writer = bench_client_start(args);
  while ((u64)bench_sink_bytes < total && bench_seconds() - start < 60) {
    EnterCriticalSection(&server->lock);
    u64 moved = veltod_pump_input(server);
    LeaveCriticalSection(&server->lock);
    if (!moved) SwitchToThread();
  }
  f64 seconds = bench_seconds() - start;
  bench_clients_wait(&writer, 1);
  printf("input ring into the child's input: %.0f MB/s (target >= 40)\n", mb_per_s((u64)bench_sink_bytes, seconds));
  bench_sessions_clear(server);
}

// The whole output step: the ConPTY ring read in 64 KiB pieces, the terminal
// fed, the shared-memory ring and one Output-lane client served.
static void bench_output_step(VeltodServer *server, BenchStats *stats, HANDLE out_event) {
  const u64 total = 64ull << 20;
  VeltodSession *s = bench_session(server, 1, 1, 0);
  bench_stats_reset(stats);
  HANDLE clients[2] = {};
  char args[64];
  snprintf(args, sizeof(args), "ring-reader %d %llu", s->slot, (unsigned long long)total);
  clients[0] = bench_client_start(args);
  clients[1] = bench_client_start("lane-reader 1");
  bench_wait_connected(stats, 2);
  s->out_event = out_event;
  static u8 piece[BENCH_PIECE];
  bench_fill_text(piece, sizeof(piece));
  ConptyRing ring = {s->conpty->output_ring, CONPTY_OUTPUT_RING_SIZE, &s->conpty->output_write, &s->conpty->output_read_index};
  u64 fed = 0;
  f64 start = bench_seconds();
  while (fed < total) {
    EnterCriticalSection(&s->conpty->output_lock);
    fed += conpty_ring_append(ring, piece, (u32)min_of((u64)sizeof(piece), total - fed));
    LeaveCriticalSection(&s->conpty->output_lock);
    EnterCriticalSection(&server->lock);
    veltod_pump_output(server);
    LeaveCriticalSection(&server->lock);
  }
  EnterCriticalSection(&server->lock);
  while (veltod_pump_output(server)) {}
  LeaveCriticalSection(&server->lock);
  f64 seconds = bench_seconds() - start;
  printf("output step (terminal, ring and one lane client): %.0f MB/s of child output%s\n", mb_per_s(total, seconds),
         stats->ended[1] ? " (the lane client fell 4 MiB behind and was closed)" : "");
  s->out_event = 0;
  stats->stop = 1;
  bench_clients_wait(clients, 2);
  bench_sessions_clear(server);
}

static int bench_main(b32 input_only) {
  HANDLE daemon_mutex = OpenMutexW(SYNCHRONIZE, FALSE, VELTOD_MUTEX_NAME);
  if (daemon_mutex) {
    fprintf(stderr, "veltod_bench: a daemon is running; its lanes have the same pipe names\n");
    return 2;
  }
  static VeltodServer server_record;
  VeltodServer *server = &server_record;
  veltod_server = server;
  server->arena = arena_alloc();
  theme_init_gruvbox_dark(&server->theme);
  server->next_id = 1;
  server->quiet_us = VELTOD_QUIET_US_DEFAULT;
  InitializeCriticalSection(&server->lock);
  if (!veltod_security_init(server)) return 1;
  u8 *shm = bench_shm_open(1);
  BenchStats *stats = bench_stats_open(1);
  HANDLE out_event = CreateEventW(0, FALSE, FALSE, BENCH_OUT_EVENT);
  if (!shm || !stats || !out_event) return 1;
  veltod_shm_init(shm, GetCurrentProcessId(), 0);
  server->shm = shm;
  remote_pane_hooks.write_input = bench_sink;
  DWORD error = 0;
  if (!veltod_lanes_start(server, &error)) return 1;

  if (input_only) {
    bench_input(server, stats);
    return 0;
  }
  bench_ring(shm, stats, out_event);
  LaneRun one = bench_lane(stats, 1, 0, 3.0);
  printf("output lane, 1 client: %.0f MB/s (target >= 40)\n", one.per_client_mb_s);
  LaneRun sixteen = bench_lane(stats, 16, 0, 3.0);
  printf("output lane, 16 clients: %.0f MB/s together, %.0f MB/s the slowest, %u of 16 closed\n", sixteen.aggregate_mb_s,
         sixteen.per_client_mb_s, sixteen.ended);
  LaneRun fifteen = bench_lane(stats, 15, 0, 3.0);
  LaneRun with_stalled = bench_lane(stats, 15, 1, 3.0);
  printf("output lane, 15 clients: %.0f MB/s each; with a 16th that never reads: %.0f MB/s each, %u of 15 closed, "
         "the stalled one %s\n",
         fifteen.per_client_mb_s, with_stalled.per_client_mb_s, with_stalled.ended,
         with_stalled.stalled_dropped ? "closed by the daemon" : "NOT closed");
  bench_input(server, stats);
  bench_output_step(server, stats, out_event);
  return 0;
}

static DWORD WINAPI bench_idle_thread(void *) {
  Sleep(INFINITE);
  return 0;
}

static int bench_threads(u32 count) {
  Sleep(3000);
  for (u32 i = 0; i < count; i += 1) CloseHandle(CreateThread(0, 0, bench_idle_thread, 0, 0, 0));
  Sleep(6000);
  return 0;
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  if (argc >= 3 && strcmp(argv[1], "threads") == 0) return bench_threads((u32)atoi(argv[2]));
  if (argc >= 4 && strcmp(argv[1], "ring-reader") == 0) return bench_ring_reader((u32)atoi(argv[2]), strtoull(argv[3], 0, 10));
  if (argc >= 4 && strcmp(argv[1], "ring-writer") == 0) return bench_ring_writer((u32)atoi(argv[2]), strtoull(argv[3], 0, 10));
  if (argc >= 3 && strcmp(argv[1], "lane-reader") == 0) return bench_lane_reader((u32)atoi(argv[2]), argc >= 4);
  if (argc >= 5 && strcmp(argv[1], "lane-writer") == 0) {
    return bench_lane_writer(strtoull(argv[2], 0, 10), strtoull(argv[3], 0, 10), (u32)atoi(argv[4]));
  }
  if (argc == 1) return bench_main(0);
  if (argc == 2 && strcmp(argv[1], "input") == 0) return bench_main(1);
  fprintf(stderr, "usage: veltod_bench (see the file's head for the client roles)\n");
  return 2;
}
