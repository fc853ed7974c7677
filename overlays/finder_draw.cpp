// Terminal finder, layout and drawing: the springs of the overlay and its cards,
// the header with the query or rename field and the view toggle, the cards of
// the strip view and of the grid, the pointer-driven work of a frame (a press
// becoming a drag, the drop place, edge scrolling, column resize, strip drag),
// the scroll bar, the empty message and the tag suggestions. The geometry the
// input handlers need is stored in the FinderState.
#include "overlays/finder.h"
#include "overlays/settings_widgets.h"
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include "qor_core/ui/ui_text_field.h"
#include <math.h>

// Draws and lays out the finder from springs: finder_animate steps positions toward targets, and
// finder_draw reads those positions, draws with them and sets the targets that the next step will
// follow. finder_draw packs its arguments into a FinderPaint, turns a held press into a drag,
// stores card_area, and hands over to the grid or the strips layout. The layout asks for one slot
// per card, keyed by session and pane id, and the slot carries the card's springs from frame to
// frame. The header, scroll bar and suggestions are painted after the cards, so they cover cards
// that scroll beneath them.
enum : u32 {
  FinderGlyph_Search = 0xE30C,
  FinderGlyph_Pencil = 0xE3B4,
  FinderGlyph_Desktop = 0xE560,
  FinderGlyph_Grid = 0xE464,
  FinderGlyph_Tag = 0xE478,
  FinderGlyph_Close = 0xE4F6,
  FinderGlyph_Working = 0xE094,
  FinderGlyph_Blocked = 0xE4E0,
  FinderGlyph_Stopped = 0xE182,
  FinderGlyph_Idle = 0xE18A,
  FinderGlyph_Ai = 0xE6A2,
};

// Strip view constants (times the scale).
static const f32 strip_card_h = 188, strip_default_w = 264, strip_band = 28, strip_pitch = 238, strip_gap = 14;
// A card's preview keeps its cells at least this high (times the scale) so that
// their text can be read, and starts below the header so no line hides under it.
static const f32 card_cell_h = 12, card_header_h = 24;

// The arguments of one finder_draw call, bundled for the helpers. It lives on that call's stack
// and only borrows its pointers. s is the interface scale that sizes are multiplied by, t the open
// amount from 0 to 1 that also serves as overall opacity, and R the whole overlay rectangle.
struct FinderPaint {
  FinderState *f;
  SessionManager *mgr;
  const Theme *theme;
  FontTag font, icon;
  f32 s, t, time;
  Vec2F32 pointer;
  RectF32 R;
};

