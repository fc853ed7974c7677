// The viewer's input: every window event while it shows. Drags, the wheel,
// the header buttons, clicks in the text (double: the word, triple: the line),
// the editing keys and typed text. Text edits step over whole code points and
// leave read-only text alone.
#include <math.h>
#include "ui/viewer.h"
#include "ui/filetype.h"

// Turns window events into changes of one ViewerState. viewer_input turns away what is not the
// viewer's, then passes the rest to a handler by event kind. Hit tests read rectangles kept in the
// state, so they are only as current as the last stored layout. A drag is a flag plus the values
// at its press: viewer_press stores them, viewer_move works from them, and a release or lost focus
// clears the flags. Successful text edits end in viewer_edited, which also refreshes the line, the
// column and the scroll target.
enum : u64 { VIEWER_MULTI_CLICK_US = 400000 };

// Tables count as text here too, so code that must leave a table alone tests table_view as well.
static b32 viewer_text_kind(ViewerState *v) { return v->kind != FileKind_Image && v->kind != FileKind_Model3d; }

// Lines are 20 units high with 16 units of padding, times the scale: a content height of 416 at
// scale 1 gives (416 - 16) / 20 = 20. A height of 32 units or less, as before a layout exists,
// gives 10. Just above that the result can be 0, which viewer_scroll_to_caret ignores.
static u32 viewer_visible_lines(ViewerState *v, f32 s) {
  f32 h = v->content.y1 - v->content.y0;
  return h > 32 * s ? (u32)((h - 16 * s) / (20 * s)) : 10;
}

// After every caret motion and edit: line and column, and the caret kept in view.
static void viewer_after_move(ViewerState *v, f32 s) {
  v->change_count += 1;
  // The line must be fresh before the scrolling, because viewer_scroll_to_caret reads v->line
  // instead of searching for it.
  viewer_update_line_col(v);
  viewer_scroll_to_caret(v, viewer_visible_lines(v, s));
}

// Call this only after the buffer has really changed. Clearing the prompt matters for Esc: after
// an edit, the next Esc asks through viewer_request_close again instead of dropping the edits at
// once.
static void viewer_edited(ViewerState *v, f32 s) {
  v->modified = 1;
  v->prompt = ViewerPrompt_None;
  v->message[0] = 0;
  viewer_after_move(v, s);
}

// The selection is the range between anchor and caret, in either order, and equal offsets mean
// none. Extending therefore just leaves the anchor where it is.
static void viewer_move_to(ViewerState *v, u64 offset, b32 extend) {
  v->caret = min_of(offset, v->length);
  if (!extend) v->anchor = v->caret;
}

static f32 clampf(f32 x, f32 lo, f32 hi) { return x < lo ? lo : x > hi ? hi : x; }

static void viewer_select_at(ViewerState *v, u64 offset, u32 count) {
  if (count == 2) {
    // The run under the offset: blanks, word characters or other non-blank bytes.
    u64 lo = offset, hi = offset;
    u8 c = offset < v->length ? v->text[offset] : 0;
    auto same = [&](u8 d) -> b32 {
      if (c == ' ' || c == '\t') return d == ' ' || d == '\t';
      if (viewer_is_word_char(c)) return viewer_is_word_char(d);
      // Bytes of multi-byte characters are not word characters, so they all land in this class and
      // a run never ends inside a code point.
      return d != ' ' && d != '\t' && d != '\n' && d != '\r' && !viewer_is_word_char(d);
    };
    // On a line break or at the end of the text the run stays empty, which leaves a caret without
    // a selection. In "foo  bar", offset 4 is a blank and the run grows to 3..5.
    if (offset < v->length && c != '\n' && c != '\r') {
      while (lo > 0 && same(v->text[lo - 1])) lo -= 1;
      while (hi < v->length && same(v->text[hi])) hi += 1;
    }
    v->anchor = lo;
    v->caret = hi;
  } else {
    u64 start = viewer_line_start(v, offset);
    v->anchor = start;
    v->caret = viewer_line_end(v, start);
  }
}

