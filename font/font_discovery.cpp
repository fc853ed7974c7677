// Classifying font file names into monospace families and ranking the families.
// Only names are looked at: no font file is opened here.
#include "font/font_discovery.h"

static b32 contains(String8 s, const char *word) { return str8_find(s, 0, str8_cstring(word), 0) < s.size; }
static b32 contains_nocase(String8 s, const char *word) {
  return str8_find(s, 0, str8_cstring(word), StringMatchFlag_CaseInsensitive) < s.size;
}

// Reduces a file name to the key that groups a family's files: "JetBrainsMono-Regular.ttf" and
// "JetBrainsMono-Bold.ttf" both give "JetBrainsMono". Known stems return literals, and other names
// are copied onto the arena, so the result does not depend on the caller's buffer.
String8 font_family_from_stem(Arena *arena, String8 file_name) {
  String8 stem = str8_prefix(file_name, 127);
  // The search runs from the end, so only the last extension goes: "Foo.v2.ttf" keeps "Foo.v2".
  for (u64 i = stem.size; i > 0; i -= 1) {
    if (stem.str[i - 1] == '.') {
      stem.size = i - 1;
      break;
    }
  }
  // These cuts come before the suffix step, so "Hack-Bold_0" first becomes "Hack-Bold" and can
  // then lose its weight.
  u64 at = str8_find(stem, 0, str8_lit("[1]"), 0);
  if (at < stem.size) stem.size = at;
  at = str8_find(stem, 0, str8_lit("_0"), 0);
  if (at < stem.size) stem.size = at;

  struct KnownStem {
    const char *stem;
    const char *family;
  };
  // The whole stem must match, case included; a longer name such as "CascadiaCode" falls through
  // to the later steps.
  static const KnownStem known[] = {
    {"cascadia", "Cascadia Code"}, {"CascadiaMono", "Cascadia Mono"}, {"consola", "Consolas"},
    {"lucon", "Lucida Console"},   {"cour", "Courier New"},
  };
  for (u64 i = 0; i < array_count(known); i += 1) {
    if (str8_matches(stem, str8_cstring(known[i].stem), 0)) return str8_cstring(known[i].family);
  }
  if (contains(stem, "MapleMono") || contains(stem, "Maple Mono")) return str8_lit("Maple Mono");
  static const KnownStem known_after[] = {
    {"LiberationMono", "Liberation Mono"},
    {"SourceCodePro", "Source Code Pro"},
    {"DejaVuSansMono", "DejaVu Sans Mono"},
  };
  for (u64 i = 0; i < array_count(known_after); i += 1) {
    if (str8_matches(stem, str8_cstring(known_after[i].stem), 0)) return str8_cstring(known_after[i].family);
  }
  static const char *suffixes[] = {"-SemiBold", "-DemiBold", "-Regular", "-Bold",
                                   " SemiBold", " DemiBold", " Regular", " Bold"};
  for (u64 i = 0; i < array_count(suffixes); i += 1) {
    String8 suffix = str8_cstring(suffixes[i]);
    u64 pos = str8_find(stem, 0, suffix, 0);
    // The match must reach the end of the stem, so a weight word in the middle of a name stays. At
    // most one suffix is removed.
    if (pos < stem.size && pos + suffix.size == stem.size) {
      stem.size = pos;
      break;
    }
  }
  return str8_copy(arena, stem);
}

// The first rule with a matching word decides, so the order of the rules matters. "Cascadia Mono"
// scores 950 and never reaches the "Mono" rule, "FreeMono" has to stand before "Mono" to get its
// 50, and the rejecting words come before everything else.
s32 font_family_score(String8 name) {
  struct ScoreRule {
    const char *words[13];
    s32 score;
  };
  static const ScoreRule rules[] = {
    {{"Pixel", "Arcade", "04B", "04b", "8bit", "Emoji", "Symbol", "Wingdings", "Webdings", "Dingbat", "Script", "Hand",
      "Comic"}, -1000},
    {{"Maple"}, 1200},
    {{"Caskaydia"}, 1000},
    {{"Cascadia"}, 950},
    {{"JetBrains"}, 900},
    {{"Liberation Mono", "LiberationMono"}, 880},
    {{"Source Code", "SourceCode"}, 860},
    {{"DejaVu Sans Mono", "DejaVuSansMono"}, 840},
    {{"Fira"}, 800},
    {{"Consolas"}, 750},
    {{"Meslo"}, 700},
    {{"Hack"}, 650},
    {{"Inconsolata"}, 600},
    {{"Monaco"}, 500},
    {{"Iosevka"}, 450},
    {{"Nerd"}, 400},
    {{"FreeMono", "Free Mono"}, 50},
    {{"Mono"}, 350},
    {{"Code"}, 300},
  };
  for (u64 r = 0; r < array_count(rules); r += 1) {
    // Shorter word lists end at a null entry. The first rule fills all 13 slots and has none, so
    // the bound is tested before the entry is read.
    for (u64 w = 0; w < array_count(rules[r].words) && rules[r].words[w]; w += 1) {
      if (contains_nocase(name, rules[r].words[w])) return rules[r].score;
    }
  }
  return 10;
}

