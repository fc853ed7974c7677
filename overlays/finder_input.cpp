// Terminal finder, input: keys, typed characters, the wheel and the left mouse
// button, hit-tested against the geometry the last drawing stored.
#include "overlays/finder.h"
#include "terminal/conpty_default_shell.h"
#include <math.h>

// Turns keys, typed characters, wheel motion and button events into changes of the finder's state
// and of the sessions behind its rows. Edits of the query end in finder_refresh, which rebuilds
// the rows, so a row index or row pointer taken before it is stale afterwards; sessions and panes
// are carried as ids and looked up again. The mouse works in two halves: a press picks a target
// and records it in flags such as pressed, resizing or strip_drag, and the release finishes what
// the flags say. Moving the selection in the strip view also moves the real focus, while the grid
// moves the selection alone.
static Workspace *finder_workspace(SessionManager *mgr, u32 session_id) {
  Session *s = mgr ? session_find(mgr, session_id) : 0;
  return s ? s->workspace : 0;
}

// Gives -1 for an unknown id and for a null manager, whose loop never starts. Callers must test
// the sign before they cast the result to an array index.
static s32 finder_session_index(SessionManager *mgr, u32 session_id) {
  for (u32 i = 0; mgr && i < mgr->count; i += 1) {
    if (mgr->sessions[i].id == session_id) return (s32)i;
  }
  return -1;
}

// A session the finder shows is shown as a switch shows it: the restored panes
// of one not shown since the start get their shells now.
static void finder_show_session(SessionManager *mgr, u32 index) { session_switch(mgr, index, 0); }

// Focus without side effects: the pane becomes its workspace's focused pane and
// the shown tab of its panel, and that panel the active one.
static void finder_set_focus(Workspace *ws, u32 pane_id) {
  ws->focused_pane_id = pane_id;
  Pane *pane = workspace_find_pane(ws, pane_id);
  Panel *panel = pane ? workspace_find_panel(ws, pane->panel_id) : 0;
  if (!panel) return;
  ws->active_panel_id = panel->id;
  // active_tab is a position in pane_ids, not a pane id, so it has to be searched for.
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    if (panel->pane_ids[i] == pane_id) panel->active_tab = i;
  }
  // Rewrites the flag of each panel, so exactly the panel found above is left active.
  for (u32 i = 0; i < ws->panel_count; i += 1) ws->panels[i].active = ws->panels[i].id == panel->id;
  // Comes after the tab and panel changes, so that the flags follow the new focus and not the old
  // one.
  workspace_update_visible_flags(ws);
  ws->layout_state = LayoutState_Relayout;
}

// Works only inside the selected row's own workspace and doesn't switch sessions;
// finder_step_session does that first. The range check also covers an empty list, where selected
// is 0 and row_count is 0.
void finder_focus_selected(FinderState *f, SessionManager *mgr) {
  if (f->selected >= f->row_count) return;
  FinderRow *row = &f->rows[f->selected];
  Workspace *ws = finder_workspace(mgr, row->session_id);
  if (ws) finder_set_focus(ws, row->pane_id);
}

// Switches to the row's session, focuses its pane, and closes the finder with that pane as the new
// origin. The finder closes even when the session is gone; only the switch is skipped.
void finder_jump_selected(FinderState *f, SessionManager *mgr) {
  if (f->selected >= f->row_count || !mgr || !mgr->count) return;
  FinderRow row = f->rows[f->selected];
  u32 active = mgr->active < mgr->count ? mgr->active : mgr->count - 1;
  Workspace *aws = mgr->sessions[active].workspace;
  // Read before the switch, because the zoom belongs to the workspace being left. It is handed to
  // the target pane below, so jumping from a zoomed terminal lands in a zoomed terminal.
  b32 zoomed = aws && aws->zoomed_pane_id != 0;
  s32 l = finder_session_index(mgr, row.session_id);
  if (l >= 0) {
    // A slide direction already set is kept; otherwise the order of the sessions decides. From
    // session 2 to session 0 gives -1, and to session 3, or to 2 itself, gives 1.
    f32 dir = fabsf(mgr->slide_dir) >= 0.01f ? mgr->slide_dir : ((u32)l < active ? -1.0f : 1.0f);
    session_switch(mgr, (u32)l, dir);
    Workspace *ws = mgr->sessions[l].workspace;
    Pane *pane = ws ? workspace_focus_pane_by_id(ws, row.pane_id) : 0;
    if (pane && zoomed) ws->zoomed_pane_id = pane->id;
    log_printf("[finder] jumped to pane %u of session %u \"%.*s\"\n", row.pane_id, row.session_id, str8_varg(row.title));
  }
  // Must be set before finder_close, which fades out the cards except the one whose ids match the
  // origin. Set later, the card of the terminal left behind would be the one that stays.
  f->origin_session_id = row.session_id;
  f->origin_pane_id = row.pane_id;
  f->returning = 1;
  finder_close(f);
}

