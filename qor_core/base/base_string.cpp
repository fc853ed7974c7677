// String8 operations: copies, formatting onto arenas, matching and search,
// chains, UTF-8/16/32 conversions and path normalisation.
#include "base_string.h"
#include "base_format.h"
#include "base_thread_context.h"

// The extra byte holds the terminating NUL, which the returned size leaves out.
String8 str8_copy(Arena *arena, String8 s) {
  u8 *bytes = push_array_no_zero(arena, u8, s.size + 1);
  // An empty string may have a null pointer, which must not reach memcpy.
  if (s.size) memcpy(bytes, s.str, s.size);
  bytes[s.size] = 0;
  return String8{bytes, s.size};
}

// Formats twice: a first pass without a buffer measures the text, a second writes it into an exact
// allocation. The first pass uses up its va_list, so it runs on a copy.
String8 str8_vprintf(Arena *arena, const char *fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = fmt_vsnprintf(0, 0, fmt, measure);
  va_end(measure);
  // A failed measurement gives an empty, terminated string instead of a huge unsigned size.
  if (length < 0) length = 0;
  u8 *bytes = push_array_no_zero(arena, u8, (u64)length + 1);
  fmt_vsnprintf((char *)bytes, length + 1, fmt, args);
  bytes[length] = 0;
  return String8{bytes, (u64)length};
}

String8 str8_printf(Arena *arena, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  String8 result = str8_vprintf(arena, fmt, args);
  va_end(args);
  return result;
}

//- Matching and search

static inline u8 str8_fold_byte(u8 c, u32 flags) {
  // Folds to upper case, unlike the vector routines. The two never mix within one comparison, and
  // the result here is only tested for equality.
  if ((flags & StringMatchFlag_CaseInsensitive) && c >= 'a' && c <= 'z') c = (u8)(c - 'a' + 'A');
  if ((flags & StringMatchFlag_SlashInsensitive) && c == '\\') c = '/';
  return c;
}

// The fast routines serve only equal sizes with no flag or case folding alone; other combinations
// go byte by byte. With the prefix flag the shorter side sets the length, so "ab" matches "abc" in
// either order and an empty side matches everything.
b32 str8_matches(String8 a, String8 b, u32 flags) {
  if (a.size == b.size && flags == 0) return mem_equal(a.str, b.str, a.size);
  if (a.size == b.size && flags == StringMatchFlag_CaseInsensitive) {
    return mem_compare_nocase(a.str, b.str, a.size) == 0;
  }
  if (a.size != b.size && !(flags & StringMatchFlag_Prefix)) return 0;
  u64 size = min_of(a.size, b.size);
  for (u64 i = 0; i < size; i += 1) {
    if (str8_fold_byte(a.str[i], flags) != str8_fold_byte(b.str[i], flags)) return 0;
  }
  return 1;
}

// Returns the offset of the first match at or after `start`, or haystack.size when there is none.
// An empty needle matches at `start`, clamped to the end.
u64 str8_find(String8 haystack, u64 start, String8 needle, u32 flags) {
  if (needle.size == 0) return start <= haystack.size ? start : haystack.size;
  // Must come before the subtraction below, which would wrap for a needle longer than the
  // haystack.
  if (needle.size > haystack.size) return haystack.size;
  u8 first = str8_fold_byte(needle.str[0], flags);
  String8 needle_rest = str8_skip(needle, 1);
  u64 last_start = haystack.size - needle.size;
  for (u64 i = start; i <= last_start; i += 1) {
    if (str8_fold_byte(haystack.str[i], flags) != first) continue;
    String8 hay_rest = str8_skip(haystack, i + 1);
    // The prefix flag lets the longer remainder match the needle's rest. Because i stops at
    // last_start, the remainder is never the shorter side, so a cut-off needle cannot match.
    if (str8_matches(hay_rest, needle_rest, flags | StringMatchFlag_Prefix)) return i;
  }
  return haystack.size;
}

//- Chains

