/*
 * Keeps a snapshot of the sessions as rows, lets keys, typed text, wheel and clicks move one
 * selected index over it, and paints the rows as cards on a turning drum. Rows hold session ids,
 * so an action looks its session up again and rebuilds the rows when it has gone. Input only
 * changes state and selection; picker_animate then steps the springs that drawing reads. Drawing
 * and clicking share one geometry, so hits follow the moving cards. Sessions are created, switched
 * and closed through overlay_host callbacks, which may be unset, while a rename writes to the
 * session directly.
 */
#include "overlays/session_picker.h"
#include "overlays/overlay_host.h"
#include "overlays/settings_widgets.h"
#include <math.h>
#include <stdio.h>

// Wipes the whole record, so it must run before anything is stored in it. The nonzero stiffness it
// leaves behind is how picker_open and picker_animate tell that the record has been set up.
void picker_init(SessionPickerState *p) {
  memset(p, 0, sizeof(*p));
  p->fade = Spring{0, 0, 0, 420, 28};
  p->scale = Spring{1.22f, 1.22f, 0, 380, 26};
  p->carousel = Spring{0, 0, 0, 450, 26};
  p->pulse = Spring{1, 1, 0, 320, 24};
}

// The field points into the picker's own buffer, length and edit state, so edits land in the
// record and the field can be made afresh for each call.
static TextField picker_filter_field(SessionPickerState *p) {
  return TextField{p->filter, sizeof(p->filter), &p->filter_length, &p->filter_edit};
}
static TextField picker_rename_field(SessionPickerState *p) {
  return TextField{p->rename, sizeof(p->rename), &p->rename_length, &p->rename_edit};
}

// Cut to at most `max` bytes without splitting a UTF-8 sequence.
static u64 picker_cut(const u8 *text, u64 size, u64 max) {
  if (size <= max) return size;
  // Reading text[max] is within bounds because size is larger here. If a two-byte character sits
  // at 190 and 191 and max is 191, the byte at 191 is a continuation, so the cut moves back to 190
  // and drops the whole character.
  u64 n = max;
  while (n > 0 && (text[n] & 0xC0) == 0x80) n -= 1;
  return n;
}

void picker_build_rows(SessionPickerState *p, SessionManager *mgr) {
  String8 filter = str8(p->filter, p->filter_length);
  p->row_count = 0;
  // Stopping at 32 sessions keeps the last of the 33 slots free for the create row.
  for (u32 i = 0; i < mgr->count && p->row_count < 32; i += 1) {
    Session *session = &mgr->sessions[i];
    SessionPickerRow *row = &p->rows[p->row_count++];
    memset(row, 0, sizeof(*row));
    row->kind = 0;
    row->session_id = session->id;
    // One byte is held back and the row was zeroed above, so the title stays terminated and can be
    // read as a C string later.
    u64 n = picker_cut((const u8 *)session->name, session->name_len, sizeof(row->title) - 1);
    memcpy(row->title, session->name, n);
    // The subtitle is built in scratch memory and must be copied into the row before the scope
    // ends.
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 sub = session_subtitle(scope.arena, session);
    u64 m = picker_cut(sub.str, sub.size, sizeof(row->subtitle) - 1);
    if (m) memcpy(row->subtitle, sub.str, m);
    arena_scope_end(scope);
    row->colour = session->colour;
    if (filter.size) {
      row->match = fuzzy_score_best(filter, str8_cstring(row->title), str8_cstring(row->subtitle));
    } else {
      // Without a filter every row counts as matched, and the scores do not move the selection.
      row->match.matched = 1;
      row->match.score = i == mgr->active ? 100 : 0;
    }
  }
  if (filter.size && p->row_count < 34) {
    SessionPickerRow *row = &p->rows[p->row_count++];
    memset(row, 0, sizeof(*row));
    row->kind = 1;
    snprintf(row->title, sizeof(row->title), "+ Create Session: '%.*s'", (int)filter.size, (const char *)filter.str);
    snprintf(row->subtitle, sizeof(row->subtitle), "Create and switch to a new isolated multi-workspace environment");
    row->colour = Vec4F32{0.35f, 0.85f, 0.55f, 1.0f};
  }
  if (filter.size) {
    // The highest positive score wins, and the strict comparison leaves a tie with the earlier
    // row. With scores 40, 75, 75 row 1 is selected. When nothing scores, the selection falls to
    // the last row, which is the create row whenever there is a filter.
    s32 best = -1;
    for (u32 i = 0; i < p->row_count; i += 1) {
      SessionPickerRow *row = &p->rows[i];
      if (row->kind == 0 && row->match.matched && row->match.score > 0 && (best < 0 || row->match.score > p->rows[best].match.score)) best = (s32)i;
    }
    p->selected = best >= 0 ? (u32)best : p->row_count - 1;
  } else if (p->row_count && p->selected >= p->row_count) {
    p->selected = p->row_count - 1;
  }
}