static void finder_select(FinderState *f, SessionManager *mgr, u32 index) {
  if (index >= f->row_count) return;
  f->selected = index;
  finder_scroll_to_selected(f, mgr);
}

// With nothing highlighted (-1) the first suggestion is taken. Callers make sure suggestion_count
// is not zero, since entry 0 is read without a check.
static void finder_accept_suggestion(FinderState *f, SessionManager *mgr) {
  s32 i = f->suggestion_selected;
  if (i < 0 || (u32)i >= f->suggestion_count) i = 0;
  finder_apply_tag(f, mgr, f->suggestions[i].tag.token);
}

// The pane is found by the ids saved when renaming began, not by the selection. A commit for a
// session without a workspace writes nothing but still ends the rename.
static void finder_end_rename(FinderState *f, SessionManager *mgr, b32 commit) {
  if (commit) {
    Workspace *ws = finder_workspace(mgr, f->rename_session_id);
    if (ws) {
      String8 title = str8(f->rename, f->rename_length);
      pane_rename(ws, f->rename_pane_id, title);
      log_printf("[finder] renamed pane %u of session %u to \"%.*s\"\n", f->rename_pane_id, f->rename_session_id, str8_varg(title));
    }
  }
  // A finder opened just to rename has no list to go back to, so it closes on commit and on cancel
  // alike.
  if (f->rename_only) {
    finder_close(f);
    return;
  }
  // Cleared before the refresh, because finder_build_suggestions keeps the suggestions hidden
  // while renaming is set. A cancelled rename changed no title and needs no refresh.
  f->renaming = 0;
  if (commit) finder_refresh(f, mgr);
}

// The rows are those the query let through, so a session whose terminals are all filtered out
// counts as not listed and is stepped over.
static b32 finder_session_listed(FinderState *f, Session *s) {
  if (!s->live || !s->workspace) return 0;
  for (u32 i = 0; i < f->row_count; i += 1) {
    if (f->rows[i].session_id == s->id) return 1;
  }
  return 0;
}

// Strip view, Up and Down: the previous or next session with rows.
static void finder_step_session(FinderState *f, SessionManager *mgr, s32 direction) {
  if (f->selected >= f->row_count) return;
  s32 here = finder_session_index(mgr, f->rows[f->selected].session_id);
  s32 found = -1;
  if (direction < 0) {
    // Stops at the first session instead of wrapping, and also covers -1, a session no longer in
    // the manager.
    if (here <= 0) return;
    for (s32 i = here - 1; i >= 0 && found < 0; i -= 1) {
      if (finder_session_listed(f, &mgr->sessions[i])) found = i;
    }
  } else {
    // An unknown session searches from the start; otherwise the search begins one past it. With
    // here = 1 and four sessions it looks at 2 and then 3, and stays put if neither has rows.
    for (s32 i = here < 0 ? 0 : here + 1; i < (s32)mgr->count && found < 0; i += 1) {
      if (finder_session_listed(f, &mgr->sessions[i])) found = i;
    }
  }
  if (found < 0) return;
  Session *s = &mgr->sessions[found];
  // Prefers the terminal that has the focus in that session. When the query filtered it out, the
  // loop below takes the session's first row instead.
  s32 pick = finder_row_index(f, s->id, s->workspace->focused_pane_id);
  for (u32 i = 0; pick < 0 && i < f->row_count; i += 1) {
    if (f->rows[i].session_id == s->id) pick = (s32)i;
  }
  if (pick < 0) return;
  finder_show_session(mgr, (u32)found);
  finder_select(f, mgr, (u32)pick);
  finder_focus_selected(f, mgr);
}

