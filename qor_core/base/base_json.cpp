// The JSON reader: one recursive-descent pass over the text, bounded in depth,
// building JsonValue records on the caller's arena. The first fault ends the
// read and is reported with its byte offset.
#include "base_json.h"
#include "base_format.h"
#include <stdlib.h>

// Cursor and fault state for one json_read, which keeps it on its stack and passes it down.
// json_parse_value looks at the first byte and hands over to the string, number, word or list
// parser; lists call back into it for each child, so the call stack mirrors the nesting. Each
// parser starts with pos on its token's first byte and leaves it just past the last one. A fault
// travels up as `failed` plus a null value, and json_read then drops the whole tree.
struct JsonParser {
  Arena *arena;
  const u8 *text;
  u64 size;
  u64 pos;
  u32 flags;
  u32 depth;
  b32 failed;
  u64 error_offset;
  char error[JSON_ERROR_TEXT_MAX];
};

// Keeps only the first fault. Callers further up may report again while unwinding, and those calls
// must not replace the original message or offset. The offset is pos at the time of the call, so
// pos has to be on the offending byte beforehand.
static void json_fail(JsonParser *p, const char *what) {
  if (p->failed) return;
  p->failed = 1;
  p->error_offset = p->pos;
  fmt_snprintf(p->error, sizeof(p->error), "%s", what);
}

static b32 json_at_end(JsonParser *p) { return p->pos >= p->size; }
// Gives 0 at the end of the text, but a NUL byte inside the text gives 0 too; json_at_end tells
// the two apart.
static u8 json_peek(JsonParser *p) { return p->pos < p->size ? p->text[p->pos] : 0; }

// White space, and with JsonFlag_Comments also "//" and "/* */" comments.
static void json_skip_space(JsonParser *p) {
  while (!json_at_end(p)) {
    u8 c = p->text[p->pos];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      p->pos += 1;
    } else if (c == '/' && (p->flags & JsonFlag_Comments) && p->pos + 1 < p->size && p->text[p->pos + 1] == '/') {
      while (!json_at_end(p) && p->text[p->pos] != '\n') p->pos += 1;
    } else if (c == '/' && (p->flags & JsonFlag_Comments) && p->pos + 1 < p->size && p->text[p->pos + 1] == '*') {
      u64 start = p->pos;
      p->pos += 2;
      while (p->pos + 1 < p->size && !(p->text[p->pos] == '*' && p->text[p->pos + 1] == '/')) p->pos += 1;
      if (p->pos + 1 >= p->size) {
        p->pos = start;
        json_fail(p, "unterminated comment");
        return;
      }
      p->pos += 2;
    } else {
      return;
    }
  }
}

// The offset is taken from pos, so call this before consuming the token. json_append relies on the
// links and count starting out zero.
static JsonValue *json_new_value(JsonParser *p, JsonKind kind) {
  JsonValue *v = push_struct(p->arena, JsonValue);
  v->kind = kind;
  v->offset = p->pos;
  return v;
}

// Reads four bytes without a bounds check; the caller makes sure they exist. Four digits reach at
// most 0xFFFF, so 0xFFFFFFFF is free to mean "not hex".
static u32 json_hex4(const u8 *s) {
  u32 v = 0;
  for (u32 i = 0; i < 4; i += 1) {
    u8 c = s[i];
    u32 d = c >= '0' && c <= '9' ? (u32)(c - '0') : c >= 'a' && c <= 'f' ? (u32)(c - 'a' + 10)
          : c >= 'A' && c <= 'F' ? (u32)(c - 'A' + 10) : 0xFFu;
    if (d == 0xFF) return 0xFFFFFFFFu;
    v = (v << 4) | d;
  }
  return v;
}

