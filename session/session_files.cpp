// sessions.bin: the version 6 writer and the reader of versions 1 to 6, with
// the bounds every record must keep. Little-endian throughout.
#include "session/session_files.h"
#include <math.h>
#include <stdio.h>

// Writes session records as one block of bytes and reads six record layouts back into the version
// 6 struct. Encoding is a plain copy, so it rests on the struct offsets asserted in the header and
// the byte order asserted here. Decoding checks the file header and exact size first, then passes
// each record to decode_record with the offset table of its version. A count out of bounds refuses
// the whole file through decode_refuse, while lesser damage is repaired and recorded by
// decode_note. Panels are read before columns, and both panels and tabs before the references to
// them, because the later checks look at what was kept.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the session files are little-endian, like their structs here");

// Stands for a field the version does not store; the decoder skips it and the zero from its memset
// remains.
enum : u32 { FIELD_NONE = 0xFFFFFFFFu };

// Where each field of a record lies in one version.
struct SessionsRecordLayout {
  // Sizes are in bytes. The second row holds offsets from the start of the record, except
  // column_size; from tab_manual_title on they count from the start of a tab, except
  // tab_title_size.
  u32 record_size, tab_size;
  u32 focused, panel_count, panels, column_count, columns, column_size, tab_count, tabs;
  u32 tab_manual_title, tab_title, tab_title_size, tab_manual, tab_command, tab_cwd, tab_program;
  u32 tab_server, tab_session, tab_instance;
};

// Indexed by version, so entry 0 stays empty. Each record_size equals tabs + 32 * tab_size: 788 +
// 32 * 588 = 19604 for version 1, 1368 + 32 * 936 = 31320 for version 5. Version 6 puts the server
// id at 920, which moves the session and instance ids up by 8.
static const SessionsRecordLayout sessions_layouts[7] = {
  {},
  // 1 and 2: no focused pane, 36-byte columns, 588-byte tabs.
  {19604, 588, FIELD_NONE, 72, 76, 204, 208, 36, 784, 788,
   FIELD_NONE, 8, 64, FIELD_NONE, 72, 328, FIELD_NONE, FIELD_NONE, FIELD_NONE, FIELD_NONE},
  {19604, 588, FIELD_NONE, 72, 76, 204, 208, 36, 784, 788,
   FIELD_NONE, 8, 64, FIELD_NONE, 72, 328, FIELD_NONE, FIELD_NONE, FIELD_NONE, FIELD_NONE},
  // 3: the version 6 record head, tabs of version 1 plus the program command.
  {28376, 844, 72, 76, 80, 208, 212, 72, 1364, 1368,
   FIELD_NONE, 8, 64, FIELD_NONE, 72, 328, 588, FIELD_NONE, FIELD_NONE, FIELD_NONE},
  // 4: tabs as the first 916 bytes of version 6.
  {30680, 916, 72, 76, 80, 208, 212, 72, 1364, 1368,
   8, 73, 67, 140, 144, 400, 660, FIELD_NONE, FIELD_NONE, FIELD_NONE},
  // 5: version 4 tabs, then the remote session and instance ids.
  {31320, 936, 72, 76, 80, 208, 212, 72, 1364, 1368,
   8, 73, 67, 140, 144, 400, 660, FIELD_NONE, 920, 928},
  {SESSIONS_RECORD_SIZE, SESSIONS_TAB_SIZE, 72, 76, 80, 208, 212, 72, 1364, 1368,
   8, 73, 67, 140, 144, 400, 660, 920, 928, 936},
};

u32 sessions_record_size(u32 version) {
  return version >= 1 && version <= SESSIONS_FILE_VERSION ? sessions_layouts[version].record_size : 0;
}

// The records go out byte for byte, including whatever follows the NUL in a text field, so the
// caller must zero them first. One record makes 16 + 31576 = 31592 bytes. A count of 0 gives a
// bare header, which sessions_file_decode refuses.
String8 sessions_file_encode(Arena *arena, u32 active, const SessionRecord *records, u32 count) {
  u64 size = SESSIONS_FILE_HEADER_SIZE + (u64)count * sizeof(SessionRecord);
  u8 *bytes = push_array(arena, u8, size);
  SessionsFileHeader header = {{'V', 'E', 'L', 'S'}, SESSIONS_FILE_VERSION, active, count};
  memcpy(bytes, &header, sizeof(header));
  if (count) memcpy(bytes + SESSIONS_FILE_HEADER_SIZE, records, (u64)count * sizeof(SessionRecord));
  return str8(bytes, size);
}

