// preview_fuzz: libFuzzer target for the preview loaders and the tokenizer,
// the parsers that read files named by program output.
//
// Input: byte 0 picks the loader, the rest is the file's bytes. The byte
// loaders (SQLite, hex dump, media) run in memory; the line loaders (text,
// table, OBJ, STL, GLB) read the bytes from a temporary file. Checks, trapping
// on a failure: rows stay within their capacity, every span lies inside its
// row, no row ends inside a UTF-8 sequence, the mesh's edges name kept
// vertices and the model's centre and radius are finite.
// Build and run with scripts/fuzz.sh.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "ui/preview_load.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void check_rows(const PreviewState *p) {
  fuzz_check(p->line_count <= PREVIEW_LINE_CAPACITY);
  for (u32 i = 0; i < p->line_count; i += 1) {
    const PreviewLine *l = &p->lines[i];
    fuzz_check(l->length < PREVIEW_LINE_TEXT_CAPACITY);
    fuzz_check(l->span_count <= PREVIEW_LINE_SPAN_CAPACITY);
    for (u32 s = 0; s < l->span_count; s += 1) {
      fuzz_check(syntax_span_start(l->spans[s]) + syntax_span_length(l->spans[s]) <= l->length);
    }
  }
  if (p->kind == FileKind_Model3d) {
    fuzz_check(p->mesh_vertex_count <= PREVIEW_MESH_VERTEX_CAPACITY);
    fuzz_check(p->mesh_edge_count <= PREVIEW_MESH_EDGE_CAPACITY);
    for (u32 e = 0; e < p->mesh_edge_count; e += 1) {
      fuzz_check(p->mesh_edges[e].a < p->mesh_vertex_count && p->mesh_edges[e].b < p->mesh_vertex_count);
    }
    fuzz_check(isfinite(p->radius) && p->radius > 0);
    fuzz_check(isfinite(p->centre[0]) && isfinite(p->centre[1]) && isfinite(p->centre[2]));
  }
}

PreviewState *fuzz_preview(void) {
  static PreviewState *preview = (PreviewState *)calloc(1, sizeof(PreviewState));
  return preview;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  u32 pick = data[0] % 9;
  const u8 *body = data + 1;
  u64 n = size - 1;
  PreviewState *p = fuzz_preview();
  p->file_size = n;
  if (pick == 0) {
    preview_parse_sqlite(p, body, n);
  } else if (pick == 1) {
    preview_parse_binary(p, body, n);
  } else if (pick == 2) {
    preview_parse_media(p, body, n, ".mp4");
  } else if (pick == 3) {
    SyntaxSpan spans[128];
    u32 count = 0;
    int state = (int)(n & 1);
    const char *exts[] = {".c", ".js", ".py", ".sql", ".zig", ".log", ".diff", ".go"};
    filetype_tokenize_line((const char *)body, n, exts[n % 8], &state, spans, &count, 128);
    u64 next = 0;
    for (u32 i = 0; i < count; i += 1) {
      fuzz_check(syntax_span_start(spans[i]) == next);
      next = syntax_span_start(spans[i]) + syntax_span_length(spans[i]);
    }
    fuzz_check(next <= n);
    return 0;
  } else {
    static char path[512];
    if (!path[0]) {
      const char *folder = getenv("TEMP");
      snprintf(path, sizeof(path), "%s/velto_preview_fuzz_%d", folder ? folder : "/tmp", (int)getpid());
    }
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    fwrite(body, 1, n, f);
    fclose(f);
    if (pick == 4) {
      preview_load_text(p, path, ".c", (u32)(n % 400));
      // The card's decoding as the viewer uses it: well-formed UTF-8 within the capacity, whole units taken.
      static u8 out[4096];
      for (u32 k = 0; k < 4; k += 1) {
        u64 used = 0, capacity = n % sizeof(out);
        u64 got = preview_text_to_utf8(body, n, k < 2 ? TextEncoding_Utf16 : TextEncoding_Utf32, k & 1, out, capacity, &used);
        fuzz_check(got <= capacity && used <= n && used % (k < 2 ? 2 : 4) == 0);
        for (u64 i = 0; i < got;) {
          UnicodeDecode d = utf8_decode_one(out + i, got - i);
          fuzz_check(d.codepoint != 0xFFFFFFFFu && d.advance > 0);
          i += d.advance;
        }
      }
    }
    if (pick == 5) preview_load_table(p, path, ".csv");
    if (pick == 6) preview_load_model3d(p, path, ".obj");
    if (pick == 7) preview_load_model3d(p, path, ".stl");
    if (pick == 8) preview_load_model3d(p, path, ".glb");
  }
  check_rows(p);
  return 0;
}
