// Terminal finder, its text rules: the tag table and the query syntax, and what
// it does with text that programs print (folders reported by OSC 7, titles):
// cuts on whole characters, the last folder component, and which folders a
// branch may be looked up for. Pure; fuzzed by tests/fuzz/finder_text_fuzz.cpp.
#include "overlays/finder.h"
#include "files/wslpath.h"

const FinderTag finder_tags[FINDER_TAG_COUNT] = {
  {str8_lit("@working"), str8_lit("working"), str8_lit("Busy, running or thinking"), 1, 0, {0.25f, 0.65f, 1.0f, 1.0f}},
  {str8_lit("@blocked"), str8_lit("blocked"), str8_lit("Needs attention / input (atorada)"), 2, 0, {0.95f, 0.26f, 0.21f, 1.0f}},
  {str8_lit("@stopped"), str8_lit("stopped"), str8_lit("Finished or stopped tasks"), 3, 0, {0.3f, 0.85f, 0.39f, 1.0f}},
  {str8_lit("@idle"), str8_lit("idle"), str8_lit("Idle terminals waiting for commands"), 0, 0, {0.6f, 0.6f, 0.6f, 0.9f}},
  {str8_lit("@ai"), str8_lit("ai"), str8_lit("AI agent sessions (Claude, Codex...)"), 0, 1, {0.65f, 0.45f, 0.98f, 1.0f}},
};

// Every word a tag can be typed as, with the index of its tag.
static const struct { const char *word; u32 tag; } finder_synonyms[] = {
  {"@working", 0}, {"@busy", 0},
  {"@blocked", 1}, {"@attention", 1}, {"@atorada", 1}, {"@atoradas", 1},
  {"@stopped", 2}, {"@finished", 2}, {"@done", 2},
  {"@idle", 3}, {"@ready", 3},
  {"@ai", 4}, {"@agent", 4},
};

static b32 finder_blank(u8 c) { return c == ' ' || c == '\t'; }

static u8 finder_lower(u8 c) { return c >= 'A' && c <= 'Z' ? (u8)(c + 32) : c; }

static b32 finder_same_nocase(String8 a, String8 b) {
  if (a.size != b.size) return 0;
  for (u64 i = 0; i < a.size; i += 1) {
    if (finder_lower(a.str[i]) != finder_lower(b.str[i])) return 0;
  }
  return 1;
}

b32 finder_begins_nocase(String8 text, String8 prefix) {
  return text.size >= prefix.size && finder_same_nocase(str8_prefix(text, prefix.size), prefix);
}

FinderQuery finder_parse_query(String8 q) {
  FinderQuery out = {};
  u64 i = 0;
  while (i < q.size && finder_blank(q.str[i])) i += 1;
  if (i >= q.size) return out;
  if (q.str[i] != '@') {
    out.rest = q;
    return out;
  }
  u64 end = i;
  while (end < q.size && !finder_blank(q.str[end])) end += 1;
  String8 token = str8_substr(q, i, end);
  for (auto &syn : finder_synonyms) {
    if (!finder_same_nocase(token, str8_cstring(syn.word))) continue;
    out.has_tag = 1;
    out.tag = finder_tags[syn.tag];
    u64 r = end;
    while (r < q.size && finder_blank(q.str[r])) r += 1;
    out.rest = str8_skip(q, r);
    out.rest_offset = (u32)r;
    return out;
  }
  if (end >= q.size) {
    out.partial = 1;
    out.partial_token = token;
    return out;
  }
  out.rest = q;
  return out;
}

u64 finder_fit_utf8(String8 s, u64 max) {
  if (s.size <= max) return s.size;
  u64 n = max;
  while (n > 0 && (s.str[n] & 0xC0) == 0x80) n -= 1;
  return n;
}

void finder_append(char *buffer, u32 capacity, u32 *length, String8 piece) {
  if (*length + 1 >= capacity) return;
  u64 n = finder_fit_utf8(piece, capacity - 1 - *length);
  if (n) memcpy(buffer + *length, piece.str, n);
  *length += (u32)n;
  buffer[*length] = 0;
}

b32 finder_branch_path_allowed(String8 folder) {
  if (folder.size < 3 || folder.size >= 1024) return 0;
  char path[1024];
  memcpy(path, folder.str, folder.size);
  path[folder.size] = 0;
  if (strlen(path) != folder.size) return 0;
  b32 drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  b32 share = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  if (!drive && !share) return 0;
  // wslpath_is_local_query lets only the WSL shares through and refuses device names.
  return wslpath_is_local_query(path);
}