// Strip view, Left and Right: the nearest row of the same session.
static void finder_step_in_session(FinderState *f, SessionManager *mgr, s32 direction) {
  if (f->selected >= f->row_count) return;
  u32 session = f->rows[f->selected].session_id;
  // Rows of one session need not be neighbours once sorted by score or attention, so rows of
  // others are skipped. The index is signed so that stepping left of row 0 gives -1 and ends the
  // loop.
  for (s32 i = (s32)f->selected + direction; i >= 0 && i < (s32)f->row_count; i += direction) {
    if (f->rows[i].session_id != session) continue;
    finder_select(f, mgr, (u32)i);
    finder_focus_selected(f, mgr);
    return;
  }
}

// Moves by rows and columns, wrapping at the edges. With 3 columns and 8 rows, Up from 1 goes to
// the last row, 7; Down from 6 would be 9, so it returns to the top of its column, 0.
static void finder_step_grid(FinderState *f, SessionManager *mgr, u32 key) {
  // At least one column, since n is used as a divisor below.
  u32 n = f->grid_columns ? f->grid_columns : 1, count = f->row_count, at = f->selected;
  if (count == 0) return;
  u32 to = at;
  if (key == Key_Up) to = at >= n ? at - n : count - 1;
  else if (key == Key_Down) to = at + n < count ? at + n : at % n;
  else {
    u32 first = at - at % n, column = at % n;
    // Adding n before subtracting keeps the unsigned value from wrapping below zero. With 3
    // columns and 8 rows, Left from 6 asks for column 2, index 8, which doesn't exist, so the next
    // line falls back to the start of the line, 6.
    column = key == Key_Left ? (column + n - 1) % n : (column + 1) % n;
    to = first + column < count ? first + column : first;
  }
  finder_select(f, mgr, to);
}

// Returns 1 for a movement key even when the selection could not move, so the key goes no further.
// The arrows are taken with whatever modifiers and thus don't reach the cursor of the query field.
static b32 finder_move_key(FinderState *f, SessionManager *mgr, u32 key, b32 ctrl_only) {
  u32 k = key;
  if (ctrl_only && (key == Key_P || key == Key_K)) k = Key_Up;
  else if (ctrl_only && (key == Key_N || key == Key_J)) k = Key_Down;
  else if (key != Key_Up && key != Key_Down && key != Key_Left && key != Key_Right) return 0;
  if (f->view == 1) finder_step_grid(f, mgr, k);
  else if (k == Key_Left || k == Key_Right) finder_step_in_session(f, mgr, k == Key_Left ? -1 : 1);
  else finder_step_session(f, mgr, k == Key_Up ? -1 : 1);
  return 1;
}

// Closes the terminal of the given row, which need not be the selected one: the mouse passes the
// row under the pointer. The index must be below row_count, as nothing here checks it.
static void finder_close_selected_terminal(FinderState *f, SessionManager *mgr, u32 index) {
  FinderRow row = f->rows[index];
  Workspace *ws = finder_workspace(mgr, row.session_id);
  if (ws) workspace_close_pane(ws, row.pane_id);
  finder_refresh(f, mgr);
  // The count is that of the filtered list, so the finder also closes when other terminals exist
  // but none matches the query.
  if (f->row_count == 0) finder_close(f);
}

