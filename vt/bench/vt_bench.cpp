// vt_bench: throughput, resize time and memory of the VT library, with libvterm on the same
// corpus for comparison. A figure printer, not a test: it never fails on a slow result.
//
//   vt_bench [--size COLSxROWS] [--mb N] [--min-seconds S] [--kind NAME] [--throughput-only]
//            [--clusters-only] [--cluster-mb N] [--dump-corpus DIR] [FILE...]
//
// For each corpus kind (generated, plus each FILE) it prints MB/s for write only, and for write
// plus what the host's pump does once per 64 KiB (render-state update, walk every viewport row and
// cell reading graphemes, raw cell, style and colours, clean), then libvterm's figures for the same
// bytes (write only; write plus reading every cell) and the ratios. Then the time of resizes with a
// full 2,000-line scrollback at 256 columns and the memory of such a terminal. Last, the cluster
// streams (combining marks at 80x24, family emoji at 320x24): --cluster-mb MB of each written in
// 64 KiB pieces with the rate of every MB (in CPU time, which a loaded machine disturbs less than
// the wall clock), the peak memory, and the snapshot of the result.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_time.h"
#include "bench_vterm.h"
#include "ghostty/vt.h"
#include "../tools/tool_file.h"

namespace {

// Measures a terminal library by pushing generated or recorded byte streams through it and timing
// the calls. main reads the options into a Config and then prints memory, throughput, resize and
// cluster figures in that order, unless an option cuts the run short. Each measurement opens its
// own Vt, writes to it in kChunk pieces or in one go, in some cases walks the screen with vt_sync,
// and closes it again, so no terminal state passes from one to the next. The cluster streams also
// run in child processes of their own.
const size_t kChunk = 64 * 1024;
const size_t kScrollbackLines = 2000;

struct Config {
  int cols = 120, rows = 40;
  size_t bytes = 8u << 20;
  double min_seconds = 0.4;
  const char *only = nullptr;     // --kind: run only this generated kind (and no files' kinds)
  const char *dump_dir = nullptr; // --dump-corpus: write the generated corpora there and stop
  bool skip_extras = false;       // --throughput-only: no memory, resize or cluster figures
  bool clusters_only = false;     // --clusters-only: just the cluster streams
  size_t cluster_bytes = 20u << 20;
  std::vector<const char *> files;
};

// ---- a counting allocator for the memory figure ----

struct Counter {
  // Sizes are the lengths asked for, before rounding. live falls on a free, while peak and
  // allocations only grow.
  size_t live = 0, peak = 0, allocations = 0;
};

size_t align_of(uint8_t alignment) { return alignment <= 16 ? 16 : alignment; }

void *count_alloc(void *ctx, size_t len, uint8_t alignment, uintptr_t) {
  auto *c = static_cast<Counter *>(ctx);
  size_t a = align_of(alignment);
  // The size is rounded up to a multiple of the alignment: 100 bytes at 16 become (100 + 15) / 16
  // * 16 = 112.
  void *p = aligned_alloc(a, (len + a - 1) / a * a);
  if (!p) return nullptr;
  c->live += len;
  c->allocations++;
  c->peak = std::max(c->peak, c->live);
  return p;
}

// Refuses every in-place resize, as count_remap does, so the counters change only in count_alloc
// and count_free.
bool count_resize(void *, void *, size_t, uint8_t, size_t, uintptr_t) { return false; }

void *count_remap(void *, void *, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }

void count_free(void *ctx, void *mem, size_t len, uint8_t, uintptr_t) {
  auto *c = static_cast<Counter *>(ctx);
  if (!mem) return;
  // len has to be the length passed to count_alloc, or live drifts away from the true figure.
  c->live -= len;
  free(mem);
}

const GhosttyAllocatorVtable kCountVtable = {count_alloc, count_resize, count_remap, count_free};

// Adds the blocks malloc maps separately, which uordblks leaves out. Memory obtained without
// malloc is not seen.
size_t heap_in_use() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// ---- the library under test ----

struct Vt {
  GhosttyTerminal term = nullptr;
  GhosttyRenderState state = nullptr;
  GhosttyRenderStateRowIterator rows = nullptr;
  GhosttyRenderStateRowCells cells = nullptr;
};

// Only the terminal gets alloc; the render-state objects are created with a null allocator, so a
// counting allocator sees the terminal alone.
bool vt_open(Vt *v, int cols, int rows, const GhosttyAllocator *alloc) {
  if (ghostty_terminal_new(alloc, &v->term, (uint16_t)cols, (uint16_t)rows) != GHOSTTY_SUCCESS) return false;
  size_t lines = kScrollbackLines;
  ghostty_terminal_set(v->term, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &lines);
  return ghostty_render_state_new(nullptr, &v->state) == GHOSTTY_SUCCESS &&
         ghostty_render_state_row_iterator_new(nullptr, &v->rows) == GHOSTTY_SUCCESS &&
         ghostty_render_state_row_cells_new(nullptr, &v->cells) == GHOSTTY_SUCCESS;
}

void vt_close(Vt *v) {
  ghostty_render_state_row_cells_free(v->cells);
  ghostty_render_state_row_iterator_free(v->rows);
  ghostty_render_state_free(v->state);
  ghostty_terminal_free(v->term);
  *v = Vt();
}

// What the host's surface sync reads: every cell of every viewport row.
uint32_t vt_sync(Vt *v, int cols) {
  // Collects a bit of the values read so that the reads can't be optimised away; the sum itself
  // means nothing.
  uint32_t sink = 0;
  if (ghostty_render_state_update(v->state, v->term) != GHOSTTY_SUCCESS) return 0;
  GhosttyRenderStateDirty dirty = GHOSTTY_RENDER_STATE_DIRTY_FALSE;
  ghostty_render_state_get(v->state, GHOSTTY_RENDER_STATE_DATA_DIRTY, &dirty);
  GhosttyRenderStateColors colors = GHOSTTY_INIT_SIZED(GhosttyRenderStateColors);
  ghostty_render_state_get(v->state, GHOSTTY_RENDER_STATE_DATA_COLORS, &colors);
  // An unchanged screen skips the walk. Any change at all walks every row, with no check for which
  // rows changed.
  if (dirty != GHOSTTY_RENDER_STATE_DIRTY_FALSE &&
      ghostty_render_state_get(v->state, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &v->rows) == GHOSTTY_SUCCESS) {
    while (ghostty_render_state_row_iterator_next(v->rows)) {
      if (ghostty_render_state_row_get(v->rows, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &v->cells) != GHOSTTY_SUCCESS)
        continue;
      for (int x = 0; x < cols; x++) {
        if (ghostty_render_state_row_cells_select(v->cells, (uint16_t)x) != GHOSTTY_SUCCESS) continue;
        uint8_t utf8[64];
        GhosttyBuffer buf = {utf8, sizeof utf8, 0};
        ghostty_render_state_row_cells_get(v->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &buf);
        GhosttyCell raw = 0;
        GhosttyCellWide wide = GHOSTTY_CELL_WIDE_NARROW;
        if (ghostty_render_state_row_cells_get(v->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw) == GHOSTTY_SUCCESS)
          ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &wide);
        GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
        ghostty_render_state_row_cells_get(v->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &style);
        // Left unset, so each colour is read only when its call succeeds.
        GhosttyColorRgb fg, bg;
        if (ghostty_render_state_row_cells_get(v->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR, &fg) == GHOSTTY_SUCCESS)
          sink += fg.r;
        if (ghostty_render_state_row_cells_get(v->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR, &bg) == GHOSTTY_SUCCESS)
          sink += bg.g;
        sink += (uint32_t)buf.len + (uint32_t)wide + style.bold;
      }
    }
  }
  // Clears the dirty state once it has been read, so that the test above reflects changes since
  // this call.
  ghostty_render_state_clean(v->state);
  return sink;
}

