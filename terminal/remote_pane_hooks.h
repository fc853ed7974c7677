// The seam through which the remote client reaches terminal sessions: the wire
// records of a mirrored screen and the seven remote pane operations. The remote
// client installs the hooks at start-up; until then every call site finds them
// missing and does nothing (or reports that remote support is unavailable).
#pragma once
#include "qor_core/base/base_types.h"

struct Arena;
struct ConptySession;
struct TerminalSurface;

enum : u16 {
  RemoteCellFlag_Wide = 0x1,
  RemoteCellFlag_Spacer = 0x2,
  RemoteCellFlag_Bold = 0x4,
  RemoteCellFlag_Italic = 0x8,
  RemoteCellFlag_Faint = 0x10,
  RemoteCellFlag_Blink = 0x20,
  RemoteCellFlag_Inverse = 0x40,
  RemoteCellFlag_Invisible = 0x80,
  RemoteCellFlag_Underline = 0x100,
  RemoteCellFlag_Strikethrough = 0x200,
  RemoteCellFlag_Overline = 0x400,
  RemoteCellFlag_BackgroundSet = 0x800,
  RemoteCellFlag_ForegroundSet = 0x1000,
};

// One cell of the remote wire format; colours are 0xRRGGBBAA.
struct RemoteCell {
  u32 codepoint;
  u32 extra[3];
  u32 foreground;
  u32 background;
  u16 flags;
  u16 reserved;
};
static_assert(sizeof(RemoteCell) == 28, "RemoteCell is 28 bytes on the wire");

enum : u32 {
  RemoteCursorBit_Visible = 1u << 0,
  RemoteCursorBit_Blinking = 1u << 1,
  RemoteCursorBit_Bar = 1u << 2,
  RemoteCursorBit_Underline = 1u << 3,
  RemoteCursorBit_Password = 1u << 4,
  RemoteFrameFlag_Alternate = 1u << 1,
};

// One remote screen as the remote client hands it over.
struct RemoteScreenFrame {
  u64 epoch;
  u64 sequence;
  u32 cols;
  u32 rows;
  u32 cursor_x;
  u32 cursor_y;
  u32 cursor_bits;
  RemoteCell *cells;       // cols x rows, row-major
  u32 flags;
  u64 cell_count;          // cells in the array; a frame that claims more is ignored
};

// One page of remote scrollback.
struct RemoteHistoryPage {
  u64 remote_server_id;
  u64 remote_session_id;
  u64 remote_instance_id;
  u64 epoch;
  u32 history_total;
  u32 start_row;
  u32 row_count;
  u32 cols;
  RemoteCell *cells;
  u64 cell_capacity;
  u64 generation;
  u64 sequence_generation;    // applies when generation is non-zero
  u64 sequence_plain;         // applies when generation is 0
};

enum : u32 {
  REMOTE_HISTORY_SCRATCH_CELLS = 131072,
  REMOTE_HISTORY_NEWEST = 0xFFFFFFFFu,
  REMOTE_ERROR_UNAVAILABLE = 1201,
};

typedef void RemotePaneWriteInputFn(void *remote_session, const u8 *bytes, u32 length);
typedef void RemotePaneResizeFn(void *remote_session, i32 cols, i32 rows);
typedef b32 RemotePaneTakeScreenFn(void *remote_session, TerminalSurface *surface);
typedef b32 RemotePaneRequestHistoryFn(void *remote_session, u64 frame_epoch, u32 start_row, u32 row_count);
typedef b32 RemotePaneReadHistoryFn(void *remote_session, RemoteHistoryPage *page, RemoteCell *cells, u64 capacity);
typedef void RemotePaneCloseFn(void *remote_session);
typedef ConptySession *RemotePaneOpenFn(Arena *arena, u64 server_id, u64 session_id, u64 instance_id,
                                        const u8 *command, u64 command_size, u32 cols, u32 rows,
                                        u32 *error_code, char *error_text, u32 error_capacity);

// Process-wide hooks; a null pointer means "not installed".
struct RemotePaneHooks {
  RemotePaneWriteInputFn *write_input;
  RemotePaneResizeFn *resize;
  RemotePaneTakeScreenFn *take_screen;
  RemotePaneRequestHistoryFn *request_history;
  RemotePaneReadHistoryFn *read_history;
  RemotePaneCloseFn *close;
  RemotePaneOpenFn *open;
};

extern RemotePaneHooks remote_pane_hooks;
// The frame loop's shared cell array for history pages (allocated by the app).
extern RemoteCell *remote_history_scratch;
extern u64 remote_history_scratch_capacity;