void picker_open(SessionPickerState *p, SessionManager *mgr) {
  if (p->fade.stiffness == 0) picker_init(p);
  p->open = 1;
  p->renaming = 0;
  p->filter_length = p->rename_length = 0;
  p->filter[0] = p->rename[0] = 0;
  memset(&p->filter_edit, 0, sizeof(p->filter_edit));
  memset(&p->rename_edit, 0, sizeof(p->rename_edit));
  p->wheel_remainder = 0;
  p->limit_reached = 0;
  // Set before the rows are built, because with an empty filter the build only pulls the selection
  // back into range.
  p->selected = mgr->active;
  picker_build_rows(p, mgr);
  // Position and target are set together so the drum opens already turned to the selected card
  // instead of spinning there. Row 3 gives 1.08 radians.
  p->carousel.position = p->carousel.target = (f32)p->selected * 0.36f;
}

// Only the targets change here. Input is refused at once, but picker_animate still has to run the
// fade down before picker_is_visible turns false.
void picker_close(SessionPickerState *p) {
  p->open = 0;
  p->renaming = 0;
  p->fade.target = 0;
  p->scale.target = 1.15f;
}

b32 picker_is_visible(SessionPickerState *p) { return p->open || p->fade.position > 0.005f; }

void picker_animate(SessionPickerState *p, f32 dt) {
  if (p->fade.stiffness == 0) picker_init(p);
  p->fade.target = p->open ? 1.0f : 0.0f;
  p->scale.target = p->open ? 1.0f : 1.15f;
  spring_step(&p->fade, dt);
  spring_step(&p->scale, dt);
  if (p->pulse_selected != p->selected) {
    p->pulse_selected = p->selected;
    p->pulse.position = 0.65f;
    p->pulse.target = 1;
    p->pulse.velocity = 2.2f;
  }
  spring_step(&p->pulse, dt);
  // The drum holds still during a rename, so the card being edited does not move under the text
  // field.
  if (!p->renaming) {
    p->carousel.target = (f32)p->selected * 0.36f;
    spring_step(&p->carousel, dt);
  }
}

b32 picker_is_animating(SessionPickerState *p) {
  return !spring_is_settled(&p->fade, 0.002f) || !spring_is_settled(&p->scale, 0.002f) || !spring_is_settled(&p->carousel, 0.002f) ||
         !spring_is_settled(&p->pulse, 0.002f);
}

// The index of the session a row shows; -1 for the create row and for a
// session that has closed since the rows were built.
static s32 picker_row_session(SessionManager *mgr, const SessionPickerRow *row) {
  // Looked up by id because closing a session can shift the indexes of the others.
  if (row->kind != 0) return -1;
  for (u32 i = 0; i < mgr->count; i += 1) {
    if (mgr->sessions[i].id == row->session_id) return (s32)i;
  }
  return -1;
}

// The session of the selected row, or null (create row, or the session is gone).
static Session *picker_selected_session(SessionPickerState *p, SessionManager *mgr, u32 *index) {
  if (p->selected >= p->row_count) return 0;
  s32 i = picker_row_session(mgr, &p->rows[p->selected]);
  if (i < 0) return 0;
  if (index) *index = (u32)i;
  return &mgr->sessions[i];
}