// Offers the key to one stage after another: the rename field, the suggestion list or the query
// shortcuts, the chords, movement, Enter, and last the query text. The first stage that takes it
// ends the call. Returns 0 only while the finder is closed; once open it consumes each key, so
// none reaches the terminal behind it.
b32 finder_key(FinderState *f, SessionManager *mgr, u32 key, b32 ctrl, b32 alt, b32 shift) {
  if (!f->open) return 0;
  // The opening key's own character comes before any other key press: a
  // character typed after this press is the user's, even within the frame.
  f->swallow = 0;
  if (f->renaming) {
    if (key == Key_Esc) finder_end_rename(f, mgr, 0);
    else if (key == Key_Enter) finder_end_rename(f, mgr, 1);
    else textedit_key(finder_rename_field(f), (KeyCode)key, ctrl, shift, alt);
    return 1;
  }
  b32 go_on = 1;
  if (f->suggestions_shown && f->suggestion_count) {
    // Assumes the key is consumed here; the last branch sets it back for keys the list has no use
    // for.
    go_on = 0;
    if (key == Key_Esc) {
      f->suggestions_shown = 0;
      f->suggestion_selected = -1;
    } else if (key == Key_Tab || (key == Key_Enter && f->suggestion_selected >= 0)) {
      finder_accept_suggestion(f, mgr);
    } else if (key == Key_Up) {
      s32 i = f->suggestion_selected;
      // Wraps around: with 4 suggestions, Up from 0 or from no highlight goes to 3, and Down from
      // 3 goes back to 0.
      f->suggestion_selected = i <= 0 ? (s32)f->suggestion_count - 1 : i - 1;
    } else if (key == Key_Down) {
      s32 i = f->suggestion_selected;
      f->suggestion_selected = i < 0 || i + 1 >= (s32)f->suggestion_count ? 0 : i + 1;
    } else if (key == Key_F2) {
      finder_begin_rename(f);
    } else {
      go_on = 1;
    }
  } else {
    go_on = 0;
    FinderQuery q = finder_parse_query(str8(f->query, f->query_length));
    if (key == Key_Tab && f->query_length == 0) {
      finder_set_query(f, str8_lit("@"));
      finder_refresh(f, mgr);
    } else if (key == Key_Tab && f->query[0] == '@') {
      finder_refresh(f, mgr);
      if (f->suggestions_shown && f->suggestion_count) finder_accept_suggestion(f, mgr);
    } else if (key == Key_Backspace && q.has_tag && q.rest.size == 0) {
      finder_remove_tag(f, mgr);
    } else if (key == Key_Esc) {
      finder_close(f);
    } else if (key == Key_F2) {
      finder_begin_rename(f);
    } else {
      go_on = 1;
    }
  }
  if (!go_on) return 1;

  // Each chord acts with its own modifiers only (Ctrl+W also with Shift): never
  // as another command's chord, nor on AltGr (Ctrl+Alt) typing a character.
  u32 mods = wm_modifier_bits(ctrl, shift, alt);
  b32 ctrl_only = mods == WmModifier_Ctrl;
  if (ctrl_only && key == Key_R) {
    finder_begin_rename(f);
    return 1;
  }
  if (mods == (WmModifier_Ctrl | WmModifier_Shift) && key == Key_R && f->row_count) {
    if (f->selected < f->row_count) {
      FinderRow *row = &f->rows[f->selected];
      Workspace *ws = finder_workspace(mgr, row->session_id);
      if (ws) pane_rename_clear(ws, row->pane_id);
    }
    finder_refresh(f, mgr);
    return 1;
  }
  // Masking out Shift lets Ctrl+W and Ctrl+Shift+W through, while Alt still makes the comparison
  // fail. The fallback index 0 exists because row_count is not zero.
  if ((mods & ~(u32)WmModifier_Shift) == WmModifier_Ctrl && key == Key_W && f->row_count) {
    finder_close_selected_terminal(f, mgr, f->selected < f->row_count ? f->selected : 0);
    return 1;
  }
  if (key == Key_F3 || (ctrl_only && key == Key_O)) {
    f->view = f->view ? 0 : 1;
    return 1;
  }
  // The new terminal goes into the active panel of the active session, whichever row is selected.
  if (ctrl && key == Key_Enter) {
    Session *active = mgr && mgr->count ? &mgr->sessions[mgr->active < mgr->count ? mgr->active : mgr->count - 1] : 0;
    if (active && active->workspace) {
      Workspace *ws = active->workspace;
      workspace_add_pane(ws, workspace_find_panel(ws, ws->active_panel_id), conpty_default_shell(), str8_empty());
    }
    finder_close(f);
    return 1;
  }
  // Comes before the text field, so Ctrl+P, Ctrl+K, Ctrl+N and Ctrl+J move the selection instead
  // of editing the query.
  if (finder_move_key(f, mgr, key, ctrl_only)) return 1;
  if (key == Key_Enter) {
    if (f->row_count == 0 || f->selected >= f->row_count) finder_close(f);
    else finder_jump_selected(f, mgr);
    return 1;
  }
  // A refresh sends the scroll back to the top, so it should run only when the text changed and
  // not when just the cursor moved. The old text is kept to tell the two apart.
  u32 before_length = f->query_length;
  u8 before[FINDER_QUERY_CAPACITY];
  memcpy(before, f->query, FINDER_QUERY_CAPACITY);
  textedit_key(finder_query_field(f), (KeyCode)key, ctrl, shift, alt);
  if (f->query_length != before_length || memcmp(before, f->query, f->query_length) != 0) finder_refresh(f, mgr);
  return 1;
}