// Seconds per pass over data, repeated until min_seconds have passed.
double vt_throughput(const std::string &data, const Config &cfg, bool sync) {
  Vt v;
  if (!vt_open(&v, cfg.cols, cfg.rows, nullptr)) return 0;
  uint32_t sink = 0;
  const uint8_t *p = (const uint8_t *)data.data();
  int passes = 0;
  double start = bench_now(), elapsed = 0;
  // Runs at least one pass. The terminal is kept between passes, so later ones start with whatever
  // screen and scrollback the earlier ones left. With 0.4 s as the minimum, passes of 0.15 s run
  // three times and the result is 0.45 / 3 = 0.15.
  do {
    for (size_t off = 0; off < data.size(); off += kChunk) {
      size_t n = std::min(kChunk, data.size() - off);
      ghostty_terminal_vt_write(v.term, p + off, n);
      if (sync) sink += vt_sync(&v, cfg.cols);
    }
    passes++;
    elapsed = bench_now() - start;
  } while (elapsed < cfg.min_seconds);
  static volatile uint32_t keep;
  keep = sink;
  vt_close(&v);
  return elapsed / passes;
}

// Unlike in vt_throughput, every pass gets a new terminal, whose setup time bench_vterm_run leaves
// out of the total.
double vterm_throughput(const std::string &data, const Config &cfg, bool walk) {
  int passes = 0;
  double total = 0;
  do {
    total += bench_vterm_run(data.data(), data.size(), cfg.cols, cfg.rows, walk);
    passes++;
  } while (total < cfg.min_seconds);
  return total / passes;
}

