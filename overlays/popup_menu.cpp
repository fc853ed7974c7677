// The popup's model: opening, filtering, placement and input.
#include "qor_core/base/base_fuzzy_rank.h"
#include "overlays/popup_menu.h"
#include <math.h>

// The scale starts and rests at 0.94, so opening grows the panel slightly. The nonzero stiffness
// set here also marks the popup as initialised: popup_open and popup_draw test it to recognise
// zeroed memory.
static void popup_springs_init(PopupMenu *p) {
  p->fade = Spring{0, 0, 0, 360, 28};
  p->scale = Spring{0.94f, 0.94f, 0, 360, 28};
  p->scroll = Spring{0, 0, 0, 280, 24};
}

void popup_init(PopupMenu *p) {
  memset(p, 0, sizeof(*p));
  popup_springs_init(p);
  p->default_label_mode = 1;
  p->selected = p->hovered = p->hover_time_row = -1;
}

static b32 popup_selectable(const MenuItem *row) {
  return row->kind == MenuKind_Item || row->kind == MenuKind_CheckItem || row->kind == MenuKind_Submenu;
}
// Pointer, keys and Enter all go through this test, so separators, headers and disabled rows can
// be shown but never chosen.
static b32 popup_choosable(const MenuItem *row) { return popup_selectable(row) && !row->disabled; }

// The field holds pointers into the popup, so an edit changes `filter_length` in place; callers
// compare the length before and after to notice it.
static TextField popup_filter_field(PopupMenu *p) {
  return TextField{p->filter, sizeof(p->filter), &p->filter_length, &p->filter_edit};
}

void popup_open(PopupMenu *p, Vec2F32 anchor, MenuItem *rows, u32 count, b32 filter_shown, f32 width, f32 height) {
  // Only a zeroed popup is initialised here. Reopening one that is still fading out keeps its fade
  // and scale positions, so the animation turns round without a jump.
  if (p->fade.stiffness == 0) popup_init(p);
  p->open = 1;
  p->anchor = anchor;
  p->anchor_rect = Vec4F32{anchor.x, anchor.y, anchor.x, anchor.y};
  // Drops the rectangle of an earlier dropdown. A caller that wants to anchor to a rectangle has
  // to set it after this call.
  p->anchor_is_rect = 0;
  p->width = width > 0 ? width : 340;
  p->height = height > 0 ? height : 420;
  p->rows = rows;
  p->row_count = count;
  p->filter_shown = filter_shown;
  memset(p->filter, 0, sizeof(p->filter));
  p->filter_length = 0;
  memset(&p->filter_edit, 0, sizeof(p->filter_edit));
  p->scroll_target = p->max_scroll = 0;
  p->scroll.position = p->scroll.target = p->scroll.velocity = 0;
  p->hovered = -1;
  p->hover_time_row = -1;
  p->ensure_visible = 1;
  p->scrollbar_drag = 0;
  p->age = 0;
  if (!p->default_label_mode) p->default_label_mode = 1;
  p->selected = -1;
  MenuItem *visible[POPUP_ROW_MAX];
  // `selected` and `hovered` index the filtered list, not `rows`, so the first choosable row is
  // looked up in the filter's output.
  u32 n = popup_filter(p, visible);
  for (u32 i = 0; i < n; i += 1) {
    if (popup_choosable(visible[i])) {
      p->selected = (s32)i;
      break;
    }
  }
  // A point far away makes the first pointer move exceed the two-pixel threshold, so it counts as
  // a real move.
  p->last_hover_point = Vec2F32{-1e9f, -1e9f};
  p->fade.target = 1;
  p->scale.target = 1;
}

// Only the targets change here; popup_draw goes on drawing until the fade has run out. It still
// reads `rows` during that time, so the caller must keep them alive until popup_is_visible returns
// 0.
void popup_close(PopupMenu *p) {
  p->open = 0;
  p->fade.target = 0;
  p->scale.target = 0.94f;
  p->scrollbar_drag = 0;
}

b32 popup_is_visible(PopupMenu *p) { return p->open || p->fade.position > 0.005f; }

// A row's rank for the filter: its label ranked as its name, the description
// one tier lower, and its shortcut only when neither matches.
static b32 popup_rank(String8 query, const MenuItem *row, s32 *score) {
  FuzzyMatch m = fuzzy_score_best(query, row->label, row->description);
  if (!m.matched && fuzzy_score(query, row->shortcut, &m)) m.score -= (s32)FUZZY_TIER_SPAN;
  *score = m.score;
  return m.matched;
}