// Control characters below 32 are dropped; Enter, Tab, Esc and Backspace act through finder_key.
void finder_char(FinderState *f, SessionManager *mgr, u32 codepoint) {
  if (!f->open || codepoint < 32) return;
  if (f->swallow) {
    f->swallow = 0;
    return;
  }
  if (f->renaming) {
    textedit_insert_codepoint(finder_rename_field(f), codepoint);
    return;
  }
  textedit_insert_codepoint(finder_query_field(f), codepoint);
  finder_refresh(f, mgr);
  FinderQuery q = finder_parse_query(str8(f->query, f->query_length));
  u8 last = f->query_length ? f->query[f->query_length - 1] : 0;
  // When the last typed letter completes a tag, it is applied at once. finder_apply_tag ends the
  // tag with a space, and the test on the last character keeps a tag already followed by one from
  // being applied again.
  if (q.has_tag && q.rest.size == 0 && last != ' ' && last != '\t') finder_apply_tag(f, mgr, q.tag.token);
}

// Scrolls either one session's strip sideways or the whole page vertically, never both for one
// event.
void finder_wheel(FinderState *f, SessionManager *mgr, Vec2F32 p, Vec2F32 delta, b32 shift) {
  if (!f->open || f->renaming) return;
  if (f->view == 0 && mgr) {
    s32 strip = -1;
    for (u32 i = 0; i < mgr->count && i < FINDER_STRIPS_MAX && strip < 0; i += 1) {
      Session *s = &mgr->sessions[i];
      RectF32 r = f->strips[i].rect;
      // Only the height is compared, so the pointer may be anywhere across the strip. When it is
      // over none, the active session's strip is the candidate.
      if (s->live && s->workspace && p.y >= r.y0 && p.y <= r.y1) strip = (s32)i;
    }
    if (strip < 0 && mgr->active < FINDER_STRIPS_MAX && mgr->count) strip = (s32)mgr->active;
    if (strip >= 0) {
      FinderStrip *st = &f->strips[strip];
      b32 near_edge = p.x <= f->card_area.x0 + 180 || p.x >= f->card_area.x1 - 180;
      b32 sideways = fabsf(delta.x) > 0.001f;
      // The strip takes the wheel with Shift, with real sideways motion, or when it has more than
      // 20 to scroll and the pointer is within 180 of the card area's left or right edge.
      // Otherwise the page scrolls.
      if (shift || sideways || (fabsf(st->offset_max - st->offset_min) > 20 && near_edge)) {
        f32 d = sideways ? delta.x : delta.y;
        // A positive delta lowers the offset: from 0, a delta of 120 asks for -90, which is then
        // held between offset_min and offset_max.
        f32 v = st->offset - 0.75f * d;
        st->offset = v < st->offset_min ? st->offset_min : v > st->offset_max ? st->offset_max : v;
        return;
      }
    }
  }
  // Only the spring's target moves, so the page glides there. A delta of 120 adds 78, held between
  // 0 and max_scroll.
  f32 v = f->scroll.target + 0.65f * delta.y;
  f->scroll.target = v < 0 ? 0 : v > f->max_scroll ? f->max_scroll : v;
}

