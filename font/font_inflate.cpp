// Table-driven inflate: a 64-bit bit buffer refilled eight bytes at a time, a
// first-level lookup (10 bits for literal/length codes, 8 for distance codes)
// and second-level tables for the longer codes. All state lives on the stack.
#include "font/font_inflate.h"

enum : u32 {
  INFLATE_LIT_ROOT_BITS = 10,
  INFLATE_DIST_ROOT_BITS = 8,
  // DEFLATE codes have at most 15 bits. The 10 root bits for literals leave 5 for a second-level
  // table (32 entries); the 8 for distances leave 7 (128 entries).
  INFLATE_MAX_CODE_BITS = 15,
  // Room for the root table and one second-level table per long code.
  INFLATE_LIT_TABLE_SIZE = (1u << INFLATE_LIT_ROOT_BITS) + 288u * (1u << (INFLATE_MAX_CODE_BITS - INFLATE_LIT_ROOT_BITS)),
  INFLATE_DIST_TABLE_SIZE = (1u << INFLATE_DIST_ROOT_BITS) + 32u * (1u << (INFLATE_MAX_CODE_BITS - INFLATE_DIST_ROOT_BITS)),
  // The lengths of these codes are read as 3-bit numbers, so none exceeds 7 bits and a root table
  // alone is enough.
  INFLATE_CLEN_TABLE_SIZE = 1u << 7,
};

// Table entry: bits 0..15 symbol (or sub-table offset), bits 16..19 bits to
// consume, bit 20 "link to a sub-table" (bits 21..24 its index width). Zero
// marks a code that the code lengths leave unassigned.
enum : u32 { ENTRY_LINK = 1u << 20 };

struct InflateBits {
  const u8 *at;
  const u8 *end;
  u64 buffer;
  u32 count;
  u64 phantom_bytes;   // zero bytes supplied after the input ended
};

// Callers arrive with `count` below the width they want, at most 16, so the shifts by `count` stay
// under 64.
static inline void bits_refill(InflateBits *b) {
  if (b->end - b->at >= 8) {
    u64 v;
    memcpy(&v, b->at, 8);
    // All eight bytes are merged, but only whole bytes that fit are counted. Surplus bits above
    // `count` are the low bits of the byte `at` points to afterwards.
    b->buffer |= v << b->count;
    // With count = 13 this advances (63 - 13) >> 3 = 6 bytes, and 13 | 56 = 61 = 13 + 48 counts
    // just those.
    b->at += (63 - b->count) >> 3;
    b->count |= 56;
    return;
  }
  // The last few input bytes go in one at a time. After them `count` still grows, over zero bits,
  // so the readers need no end check of their own.
  while (b->count <= 56) {
    if (b->at < b->end) {
      b->buffer |= (u64)(*b->at++) << b->count;
    } else {
      b->phantom_bytes += 1;
    }
    b->count += 8;
  }
}

static inline u32 bits_peek(InflateBits *b, u32 n) {
  if (b->count < n) bits_refill(b);
  return (u32)(b->buffer & ((1ull << n) - 1));
}

// Needs n <= count. A preceding bits_peek of at least n bits ensures it.
static inline void bits_drop(InflateBits *b, u32 n) {
  b->buffer >>= n;
  b->count -= n;
}

static inline u32 bits_take(InflateBits *b, u32 n) {
  if (n == 0) return 0;
  u32 v = bits_peek(b, n);
  bits_drop(b, n);
  return v;
}