// memcpy lets the readers take a value at any address, since the file's bytes need not be aligned
// for its type.
static u32 read_u32(const u8 *p) { u32 v; memcpy(&v, p, 4); return v; }
static u64 read_u64(const u8 *p) { u64 v; memcpy(&v, p, 8); return v; }
static f32 read_f32(const u8 *p) { f32 v; memcpy(&v, p, 4); return v; }

static void decode_note(SessionsFileDecoded *out, const char *fmt, ...) {
  // Counted before the room check, so repairs stays exact even when the notes are full and the
  // text is left out.
  out->repairs += 1;
  u64 used = strlen(out->notes);
  if (used + 4 >= sizeof(out->notes)) return;
  if (used) {
    // Copies the separator with its NUL, then steps over two bytes only, so the next text
    // overwrites that NUL.
    memcpy(out->notes + used, "; ", 3);
    used += 2;
  }
  va_list args;
  va_start(args, fmt);
  vsnprintf(out->notes + used, sizeof(out->notes) - used, fmt, args);
  va_end(args);
}

// Copies a text field of `field` bytes holding at most `max` bytes of text;
// text that runs past max without a NUL is cut there. 1 when it was cut.
static b32 copy_text_field(char *dst, const u8 *src, u32 field, u32 max) {
  u32 n = 0;
  while (n < field && n < max && src[n]) n += 1;
  memcpy(dst, src, n);
  dst[n] = 0;
  // Reaching max is not yet a cut. With field 64 and max 63, a 63-byte name followed by NUL is
  // whole; a nonzero byte 63 means it was cut. dst needs room for max + 1 bytes.
  return n == max && (n >= field || src[n] != 0);
}

// Always returns 0, so callers can return its result directly. Clearing the counts keeps records
// decoded before the failure from being used.
static b32 decode_refuse(SessionsFileDecoded *out, char *reason, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vsnprintf(reason, 160, fmt, args);
  va_end(args);
  out->count = 0;
  out->dropped_count = 0;
  out->dropped_panes = 0;
  return 0;
}