// A slide direction already held by the manager wins. Otherwise a session before the active one
// slides with -1 and any other with 1.
static f32 picker_direction(SessionManager *mgr, u32 index) {
  if (fabsf(mgr->slide_dir) >= 0.01f) return mgr->slide_dir;
  return index < mgr->active ? -1.0f : 1.0f;
}

static b32 picker_create(SessionPickerState *p, SessionManager *mgr) {
  String8 name = p->filter_length ? str8(p->filter, p->filter_length) : str8_lit("New Workspace");
  u32 before = mgr->count;
  b32 made = overlay_host.session_create ? overlay_host.session_create(name) : 0;
  // Success needs both a true result and a larger count, because the switch below takes the last
  // index to be the new session. Any failure, a missing callback included, raises the limit
  // message.
  if (!made || mgr->count == before) {
    p->limit_reached = 1;
    return 0;
  }
  if (overlay_host.session_switch) overlay_host.session_switch(mgr->count - 1, picker_direction(mgr, mgr->count - 1));
  return 1;
}

// Closes the picker only after a switch or a successful create. The index passed on is looked up
// at this moment, not remembered from when the rows were built.
static void picker_activate(SessionPickerState *p, SessionManager *mgr) {
  if (p->selected >= p->row_count) return;
  SessionPickerRow *row = &p->rows[p->selected];
  if (row->kind == 1) {
    // At the limit the picker stays open and says so.
    if (!picker_create(p, mgr)) return;
  } else {
    u32 index = 0;
    if (!picker_selected_session(p, mgr, &index)) {
      // Its session closed while the picker was open: show what is left.
      picker_build_rows(p, mgr);
      return;
    }
    if (overlay_host.session_switch) overlay_host.session_switch(index, picker_direction(mgr, index));
  }
  picker_close(p);
}

static void picker_step(SessionPickerState *p, s32 direction) {
  if (!p->row_count) return;
  // Both ends wrap: with 5 rows, down from 4 gives 0 and up from 0 gives 4. Up tests for zero
  // first because the index is unsigned.
  if (direction > 0) p->selected = (p->selected + 1) % p->row_count;
  else p->selected = p->selected == 0 ? p->row_count - 1 : p->selected - 1;
}