double mbps(size_t bytes, double seconds) { return seconds > 0 ? (double)bytes / (1024.0 * 1024.0) / seconds : 0; }

// The ratios divide seconds for the same bytes, libvterm's on top: 0.4 s against 0.1 s prints
// 4.0x, so above 1 means libvterm was slower.
void run_kind(const char *name, const std::string &data, const Config &cfg) {
  double w = vt_throughput(data, cfg, false);
  double ws = vt_throughput(data, cfg, true);
  double lw = vterm_throughput(data, cfg, false);
  double lws = vterm_throughput(data, cfg, true);
  printf("%-12s %7.2f MB  write %8.1f MB/s  write+render %8.1f MB/s  | libvterm %7.1f / %7.1f MB/s  | ratio %5.1fx / %5.1fx\n",
         name, (double)data.size() / (1024.0 * 1024.0), mbps(data.size(), w), mbps(data.size(), ws),
         mbps(data.size(), lw), mbps(data.size(), lws), lw / w, lws / ws);
  fflush(stdout);
}

// A 256-column terminal holding a full scrollback: 2,000 rows above the screen, with styled text
// and every third line soft-wrapped over two rows so resizes have something to reflow.
std::string full_scrollback_stream(int cols, int rows) {
  std::string s;
  const char *kWords = "the quick brown fox jumps over the lazy dog 0123456789 ";
  size_t wl = strlen(kWords);
  int line = 0;
  // r counts screen rows, not lines. For 256x50 the loop runs to at least 2,000 + 50 + 200 = 2,250
  // rows, the last 200 being a margin past a full scrollback.
  for (int r = 0; r < (int)kScrollbackLines + rows + 200; line++) {
    char sgr[32];
    snprintf(sgr, sizeof sgr, "\x1b[38;5;%dm", line % 256);
    s += sgr;
    // At 256 columns every third line has 384 characters and fills two rows; the others have 217
    // to 256 and fill one.
    int len = (line % 3 == 0) ? cols + cols / 2 : cols - (line % 40);
    for (int i = 0; i < len; i++) s += kWords[(size_t)(i + line) % wl];
    s += "\x1b[0m\r\n";
    r += len > cols ? 2 : 1;
  }
  return s;
}

