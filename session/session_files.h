// The bytes of the files the sessions survive a restart in: sessions.bin
// ("VELS", written as version 6, versions 1 to 5 still read), its text copy
// sessions.json, and per pane a snapshot file ("SVLV") and a preview file
// ("PVLV"). Pure codecs over memory, no files and no Windows types: the store
// (session_load.cpp, session_save*.cpp) does the disk. Everything read here is outside input:
// a file that breaks a bound is refused whole with a reason, never half used.
#pragma once
#include "qor_core/base/base_inc.h"
#include "terminal/surface_scroll_state.h"

enum : u32 {
  SESSIONS_FILE_VERSION = 6,
  SESSIONS_FILE_MAX_SESSIONS = 32,
  SESSIONS_FILE_HEADER_SIZE = 16,
  SESSIONS_FILE_MAX_PANELS = 16,
  SESSIONS_FILE_MAX_COLUMNS = 16,
  SESSIONS_FILE_COLUMN_PANELS = 8,
  SESSIONS_FILE_MAX_TABS = 32,
  SESSIONS_RECORD_SIZE = 31576,
  SESSIONS_TAB_SIZE = 944,
  SNAPSHOT_FILE_HEADER_SIZE = 72,
  SNAPSHOT_FILE_MAX = 128u << 20,
  PREVIEW_FILE_HEADER_SIZE = 20,
  PREVIEW_CELL_SIZE = 56,
  PREVIEW_MAX_COLS = 256,
  PREVIEW_MAX_ROWS = 128,
  SESSIONS_JSON_MAX = 1u << 20,
  // No counter hands out the top of the u32 range (it would wrap): a stored
  // session, panel or pane id that holds it is damage.
  SESSIONS_FILE_ID_TOP = 0xFFFFFFFFu,
  // The largest preview file: its header and a full grid of cells.
  PREVIEW_FILE_MAX = PREVIEW_FILE_HEADER_SIZE + PREVIEW_MAX_COLS * PREVIEW_MAX_ROWS * PREVIEW_CELL_SIZE,
};

struct SessionsFileHeader {
  u8 magic[4];                 // "VELS"
  u32 version;
  u32 active;
  u32 count;
};

struct SessionPanelRecord {
  u32 id;
  u32 active_tab;
};

struct ColumnRecord {
  u32 panel_count;
  u32 panel_ids[SESSIONS_FILE_COLUMN_PANELS];
  f32 width;                   // 50 or less: automatic
  f32 weights[SESSIONS_FILE_COLUMN_PANELS];
};

// One pane of a session (version 6 layout; older tabs are read into it).
struct TabRecord {
  u32 pane_id;
  u32 panel_id;
  char manual_title[65];
  char title[67];
  u32 manual;
  char command[256];
  char cwd[260];
  char program[256];
  u32 zero;
  u64 remote_server_id;
  u64 remote_session_id;
  u64 remote_instance_id;
};

// One session (version 6 layout); zeroed before it is filled.
struct SessionRecord {
  u32 id;
  char name[64];
  u32 active_panel_id;
  u32 focused_pane_id;
  u32 panel_count;
  SessionPanelRecord panels[SESSIONS_FILE_MAX_PANELS];
  u32 column_count;
  ColumnRecord columns[SESSIONS_FILE_MAX_COLUMNS];
  u32 tab_count;
  TabRecord tabs[SESSIONS_FILE_MAX_TABS];
};

static_assert(sizeof(SessionsFileHeader) == 16, "sessions.bin header");
static_assert(offsetof(SessionsFileHeader, version) == 4 && offsetof(SessionsFileHeader, active) == 8 &&
              offsetof(SessionsFileHeader, count) == 12, "sessions.bin header offsets");
static_assert(sizeof(SessionPanelRecord) == 8, "panel entry");
static_assert(sizeof(ColumnRecord) == 72, "column record");
static_assert(offsetof(ColumnRecord, panel_ids) == 4 && offsetof(ColumnRecord, width) == 36 &&
              offsetof(ColumnRecord, weights) == 40, "column record offsets");
static_assert(sizeof(TabRecord) == SESSIONS_TAB_SIZE, "tab record");
static_assert(offsetof(TabRecord, panel_id) == 4 && offsetof(TabRecord, manual_title) == 8 &&
              offsetof(TabRecord, title) == 73 && offsetof(TabRecord, manual) == 140 &&
              offsetof(TabRecord, command) == 144 && offsetof(TabRecord, cwd) == 400 &&
              offsetof(TabRecord, program) == 660 && offsetof(TabRecord, zero) == 916 &&
              offsetof(TabRecord, remote_server_id) == 920 && offsetof(TabRecord, remote_session_id) == 928 &&
              offsetof(TabRecord, remote_instance_id) == 936, "tab record offsets");
static_assert(sizeof(SessionRecord) == SESSIONS_RECORD_SIZE, "session record");
static_assert(offsetof(SessionRecord, name) == 4 && offsetof(SessionRecord, active_panel_id) == 68 &&
              offsetof(SessionRecord, focused_pane_id) == 72 && offsetof(SessionRecord, panel_count) == 76 &&
              offsetof(SessionRecord, panels) == 80 && offsetof(SessionRecord, column_count) == 208 &&
              offsetof(SessionRecord, columns) == 212 && offsetof(SessionRecord, tab_count) == 1364 &&
              offsetof(SessionRecord, tabs) == 1368, "session record offsets");