// While open, every key returns 1, even one that changes nothing, so the caller can tell that the
// picker took it. Renaming is handled first and keeps list shortcuts such as Ctrl+D from acting
// during an edit.
b32 picker_key(SessionPickerState *p, SessionManager *mgr, u32 key, b32 ctrl, b32 shift, b32 alt) {
  if (!p->open) return 0;
  if (p->renaming) {
    if (key == Key_Esc) {
      p->renaming = 0;
      return 1;
    }
    if (key == Key_Enter) {
      // Enter on an empty name saves nothing and just ends the rename.
      if (p->selected < p->row_count && p->rows[p->selected].kind == 0 && p->rename_length) {
        // The session the row shows, never whichever took its place in the list.
        Session *session = picker_selected_session(p, mgr, 0);
        if (session) {
          session_name_set(session, str8(p->rename, p->rename_length));
          if (overlay_host.session_save_now) overlay_host.session_save_now();
        }
        // Rebuilding shows the new title, or drops the row if its session has gone. With a filter
        // set, it may also select another row.
        picker_build_rows(p, mgr);
      }
      p->renaming = 0;
      return 1;
    }
    textedit_key(picker_rename_field(p), (KeyCode)key, ctrl, shift, alt);
    return 1;
  }
  SessionPickerRow *row = p->selected < p->row_count ? &p->rows[p->selected] : 0;
  // The Ctrl letters act with Ctrl alone: Ctrl+Shift+D is Split Right's chord and
  // Ctrl+Alt is AltGr; such presses go to the filter, which ignores them.
  b32 ctrl_only = wm_modifier_bits(ctrl, shift, alt) == WmModifier_Ctrl;
  if (key == Key_Esc) {
    picker_close(p);
  } else if (key == Key_F2 || (ctrl_only && key == Key_R)) {
    Session *session = picker_selected_session(p, mgr, 0);
    if (session) {
      u64 n = picker_cut((const u8 *)session->name, session->name_len, PICKER_RENAME_CAPACITY - 1);
      memcpy(p->rename, session->name, n);
      p->rename[n] = 0;
      p->rename_length = (u32)n;
      memset(&p->rename_edit, 0, sizeof(p->rename_edit));
      // Cursor and mark together at the end mean the old name is ready to be extended, with
      // nothing selected.
      p->rename_edit.cursor = p->rename_edit.mark = (u32)n;
      p->renaming = 1;
    } else if (row && row->kind == 0) {
      picker_build_rows(p, mgr);   // its session closed: show what is left
    }
  } else if (key == Key_Up || (ctrl_only && (key == Key_P || key == Key_K))) {
    picker_step(p, -1);
  } else if (key == Key_Down || (ctrl_only && (key == Key_J || key == Key_N))) {
    picker_step(p, 1);
  } else if (ctrl_only && key == Key_D) {
    // The index is resolved just before the close and is stale after it, so the rows are rebuilt
    // straight away. On the create row nothing happens.
    u32 index = 0;
    if (picker_selected_session(p, mgr, &index) && overlay_host.session_close) overlay_host.session_close(index);
    if (row && row->kind == 0) picker_build_rows(p, mgr);
  } else if (ctrl && key == Key_Enter) {
    if (picker_create(p, mgr)) picker_close(p);
  } else if (key == Key_Enter) {
    picker_activate(p, mgr);
  } else {
    // Rows are rebuilt and the limit message cleared only when the text field reports that it
    // acted, so other keys leave the selection alone.
    if (textedit_key(picker_filter_field(p), (KeyCode)key, ctrl, shift, alt)) {
      p->limit_reached = 0;
      picker_build_rows(p, mgr);
    }
  }
  return 1;
}

b32 picker_char(SessionPickerState *p, SessionManager *mgr, u32 codepoint) {
  // Control codes insert nothing but still count as taken while the picker is open; Enter, Esc and
  // Backspace act through picker_key.
  if (!p->open || codepoint < 32) return p->open;
  if (p->renaming) {
    textedit_insert_codepoint(picker_rename_field(p), codepoint);
    return 1;
  }
  textedit_insert_codepoint(picker_filter_field(p), codepoint);
  p->limit_reached = 0;
  picker_build_rows(p, mgr);
  return 1;
}

void picker_wheel(SessionPickerState *p, f32 delta) {
  if (!p->open || p->renaming || !p->row_count) return;
  // Small deltas add up until they reach 120, one step. Three deltas of 50 give 150: one step
  // down, with 30 carried over to the next event.
  p->wheel_remainder += delta;
  while (p->wheel_remainder >= 120) {
    picker_step(p, 1);
    p->wheel_remainder -= 120;
  }
  while (p->wheel_remainder <= -120) {
    picker_step(p, -1);
    p->wheel_remainder += 120;
  }
}

struct PickerDrum {
  f32 top, bottom, cx, cy, radius, card_w, card_h;
};

// Areas are left, top, right, bottom in x, y, z, w. The radius is capped by the height: at scale 1
// with the spring at rest, an area 600 high gives 190, while one 400 high gives 0.44 * 278, about
// 122.
static PickerDrum picker_drum(SessionPickerState *p, Vec4F32 area, f32 s) {
  PickerDrum d;
  f32 k = p->scale.position;
  d.top = area.y + 78 * s;
  d.bottom = area.w - 44 * s;
  d.cy = (d.top + d.bottom) / 2;
  d.cx = (area.x + area.z) / 2;
  d.radius = fminf(190 * s * k, 0.44f * (d.bottom - d.top));
  d.card_w = fminf((area.z - area.x) - 60 * s, 620 * s * k);
  d.card_h = floorf(72 * s * k);
  return d;
}

