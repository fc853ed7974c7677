// The viewer's life: opening a file (or handing it to the shell), closing
// with the unsaved prompt, the per-frame update and saving.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include "ui/viewer.h"
#include "ui/filetype.h"
#include "ui/image_texture.h"
#include "ui/preview_load.h"

// Holds one file at a time in a ViewerState: opening fills it by kind (text buffer, table, image
// job or model), the per-frame update moves the springs and adopts a finished image, and saving
// writes the text back. viewer_init must come first, as it sets the spring constants, and it keeps
// the text pointer it finds, which must be null or a live buffer. A close request stops at the
// unsaved prompt while there are edits. The close itself only starts the fade; the update releases
// the image when the fade is nearly over.
void viewer_init(ViewerState *v) {
  u8 *text = v->text;
  memset(v, 0, sizeof(*v));
  v->text = text;
  v->capacity = VIEWER_TEXT_CAPACITY;
  v->opacity = Spring{0, 0, 0, 320, 26};
  v->appear_zoom = Spring{0.95f, 0.95f, 0, 320, 26};
  v->image_zoom = 1;
  v->zoom3d = 1;
  v->auto_spin = 1;
}

b32 viewer_rect_contains(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// Stays true after a close until the fade has run out.
b32 viewer_is_visible(ViewerState *v) { return v->open || v->opacity.position > 0.005f; }

// How far from its target, and how fast, a spring still counts as moving.
static const f32 VIEWER_SPRING_MOVING = 0.005f;
// Velocity counts too: a spring passing through its target at speed is not at rest.
static b32 spring_moving(const Spring *s) {
  return fabsf(s->position - s->target) >= VIEWER_SPRING_MOVING || fabsf(s->velocity) >= VIEWER_SPRING_MOVING;
}

// A pending image job counts as motion because only viewer_update picks up its result, so updates
// have to keep coming. Once closed, just the job and the two springs matter.
b32 viewer_is_animating(ViewerState *v) {
  if (v->image_job || spring_moving(&v->opacity) || spring_moving(&v->appear_zoom)) return 1;
  if (!v->open) return 0;
  if (fabsf(v->scroll_target - v->scroll_position) > 0.01f || fabsf(v->scroll_x_target - v->scroll_x) > 0.5f) return 1;
  return (v->kind == FileKind_Model3d && v->auto_spin && !v->orbit_drag) || v->saved_flash > 0;
}

// Hashes what the view depends on, byte by byte (xor, then multiply), so equal state gives an
// equal key. Scroll enters by its target and opacity as a single shown-or-not bit, so the frames
// of a running animation do not each change the key; viewer_is_animating covers those.
u64 viewer_view_key(ViewerState *v) {
  u64 words[12] = {v->open, v->caret, v->anchor, v->length, v->change_count, v->modified, v->prompt, v->read_only,
                   (u64)(uintptr_t)v->image_texture, (u64)v->message[0], (u64)(v->opacity.position > 0.01f), 0};
  f32 floats[9] = {v->scroll_target, v->scroll_x_target, v->image_zoom, v->image_pan.x, v->image_pan.y, v->yaw, v->pitch, v->zoom3d,
                   (f32)v->auto_spin};
  u64 key = 1469598103934665603ull;
  const u8 *bytes[3] = {(const u8 *)words, (const u8 *)floats, (const u8 *)v->path};
  u64 sizes[3] = {sizeof(words), sizeof(floats), strlen(v->path)};
  for (u32 k = 0; k < 3; k += 1) {
    for (u64 i = 0; i < sizes[k]; i += 1) key = (key ^ bytes[k][i]) * 1099511628211ull;
  }
  return key;
}

// The handles are cleared after release because viewer_update calls this again on each update
// while the viewer is closed and faded out.
static void viewer_image_release(ViewerState *v) {
  image_job_release(v->image_job);
  v->image_job = 0;
  image_texture_release(v->image_texture);
  v->image_texture = 0;
  v->image_width = v->image_height = 0;
  v->image_path[0] = 0;
  v->image_message[0] = 0;
}

// The text buffer is not freed here; it stays with the state.
void viewer_release(ViewerState *v) {
  viewer_image_release(v);
  free(v->table);
  v->table = 0;
  v->table_view = 0;
}

// viewer_save refuses while the table view is up, so this is the step that makes a table editable.
// The text was already loaded by viewer_open, so nothing is read again.
void viewer_edit_as_text(ViewerState *v) {
  if (!v->table_view) return;
  v->table_view = 0;
  v->scroll_position = v->scroll_target = v->scroll_x = v->scroll_x_target = 0;
  v->change_count += 1;
  log_printf("[viewer] %s: table view left for the text editor\n", v->path);
}

static void copy_cut(char *out, u64 capacity, const char *text, u64 length) {
  u64 n = preview_utf8_cut(text, length, capacity - 1);
  if (n) memcpy(out, text, n);
  out[n] = 0;
}

// The file read into the buffer, bounded; the read-only reason when it cannot be edited.
static ViewerReadOnly viewer_load_text(ViewerState *v) {
  v->length = 0;
  v->text[0] = 0;
  FILE *file = filetype_fopen_utf8(v->path, "rb");
  if (!file) return ViewerReadOnly_LoadFailed;
  u64 got = fread(v->text, 1, v->capacity - 1, file);
  u8 extra = 0;
  // A full buffer may be an exact fit or a cut file; trying for one more byte tells them apart.
  b32 more = got == v->capacity - 1 && fread(&extra, 1, 1, file) == 1;
  b32 failed = ferror(file) != 0;
  fclose(file);
  v->length = got;
  v->text[got] = 0;
  if (failed) return ViewerReadOnly_LoadFailed;
  b32 big_endian = 0;
  TextEncoding encoding = text_encoding_of_head(v->text, min_of(got, (u64)PREVIEW_HEAD_BYTES), &big_endian);
  // The byte-order mark is set aside as the file's: the caret never reaches it,
  // no edit moves or drops it, and a save writes it back first.
  v->mark_size = viewer_mark_size(v->text, got, encoding, big_endian);
  memcpy(v->mark, v->text, v->mark_size);
  u64 body = got - v->mark_size;
  // UTF-16 and UTF-32 text (by its head, as the card reads it) shows its
  // characters, read-only: its bytes drawn as UTF-8 would be wrong characters,
  // and a save would write it back in another encoding.
  if (encoding != TextEncoding_Utf8) {
    // The conversion writes into v->text, where its input lies, so the input is moved out first.
    // An empty body still asks for 1 byte, so that null can only mean failure.
    u8 *raw = (u8 *)malloc(body ? body : 1);
    if (!raw) return ViewerReadOnly_LoadFailed;
    memcpy(raw, v->text + v->mark_size, body);
    u64 used = 0;
    u64 n = preview_text_to_utf8(raw, body, encoding, big_endian, v->text, v->capacity - 1, &used);
    free(raw);
    // A NUL character cannot be drawn (the card drops it too).
    u64 kept = 0;
    // Compacts in place: kept never runs ahead of i, so no unread byte is overwritten.
    for (u64 i = 0; i < n; i += 1) {
      if (v->text[i]) v->text[kept++] = v->text[i];
    }
    v->length = kept;
    v->text[kept] = 0;
    v->encoding = encoding;
    // A leftover smaller than one unit (1 byte in UTF-16, up to 3 in UTF-32) is a torn end of
    // file; a whole unit or more means the conversion stopped early.
    b32 stopped = body - used >= (encoding == TextEncoding_Utf32 ? 4u : 2u);
    return more || stopped ? ViewerReadOnly_Cut : ViewerReadOnly_OtherEncoding;
  }
  // The one extra byte brings the terminating NUL along, and the ranges overlap, hence memmove.
  memmove(v->text, v->text + v->mark_size, body + 1);
  v->length = body;
  // Being cut is reported before the other checks: saving a partly read file would drop the rest
  // of it.
  if (more) return ViewerReadOnly_Cut;
  ViewerReadOnly check = viewer_text_check(v->text, v->length);
  if (check) return check;
  // Typing into a file that cannot be saved would only lose the typing at Ctrl+S.
  return viewer_file_is_read_only(v->path) ? ViewerReadOnly_FileReadOnly : ViewerReadOnly_None;
}

static void viewer_load_model(ViewerState *v) {
  // The loader fills a whole PreviewState, so a zeroed one is borrowed for the call. The copies
  // below are sized by the viewer's arrays, which must not be larger than the scratch ones.
  PreviewState *scratch = (PreviewState *)calloc(1, sizeof(PreviewState));
  if (!scratch) return;
  preview_load_model3d(scratch, v->path, v->extension);
  v->mesh_vertex_count = scratch->mesh_vertex_count;
  v->mesh_edge_count = scratch->mesh_edge_count;
  v->file_vertices = scratch->file_vertices;
  v->file_triangles = scratch->file_triangles;
  memcpy(v->mesh_vertices, scratch->mesh_vertices, sizeof(v->mesh_vertices));
  memcpy(v->mesh_edges, scratch->mesh_edges, sizeof(v->mesh_edges));
  memcpy(v->centre, scratch->centre, sizeof(v->centre));
  v->radius = scratch->radius;
  free(scratch);
  // A file that only carries a model's name (a damaged or empty .obj, say) is not spun as an empty scene.
  if (!v->mesh_vertex_count) {
    v->auto_spin = 0;
    log_printf("[viewer] %s holds no model: no vertices or faces were found\n", v->path);
  }
}

b32 viewer_open(ViewerState *v, const char *path, FileKind kind) {
  // The path is copied below without another length check, so it is bounded here.
  if (!path || !path[0] || strlen(path) >= PREVIEW_PATH_CAPACITY) return 0;
  // Handing off also returns 0 and leaves the file that is open as it was, so 0 does not always
  // mean failure.
  if (kind == FileKind_Folder || kind == FileKind_Binary || kind == FileKind_Sqlite || kind == FileKind_Media) {
    filetype_shell_hand_off(path, kind, 0);
    return 0;
  }
  // Edits are never replaced by another file: the prompt asks first.
  if (v->open && v->modified) {
    v->prompt = ViewerPrompt_Unsaved;
    return 0;
  }
  if (!v->text) {
    v->text = (u8 *)malloc(VIEWER_TEXT_CAPACITY);
    if (!v->text) return 0;
    v->text[0] = 0;
  }
  // Must come before the new path is set up, or a decode still running for the previous file could
  // be adopted as this one's image.
  viewer_image_release(v);
  v->capacity = VIEWER_TEXT_CAPACITY;
  v->open = 1;
  v->opacity.target = 1;
  // Each open grows in from 0.92. The opacity position is left alone, so reopening during a fade
  // carries on from there.
  v->appear_zoom.position = 0.92f;
  v->appear_zoom.target = 1;
  v->kind = kind;
  u64 n = strlen(path);
  memcpy(v->path, path, n + 1);
  u64 leaf = n;
  while (leaf > 0 && path[leaf - 1] != '/' && path[leaf - 1] != '\\') leaf -= 1;
  copy_cut(v->name, sizeof(v->name), path + leaf, n - leaf);
  String8 extension = filetype_extension(str8((const u8 *)path, n));
  copy_cut(v->extension, sizeof(v->extension), (const char *)extension.str, extension.size);
  v->length = v->caret = v->anchor = 0;
  v->text[0] = 0;
  v->line = 1;
  v->column = 1;
  v->scroll_position = v->scroll_target = v->scroll_x = v->scroll_x_target = 0;
  v->modified = 0;
  v->saved_flash = 0;
  v->text_drag = v->pan_drag = v->orbit_drag = 0;
  v->click_count = 0;
  v->last_click_us = v->last_click_offset = 0;
  v->prompt = ViewerPrompt_None;
  v->message[0] = 0;
  v->read_only = ViewerReadOnly_None;
  v->encoding = TextEncoding_Utf8;
  v->mark_size = 0;
  // Taken before the file is read: if another program writes in between, viewer_save sees a
  // difference and asks, rather than overwriting unnoticed.
  PathProperties props = os_path_properties(str8((const u8 *)path, n));
  v->disk_size = props.size;
  v->disk_modified = props.modified;
  if (kind == FileKind_Image) {
    v->image_zoom = 1;
    v->image_scale = 0;
    v->image_pan = Vec2F32{0, 0};
    memcpy(v->image_path, path, n + 1);
    v->image_job = image_job_start(path, v->extension);
    if (!v->image_job) snprintf(v->image_message, sizeof(v->image_message), "Cannot read this file");
  } else if (kind == FileKind_Model3d) {
    v->yaw = 0;
    v->pitch = 0.38f;
    v->zoom3d = 1;
    v->auto_spin = 1;
    viewer_load_model(v);
  } else {
    v->read_only = viewer_load_text(v);
  }
  v->crlf = viewer_line_break_is_crlf(v->text, v->length);
  v->table_view = 0;
  // A table has already gone through viewer_load_text, so its text waits under the table view. If
  // the allocation fails, that text is simply what shows.
  if (kind == FileKind_Table && v->read_only != ViewerReadOnly_LoadFailed && v->read_only != ViewerReadOnly_NotText &&
      v->encoding == TextEncoding_Utf8) {
    if (!v->table) v->table = (PreviewState *)calloc(1, sizeof(PreviewState));
    if (v->table) {
      preview_load_table(v->table, v->path, v->extension);
      v->table_view = 1;
    }
  }
  log_printf("[viewer] open %s (kind %u, %llu bytes, read-only %u)\n", path, kind, (unsigned long long)v->length, v->read_only);
  return 1;
}

// Does not ask about edits; viewer_request_close does. The path and texture are kept so that the
// fade still has something to draw.
void viewer_close(ViewerState *v) {
  if (v->open) log_printf("[viewer] closed %s%s\n", v->path, v->modified ? " (edits dropped)" : "");
  v->open = 0;
  v->opacity.target = 0;
  v->appear_zoom.target = 0.95f;
  v->text_drag = v->pan_drag = v->orbit_drag = 0;
  v->prompt = ViewerPrompt_None;
}

b32 viewer_request_close(ViewerState *v) {
  if (v->modified) {
    if (v->prompt != ViewerPrompt_Unsaved) log_printf("[viewer] unsaved changes in %s: asking before closing\n", v->path);
    v->prompt = ViewerPrompt_Unsaved;
    return 0;
  }
  viewer_close(v);
  return 1;
}

static void viewer_image_adopt(ViewerState *v) {
  // Runs on every update, also with no job, so image_job_is_done has to answer 0 for null; the
  // next line dereferences the job.
  if (!image_job_is_done(v->image_job)) return;
  ImageDecodeResult *result = &v->image_job->result;
  if (result->pixels) {
    // The result lives inside the job, so the texture is made before the job is released.
    v->image_texture = image_texture_create(result);
    v->image_width = result->width;
    v->image_height = result->height;
  } else {
    memcpy(v->image_message, result->message, sizeof(v->image_message));
  }
  image_job_release(v->image_job);
  v->image_job = 0;
}

void viewer_update(ViewerState *v, f32 dt) {
  viewer_image_adopt(v);
  spring_step_to_rest(&v->opacity, dt, VIEWER_SPRING_MOVING);
  spring_step_to_rest(&v->appear_zoom, dt, VIEWER_SPRING_MOVING);
  if (v->open) {
    // At 60 updates a second this covers 18/60, or 30%, of the remaining distance. The cap makes a
    // step longer than 1/18 second land on the target instead of overshooting.
    f32 follow = min_of(1.f, 18 * dt);
    v->scroll_position += follow * (v->scroll_target - v->scroll_position);
    v->scroll_x += follow * (v->scroll_x_target - v->scroll_x);
    // These snap distances match the ones in viewer_is_animating, so scrolling settles there too.
    if (fabsf(v->scroll_target - v->scroll_position) < 0.01f) v->scroll_position = v->scroll_target;
    if (fabsf(v->scroll_x_target - v->scroll_x) < 0.5f) v->scroll_x = v->scroll_x_target;
    if (v->kind == FileKind_Model3d && v->auto_spin && !v->orbit_drag) {
      // A full turn takes about 5.5 seconds (6.283 / 1.15); wrapping keeps the float small and
      // precise.
      v->yaw += 1.15f * dt;
      while (v->yaw >= 6.2831855f) v->yaw -= 6.2831855f;
    }
  }
  v->saved_flash = max_of(0.f, v->saved_flash - dt);
  if (!v->open && v->opacity.position <= 0.01f) viewer_image_release(v);
}

static b32 viewer_is_text_kind(FileKind kind) { return kind != FileKind_Image && kind != FileKind_Model3d; }

b32 viewer_has_unsaved_edits(ViewerState *v) {
  // The open test matters because modified stays set after a close that dropped edits.
  return v->open && v->modified && viewer_is_text_kind(v->kind) && v->text;
}

b32 viewer_save(ViewerState *v) {
  if (!v->open || !viewer_is_text_kind(v->kind) || !v->text) return 0;
  // The table view only shows the file; saving starts from the text editor.
  if (v->table_view) return 0;
  if (v->read_only) {
    snprintf(v->message, sizeof(v->message), "Could not save: this file is shown read-only");
    log_printf("[viewer] could not save %s: it is shown read-only\n", v->path);
    return 0;
  }
  String8 path = str8_cstring(v->path);
  PathProperties now = os_path_properties(path);
  b32 changed = now.size != v->disk_size || now.modified != v->disk_modified;
  // Saving again while this prompt is up skips the question and overwrites.
  if (changed && v->prompt != ViewerPrompt_ChangedOnDisk) {
    v->prompt = ViewerPrompt_ChangedOnDisk;
    v->message[0] = 0;
    log_printf("[viewer] %s changed on disk since it was read; asking before overwriting\n", v->path);
    return 0;
  }
  // "Could not save: " is 16 characters, so the longest reason still fits after it in
  // VIEWER_MESSAGE_CAPACITY bytes.
  char reason[VIEWER_MESSAGE_CAPACITY - 16];
  // The file's byte-order mark goes back before the text, as it was read.
  u64 size = v->mark_size + v->length;
  u8 *bytes = v->text;
  if (v->mark_size) {
    bytes = (u8 *)malloc(size);
    if (bytes) {
      memcpy(bytes, v->mark, v->mark_size);
      memcpy(bytes + v->mark_size, v->text, v->length);
    }
  }
  b32 written = bytes && viewer_write_file(v->path, bytes, size, reason, sizeof(reason));
  // A failed allocation skips viewer_write_file, so the reason has to be filled in here before it
  // is printed.
  if (!bytes) snprintf(reason, sizeof(reason), "out of memory");
  if (bytes != v->text) free(bytes);
  if (!written) {
    snprintf(v->message, sizeof(v->message), "Could not save: %s", reason);
    // Clearing the prompt makes the next attempt compare with the disk again.
    v->prompt = ViewerPrompt_None;
    log_printf("[viewer] could not save %s: %s\n", v->path, reason);
    return 0;
  }
  // Without this refresh the viewer's own write would look like an outside change at the next
  // save.
  PathProperties saved = os_path_properties(path);
  v->disk_size = saved.size;
  v->disk_modified = saved.modified;
  v->modified = 0;
  v->saved_flash = 2.5f;
  v->prompt = ViewerPrompt_None;
  v->message[0] = 0;
  log_printf("[viewer] saved %s (%llu bytes)\n", v->path, (unsigned long long)size);
  return 1;
}