String8ChainNode *str8_chain_append(Arena *arena, String8Chain *chain, String8 s) {
  String8ChainNode *node = push_array_no_zero(arena, String8ChainNode, 1);
  node->next = 0;
  node->string = s;
  if (chain->last) chain->last->next = node;
  else chain->first = node;
  chain->last = node;
  chain->count += 1;
  // str8_chain_join sizes its buffer from this sum and the count, so both must stay in step with
  // the nodes.
  chain->total_size += s.size;
  return node;
}

// Copies the bytes as well as the nodes, so the result no longer depends on the memory behind the
// source strings.
String8Chain str8_chain_deep_copy(Arena *arena, String8Chain *chain) {
  String8Chain result = {};
  for (String8ChainNode *n = chain->first; n; n = n->next) {
    str8_chain_append(arena, &result, str8_copy(arena, n->string));
  }
  return result;
}

String8 str8_chain_join(Arena *arena, String8Chain *chain, String8JoinParts *parts) {
  String8JoinParts none = {};
  if (!parts) parts = &none;
  // Guards the empty chain, where count - 1 would wrap.
  u64 separators = chain->count ? chain->count - 1 : 0;
  // Must equal exactly what is written below: "a" and "bc" with prefix "/" and separator "/" give
  // 1 + 3 + 1 + 0 = 5, the length of "/a/bc".
  u64 size = parts->prefix.size + chain->total_size + separators * parts->separator.size + parts->suffix.size;
  u8 *bytes = push_array_no_zero(arena, u8, size + 1);
  u8 *at = bytes;
  if (parts->prefix.size) { memcpy(at, parts->prefix.str, parts->prefix.size); at += parts->prefix.size; }
  for (String8ChainNode *n = chain->first; n; n = n->next) {
    if (n->string.size) { memcpy(at, n->string.str, n->string.size); at += n->string.size; }
    if (n->next && parts->separator.size) {
      memcpy(at, parts->separator.str, parts->separator.size);
      at += parts->separator.size;
    }
  }
  if (parts->suffix.size) { memcpy(at, parts->suffix.str, parts->suffix.size); at += parts->suffix.size; }
  *at = 0;
  return String8{bytes, size};
}

//- UTF-8

// Sequence length by the lead byte's top five bits; 0 marks a byte that cannot lead.
static const u8 utf8_class[32] = {
  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
  0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 4, 0,
};

// An invalid or cut-off sequence reports an advance of 1, so a caller's loop always moves on and
// retries at the next byte. Only the lead and continuation patterns are checked here, not overlong
// forms or surrogates; utf8_well_formed_length is the strict test.
UnicodeDecode utf8_decode_one(const u8 *bytes, u64 available) {
  UnicodeDecode result = {0xFFFFFFFFu, 1};
  if (available == 0) return result;
  u8 lead = bytes[0];
  u32 length = utf8_class[lead >> 3];
  if (length == 0 || length > available) return result;
  static const u8 payload_mask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The lead gives its low bits and each continuation byte six more: E2 82 AC gives 2, then 0x82,
  // then 0x20AC.
  u32 cp = lead & payload_mask[length];
  for (u32 i = 1; i < length; i += 1) {
    u8 c = bytes[i];
    if ((c & 0xC0) != 0x80) return result;
    cp = (cp << 6) | (c & 0x3F);
  }
  result.codepoint = cp;
  result.advance = length;
  return result;
}

// Unicode's table of well-formed byte sequences: the second byte's range
// depends on the lead (E0, ED, F0 and F4 narrow it), the rest are 80..BF.
u32 utf8_well_formed_length(const u8 *bytes, u64 available) {
  if (available == 0) return 0;
  u8 lead = bytes[0];
  if (lead < 0x80) return 1;
  u32 length = 0;
  u8 lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they get no length. The narrowed second byte
  // rules out overlongs after E0 and F0, surrogates after ED and values past U+10FFFF after F4.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) length = 3, lo = 0xA0;
  else if (lead == 0xED) length = 3, hi = 0x9F;
  else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
  else if (lead == 0xF0) length = 4, lo = 0x90;
  else if (lead == 0xF4) length = 4, hi = 0x8F;
  else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
  if (length == 0 || length > available) return 0;
  if (bytes[1] < lo || bytes[1] > hi) return 0;
  for (u32 i = 2; i < length; i += 1) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
  }
  return length;
}

