// The terminal content of one pane: its background, the cell grid (cell
// backgrounds, selection, search matches, glyphs, ligatures, decorations),
// the hovered link's underline, the failure card, the Spawning card, the
// sparks of the cursor trail, the banner of a lost remote pane, the find bar,
// what the application draws over a pane, and the scroll-back indicator.
// Drawing reads state and changes none of it (the cursor trail is stepped
// before the panes are drawn); everything it needs arrives in two records,
// one for the frame and one for the pane, so it builds and is tested natively.
// Glyphs go through the installed PaneCellPainter (pane_thumbnail.h) and text
// through the ChromeText table (chrome.h). UI thread only.
#pragma once
#include "workspace/workspace.h"
#include "workspace/cursor_trail.h"
#include "workspace/findbar.h"

enum : u32 { PANE_DRAW_SEARCH_SPANS_MAX = 1024 };
// Horizontal slack (pixels) when deciding whether a pane lies inside the clip.
static const f32 PANE_DRAW_CLIP_SLACK = 20;

// Modifier keys held during the frame (read once by the application).
enum : u32 {
  PaneDrawModifier_Ctrl = 1 << 0,
};

// What the frame's pane drawer reported: the application repaints for these.
enum : u32 {
  PaneDrawn_Blink = 1 << 0,      // blinking cells were drawn
  PaneDrawn_Animated = 1 << 1,   // an animated card (the Spawning dot) was drawn
};

// The link under the pointer, in viewport cells of one pane.
struct PaneLinkHover {
  b32 active;
  u32 pane_id;
  u32 row;
  u32 start_col, end_col;   // end exclusive
  u64 length;               // bytes of the link's text
};

struct PaneDrawStyle;
struct PaneDrawInput;
// What the application draws over a pane after the find bar (its own notices);
// called inside the pane's clip.
typedef void PaneDrawOverlay(void *context, Pane *pane, RectF32 rect, f32 scale);

// The same for every pane of a frame; filled by the application.
struct PaneDrawStyle {
  const Theme *theme;
  f32 scale;
  f32 cell_width, cell_height;
  FontTag font_regular, font_bold, font_italic, font_bold_italic;   // a missing face is zero
  FontTag ui_font, icon_font;
  f32 background_opacity;
  const f32 (*see_through)[4];    // colours painted at the background opacity
  u32 see_through_count;
  b32 ligatures;
  b32 links_without_ctrl;         // the link underline is strong without Ctrl
  u32 modifiers;                  // PaneDrawModifier_*
  f32 clock;                      // the elapsed-time clock in seconds (the Spawning dot's pulse)
  b32 blink_off;                  // blinking cells are in their hidden half
  f32 dt;                         // the frame time (the find bar's fade)
  Vec2F32 pointer;
  PaneLinkHover link;
  FindBarState *findbar;          // may be null
  const CursorTrail *trail;       // whose sparks the trail's pane draws; may be null
  PaneDrawOverlay *overlay;       // may be null
  void *overlay_context;
};

// One pane to draw; pane_draw_input_for fills the first part from the layout.
struct PaneDrawInput {
  Pane *pane;
  RectF32 rect;                   // the pane's content rectangle (window pixels)
  Vec4F32 clip;                   // rect within the caller's clip
  f32 opacity;                    // pane opacity x panel opacity (1 for a panel drawn on its own)
  b32 focused;                    // the workspace's focused pane
  b32 in_active_panel;
  b32 trail_owner;                // the focused pane of the current workspace: draws the trail's sparks
  b32 starting;                   // its process is still starting (the Spawning card)
  // A remote pane that lost its server: the banner's server name, and whether
  // the server's identity changed (no reconnection then).
  String8 lost_server_name;
  b32 lost_identity_changed;
};

// Where cell (0, 0) of a pane drawn in this rectangle lies: whole pixels.
Vec2F32 pane_grid_origin(RectF32 rect, f32 scale);
// Whether a layout entry of the workspace is drawn within the clip, and its
// record when it is: visible, of the given panel (0 for any), its pane and
// panel alive, opacity above 0.01, meeting the clip. The panel's opacity is
// left out when only_panel_id is given (the panel's own bucket fades it).
// Fills the pane, rectangles, opacity, focus, active panel and starting flag.
b32 pane_draw_input_for(Workspace *ws, const LayoutPaneEntry *entry, Vec4F32 clip, u32 only_panel_id, PaneDrawInput *out);
// Draws the pane into the current bucket inside a pushed clip of in->clip;
// returns PaneDrawn_* flags.
u32 pane_draw(const PaneDrawInput *in, const PaneDrawStyle *style);
// The failure card of a pane whose process could not start: the title, its
// error text, and the Retry and Open base shell buttons.
// The card of a pane that could not start has two buttons, "Retry" and "Open
// base shell"; drawing and the press on them share this one placement.
struct PaneFailureButtons {
  RectF32 retry, base_shell;
};
PaneFailureButtons pane_failure_card_buttons(RectF32 r, f32 scale);
void pane_draw_failure_card(const Pane *pane, RectF32 r, const PaneDrawStyle *style);
// The sparks of the cursor trail that are alive in the pane, in the colour at
// the opacity; their size follows the cell width.
void pane_draw_sparks(const Pane *pane, f32 cell_width, Vec4F32 color, f32 opacity);