// Each call ranks the rows afresh and writes pointers into the caller's array, so `out` needs room
// for POPUP_ROW_MAX entries. Layout, drawing and input each call it, and their row indices agree
// only while the filter text and rows are unchanged between them.
u32 popup_filter(PopupMenu *p, MenuItem **out) {
  u32 n = 0, count = p->rows ? p->row_count : 0;
  String8 query = str8(p->filter, p->filter_length);
  FuzzyRanked ranked[POPUP_ROW_MAX];
  for (u32 i = 0; i < count && n < POPUP_ROW_MAX; i += 1) {
    MenuItem *row = &p->rows[i];
    s32 score = 0;
    if (query.size) {
      // Separators divide groups in the menu's own order, which ranking breaks up, so they appear
      // only while the filter is empty.
      if (row->kind == MenuKind_Separator) continue;
      if (!popup_rank(query, row, &score)) continue;
    }
    ranked[n++] = FuzzyRanked{score, i};
  }
  fuzzy_rank_sort(ranked, n);
  for (u32 i = 0; i < n; i += 1) out[i] = &p->rows[ranked[i].index];
  return n;
}

// Counts the unfiltered rows, separators and headers included, so the field does not vanish as
// typing narrows the list.
b32 popup_shows_filter(PopupMenu *p) { return p->filter_shown || p->row_count > POPUP_FILTER_AUTO_ROWS; }

f32 popup_row_height(const MenuItem *row, f32 s) {
  if (row->kind == MenuKind_Separator) return 9 * s;
  if (row->kind == MenuKind_Header) return 22 * s;
  return (row->description.size ? 36 : 28) * s;
}

// Gap, field and gap make 38 s. The field's rectangle in popup_left_press and popup_draw_filter,
// from 6 s to 32 s below the top, must change together with these numbers.
static f32 popup_filter_block(PopupMenu *p, f32 s) { return popup_shows_filter(p) ? (6 + 26 + 6) * s : 0; }

// The insets follow popup_draw_row: 10 s before the row's content, 18 s for a
// check mark, 22 s for a picture or badge and 20 s for an icon, 6 s between the
// label and the shortcut (which keeps 12 s), 20 s for a submenu's caret, and the
// list's right inset with room for the scrollbar (14 s).
f32 popup_row_width(const MenuItem *row, FontTag font, f32 s) {
  if (row->kind == MenuKind_Separator) return 0;
  f32 x = 10 * s;
  if (row->kind == MenuKind_Header) return x + op_measure(font, 9 * s, row->label) + 14 * s;
  if (row->checked || row->kind == MenuKind_CheckItem) x += 18 * s;
  if (row->icon_texture || row->badge) x += 22 * s;
  else if (row->icon.size) x += 20 * s;
  f32 text = fmaxf(op_measure(font, 11 * s, row->label), op_measure(font, 9 * s, row->description));
  f32 tail = 0;
  if (row->kind == MenuKind_Submenu) tail = 20 * s;
  else if (row->shortcut.size) tail = op_measure(font, 9.5f * s, row->shortcut) + 12 * s;
  // At s = 1, an item without an icon, with a label of 100 and a shortcut of 40, needs 10 + 100 +
  // 6 + 52 + 14 = 182, returned as 183.
  return ceilf(x + text + 6 * s + tail + 14 * s) + 1;   // a pixel against rounding in the drawer's sums
}