// Puts one file into the regular or bold slot of its family, adding the family when it is new. The
// stored path, and a name that is not a known literal, live on the arena, which must outlive the
// table.
void font_add_file(Arena *arena, String8 folder, String8 file_name, FontFamily *table, u32 *count) {
  b32 maple = contains(file_name, "Maple");
  b32 semi_bold = contains(file_name, "SemiBold") || contains(file_name, "DemiBold");
  b32 bold = contains(file_name, "Bold") || contains(file_name, "bold");
  b32 regular = contains(file_name, "Regular") || contains(file_name, "regular");
  static const char *skipped[] = {"Italic", "italic", "Oblique", "oblique", "Slanted", "slanted", "Light",
                                  "Thin",   "Extra",  "Medium",  "medium",  "Black",   "Heavy"};
  // These words are tested before any weight is used; otherwise "ExtraBold" would count as bold
  // through the "Bold" inside it.
  for (u64 i = 0; i < array_count(skipped); i += 1) {
    if (contains(file_name, skipped[i])) return;
  }
  String8 family = font_family_from_stem(arena, file_name);
  if (family.size == 0 || font_family_score(family) < 0) return;
  String8 path = str8_printf(arena, "%.*s/%.*s", str8_varg(folder), str8_varg(file_name));
  // A path cut to the record's 259 bytes would name another file: such files are left out.
  if (path.size > FONT_CACHE_PATH_CAP - 1) return;
  for (u64 i = 0; i < path.size; i += 1) {
    if (path.str[i] == '\\') path.str[i] = '/';
  }
  FontFamily *entry = 0;
  for (u32 i = 0; i < *count; i += 1) {
    // Names that differ only in case share one entry, which keeps the spelling seen first.
    if (str8_matches(table[i].name, family, StringMatchFlag_CaseInsensitive)) {
      entry = &table[i];
      break;
    }
  }
  if (entry == 0) {
    // A full table refuses new families, while files of families already in it are still accepted.
    if (*count >= FONT_SCAN_TABLE_CAP) return;
    entry = &table[(*count)++];
    *entry = FontFamily{family, str8_empty(), str8_empty()};
  }
  // The first bold file is kept. A name with "Regular" replaces whatever holds the regular slot,
  // while other names only fill it when empty, so the order of the calls can decide the result.
  if (!maple) {
    if (bold) {
      if (entry->bold_path.size == 0) entry->bold_path = path;
    } else if (entry->regular_path.size == 0 || regular) {
      entry->regular_path = path;
    }
    return;
  }
  // Maple files use the semi-bold weight as their regular face: it overwrites the slot, and a
  // "Regular" file only fills an empty one. This test precedes the bold one because "SemiBold"
  // also contains "Bold".
  if (semi_bold) {
    entry->regular_path = path;
  } else if (bold) {
    entry->bold_path = path;
  } else if (regular && entry->regular_path.size == 0) {
    entry->regular_path = path;
  }
}

// Works in place, so the caller's working table is compacted and reordered.
u32 font_finish_families(FontFamily *working, u32 working_count, FontFamily *out) {
  if (out == 0) return 0;
  u32 n = 0;
  for (u32 i = 0; i < working_count; i += 1) {
    if (working[i].regular_path.size > 0) working[n++] = working[i];
  }
  for (u32 p = 0; p + 1 < n; p += 1) {
    for (u32 q = p + 1; q < n; q += 1) {
      // Equal scores are not swapped with each other, but their order can still change: scores 10
      // (A), 10 (B), 900 (C) end as C, B, A.
      if (font_family_score(working[p].name) < font_family_score(working[q].name)) {
        FontFamily t = working[p];
        working[p] = working[q];
        working[q] = t;
      }
    }
  }
  // The fixed entries are written into the working table first, so it needs room for two even when
  // its count is zero.
  if (n == 0) {
    working[0] = FontFamily{str8_lit("Cascadia Code"), str8_lit("C:/Windows/Fonts/cascadia.ttf"),
                            str8_lit("C:/Windows/Fonts/cascadiab.ttf")};
    working[1] = FontFamily{str8_lit("Consolas"), str8_lit("C:/Windows/Fonts/consola.ttf"),
                            str8_lit("C:/Windows/Fonts/consolab.ttf")};
    n = 2;
  }
  u32 keep = min_of(n, (u32)FONT_FAMILY_TABLE_CAP);
  for (u32 i = 0; i < keep; i += 1) out[i] = working[i];
  return keep;
}
