// Listing the ".json" files of the themes folder (native builds): names ending
// in ".json" in any case, sorted by name as an NTFS listing would be.
#include "theme.h"
#include <dirent.h>
#include <stdlib.h>
#include <strings.h>

// Collects the matching names on a scratch arena, sorts them without regard to case, and only then
// copies them to the caller's arena as a chain. A folder that cannot be opened gives an empty
// chain.
static int theme_name_compare(const void *a, const void *b) {
  return strcasecmp(*(const char *const *)a, *(const char *const *)b);
}

String8Chain theme_list_json_files(Arena *arena, String8 folder) {
  String8Chain names = {};
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 path = str8_copy(scratch.arena, folder);
  DIR *dir = opendir((const char *)path.str);
  if (dir) {
    u64 capacity = 64, count = 0;
    char **found = push_array(scratch.arena, char *, capacity);
    for (struct dirent *e = readdir(dir); e; e = readdir(dir)) {
      u64 length = strlen(e->d_name);
      // The length test keeps the subtraction from pointing before the name.
      if (length < 5 || strcasecmp(e->d_name + length - 5, ".json") != 0) continue;
      // Not every file system reports a type here; the loader checks for directories again.
      if (e->d_type == DT_DIR) continue;
      if (count == capacity) {
        char **grown = push_array(scratch.arena, char *, capacity * 2);
        memcpy(grown, found, capacity * sizeof(char *));
        found = grown;
        capacity *= 2;
      }
      // Copied because a later readdir may overwrite the entry.
      found[count++] = (char *)str8_copy(scratch.arena, str8_cstring(e->d_name)).str;
    }
    closedir(dir);
    qsort(found, count, sizeof(char *), theme_name_compare);
    for (u64 i = 0; i < count; i += 1) str8_chain_append(arena, &names, str8_copy(arena, str8_cstring(found[i])));
  }
  scratch_end(scratch);
  return names;
}
