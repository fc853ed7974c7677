// The Ctrl hover over a pane: the path under the pointer on the preview card.
// UI thread only.
#pragma once
#include "ui/preview.h"
#include "workspace/workspace.h"

struct TerminalSurface;

// One screen row as plain bytes for the token search: code points 32..126 as
// themselves, anything else (and the tail of a wide character) a space. At
// most PREVIEW_ROW_COLUMNS columns; returns how many were read.
u32 preview_row_text(TerminalSurface *surface, s32 viewport_row, char *out);
// With Ctrl: the token under the pointer resolved for its pane and shown on
// the card (1). Without Ctrl, over a delimiter, outside any grid or for a
// token that names nothing, an open card closes (0). Nothing while the diff
// view owns the card.
b32 preview_peek_under_mouse(PreviewState *preview, Workspace *ws, Vec2F32 pointer, b32 ctrl, f32 cell_w, f32 cell_h,
                             Arena *scratch);