// Reads one record of the layout into *rec, checking the bounds that refuse
// the file and repairing the rest. Returns 0 (reason set) to refuse.
static b32 decode_record(const u8 *p, const SessionsRecordLayout *lay, u32 index, SessionRecord *rec,
                         SessionsFileDecoded *out, char *reason) {
  // The slot may still hold a record that was just dropped, and fields an older version lacks must
  // read as 0.
  memset(rec, 0, sizeof(*rec));
  rec->id = read_u32(p);
  if (copy_text_field(rec->name, p + 4, 64, 63)) decode_note(out, "record %u: name without NUL cut", index);
  rec->active_panel_id = read_u32(p + 68);
  if (lay->focused != FIELD_NONE) rec->focused_pane_id = read_u32(p + lay->focused);

  u32 panel_count = read_u32(p + lay->panel_count);
  // The three counts are checked before their loops because they drive indexes into fixed arrays,
  // both in the file and in rec.
  if (panel_count > SESSIONS_FILE_MAX_PANELS) {
    return decode_refuse(out, reason, "record %u: %u panels (at most 16)", index, panel_count);
  }
  u32 column_count = read_u32(p + lay->column_count);
  if (column_count > SESSIONS_FILE_MAX_COLUMNS) {
    return decode_refuse(out, reason, "record %u: %u columns (at most 16)", index, column_count);
  }
  u32 tab_count = read_u32(p + lay->tab_count);
  if (tab_count > SESSIONS_FILE_MAX_TABS) {
    return decode_refuse(out, reason, "record %u: %u tabs (at most 32)", index, tab_count);
  }

  // Panels: zero, repeated and top-of-range ids are dropped.
  for (u32 i = 0; i < panel_count; i += 1) {
    u32 id = read_u32(p + lay->panels + i * 8);
    u32 tab = read_u32(p + lay->panels + i * 8 + 4);
    b32 seen = 0;
    for (u32 j = 0; j < rec->panel_count; j += 1) seen |= rec->panels[j].id == id;
    if (id == 0 || id == SESSIONS_FILE_ID_TOP || seen) {
      decode_note(out, "record %u: panel id %u dropped", index, id);
      continue;
    }
    if (tab >= SESSIONS_FILE_MAX_TABS) {
      decode_note(out, "record %u: active tab %u of panel %u clamped", index, tab, id);
      // The panel is kept, with 31 as the highest tab index.
      tab = SESSIONS_FILE_MAX_TABS - 1;
    }
    rec->panels[rec->panel_count++] = SessionPanelRecord{id, tab};
  }

  // Columns: ids of unknown or already placed panels are dropped; a column
  // left empty goes; widths that are not finite become automatic; weights
  // that are not finite or not above 0.01 become 1/n.
  for (u32 c = 0; c < column_count; c += 1) {
    const u8 *col = p + lay->columns + c * lay->column_size;
    u32 n = read_u32(col);
    if (n > SESSIONS_FILE_COLUMN_PANELS) {
      return decode_refuse(out, reason, "record %u: column %u holds %u panels (at most 8)", index, c, n);
    }
    ColumnRecord *dst = &rec->columns[rec->column_count];
    memset(dst, 0, sizeof(*dst));
    for (u32 r = 0; r < n; r += 1) {
      u32 id = read_u32(col + 4 + r * 4);
      b32 known = 0, placed = 0;
      for (u32 j = 0; j < rec->panel_count; j += 1) known |= rec->panels[j].id == id;
      // Runs up to and including the column being filled, so an id repeated within one column is
      // caught as well as one placed in an earlier column.
      for (u32 k = 0; k <= rec->column_count && k < SESSIONS_FILE_MAX_COLUMNS; k += 1) {
        const ColumnRecord *other = &rec->columns[k];
        for (u32 j = 0; j < other->panel_count; j += 1) placed |= other->panel_ids[j] == id;
      }
      if (!known || placed) {
        decode_note(out, "record %u: panel %u dropped from column %u", index, id, c);
        continue;
      }
      // The weight is read at the stored row r but written at the compacted index. If the second
      // of three panels is dropped, the third one's weight comes from col + 48 and lands in
      // weights[1]. The 36-byte columns end after the ids, so they get 0 here and equal shares
      // below.
      f32 weight = lay->column_size == 72 ? read_f32(col + 40 + r * 4) : 0.0f;
      dst->weights[dst->panel_count] = weight;
      dst->panel_ids[dst->panel_count++] = id;
    }
    // column_count is not advanced, so the next column reuses this slot.
    if (dst->panel_count == 0) continue;
    if (lay->column_size == 72) {
      dst->width = read_f32(col + 36);
      if (!isfinite(dst->width)) {
        decode_note(out, "record %u: column %u width not finite, automatic", index, c);
        dst->width = 0;
      }
    }
    for (u32 r = 0; r < dst->panel_count; r += 1) {
      f32 w = dst->weights[r];
      // Weights not above 0.01 are how the workspace stores "equal shares"; only
      // a weight that is not a number at all is damage worth a note.
      if (!isfinite(w) || w <= 0.01f) {
        if (!isfinite(w)) decode_note(out, "record %u: column %u weight %u reset", index, c, r);
        dst->weights[r] = 1.0f / (f32)dst->panel_count;
      }
    }
    rec->column_count += 1;
  }

  // Tabs: zero, repeated and top-of-range pane ids are dropped.
  for (u32 t = 0; t < tab_count; t += 1) {
    const u8 *src = p + lay->tabs + t * lay->tab_size;
    u32 pane_id = read_u32(src);
    b32 seen = 0;
    for (u32 j = 0; j < rec->tab_count; j += 1) seen |= rec->tabs[j].pane_id == pane_id;
    if (pane_id == 0 || pane_id == SESSIONS_FILE_ID_TOP || seen) {
      decode_note(out, "record %u: pane id %u dropped", index, pane_id);
      out->dropped_panes += 1;
      continue;
    }
    TabRecord *tab = &rec->tabs[rec->tab_count++];
    tab->pane_id = pane_id;
    tab->panel_id = read_u32(src + 4);
    b32 cut = copy_text_field(tab->title, src + lay->tab_title, lay->tab_title_size, 64);
    if (lay->tab_manual != FIELD_NONE) tab->manual = read_u32(src + lay->tab_manual) ? 1 : 0;
    // Must follow the read of manual: a title left in the file with the flag off is ignored and
    // raises no note.
    if (lay->tab_manual_title != FIELD_NONE && tab->manual) cut |= copy_text_field(tab->manual_title, src + lay->tab_manual_title, 65, 64);
    cut |= copy_text_field(tab->command, src + lay->tab_command, 256, 255);
    cut |= copy_text_field(tab->cwd, src + lay->tab_cwd, 260, 259);
    if (lay->tab_program != FIELD_NONE) cut |= copy_text_field(tab->program, src + lay->tab_program, 256, 255);
    if (cut) decode_note(out, "record %u: text without NUL cut in pane %u", index, pane_id);
    if (lay->tab_server != FIELD_NONE) tab->remote_server_id = read_u64(src + lay->tab_server);
    if (lay->tab_session != FIELD_NONE) tab->remote_session_id = read_u64(src + lay->tab_session);
    if (lay->tab_instance != FIELD_NONE) tab->remote_instance_id = read_u64(src + lay->tab_instance);
  }

  // References to what was dropped or never stored.
  b32 panel_known = 0;
  for (u32 j = 0; j < rec->panel_count; j += 1) panel_known |= rec->panels[j].id == rec->active_panel_id;
  // An id of 0 means none and passes without a note, as does the focused pane below, which
  // versions 1 and 2 do not store.
  if (rec->active_panel_id && !panel_known) {
    decode_note(out, "record %u: unknown active panel %u", index, rec->active_panel_id);
    rec->active_panel_id = 0;
  }
  b32 pane_known = 0;
  for (u32 j = 0; j < rec->tab_count; j += 1) pane_known |= rec->tabs[j].pane_id == rec->focused_pane_id;
  if (rec->focused_pane_id && !pane_known) {
    decode_note(out, "record %u: unknown focused pane %u", index, rec->focused_pane_id);
    rec->focused_pane_id = 0;
  }
  return 1;
}