// A string token at p->pos (which holds the opening quote), decoded into
// arena memory. Decoding never grows the text: "\uXXXX" (6 bytes) gives at
// most 3 bytes, a surrogate pair (12 bytes) 4.
static String8 json_parse_string(JsonParser *p) {
  u64 start = p->pos + 1;
  // First find the closing quote. A backslash skips two bytes, so an escaped quote does not end
  // the string; a backslash as the last byte pushes `end` past the size, which counts as
  // unterminated.
  u64 end = start;
  while (end < p->size && p->text[end] != '"') end += p->text[end] == '\\' ? 2 : 1;
  if (end >= p->size) {
    json_fail(p, "unterminated string");
    return str8_empty();
  }
  // Decoding restarts at the first content byte, so a fault below reports the exact byte inside
  // the string.
  p->pos = start;
  u8 *out = push_array_no_zero(p->arena, u8, end - start + 1);
  u64 n = 0;
  while (p->pos < end) {
    u8 c = p->text[p->pos];
    if (c < 0x20) {
      json_fail(p, "control character in a string");
      return str8_empty();
    }
    if (c >= 0x80) {
      // The length is limited by the closing quote, so a cut-off sequence cannot swallow it.
      u32 length = utf8_well_formed_length(p->text + p->pos, end - p->pos);
      if (length == 0) {
        json_fail(p, "text that is not UTF-8");
        return str8_empty();
      }
      memcpy(out + n, p->text + p->pos, length);
      n += length;
      p->pos += length;
      continue;
    }
    if (c != '\\') {
      out[n++] = c;
      p->pos += 1;
      continue;
    }
    u8 e = p->pos + 1 < end ? p->text[p->pos + 1] : 0;
    // Pairs of escape letter and resulting byte. The loop steps by two and so compares letters
    // only: for "\n" it stops on 'n' and hit[1] is the line feed.
    const char *simple = "\"\"\\\\//b\bf\fn\nr\rt\t";
    const char *hit = 0;
    for (const char *s = simple; *s; s += 2) {
      if ((u8)s[0] == e) hit = s;
    }
    if (hit) {
      out[n++] = (u8)hit[1];
      p->pos += 2;
      continue;
    }
    if (e != 'u' || p->pos + 6 > end) {
      json_fail(p, "unknown escape in a string");
      return str8_empty();
    }
    u32 cp = json_hex4(p->text + p->pos + 2);
    if (cp == 0xFFFFFFFFu) {
      json_fail(p, "bad \\u escape in a string");
      return str8_empty();
    }
    p->pos += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // pos is now just past the first escape. If no valid low half follows, pos stays here and
      // the loop decodes whatever comes next on its own.
      u32 low = p->pos + 6 <= end && p->text[p->pos] == '\\' && p->text[p->pos + 1] == 'u' ? json_hex4(p->text + p->pos + 2)
                                                                                             : 0xFFFFFFFFu;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        p->pos += 6;
      } else {
        cp = 0xFFFD;   // a high half without its low half
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;     // a low half on its own
    }
    n += utf8_encode_one(out + n, cp);
  }
  p->pos = end + 1;
  // The extra byte allocated above holds this NUL; it is not counted in the size.
  out[n] = 0;
  return str8(out, n);
}

