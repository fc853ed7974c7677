// 3D model loader: Wavefront OBJ and STL meshes (at most PREVIEW_MODEL_READ_MAX
// bytes read), the GLB header, and a placeholder cube for other scenes.
// Non-finite coordinates are skipped so that bounds and drawing stay finite.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include "ui/preview_load.h"

// Turns one model file into label rows and a small wireframe in PreviewState. preview_load_model3d
// resets the state, then picks a parser by extension. The parsers widen the bounds with
// grow_bounds, store points with keep_vertex and join them by index with add_edge. Bounds and
// vertex totals take in each accepted point, while the mesh arrays hold only what fits their
// capacities. The order matters: model_begin leaves the bounds inverted so that the first point
// sets both ends, and finish_bounds comes last because it derives centre and radius from them.
static void model_begin(PreviewState *preview) {
  preview_content_begin(preview, FileKind_Model3d);
  preview->file_vertices = 0;
  preview->file_triangles = 0;
  preview->mesh_vertex_count = 0;
  preview->mesh_edge_count = 0;
  preview->turntable_angle = 0;
  for (u32 a = 0; a < 3; a += 1) {
    preview->bounds_min[a] = 1e9f;
    preview->bounds_max[a] = -1e9f;
  }
}

// A NaN would pass grow_bounds unnoticed, since both of its comparisons are false, yet still end
// up in the kept mesh; an infinity would make the centre infinite.
static b32 finite3(const f32 v[3]) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

static void grow_bounds(PreviewState *preview, const f32 v[3]) {
  for (u32 a = 0; a < 3; a += 1) {
    if (v[a] < preview->bounds_min[a]) preview->bounds_min[a] = v[a];
    if (v[a] > preview->bounds_max[a]) preview->bounds_max[a] = v[a];
  }
}

static void keep_vertex(PreviewState *preview, const f32 v[3]) {
  // Points past the capacity are dropped without a sign to the caller, so a caller that builds
  // edges has to compare its indexes with mesh_vertex_count or limit its points beforehand.
  if (preview->mesh_vertex_count >= PREVIEW_MESH_VERTEX_CAPACITY) return;
  f32 *kept = preview->mesh_vertices[preview->mesh_vertex_count++];
  kept[0] = v[0];
  kept[1] = v[1];
  kept[2] = v[2];
}

static void add_edge(PreviewState *preview, u32 a, u32 b) {
  if (preview->mesh_edge_count >= PREVIEW_MESH_EDGE_CAPACITY) return;
  // Indexes are stored in 16 bits, so PREVIEW_MESH_VERTEX_CAPACITY must not exceed 65536.
  preview->mesh_edges[preview->mesh_edge_count++] = PreviewMeshEdge{(u16)a, (u16)b};
}