// An empty range counts as text. ASCII bytes skip the sequence check, so the call below only sees
// bytes of 0x80 and above.
b32 utf8_is_text(const u8 *bytes, u64 size) {
  for (u64 i = 0; i < size;) {
    if (bytes[i] == 0) return 0;
    if (bytes[i] < 0x80) {
      i += 1;
      continue;
    }
    u32 n = utf8_well_formed_length(bytes + i, size - i);
    if (n == 0) return 0;
    i += n;
  }
  return 1;
}

u64 utf8_whole_prefix(const u8 *bytes, u64 size) {
  // The last lead byte within the final four: when its sequence runs past the end, cut before it.
  for (u64 back = 1; back <= 4 && back <= size; back += 1) {
    u8 c = bytes[size - back];
    // Continuation bytes are stepped over until the byte that leads them is found.
    if ((c & 0xC0) == 0x80) continue;
    u64 need = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
    // For 'a' E2 82 the lead E2 is found at back = 2 but needs 3 bytes, so 1 is returned; a
    // complete C3 A9 at the end keeps the full size.
    return need > back ? size - back : size;
  }
  return size;
}

// A code point of UTF-16 or UTF-32 text as text shows it: a tab, a line break
// or a printable character (no other control, no surrogate, nothing past U+10FFFF).
static b32 text_unit_is_text(u32 cp) {
  if (cp == '\t' || cp == '\n' || cp == '\r') return 1;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  return !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

TextEncoding text_encoding_of_head(const u8 *b, u64 n, b32 *big_endian) {
  b32 be_unused = 0;
  b32 *be = big_endian ? big_endian : &be_unused;
  *be = 0;
  // The UTF-32 marks are tested first, because the little-endian one begins with FF FE, which is
  // also the UTF-16 mark.
  if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) || (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
    *be = b[0] == 0;
    return TextEncoding_Utf32;
  }
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    *be = b[0] == 0xFE;
    return TextEncoding_Utf16;
  }
  // UTF-32 without a mark: every unit a character of text, in either byte order.
  u64 quads = n / 4;
  // Needs at least two whole units and ignores leftover bytes. ASCII or UTF-16 text rarely passes:
  // "hi" in little-endian UTF-16 reads as 0x00690068, far past U+10FFFF.
  if (quads >= 2) {
    b32 le = 1, big_ok = 1;
    for (u64 i = 0; i < quads * 4 && (le || big_ok); i += 4) {
      le = le && text_unit_is_text((u32)b[i] | (u32)b[i + 1] << 8 | (u32)b[i + 2] << 16 | (u32)b[i + 3] << 24);
      big_ok = big_ok && text_unit_is_text((u32)b[i + 3] | (u32)b[i + 2] << 8 | (u32)b[i + 1] << 16 | (u32)b[i] << 24);
    }
    if (le || big_ok) {
      *be = !le;
      return TextEncoding_Utf32;
    }
  }
  // UTF-16 without a mark: text below U+0100 puts a NUL in every other byte;
  // NULs on the other side are rare (U+4E00 and its kind), while a binary file
  // has them on both sides alike.
  u64 pairs = n / 2, zero_even = 0, zero_odd = 0;
  for (u64 i = 0; i < pairs * 2; i += 2) {
    zero_even += b[i] == 0;
    zero_odd += b[i + 1] == 0;
  }
  // Little-endian text has its zero high bytes at odd offsets. At least three quarters of the
  // pairs must have one there and at most one in sixteen on the even side: with 8 pairs, six or
  // more odd zeros and no even one.
  if (pairs >= 2 && zero_odd * 4 >= pairs * 3 && zero_even * 16 <= pairs) return TextEncoding_Utf16;
  if (pairs >= 2 && zero_even * 4 >= pairs * 3 && zero_odd * 16 <= pairs) {
    *be = 1;
    return TextEncoding_Utf16;
  }
  return TextEncoding_Utf8;
}

