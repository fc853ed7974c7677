// Drawing of the viewer (viewer_draw.cpp), through the chrome text table like
// the preview card. Stores the layout the input handling uses.
#pragma once
#include "ui/viewer.h"
#include "ui/preview_draw.h"

void viewer_draw(ViewerState *viewer, RectF32 window, f32 scale, const Theme *theme, PreviewFonts fonts);
// The status bar's line: the prompt or the save failure when there is one,
// else the kind's line ("UTF-8  ·  Line 3, Col 4  ·  ...").
String8 viewer_status_text(ViewerState *viewer, char *buffer, u64 capacity);
// Why the text cannot be edited, or empty.
String8 viewer_read_only_text(ViewerState *viewer);