static void finish_bounds(PreviewState *preview) {
  b32 solid = 1;
  // With no points the bounds are still inverted (1e9 against -1e9), so this fails and the origin
  // with radius 1 is used.
  for (u32 a = 0; a < 3; a += 1) solid = solid && preview->bounds_max[a] > preview->bounds_min[a];
  if (solid) {
    f32 half[3];
    for (u32 a = 0; a < 3; a += 1) {
      preview->centre[a] = (preview->bounds_min[a] + preview->bounds_max[a]) * 0.5f;
      half[a] = (preview->bounds_max[a] - preview->bounds_min[a]) * 0.5f;
    }
    // Half the box diagonal, so a sphere of this radius about the centre holds the whole box: a 2
    // x 2 x 2 cube gives sqrt(3), about 1.73.
    preview->radius = sqrtf(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    // The negated comparison also catches NaN, and the second test catches squares that overflowed
    // to infinity.
    if (!(preview->radius > 0.001f) || !isfinite(preview->radius)) preview->radius = 1;
  } else {
    preview->centre[0] = preview->centre[1] = preview->centre[2] = 0;
    preview->radius = 1;
  }
}

static void add_label_row(PreviewState *preview, const char *fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  // The finished text goes through "%s" so that a percent sign in a name from the file is not read
  // as a format again.
  PreviewLine *line = preview_row_addf(preview, 0, "%s", buffer);
  // Labels are padded to 14 columns, so the value starts at byte 14; a new label has to keep that
  // width. The second span passes the full row length and relies on preview_row_span to shorten
  // it.
  preview_row_span(line, SyntaxKind_Keyword, 0, 13);
  preview_row_span(line, SyntaxKind_Type, 14, line ? line->length : 0);
}

static f32 extent(PreviewState *preview, u32 axis) {
  f32 e = preview->bounds_max[axis] - preview->bounds_min[axis];
  // Without any points the difference is about -2e9, which is shown as 0.
  return e > 0 ? e : 0;
}

static void add_common_rows(PreviewState *preview, b32 cut) {
  add_label_row(preview, "Dimensions:   %.2f x %.2f x %.2f", extent(preview, 0), extent(preview, 1), extent(preview, 2));
  // The size is spelled out in the text, so it has to change together with PREVIEW_MODEL_READ_MAX.
  if (cut) add_label_row(preview, "Note:         Only the first 32 MiB were read; counts are lower bounds");
}

// Lines come out of one buffer refilled by fread (a model is read in the frame
// of the pointer move, and a line at a time through stdio costs twice as much).
// Every byte handed out counts toward the bound, NUL bytes too.
struct ModelReader {
  FILE *file;
  // Bytes handed out as lines, not bytes fetched: the buffer may already hold more.
  u64 consumed;
  // The unread bytes are [at, end). Equal values mean empty, so a zeroed reader fills its buffer
  // on the first call.
  u32 at, end;
  u8 buffer[16 << 10];
};

// Reads one line of at most `capacity` - 1 bytes (a longer line's rest comes
// as the next line) within the read budget; 0 at the end.
static b32 model_read_line(ModelReader *r, char *out, u32 capacity, b32 *cut) {
  // Tested only between lines, so the last line may pass the budget by up to `capacity` - 1 bytes.
  // `cut` is set here and never cleared, so the caller starts it at 0.
  if (r->consumed >= PREVIEW_MODEL_READ_MAX) { *cut = 1; return 0; }
  u32 n = 0;
  while (n + 1 < capacity) {
    if (r->at == r->end) {
      r->at = 0;
      r->end = (u32)fread(r->buffer, 1, sizeof(r->buffer), r->file);
      // A last line without a newline still has n > 0 here and is returned; the next call then
      // reports the end.
      if (r->end == 0) break;
    }
    const u8 *start = r->buffer + r->at;
    u32 take = min_of(r->end - r->at, capacity - 1 - n);
    const u8 *nl = (const u8 *)memchr(start, '\n', take);
    // The newline is kept in the line, so an empty source line has length 1 and is not mistaken
    // for the end.
    if (nl) take = (u32)(nl - start) + 1;
    memcpy(out + n, start, take);
    n += take;
    r->at += take;
    if (nl) break;
  }
  out[n] = 0;
  r->consumed += n;
  return n > 0;
}

static const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') p += 1;
  return p;
}

// A decimal vertex number up to "/" or a blank; 0 when missing, negative or
// past the u32 range.
static u32 parse_index(const char **cursor) {
  const char *p = skip_blanks(*cursor);
  u64 value = 0;
  b32 digits = 0;
  b32 overflow = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (u64)(*p - '0');
    // Holding the value at the u32 maximum keeps the next multiplication by ten within u64,
    // however many digits follow.
    if (value > 0xFFFFFFFFull) overflow = 1, value = 0xFFFFFFFFull;
    digits = 1;
    p += 1;
  }
  while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p += 1;
  *cursor = p;
  if (!digits || overflow) return 0;
  return (u32)value;
}

