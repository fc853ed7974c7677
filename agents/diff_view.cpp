// The diff view's model: opening a file's diff job and adopting its result,
// the card's layout, hunk navigation and the view's keys, mouse and wheel.
#include "agents/diff_view.h"
#include "agents/git_jobs.h"
#include <math.h>

static RectF32 diff_rect(Rng2F32 r) { return rect_make(r.p0.x, r.p0.y, r.p1.x, r.p1.y); }
static Rng2F32 diff_rng(RectF32 r) { return Rng2F32{{r.x0, r.y0}, {r.x1, r.y1}}; }
// Written as a negated test, so an inverted rectangle, or one holding a NaN, counts as empty along
// with a zero-sized one.
static b32 diff_rect_empty(RectF32 r) { return !(r.x1 > r.x0 && r.y1 > r.y0); }

// The diff shares the preview card with other kinds of file, so an open card alone does not mean a
// diff is showing.
b32 diff_view_is_open(PreviewState *preview) { return preview && preview->open && preview->kind == FileKind_GitDiff; }

//- Parsing

void diff_view_parse(PreviewState *preview, const char *title, String8 text, u64 owner) {
  // The text parse leaves the job and image alone, so both are dropped here. Any job still in the
  // field is released, which is why adoption empties the field first.
  git_job_release(preview->diff.job);
  preview->diff.job = 0;
  preview_image_release(preview);
  diff_view_parse_text(preview, title, text, owner);
}

//- The job

void diff_view_open(PreviewState *preview, String8 folder, const char *path) {
  if (!preview) return;
  // Parsing empty text clears the old rows and flags, sets the title and opens the card. It has to
  // come before the new job is stored and loading or failed is set, since it would wipe all three.
  diff_view_parse(preview, path, str8_empty(), 0);
  DiffViewState *d = &preview->diff;
  // The path as given: one of 260 bytes or more is refused by the job, never cut.
  String8 file = path ? str8_cstring(path) : str8_empty();
  d->job = file.size ? git_job_start(folder, file, 1) : 0;
  if (d->job) d->loading = 1;
  else d->failed = 1;
  log_printf("[diff] %s in %.*s: %s\n", preview->path, str8_varg(folder), d->job ? "loading" : "no diff job");
}

// Does nothing while the job is still running, so it can be called repeatedly. The parse resets
// the scroll and opens the card again.
void diff_view_adopt_job(PreviewState *preview) {
  DiffViewState *d = &preview->diff;
  GitJob *job = d->job;
  if (!job || !git_job_is_done(job)) return;
  // Taken out of the field first: the parse releases whatever job it finds there, and this one's
  // text is still to be read.
  d->job = 0;
  // The parse writes the title into preview->path, so the title must be a copy and not point into
  // that same buffer.
  char title[PREVIEW_PATH_CAPACITY];
  memcpy(title, preview->path, sizeof(title));
  diff_view_parse(preview, title, str8(job->diff_text, job->diff_length), d->owner[0]);
  // The result flags are set after the parse because the parse zeroes them.
  d->failed = job->failed ? 1 : 0;
  d->truncated = job->truncated ? 1 : 0;
  d->not_repository = job->not_repository ? 1 : 0;
  // The file's head decides only where git printed no text rows (it read the
  // file as binary); rows git printed are shown as they are.
  if (!d->hunk_count) d->text_encoding = job->text_encoding;
  d->converted = job->converted ? 1 : 0;
  d->old_encoding = job->old_encoding;
  // Released last. The rows point into the parse's own copy of the text, so they outlive the job.
  git_job_release(job);
}

// Adoption would open the card again; with the job gone it finds nothing to adopt. Rows already
// parsed stay.
void diff_view_cancel_job(PreviewState *preview) {
  DiffViewState *d = &preview->diff;
  git_job_release(d->job);
  d->job = 0;
  d->loading = 0;
}