struct SnapshotFileHeader {
  u8 magic[4];                 // "SVLV"
  u32 version;                 // 1
  SurfaceScrollState scroll;   // the surface's, byte for byte
  u64 payload_length;
};

static_assert(sizeof(SnapshotFileHeader) == SNAPSHOT_FILE_HEADER_SIZE, "snapshot header");
static_assert(offsetof(SnapshotFileHeader, scroll) == 8 && offsetof(SnapshotFileHeader, payload_length) == 64,
              "snapshot header offsets");

struct PreviewFileHeader {
  u8 magic[4];                 // "PVLV"
  u32 version;                 // 1
  u32 cell_size;               // 56
  u32 cols;                    // 1..256
  u32 rows;                    // 1..128
};
static_assert(sizeof(PreviewFileHeader) == PREVIEW_FILE_HEADER_SIZE, "preview header");
static_assert(offsetof(PreviewFileHeader, cols) == 12 && offsetof(PreviewFileHeader, rows) == 16, "preview header offsets");

//- sessions.bin

// Record size of a version (0 for an unknown version).
u32 sessions_record_size(u32 version);
// The whole file for count records (version 6).
String8 sessions_file_encode(Arena *arena, u32 active, const SessionRecord *records, u32 count);

// A decoded sessions.bin: the records as version 6, checked and repaired.
struct SessionsFileDecoded {
  u32 version;
  u32 active;                  // limited to count - 1
  u32 count;
  SessionRecord *records;      // on the arena given to the decoder
  u32 repairs;                 // fields repaired inside the bounds (see notes)
  char notes[512];             // what was repaired, "; "-separated
  // Records dropped whole: an id of 0, of an earlier record, or at the top of
  // the range. Kept as read (on the arena) so the load can name them and find their screens.
  SessionRecord *dropped;
  u32 dropped_count;
  u32 dropped_panes;           // tabs dropped for their pane id, in the records kept
};

// Decodes a whole sessions.bin. Returns 0 (the file refused whole) with the
// reason in *reason when a bound is broken; repairs inside the bounds are
// described in out->notes.
b32 sessions_file_decode(Arena *arena, String8 file, SessionsFileDecoded *out, const char **reason);

//- sessions.json

struct SessionsJsonTab {
  u32 id, panel;
  String8 title, manual_title;
  u32 manual;
  String8 cmd, dir;
};

struct SessionsJsonSession {
  u32 id;
  String8 name;
  u32 active_panel;
  const SessionsJsonTab *tabs;
  u32 tab_count;
};

String8 sessions_json_encode(Arena *arena, u32 active, const SessionsJsonSession *sessions, u32 count);
// Appends text as the inside of a JSON string (RFC 8259 escapes).
void json_escape_append(Arena *arena, String8Chain *chain, String8 text);
// 1 when text is one whole JSON value with a "sessions" array: a sessions.json
// worth keeping as the backup (random bytes or a file cut short are not).
b32 sessions_json_readable(Arena *arena, String8 text);
// The session names of a sessions.json, in order, at most capacity of them.
// A name longer than 62 bytes as written in the file, or empty, is returned empty.
u32 sessions_json_names(Arena *arena, String8 text, String8 *names, u32 capacity);

//- Snapshot and preview files

String8 snapshot_file_encode(Arena *arena, const SurfaceScrollState *scroll, String8 payload);
// Checks a snapshot file. On success *payload is the VT library's bytes and
// *has_scroll says whether *scroll was filled (a file without the magic is a
// bare VT snapshot without scroll state).
b32 snapshot_file_decode(String8 file, String8 *payload, SurfaceScrollState *scroll, b32 *has_scroll, const char **reason);

// cells: rows x stride cells of PREVIEW_CELL_SIZE bytes; each row's cols are written.
String8 preview_file_encode(Arena *arena, const void *cells, u32 cols, u32 rows, u32 stride);
// Checks a preview file; on success *cells points at rows x cols cells inside file.
b32 preview_file_decode(String8 file, u32 *cols, u32 *rows, const u8 **cells, const char **reason);

//- The marks of older screens

// A pane's snapshot that stands under its own name although the last save
// could not replace it (a read-only data folder refuses the ".older" rename as
// well). The marks are kept outside the data folder, one line each after the
// line "velto older screens 1": "snap_<session>_<pane>.bin <size> <modified>",
// so that the next start can say the screen is older than its save. A mark
// holds only while the file keeps that size and time.
struct OlderScreenMark {
  u32 session_id, pane_id;
  u64 size;
  u64 modified;   // PackedTime of the file
};

enum : u32 {
  OLDER_MARKS_MAX = SESSIONS_FILE_MAX_SESSIONS * SESSIONS_FILE_MAX_TABS,
  OLDER_MARKS_FILE_MAX = 32 + OLDER_MARKS_MAX * 80,
};

String8 older_marks_encode(Arena *arena, const OlderScreenMark *marks, u32 count);
// Reads a whole marks file into at most OLDER_MARKS_MAX marks (allocated on
// the arena). 0 with *reason when any line does not read: the file is refused whole.
b32 older_marks_decode(Arena *arena, String8 file, OlderScreenMark **marks, u32 *count, const char **reason);