// Reads `text_font` for the row widths, so popup_draw sets the font before calling this. Input
// handling relies on the `rect`, `list_rect` and `max_scroll` left by the latest layout.
void popup_layout(PopupMenu *p, Vec4F32 area, f32 s) {
  MenuItem *rows[POPUP_ROW_MAX];
  u32 n = popup_filter(p, rows);
  f32 sum = 0;
  for (u32 i = 0; i < n; i += 1) sum += popup_row_height(rows[i], s);
  f32 content = popup_filter_block(p, s) + sum + 4 * s;
  // At least the width asked for, wider when a row needs it (a fallback UI font
  // runs wider than the one the menus were made for), never wider than the area.
  f32 m = 8 * s, w = p->width * s, h = fminf(p->height * s, content);
  for (u32 i = 0; i < n; i += 1) w = fmaxf(w, popup_row_width(rows[i], p->text_font, s));
  Vec4F32 a = p->anchor_is_rect ? p->anchor_rect : Vec4F32{p->anchor.x, p->anchor.y, p->anchor.x, p->anchor.y};
  f32 width = fminf(w, fmaxf(10, area.z - m - (area.x + m)));
  f32 left = a.x;
  p->pushed_left = 0;
  // When the popup would cross the right margin, it is aligned to the anchor's right edge if that
  // fits, otherwise moved just far enough left to fit.
  if (left + width > area.z - m) {
    if (a.z - width >= area.x + m) {
      left = a.z - width;
      p->pushed_left = 1;
    } else {
      left = area.z - m - width;
    }
  }
  left = fmaxf(left, area.x + m);
  f32 below = fmaxf(0, area.w - m - a.w), above = 0;
  b32 up = 0;
  // It opens upward only when the space below is too short and the space above either fits it or
  // is larger. In an area 600 high at s = 1, an anchor at y 500 leaves 92 below and 492 above, so
  // a popup of 200 spans 300 to 500.
  if (below < h) {
    above = fmaxf(0, a.y - (area.y + m));
    up = above >= h || above > below;
  }
  f32 room = up ? above : (below < h ? below : h);
  f32 height = fminf(fminf(fmaxf(10, area.w - m - (area.y + m)), h), room);
  // With hardly any room on either side the popup still gets 40 pixels if the area has them; the
  // edge corrections below then let it cover the anchor.
  if (height < 40 && area.w - m - (area.y + m) >= 40) height = 40;
  f32 top, bottom;
  if (!up) {
    top = fmaxf(area.y + m, a.w);
    bottom = top + height;
    if (bottom > area.w - m) {
      bottom = area.w - m;
      top = fmaxf(area.y + m, bottom - height);
    }
  } else {
    bottom = fminf(area.w - m, a.y);
    top = bottom - height;
    if (top < area.y + m) {
      top = area.y + m;
      bottom = top + height;
    }
  }
  p->opened_upward = up;
  p->rect = Vec4F32{left, top, left + width, bottom};
  p->list_rect = Vec4F32{left, top + popup_filter_block(p, s), left + width, bottom - 4 * s};
  f32 visible = fmaxf(0, p->list_rect.w - p->list_rect.y);
  // Only the rows scroll; the filter block above them stays in place and is not counted.
  p->max_scroll = fmaxf(0, sum - visible);
}

// Index of the filtered row under a point of the list; -1 none.
static s32 popup_row_at(PopupMenu *p, MenuItem **rows, u32 n, Vec2F32 point, f32 s) {
  if (!rect_has(p->list_rect, point)) return -1;
  // Uses the animated scroll position rather than its target, so the row found is the one drawn
  // under the pointer even while the list is moving.
  f32 y = p->list_rect.y - p->scroll.position;
  for (u32 i = 0; i < n; i += 1) {
    f32 h = popup_row_height(rows[i], s);
    if (point.y >= y && point.y < y + h) return (s32)i;
    y += h;
  }
  return -1;
}

// Wraps at both ends: with five rows, Down from 4 goes to 0, and Up from 0 or from no selection
// goes to 4. At most `n` steps are tried, so a list without a choosable row ends the search and
// keeps its selection.
static void popup_step_selection(PopupMenu *p, MenuItem **rows, u32 n, s32 direction) {
  if (!n) return;
  s32 start = p->selected;
  for (u32 tries = 0; tries < n; tries += 1) {
    s32 next;
    if (direction > 0) next = (start < 0 || start + 1 >= (s32)n) ? 0 : start + 1;
    else next = start <= 0 ? (s32)n - 1 : start - 1;
    start = next;
    if (popup_choosable(rows[next])) {
      p->selected = next;
      break;
    }
  }
  p->ensure_visible = 1;
}

// Walks inward from the chosen end past headers and disabled rows; the selection stays as it was
// if nothing is choosable.
static void popup_select_edge(PopupMenu *p, MenuItem **rows, u32 n, b32 last) {
  for (u32 k = 0; k < n; k += 1) {
    u32 i = last ? n - 1 - k : k;
    if (popup_choosable(rows[i])) {
      p->selected = (s32)i;
      break;
    }
  }
  p->ensure_visible = 1;
}