void run_resize(const Config &cfg) {
  const int cols = 256, rows = 50;
  std::string fill = full_scrollback_stream(cols, rows);
  struct Step {
    const char *name;
    int cols, rows;
  } steps[] = {{"256x50 -> 200x50 (reflow narrower)", 200, 50},
               {"256x50 -> 255x50 (reflow by one column)", 255, 50},
               {"256x50 -> 256x40 (rows only)", 256, 40},
               {"256x50 -> 120x30 (half size)", 120, 30}};
  printf("\nresize with a full %zu-line scrollback at 256 columns (median of 5):\n", kScrollbackLines);
  for (const Step &st : steps) {
    std::vector<double> times, back;
    size_t sb = 0;
    // Every repetition opens and fills a new terminal, so no timing depends on an earlier reflow.
    for (int rep = 0; rep < 5; rep++) {
      Vt v;
      if (!vt_open(&v, cols, rows, nullptr)) return;
      ghostty_terminal_vt_write(v.term, (const uint8_t *)fill.data(), fill.size());
      ghostty_terminal_get(v.term, GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS, &sb);
      double t0 = bench_now();
      ghostty_terminal_resize(v.term, (uint16_t)st.cols, (uint16_t)st.rows, 0, 0);
      double t1 = bench_now();
      ghostty_terminal_resize(v.term, (uint16_t)cols, (uint16_t)rows, 0, 0);
      double t2 = bench_now();
      times.push_back(t1 - t0);
      back.push_back(t2 - t1);
      vt_close(&v);
    }
    // The two lists are sorted separately, so index 2 is the median of each five and the printed
    // pair may come from different repetitions.
    std::sort(times.begin(), times.end());
    std::sort(back.begin(), back.end());
    printf("  %-42s %7.3f ms, back %7.3f ms  (scrollback before: %zu rows)\n", st.name, times[2] * 1e3,
           back[2] * 1e3, sb);
  }
  (void)cfg;
}

void run_memory() {
  const int cols = 256, rows = 50;
  std::string fill = full_scrollback_stream(cols, rows);
  Counter counter;
  GhosttyAllocator alloc = {&counter, &kCountVtable};
  // Taken after the fill text is built, so that string isn't counted as growth.
  size_t heap0 = heap_in_use();
  Vt v;
  if (!vt_open(&v, cols, rows, &alloc)) return;
  size_t empty = counter.live;
  ghostty_terminal_vt_write(v.term, (const uint8_t *)fill.data(), fill.size());
  // Makes the render state take in the screen before the heap is read again, so its memory is in
  // the figure.
  vt_sync(&v, cols);
  size_t sb = 0;
  ghostty_terminal_get(v.term, GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS, &sb);
  size_t heap1 = heap_in_use();
  printf("\nmemory of one 256x50 terminal with %zu scrollback rows:\n", sb);
  if (counter.allocations == 0)
    printf("  through its allocator: nothing (the terminal does not allocate through the allocator it is given)\n");
  else
    printf("  through its allocator: %.2f MB live (%.2f MB when empty), peak %.2f MB, %zu allocations\n",
           counter.live / 1048576.0, empty / 1048576.0, counter.peak / 1048576.0, counter.allocations);
  // Includes the blocks counted above, since count_alloc draws on the same heap, plus the render
  // state, which bypasses the counter.
  printf("  process heap growth (terminal + render state, malloc'd bytes in use): %.2f MB\n",
         (double)(heap1 - heap0) / 1048576.0);
  vt_close(&v);
}

// ---- cluster streams ----

size_t peak_rss_kb() {
  // ru_maxrss is in KiB on Linux and is a high-water mark: it never falls, hence the separate
  // process for each stream.
  struct rusage ru;
  return getrusage(RUSAGE_SELF, &ru) == 0 ? (size_t)ru.ru_maxrss : 0;
}