static b32 json_is_digit(u8 c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
static void json_parse_number(JsonParser *p, JsonValue *v) {
  u64 start = p->pos;
  if (json_peek(p) == '-') p->pos += 1;
  // A leading zero stands alone. "012" is read as 0, and the caller then refuses the "12" left
  // behind.
  if (json_peek(p) == '0') {
    p->pos += 1;
  } else if (json_is_digit(json_peek(p))) {
    while (json_is_digit(json_peek(p))) p->pos += 1;
  } else {
    json_fail(p, "bad number");
    return;
  }
  if (json_peek(p) == '.') {
    p->pos += 1;
    if (!json_is_digit(json_peek(p))) {
      json_fail(p, "bad number");
      return;
    }
    while (json_is_digit(json_peek(p))) p->pos += 1;
  }
  if (json_peek(p) == 'e' || json_peek(p) == 'E') {
    p->pos += 1;
    if (json_peek(p) == '+' || json_peek(p) == '-') p->pos += 1;
    if (!json_is_digit(json_peek(p))) {
      json_fail(p, "bad number");
      return;
    }
    while (json_is_digit(json_peek(p))) p->pos += 1;
  }
  // strtod wants a terminated text; the literal is copied (it is checked
  // above, so strtod reads exactly these characters).
  v->string = str8_copy(p->arena, str8(p->text + start, p->pos - start));
  // A literal too large for a double, such as 1e999, becomes infinity and is still accepted here;
  // json_integer_in refuses it later. The literal itself stays in `string`.
  v->number = strtod((const char *)v->string.str, 0);
}

// pos moves only on a match, so several words can be tried in turn. What follows the word is left
// to the caller: in "nullx" the 'x' is refused there.
static b32 json_match_word(JsonParser *p, const char *word) {
  u64 n = strlen(word);
  if (p->pos + n > p->size || memcmp(p->text + p->pos, word, n) != 0) return 0;
  p->pos += n;
  return 1;
}

// Appending at the tail keeps children in text order without walking the list.
static void json_append(JsonValue *parent, JsonValue *child) {
  if (parent->last) parent->last->next = child;
  else parent->first = child;
  parent->last = child;
  parent->count += 1;
}

static JsonValue *json_parse_value(JsonParser *p);

// Arrays and objects: `close` ends the list; objects read "key": before each value.
static JsonValue *json_parse_list(JsonParser *p, JsonKind kind, u8 close) {
  JsonValue *list = json_new_value(p, kind);
  // Bounds the recursion and so the stack. Depth counts the lists already open: the 64th nested
  // list sees 63 and passes, the 65th sees 64 and is refused.
  if (p->depth >= JSON_MAX_DEPTH) {
    json_fail(p, "nested too deeply");
    return 0;
  }
  p->depth += 1;
  p->pos += 1;
  json_skip_space(p);
  if (json_peek(p) == close && !json_at_end(p)) {
    p->pos += 1;
    p->depth -= 1;
    return list;
  }
  for (;;) {
    String8 key = str8_empty();
    if (kind == JsonKind_Object) {
      if (json_peek(p) != '"' || json_at_end(p)) {
        json_fail(p, "expected a member name");
        return 0;
      }
      key = json_parse_string(p);
      if (p->failed) return 0;
      json_skip_space(p);
      if (json_peek(p) != ':' || json_at_end(p)) {
        json_fail(p, "expected ':' after a member name");
        return 0;
      }
      p->pos += 1;
    }
    JsonValue *child = json_parse_value(p);
    if (!child) return 0;
    // Repeated names are not checked; every member stays in the list.
    child->key = key;
    json_append(list, child);
    json_skip_space(p);
    if (p->failed) return 0;
    u8 c = json_peek(p);
    if (json_at_end(p) || (c != ',' && c != close)) {
      json_fail(p, kind == JsonKind_Object ? "expected ',' or '}'" : "expected ',' or ']'");
      return 0;
    }
    p->pos += 1;
    if (c == close) break;
    json_skip_space(p);
    // Without the flag a closing bracket after a comma falls through to the next round, where it
    // is refused as a missing member name or an unexpected character.
    if ((p->flags & JsonFlag_TrailingCommas) && json_peek(p) == close && !json_at_end(p)) {
      p->pos += 1;
      break;
    }
  }
  p->depth -= 1;
  return list;
}

static JsonValue *json_parse_value(JsonParser *p) {
  json_skip_space(p);
  if (p->failed) return 0;
  if (json_at_end(p)) {
    json_fail(p, "unexpected end of text");
    return 0;
  }
  u8 c = p->text[p->pos];
  if (c == '{') return json_parse_list(p, JsonKind_Object, '}');
  if (c == '[') return json_parse_list(p, JsonKind_Array, ']');
  if (c == '"') {
    JsonValue *v = json_new_value(p, JsonKind_String);
    v->string = json_parse_string(p);
    return p->failed ? 0 : v;
  }
  if (c == '-' || json_is_digit(c)) {
    JsonValue *v = json_new_value(p, JsonKind_Number);
    json_parse_number(p, v);
    return p->failed ? 0 : v;
  }
  // Allocated before the word is matched so that the offset is the word's first byte; the kind is
  // corrected once "null" is ruled out.
  JsonValue *v = json_new_value(p, JsonKind_Null);
  if (json_match_word(p, "null")) return v;
  v->kind = JsonKind_Bool;
  if (json_match_word(p, "true")) {
    v->boolean = 1;
    return v;
  }
  if (json_match_word(p, "false")) return v;
  json_fail(p, "unexpected character");
  return 0;
}

JsonRead json_read(Arena *arena, String8 text, u64 max_bytes, u32 flags) {
  JsonRead result = {};
  if (text.size > max_bytes) {
    fmt_snprintf(result.error, sizeof(result.error), "larger than %llu bytes", (unsigned long long)max_bytes);
    return result;
  }
  // Everything pushed after this mark, including partly built lists and strings, is released if
  // the read fails.
  u64 mark = arena_pos(arena);
  JsonParser p = {};
  p.arena = arena;
  p.text = text.str;
  // A null text counts as empty and ends in "unexpected end of text".
  p.size = text.str ? text.size : 0;
  p.flags = flags;
  JsonValue *root = json_parse_value(&p);
  if (root) {
    json_skip_space(&p);
    if (!p.failed && !json_at_end(&p)) json_fail(&p, "text after the value");
  }
  if (p.failed || !root) {
    arena_rewind(arena, mark);
    result.error_offset = p.error_offset;
    memcpy(result.error, p.error, sizeof(result.error));
    return result;
  }
  result.root = root;
  return result;
}

JsonValue *json_member(JsonValue *object, String8 key) {
  if (!object || object->kind != JsonKind_Object) return 0;
  for (JsonValue *m = object->first; m; m = m->next) {
    if (m->key.size == key.size && memcmp(m->key.str, key.str, key.size) == 0) return m;
  }
  return 0;
}

b32 json_integer_in(JsonValue *value, s64 min, s64 max, s64 *out) {
  if (!value || value->kind != JsonKind_Number) return 0;
  f64 v = value->number;
  // Only values inside the s64 range may be converted; NaN and infinities fail here.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  s64 whole = (s64)v;
  // The cast drops the fraction, so 1.5 becomes 1 and no longer compares equal. `out` is written
  // only on success.
  if ((f64)whole != v || whole < min || whole > max) return 0;
  *out = whole;
  return 1;
}

String8 json_escape(Arena *arena, String8 text) {
  // Worst case: every byte a control character written as "\u00XX" (6 bytes);
  // an ill-formed byte becomes U+FFFD (3 bytes).
  u8 *out = push_array_no_zero(arena, u8, text.size * 6 + 1);
  u64 n = 0;
  for (u64 i = 0; i < text.size;) {
    u8 c = text.str[i];
    if (c >= 0x80) {
      u32 length = utf8_well_formed_length(text.str + i, text.size - i);
      if (length == 0) {
        n += utf8_encode_one(out + n, 0xFFFD);
        // Only one byte is skipped, so valid text right after a bad byte is kept.
        i += 1;
      } else {
        memcpy(out + n, text.str + i, length);
        n += length;
        i += length;
      }
      continue;
    }
    i += 1;
    const char *short_form = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r"
                           : c == '\t' ? "\\t" : c == '\b' ? "\\b" : c == '\f' ? "\\f" : 0;
    if (short_form) {
      out[n++] = (u8)short_form[0];
      out[n++] = (u8)short_form[1];
    } else if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789abcdef";
      memcpy(out + n, "\\u00", 4);
      out[n + 4] = (u8)hex[c >> 4];
      out[n + 5] = (u8)hex[c & 15];
      n += 6;
    } else {
      out[n++] = c;
    }
  }
  out[n] = 0;
  // Gives back the unused tail, which works only while `out` is the arena's latest push. For the
  // three bytes a"b, 19 bytes were reserved and n is 4, so 14 go back and 5 remain: the text and
  // its NUL.
  arena_pop(arena, text.size * 6 - n);
  return str8(out, n);
}