static void viewer_text_click(ViewerState *v, WindowEvent *e, f32 s, b32 shift) {
  u64 offset = viewer_pos_from_point(v, e->position);
  if (!shift) {
    // An event without a time stamp gets the current time, so the multi-click test still has
    // something to compare.
    u64 t = e->timestamp_us ? e->timestamp_us : os_now_us();
    // Offsets are unsigned, so the smaller is taken from the larger; a plain difference could wrap
    // to a huge number.
    u64 distance = offset > v->last_click_offset ? offset - v->last_click_offset : v->last_click_offset - offset;
    // A click continues the series within 400 ms and three bytes of the last one, which tolerates
    // a slightly moving pointer.
    b32 again = v->click_count && t - v->last_click_us <= VIEWER_MULTI_CLICK_US && distance <= 3;
    v->click_count = again ? v->click_count + 1 : 1;
    v->last_click_us = t;
    v->last_click_offset = offset;
    if (v->click_count >= 2) {
      viewer_select_at(v, offset, v->click_count >= 3 ? 3 : 2);
      viewer_update_line_col(v);
      // Leaves before text_drag is set: otherwise the next small pointer move would pull the caret
      // and spoil the word or line just selected.
      return;
    }
  }
  // A Shift click keeps the anchor and so extends the selection. It skipped the block above and
  // does not count towards a double click.
  viewer_move_to(v, offset, shift);
  v->text_drag = 1;
  viewer_after_move(v, s);
}

// The factor multiplies, so the buttons' 1.25 and 0.8 undo each other exactly, unless a limit was
// hit in between.
static void viewer_zoom_image(ViewerState *v, f32 factor) { v->image_zoom = clampf(v->image_zoom * factor, 0.1f, 25); }
static void viewer_zoom_model(ViewerState *v, f32 factor) { v->zoom3d = clampf(v->zoom3d * factor, 0.2f, 15); }

static void viewer_press(ViewerState *v, WindowEvent *e, f32 s, b32 shift) {
  Vec2F32 p = e->position;
  // A press anywhere outside the panel counts as the close button. This comes before the tests by
  // kind, so it holds for images, models, tables and text alike.
  if (viewer_rect_contains(v->close_button, p) || !viewer_rect_contains(v->panel, p)) {
    viewer_request_close(v);
    return;
  }
  if (viewer_rect_contains(v->open_button, p)) {
    // Outside the viewer: "open" for documents, Explorer for programs; never a run.
    filetype_shell_hand_off(v->path, v->kind, 1);
    return;
  }
  if (v->kind == FileKind_Image) {
    if (viewer_rect_contains(v->zoom_in_button, p)) viewer_zoom_image(v, 1.25f);
    else if (viewer_rect_contains(v->zoom_out_button, p)) viewer_zoom_image(v, 0.8f);
    else if (viewer_rect_contains(v->action_button, p)) v->image_zoom = 1, v->image_pan = Vec2F32{0, 0};
    else if (viewer_rect_contains(v->content, p)) {
      v->pan_drag = 1;
      v->pan_drag_pointer = p;
      // The pan at the press is kept so that viewer_move can add the whole pointer distance to it,
      // with no error building up over many small moves.
      v->pan_drag_pan = v->image_pan;
    }
    return;
  }
  if (v->kind == FileKind_Model3d) {
    if (viewer_rect_contains(v->spin_button, p)) v->auto_spin = !v->auto_spin;
    else if (viewer_rect_contains(v->action_button, p)) v->yaw = 0, v->pitch = 0.38f, v->zoom3d = 1;
    else if (viewer_rect_contains(v->zoom_in_button, p)) viewer_zoom_model(v, 1.25f);
    else if (viewer_rect_contains(v->zoom_out_button, p)) viewer_zoom_model(v, 0.8f);
    else if (viewer_rect_contains(v->content, p)) {
      v->orbit_drag = 1;
      v->orbit_drag_pointer = p;
      v->orbit_drag_yaw = v->yaw;
      v->orbit_drag_pitch = v->pitch;
    }
    return;
  }
  // The same rectangle means something else per kind: it resets the view of an image or model,
  // switches a table to the editor, and saves text.
  if (viewer_rect_contains(v->action_button, p)) {
    if (v->table_view) viewer_edit_as_text(v);
    else viewer_save(v);
    return;
  }
  if (v->table_view) return;
  if (viewer_rect_contains(v->content, p)) viewer_text_click(v, e, s, shift);
}

