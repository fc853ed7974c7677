// sessions.json: the text copy of the sessions (for people, and the last
// fallback of loading, which reads only the session names back).
#include "session/session_files.h"
#include "qor_core/base/base_json.h"

// Writes the sessions as JSON text, with every string escaped first, and reads that text back in
// two ways. A full parse only judges whether a text holds a sessions array, while a plain search
// for key spellings pulls out the session names without parsing. The search depends on how the
// writer spells its keys, so the two must change together. Results are built in the caller's arena
// and nothing is remembered between calls.
void json_escape_append(Arena *arena, String8Chain *chain, String8 text) {
  u64 start = 0;
  for (u64 i = 0; i < text.size; i += 1) {
    u8 c = text.str[i];
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    // Plain bytes are appended as whole runs: for a"b the quote at index 1 first flushes "a", then
    // its escape follows, and start moves to 2 so that "b" goes out after the loop.
    if (i > start) str8_chain_append(arena, chain, str8_substr(text, start, i));
    switch (c) {
      case '"': str8_chain_append(arena, chain, str8_lit("\\\"")); break;
      case '\\': str8_chain_append(arena, chain, str8_lit("\\\\")); break;
      case '\b': str8_chain_append(arena, chain, str8_lit("\\b")); break;
      case '\f': str8_chain_append(arena, chain, str8_lit("\\f")); break;
      case '\n': str8_chain_append(arena, chain, str8_lit("\\n")); break;
      case '\r': str8_chain_append(arena, chain, str8_lit("\\r")); break;
      case '\t': str8_chain_append(arena, chain, str8_lit("\\t")); break;
      default: str8_chain_append(arena, chain, str8_printf(arena, "\\u%04x", (u32)c)); break;
    }
    start = i + 1;
  }
  if (start < text.size) str8_chain_append(arena, chain, str8_substr(text, start, text.size));
}

// Any bytes give valid JSON (bytes that are not UTF-8 become U+FFFD), so that
// every sessions.json this program writes reads back as one.
static String8 json_escaped(Arena *arena, String8 text) { return json_escape(arena, text); }

// Only the member's presence and kind are checked, so an empty array passes and the elements are
// not looked at.
b32 sessions_json_readable(Arena *arena, String8 text) {
  ArenaScope scope = arena_scope_begin(arena);
  JsonRead read = json_read(scope.arena, text, SESSIONS_JSON_MAX, 0);
  JsonValue *sessions = read.root ? json_member(read.root, str8_lit("sessions")) : 0;
  b32 readable = sessions && sessions->kind == JsonKind_Array;
  // The parsed tree lives in this scope, so its kind has to be read before the scope ends.
  arena_scope_end(scope);
  return readable;
}

String8 sessions_json_encode(Arena *arena, u32 active, const SessionsJsonSession *sessions, u32 count) {
  String8Chain out = {};
  // sessions_json_names looks for "sessions": with the colon right after the quotation mark; a
  // space put between them here would hide all the names from it.
  str8_chain_append(arena, &out, str8_printf(arena, "{\n  \"active_session_idx\": %u,\n  \"sessions\": [\n", active));
  for (u32 s = 0; s < count; s += 1) {
    const SessionsJsonSession *session = &sessions[s];
    String8 name = json_escaped(arena, session->name);
    str8_chain_append(arena, &out, str8_printf(arena, "    {\n      \"id\": %u,\n      \"name\": \"%.*s\",\n      \"active_panel\": %u,\n      \"tabs\": [\n",
                                               session->id, str8_varg(name), session->active_panel));
    for (u32 t = 0; t < session->tab_count; t += 1) {
      const SessionsJsonTab *tab = &session->tabs[t];
      String8 title = json_escaped(arena, tab->title);
      String8 manual = json_escaped(arena, tab->manual_title);
      String8 cmd = json_escaped(arena, tab->cmd);
      String8 dir = json_escaped(arena, tab->dir);
      // JSON allows no comma after the last element: of two tabs the first line ends in "}," and
      // the second in "}".
      str8_chain_append(arena, &out, str8_printf(arena,
        "        {\"id\":%u,\"panel\":%u,\"title\":\"%.*s\",\"manual_title\":\"%.*s\",\"manual_override\":%u,\"cmd\":\"%.*s\",\"dir\":\"%.*s\"}%s\n",
        tab->id, tab->panel, str8_varg(title), str8_varg(manual), tab->manual, str8_varg(cmd), str8_varg(dir),
        t + 1 < session->tab_count ? "," : ""));
    }
    str8_chain_append(arena, &out, str8_printf(arena, "      ]\n    }%s\n", s + 1 < count ? "," : ""));
  }
  str8_chain_append(arena, &out, str8_lit("  ]\n}\n"));
  return str8_chain_join(arena, &out, 0);
}

// Decodes the JSON string whose body starts at text[at] (just after the
// opening quotation mark). Returns the index after the closing mark, or
// text.size when the string never closes. *raw_len is its length as written.
static u64 json_string_read(Arena *arena, String8 text, u64 at, String8 *value, u64 *raw_len) {
  u8 *buf = push_array_no_zero(arena, u8, text.size - at + 1);
  u64 n = 0, i = at;
  while (i < text.size && text.str[i] != '"') {
    u8 c = text.str[i];
    // A backslash that is the very last byte has nothing to escape and is copied as it stands.
    if (c == '\\' && i + 1 < text.size) {
      u8 e = text.str[i + 1];
      i += 2;
      switch (e) {
        case 'b': buf[n++] = '\b'; break;
        case 'f': buf[n++] = '\f'; break;
        case 'n': buf[n++] = '\n'; break;
        case 'r': buf[n++] = '\r'; break;
        case 't': buf[n++] = '\t'; break;
        case 'u': {
          u32 cp = 0, k = 0;
          for (; k < 4 && i < text.size; k += 1, i += 1) {
            u8 h = text.str[i];
            u32 d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : 16;
            if (d == 16) break;
            cp = cp * 16 + d;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;   // a lone half of a pair
          n += utf8_encode_one(buf + n, cp);
        } break;
        // Covers the escaped quotation mark, backslash and slash; an unknown escape likewise
        // yields its own letter.
        default: buf[n++] = e; break;
      }
      continue;
    }
    buf[n++] = c;
    i += 1;
  }
  *value = str8(buf, n);
  *raw_len = i - at;
  return i < text.size ? i + 1 : text.size;
}

// Fills names in file order, at most capacity of them, and returns how many. The decoded names
// live in the arena.
u32 sessions_json_names(Arena *arena, String8 text, String8 *names, u32 capacity) {
  String8 key = str8_lit("\"sessions\":");
  u64 at = str8_find(text, 0, key, 0);
  if (at >= text.size) return 0;
  u32 count = 0;
  String8 name_key = str8_lit("\"name\":");
  for (at += key.size; count < capacity;) {
    // A title or command containing "name": cannot match by mistake: its quotation marks are
    // written with backslashes, which breaks up the key.
    u64 hit = str8_find(text, at, name_key, 0);
    if (hit >= text.size) break;
    u64 i = hit + name_key.size;
    while (i < text.size && (text.str[i] == ' ' || text.str[i] == '\t')) i += 1;
    if (i >= text.size || text.str[i] != '"') {
      // The value is not a string: the search goes on behind this key, so each turn moves forward.
      at = i;
      continue;
    }
    String8 value = str8_empty();
    u64 raw = 0;
    at = json_string_read(arena, text, i + 1, &value, &raw);
    names[count++] = raw <= 62 ? value : str8_empty();
  }
  return count;
}
