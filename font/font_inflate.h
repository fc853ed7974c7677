// Raw DEFLATE (RFC 1951) decoding for the embedded symbols font.
#pragma once
#include "qor_core/base/base_types.h"

// Decodes one raw DEFLATE stream (no zlib or gzip wrapper) into `output` and
// returns the number of bytes written. Damaged input, a reference before the
// start of the output, or output that would not fit in `capacity` stops the
// decoder early; nothing is ever written past `capacity` and nothing is read
// past `input + input_size` (missing input reads as zero bits). Callers compare
// the result with the size they expect.
u64 inflate_raw(u8 *output, u64 capacity, const u8 *input, u64 input_size);