// Expects lo <= hi. The callers that clamp scrolling raise max_scroll to at least 0 first, so
// their range is never inverted.
static f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }
// A colour at alpha k: its rgb, its alpha times k (k clamped to 0..1).
static Vec4F32 with(Vec4F32 c, f32 k) { return Vec4F32{c.x, c.y, c.z, c.w * clamp01(k)}; }
// The weights are used as given, not normalised, so a pair should add up to 1 as 0.35 and 0.65 do.
// The result is opaque whatever the inputs' alpha; callers fade it afterwards through with().
static Vec4F32 mix(Vec4F32 a, f32 ka, Vec4F32 b, f32 kb) { return Vec4F32{a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, 1}; }
static Vec4F32 dimmed(const Theme *t) { return mix(t->fg, 0.35f, t->fg_dim, 0.65f); }
static Vec4F32 soft_border(const Theme *t) { return mix(t->border_inactive, 0.82f, t->fg, 0.18f); }
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
// The right and bottom edges are outside, so of two rectangles sharing an edge, such as the view
// buttons, just one contains a pointer on that edge.
static b32 inside(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

// Intersects a clip with the current one (a zero rectangle is no clip).
static void push_clip_within(Vec4F32 r) {
  Vec4F32 top = draw_top_clip();
  if (top.z > top.x && top.w > top.y) r = Vec4F32{fmaxf(r.x, top.x), fmaxf(r.y, top.y), fminf(r.z, top.z), fminf(r.w, top.w)};
  // When the two clips do not overlap, the near edge passes the far one. Pulling the far edge back
  // keeps the rectangle from being inverted: 0..10 against 20..30 gives 20..10, then 20..20.
  if (r.z < r.x) r.z = r.x;
  if (r.w < r.y) r.w = r.y;
  draw_push_clip(r);
}

static f32 width_of(FontTag font, f32 size, String8 text) { return chrome_text_width(font, size, text); }
static ChromeFontMetrics metrics_of(FontTag font, f32 size) { return chrome_text()->metrics(font, size); }
// Finds the baseline that puts the middle of the ascent and descent box on cy. With ascent 16,
// descent 4 and cy 20 the baseline is 26 and the box spans 10 to 30. It is rounded down to a whole
// pixel.
static f32 baseline_at(FontTag font, f32 size, f32 cy) {
  ChromeFontMetrics m = metrics_of(font, size);
  return floorf(cy + (m.ascent - m.descent) / 2);
}
static void put_text(FontTag font, f32 size, f32 x, f32 y, Vec4F32 color, String8 text) {
  if (text.size) chrome_text()->draw(font, size, Vec2F32{x, y}, color, text);
}
// Centres the glyph vertically on cy and returns its width, which callers add to x to place the
// text that follows.
static f32 put_glyph(FontTag icon, f32 size, f32 x, f32 cy, Vec4F32 color, u32 codepoint) {
  char buffer[8];
  String8 g = chrome_glyph_text(codepoint, buffer);
  put_text(icon, size, x, baseline_at(icon, size, cy), color, g);
  return width_of(icon, size, g);
}
static void put_glyph_centred(FontTag icon, f32 size, RectF32 r, Vec4F32 color, u32 codepoint) {
  char buffer[8];
  String8 g = chrome_glyph_text(codepoint, buffer);
  f32 w = width_of(icon, size, g);
  put_text(icon, size, floorf((r.x0 + r.x1 - w) / 2), baseline_at(icon, size, (r.y0 + r.y1) / 2), color, g);
}

// Returns null when the session is unknown, has no workspace or lacks the pane. session_out is
// filled in before those tests, so the caller may get a session together with a null pane.
static Pane *finder_pane_of(SessionManager *mgr, u32 session_id, u32 pane_id, Session **session_out) {
  Session *s = session_find(mgr, session_id);
  if (session_out) *session_out = s;
  return s && s->workspace ? workspace_find_pane(s->workspace, pane_id) : 0;
}

u32 finder_grid_columns(f32 area_width, f32 s) {
  // Each column is counted as 330 plus a gap of 16, the last one included. At scale 1 a width of
  // 1000 gives 2 columns and 1038 gives 3; narrower than 346 still gives 1, and wider areas stop
  // at 3 and widen the cards instead.
  s32 n = (s32)floorf(area_width / (330 * s + 16 * s));
  if (n < 1) n = 1;
  if (n > 3) n = 3;
  return (u32)n;
}

//- Animation

void finder_animate(FinderState *f, SessionManager *mgr, f32 dt) {
  (void)mgr;
  f->swallow = 0;
  f->open_spring.target = f->open ? 1.0f : 0.0f;
  spring_step(&f->open_spring, dt);
  spring_step(&f->scroll, dt);
  for (u32 i = 0; i < f->slot_count; i += 1) {
    FinderCardSlot *slot = &f->slots[i];
    spring2_step(&slot->position, dt);
    spring_step(&slot->width_spring, dt);
    // The layout and drawing code reads the plain width and height, so they are refreshed from
    // their springs here. A value written to slot->width alone lasts until the next step; code
    // that wants to hold a width has to set the spring too, as the column resize does.
    slot->width = slot->width_spring.position;
    spring_step(&slot->height_spring, dt);
    slot->height = slot->height_spring.position;
    spring_step(&slot->appear, dt);
  }
  // The return flag stays up through the closing animation and drops at 0.005, the same opening
  // amount at which finder_draw stops drawing, so the card going home is not released while still
  // visible.
  if (!f->open && f->open_spring.position <= 0.005f) f->returning = 0;
}

//- Cards

f32 finder_card_width(Session *session, const FinderRow *row, f32 h, f32 s) {
  // Gives the card the proportions of its pane at height h. A column 800 wide with a pane 600 high
  // and h = 188 gives floor(250.67) = 250 at scale 1. The result is held within 140 to 560 times
  // the scale, and a row whose pane cannot be found gets the default width.
  Workspace *ws = session ? session->workspace : 0;
  Pane *pane = ws ? workspace_find_pane(ws, row->pane_id) : 0;
  if (!pane) return strip_default_w * s;
  // The target rectangle is where the layout will settle, so card widths do not wobble while the
  // workspace itself is animating.
  f32 g = rect_w(pane->target_rect), v = rect_h(pane->target_rect);
  s32 column = -1, grid_row = 0;
  // When the pane sits in a known column, the column's own width replaces the pane's, so a change
  // made by finder_column_resize shows in the card without waiting for the pane's rectangle to
  // follow.
  if (workspace_panel_grid_pos(ws, pane->panel_id, &column, &grid_row) && column >= 0 && (u32)column < ws->column_count) {
    // Widths of 50 and below mean "automatic" in the column record.
    if (ws->columns[column].width > 50) g = ws->columns[column].width;
  }
  // A pane without a usable height yet is treated as 600 high, which avoids dividing by almost
  // nothing.
  if (v < 10) v = 600;
  if (g > 10 && v > 10) return clampf(floorf(g / v * h), 140 * s, 560 * s);
  return strip_default_w * s;
}

static Vec4F32 finder_status_color(const FinderRow *row, Session *session, const Theme *theme) {
  // A non-zero agent state decides the colour by itself. Only in state 0 do unread alerts count,
  // then the session's own colour, then the theme's border colour.
  switch (row->agent_state) {
    case 1: return Vec4F32{0.25f, 0.65f, 1.0f, 1.0f};
    case 2: return Vec4F32{0.95f, 0.26f, 0.21f, 1.0f};
    case 3: return Vec4F32{0.28f, 0.85f, 0.4f, 1.0f};
    case 0:
      if (row->unread_alerts) return Vec4F32{0.28f, 0.85f, 0.4f, 1.0f};
      // An alpha of 0.01 or less marks a session that has no colour set.
      if (session && session->colour.w > 0.01f) return session->colour;
      return with(theme->border_active, 0.85f);
    default: return Vec4F32{0.6f, 0.6f, 0.6f, 0.7f};
  }
}

// Draws one card in either view and also the enlarged one under the pointer. The alpha a fades the
// whole card, while k, taken from the card's height, fades just the header, dot and outline. The
// card is painted back to front: background, preview, header parts, then the outline.
void finder_draw_card(FinderState *f, SessionManager *mgr, const FinderRow *row, RectF32 card, b32 selected, const Theme *theme,
                      FontTag font, FontTag icon_font, f32 s, f32 a, Vec2F32 pointer) {
  Session *session = 0;
  Pane *pane = finder_pane_of(mgr, row->session_id, row->pane_id, &session);
  f32 w = rect_w(card), h = rect_h(card);
  // k is 1 at the strip height of 188 and reaches 0 at 188 + 225.6 = 413.6, times the scale. A
  // grid card, 220 high, gets about 0.86. It also moves the preview's top from 25 below the card's
  // top edge at k = 1 up to 2 at k = 0.
  f32 k = 1 - clamp01((h - strip_card_h * s) / (strip_card_h * s * 1.2f));
  f32 o = k * a, r = 6 * s * k;
  draw_rect(v4(card), with(theme->bg, 0.96f * a), r, 0, 1);
  if (pane && w > 4 && h > 4) {
    draw_rect(v4(card), with(theme->bg, a), 2 * s, 0, 1);
    // As a returning card grows into its pane the header fades (k falls to 0) and
    // the preview takes the whole card at the pane's own size.
    RectF32 inner = {card.x0 + 2 * s, card.y0 + 2 * s + (card_header_h + 1 - 2) * s * k, card.x1 - 2 * s, card.y1 - 2 * s};
    // Without a captured preview or a surface there is nothing to show, and the card keeps its
    // plain background.
    b32 has_view = pane->preview_captured || pane->surface;
    if (inner.x1 > inner.x0 && inner.y1 > inner.y0 && has_view && f->hooks.draw_thumbnail) {
      // Takes a rather than o, so the preview stays visible while the header fades off a card
      // growing into its pane.
      f->hooks.draw_thumbnail(inner, pane, a, card_cell_h * s);
    }
  }
  // Everything below belongs to the header or the outline. Once these have faded the card is the
  // bare preview, even when it is the selected one.
  if (o <= 0.01f) return;
  RectF32 header = {card.x0, card.y0, card.x1, card.y0 + 24 * s};
  draw_rect(v4(header), with(theme->bg_dark, 0.7f * o), 6 * s, 0, 1);
  draw_rect(Vec4F32{card.x0, header.y1, card.x1, header.y1 + 1}, with(soft_border(theme), 0.35f * o), 0, 0, 1);
  RectF32 mark = {card.x0 + 7 * s, card.y0 + 5 * s, card.x0 + 21 * s, card.y0 + 19 * s};
  // The icon needs a texture, a real size and the hook; if one is missing the badge takes its
  // place in the same square.
  if (row->icon_texture && row->icon_w > 0 && row->icon_h > 0 && f->hooks.draw_profile_icon) {
    f->hooks.draw_profile_icon(row->icon_texture, row->icon_w, row->icon_h, mark, o);
  } else {
    settings_draw_badge(mark, row->badge, row->accent, font, 0.7f * s, o);
  }
  b32 pointer_in = inside(card, pointer);
  // This rectangle is not stored in the FinderState. Other code that tests for a click on the
  // close button has to use the same figures: 16 square, 6 from the right and 4 from the top,
  // times the scale.
  RectF32 close = {card.x1 - 6 * s - 16 * s, card.y0 + 4 * s, card.x1 - 6 * s, card.y0 + 20 * s};
  if (pointer_in) {
    b32 on_close = inside(close, pointer);
    if (on_close) {
      draw_rect(v4(close), Vec4F32{0.92f, 0.25f, 0.25f, 0.9f * o}, 4 * s, 0, 1);
      put_glyph_centred(icon_font, 8.5f * s, close, Vec4F32{1, 1, 1, o}, FinderGlyph_Close);
    } else {
      draw_rect(v4(close), with(theme->bg_light, 0.6f * o), 4 * s, 0, 1);
      put_glyph_centred(icon_font, 8.5f * s, close, with(dimmed(theme), 0.85f * o), FinderGlyph_Close);
    }
  }
  f32 dot_size = 6.5f * s;
  // The close button appears only under the pointer, so the dot moves left of it while the card is
  // hovered and returns to the right edge afterwards.
  f32 dot_right = pointer_in ? close.x0 - 5 * s : card.x1 - 9 * s;
  f32 header_cy = (header.y0 + header.y1) / 2;
  RectF32 dot = {dot_right - dot_size, header_cy - dot_size / 2, dot_right, header_cy + dot_size / 2};
  Vec4F32 dot_color = finder_status_color(row, session, theme);
  // The halo marks cards that want attention. Unread alerts bring it up in any agent state, though
  // the colour still follows the state.
  if (row->agent_state == 1 || row->agent_state == 2 || row->unread_alerts) {
    draw_rect(Vec4F32{dot.x0 - 2 * s, dot.y0 - 2 * s, dot.x1 + 2 * s, dot.y1 + 2 * s}, with(dot_color, 0.32f * o), dot_size / 2 + 2 * s, 0, 1);
  }
  draw_rect(v4(dot), with(dot_color, o), dot_size / 2, 0, 1);
  f32 title_size = floorf(11 * s);
  f32 title_x = card.x0 + 27 * s;
  // The title gets what is left before the dot. At scale 1 a card 264 wide leaves 215.5, or 197.5
  // while hovered because the dot has moved. The floor of 10 keeps the width positive on a very
  // narrow card.
  f32 title_w = fmaxf(10 * s, dot.x0 - 6 * s - title_x);
  // The shortened title is built in the scratch arena, so it has to be drawn before the scope
  // ends.
  ArenaScope scratch = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 title = settings_text_ellipsize(scratch.arena, font, title_size, row->title, title_w);
  // The clip catches text that is still too wide after shortening. Being intersected with the
  // current clip, it also keeps the title of a half-scrolled card inside the card area.
  push_clip_within(Vec4F32{title_x, header.y0, title_x + title_w, header.y1});
  put_text(font, title_size, title_x, baseline_at(font, title_size, header_cy), with(theme->fg, o), title);
  draw_pop_clip();
  arena_scope_end(scratch);
  if (selected) draw_rect(v4(card), with(theme->border_active, 0.82f * o), r, 1.2f * s, 1);
  else draw_rect(v4(card), with(soft_border(theme), 0.45f * o), r, 1 * s, 1);
}

// The card being dragged, above everything, at the pointer.
static void finder_draw_dragged(FinderPaint *p, f32 w, f32 h) {
  FinderState *f = p->f;
  // The row is looked up by ids on each frame because the list can change during a drag. If the
  // row is gone nothing is drawn.
  s32 index = finder_row_index(f, f->drag_session_id, f->drag_pane_id);
  if (index < 0) return;
  f32 s = p->s, t = p->t;
  // Subtracting the grab offset keeps the spot that was grabbed under the pointer. The 2 percent
  // enlargement grows right and down from this corner.
  f32 x = p->pointer.x - f->grab_offset.x, y = p->pointer.y - f->grab_offset.y;
  draw_rect(Vec4F32{x - 8 * s, y - 2 * s, x + 1.02f * w + 8 * s, y + 1.02f * h + 16 * s}, Vec4F32{0, 0, 0, 0.12f * t}, 12 * s, 0, 8 * s);
  RectF32 card = {x, y, x + 1.02f * w, y + 1.02f * h};
  finder_draw_card(f, p->mgr, &f->rows[index], card, 1, p->theme, p->font, p->icon, s, 0.98f * t, p->pointer);
  draw_rect(v4(card), with(p->theme->border_active, 0.92f * t), 9 * s, 2 * s, 1);
}

static b32 finder_is_dragged(FinderState *f, const FinderRow *row) {
  return f->dragging && row->session_id == f->drag_session_id && row->pane_id == f->drag_pane_id;
}

//- Grid view

static f32 finder_layout_grid(FinderPaint *p) {
  // Works in two passes: the first gives each slot its target, the second draws the cards at their
  // spring positions. The sizes and the column count are stored in the state for use outside this
  // call, finder_scroll_to_selected among others.
  FinderState *f = p->f;
  f32 s = p->s;
  RectF32 area = f->card_area;
  u32 n = finder_grid_columns(rect_w(area), s);
  // The gaps between columns are taken off before dividing. At scale 1 an area 1060 wide holds 3
  // columns of floor((1060 - 32) / 3) = 342. The pitch of 236 is the height of 220 plus a gap of
  // 16.
  f32 cw = floorf((rect_w(area) - (f32)(n - 1) * 16 * s) / (f32)n), ch = 220 * s, pitch = 236 * s;
  f->grid_columns = n;
  f->card_width = cw;
  f->card_height = ch;
  f->row_pitch = pitch;
  // Rounds the number of lines up and drops the gap after the last one. Seven cards in 3 columns
  // make 3 lines, 3 * 236 - 16 = 692 at scale 1.
  f32 content = f->row_count ? (f32)((f->row_count + n - 1) / n) * pitch - 16 * s : 0;
  f->max_scroll = fmaxf(0, content - rect_h(area));
  // A filter can shorten the list below the current scroll, so the target is clamped before the
  // card positions are computed from it.
  f->scroll.target = clampf(f->scroll.target, 0, f->max_scroll);
  for (u32 j = 0; j < f->row_count; j += 1) {
    FinderCardSlot *slot = finder_card_slot(f, f->rows[j].session_id, f->rows[j].pane_id);
    if (!slot) continue;
    // The targets use scroll.target, not the animated scroll position: the cards glide on their
    // own springs, and applying the scroll spring too would smooth the motion twice.
    f32 tx = area.x0 + (f32)(j % n) * (cw + 16 * s), ty = area.y0 + (f32)(j / n) * pitch - f->scroll.target;
    // A new card starts at its place with zero opacity, so it fades in where it belongs instead of
    // flying in from the corner.
    if (!slot->placed) {
      slot->placed = 1;
      slot->position.position_x = tx;
      slot->position.position_y = ty;
      slot->position.velocity_x = slot->position.velocity_y = 0;
      slot->appear.position = slot->appear.target = 0;
    }
    slot->width = cw;
    slot->position.target_x = tx;
    slot->position.target_y = ty;
    slot->appear.target = 1;
  }
  push_clip_within(v4(area));
  for (u32 j = 0; j < f->row_count; j += 1) {
    FinderRow *row = &f->rows[j];
    FinderCardSlot *slot = finder_card_slot(f, row->session_id, row->pane_id);
    if (!slot) continue;
    RectF32 card = {slot->position.position_x, slot->position.position_y, slot->position.position_x + cw, slot->position.position_y + ch};
    // Cards wholly above or below the area are skipped. Their targets were set in the first pass,
    // so they are in the right place when they scroll in.
    if (card.y1 <= area.y0 || card.y0 >= area.y1) continue;
    // The dragged card leaves a faint ghost in its cell; in the grid the other cards do not move
    // aside.
    f32 opacity = finder_is_dragged(f, row) ? 0.22f : clamp01(slot->appear.position) * p->t;
    finder_draw_card(f, p->mgr, row, card, j == f->selected, p->theme, p->font, p->icon, s, opacity, p->pointer);
  }
  draw_pop_clip();
  // Drawn after the clip is popped, so the card under the pointer may leave the card area.
  if (f->dragging) finder_draw_dragged(p, cw, ch);
  return content;
}

//- Strip view

// The session whose strip the pointer is nearest, while a card is dragged.
static s32 finder_drop_strip(FinderPaint *p) {
  FinderState *f = p->f;
  SessionManager *mgr = p->mgr;
  // Starts from the top of the first strip on screen and moves down one pitch per strip, using the
  // animated scroll position because the bands are drawn from it too.
  f32 s = p->s, top = f->card_area.y0 + 10 * s - f->scroll.position;
  s32 best = -1;
  f32 best_d = 0;
  for (u32 i = 0; i < mgr->count; i += 1) {
    Session *session = &mgr->sessions[i];
    if (!session->live || !session->workspace) continue;
    // 111 is half of the band of 28, the space of 6 and the card of 188, so the distance is
    // measured to the middle of the whole strip.
    f32 centre = top + 111 * s, d = fabsf(p->pointer.y - centre);
    if (best < 0 || d < best_d) {
      best = (s32)i;
      best_d = d;
    }
    top += strip_pitch * s;
  }
  // With no strip to choose, the card's own session is used; the result stays -1 if that is gone
  // as well.
  if (best < 0) {
    for (u32 i = 0; i < mgr->count; i += 1) {
      if (mgr->sessions[i].id == f->drag_session_id) best = (s32)i;
    }
  }
  return best;
}

// Moves the real workspace column and the card together while the card's edge is held. It works
// from the values recorded at the press plus the total pointer movement, so rounding does not add
// up over the frames.
static void finder_column_resize(FinderPaint *p) {
  FinderState *f = p->f;
  f32 s = p->s, dx = p->pointer.x - f->resize_press_x;
  f32 width = clampf(dx + f->resize_card_width, 140 * s, 560 * s);
  Session *session = session_find(p->mgr, f->resize_session_id);
  Workspace *ws = session ? session->workspace : 0;
  // The workspace may have lost columns since the index was stored, so it is checked before use;
  // the card itself still follows the pointer.
  if (ws && f->resize_column < ws->column_count) {
    f32 h = f->resize_panel_height > 10 ? f->resize_panel_height : 600;
    Column *col = &ws->columns[f->resize_column];
    // The card is a miniature, so pointer movement is scaled up by panel height over card height.
    // With a panel 752 high at scale 1, 10 pixels on the card widen the column by 40. The column
    // does not go below 160.
    col->width = fmaxf(160, f->resize_column_width + dx * h / (strip_card_h * s));
    // Position and target are set together and the velocity is cleared, or the column would spring
    // after the pointer instead of sticking to it.
    col->width_spring.position = col->width_spring.target = col->width;
    col->width_spring.velocity = 0;
  }
  FinderCardSlot *slot = finder_card_slot(f, f->resize_session_id, f->resize_pane_id);
  if (slot) {
    slot->width = slot->width_spring.position = slot->width_spring.target = width;
    slot->width_spring.velocity = 0;
  }
}

// Sends the origin's card to its pane's rectangle while the finder closes.
static void finder_send_origin_home(FinderPaint *p) {
  FinderState *f = p->f;
  // Pane and session ids of 0 mean that there is no origin, and the cards then just fade with the
  // overlay.
  if (!f->origin_session_id || !f->origin_pane_id) return;
  FinderCardSlot *slot = 0;
  for (u32 i = 0; i < f->slot_count; i += 1) {
    if (f->slots[i].session_id == f->origin_session_id && f->slots[i].pane_id == f->origin_pane_id) slot = &f->slots[i];
  }
  if (!slot) return;
  Session *session = 0;
  Pane *pane = finder_pane_of(p->mgr, f->origin_session_id, f->origin_pane_id, &session);
  // The choice goes from the panel's current rectangle to the workspace's viewport and then to the
  // whole overlay. A width below about 40 counts as not laid out yet and falls through to the next
  // choice.
  RectF32 target = p->R;
  // A non-null pane implies a session with a workspace, because finder_pane_of found it there, so
  // session needs no test of its own here.
  Panel *panel = pane ? workspace_find_panel(session->workspace, pane->panel_id) : 0;
  if (panel && rect_w(panel->current_rect) > 40) target = panel->current_rect;
  else if (session && session->workspace) target = session->workspace->viewport;
  if (rect_w(target) < 40) target = p->R;
  // Only targets are set, and finder_animate does the moving. finder_strip_card leaves targets
  // alone while returning is set, otherwise it would pull the card back into its strip.
  slot->position.target_x = target.x0;
  slot->position.target_y = target.y0;
  slot->width_spring.target = rect_w(target);
  slot->height_spring.target = rect_h(target);
  slot->appear.target = 1;
}

// One session's strip while it is laid out: its cards (rows of the finder), their
// widths and the width of them all with their gaps.
struct FinderStripCards {
  // Indexes into f->rows, not ids, so they hold only until the rows change. widths runs parallel
  // to it, and total includes the gaps between cards but not the space opened for a dragged one.
  u32 cards[FINDER_ROWS_MAX];
  f32 widths[FINDER_ROWS_MAX];
  u32 n;
  f32 total;
};

// A strip dragged sideways follows the pointer; a card dragged near either end
// of the strip under it scrolls that strip. Returns the strip under a dragged
// card, or -1.
static s32 finder_strips_follow_drags(FinderPaint *p) {
  FinderState *f = p->f;
  f32 s = p->s;
  RectF32 area = f->card_area;
  if (f->strip_drag && !f->dragging && !f->resizing && f->strip_drag_index < FINDER_STRIPS_MAX) {
    FinderStrip *st = &f->strips[f->strip_drag_index];
    // The limits are those finder_strip_place stored on an earlier frame, since this runs before
    // the strips are placed. The offset is clamped again there against the new limits.
    st->offset = clampf(p->pointer.x - f->strip_grab_x + f->strip_grab_offset, st->offset_min, st->offset_max);
  }
  if (!f->dragging) return -1;
  s32 drop = finder_drop_strip(p);
  if (drop >= 0 && drop < (s32)FINDER_STRIPS_MAX) {
    FinderStrip *st = &f->strips[drop];
    f32 x = p->pointer.x;
    // The push grows from 0 at 130 inside the edge to 750 per second at the edge. It uses a fixed
    // step of 0.016 per draw, so at scale 1 the strip moves at most 12 per frame, and 6 when the
    // pointer is 65 from the edge.
    if (x < area.x0 + 130 * s) st->offset += 750 * s * clamp01((area.x0 + 130 * s - x) / (130 * s)) * 0.016f;
    else if (x > area.x1 - 130 * s) st->offset -= 750 * s * clamp01((x - (area.x1 - 130 * s)) / (130 * s)) * 0.016f;
    st->offset = clampf(st->offset, st->offset_min, st->offset_max);
  }
  return drop;
}

// The session's band: its name and a rule to the right edge.
static void finder_strip_band_draw(FinderPaint *p, Session *session, f32 top, b32 active) {
  RectF32 area = p->f->card_area;
  f32 s = p->s, t = p->t;
  const Theme *theme = p->theme;
  String8 name = session->name_len ? str8((const u8 *)session->name, session->name_len) : str8_lit("workspace");
  f32 size = floorf(11.5f * s), band_cy = top + strip_band * s / 2;
  put_text(p->font, size, area.x0 + 8 * s, baseline_at(p->font, size, band_cy), active ? with(theme->fg, t) : with(dimmed(theme), 0.75f * t),
           name);
  f32 line_x = area.x0 + 8 * s + width_of(p->font, size, name) + 14 * s;
  // The rule is left out when a long name already reaches the right edge.
  if (line_x < area.x1 - 8 * s) {
    draw_rect(Vec4F32{line_x, floorf(band_cy), area.x1 - 8 * s, floorf(band_cy) + 1}, with(theme->fg, (active ? 0.08f : 0.05f) * t), 0, 0, 1);
  }
}

// The session's cards in row order (a dragged card is left out) with their widths;
// a card being resized keeps the width the pointer gives it.
static void finder_strip_collect(FinderPaint *p, Session *session, FinderStripCards *sc) {
  FinderState *f = p->f;
  f32 s = p->s;
  sc->n = 0;
  sc->total = 0;
  for (u32 r = 0; r < f->row_count; r += 1) {
    // Leaving the dragged card out closes its old place, and finder_layout_strips opens a gap
    // where it would drop.
    if (f->rows[r].session_id != session->id || finder_is_dragged(f, &f->rows[r])) continue;
    sc->cards[sc->n++] = r;
  }
  for (u32 c = 0; c < sc->n; c += 1) {
    FinderRow *row = &f->rows[sc->cards[c]];
    f32 w = finder_card_width(session, row, strip_card_h * s, s);
    // The slot's width was just set by finder_column_resize and has different limits from the
    // column's, so taking it directly keeps the held edge under the pointer.
    if (f->resizing && row->session_id == f->resize_session_id && row->pane_id == f->resize_pane_id) {
      FinderCardSlot *slot = finder_card_slot(f, row->session_id, row->pane_id);
      if (slot && slot->width > 10) w = slot->width;
    }
    sc->widths[c] = w;
    sc->total += w + (c ? strip_gap * s : 0);
  }
}

// How far the strip may slide either way; on its first layout a strip wider
// than the area centres the session's focused pane.
static void finder_strip_place(FinderPaint *p, FinderStrip *st, Session *session, const FinderStripCards *sc, f32 mid) {
  // The strip starts at mid - total / 2 + offset, so offset 0 centres it. The limits are computed
  // again on each layout because the widths and the area can change.
  FinderState *f = p->f;
  f32 s = p->s;
  RectF32 area = f->card_area;
  f32 available = rect_w(area) - 40 * s;
  if (sc->total > available) {
    // At the lower limit the last card ends 80 inside the right edge; at the upper one the first
    // card starts 80 inside the left edge. With an area of 0..1000, scale 1 and a total of 1600,
    // the offset runs from -380 to 380.
    st->offset_min = area.x1 - 80 * s - mid - sc->total / 2;
    st->offset_max = area.x0 + 80 * s - mid + sc->total / 2;
  } else {
    // A strip that fits moves up to 140s either way, but never so far that
    // one of its ends leaves the area: the first or last card would be cut.
    f32 travel = fminf(140 * s, fmaxf(0, (rect_w(area) - sc->total) / 2));
    st->offset_min = -travel;
    st->offset_max = travel;
  }
  if (!st->placed) {
    st->placed = 1;
    st->offset = 0;
    Workspace *ws = session->workspace;
    // Without a focused pane the workspace's first pane is wanted. 0 stands for none, and the
    // strip then stays centred.
    u32 want = ws ? (ws->focused_pane_id ? ws->focused_pane_id : (ws->pane_count ? ws->panes[0].id : 0)) : 0;
    if (sc->total > available) {
      f32 x = 0;
      for (u32 c = 0; c < sc->n; c += 1) {
        if (f->rows[sc->cards[c]].pane_id == want) {
          // Cancels the distance from the strip's middle to the card's middle. With a total of
          // 1600 and a card of 200 starting at 400, the offset is 800 - 500 = 300. The clamp below
          // may keep a card near the end off centre.
          st->offset = sc->total / 2 - (x + sc->widths[c] / 2);
          break;
        }
        x += sc->widths[c] + strip_gap * s;
      }
    }
  }
  st->offset = clampf(st->offset, st->offset_min, st->offset_max);
}

// Where a dragged card would drop in this strip: the first card whose middle is
// right of the pointer, else the end.
static u32 finder_strip_drop_index(FinderPaint *p, Session *session, const FinderStripCards *sc, f32 start) {
  // Also records the drop place in the state. The index counts the strip's visible cards without
  // the dragged one.
  FinderState *f = p->f;
  u32 insert = sc->n;
  f32 x = start;
  for (u32 c = 0; c < sc->n; c += 1) {
    // With cards 200 wide from x = 100, a gap of 14 and the pointer at 250, the first middle, 200,
    // is passed and the second, 414, is not, so the card drops at index 1.
    if (x + sc->widths[c] / 2 > p->pointer.x) {
      insert = c;
      break;
    }
    x += sc->widths[c] + strip_gap * p->s;
  }
  f->drop_session_id = session->id;
  f->drop_index = insert;
  f->drop_valid = 1;
  return insert;
}

// One card: its slot's springs aim at (x, card_top) with width w; it is drawn
// where its springs are, with the resize edge when hovered or held.
static void finder_strip_card(FinderPaint *p, u32 index, f32 x, f32 card_top, f32 w) {
  FinderState *f = p->f;
  f32 s = p->s, t = p->t;
  RectF32 area = f->card_area;
  const Theme *theme = p->theme;
  FinderRow *row = &f->rows[index];
  FinderCardSlot *slot = finder_card_slot(f, row->session_id, row->pane_id);
  if (!slot) return;
  // Uses the scroll target for the same reason as the grid: the card's own spring supplies the
  // motion.
  f32 ty = card_top - f->scroll.target;
  b32 resized = f->resizing && row->session_id == f->resize_session_id && row->pane_id == f->resize_pane_id;
  // On first sight the position and size springs are set to their final values at rest, so nothing
  // slides or grows in; only the opacity starts from 0.
  if (!slot->placed) {
    slot->placed = 1;
    slot->position.position_x = slot->position.target_x = x;
    slot->position.position_y = slot->position.target_y = ty;
    slot->position.velocity_x = slot->position.velocity_y = 0;
    slot->width = slot->width_spring.position = slot->width_spring.target = w;
    slot->height = slot->height_spring.position = slot->height_spring.target = strip_card_h * s;
    slot->appear.position = slot->appear.target = 0;
  }
  // While the finder closes onto a pane the targets stay frozen, because the origin's card is
  // aimed by finder_send_origin_home.
  if (!f->returning) {
    slot->position.target_x = x;
    slot->position.target_y = ty;
    // The pointer owns the width of a card being resized; aiming its spring here would fight the
    // value set by finder_column_resize.
    if (!resized) {
      slot->width_spring.target = w;
      slot->height_spring.target = strip_card_h * s;
    }
    slot->appear.target = 1;
  }
  RectF32 card = {slot->position.position_x, slot->position.position_y, 0, 0};
  // A slot without a usable size yet, 10 or less, is drawn at its laid out size.
  card.x1 = card.x0 + (slot->width > 10 ? slot->width : w);
  card.y1 = card.y0 + (slot->height > 10 ? slot->height : strip_card_h * s);
  b32 origin = f->origin_session_id && row->session_id == f->origin_session_id && row->pane_id == f->origin_pane_id;
  // Cards wholly outside the area are not drawn (their previews cost the most).
  b32 shown = card.y1 > area.y0 && card.y0 < area.y1 && card.x1 > area.x0 && card.x0 < area.x1;
  // The origin's card is drawn wherever it is, since on its way home it crosses the edges of the
  // card area.
  if (!origin && !shown) return;
  // The origin's card leaves out t, so it stays solid while the overlay fades around it and hands
  // over to the real pane.
  f32 opacity = origin ? clamp01(slot->appear.position) : clamp01(slot->appear.position) * t;
  finder_draw_card(f, p->mgr, row, card, index == f->selected, theme, p->font, p->icon, s, opacity, p->pointer);
  // During a press or a drag the edge does not light up, so the resize handle does not flicker
  // under a moving card.
  b32 quiet = !f->dragging && !f->pressed;
  if (resized) {
    // The handle reaches from 8 inside the right edge to 6 outside it. That is less than the gap
    // of 14, so it ends before the next card begins.
    draw_rect(Vec4F32{card.x1 - 2.5f * s, card.y0 + 2 * s, card.x1 + 1.5f * s, card.y1 - 2 * s}, theme->border_active, 1.5f * s, 0, 1);
  } else if (quiet && p->pointer.x >= card.x1 - 8 * s && p->pointer.x < card.x1 + 6 * s && p->pointer.y >= card.y0 &&
             p->pointer.y < card.y1) {
    f->resize_hovered = 1;
    draw_rect(Vec4F32{card.x1 - 2.5f * s, card.y0 + 4 * s, card.x1 + 1.5f * s, card.y1 - 4 * s}, with(theme->border_active, 0.9f * t),
              1.5f * s, 0, 1);
  }
}

// The dragged card follows the pointer over everything, its springs aimed at the gap.
static void finder_strips_draw_dragged(FinderPaint *p, f32 placeholder) {
  // The slot's position is pinned to the pointer with no velocity while its target is the gap.
  // When the drag ends, the card springs from the pointer into its place. finder_strip_card does
  // not run for this card, so its springs are set here.
  FinderState *f = p->f;
  FinderCardSlot *slot = finder_card_slot(f, f->drag_session_id, f->drag_pane_id);
  if (slot) {
    slot->position.position_x = p->pointer.x - f->grab_offset.x;
    slot->position.position_y = p->pointer.y - f->grab_offset.y;
    slot->position.target_x = f->drop_gap.x;
    slot->position.target_y = f->drop_gap.y;
    slot->position.velocity_x = slot->position.velocity_y = 0;
  }
  finder_draw_dragged(p, placeholder, strip_card_h * p->s);
}

// The strips view: a band and a row of cards per session, each row sliding on
// its own; returns the height of the content.
static f32 finder_layout_strips(FinderPaint *p) {
  FinderState *f = p->f;
  SessionManager *mgr = p->mgr;
  f32 s = p->s, t = p->t;
  RectF32 area = f->card_area, R = p->R;
  f->card_height = strip_card_h * s;
  f->card_width = strip_default_w * s;
  f->row_pitch = strip_pitch * s;
  f->resize_hovered = 0;
  // Has to come before the strips are collected, so that the new width is used in this same frame.
  if (f->resizing) finder_column_resize(p);
  f32 placeholder = 0;
  if (f->dragging) {
    FinderCardSlot *slot = finder_card_slot(f, f->drag_session_id, f->drag_pane_id);
    // The gap is as wide as the dragged card: its slot's width if usable, else the size recorded
    // at the press, else the default.
    placeholder = slot && slot->width > 10 ? slot->width : f->press_card_size.x > 10 ? f->press_card_size.x : strip_default_w * s;
  }
  // The clip runs from the whole overlay at t = 0 to the card area at t = 1, so a card can grow
  // past the card area as the finder closes. With an area 30 inside the overlay, half open clips
  // at 15.
  Vec4F32 clip = {R.x0 + (area.x0 - R.x0) * t, R.y0 + (area.y0 - R.y0) * t, R.x1 + (area.x1 - R.x1) * t, R.y1 + (area.y1 - R.y1) * t};
  push_clip_within(clip);
  if (f->returning) finder_send_origin_home(p);
  s32 drop = finder_strips_follow_drags(p);
  f32 running = area.y0 + 10 * s;
  f32 mid = floorf((area.x0 + area.x1) / 2);
  FinderStripCards sc;
  for (u32 si = 0; si < mgr->count; si += 1) {
    Session *session = &mgr->sessions[si];
    if (!session->live && !session->workspace) continue;
    finder_strip_collect(p, session, &sc);
    // While a query is typed, sessions without a match disappear. Without one, an empty session
    // keeps its band and its space.
    if (sc.n == 0 && f->query_length != 0) continue;
    f32 top = running - f->scroll.position;
    if (si < FINDER_STRIPS_MAX) f->strips[si].rect = RectF32{area.x0, top, area.x1, top + strip_pitch * s};
    // The band has no spring of its own, so it is placed with the animated scroll position, while
    // the cards under it follow the scroll target.
    if (top + strip_band * s > area.y0 && top < area.y1) finder_strip_band_draw(p, session, top, si == mgr->active);
    if (si < FINDER_STRIPS_MAX) finder_strip_place(p, &f->strips[si], session, &sc, mid);
    // Sessions past FINDER_STRIPS_MAX have no stored offset. They are shown centred and cannot be
    // slid.
    f32 offset = si < FINDER_STRIPS_MAX ? f->strips[si].offset : 0;
    f32 start = floorf(mid - sc.total / 2 + offset);
    f32 card_top = running + strip_band * s + 6 * s;   // content coordinates
    // (u32)-1 matches no card index, so no gap opens in strips that are not under the dragged
    // card.
    u32 insert = (s32)si == drop ? finder_strip_drop_index(p, session, &sc, start) : (u32)-1;
    f32 x = start;
    // Runs one step past the last card so that the gap can also open at the end of the strip, or
    // in an empty one.
    for (u32 c = 0; c <= sc.n; c += 1) {
      if (c == insert) {
        f->drop_gap = Vec2F32{x, card_top - f->scroll.target};
        x += placeholder + strip_gap * s;
      }
      if (c == sc.n) break;
      finder_strip_card(p, sc.cards[c], x, card_top, sc.widths[c]);
      x += sc.widths[c] + strip_gap * s;
    }
    running += strip_pitch * s;
  }
  // Sessions times the pitch, less 16 at the bottom: 3 strips give 3 * 238 - 16 = 698 at scale 1.
  // An empty list gives 0.
  f32 content = fmaxf(0, running - (area.y0 + 10 * s) - 16 * s);
  f->max_scroll = fmaxf(0, content - rect_h(area));
  // The height is known only after the loop, so a scroll target clamped here takes effect on the
  // cards in the next frame.
  f->scroll.target = clampf(f->scroll.target, 0, f->max_scroll);
  draw_pop_clip();
  if (f->dragging) finder_strips_draw_dragged(p, placeholder);
  return content;
}

//- Header, query and suggestions

static u32 finder_tag_glyph(String8 token) {
  if (str8_matches(token, str8_lit("@working"), 0)) return FinderGlyph_Working;
  if (str8_matches(token, str8_lit("@blocked"), 0)) return FinderGlyph_Blocked;
  if (str8_matches(token, str8_lit("@stopped"), 0)) return FinderGlyph_Stopped;
  if (str8_matches(token, str8_lit("@idle"), 0)) return FinderGlyph_Idle;
  if (str8_matches(token, str8_lit("@ai"), 0)) return FinderGlyph_Ai;
  return FinderGlyph_Tag;
}

static void finder_draw_caret(FinderPaint *p, f32 x, f32 line_top, f32 line_bottom) {
  // Comes before the blink test, so the caret is noted in its hidden half second too.
  if (p->t > 0.01f) textedit_note_caret();
  // The caret shows during the first half of each second of p->time.
  if (p->time - floorf(p->time) >= 0.5f) return;
  draw_rect(Vec4F32{x, line_top, x + 1.5f * p->s, line_bottom}, with(p->theme->cursor, p->t), 0, 0, 1);
}

static void finder_draw_view_toggle(FinderPaint *p, f32 line_cy) {
  FinderState *f = p->f;
  f32 s = p->s, t = p->t;
  const Theme *theme = p->theme;
  // The group is 56 wide: two buttons of 26 and a margin of 2 on either side. finder_draw passes
  // the same left edge to finder_draw_query as the limit for the tag chip.
  RectF32 group = {p->R.x1 - 48 * s - 56 * s, line_cy - 14 * s, p->R.x1 - 48 * s, line_cy + 14 * s};
  draw_rect(v4(group), with(theme->bg_dark, 0.7f * t), 5 * s, 0, 1);
  draw_rect(v4(group), with(theme->fg, 0.08f * t), 5 * s, 1, 1);
  static const u32 icons[2] = {FinderGlyph_Desktop, FinderGlyph_Grid};
  for (u32 i = 0; i < 2; i += 1) {
    f32 x0 = group.x0 + 2 * s + (f32)i * 26 * s;
    RectF32 b = {x0, group.y0 + 2 * s, x0 + 26 * s, group.y0 + 2 * s + 24 * s};
    // The button's index is the value of f->view it stands for: 0 for the strips, 1 for the grid.
    f->view_buttons[i] = b;
    b32 current = f->view == i, hover = inside(b, p->pointer);
    if (current) {
      draw_rect(v4(b), with(theme->fg, 0.12f * t), 3.5f * s, 0, 1);
      draw_rect(v4(b), with(theme->fg, 0.14f * t), 3.5f * s, 1, 1);
    } else if (hover) {
      draw_rect(v4(b), with(theme->fg, 0.04f * t), 3.5f * s, 0, 1);
    }
    put_glyph_centred(p->icon, 12 * s, b, current || hover ? with(theme->fg, t) : with(dimmed(theme), 0.85f * t), icons[i]);
  }
}

// Draws one of three things: the rename field, a tag chip followed by the rest of the query, or
// the plain query field. In the tag case the text and caret are drawn by hand, because the tag
// itself is shown as a chip and not as text.
static void finder_draw_query(FinderPaint *p, f32 x_q, f32 baseline, f32 line_top, f32 line_bottom, f32 toggle_left) {
  FinderState *f = p->f;
  f32 s = p->s, t = p->t;
  const Theme *theme = p->theme;
  f32 size = floorf(22 * s), line_cy = (line_top + line_bottom) / 2;
  TextFieldColors colors = {theme->selection, with(theme->fg, t), theme->cursor};
  ChromeText *text = chrome_text();
  if (f->renaming) {
    TextField field = finder_rename_field(f);
    // draw_field is optional in the text interface. Without it the text is drawn plainly, with no
    // caret or selection.
    if (text->draw_field) text->draw_field(&field, p->font, size, Vec2F32{x_q, baseline}, &colors, t, p->time);
    else put_text(p->font, size, x_q, baseline, with(theme->fg, t), str8(f->rename, f->rename_length));
    return;
  }
  if (f->has_tag) {
    FinderQuery q = finder_parse_query(str8(f->query, f->query_length));
    char g[8];
    String8 icon = chrome_glyph_text(FinderGlyph_Tag, g);
    f32 token_size = floorf(12 * s);
    f32 w = 9 * s + width_of(p->icon, 11 * s, icon) + 6 * s + width_of(p->font, token_size, f->tag.token) + 6 * s + 16 * s + 6 * s;
    // The chip stops 16 short of the view toggle, but keeps at least 48 so that its remove button
    // of 20 still fits.
    f32 chip_w = fminf(w, fmaxf(48 * s, toggle_left - 16 * s - x_q));
    RectF32 chip = {x_q, line_cy - 12 * s, x_q + chip_w, line_cy + 12 * s};
    f->tag_chip = chip;
    Vec4F32 c = f->tag.color;
    draw_rect(v4(chip), Vec4F32{c.x, c.y, c.z, 0.22f * t}, 5 * s, 0, 1);
    draw_rect(v4(chip), Vec4F32{c.x, c.y, c.z, 0.8f * t}, 5 * s, 1.2f * s, 1);
    f32 icon_w = put_glyph(p->icon, 11 * s, chip.x0 + 8 * s, line_cy, c, FinderGlyph_Tag);
    put_text(p->font, token_size, chip.x0 + 8 * s + icon_w + 6 * s, baseline_at(p->font, token_size, line_cy), with(theme->fg, t), f->tag.token);
    RectF32 remove = {chip.x1 - 20 * s, chip.y0, chip.x1, chip.y1};
    f->tag_remove = remove;
    put_glyph_centred(p->icon, 9 * s, remove, inside(remove, p->pointer) ? Vec4F32{1, 0.35f, 0.35f, t} : with(dimmed(theme), 0.75f * t),
                      FinderGlyph_Close);
    f32 x = chip.x1 + 10 * s;
    if (q.rest.size) {
      put_text(p->font, size, x, baseline, with(theme->fg, t), q.rest);
      u32 cursor = f->query_edit.cursor;
      // The cursor counts from the start of the whole query, the drawn text from rest_offset. With
      // the cursor at 9 and the rest starting at 6, the caret stands after 3 bytes; a cursor
      // inside the tag is shown at the start of the rest.
      u64 within = cursor > q.rest_offset ? cursor - q.rest_offset : 0;
      finder_draw_caret(p, x + width_of(p->font, size, str8_prefix(q.rest, within)), line_top, line_bottom);
    } else {
      finder_draw_caret(p, x, line_top, line_bottom);
      f32 ps = floorf(13 * s);
      put_text(p->font, ps, x + 6 * s, baseline_at(p->font, ps, line_cy), with(dimmed(theme), 0.65f * t), str8_lit("type to filter within tag..."));
    }
    return;
  }
  // Clears the rectangles left from an earlier tag, so that a click there no longer hits a chip
  // that is not drawn.
  f->tag_chip = f->tag_remove = RectF32{};
  TextField field = finder_query_field(f);
  if (text->draw_field) text->draw_field(&field, p->font, size, Vec2F32{x_q, baseline}, &colors, t, p->time);
  else put_text(p->font, size, x_q, baseline, with(theme->fg, t), str8(f->query, f->query_length));
  if (f->query_length == 0) {
    f32 ps = floorf(13 * s);
    put_text(p->font, ps, x_q + 8 * s, baseline_at(p->font, ps, line_cy), with(dimmed(theme), 0.6f * t), str8_lit("Type @ for tags..."));
  }
}

static void finder_draw_suggestions(FinderPaint *p, f32 x_q, f32 line_bottom) {
  FinderState *f = p->f;
  if (!f->suggestions_shown || f->suggestion_count == 0 || f->renaming) return;
  f32 s = p->s, t = p->t;
  const Theme *theme = p->theme;
  // Rows of 28 plus 8 for the padding above and below: 5 suggestions make a list 148 high at scale
  // 1. The list and row rectangles are stored as they are drawn.
  RectF32 list = {x_q, line_bottom + 8 * s, x_q + 340 * s, line_bottom + 8 * s + 8 * s + 28 * s * (f32)f->suggestion_count};
  f->suggestion_list = list;
  draw_rect(Vec4F32{list.x0 - 3 * s, list.y0 - 2 * s, list.x1 + 3 * s, list.y1 + 4 * s}, Vec4F32{0, 0, 0, 0.55f * t}, 6 * s, 0, 4 * s);
  draw_rect(v4(list), with(theme->bg, 0.98f * t), 6 * s, 0, 1);
  draw_rect(v4(list), with(soft_border(theme), 0.9f * t), 6 * s, 1 * s, 1);
  for (u32 i = 0; i < f->suggestion_count; i += 1) {
    FinderSuggestion *sg = &f->suggestions[i];
    RectF32 r = {list.x0 + 4 * s, list.y0 + 4 * s + 28 * s * (f32)i, list.x1 - 4 * s, list.y0 + 4 * s + 28 * s * (f32)(i + 1)};
    sg->rect = r;
    // The keyboard selection and the hovered row are lit independently, so two rows can be lit at
    // once, each with its own hint.
    b32 lit = (s32)i == f->suggestion_selected || inside(r, p->pointer);
    if (lit) draw_rect(v4(r), with(mix(theme->bg_light, 0.84f, theme->border_active, 0.16f), 0.95f * t), 4 * s, 0, 1);
    f32 cy = (r.y0 + r.y1) / 2;
    f32 icon_w = put_glyph(p->icon, 11 * s, r.x0 + 8 * s, cy, sg->tag.color, finder_tag_glyph(sg->tag.token));
    f32 token_size = floorf(12 * s), x = r.x0 + 8 * s + icon_w + 6 * s;
    put_text(p->font, token_size, x, baseline_at(p->font, token_size, cy), lit ? with(theme->fg, t) : with(sg->tag.color, t), sg->tag.token);
    x += width_of(p->font, token_size, sg->tag.token) + 8 * s;
    f32 ds = floorf(10.5f * s), hs = floorf(10 * s);
    String8 hint = str8_lit("Tab \xE2\x86\xB9");
    f32 hint_x = r.x1 - 8 * s - width_of(p->font, hs, hint);
    // The description stops short of the row's end (and of the hint) when the font runs wide.
    push_clip_within(Vec4F32{x, r.y0, (lit ? hint_x - 6 * s : r.x1 - 8 * s), r.y1});
    put_text(p->font, ds, x, baseline_at(p->font, ds, cy), with(dimmed(theme), 0.9f * t), sg->tag.description);
    draw_pop_clip();
    if (lit) put_text(p->font, hs, hint_x, baseline_at(p->font, hs, cy), with(theme->border_active, 0.95f * t), hint);
  }
}

void finder_draw(FinderState *f, SessionManager *mgr, RectF32 R, const Theme *theme, FontTag font, FontTag icon_font, f32 s, f32 time,
                 Vec2F32 pointer) {
  f32 t = clamp01(f->open_spring.position);
  // Cleared before the early return, so a drop place from an earlier frame does not outlive it.
  // Only a strip laid out under the dragged card sets it again.
  f->drop_valid = 0;
  if (t <= 0.005f || !mgr) return;
  if (f->pressed && !f->dragging) {
    f32 dx = pointer.x - f->press_at.x, dy = pointer.y - f->press_at.y;
    // Compares squared distances to avoid a root: the press becomes a drag beyond 5 times the
    // scale. At scale 1 a move of (3, 4) is exactly 25 and still counts as a click.
    if (dx * dx + dy * dy > 25 * s * s) {
      f->dragging = 1;
      f->drag_session_id = f->press_session_id;
      f->drag_pane_id = f->press_pane_id;
    }
  }
  FinderPaint p = {f, mgr, theme, font, icon_font, s, t, time, pointer, R};
  // The open finder hides the workspace, so only the window's background lies
  // behind it: a plain one looks the same blurred, and a full-window blur is
  // costly on a software renderer.
  if (!f->backdrop_plain) draw_blur(v4(R), 14 * t, 0);
  draw_rect(v4(R), with(theme->bg, 0.62f * t), 0, 0, 1);

  f32 title_size = floorf(22 * s), icon_size = floorf(18 * s);
  f32 baseline = R.y0 + 46 * s;
  ChromeFontMetrics tm = metrics_of(font, title_size);
  f32 line_top = baseline - tm.ascent, line_bottom = baseline + tm.descent, line_cy = (line_top + line_bottom) / 2;
  char g[8];
  String8 header_icon = chrome_glyph_text(f->renaming ? FinderGlyph_Pencil : FinderGlyph_Search, g);
  String8 title = f->renaming ? str8_lit("Rename tab") : str8_lit("Find terminal");
  f32 icon_x = R.x0 + 48 * s;
  f32 title_x = icon_x + width_of(icon_font, icon_size, header_icon) + 10 * s;
  // The field starts after the title, so it shifts when the title changes between finding and
  // renaming.
  f32 x_q = title_x + width_of(font, title_size, title) + 14 * s;

  // Has to be set before either layout runs, as both place and clip their cards by it.
  f->card_area = RectF32{R.x0 + 30 * s, R.y0 + 72 * s, R.x1 - 30 * s, R.y1 - 38 * s};
  f32 content = f->view == 1 ? finder_layout_grid(&p) : finder_layout_strips(&p);

  // Painted after the cards, so those scrolled up pass under the header.
  draw_rect(Vec4F32{R.x0, R.y0, R.x1, f->card_area.y0}, with(theme->bg, 0.98f * t), 0, 0, 1);
  put_text(icon_font, icon_size, icon_x, baseline_at(icon_font, icon_size, line_cy), with(theme->fg, t), header_icon);
  put_text(font, title_size, title_x, baseline, with(theme->fg, t), title);
  finder_draw_view_toggle(&p, line_cy);
  finder_draw_query(&p, x_q, baseline, line_top, line_bottom, R.x1 - 48 * s - 56 * s);

  RectF32 area = f->card_area;
  if (f->max_scroll > 0) {
    f32 A = rect_h(area), C = content;
    // The thumb is to the bar as the visible height is to the content. With 600 visible of 1200 it
    // is 300 high, and half scrolled it starts 150 down. It keeps at least 24 so that it can be
    // seen on long lists, and max_scroll > 0 guards the division below.
    f32 bar_h = fmaxf(24 * s, A * A / fmaxf(A, C));
    f32 top = area.y0 + (f->scroll.position / f->max_scroll) * (A - bar_h);
    draw_rect(Vec4F32{R.x1 - 14 * s, top, R.x1 - 10 * s, top + bar_h}, with(dimmed(theme), 0.65f * t), 2 * s, 0, 1);
  }
  if (f->row_count == 0) {
    f32 es = floorf(16 * s);
    String8 empty = str8_lit("No matching terminals");
    put_text(font, es, floorf((R.x0 + R.x1 - width_of(font, es, empty)) / 2), area.y0 + 70 * s, with(dimmed(theme), t), empty);
  }
  // Comes last because the list hangs below the header and has to lie over the cards.
  finder_draw_suggestions(&p, x_q, line_bottom);
}

//- Keeping the selection in view

void finder_scroll_to_selected(FinderState *f, SessionManager *mgr) {
  // Also covers an empty list, where no selection index is valid.
  if (f->selected >= f->row_count) return;
  FinderRow *row = &f->rows[f->selected];
  FinderCardSlot *slot = 0;
  for (u32 i = 0; i < f->slot_count; i += 1) {
    if (f->slots[i].session_id == row->session_id && f->slots[i].pane_id == row->pane_id) slot = &f->slots[i];
  }
  if (!slot) return;
  RectF32 area = f->card_area;
  // Undoes the scroll contained in the card's target to get its place in the content, still offset
  // by area.y0. This relies on the target having been laid out with the current scroll.target.
  f32 y = slot->position.target_y + f->scroll.target;
  if (f->view == 1) {
    f32 c = y - area.y0, A = rect_h(area);
    // The grid scrolls just far enough to show the card with a margin of 12. With 600 visible, no
    // scroll and a card of 220 at 472, the bottom at 692 passes 588, so the target becomes 104.
    if (c < f->scroll.target + 12) f->scroll.target = fmaxf(0, c - 12);
    else if (c + f->card_height > f->scroll.target + A - 12) f->scroll.target = c + f->card_height - A + 12;
    f->scroll.target = clampf(f->scroll.target, 0, f->max_scroll);
    return;
  }
  // The strips view centres the card vertically instead. With an area from 100 to 700, y = 600 and
  // a height of 188, the target is 600 + 94 - 400 = 294, then clamped.
  f->scroll.target = clampf(y + f->card_height / 2 - (area.y0 + area.y1) / 2, 0, f->max_scroll);
  u32 j = (u32)-1;
  for (u32 i = 0; mgr && i < mgr->count; i += 1) {
    if (mgr->sessions[i].id == row->session_id) j = i;
  }
  // Covers both a session that was not found, where j is still the largest u32, and one beyond the
  // strips that store an offset.
  if (j >= FINDER_STRIPS_MAX) return;
  FinderStrip *st = &f->strips[j];
  f32 x = slot->position.target_x, w = slot->width > 10 ? slot->width : f->card_width;
  f32 d = 0;
  // d is how far the strip has to slide to bring the card 70 inside the edge it passes. The left
  // edge is tested first, so a card too wide for both margins shows its start.
  if (x < area.x0 + 70) d = area.x0 + 70 - x;
  else if (x + w > area.x1 - 70) d = area.x1 - 70 - (x + w);
  // Shifts of half a pixel or less are ignored, and the strip's limits win over the margin.
  if (fabsf(d) > 0.5f) st->offset = clampf(st->offset + d, st->offset_min, st->offset_max);
}