// The left and top edges belong to the rectangle and the right and bottom edges don't, so a point
// on a shared edge hits one neighbour only and an empty rectangle is never hit.
static b32 finder_in(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

// A row's card as the last drawing placed it; false without a slot.
static b32 finder_card_rect(FinderState *f, u32 index, RectF32 *out) {
  FinderRow *row = &f->rows[index];
  for (u32 i = 0; i < f->slot_count; i += 1) {
    FinderCardSlot *slot = &f->slots[i];
    if (slot->session_id != row->session_id || slot->pane_id != row->pane_id) continue;
    // Uses the card's present position, not its target, so a card still in motion is hit where it
    // is seen. A width of 10 or less counts as not yet set and gives way to the common card width.
    f32 w = slot->width > 10 ? slot->width : f->card_width;
    *out = RectF32{slot->position.position_x, slot->position.position_y, slot->position.position_x + w,
                   slot->position.position_y + f->card_height};
    return 1;
  }
  return 0;
}

// Ends the gesture in progress; a resize comes before a drag and a drag before a plain click, so a
// finished drag is not also taken as a click.
static void finder_release(FinderState *f, SessionManager *mgr, Vec2F32 p) {
  f->strip_drag = 0;
  if (f->resizing) {
    f->resizing = 0;
    Workspace *ws = finder_workspace(mgr, f->resize_session_id);
    if (ws) workspace_prune_panels(ws);
    return;
  }
  if (f->dragging) {
    if (f->drop_valid) {
      u32 column = finder_drop_column(f, mgr, f->drop_session_id, f->drop_index);
      u32 moved = finder_move_pane(mgr, f->drag_session_id, f->drag_pane_id, f->drop_session_id, column);
      if (moved) {
        // The card's slot is given the ids of the moved pane before the refresh. Under its old ids
        // finder_prune_slots would drop it, and the card would lose its place.
        FinderCardSlot *slot = finder_card_slot(f, f->drag_session_id, f->drag_pane_id);
        if (slot) {
          slot->session_id = f->drop_session_id;
          slot->pane_id = moved;
          // Starts the card where the pointer let go and aims it at the gap. A release at x = 500
          // with the card grabbed 40 from its left edge puts that edge at 460.
          slot->position.position_x = p.x - f->grab_offset.x;
          slot->position.position_y = p.y - f->grab_offset.y;
          slot->position.target_x = f->drop_gap.x;
          slot->position.target_y = f->drop_gap.y;
          slot->position.velocity_x = slot->position.velocity_y = 0;
          slot->placed = 1;
        }
      }
      f->dragging = 0;
      finder_refresh(f, mgr);
      // The refresh looks for the earlier selection by its ids, which a move can change, so the
      // moved terminal is selected here by its new ones.
      s32 row = finder_row_index(f, f->drop_session_id, moved);
      if (row >= 0) f->selected = (u32)row;
      s32 index = finder_session_index(mgr, f->drop_session_id);
      if (index >= 0) finder_show_session(mgr, (u32)index);
    }
    f->dragging = 0;
    f->pressed = 0;
    return;
  }
  if (f->pressed) {
    f->pressed = 0;
    // The first click on a card selects it and a click on the selected card jumps to it. The row
    // is checked against row_count because the list may have been rebuilt since the press.
    if (f->press_was_selected) finder_jump_selected(f, mgr);
    else if (f->press_row < f->row_count) f->selected = f->press_row;
  }
}

// Tests targets from the top layer down and stops at the first hit. s scales the grab margins
// around the cards.
static void finder_press(FinderState *f, SessionManager *mgr, Vec2F32 p, RectF32 R, f32 s) {
  if (finder_in(f->view_buttons[0], p)) {
    f->view = 0;
    return;
  }
  if (finder_in(f->view_buttons[1], p)) {
    f->view = 1;
    return;
  }
  if (f->suggestions_shown && f->suggestion_count) {
    if (finder_in(f->suggestion_list, p)) {
      for (u32 i = 0; i < f->suggestion_count; i += 1) {
        if (finder_in(f->suggestions[i].rect, p)) {
          f->suggestion_selected = (s32)i;
          finder_apply_tag(f, mgr, f->suggestions[i].tag.token);
          // Applying the tag rebuilds the suggestions, so the loop must not go on reading them.
          break;
        }
      }
      return;
    }
    // A press outside the list only hides it and then goes on to whatever lies under the pointer.
    f->suggestions_shown = 0;
    f->suggestion_selected = -1;
  }
  if (f->has_tag && finder_in(f->tag_remove, p)) {
    finder_remove_tag(f, mgr);
    return;
  }
  b32 in_area = finder_in(f->card_area, p) && f->card_width > 0;
  if (in_area && f->view == 0) {
    for (u32 i = 0; i < f->row_count; i += 1) {
      RectF32 c;
      if (!finder_card_rect(f, i, &c)) continue;
      // The grab band reaches 8 inside and 6 outside the right edge, times the scale: for an edge
      // at 300 and scale 1, from 292 up to but not including 306. Part of it lies outside the
      // card, so the bands are tested before the cards.
      if (p.x < c.x1 - 8 * s || p.x >= c.x1 + 6 * s || p.y < c.y0 || p.y >= c.y1) continue;
      FinderRow *row = &f->rows[i];
      f->resizing = 1;
      f->resize_session_id = row->session_id;
      f->resize_pane_id = row->pane_id;
      f->resize_press_x = p.x;
      f->resize_card_width = rect_w(c);
      // Starting sizes for a row whose panel or column can't be found; the real ones replace them
      // below.
      f->resize_column_width = 400;
      f->resize_panel_height = 600;
      f->resize_column = 0;
      Workspace *ws = finder_workspace(mgr, row->session_id);
      Pane *pane = ws ? workspace_find_pane(ws, row->pane_id) : 0;
      Panel *panel = pane ? workspace_find_panel(ws, pane->panel_id) : 0;
      if (panel) {
        f->resize_panel_height = rect_h(panel->current_rect);
        s32 column = -1, r = 0;
        if (workspace_panel_grid_pos(ws, panel->id, &column, &r) && column >= 0) {
          f->resize_column = (u32)column;
          f32 w = ws->columns[column].width;
          f->resize_column_width = w > 50 ? w : rect_w(panel->current_rect);
        }
      }
      return;
    }
  }
  if (in_area) {
    for (u32 i = 0; i < f->row_count; i += 1) {
      RectF32 c;
      if (!finder_card_rect(f, i, &c) || !finder_in(c, p)) continue;
      FinderRow row = f->rows[i];
      // The close box is a square of 16 times the scale near the top right corner: for a card
      // ending at 300 and scale 1, x from 278 up to 294.
      if (p.x >= c.x1 - 22 * s && p.x < c.x1 - 6 * s && p.y >= c.y0 + 4 * s && p.y < c.y0 + 20 * s) {
        finder_close_selected_terminal(f, mgr, i);
        return;
      }
      f->pressed = 1;
      // Must be read before selected is changed below, or finder_release would take a first click
      // for one on the selected card and jump.
      f->press_was_selected = i == f->selected;
      f->press_at = p;
      f->grab_offset = Vec2F32{p.x - c.x0, p.y - c.y0};
      f->press_card_size = Vec2F32{rect_w(c), f->card_height};
      f->press_session_id = row.session_id;
      f->press_pane_id = row.pane_id;
      f->press_row = i;
      f->selected = i;
      Workspace *ws = finder_workspace(mgr, row.session_id);
      if (ws) finder_set_focus(ws, row.pane_id);
      return;
    }
    // A press between the cards grabs the strip at that height; the pointer and offset at the
    // press are kept as the base for the drag.
    if (f->view == 0) {
      for (u32 i = 0; mgr && i < mgr->count && i < FINDER_STRIPS_MAX; i += 1) {
        Session *session = &mgr->sessions[i];
        RectF32 r = f->strips[i].rect;
        if (!session->live || !session->workspace || p.y < r.y0 || p.y > r.y1) continue;
        f->strip_drag = 1;
        f->strip_drag_index = i;
        f->strip_grab_x = p.x;
        f->strip_grab_offset = f->strips[i].offset;
        break;
      }
    }
    return;
  }
  // The band above the cards belongs to the finder, so a press there is ignored. Any other press
  // that gets this far closes it.
  if (p.y >= R.y0 && p.y < f->card_area.y0 && p.x >= R.x0 && p.x <= R.x1) return;
  finder_close(f);
}

// While renaming, the mouse is ignored, so a click can't change the selection or the rows under
// the edit. A release wins if both flags are set.
void finder_mouse(FinderState *f, SessionManager *mgr, Vec2F32 p, b32 press, b32 release, RectF32 R, f32 s) {
  if (!f->open || f->renaming) return;
  if (release) finder_release(f, mgr, p);
  else if (press) finder_press(f, mgr, p, R, s);
}