static void viewer_move(ViewerState *v, Vec2F32 p, f32 s) {
  if (v->pan_drag) {
    v->image_pan = Vec2F32{v->pan_drag_pan.x + p.x - v->pan_drag_pointer.x, v->pan_drag_pan.y + p.y - v->pan_drag_pointer.y};
  } else if (v->orbit_drag) {
    // Measured from the press, not from the last move: 100 pixels sideways add 1.2 to the yaw. The
    // pitch is held within -1.4 and 1.4, while the yaw may run on without limit.
    v->yaw = v->orbit_drag_yaw + 0.012f * (p.x - v->orbit_drag_pointer.x);
    v->pitch = clampf(v->orbit_drag_pitch + 0.012f * (p.y - v->orbit_drag_pointer.y), -1.4f, 1.4f);
  } else if (v->text_drag && viewer_text_kind(v)) {
    // Only the caret follows the pointer. The anchor stays where the press put it, and that makes
    // the selection.
    v->caret = viewer_pos_from_point(v, p);
    // The scroll target counts lines. Each move event above or below the content shifts it by two,
    // so scrolling goes on only while the pointer keeps moving.
    if (p.y < v->content.y0) v->scroll_target = max_of(0.f, v->scroll_target - 2);
    else if (p.y > v->content.y1) v->scroll_target += 2;
    viewer_update_line_col(v);
  }
}

static void viewer_wheel(ViewerState *v, WindowEvent *e, f32 s, b32 shift) {
  f32 amount = e->delta.y;
  if (v->kind == FileKind_Image) {
    // A negative amount zooms in, a positive one out; zero, as from a purely sideways wheel,
    // changes nothing.
    if (amount) viewer_zoom_image(v, amount < 0 ? 1.15f : 0.87f);
    return;
  }
  if (v->kind == FileKind_Model3d) {
    if (amount) viewer_zoom_model(v, amount < 0 ? 1.15f : 0.87f);
    return;
  }
  // Long lines: Shift+wheel or a sideways wheel scrolls horizontally.
  f32 sideways = e->delta.x ? e->delta.x : shift ? amount : 0;
  if (sideways) {
    f32 cw = v->char_width > 0 ? v->char_width : 7.8f * s;
    // A delta of 120 moves eight character widths.
    v->scroll_x_target = max_of(0.f, v->scroll_x_target + sideways / 120 * 8 * cw);
    return;
  }
  // A delta of 120 moves four lines. Finer wheels send less, and anything but zero is raised to a
  // whole line: 15 would give 0.5 and becomes 1.
  f32 lines = amount / 120 * 4;
  if (lines > 0 && lines < 1) lines = 1;
  if (lines < 0 && lines > -1) lines = -1;
  v->scroll_target = max_of(0.f, v->scroll_target + lines);
}

static void viewer_copy(ViewerState *v) {
  // Without a selection the clipboard keeps what it holds.
  if (v->caret == v->anchor) return;
  TextFieldClipboard clipboard = textedit_get_clipboard();
  u64 lo = min_of(v->caret, v->anchor), hi = max_of(v->caret, v->anchor);
  if (clipboard.set_text) clipboard.set_text(str8(v->text + lo, hi - lo));
}

static void viewer_paste(ViewerState *v, f32 s) {
  TextFieldClipboard clipboard = textedit_get_clipboard();
  if (!clipboard.get_text) return;
  ArenaScope scratch = scratch_begin(0, 0);
  String8 text = clipboard.get_text(scratch.arena);
  // Pasted text is outside input too: only well-formed UTF-8 without NUL goes in.
  if (text.size && viewer_text_check(text.str, text.size) == ViewerReadOnly_None &&
      viewer_insert_text(v, text.str, text.size)) {
    viewer_edited(v, s);
  }
  scratch_end(scratch);
}

