// The frame recorder's state, its command and its film.jsonl lines.
#include "server/film.h"
#include "server/guicmd.h"

// Records frames to a folder, as numbered bitmaps and one JSON line each. film_command arms the
// recorder by opening film.jsonl, film_frame_dt_of then replaces the measured frame time and
// counts ticks, and film_capture writes the frame and stops once the wanted count is reached. The
// functions without a recorder argument use this shared instance. Nothing here takes a lock, so
// its users have to stay on one thread.
FilmRecorder film_recorder;

// May be called again when already stopped. The counts and write_failed stay, so a later status
// can still report how the recording ended.
void film_stop(FilmRecorder *film) {
  if (film->lines) fclose(film->lines);
  film->lines = 0;
  film->active = 0;
}

static b32 film_word(const char *args, const char *word) {
  u64 n = strlen(word);
  return strncmp(args, word, n) == 0;
}

void film_command(FilmRecorder *film, const char *args, char *reply, u32 capacity) {
  while (*args == ' ' || *args == '\t') args += 1;
  if (film_word(args, "status")) {
    // Tested first because a failed write has also cleared active, and the plain status would look
    // like a normal end. The flag lasts until the next arming.
    if (film->write_failed) {
      guicmd_reply(reply, capacity, "ERR film write failed written=%u total=%u\n", film->written, film->wanted);
      return;
    }
    guicmd_reply(reply, capacity, "OK film active=%d written=%u total=%u\n", (int)film->active, film->written, film->wanted);
    return;
  }
  if (film_word(args, "stop")) {
    film_stop(film);
    guicmd_reply(reply, capacity, "OK film stopped written=%u\n", film->written);
    return;
  }
  char folder[FILM_FOLDER_CAPACITY] = "", word[16] = "";
  unsigned frames = 0;
  float fps = 60.0f;
  // The width 259 leaves room for the NUL. A missing rate keeps 60, and the fourth word is reached
  // only after a rate: "out 120 30 nobmp" fills all four fields.
  int got = sscanf(args, "%259s %u %f %15s", folder, &frames, &fps, word);
  // A negative count reads as a huge one with %u; only digits are frames.
  const char *count_text = args;
  while (*count_text && *count_text != ' ' && *count_text != '\t') count_text += 1;
  // A folder longer than the field would be cut by the scan, its tail read as the count.
  b32 folder_ok = (u64)(count_text - args) < FILM_FOLDER_CAPACITY;
  while (*count_text == ' ' || *count_text == '\t') count_text += 1;
  b32 count_ok = *count_text >= '0' && *count_text <= '9';
  // Zero is allowed and means measured time; a NaN fails every comparison and is refused.
  b32 fps_ok = fps == 0.0f || (fps >= 1.0f && fps <= (f32)FILM_FPS_MAX);
  if (got < 2 || !folder_ok || !count_ok || frames == 0 || !fps_ok) {
    guicmd_reply(reply, capacity, "ERR usage: film <dir> <frames> [fps] | film status | film stop\n");
    return;
  }
  b32 no_bmp = got >= 4 && strlen(word) == 5;
  // Setting bit 0x20 lowers ASCII letters, so "NoBmp" matches too.
  for (u32 i = 0; no_bmp && i < 5; i += 1) no_bmp = (word[i] | 0x20) == "nobmp"[i];
  // Closes the file of a recording still running before its pointer is replaced. It comes after
  // the checks, so a refused line leaves that recording alone.
  film_stop(film);
  os_make_directory_tree(folder);
  char path[FILM_FOLDER_CAPACITY + 16];
  snprintf(path, sizeof(path), "%s\\film.jsonl", folder);
  film->lines = os_file_open(str8_cstring(path), "wb");
  memcpy(film->folder, folder, sizeof(folder));
  film->wanted = frames;
  film->written = 0;
  film->tick = 0;
  film->step = fps == 0.0f ? 0.0f : 1.0f / fps;
  film->no_bmp = no_bmp;
  film->write_failed = 0;
  film->active = film->lines != 0;
  if (!film->active) {
    guicmd_reply(reply, capacity, "ERR cannot create film.jsonl\n");
    return;
  }
  guicmd_reply(reply, capacity, "OK film armed frames=%u fps=%.1f\n", frames, (double)fps);
}

// Set `count` in just one call per frame: each counted call advances the tick, and the recorded
// time with it.
f32 film_frame_dt_of(FilmRecorder *film, f32 measured, b32 count) {
  if (!film->active) return measured;
  if (count) film->tick += 1;
  return film->step > 0 ? film->step : measured;
}

f32 film_frame_dt(f32 measured, b32 count) { return film_frame_dt_of(&film_recorder, measured, count); }