// `out` needs room for up to 4 bytes; the return value is the count written. Surrogates are
// encoded in three bytes like other values of that range.
u32 utf8_encode_one(u8 *out, u32 cp) {
  if (cp < 0x80) {
    out[0] = (u8)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (u8)(0xC0 | (cp >> 6));
    out[1] = (u8)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (u8)(0xE0 | (cp >> 12));
    out[1] = (u8)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (u8)(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x10FFFF) {
    out[0] = (u8)(0xF0 | (cp >> 18));
    out[1] = (u8)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (u8)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (u8)(0x80 | (cp & 0x3F));
    return 4;
  }
  // Values past U+10FFFF end here, including the 0xFFFFFFFF that utf8_decode_one reports for an
  // invalid byte.
  out[0] = '?';
  return 1;
}

//- Conversions: allocate the worst case, hand back what was not used. An empty
// input gives an empty, NUL-terminated result, so the pointer can always be
// handed to a system call that wants a terminated string.

String8 str8_from_utf16(Arena *arena, String16 s) {
  // A single unit takes at most 3 bytes and a surrogate pair 4 for its two units, so 3 per unit
  // plus the NUL is enough.
  u64 capacity = s.size * 3 + 1;
  u8 *bytes = push_array_no_zero(arena, u8, capacity);
  u64 size = 0;
  for (u64 i = 0; i < s.size; i += 1) {
    u32 cp = s.str[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size && s.str[i + 1] >= 0xDC00 && s.str[i + 1] <= 0xDFFF) {
      // Each half of the pair carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // An unpaired surrogate skips this and becomes a three-byte sequence, which utf16_from_str8
      // turns back into the same unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s.str[i + 1] - 0xDC00u);
      i += 1;
    }
    size += utf8_encode_one(bytes + size, cp);
  }
  bytes[size] = 0;
  // Gives back the unused tail, so nothing else may be pushed on the arena between the allocation
  // and this call.
  arena_pop(arena, capacity - (size + 1));
  return String8{bytes, size};
}

String16 utf16_from_str8(Arena *arena, String8 s) {
  u64 capacity = s.size * 2 + 1;
  u16 *units = push_array_no_zero(arena, u16, capacity);
  u64 size = 0;
  for (u64 i = 0; i < s.size;) {
    UnicodeDecode d = utf8_decode_one(s.str + i, s.size - i);
    i += d.advance;
    // Values past U+10FFFF (leads F5-F7) have no UTF-16 form: a surrogate pair
    // built from them would be ill-formed, so they become '?' like invalid bytes.
    if (d.codepoint == 0xFFFFFFFFu || d.codepoint > 0x10FFFF) {
      units[size++] = '?';
    } else if (d.codepoint < 0x10000) {
      units[size++] = (u16)d.codepoint;
    } else {
      u32 v = d.codepoint - 0x10000;
      units[size++] = (u16)(0xD800 + (v >> 10));
      units[size++] = (u16)(0xDC00 + (v & 0x3FF));
    }
  }
  units[size] = 0;
  // arena_pop counts bytes, while the capacity and size here count units.
  arena_pop(arena, (capacity - (size + 1)) * sizeof(u16));
  return String16{units, size};
}

String8 str8_from_utf32(Arena *arena, String32 s) {
  u64 capacity = s.size * 4 + 1;
  u8 *bytes = push_array_no_zero(arena, u8, capacity);
  u64 size = 0;
  for (u64 i = 0; i < s.size; i += 1) size += utf8_encode_one(bytes + size, s.str[i]);
  bytes[size] = 0;
  arena_pop(arena, capacity - (size + 1));
  return String8{bytes, size};
}

// Each decoding step uses at least one byte and yields one value, so s.size + 1 entries suffice.
// Invalid bytes stay in the result as 0xFFFFFFFF.
String32 utf32_from_str8(Arena *arena, String8 s) {
  u64 capacity = s.size + 1;
  u32 *cps = push_array_no_zero(arena, u32, capacity);
  u64 size = 0;
  for (u64 i = 0; i < s.size;) {
    UnicodeDecode d = utf8_decode_one(s.str + i, s.size - i);
    i += d.advance;
    cps[size++] = d.codepoint;
  }
  cps[size] = 0;
  arena_pop(arena, (capacity - (size + 1)) * sizeof(u32));
  return String32{cps, size};
}

//- Paths

static b32 str8_is_dot(String8 s) { return s.size == 1 && s.str[0] == '.'; }
static b32 str8_is_dotdot(String8 s) { return s.size == 2 && s.str[0] == '.' && s.str[1] == '.'; }

// Drops '.' and lets '..' remove the component before it: a, b, '..', c becomes a, c. The returned
// nodes live on `arena`, but their strings still point at the bytes of the input components.
String8Chain str8_path_resolve_dots(Arena *arena, String8Chain *components, PathStyle style) {
  // '..' is only ever placed in the output while no normal component is in it,
  // so the most recent normal component is always the last output entry.
  String8Chain result = {};
  u64 count = components->count;
  if (count == 0) return result;
  // The result nodes go to `arena`, so the scratch arena must be a different one, or rewinding it
  // would discard them.
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 *out = push_array_no_zero(scratch.arena, String8, count);
  u64 out_count = 0;
  u64 normal_count = 0;
  String8ChainNode *n = components->first;
  if (style == PathStyle_Windows && n) {
    // The drive is placed without raising normal_count, so a later '..' can never remove it.
    out[out_count++] = n->string;
    n = n->next;
  }
  for (; n; n = n->next) {
    String8 c = n->string;
    if (str8_is_dot(c)) continue;
    if (str8_is_dotdot(c)) {
      if (normal_count) {
        normal_count -= 1;
        out_count -= 1;
      } else {
        // With nothing left to remove the '..' is kept, so "../../a" stays as it is.
        out[out_count++] = c;
      }
      continue;
    }
    out[out_count++] = c;
    normal_count += 1;
  }
  for (u64 i = 0; i < out_count; i += 1) str8_chain_append(arena, &result, out[i]);
  scratch_end(scratch);
  return result;
}

static b32 is_ascii_letter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits at either slash, resolves the dots and joins with '/': "C:\a\.\b\..\c" becomes "C:/a/c".
// A drive must be followed by a slash or the end, so "C:a" counts as relative. An empty path or
// "." gives an empty string.
String8 str8_path_normalize(Arena *arena, String8 path) {
  PathStyle style = PathStyle_Relative;
  if (path.size >= 1 && path.str[0] == '/') {
    style = PathStyle_Unix;
  } else if (path.size >= 2 && is_ascii_letter(path.str[0]) && path.str[1] == ':' &&
             (path.size == 2 || path.str[2] == '/' || path.str[2] == '\\')) {
    style = PathStyle_Windows;
  }
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8Chain components = {};
  u64 begin = 0;
  for (u64 i = 0; i <= path.size; i += 1) {
    // The loop runs one step past the last byte to close the final component; the size test comes
    // first so that byte is never read.
    if (i == path.size || path.str[i] == '/' || path.str[i] == '\\') {
      // Skipping empty pieces merges repeated slashes and drops leading and trailing ones; a Unix
      // root returns through the prefix below.
      if (i > begin) str8_chain_append(scratch.arena, &components, str8_substr(path, begin, i));
      begin = i + 1;
    }
  }
  String8Chain resolved = str8_path_resolve_dots(scratch.arena, &components, style);
  String8JoinParts parts = {};
  parts.separator = str8_lit("/");
  if (style == PathStyle_Unix) parts.prefix = str8_lit("/");
  // Must run before the scratch scope ends, because the resolved nodes live there; the joined text
  // is on the caller's arena.
  String8 result = str8_chain_join(arena, &resolved, &parts);
  scratch_end(scratch);
  return result;
}