// Keys of the text kinds; every key is consumed. The letter chords are Ctrl
// without Alt: Ctrl+Alt is AltGr on many layouts, which types a character.
static void viewer_text_key(ViewerState *v, u32 key, b32 ctrl, b32 shift, b32 alt, f32 s) {
  b32 command = ctrl && !alt;
  b32 writable = v->read_only == ViewerReadOnly_None;
  u64 lo = min_of(v->caret, v->anchor), hi = max_of(v->caret, v->anchor);
  b32 selection = lo != hi;
  u32 visible = viewer_visible_lines(v, s);
  switch (key) {
    case Key_A:
      // Selecting everything updates line and column but skips viewer_after_move, so the view does
      // not jump to the end of the text.
      if (command) v->anchor = 0, v->caret = v->length, viewer_update_line_col(v);
      return;
    case Key_C:
      if (command && !shift) viewer_copy(v);
      return;
    case Key_X:
      if (command && selection) {
        // The copy comes first because the deletion removes the bytes. In read-only text a cut
        // still copies.
        viewer_copy(v);
        if (writable && viewer_delete_selection(v)) viewer_edited(v, s);
      }
      return;
    case Key_V:
      if (command && writable) viewer_paste(v, s);
      return;
    case Key_Backspace: {
      if (!writable) return;
      if (!selection) {
        if (v->caret == 0) return;
        // With nothing selected, the character or word to the left is selected first, so one
        // deletion path serves both cases.
        v->anchor = ctrl ? viewer_word_left(v, v->caret) : viewer_char_left(v, v->caret);
      }
      if (viewer_delete_selection(v)) viewer_edited(v, s);
      return;
    }
    case Key_Delete: {
      if (!writable) return;
      if (!selection) {
        if (v->caret >= v->length) return;
        v->anchor = ctrl ? viewer_word_right(v, v->caret) : viewer_char_right(v, v->caret);
      }
      if (viewer_delete_selection(v)) viewer_edited(v, s);
      return;
    }
    case Key_Tab:
      // Four blanks contain no line break, so they skip the conversion in viewer_insert_text that
      // Enter below needs.
      if (writable && viewer_replace_selection(v, (const u8 *)"    ", 4)) viewer_edited(v, s);
      return;
    case Key_Enter:
      if (writable && viewer_insert_text(v, (const u8 *)"\n", 1)) viewer_edited(v, s);
      return;
    case Key_Home: {
      u64 to = 0;
      if (!ctrl) {
        u64 start = viewer_line_start(v, v->caret), first = start;
        while (first < v->length && (v->text[first] == ' ' || v->text[first] == '\t')) first += 1;
        // Home switches between the first non-blank and the line start: with an indent of four, a
        // caret at column 6 goes to 4, then to 0, then back to 4.
        to = v->caret == first ? start : first;
      }
      viewer_move_to(v, to, shift);
      break;
    }
    case Key_End:
      viewer_move_to(v, ctrl ? v->length : viewer_line_end(v, v->caret), shift);
      break;
    case Key_Up: case Key_Down: case Key_PageUp: case Key_PageDown: {
      b32 up = key == Key_Up || key == Key_PageUp;
      u32 count = 1;
      if (key == Key_PageUp || key == Key_PageDown) {
        // A page keeps two lines of overlap: 20 visible lines move the caret by 18. The scroll
        // target moves by the same count, so the caret keeps its place in the view where it can.
        count = visible > 2 ? max_of(1u, visible - 2) : 10;
        v->scroll_target = max_of(0.f, v->scroll_target + (up ? -(f32)count : (f32)count));
      }
      u64 start = viewer_line_start(v, v->caret);
      // Counted in bytes from the line start. It stays fixed during one page move, so short lines
      // passed on the way do not shorten it.
      u64 column = v->caret - start;
      u64 to = v->caret;
      for (u32 i = 0; i < count; i += 1) {
        if (up) {
          if (start == 0) { to = 0; break; }
          // start - 1 is the line break that ends the previous line, so searching back from it
          // finds that line's start.
          start = viewer_line_start(v, start - 1);
        } else {
          u64 end = start;
          while (end < v->length && v->text[end] != '\n') end += 1;
          if (end >= v->length) { to = v->length; break; }
          start = end + 1;
        }
        to = viewer_column_offset(v, start, column);
      }
      viewer_move_to(v, to, shift);
      break;
    }
    case Key_Left: case Key_Right: {
      b32 left = key == Key_Left;
      u64 to;
      // A plain arrow with a selection goes to its edge and no further, even with Ctrl held.
      if (!shift && selection) to = left ? lo : hi;
      else if (ctrl) to = left ? viewer_word_left(v, v->caret) : viewer_word_right(v, v->caret);
      else to = left ? viewer_char_left(v, v->caret) : viewer_char_right(v, v->caret);
      viewer_move_to(v, to, shift);
      break;
    }
    default:
      return;
  }
  // Only the motions that broke out of the switch get here; edits have already run this through
  // viewer_edited.
  viewer_after_move(v, s);
}

