// bench_corpus.h: deterministic byte streams for the VT benchmark, one per kind of output.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

enum BenchKind {
  BENCH_PLAIN,   // plain text lines scrolling the primary screen
  BENCH_SGR,     // random positioned writes with SGR colours on the alternate screen
  BENCH_UNICODE, // CJK, combining marks, emoji, ZWJ sequences, flags, skin tones
  BENCH_EDITING, // cursor motion and editing inside scroll regions
  BENCH_MIX,     // the above interleaved, like a TUI session
  BENCH_COMBINING, // full lines of 'e' with 23 combining acute accents each: a cluster per cell
  BENCH_ZWJ,       // full lines of the family emoji (four people joined by ZWJ)
  BENCH_ESCAPES,   // strings and escape sequences that the parser's state machine reads byte by
                   // byte: titles, hyperlinks, DECSC/DECRC, charset switches, DCS and APC strings
  BENCH_KIND_COUNT,
};

const char *bench_kind_name(int kind);

// About `bytes` bytes of the given kind for a cols x rows terminal, the same for the same seed.
std::string bench_corpus(int kind, size_t bytes, int cols, int rows, uint64_t seed);