// The card of row i; 0 when the row is not on the front of the drum.
static b32 picker_card(SessionPickerState *p, PickerDrum *d, u32 i, f32 s, Vec4F32 *card, f32 *angle) {
  // The 0.36 spacing must equal the factor used for the carousel target, or the selected card
  // would not come to rest at angle 0. The 1.57 limit, just under a quarter turn, keeps the cosine
  // positive for the powf in picker_draw.
  f32 t = 0.36f * (f32)i - p->carousel.position;
  if (fabsf(t) > 1.57f) return 0;
  // At scale 1 and radius 190, a neighbour at 0.36 sits about 67 below the centre and 3.5 to the
  // left. The selected card never shifts sideways.
  f32 y = sinf(t) * d->radius + d->cy, shift = i == p->selected ? 0 : (1 - cosf(t)) * 54 * s;
  *card = rect4(d->cx - d->card_w / 2 - shift, y - d->card_h / 2, d->cx + d->card_w / 2 - shift, y + d->card_h / 2);
  *angle = t;
  return 1;
}

void picker_click(SessionPickerState *p, SessionManager *mgr, Vec2F32 point, b32 pressed, Vec4F32 area, f32 s) {
  if (!p->open || !pressed || p->renaming) return;
  PickerDrum d = picker_drum(p, area, s);
  for (u32 i = 0; i < p->row_count; i += 1) {
    Vec4F32 card;
    f32 t;
    if (!picker_card(p, &d, i, s, &card, &t) || !rect_has(card, point)) continue;
    // The first click on a card selects it and a click on the selected card activates it. Both
    // return at once, since activation can rebuild the rows being walked.
    if (i != p->selected) {
      p->selected = i;
      return;
    }
    picker_activate(p, mgr);
    return;
  }
  // A click that misses the cards but lies within the drum is ignored; only one outside it
  // dismisses the picker.
  if (fabsf(point.x - d.cx) <= d.card_w / 2 && fabsf(point.y - d.cy) <= d.radius) return;
  picker_close(p);
}

