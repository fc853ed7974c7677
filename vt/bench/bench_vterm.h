// bench_vterm.h: the same workloads run through libvterm, for the ratio the benchmark prints.
#pragma once
#include <stddef.h>

// Writes data into a fresh cols x rows libvterm terminal (UTF-8, alternate screen enabled) in
// 64 KiB chunks; with walk_cells, reads every cell of the screen after each chunk. Returns
// seconds taken.
double bench_vterm_run(const char *data, size_t len, int cols, int rows, bool walk_cells);
