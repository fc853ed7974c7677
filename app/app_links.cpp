// Link normalisation, relaunch parameters and argument trimming.
#include "app/app_links.h"
#include "qor_core/base/base_argv.h"

// Turns link text into a URL, decides which URLs may be opened, builds quoted relaunch parameters
// and trims arguments. A link passes through app_link_normalise first and its result through
// app_link_allowed: normalising hands unrecognised text back unchanged, so the second step is the
// one that refuses it. Both rest on the same case-insensitive prefix test.
static b32 link_has_prefix(String8 text, const char *prefix) {
  String8 p = str8_cstring(prefix);
  return text.size >= p.size && str8_matches(str8_prefix(text, p.size), p, StringMatchFlag_CaseInsensitive);
}

String8 app_link_normalise(Arena *arena, String8 text) {
  if (link_has_prefix(text, "www.")) return str8_printf(arena, "https://%.*s", str8_varg(text));
  if (link_has_prefix(text, "localhost:") || link_has_prefix(text, "127.0.0.1:")) {
    return str8_printf(arena, "http://%.*s", str8_varg(text));
  }
  if (link_has_prefix(text, "git@")) {
    String8 rest = str8_skip(text, 4);
    u64 colon = str8_find(rest, 0, str8_lit(":"), 0);
    // str8_find gives the searched size when there is no match, so text without a colon falls
    // through and is returned as it came.
    if (colon < rest.size) {
      String8 host = str8_prefix(rest, colon);
      String8 path = str8_skip(rest, colon + 1);
      String8 suffix = str8_lit(".git");
      // The size test comes first because path.size - suffix.size would wrap round for a path
      // shorter than four bytes. "a/b.git" has 7 bytes and is cut to the first 3, "a/b".
      if (path.size >= suffix.size &&
          str8_matches(str8_skip(path, path.size - suffix.size), suffix, StringMatchFlag_CaseInsensitive)) {
        path = str8_prefix(path, path.size - suffix.size);
      }
      // Without a host or a path there is no address to make.
      if (host.size && path.size) return str8_printf(arena, "https://%.*s/%.*s", str8_varg(host), str8_varg(path));
    }
  }
  return text;
}

b32 app_link_allowed(String8 url) {
  const char *schemes[] = {"http://", "https://", "mailto:"};
  for (const char *scheme : schemes) {
    if (link_has_prefix(url, scheme) && url.size > strlen(scheme)) return 1;
  }
  return 0;
}

// Always quoted, by CommandLineToArgvW's rules (backslashes literal unless they
// come before a double quote or the closing quote).
void app_argv_append_quoted(Arena *arena, String8Chain *out, String8 value) {
  str8_chain_append(arena, out, argv_quote_always(arena, value));
}

String8 app_relaunch_parameters(Arena *arena, String8 command, String8 folder) {
  String8Chain parts = {};
  str8_chain_append(arena, &parts, str8_lit("--new-window"));
  if (folder.size) {
    str8_chain_append(arena, &parts, str8_lit(" --dir="));
    app_argv_append_quoted(arena, &parts, folder);
  }
  if (command.size) {
    str8_chain_append(arena, &parts, str8_lit(" --shell="));
    app_argv_append_quoted(arena, &parts, command);
  }
  return str8_chain_join(arena, &parts, 0);
}

const char *app_trim_unquote(const char *source, char *destination, u64 capacity) {
  if (!source || !destination || capacity == 0) return source;
  u64 begin = 0, end = strlen(source);
  while (begin < end && (source[begin] == ' ' || source[begin] == '\t')) begin += 1;
  while (end > begin && (source[end - 1] == ' ' || source[end - 1] == '\t')) end -= 1;
  // At least two bytes are needed, or a lone quote would count as both the opening and the closing
  // one and end would drop below begin.
  if (end - begin > 1 && (source[begin] == '"' || source[begin] == '\'') && source[end - 1] == source[begin]) {
    begin += 1;
    end -= 1;
  }
  // One byte is kept for the NUL: with a capacity of 4, "hello" becomes "hel". The early return
  // for a capacity of 0 keeps this subtraction from wrapping.
  u64 n = min_of(end - begin, capacity - 1);
  memcpy(destination, source + begin, n);
  destination[n] = 0;
  return destination;
}