void picker_draw(SessionPickerState *p, SessionManager *mgr, Vec4F32 area, const Theme *t, OverlayFonts fonts, f32 s, f32 time) {
  if (!p->open && p->fade.position <= 0.005f) return;
  if (p->fade.position <= 0.005f) return;
  // A spring can run past its target, so the fade is clamped before it is used as an alpha.
  f32 f = clamp01(p->fade.position);
  Vec4F32 dim = col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), f);
  op_blur(area, 14 * f, 0);
  op_rect(area, col_fade(t->bg, 0.62f * f), 0, 0);
  f32 hx = area.x + 48 * s, hy = area.y + 46 * s;
  op_icon(fonts.icon, 18 * s, Vec2F32{hx, op_baseline(fonts.icon, 18 * s, hy)}, col_alpha(t->fg, f),
          p->renaming ? Icon_PencilSimple : Icon_MagnifyingGlass);
  String8 header = str8_lit("Choose Session:");
  f32 header_x = hx + 30 * s;
  op_text(fonts.text, 22 * s, Vec2F32{header_x, op_baseline(fonts.text, 22 * s, hy)}, col_alpha(t->fg, f), header);
  if (!p->renaming) {
    f32 x = header_x + op_measure(fonts.text, 22 * s, header) + 14 * s;
    TextField field = picker_filter_field(p);
    op_text_field(field, fonts.text, 22 * s, Vec2F32{x, op_baseline(fonts.text, 22 * s, hy)}, t, f, time);
  }
  PickerDrum d = picker_drum(p, area, s);
  // The band stays fixed at the centre and the cards turn through it, so it is painted before
  // them.
  Vec4F32 band = rect4(d.cx - d.card_w / 2, d.cy - d.card_h / 2, d.cx + d.card_w / 2, d.cy + d.card_h / 2);
  op_rect(band, col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), 0.7f * f), 8 * s, 0);
  op_rect(band, col_alpha(t->border_active, 0.55f * f), 8 * s, 1.2f);
  op_rect(rect4(band.x, band.y, band.z, band.y + 1), col_alpha(t->border_active, 0.55f * f), 0, 0);
  op_rect(rect4(band.x, band.w - 1, band.z, band.w), col_alpha(t->border_active, 0.55f * f), 0, 0);
  for (u32 i = 0; i < p->row_count; i += 1) {
    Vec4F32 card;
    f32 angle;
    if (!picker_card(p, &d, i, s, &card, &angle)) continue;
    // Cards fade as they turn away: about 0.83 one step from the centre, 0.45 at two, 0.12 at
    // three. The fourth, near 0.003, falls under the cutoff and is skipped.
    f32 a = powf(cosf(angle), 2.8f) * f;
    if (a < 0.02f) continue;
    SessionPickerRow *row = &p->rows[i];
    // Follows the selected index rather than the angle, so a newly chosen card grows at once while
    // the drum is still turning towards it.
    b32 selected = i == p->selected;
    f32 cy = (card.y + card.w) / 2, dot = (selected ? 12 : 9) * s, x = card.x + 20 * s;
    op_rect(rect4(x - dot / 2, cy - dot / 2, x + dot / 2, cy + dot / 2), col_fade(row->colour, a), dot / 2, 0);
    f32 tx = x + 22 * s, title_size = (selected ? 25 : 19) * s, sub_size = (selected ? 13.5f : 12) * s;
    f32 title_base = floorf(cy - 2 * s), sub_base = floorf(cy + sub_size + 4 * s);
    Vec4F32 ink = selected ? col_alpha(t->fg, a) : col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), a);
    // The texts take the card up to its right margin, or up to the pill on the attached row.
    Session *active = session_active(mgr);
    b32 attached = row->kind == 0 && active && row->session_id == active->id;
    String8 pill = str8_lit("[ATTACHED]");
    f32 pill_w = attached ? op_measure(fonts.text, 11.5f * s, pill) + 16 * s : 0;
    f32 max_w = card.z - 16 * s - tx - (attached ? pill_w + 12 * s : 0);
    if (selected && p->renaming) {
      op_text_field(picker_rename_field(p), fonts.text, title_size, Vec2F32{tx, title_base}, t, a, time);
    } else {
      op_text(fonts.text, title_size, Vec2F32{tx, title_base}, ink, settings_text_fit_ellipsis(fonts.text, title_size, str8_cstring(row->title), max_w));
    }
    op_text(fonts.text, sub_size, Vec2F32{tx, sub_base}, col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), a),
            settings_text_fit_ellipsis(fonts.text, sub_size, str8_cstring(row->subtitle), max_w));
    if (attached) {
      f32 w = pill_w;
      Vec4F32 r = rect4(card.z - 16 * s - w, cy - 11 * s, card.z - 16 * s, cy + 11 * s);
      op_rect(r, col_alpha(col_mix(t->bg, t->border_active, 0.2f), a), 11 * s, 0);
      op_rect(r, col_alpha(t->border_active, a), 11 * s, 1);
      op_text(fonts.text, 11.5f * s, Vec2F32{r.x + 8 * s, op_baseline(fonts.text, 11.5f * s, cy)}, col_alpha(t->border_active, a), pill);
    }
  }
  String8 footer = p->renaming ? str8_lit("Enter: Save Name   \xE2\x80\xA2   Esc: Cancel Rename   \xE2\x80\xA2   Arrows: Navigate Cursor")
                               : str8_lit("Enter / Click: Attach   \xE2\x80\xA2   F2: Rename   \xE2\x80\xA2   Ctrl+Enter: Create   \xE2\x80\xA2   "
                                          "Ctrl+D: Close   \xE2\x80\xA2   Esc: Dismiss");
  // Replaces either footer until the filter is edited or the picker is opened again.
  if (p->limit_reached) footer = str8_lit("Session limit reached: close a session to create another");
  f32 fw = op_measure(fonts.text, 12.5f * s, footer), fy = area.w - 38 * s;
  op_text(fonts.text, 12.5f * s, Vec2F32{(area.x + area.z - fw) / 2, op_baseline(fonts.text, 12.5f * s, fy)}, dim, footer);
}