b32 sessions_file_decode(Arena *arena, String8 file, SessionsFileDecoded *out, const char **reason_out) {
  // The reason lives in one buffer per thread: it holds until the next decode on that thread and
  // is an empty string on success.
  static thread_local char reason[160];
  reason[0] = 0;
  *reason_out = reason;
  memset(out, 0, sizeof(*out));
  if (file.size < SESSIONS_FILE_HEADER_SIZE) {
    return decode_refuse(out, reason, "%llu bytes, shorter than the 16-byte header", (unsigned long long)file.size);
  }
  if (memcmp(file.str, "VELS", 4) != 0) return decode_refuse(out, reason, "bad magic");
  u32 version = read_u32(file.str + 4);
  u32 active = read_u32(file.str + 8);
  u32 count = read_u32(file.str + 12);
  if (version < 1 || version > SESSIONS_FILE_VERSION) {
    return decode_refuse(out, reason, "version %u (1 to %u readable)", version, (u32)SESSIONS_FILE_VERSION);
  }
  if (count < 1 || count > SESSIONS_FILE_MAX_SESSIONS) {
    return decode_refuse(out, reason, "session count %u (1 to 32)", count);
  }
  const SessionsRecordLayout *lay = &sessions_layouts[version];
  u64 expected = SESSIONS_FILE_HEADER_SIZE + (u64)count * lay->record_size;
  // An exact match is what lets decode_record read at fixed offsets without checking the size
  // again. Two version 5 records need 16 + 2 * 31320 = 62656 bytes.
  if (file.size != expected) {
    return decode_refuse(out, reason, "%llu bytes, expected %llu for %u record(s) of version %u",
                         (unsigned long long)file.size, (unsigned long long)expected, count, version);
  }
  out->version = version;
  out->records = push_array(arena, SessionRecord, count);
  for (u32 i = 0; i < count; i += 1) {
    // Indexed by the records kept, not by i, so a dropped record's slot is filled again by the
    // next one.
    SessionRecord *rec = &out->records[out->count];
    if (!decode_record(file.str + SESSIONS_FILE_HEADER_SIZE + (u64)i * lay->record_size, lay, i, rec, out, reason)) {
      return 0;
    }
    b32 seen = 0;
    for (u32 j = 0; j < out->count; j += 1) seen |= out->records[j].id == rec->id;
    if (rec->id == 0 || rec->id == SESSIONS_FILE_ID_TOP || seen) {
      decode_note(out, "record %u: session id %u dropped", i, rec->id);
      // Made on the first drop with room for every record in the file. The copy must be taken now,
      // before the slot is reused.
      if (!out->dropped) out->dropped = push_array(arena, SessionRecord, count);
      out->dropped[out->dropped_count++] = *rec;
      if (i < active && active) active -= 1;
      continue;
    }
    out->count += 1;
  }
  // Must come before the clamp below, where count - 1 would wrap for a count of 0.
  if (out->count == 0) return decode_refuse(out, reason, "no session with a usable id");
  if (active >= out->count) {
    decode_note(out, "active session %u clamped", active);
    active = out->count - 1;
  }
  out->active = active;
  return 1;
}