// The rows and their text live in the arena, so their pointers and counts are cleared along with
// it. The next parse allocates a new arena.
void diff_view_release(PreviewState *preview) {
  DiffViewState *d = &preview->diff;
  if (d->arena) arena_destroy(d->arena);
  d->arena = 0;
  d->text = 0;
  d->text_length = 0;
  d->rows = 0;
  d->row_count = 0;
}

b32 diff_view_job_running(PreviewState *preview) { return preview->diff.job != 0; }

// Measured in rows, not pixels: 100 rows with 30.5 visible give 69.5, which puts the last row at
// the bottom edge. Before the first layout at least one row counts as visible.
f32 diff_view_scroll_max(PreviewState *preview) {
  DiffViewState *d = &preview->diff;
  f32 visible = d->visible_rows >= 1 ? d->visible_rows : 1;
  return max_of(0.f, (f32)d->row_count - visible);
}

void diff_view_install(void) {
  PreviewDiffHooks hooks = {diff_view_adopt_job, diff_view_cancel_job, diff_view_release, diff_view_job_running,
                            diff_view_scroll_max};
  preview_set_diff_hooks(&hooks);
}

//- Layout and navigation

static void diff_clamp_scroll(PreviewState *preview) {
  // Both values are clamped, since a taller card or fewer rows lowers the limit under a position
  // already reached.
  f32 top = diff_view_scroll_max(preview);
  preview->scroll_target = clamp_of(0.f, preview->scroll_target, top);
  preview->scroll_position = clamp_of(0.f, preview->scroll_position, top);
}

void diff_view_layout(PreviewState *preview, RectF32 area, f32 s, RectF32 sidebar) {
  DiffViewState *d = &preview->diff;
  d->sidebar = diff_rng(sidebar);
  f32 limit = area.x1 - 16 * s;
  // The card makes room for the sidebar only if at least 760 scaled pixels remain beside it;
  // otherwise it is laid out as if there were none. At scale 1 in an area from 0 to 1600, no
  // sidebar gives a panel from 200 to 1400, and a sidebar starting at 1200 gives 16 to 1188.
  if (!diff_rect_empty(sidebar) && sidebar.x0 - area.x0 >= 760 * s) limit = sidebar.x0 - 12 * s;
  f32 width = clamp_of(1.f, limit - area.x0 - 16 * s, 1200 * s);
  f32 left = floorf((area.x0 + 16 * s + limit - width) / 2);
  f32 height = clamp_of(1.f, area.y1 - area.y0 - 32 * s, 820 * s);
  f32 top = floorf((area.y0 + area.y1 - height) / 2);
  RectF32 panel = rect_make(left, top, left + width, top + height);
  d->panel = diff_rng(panel);
  RectF32 close = rect_make(panel.x1 - 44 * s, top + 12 * s, panel.x1 - 12 * s, top + 44 * s);
  d->close_button = diff_rng(close);
  d->next_button = diff_rng(rect_make(close.x0 - 38 * s, close.y0, close.x1 - 38 * s, close.y1));
  d->prev_button = diff_rng(rect_make(close.x0 - 72 * s, close.y0, close.x1 - 72 * s, close.y1));
  preview->close_rect = d->close_button;
  // 88 scaled pixels are kept above the rows and 30 below. The min and max keep the bottom from
  // rising above the top in a very short panel.
  f32 rows_top = min_of(top + 88 * s, panel.y1);
  f32 rows_bottom = min_of(max_of(top + 88 * s, panel.y1 - 30 * s), panel.y1);
  d->rows_area = diff_rng(rect_make(panel.x0 + 1, rows_top, panel.x1 - 1, rows_bottom));
  // Rows are 20 scaled pixels high and the count keeps its fraction: a panel of 820 leaves 702, or
  // 35.1 rows.
  d->visible_rows = max_of(1.f, (rows_bottom - rows_top) / (20 * s));
  diff_clamp_scroll(preview);
}

RectF32 diff_view_panel(PreviewState *preview) {
  // A closing card keeps its panel until its opacity has faded to 0.01.
  if (!preview || !(preview->open || preview->opacity.position > 0.01f) || preview->kind != FileKind_GitDiff) return RectF32{};
  return diff_rect(preview->diff.panel);
}