b32 film_is_active(void) { return film_recorder.active; }

// Indexes and times come from the caller, so the output depends on the arguments alone. The
// separator is written before each element except the first, which leaves valid empty arrays when
// there are no panels or panes.
String8 film_format_line(Arena *arena, u32 index, u32 tick, f32 t, u64 wall_us, const FilmFrame *f) {
  String8Chain out = {};
  str8_chain_append(arena, &out, str8_printf(arena, "{\"i\":%u,\"tick\":%u,\"t\":%.5f,\"wall_us\":%llu,\"camera\":%.3f,\"panels\":[",
                                             index, tick, (double)t, (unsigned long long)wall_us, (double)f->camera));
  for (u32 i = 0; i < f->panel_count; i += 1) {
    const FilmPanel *p = &f->panels[i];
    str8_chain_append(
        arena, &out,
        str8_printf(arena,
                    "%s{\"id\":%u,\"x0\":%.3f,\"y0\":%.3f,\"x1\":%.3f,\"y1\":%.3f,\"scale\":%.4f,\"alpha\":%.4f,\"closing\":%d,"
                    "\"tgt\":[%.2f,%.2f,%.2f,%.2f],\"pos\":[%.2f,%.2f,%.1f,%.1f],\"size\":[%.2f,%.2f,%.1f,%.1f],\"k\":[%.1f,%.1f]}",
                    i ? "," : "", p->id, (double)p->x0, (double)p->y0, (double)p->x1, (double)p->y1, (double)p->scale,
                    (double)p->alpha, (int)p->closing, (double)p->target[0], (double)p->target[1], (double)p->target[2],
                    (double)p->target[3], (double)p->position[0], (double)p->position[1], (double)p->position[2],
                    (double)p->position[3], (double)p->size[0], (double)p->size[1], (double)p->size[2], (double)p->size[3],
                    (double)p->stiffness, (double)p->damping));
  }
  str8_chain_append(arena, &out, str8_printf(arena, "],\"cursor\":{\"vis\":%d,\"owner\":%u,\"corners\":[", (int)f->cursor_visible,
                                             f->cursor_owner));
  for (u32 i = 0; i < 4; i += 1) {
    str8_chain_append(arena, &out,
                      str8_printf(arena, "%s%.2f,%.2f", i ? "," : "", (double)f->corners[i].x, (double)f->corners[i].y));
  }
  str8_chain_append(arena, &out, str8_printf(arena, "],\"dest\":[%.2f,%.2f]},\"panes\":[", (double)f->dest.x, (double)f->dest.y));
  for (u32 i = 0; i < f->pane_count; i += 1) {
    const FilmPane *p = &f->panes[i];
    str8_chain_append(arena, &out, str8_printf(arena, "%s{\"id\":%u,\"cols\":%u,\"rows\":%u}", i ? "," : "", p->id, p->cols, p->rows));
  }
  str8_chain_append(arena, &out, str8_lit("]}\n"));
  return str8_chain_join(arena, &out, 0);
}

void film_capture(FilmRecorder *film, const FilmFrame *frame, u64 wall_us, FilmSaveBmp *save, void *user) {
  if (!film->active || !film->lines) return;
  if (!film->no_bmp) {
    // The 16 extra bytes fit the longest name: a folder of 259, "\f", ten digits, ".bmp" and the
    // NUL make 276.
    char path[FILM_FOLDER_CAPACITY + 16];
    snprintf(path, sizeof(path), "%s\\f%04u.bmp", film->folder, film->written);
    // Returning here leaves written as it is, so the next frame tries the same number again while
    // the tick moves on. A null `save` counts as a failure.
    if (!save || !save(user, path)) return;
  }
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // Time is step times tick, not a running sum, so rounding does not build up: tick 30 at 60 fps
  // gives 0.5. With a step of 0 it stays 0 and only wall_us tells the time.
  String8 line = film_format_line(scope.arena, film->written, film->tick, film->step * (f32)film->tick, wall_us, frame);
  // Flushing each line brings a full disk to light here, before the frame is counted, and not at
  // the closing of the file.
  b32 wrote = fwrite(line.str, 1, line.size, film->lines) == line.size && fflush(film->lines) == 0;
  arena_scope_end(scope);
  if (!wrote) {
    // A disk that took part of a line would misalign every later one: the
    // recording ends here with what was written whole.
    film->write_failed = 1;
    log_printf("[film] could not write frame %u to %s\\film.jsonl: recording stopped\n", film->written, film->folder);
    film_stop(film);
    return;
  }
  film->written += 1;
  // A count of 3 ends after f0002.bmp, and the file is closed at once.
  if (film->written >= film->wanted) film_stop(film);
}