// A plain decimal ("-1.25", "3e-2", ".5") of at most 15 digits and a power
// of ten within 10^22 either way is exact in a double before its one rounding
// to float; anything else ("0x1p3", "inf", longer numbers, a number running
// into letters) goes to strtof, which costs several times more a number.
static f32 parse_float(const char *p, const char **end) {
  const char *start = p;
  while (*p == ' ' || *p == '\t') p += 1;
  b32 negative = *p == '-';
  if (*p == '-' || *p == '+') p += 1;
  // "-1.25" becomes mantissa 125, 3 digits and scale -2, hence 125 / 100, negated at the end. A
  // long run of digits may wrap the mantissa, but its digit count then rules this path out.
  u64 mantissa = 0;
  s32 digits = 0, scale = 0;
  for (; *p >= '0' && *p <= '9'; p += 1) mantissa = mantissa * 10 + (u64)(*p - '0'), digits += 1;
  if (*p == '.') {
    for (p += 1; *p >= '0' && *p <= '9'; p += 1) mantissa = mantissa * 10 + (u64)(*p - '0'), digits += 1, scale -= 1;
  }
  b32 plain = digits > 0 && digits <= 15;
  // The exponent is taken only if a digit follows. For "2e" the cursor stays on the letter, the
  // check below fails, and strtof decides.
  if (plain && (*p == 'e' || *p == 'E')) {
    const char *e = p + 1;
    b32 minus = *e == '-';
    if (*e == '-' || *e == '+') e += 1;
    if (*e >= '0' && *e <= '9') {
      s32 exponent = 0;
      // The exponent stops growing once it reaches 1000, so it is at most 9999: no overflow, and
      // still far outside the table.
      for (; *e >= '0' && *e <= '9'; e += 1) exponent = exponent < 1000 ? exponent * 10 + (*e - '0') : exponent;
      scale += minus ? -exponent : exponent;
      p = e;
    }
  }
  b32 after_ok = !((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '.');
  if (!plain || !after_ok || scale < -22 || scale > 22) {
    char *stop = 0;
    // Parsing restarts from the beginning. If there is no number, strtof sets `stop` to `start`,
    // which parse_floats3 takes as failure.
    f32 v = strtof(start, &stop);
    *end = stop;
    return v;
  }
  static const f64 powers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  f64 value = (f64)mantissa;
  // Negative scales divide because 10^2 is exact in a double and 10^-2 is not; multiplying by the
  // inverse would round twice.
  value = scale < 0 ? value / powers[-scale] : value * powers[scale];
  *end = p;
  return (f32)(negative ? -value : value);
}

static b32 parse_floats3(const char *p, f32 v[3]) {
  for (u32 a = 0; a < 3; a += 1) {
    const char *end = 0;
    v[a] = parse_float(p, &end);
    // A cursor that has not moved means a missing number, so "v 1 2" is refused, with v[0] and
    // v[1] already written.
    if (end == p) return 0;
    p = end;
  }
  return 1;
}

static void load_obj(PreviewState *preview, FILE *file) {
  char line[512];
  char material[64] = {};
  ModelReader *reader = (ModelReader *)calloc(1, sizeof(ModelReader));
  if (!reader) {
    preview_row_unreadable(preview);
    return;
  }
  reader->file = file;
  b32 cut = 0;
  while (model_read_line(reader, line, sizeof(line), &cut)) {
    const char *p = skip_blanks(line);
    // The blank after the letter keeps "vn" and "vt" lines out.
    if (p[0] == 'v' && (p[1] == ' ' || p[1] == '\t')) {
      f32 v[3];
      if (parse_floats3(p + 2, v) && finite3(v)) {
        preview->file_vertices += 1;
        grow_bounds(preview, v);
        keep_vertex(preview, v);
      }
    } else if (p[0] == 'f' && (p[1] == ' ' || p[1] == '\t')) {
      const char *cursor = p + 1;
      // The three initialisers run left to right, each moving the shared cursor past one corner.
      u32 a = parse_index(&cursor), b = parse_index(&cursor), c = parse_index(&cursor);
      // Counted before the checks below, so faces that are not drawn still count.
      preview->file_triangles += 1;
      if (a < 1 || b < 1 || c < 1 || preview->mesh_edge_count >= PREVIEW_MESH_EDGE_CAPACITY) continue;
      u32 kept = preview->mesh_vertex_count;
      // Only corners already kept can be joined. With 3 vertices kept, "f 1 2 3" maps to 0, 1, 2,
      // while "f 2 3 4" adds no edges.
      if (a - 1 < kept && b - 1 < kept && c - 1 < kept) {
        add_edge(preview, a - 1, b - 1);
        add_edge(preview, b - 1, c - 1);
        add_edge(preview, c - 1, a - 1);
      }
    } else if (strncmp(p, "mtllib ", 7) == 0) {
      // A later mtllib line replaces an earlier one. At most 63 bytes are taken, leaving room for
      // the terminator.
      const char *name = skip_blanks(p + 7);
      u32 n = 0;
      while (name[n] && name[n] != '\r' && name[n] != '\n' && n < sizeof(material) - 1) n += 1;
      n = (u32)preview_utf8_cut(name, n, n);
      memcpy(material, name, n);
      material[n] = 0;
    }
  }
  free(reader);
  const char *plus = cut ? "+" : "";
  add_label_row(preview, "Format:       Wavefront OBJ (3D Geometry)");
  add_label_row(preview, "Vertices:     %u%s", preview->file_vertices, plus);
  add_label_row(preview, "Triangles:    %u%s", preview->file_triangles, plus);
  add_common_rows(preview, cut);
  if (material[0]) add_label_row(preview, "Material:     %s", material);
  add_label_row(preview, "Interaction:  Turntable Wireframe 3D Preview (Ctrl+Click to Open)");
}

static void load_stl(PreviewState *preview, FILE *file) {
  u8 header[84];
  size_t got = fread(header, 1, sizeof(header), file);
  b32 cut = 0;
  // Binary STL opens with 80 free bytes and a 4-byte triangle count; a file too short for these is
  // read as text.
  if (got == 84 && memcmp(header, "solid", 5) != 0) {
    // Binary STL: the declared count never sizes the loop, the records present do.
    u32 declared = (u32)header[80] | ((u32)header[81] << 8) | ((u32)header[82] << 16) | ((u32)header[83] << 24);
    u32 read = 0;
    u64 consumed = 84;
    u8 record[50];
    while (read < declared) {
      if (consumed >= PREVIEW_MODEL_READ_MAX) { cut = 1; break; }
      if (fread(record, 1, sizeof(record), file) != sizeof(record)) break;
      consumed += sizeof(record);
      f32 v[3][3];
      // Each 50-byte record has a 12-byte normal, 36 bytes of corners and 2 attribute bytes. The
      // copy avoids an unaligned float read and takes the host's byte order to be little-endian,
      // as in the file.
      memcpy(v, record + 12, sizeof(v));
      // One non-finite corner drops the whole triangle from bounds and mesh, though `read` still
      // counts it.
      b32 ok = finite3(v[0]) && finite3(v[1]) && finite3(v[2]);
      if (ok) {
        for (u32 k = 0; k < 3; k += 1) grow_bounds(preview, v[k]);
        if (read < PREVIEW_STL_KEPT_TRIANGLES) {
          // Taken before the corners are added, so it is the index of the first one. The edges are
          // not checked against the kept count, so three times PREVIEW_STL_KEPT_TRIANGLES must fit
          // the vertex capacity.
          u32 base = preview->mesh_vertex_count;
          for (u32 k = 0; k < 3; k += 1) keep_vertex(preview, v[k]);
          if (preview->mesh_edge_count + 3 <= PREVIEW_MESH_EDGE_CAPACITY) {
            add_edge(preview, base, base + 1);
            add_edge(preview, base + 1, base + 2);
            add_edge(preview, base + 2, base);
          }
        }
      }
      read += 1;
    }
    preview->file_triangles = read;
    preview->file_vertices = read * 3;
    const char *plus = cut ? "+" : "";
    add_label_row(preview, "Format:       Stereolithography STL (3D CAD Mesh)");
    add_label_row(preview, "Triangles:    %u%s", read, plus);
    add_label_row(preview, "Vertices:     %u%s", read * 3, plus);
    // Shown only when the file ran out first; after a budget stop the number present is unknown.
    if (read < declared && !cut) add_label_row(preview, "Declared:     %u triangles, the file holds %u", declared, read);
  } else {
    // The probe above consumed the first bytes, so the text is read again from the start.
    fseek(file, 0, SEEK_SET);
    char line[512];
    ModelReader *reader = (ModelReader *)calloc(1, sizeof(ModelReader));
    if (!reader) {
      preview_row_unreadable(preview);
      return;
    }
    reader->file = file;
    while (model_read_line(reader, line, sizeof(line), &cut)) {
      const char *p = skip_blanks(line);
      if (strncmp(p, "vertex", 6) != 0) continue;
      f32 v[3];
      if (!parse_floats3(p + 6, v) || !finite3(v)) continue;
      preview->file_vertices += 1;
      grow_bounds(preview, v);
      keep_vertex(preview, v);
    }
    free(reader);
    preview->file_triangles = preview->file_vertices / 3;
    // Each run of three vertices is a triangle, and an incomplete last one gets no edges: 8 kept
    // vertices give triangles at 0 and 3.
    for (u32 t = 0; t + 3 <= preview->mesh_vertex_count && preview->mesh_edge_count + 3 <= PREVIEW_MESH_EDGE_CAPACITY;
         t += 3) {
      add_edge(preview, t, t + 1);
      add_edge(preview, t + 1, t + 2);
      add_edge(preview, t + 2, t);
    }
    const char *plus = cut ? "+" : "";
    add_label_row(preview, "Format:       Stereolithography STL (3D CAD Mesh)");
    add_label_row(preview, "Triangles:    %u%s", preview->file_triangles, plus);
    add_label_row(preview, "Vertices:     %u%s", preview->file_vertices, plus);
  }
  add_common_rows(preview, cut);
  add_label_row(preview, "Interaction:  Turntable Wireframe 3D Preview (Ctrl+Click to Open)");
}

static void placeholder_cube(PreviewState *preview) {
  for (u32 i = 0; i < 8; i += 1) {
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 is (1, -1, 1).
    f32 v[3] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
    keep_vertex(preview, v);
    grow_bounds(preview, v);
  }
  for (u32 i = 0; i < 8; i += 1) {
    for (u32 bit = 1; bit < 8; bit <<= 1) {
      // Corners that differ in one bit share an edge. Starting only from the clear bit adds each
      // edge once, 12 in all.
      if (!(i & bit)) add_edge(preview, i, i | bit);
    }
  }
}

static void load_scene(PreviewState *preview, FILE *file, const char *extension) {
  u8 head[20];
  size_t got = fread(head, 1, sizeof(head), file);
  if (got >= 12 && memcmp(head, "glTF", 4) == 0) {
    u32 version = (u32)head[4] | ((u32)head[5] << 8) | ((u32)head[6] << 16) | ((u32)head[7] << 24);
    u32 total = (u32)head[8] | ((u32)head[9] << 8) | ((u32)head[10] << 16) | ((u32)head[11] << 24);
    u32 json = got >= 16 ? ((u32)head[12] | ((u32)head[13] << 8) | ((u32)head[14] << 16) | ((u32)head[15] << 24)) : 0;
    add_label_row(preview, "Format:       glTF 2.0 Binary (GLB Scene)");
    add_label_row(preview, "Version:      v%u", version);
    add_label_row(preview, "JSON Chunk:   %.1f KB", (f64)json / 1024.0);
    add_label_row(preview, "Total Size:   %.1f KB", (f64)total / 1024.0);
    // A full 20 bytes means the file header and the chunk header have been read, so the next read
    // starts at the JSON text.
    if (got == 20) {
      // The length comes from the file, so it is capped before it sizes the allocation.
      u32 want = min_of(json, (u32)PREVIEW_HEAD_BYTES);
      char *text = (char *)malloc(want + 1);
      if (text) {
        size_t n = fread(text, 1, want, file);
        text[n] = 0;
        const char *key = "\"generator\":";
        for (size_t i = 0; i + strlen(key) <= n; i += 1) {
          if (memcmp(text + i, key, strlen(key)) != 0) continue;
          size_t at = i + strlen(key);
          while (at < n && (text[at] == ' ' || text[at] == '\t')) at += 1;
          if (at < n && text[at] == '"') {
            size_t end = at + 1;
            while (end < n && text[end] != '"' && end - at - 1 < 59) end += 1;
            // The name is shown only if its closing quote was found within 58 bytes; a longer or
            // cut one gets no row.
            if (end < n && text[end] == '"' && end - at - 1 < 59) {
              add_label_row(preview, "Generator:    %.*s", (int)(end - at - 1), text + at + 1);
            }
          }
          // Only the first match of the key is tried, whether or not it gave a row.
          break;
        }
        free(text);
      }
    }
  } else {
    add_label_row(preview, "Format:       3D Model Scene (%s)", extension ? extension : "");
    add_label_row(preview, "Status:       Ready to view in 3D application");
  }
  placeholder_cube(preview);
}

void preview_load_model3d(PreviewState *preview, const char *path, const char *extension) {
  model_begin(preview);
  FILE *file = filetype_fopen_utf8(path, "rb");
  if (!file) {
    preview_row_unreadable(preview);
    // model_begin does not touch centre and radius, so this replaces those of the previous model
    // on failure too.
    finish_bounds(preview);
    return;
  }
  String8 ext = str8_cstring(extension);
  if (ext.size == 4 && mem_compare_nocase(ext.str, ".obj", 4) == 0) load_obj(preview, file);
  else if (ext.size == 4 && mem_compare_nocase(ext.str, ".stl", 4) == 0) load_stl(preview, file);
  else load_scene(preview, file, extension);
  fclose(file);
  finish_bounds(preview);
}
