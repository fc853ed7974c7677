// A small, bounded JSON reader (RFC 8259) for the files Velto reads: the
// configuration, shell profiles and colour themes. The whole text is read into
// a tree of JsonValue records on an arena; a text that is not one complete JSON
// value is refused whole, with the reason and its byte offset.
//
// Bounds: the caller gives the largest text it accepts; nesting stops at
// JSON_MAX_DEPTH; every value costs at least one byte of input, so memory is
// linear in the text. Strings are decoded to UTF-8: escapes are resolved, a
// lone surrogate escape becomes U+FFFD, and raw control characters or bytes
// that are not UTF-8 refuse the text.
#pragma once
#include "base_string.h"

enum : u32 {
  JSON_MAX_DEPTH = 64,
  JSON_ERROR_TEXT_MAX = 96,
};

enum JsonKind : u32 {
  JsonKind_Null,
  JsonKind_Bool,
  JsonKind_Number,
  JsonKind_String,
  JsonKind_Array,
  JsonKind_Object,
};

// One value. Arrays and objects list their children through `first`/`next`;
// an object's children carry their member names in `key`.
struct JsonValue {
  JsonKind kind;
  b32 boolean;
  f64 number;
  String8 string;      // decoded text of a string; the literal of a number
  String8 key;         // member name when the parent is an object
  JsonValue *first;
  JsonValue *last;
  JsonValue *next;
  u64 count;           // children of an array or object
  u64 offset;          // byte offset of the value in the text
};

// Relaxations for files that other programs write by hand-editing rules of
// their own (Windows Terminal's settings allow comments and trailing commas).
enum : u32 {
  JsonFlag_Comments = 1,         // "//" to the end of the line and "/* */"
  JsonFlag_TrailingCommas = 2,   // a comma before "]" or "}"
};

struct JsonRead {
  JsonValue *root;     // null when the text was refused
  u64 error_offset;
  char error[JSON_ERROR_TEXT_MAX];
};

// Reads one JSON value filling the whole text (white space around it allowed).
// Texts longer than `max_bytes` are refused without being looked at.
JsonRead json_read(Arena *arena, String8 text, u64 max_bytes, u32 flags);

// The first member of an object with this name; null for a missing member or
// when `object` is not an object.
JsonValue *json_member(JsonValue *object, String8 key);
// A number that is a whole value within [min, max] (1.0 counts, 1.5 does not).
b32 json_integer_in(JsonValue *value, s64 min, s64 max, s64 *out);

// The body of a JSON string (without its quotes) for `text`: '"', '\\' and
// control characters escaped, bytes that are not UTF-8 replaced by U+FFFD, so
// that any bytes give valid JSON.
String8 json_escape(Arena *arena, String8 text);
