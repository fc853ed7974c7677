// Prints the cost of applying screen updates: a 120 x 40 delta (one changed line
// and a cursor move, as typing makes) and a 512 x 256 full frame, each through
// the codec alone and through a pane's double-buffered mirror (the lane applies
// onto a copy of the shown screen, the pane takes it). Each line gives the wall
// time and the process's CPU time per update: on a shared, loaded machine the
// wall time mostly measures waiting for a core.
#include <stdio.h>
#include <time.h>
#include "qor_core/base/base_os.h"
#include "remote/remote_pane.h"
#include "remote_wire_builder.h"

static double cpu_now_us(void) {
  return (double)clock() * 1e6 / CLOCKS_PER_SEC;
}

struct BenchClock {
  u64 wall;
  double cpu;
};

static BenchClock bench_start(void) { return BenchClock{os_now_us(), cpu_now_us()}; }

static void bench_print(const char *name, BenchClock start, u32 rounds, const char *tail) {
  double wall = (double)(os_now_us() - start.wall) / rounds;
  double cpu = (cpu_now_us() - start.cpu) / rounds;
  printf("%-30s %10.2f us wall %10.2f us cpu per update%s\n", name, wall, cpu, tail);
}

static void bench_apply(const char *name, RemoteScreenFrame *mirror, RemoteScreenIdentity *id,
                          std::vector<std::vector<u8>> &updates, u32 rounds) {
  BenchClock start = bench_start();
  u32 applied = 0;
  for (u32 r = 0; r < rounds; r += 1) {
    std::vector<u8> &u = updates[r % updates.size()];
    applied += rwire_screen_update_apply(mirror, id, u.data(), u.size()) == RWIRE_APPLY_APPLIED;
  }
  char tail[64];
  snprintf(tail, sizeof tail, " (%u of %u applied)", applied, rounds);
  bench_print(name, start, rounds, tail);
}

int main(void) {
  std::vector<RemoteCell> grid(RWIRE_MIRROR_CELLS);
  RemoteScreenFrame mirror = {};
  mirror.cells = grid.data();
  mirror.cell_count = grid.size();
  RemoteScreenIdentity id = {};

  // 120 x 40: a full frame, then deltas that rewrite one line each.
  WireScreen s;
  s.cols = 120;
  s.rows = 40;
  std::vector<u8> full = wire_full_frame(s, 'a');
  rwire_screen_update_apply(&mirror, &id, full.data(), full.size());
  const u32 rounds = 20000;
  std::vector<std::vector<u8>> deltas;
  for (u32 i = 0; i < rounds; i += 1) {
    WireScreen d = s;
    d.flags = 0;
    d.base = 1 + i;
    d.sequence = 2 + i;
    d.runs = 1;
    d.cursor_x = i % 120;
    WireBytes w;
    wire_screen_header(w, d);
    wire_run(w, i % 40, 0, std::vector<RemoteCell>(120, wire_cell('a' + i % 26)));
    deltas.push_back(w.b);
  }
  bench_apply("delta 120x40, one line", &mirror, &id, deltas, rounds);

  // 512 x 256 full frames of rising generations.
  std::vector<std::vector<u8>> fulls;
  for (u32 i = 0; i < 4; i += 1) {
    WireScreen f = s;
    f.cols = 512;
    f.rows = 256;
    f.generation = 10 + i;
    fulls.push_back(wire_full_frame(f, 'A' + i));
  }
  // Each round needs a higher generation than the last; re-stamp the generation.
  BenchClock start = bench_start();
  const u32 full_rounds = 200;
  for (u32 r = 0; r < full_rounds; r += 1) {
    std::vector<u8> &u = fulls[r % fulls.size()];
    u64 g = 100 + r;
    for (u32 b = 0; b < 8; b += 1) u[24 + b] = (u8)(g >> (8 * b));
    rwire_screen_update_apply(&mirror, &id, u.data(), u.size());
  }
  bench_print("full frame 512x256", start, full_rounds, "");

  // The same through a pane's two mirrors, each update taken by the pane.
  std::vector<RemoteCell> grid_a(RWIRE_MIRROR_CELLS), grid_b(RWIRE_MIRROR_CELLS);
  RemoteMirrors pair;
  remote_mirrors_reset(&pair, grid_a.data(), grid_b.data(), RWIRE_MIRROR_CELLS);
  remote_mirrors_apply(&pair, full.data(), full.size());
  remote_mirrors_take(&pair);
  start = bench_start();
  u32 taken = 0;
  for (u32 r = 0; r < rounds; r += 1) {
    remote_mirrors_apply(&pair, deltas[r].data(), deltas[r].size());
    taken += remote_mirrors_take(&pair);
  }
  char tail[64];
  snprintf(tail, sizeof tail, " (%u of %u taken)", taken, rounds);
  bench_print("pane delta 120x40, one line", start, rounds, tail);
  start = bench_start();
  for (u32 r = 0; r < full_rounds; r += 1) {
    std::vector<u8> &u = fulls[r % fulls.size()];
    u64 g = 1000 + r;
    for (u32 b = 0; b < 8; b += 1) u[24 + b] = (u8)(g >> (8 * b));
    remote_mirrors_apply(&pair, u.data(), u.size());
    remote_mirrors_take(&pair);
  }
  bench_print("pane full frame 512x256", start, full_rounds, "");
  return 0;
}