// The old selection and offset belong to a different list, so both go to the top at once, without
// animation. Row 0 may be a header or a disabled row, which is why Enter tests the row again.
static void popup_filter_changed(PopupMenu *p) {
  p->selected = 0;
  p->scroll_target = 0;
  p->scroll.position = p->scroll.target = 0;
  p->ensure_visible = 0;
}

static void popup_choose(PopupMenu *p, MenuItem *row, MenuItem *chosen, b32 right) {
  if (!chosen) return;
  *chosen = *row;
  chosen->right_button = right;
}

// The pointer moves: the scroll bar's drag, or the hovered (and selected) row
// once the pointer has moved more than two pixels.
static b32 popup_pointer_move(PopupMenu *p, WindowEvent *e, f32 s, MenuItem **rows, u32 n) {
  if (p->scrollbar_drag) {
    f32 list_h = p->list_rect.w - p->list_rect.y;
    // Maps the pointer's travel to the scroll range, less the smallest thumb of 20 s. At s = 1,
    // with a list 220 high and a `max_scroll` of 400, moving 50 pixels scrolls by 50 / 200 * 400 =
    // 100.
    p->scroll_target = p->drag_start_scroll + (e->position.y - p->drag_start_y) / fmaxf(1, list_h - 20 * s) * p->max_scroll;
    p->scroll_target = fminf(fmaxf(p->scroll_target, 0), p->max_scroll);
    return 1;
  }
  f32 dx = e->position.x - p->last_hover_point.x, dy = e->position.y - p->last_hover_point.y;
  // Ignoring tiny movements keeps a resting mouse from taking the selection back from the arrow
  // keys. A larger move clears the hover, but the selection stays until another choosable row is
  // reached.
  if (dx * dx + dy * dy > 4) {
    p->last_hover_point = e->position;
    p->hovered = -1;
    if (e->position.x < p->list_rect.z - 10 * s) {
      s32 i = popup_row_at(p, rows, n, e->position, s);
      if (i >= 0 && popup_choosable(rows[i])) p->hovered = p->selected = i;
    }
  }
  return rect_has(p->rect, e->position);
}

// A left press: outside closes the menu; on the filter field it puts the caret
// at the end; on the scroll bar it jumps there and starts a drag; on a row it
// chooses the row.
static b32 popup_left_press(PopupMenu *p, Vec2F32 pos, f32 s, MenuItem **rows, u32 n, MenuItem *chosen) {
  if (!rect_has(p->rect, pos)) {
    // The press is consumed as well, so the click that dismisses the menu does not act on what
    // lies beneath it.
    popup_close(p);
    return 1;
  }
  Vec4F32 field = {p->rect.x + 8 * s, p->rect.y + 6 * s, p->rect.z - 8 * s, p->rect.y + 32 * s};
  if (popup_shows_filter(p) && rect_has(field, pos)) {
    p->filter_edit.cursor = p->filter_edit.mark = p->filter_length;
    return 1;
  }
  // The strip that takes presses is 12 s wide, while the drawn track is only 4 s, which makes it
  // easier to hit.
  Vec4F32 bar = {p->list_rect.z - 12 * s, p->list_rect.y, p->list_rect.z, p->list_rect.w};
  if (p->max_scroll > 0 && rect_has(bar, pos)) {
    p->scrollbar_drag = 1;
    p->drag_start_y = pos.y;
    f32 list_h = p->list_rect.w - p->list_rect.y;
    p->scroll_target = p->max_scroll * clamp01((pos.y - p->list_rect.y) / fmaxf(1, list_h));
    // The drag starts from the place just jumped to, so the next pointer move continues from
    // there.
    p->drag_start_scroll = p->scroll_target;
    return 1;
  }
  s32 i = popup_row_at(p, rows, n, pos, s);
  if (i >= 0 && popup_choosable(rows[i])) {
    popup_choose(p, rows[i], chosen, 0);
    popup_close(p);
  }
  return 1;
}