// One stream, in a child process so that its peak resident size is its own.
void run_cluster_stream(int kind, int cols, int rows, const Config &cfg) {
  std::string data = bench_corpus(kind, cfg.cluster_bytes, cols, rows, 1);
  // Both baselines follow the building of data, so the corpus isn't part of the growth.
  size_t rss0 = peak_rss_kb(), heap0 = heap_in_use();
  Vt v;
  if (!vt_open(&v, cols, rows, nullptr)) return;
  const size_t mb = 1u << 20;
  std::vector<double> per_mb;
  size_t heap_max = 0;
  const uint8_t *p = (const uint8_t *)data.data();
  double start = bench_now(), cpu0 = bench_cpu_now(), mark = cpu0;
  size_t next = mb;
  for (size_t off = 0; off < data.size(); off += kChunk) {
    size_t n = std::min(kChunk, data.size() - off);
    ghostty_terminal_vt_write(v.term, p + off, n);
    // Sixteen chunks make one MB, so the default 20 MB stream gives 20 entries. A part of a MB
    // left at the end gets no entry, and a stream under 1 MB gives none, which the empty checks
    // below allow for.
    if (off + n >= next) {
      double now = bench_cpu_now();
      per_mb.push_back(now - mark);
      mark = now;
      next += mb;
      heap_max = std::max(heap_max, heap_in_use() - heap0);
    }
  }
  double total = bench_now() - start, cpu = bench_cpu_now() - cpu0;
  size_t sb = 0;
  ghostty_terminal_get(v.term, GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS, &sb);
  std::vector<double> sorted = per_mb;
  // Entries are seconds per MB, so back() is the slowest and 1 / t turns one into MB/s: 0.02 s is
  // 50 MB/s.
  std::sort(sorted.begin(), sorted.end());
  char label[48];
  snprintf(label, sizeof label, "%s %dx%d", bench_kind_name(kind), cols, rows);
  printf("  %-22s %6.2f MB in %6.3f s: %7.1f MB/s (%.1f MB/s of CPU time); per MB of CPU time slowest %.1f, "
         "median %.1f, fastest %.1f MB/s\n",
         label, (double)data.size() / mb, total, mbps(data.size(), total), mbps(data.size(), cpu),
         sorted.empty() ? 0 : 1 / sorted.back(), sorted.empty() ? 0 : 1 / sorted[sorted.size() / 2],
         sorted.empty() ? 0 : 1 / sorted.front());
  printf("  %-22s scrollback %zu rows; heap in use after a MB at most %.1f MB; peak resident growth %.1f MB\n", "",
         sb, heap_max / 1048576.0, (double)(peak_rss_kb() - rss0) / 1024.0);
  printf("  %-22s rate of each MB (CPU time):", "");
  for (double t : per_mb) printf(" %.0f", 1 / t);
  printf("\n");

  uint8_t *snap = nullptr;
  size_t snap_len = 0;
  double e0 = bench_now();
  if (ghostty_snapshot_encode_alloc(v.term, nullptr, &snap, &snap_len) == GHOSTTY_SUCCESS) {
    double e1 = bench_now();
    GhosttySnapshotDecoder dec = nullptr;
    GhosttyTerminal back = nullptr;
    double d0 = bench_now();
    // The timing covers creating the decoder as well as decoding. Decoding is tried only if the
    // decoder was made, so either handle may still be null below.
    bool ok = ghostty_snapshot_decoder_new_buf(nullptr, &dec, snap, snap_len) == GHOSTTY_SUCCESS &&
              ghostty_snapshot_decoder_decode(dec, &back) == GHOSTTY_SUCCESS;
    double d1 = bench_now();
    printf("  %-22s snapshot of it: %.2f MB, encode %.1f ms, decode %.1f ms%s\n", "", snap_len / 1048576.0,
           (e1 - e0) * 1e3, (d1 - d0) * 1e3, ok ? "" : " (decode FAILED)");
    if (back) ghostty_terminal_free(back);
    if (dec) ghostty_snapshot_decoder_free(dec);
    // Released after the decoder that was given it, with the same null allocator and the length
    // from the encode call.
    ghostty_free(nullptr, snap, snap_len);
  }
  vt_close(&v);
}

void run_clusters(const Config &cfg) {
  printf("\ncluster streams, %zu-line scrollback, 64 KiB writes (write only):\n", kScrollbackLines);
  // fork copies unflushed stdio buffers, and the child's own flush would print that text a second
  // time.
  fflush(stdout);
  const struct {
    int kind, cols, rows;
  } streams[] = {{BENCH_COMBINING, 80, 24}, {BENCH_ZWJ, 320, 24}};
  for (const auto &st : streams) {
    pid_t pid = fork();
    if (pid == 0) {
      run_cluster_stream(st.kind, st.cols, st.rows, cfg);
      // _exit skips the flush that a normal exit does, so the child's output has to go out here.
      fflush(stdout);
      _exit(0);
    }
    int status = 0;
    // Waiting here runs the streams one at a time, so they don't compete for the machine and they
    // print in order. A failed fork skips the stream.
    if (pid > 0) waitpid(pid, &status, 0);
  }
}