static void viewer_key(ViewerState *v, WindowEvent *e, f32 s) {
  b32 ctrl = (e->modifiers & WmModifier_Ctrl) != 0, shift = (e->modifiers & WmModifier_Shift) != 0;
  b32 alt = (e->modifiers & WmModifier_Alt) != 0;
  // Ctrl+S alone saves: Ctrl+Shift+S and Ctrl+Alt+S are other commands' chords
  // (and AltGr+S types a character), never a write of the user's file.
  b32 ctrl_only = wm_modifier_bits(ctrl, shift, alt) == WmModifier_Ctrl;
  if (e->key == Key_Esc) {
    // A second Esc on the unsaved prompt drops the edits.
    if (v->prompt == ViewerPrompt_Unsaved) viewer_close(v);
    else viewer_request_close(v);
    return;
  }
  if (ctrl_only && e->key == Key_S) {
    viewer_save(v);
    return;
  }
  if (v->kind == FileKind_Model3d) {
    if (e->key == Key_Space) v->auto_spin = !v->auto_spin;
    return;
  }
  if (v->kind == FileKind_Image) return;
  if (v->table_view) {
    // Only scrolling and the switch to the editor: the table is never edited.
    if (ctrl_only && e->key == Key_E) viewer_edit_as_text(v);
    else if (e->key == Key_Up) v->scroll_target = max_of(0.f, v->scroll_target - 1);
    else if (e->key == Key_Down) v->scroll_target += 1;
    else if (e->key == Key_PageUp) v->scroll_target = max_of(0.f, v->scroll_target - 10);
    else if (e->key == Key_PageDown) v->scroll_target += 10;
    return;
  }
  viewer_text_key(v, e->key, ctrl, shift, alt, s);
}

static void viewer_char(ViewerState *v, u32 codepoint, f32 s) {
  // Control characters are refused as text, since Enter, Tab and Backspace are handled as keys in
  // viewer_text_key.
  if (!viewer_text_kind(v) || v->read_only || v->table_view || codepoint < 32 || codepoint == 127) return;
  u8 utf8[4];
  u32 n = utf8_encode_one(utf8, codepoint);
  if (n && viewer_replace_selection(v, utf8, n)) viewer_edited(v, s);
}

// Returns 1 when the event is used up, also when no handler did anything with it, and 0 when it
// should go on to others.
b32 viewer_input(ViewerState *v, WindowEvent *e, f32 s) {
  if (!viewer_is_visible(v)) return 0;
  // Adds 0 or 1. Pointer moves without a drag do not count as a change.
  v->change_count += e->kind != WindowEventKind_MouseMove || v->text_drag || v->pan_drag || v->orbit_drag;
  if (e->kind == WindowEventKind_WindowClose) return 0;
  if (e->kind == WindowEventKind_FocusLost) {
    // The release may go to another window once focus is lost, so drags end here. This stands
    // before the test of v->open and so also works while the viewer closes.
    v->text_drag = v->pan_drag = v->orbit_drag = 0;
    return 0;
  }
  // A closing viewer is only a picture fading out: input goes to what lies under it.
  if (!v->open) return 0;
  b32 shift = (e->modifiers & WmModifier_Shift) != 0;
  switch (e->kind) {
    case WindowEventKind_MouseMove: viewer_move(v, e->position, s); break;
    case WindowEventKind_Release:
      if (e->key == Key_LeftMouseButton) v->text_drag = v->pan_drag = v->orbit_drag = 0;
      break;
    case WindowEventKind_Scroll: viewer_wheel(v, e, s, shift); break;
    case WindowEventKind_Press:
      if (e->key == Key_LeftMouseButton) viewer_press(v, e, s, shift);
      else if (e->key != Key_MiddleMouseButton && e->key != Key_RightMouseButton) viewer_key(v, e, s);
      break;
    case WindowEventKind_Text: viewer_char(v, e->character, s); break;
    default: break;
  }
  return 1;
}