// A right press on a row chooses it as the right button's choice; outside it
// closes the menu and lets the press through.
static b32 popup_right_press(PopupMenu *p, Vec2F32 pos, f32 s, MenuItem **rows, u32 n, MenuItem *chosen) {
  if (!rect_has(p->rect, pos)) {
    popup_close(p);
    return 0;
  }
  s32 i = popup_row_at(p, rows, n, pos, s);
  if (i >= 0 && popup_choosable(rows[i])) {
    // The popup stays open after a right-button choice, unlike after a left one; the caller closes
    // it if it needs to.
    p->selected = i;
    popup_choose(p, rows[i], chosen, 1);
  }
  return 1;
}

// Keys: Escape clears the filter, then closes; the arrows, pages and Ctrl+Home/End
// move the selection; Enter chooses; the rest edit the filter.
static b32 popup_key_press(PopupMenu *p, WindowEvent *e, MenuItem **rows, u32 n, MenuItem *chosen) {
  u32 key = e->key;
  b32 ctrl = (e->modifiers & WmModifier_Ctrl) != 0;
  if (key == Key_Esc) {
    if (p->filter_length) {
      p->filter_length = 0;
      p->filter[0] = 0;
      p->filter_edit.cursor = p->filter_edit.mark = 0;
      popup_filter_changed(p);
    } else {
      popup_close(p);
    }
    return 1;
  }
  if (key == Key_Up || key == Key_Down) {
    popup_step_selection(p, rows, n, key == Key_Down ? 1 : -1);
    return 1;
  }
  // Home and End without Ctrl fall through to the text field, where they belong to the caret.
  if (key == Key_PageUp || (ctrl && key == Key_Home)) {
    popup_select_edge(p, rows, n, 0);
    return 1;
  }
  if (key == Key_PageDown || (ctrl && key == Key_End)) {
    popup_select_edge(p, rows, n, 1);
    return 1;
  }
  if (key == Key_Enter) {
    // The selection can be -1, or lie on a row that cannot be chosen, so it is checked before use;
    // Enter is consumed either way.
    if (p->selected >= 0 && p->selected < (s32)n && popup_choosable(rows[p->selected])) {
      popup_choose(p, rows[p->selected], chosen, 0);
      popup_close(p);
    }
    return 1;
  }
  u32 before = p->filter_length;
  b32 taken = textedit_key(popup_filter_field(p), (KeyCode)key, ctrl, (e->modifiers & WmModifier_Shift) != 0,
                           (e->modifiers & WmModifier_Alt) != 0);
  // Judged by length, so moving the caret leaves the selected row and the scroll offset alone.
  if (p->filter_length != before) popup_filter_changed(p);
  return taken;
}

b32 popup_handle_event(PopupMenu *p, WindowEvent *e, f32 s, MenuItem *chosen) {
  // Cleared before the open test, so the caller reads id 0 after every event that chooses nothing,
  // even when the popup is closed.
  if (chosen) memset(chosen, 0, sizeof(*chosen));
  if (!p->open) return 0;
  MenuItem *rows[POPUP_ROW_MAX];
  u32 n = popup_filter(p, rows);
  switch (e->kind) {
    case WindowEventKind_Scroll:
      // A wheel delta of 120 moves the list by 32 s pixels. Dropping `ensure_visible` below stops
      // the next draw from pulling the list back to the selection.
      p->scroll_target = fminf(fmaxf(p->scroll_target + e->delta.y / 120 * 32 * s, 0), p->max_scroll);
      p->ensure_visible = 0;
      return 1;
    case WindowEventKind_Release:
      if (e->key == Key_LeftMouseButton && p->scrollbar_drag) {
        p->scrollbar_drag = 0;
        return 1;
      }
      return 0;
    case WindowEventKind_MouseMove: return popup_pointer_move(p, e, s, rows, n);
    case WindowEventKind_Text: {
      u32 c = e->character;
      // Control characters are not filter text; keys such as Enter and Escape act through their
      // press events instead.
      if (c < 32 || c == 127) return 0;
      u32 before = p->filter_length;
      b32 inserted = textedit_insert_codepoint(popup_filter_field(p), c);
      if (p->filter_length != before) popup_filter_changed(p);
      return inserted;
    }
    case WindowEventKind_Press: break;
    default: return 0;
  }
  if (e->key == Key_RightMouseButton) return popup_right_press(p, e->position, s, rows, n, chosen);
  if (e->key == Key_LeftMouseButton) return popup_left_press(p, e->position, s, rows, n, chosen);
  return popup_key_press(p, e, rows, n, chosen);
}
