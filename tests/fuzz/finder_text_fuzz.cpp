// finder_text_fuzz: libFuzzer target for the terminal finder's text rules, which
// meet text that programs print (the folder an OSC 7 report names, titles) and
// what the user types into the finder.
//
// Input: the whole input is one text. Checks, trapping on a failure: the query's
// rest, partial token and folder leaf lie inside the text, the rest runs to its
// end, a tag and a partial tag never come together; cuts end on a character
// boundary within their limit and appends stay NUL-terminated inside their
// buffer; a folder let through for a branch lookup is a drive path or a path on a
// WSL share, never another machine's.
#include <stddef.h>
#include <stdint.h>
#include "overlays/finder.h"
#include "tests/fuzz/fuzz_check.h"

static bool inside(String8 part, String8 whole) {
  return part.size == 0 || (part.str >= whole.str && part.str + part.size <= whole.str + whole.size);
}

static bool is_separator(u8 c) { return c == '/' || c == '\\'; }

static bool begins_nocase(String8 text, const char *prefix) {
  u64 n = strlen(prefix);
  if (text.size < n) return 0;
  for (u64 i = 0; i < n; i += 1) {
    u8 c = text.str[i];
    if (c >= 'A' && c <= 'Z') c = (u8)(c + 32);
    if (c != (u8)prefix[i]) return 0;
  }
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  String8 text = str8(data, size);
  FinderQuery q = finder_parse_query(text);
  fuzz_check(inside(q.rest, text) && inside(q.partial_token, text));
  fuzz_check(!(q.has_tag && q.partial));
  if (q.has_tag) fuzz_check(q.rest_offset + q.rest.size == size);
  if (q.partial) fuzz_check(q.partial_token.size && q.partial_token.str[0] == '@' && q.rest.size == 0);

  String8 leaf = agent_path_leaf(text);
  fuzz_check(inside(leaf, text));
  for (u64 i = 0; i < leaf.size; i += 1) fuzz_check(!is_separator(leaf.str[i]));

  const u64 limits[] = {0, 1, 2, 3, 63, 64, 127, size / 2, size};
  for (u64 max : limits) {
    u64 n = finder_fit_utf8(text, max);
    fuzz_check(n <= max && n <= size);
    if (n < size) fuzz_check((text.str[n] & 0xC0) != 0x80 || n == 0);
  }
  char buffer[65];
  u32 length = 0;
  buffer[0] = 0;
  finder_append(buffer, sizeof(buffer), &length, str8_prefix(text, size / 3));
  finder_append(buffer, sizeof(buffer), &length, text);
  fuzz_check(length < sizeof(buffer) && buffer[length] == 0);

  if (finder_branch_path_allowed(text)) {
    fuzz_check(size >= 3);
    bool drive = ((text.str[0] | 0x20) >= 'a' && (text.str[0] | 0x20) <= 'z') && text.str[1] == ':' && is_separator(text.str[2]);
    bool share = is_separator(text.str[0]) && is_separator(text.str[1]);
    fuzz_check(drive || share);
    if (share) {
      String8 host = str8_skip(text, 2);
      fuzz_check(begins_nocase(host, "wsl$") || begins_nocase(host, "wsl.localhost"));
    }
  }
  return 0;
}
