// Writes the release's THIRD-PARTY-NOTICES text (the About card's licences
// page, from the same table) to the file named by its argument, through a
// temporary file moved into place. scripts/package.sh runs it.
#include "overlays/about.h"
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: about_notices OUTPUT_FILE\n");
    return 2;
  }
  tctx_set(tctx_create());
  Arena *arena = arena_alloc();
  String8 text = about_notices_text(arena);
  if (!os_file_write_replace(str8_cstring(argv[1]), text)) {
    fprintf(stderr, "about_notices: could not write %s\n", argv[1]);
    return 1;
  }
  arena_destroy(arena);
  return 0;
}
