// String8: UTF-8 text as {pointer, byte count}, passed by value, owning nothing.
// Strings made on an arena carry a NUL after the last byte (not counted).
#pragma once
#include <stdarg.h>
#include "base_arena.h"

struct String8 {
  u8 *str;
  u64 size;
};
struct String16 {
  u16 *str;
  u64 size;
};
struct String32 {
  u32 *str;
  u64 size;
};

struct String8ChainNode {
  String8ChainNode *next;
  String8 string;
};
struct String8Chain {
  String8ChainNode *first;
  String8ChainNode *last;
  u64 count;
  u64 total_size;
};
struct String8JoinParts {
  String8 prefix;
  String8 separator;
  String8 suffix;
};

enum : u32 {
  StringMatchFlag_CaseInsensitive = 1,
  StringMatchFlag_Prefix = 2,         // compare only as many bytes as the shorter side has
  StringMatchFlag_SlashInsensitive = 4,
};

enum PathStyle : u32 {
  PathStyle_None = 0,
  PathStyle_Relative = 1,
  PathStyle_Windows = 2,
  PathStyle_Unix = 3,
  PathStyle_System = PathStyle_Windows,
};

enum : u32 {
  SimdLevel_Probed = 1,
  SimdLevel_Avx2 = 2,
  SimdLevel_Avx512 = 4,
};

struct UnicodeDecode {
  u32 codepoint;   // 0xFFFFFFFF for an invalid byte
  u32 advance;     // always at least 1
};

inline String8 str8(const u8 *p, u64 size) { return String8{(u8 *)p, size}; }
inline String8 str8_empty(void) { return String8{0, 0}; }
inline String8 str8_cstring(const char *c) { return String8{(u8 *)c, c ? (u64)strlen(c) : 0}; }
#define str8_lit(s) String8{(u8 *)(s), sizeof(s) - 1}
#define str8_varg(s) (int)(s).size, (const char *)(s).str   // for "%.*s"
inline String8 str8_prefix(String8 s, u64 n) { return String8{s.str, n < s.size ? n : s.size}; }
inline String8 str8_skip(String8 s, u64 n) { n = n < s.size ? n : s.size; return String8{s.str + n, s.size - n}; }
inline String8 str8_substr(String8 s, u64 first, u64 opl) {
  if (opl > s.size) opl = s.size;
  if (first > opl) first = opl;
  return String8{s.str + first, opl - first};
}

String8 str8_copy(Arena *arena, String8 s);
String8 str8_printf(Arena *arena, const char *fmt, ...);
String8 str8_vprintf(Arena *arena, const char *fmt, va_list args);
b32 str8_matches(String8 a, String8 b, u32 flags);
u64 str8_find(String8 haystack, u64 start, String8 needle, u32 flags);

String8ChainNode *str8_chain_append(Arena *arena, String8Chain *chain, String8 s);
String8Chain str8_chain_deep_copy(Arena *arena, String8Chain *chain);
String8 str8_chain_join(Arena *arena, String8Chain *chain, String8JoinParts *parts);

String8 str8_path_normalize(Arena *arena, String8 path);
String8Chain str8_path_resolve_dots(Arena *arena, String8Chain *components, PathStyle style);

UnicodeDecode utf8_decode_one(const u8 *bytes, u64 available);
// Length of the well-formed UTF-8 sequence at `bytes` (1 to 4), or 0 when it is
// ill-formed: a stray or missing continuation byte, an overlong form, a
// surrogate or a value past U+10FFFF.
u32 utf8_well_formed_length(const u8 *bytes, u64 available);
// 1 when the bytes are well-formed UTF-8 without a NUL byte (text a text view
// can show as it is; UTF-16 and binary files fail).
b32 utf8_is_text(const u8 *bytes, u64 size);
// Length of the bytes without a UTF-8 sequence their end cuts short (what is
// kept of text cut at a byte limit); ill-formed bytes are left as they are.
u64 utf8_whole_prefix(const u8 *bytes, u64 size);

// The text encoding a file's first bytes show: a byte order mark, or the NUL
// bytes of UTF-16 or UTF-32 text without one. UTF-8 when nothing speaks
// against it: a stray byte that is not UTF-8 names no other encoding, and a
// binary file (NULs without such a pattern) is named none either.
enum TextEncoding : u32 {
  TextEncoding_Utf8 = 0,
  TextEncoding_Utf16,
  TextEncoding_Utf32,
};
// `big_endian` (optional) gets the byte order of UTF-16 and UTF-32 text.
TextEncoding text_encoding_of_head(const u8 *bytes, u64 size, b32 *big_endian);
u32 utf8_encode_one(u8 *out, u32 codepoint);
String8 str8_from_utf16(Arena *arena, String16 s);
String16 utf16_from_str8(Arena *arena, String8 s);
String8 str8_from_utf32(Arena *arena, String32 s);
String32 utf32_from_str8(Arena *arena, String8 s);

u32 cpu_simd_level(void);
b32 mem_equal(const void *a, const void *b, u64 count);
int mem_compare_nocase(const void *a, const void *b, u64 count);
b32 mem_equal_sse2(const void *a, const void *b, u64 count);
b32 mem_equal_avx2(const void *a, const void *b, u64 count);
b32 mem_equal_avx512(const void *a, const void *b, u64 count);
int mem_compare_nocase_sse2(const void *a, const void *b, u64 count);
int mem_compare_nocase_avx2(const void *a, const void *b, u64 count);
int mem_compare_nocase_avx512(const void *a, const void *b, u64 count);