// An option that needs a value but comes last fails its i + 1 test and ends up in the '-' branch,
// which rejects the command line.
bool parse_args(int argc, char **argv, Config *cfg) {
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (!strcmp(a, "--size") && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &cfg->cols, &cfg->rows) != 2) return false;
    } else if (!strcmp(a, "--mb") && i + 1 < argc) {
      // Fractions work: 0.5 gives 524,288 bytes. atof returns 0 for text that isn't a number,
      // which the check at the end rejects.
      cfg->bytes = (size_t)(atof(argv[++i]) * 1048576.0);
    } else if (!strcmp(a, "--min-seconds") && i + 1 < argc) {
      cfg->min_seconds = atof(argv[++i]);
    } else if (!strcmp(a, "--kind") && i + 1 < argc) {
      cfg->only = argv[++i];
    } else if (!strcmp(a, "--dump-corpus") && i + 1 < argc) {
      cfg->dump_dir = argv[++i];
    } else if (!strcmp(a, "--throughput-only")) {
      cfg->skip_extras = true;
    } else if (!strcmp(a, "--clusters-only")) {
      cfg->clusters_only = true;
    } else if (!strcmp(a, "--cluster-mb") && i + 1 < argc) {
      cfg->cluster_bytes = (size_t)(atof(argv[++i]) * 1048576.0);
    } else if (a[0] == '-') {
      return false;
    } else {
      cfg->files.push_back(a);
    }
  }
  // The limit of 1000 also keeps both sizes within the uint16_t that vt_open casts to.
  return cfg->cols > 0 && cfg->cols <= 1000 && cfg->rows > 0 && cfg->rows <= 1000 && cfg->bytes > 0 &&
         cfg->cluster_bytes > 0;
}

} // namespace

int main(int argc, char **argv) {
  Config cfg;
  if (!parse_args(argc, argv, &cfg)) {
    fprintf(stderr, "usage: vt_bench [--size COLSxROWS] [--mb N] [--min-seconds S] [--kind NAME] "
                    "[--throughput-only] [--clusters-only] [--cluster-mb N] [--dump-corpus DIR] [FILE...]\n");
    return 2;
  }
  // Writes every kind, whatever --kind says, into a directory that must already exist. The
  // throughput section also uses seed 1, so with the same --size and --mb it measures these same
  // streams.
  if (cfg.dump_dir) {
    for (int k = 0; k < BENCH_KIND_COUNT; k++) {
      std::string path = std::string(cfg.dump_dir) + "/" + bench_kind_name(k) + ".vt";
      std::string data = bench_corpus(k, cfg.bytes, cfg.cols, cfg.rows, 1);
      FILE *f = fopen(path.c_str(), "wb");
      if (!f || fwrite(data.data(), 1, data.size(), f) != data.size()) {
        fprintf(stderr, "vt_bench: cannot write %s\n", path.c_str());
        if (f) fclose(f);
        return 1;
      }
      fclose(f);
      printf("%s\n", path.c_str());
    }
    return 0;
  }
  if (cfg.clusters_only) {
    run_clusters(cfg);
    return 0;
  }
  // Memory first, before other terminals have grown the heap.
  if (!cfg.skip_extras) run_memory();
  printf("\nthroughput at %dx%d, 64 KiB writes (render = update + walk every cell + clean per write):\n",
         cfg.cols, cfg.rows);
  for (int k = 0; k < BENCH_KIND_COUNT; k++) {
    // Filters the generated kinds only; an unknown name matches none of them, and the files below
    // still run.
    if (cfg.only && strcmp(cfg.only, bench_kind_name(k)) != 0) continue;
    std::string data = bench_corpus(k, cfg.bytes, cfg.cols, cfg.rows, 1);
    run_kind(bench_kind_name(k), data, cfg);
  }
  for (const char *path : cfg.files) {
    std::string data;
    // An empty file is reported and skipped like an unreadable one, and the exit code stays 0.
    if (!tool_read_file(path, &data) || data.empty()) {
      fprintf(stderr, "vt_bench: cannot read %s\n", path);
      continue;
    }
    const char *base = strrchr(path, '/');
    run_kind(base ? base + 1 : path, data, cfg);
  }
  if (!cfg.skip_extras) {
    run_resize(cfg);
    run_clusters(cfg);
  }
  return 0;
}
