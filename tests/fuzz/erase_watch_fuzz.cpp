// erase_watch_fuzz: libFuzzer target for the watch over a program's output that
// tells an erase of the whole screen (the end of a restored view's hold).
//
// Input: the first byte picks the screen's rows (1 to 128), the rest is output.
// Checks, trapping on a failure: the watch's state stays in range; no erase is
// told before the program wrote text; and whatever came before, a cancel, a
// character and then ED 2, or the cursor sent home and every row erased, is told.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include "terminal/surface_erase_watch.h"
#include "tests/fuzz/fuzz_check.h"

static void check_range(const SurfaceEraseWatch *watch, u64 line_feeds) {
  fuzz_check(watch->scan <= EraseScan_StringEscape);
  fuzz_check(watch->rows_erased <= line_feeds);
  for (u32 i = 0; i < SURFACE_ERASE_PARAMS; i += 1) fuzz_check(watch->params[i] <= SURFACE_ERASE_PARAM_MAX);
}

static b32 feed(SurfaceEraseWatch *watch, const char *text, u32 rows) {
  b32 told = 0;
  for (u64 i = 0; text[i]; i += 1) told |= surface_erase_watch_byte(watch, (u8)text[i], rows);
  return told;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  u32 rows = 1 + data[0] % 128;
  SurfaceEraseWatch watch;
  memset(&watch, 0xAB, sizeof(watch));
  surface_erase_watch_reset(&watch);
  u64 line_feeds = 0;
  for (size_t i = 1; i < size; i += 1) {
    b32 had_text = watch.text_seen;
    b32 told = surface_erase_watch_byte(&watch, data[i], rows);
    if (told) fuzz_check(had_text);
    if (data[i] == '\n' || data[i] == 0x0B || data[i] == 0x0C) line_feeds += 1;
    check_range(&watch, line_feeds);
  }
  SurfaceEraseWatch copy = watch;
  fuzz_check(feed(&copy, "\x18x\x1b[2J", rows));
  fuzz_check(feed(&watch, "\x18x\x1b[H", rows) == 0);
  b32 told = 0;
  for (u32 r = 0; r < rows; r += 1) told |= feed(&watch, "\x1b[K\r\n", rows);
  fuzz_check(told);
  return 0;
}