i32 diff_view_next_hunk(PreviewState *preview, b32 forward) {
  DiffViewState *d = &preview->diff;
  // Searches from the scroll target, not the animated position, so quick repeats step on from the
  // last jump. With hunks at rows 0, 40 and 90 and the target at 40, forward finds 90 and back
  // finds 0.
  i32 at = (i32)floorf(max_of(0.f, preview->scroll_target));
  i32 found = -1;
  if (forward) {
    for (i32 i = at + 1; i < (i32)d->row_count && found < 0; i += 1) if (d->rows[i].kind == DiffRowKind_Hunk) found = i;
  } else {
    for (i32 i = min_of(at - 1, (i32)d->row_count - 1); i >= 0 && found < 0; i -= 1) if (d->rows[i].kind == DiffRowKind_Hunk) found = i;
  }
  if (found < 0) return -1;
  preview->scroll_target = (f32)found;
  // A hunk near the end may lie below the furthest scroll, so the returned row can be greater than
  // the target.
  diff_clamp_scroll(preview);
  return found;
}

//- Input

static b32 diff_holds(Rng2F32 r, Vec2F32 p) { return p.x >= r.p0.x && p.x < r.p1.x && p.y >= r.p0.y && p.y < r.p1.y; }

static void diff_scroll_x_by(DiffViewState *d, f32 amount) {
  d->scroll_x = clamp_of(0.f, d->scroll_x + amount, max_of(0.f, d->scroll_x_max));
}

b32 diff_view_input(PreviewState *preview, WindowEvent *e, RectF32 area, f32 s, RectF32 sidebar) {
  if (!preview || !e) return 0;
  DiffViewState *d = &preview->diff;
  // Tested before the open check: the press that closed the card leaves its release to be taken
  // here, when the card is no longer open.
  if (e->kind == WindowEventKind_Release && e->key == Key_LeftMouseButton && d->swallow_release) {
    d->swallow_release = 0;
    return 1;
  }
  if (!diff_view_is_open(preview)) return 0;
  b32 ctrl = (e->modifiers & WmModifier_Ctrl) != 0, shift = (e->modifiers & WmModifier_Shift) != 0;
  b32 mouse = e->key >= Key_LeftMouseButton && e->key <= Key_RightMouseButton;
  b32 sidebar_open = !diff_rect_empty(sidebar);
  // With the sidebar open, Tab and the digits 1 to 3 without Ctrl are passed on unconsumed.
  if (e->kind == WindowEventKind_Press && !mouse && sidebar_open &&
      (e->key == Key_Tab || ((e->key == Key_1 || e->key == Key_2 || e->key == Key_3) && !ctrl))) {
    return 0;
  }
  // Laid out anew for each event, so the hit tests below use the current area and scale.
  diff_view_layout(preview, area, s, sidebar);
  b32 in_panel = diff_holds(d->panel, e->position);
  if (e->kind == WindowEventKind_MouseMove || (e->kind == WindowEventKind_Press && mouse)) d->pointer = e->position;
  switch (e->kind) {
    case WindowEventKind_Scroll: {
      if (in_panel) {
        if (shift) diff_scroll_x_by(d, e->delta.y / 120.f * 64 * s);
        else preview_wheel(preview, e->delta.y);
        return 1;
      }
      // Outside the panel the wheel is consumed without effect, except over an open sidebar, which
      // gets it.
      return !(sidebar_open && diff_holds(diff_rng(sidebar), e->position));
    }
    case WindowEventKind_Press: {
      if (mouse) {
        if (e->key != Key_LeftMouseButton) return in_panel;
        if (in_panel) {
          d->swallow_release = 1;
          if (diff_holds(d->close_button, e->position)) preview_close(preview);
          else if (diff_holds(d->prev_button, e->position)) diff_view_next_hunk(preview, 0);
          else if (diff_holds(d->next_button, e->position)) diff_view_next_hunk(preview, 1);
          return 1;
        }
        // A left click outside the panel closes the card unless it lands on the open sidebar.
        if (sidebar_open && diff_holds(diff_rng(sidebar), e->position)) return 0;
        d->swallow_release = 1;
        preview_close(preview);
        return 1;
      }
      // A page keeps two rows of overlap: 35.1 visible rows move by 33.1.
      f32 page = max_of(1.f, d->visible_rows - 2);
      // J and K act plain and N also with Shift (which turns it back); with any
      // other modifier they are not the view's keys, and are taken without effect.
      u32 key = e->key, mods = e->modifiers & (WmModifier_Ctrl | WmModifier_Shift | WmModifier_Alt);
      if ((key == Key_J || key == Key_K) && mods) key = Key_None;
      if (key == Key_N && (mods & ~(u32)WmModifier_Shift)) key = Key_None;
      switch (key) {
        case Key_Esc: preview_close(preview); break;
        case Key_J: case Key_Down: preview->scroll_target += 3; break;
        case Key_K: case Key_Up: preview->scroll_target -= 3; break;
        case Key_N: diff_view_next_hunk(preview, !shift); break;
        case Key_Space: case Key_PageDown: preview->scroll_target += page; break;
        case Key_PageUp: preview->scroll_target -= page; break;
        case Key_Home: preview->scroll_target = 0; d->scroll_x = 0; break;
        case Key_End: preview->scroll_target = (f32)d->row_count; break;
        case Key_Left: diff_scroll_x_by(d, -64 * s); break;
        case Key_Right: diff_scroll_x_by(d, 64 * s); break;
        default: break;
      }
      // The keys above may overshoot, End by going to the row count itself; this clamp brings the
      // target back in range. Unknown keys are consumed too.
      f32 top = diff_view_scroll_max(preview);
      preview->scroll_target = clamp_of(0.f, preview->scroll_target, top);
      return 1;
    }
    case WindowEventKind_Release:
    case WindowEventKind_Text: return 1;
    default: return 0;
  }
}