// Huffman codes arrive with their first bit lowest in the buffer, while codes are numbered with it
// highest. The tables are therefore indexed by the mirrored code: 110 becomes 011.
static u32 reverse_bits(u32 code, u32 length) {
  u32 r = 0;
  for (u32 i = 0; i < length; i += 1) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Builds a lookup table from code lengths. Returns 0 when the lengths are
// over-subscribed (more codes than the bit lengths allow).
static b32 huff_build(u32 *table, u32 table_size, u32 root_bits, const u8 *lengths, u32 symbol_count) {
  // Each length must be 0..15, as it indexes this array. The callers' largest are 9 (fixed), 7
  // (code lengths) and 15 (dynamic).
  u32 length_count[INFLATE_MAX_CODE_BITS + 1] = {};
  for (u32 s = 0; s < symbol_count; s += 1) length_count[lengths[s]] += 1;
  length_count[0] = 0;
  s32 left = 1;
  for (u32 len = 1; len <= INFLATE_MAX_CODE_BITS; len += 1) {
    // `left` is the number of unused codes at this length. Three codes of length 1 give 2 - 3 = -1
    // and fail; a single one leaves 1 and passes, so incomplete sets are accepted.
    left = (left << 1) - (s32)length_count[len];
    if (left < 0) return 0;
  }
  u32 next_code[INFLATE_MAX_CODE_BITS + 2] = {};
  u32 code = 0;
  for (u32 len = 1; len <= INFLATE_MAX_CODE_BITS; len += 1) {
    // Canonical numbering: with one code of 1 bit, one of 2 and two of 3, the first codes are 0,
    // then (0 + 1) << 1 = 10, then (2 + 1) << 1 = 110.
    code = (code + length_count[len - 1]) << 1;
    next_code[len] = code;
  }
  memset(table, 0, sizeof(u32) * table_size);
  u32 root_size = 1u << root_bits;
  u32 sub_bits = INFLATE_MAX_CODE_BITS - root_bits;
  u32 sub_next = root_size;
  for (u32 s = 0; s < symbol_count; s += 1) {
    u32 len = lengths[s];
    if (len == 0) continue;
    u32 rev = reverse_bits(next_code[len]++, len);
    if (len <= root_bits) {
      // A short code fills each slot whose low `len` bits match it. Mirrored code 01 goes into
      // slots 1, 5, 9 and so on, 256 of the 1024 literal slots.
      for (u32 k = rev; k < root_size; k += 1u << len) table[k] = s | (len << 16);
      continue;
    }
    u32 prefix = rev & (root_size - 1);
    // The first long code with this prefix reserves the sub-table and later ones share it. No
    // short code can occupy the slot, because no code is the prefix of another.
    if (!(table[prefix] & ENTRY_LINK)) {
      if (sub_next + (1u << sub_bits) > table_size) return 0;
      table[prefix] = sub_next | (root_bits << 16) | ENTRY_LINK | (sub_bits << 21);
      sub_next += 1u << sub_bits;
    }
    u32 *sub = table + (table[prefix] & 0xFFFF);
    u32 rest = rev >> root_bits;
    // Sub-table entries store only the bits beyond the root. A 12-bit literal code stores 2 and
    // fills 8 of the 32 slots.
    u32 len2 = len - root_bits;
    for (u32 k = rest; k < (1u << sub_bits); k += 1u << len2) sub[k] = s | (len2 << 16);
  }
  return 1;
}

// Decodes one symbol; returns -1 for a code the table leaves unassigned.
static inline s32 huff_decode(InflateBits *b, const u32 *table, u32 root_bits) {
  // Fifteen bits cover root and sub-table together, so the longest code is available before its
  // length is known.
  u32 e = table[bits_peek(b, INFLATE_MAX_CODE_BITS) & ((1u << root_bits) - 1)];
  if (e & ENTRY_LINK) {
    bits_drop(b, root_bits);
    u32 sub_bits = (e >> 21) & 0xF;
    e = table[(e & 0xFFFF) + (bits_peek(b, sub_bits) & ((1u << sub_bits) - 1))];
  }
  u32 len = (e >> 16) & 0xF;
  if (len == 0) return -1;
  bits_drop(b, len);
  return (s32)(e & 0xFFFF);
}

// Indexed by symbol - 257. Symbol 269 is index 12: base 19 with 2 extra bits, so lengths 19 to 22.
static const u16 length_base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const u8 length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol. Symbol 10 has base 33 and 4 extra bits, so distances 33 to 48.
static const u16 dist_base[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                  193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
                                  6145, 8193, 12289, 16385, 24577};
static const u8 dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static const u8 clen_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct InflateTables {
  u32 lit[INFLATE_LIT_TABLE_SIZE];
  u32 dist[INFLATE_DIST_TABLE_SIZE];
  u32 clen[INFLATE_CLEN_TABLE_SIZE];
};

// The longest codes here are 9 and 5 bits, so both sets fit in their root tables without links.
static b32 inflate_fixed_tables(InflateTables *t) {
  u8 lengths[288 + 32];
  for (u32 i = 0; i < 144; i += 1) lengths[i] = 8;
  for (u32 i = 144; i < 256; i += 1) lengths[i] = 9;
  for (u32 i = 256; i < 280; i += 1) lengths[i] = 7;
  for (u32 i = 280; i < 288; i += 1) lengths[i] = 8;
  for (u32 i = 0; i < 32; i += 1) lengths[288 + i] = 5;
  return huff_build(t->lit, INFLATE_LIT_TABLE_SIZE, INFLATE_LIT_ROOT_BITS, lengths, 288) &&
         huff_build(t->dist, INFLATE_DIST_TABLE_SIZE, INFLATE_DIST_ROOT_BITS, lengths + 288, 32);
}

static b32 inflate_dynamic_tables(InflateBits *b, InflateTables *t) {
  // The largest counts are 257 + 31 = 288 and 1 + 31 = 32, which exactly fill `lengths` below.
  u32 hlit = bits_take(b, 5) + 257;
  u32 hdist = bits_take(b, 5) + 1;
  u32 hclen = bits_take(b, 4) + 4;
  u8 clen_lengths[19] = {};
  for (u32 i = 0; i < hclen; i += 1) clen_lengths[clen_order[i]] = (u8)bits_take(b, 3);
  if (!huff_build(t->clen, INFLATE_CLEN_TABLE_SIZE, 7, clen_lengths, 19)) return 0;
  u8 lengths[288 + 32] = {};
  u32 total = hlit + hdist;
  // Literal and distance lengths form one run, so a repeat may cross from one set into the other.
  // They are split only when the tables are built.
  for (u32 i = 0; i < total;) {
    s32 sym = huff_decode(b, t->clen, 7);
    if (sym < 0) return 0;
    if (sym < 16) {
      lengths[i++] = (u8)sym;
      continue;
    }
    u32 repeat = 0;
    u8 value = 0;
    if (sym == 16) {
      if (i == 0) return 0;
      value = lengths[i - 1];
      repeat = 3 + bits_take(b, 2);
    } else if (sym == 17) {
      repeat = 3 + bits_take(b, 3);
    } else {
      repeat = 11 + bits_take(b, 7);
    }
    // Checked before the writes, so a repeat cannot run past `total`, and with it `lengths`.
    if (i + repeat > total) return 0;
    for (u32 k = 0; k < repeat; k += 1) lengths[i++] = value;
  }
  return huff_build(t->lit, INFLATE_LIT_TABLE_SIZE, INFLATE_LIT_ROOT_BITS, lengths, hlit) &&
         huff_build(t->dist, INFLATE_DIST_TABLE_SIZE, INFLATE_DIST_ROOT_BITS, lengths + hlit, hdist);
}

// Decodes one Huffman block; returns 0 when the decoder must stop.
static b32 inflate_huffman_block(InflateBits *b, InflateTables *t, u8 *out, u64 cap, u64 *pos) {
  u64 at = *pos;
  b32 ok = 0;
  for (;;) {
    s32 sym = huff_decode(b, t->lit, INFLATE_LIT_ROOT_BITS);
    if (sym < 0) break;
    if (sym < 256) {
      if (at >= cap) break;
      out[at++] = (u8)sym;
      continue;
    }
    if (sym == 256) {
      ok = 1;
      break;
    }
    // The fixed table assigns codes to 286 and 287, but length_base ends at 285. Distance symbols
    // 30 and 31 are refused below for the same reason.
    if (sym > 285) break;
    u32 li = (u32)sym - 257;
    u64 length = length_base[li] + bits_take(b, length_extra[li]);
    s32 dsym = huff_decode(b, t->dist, INFLATE_DIST_ROOT_BITS);
    if (dsym < 0 || dsym > 29) break;
    u64 dist = dist_base[dsym] + bits_take(b, dist_extra[dsym]);
    // `at` stays at or below `cap`, so the subtraction cannot wrap, and the source cannot start
    // before the output.
    if (dist > at || length > cap - at) break;
    const u8 *from = out + at - dist;
    u8 *to = out + at;
    if (dist >= length) {
      memcpy(to, from, length);
    } else {
      // The ranges overlap, which memcpy does not allow, and the copy must read bytes it has just
      // written: distance 1 with length 5 repeats the last byte five times.
      for (u64 k = 0; k < length; k += 1) to[k] = from[k];
    }
    at += length;
  }
  *pos = at;
  return ok;
}

static b32 inflate_stored_block(InflateBits *b, u8 *out, u64 cap, u64 *pos) {
  // Stored data starts on a byte boundary; the odd bits are the rest of the byte that held the
  // block header.
  bits_drop(b, b->count & 7);
  u32 len = bits_take(b, 16);
  u32 nlen = bits_take(b, 16);
  if ((len ^ 0xFFFF) != nlen) return 0;
  // Whole bytes still held in the bit buffer come first, then the input.
  u64 buffered = b->count / 8;
  // Made-up zero bytes must not pass for stored data: 5 buffered bytes with 2 phantom ones count
  // as 3.
  u64 real_buffered = buffered > b->phantom_bytes ? buffered - b->phantom_bytes : 0;
  if ((u64)len > real_buffered + (u64)(b->end - b->at)) return 0;
  if ((u64)len > cap - *pos) return 0;
  u64 at = *pos;
  u32 n = len;
  while (n > 0 && b->count >= 8) {
    out[at++] = (u8)bits_take(b, 8);
    n -= 1;
  }
  memcpy(out + at, b->at, n);
  b->at += n;
  at += n;
  *pos = at;
  return 1;
}

u64 inflate_raw(u8 *output, u64 capacity, const u8 *input, u64 input_size) {
  InflateBits b = {};
  b.at = input;
  b.end = input + input_size;
  InflateTables tables;   // about 58 KB of stack, rebuilt per block
  InflateTables *t = &tables;
  u64 pos = 0;
  for (;;) {
    u32 final = bits_take(&b, 1);
    u32 type = bits_take(&b, 2);
    // Block type 3 matches no branch and leaves this at 0, which ends the loop.
    b32 ok = 0;
    if (type == 0) {
      ok = inflate_stored_block(&b, output, capacity, &pos);
    } else if (type == 1) {
      ok = inflate_fixed_tables(t) && inflate_huffman_block(&b, t, output, capacity, &pos);
    } else if (type == 2) {
      ok = inflate_dynamic_tables(&b, t) && inflate_huffman_block(&b, t, output, capacity, &pos);
    }
    if (!ok || final) break;
  }
  // `pos` runs on across blocks, so a match can reach into earlier ones. After a failure it still
  // counts the bytes written up to that point.
  return pos;
}