//- Texts

String8 diff_view_footer_text(PreviewState *preview) {
  if (preview->diff.truncated) return str8_lit("Large diff: showing the first 2 MB");
  return str8_lit("Esc close  \xC2\xB7  N / Shift+N change  \xC2\xB7  Shift+scroll horizontal");
}

String8 diff_view_before_note(PreviewState *preview) {
  DiffViewState *d = &preview->diff;
  if (!d->converted) return str8_empty();
  if (d->old_encoding == TextEncoding_Utf16) return str8_lit("the old file is UTF-16 text");
  if (d->old_encoding == TextEncoding_Utf32) return str8_lit("the old file is UTF-32 text");
  return str8_lit("the old file is binary");
}

b32 diff_view_message(PreviewState *preview, String8 *first, String8 *second) {
  DiffViewState *d = &preview->diff;
  *first = *second = str8_empty();
  // The order matters: a loading or failed view has no rows either and would otherwise read as
  // having no text changes. The encodings come before binary so that a UTF-16 file is named as
  // such.
  if (d->loading) *first = str8_lit("Loading changes...");
  else if (d->not_repository) *first = str8_lit(GIT_NOT_REPOSITORY_TEXT);
  else if (d->failed) *first = str8_lit("Could not load this diff"), *second = str8_lit("Close and reopen the file to retry.");
  else if (d->text_encoding == TextEncoding_Utf16) *first = str8_lit("This file is not UTF-8 text: it is UTF-16");
  else if (d->text_encoding == TextEncoding_Utf32) *first = str8_lit("This file is not UTF-8 text: it is UTF-32");
  else if (d->binary) *first = str8_lit("Binary file changed"), *second = str8_lit("This file cannot be compared as text.");
  else if (!d->row_count) {
    *first = str8_lit("No text changes");
    *second = str8_lit("The file may have been renamed or its permissions changed.");
  } else {
    return 0;
  }
  return 1;
}
