// The sidebar controller and the toast.
#include "agents/sidebar.h"
#include "agents/diff_view.h"
#include <math.h>
#include <stdio.h>

//- Measuring

static f32 sidebar_measure_estimate(FontTag font, f32 size_px, String8 text) {
  (void)font;
  // Continuation bytes (binary 10xxxxxx) are not counted, so a multi-byte UTF-8 character adds one
  // point. Four points at 10 px measure 0.55 * 10 * 4 = 22 px.
  u64 points = 0;
  for (u64 i = 0; i < text.size; i += 1) points += (text.str[i] & 0xC0) != 0x80;
  return 0.55f * size_px * (f32)points;
}
static SidebarMeasure *sidebar_measure_fn = sidebar_measure_estimate;
// A null argument puts the estimate back, so the pointer that sidebar_measure calls through is not
// null. The setting is shared by all sidebar records.
void sidebar_set_measure(SidebarMeasure *measure) { sidebar_measure_fn = measure ? measure : sidebar_measure_estimate; }
f32 sidebar_measure(FontTag font, f32 size_px, String8 text) { return sidebar_measure_fn(font, size_px, text); }

//- Record and geometry

void sidebar_init(SidebarState *sb) {
  // Clears the pointers too without releasing what they refer to, so a record with a running
  // status job has to go through sidebar_shutdown first or the job is lost.
  memset(sb, 0, sizeof(*sb));
  sb->tab_indicator = SpringApproach{0, 0, 0, 900};
  // Value and target both start at 1, so the first content is shown at full strength;
  // sidebar_select_tab lowers the value later.
  sb->content_fade = SpringApproach{1, 1, 0, 1600};
  sb->visibility = Spring{0, 0, 0, 320, 26};
  sb->slide = Spring{0, 0, 0, 320, 26};
  sb->scroll = Spring{0, 0, 0, 280, 24};
  sb->toast_opacity = Spring{0, 0, 0, 340, 26};
}

// The panel grows from the right edge of the area as the slide goes from 0 to 1. With an area from
// 0 to 1000, scale 1 and a slide of 0.5 the left edge is 1000 - 192 = 808. The clamp is needed
// because a spring can pass its target, and a null record gives a rectangle of no width.
RectF32 sidebar_rect(SidebarState *sb, RectF32 area, f32 s) {
  f32 f = sb ? clamp_of(0.f, sb->slide.position, 1.f) : 0.f;
  return rect_make(area.x1 - f * min_of(384 * s, area.x1 - area.x0), area.y0, area.x1, area.y1);
}

// Close and action are placed from the right edge, and the tab strip takes what is left, between 8
// and 140 scaled px. A 384 px panel at scale 1 leaves 270, so the strip is 140 wide and each tab
// (140 - 8) / 3 = 44. The lower bound keeps the tab width from going negative on a very narrow
// panel.
SidebarHeaderLayout sidebar_header_layout(RectF32 r, f32 s) {
  SidebarHeaderLayout h = {};
  h.close = rect_make(r.x1 - 46 * s, r.y0 + 20 * s, r.x1 - 14 * s, r.y0 + 52 * s);
  h.action = rect_make(r.x1 - 84 * s, r.y0 + 20 * s, r.x1 - 52 * s, r.y0 + 52 * s);
  f32 w = clamp_of(8 * s, h.action.x0 - 12 * s - (r.x0 + 18 * s), 140 * s);
  h.strip = rect_make(r.x0 + 18 * s, r.y0 + 16 * s, r.x0 + 18 * s + w, r.y0 + 56 * s);
  f32 t = (w - 8 * s) / 3;
  for (u32 i = 0; i < 3; i += 1) h.tabs[i] = rect_make(r.x0 + 22 * s + t * i, r.y0 + 20 * s, r.x0 + 22 * s + t * (i + 1), r.y0 + 52 * s);
  return h;
}

// Drawing and hit tests need the same rectangle, and its top depends on the tab. The min and max
// keep it from turning inside out when the panel is shorter than the header plus the 40 px left
// free below: the list then has no height.
RectF32 sidebar_list_rect(RectF32 r, f32 s, i32 tab) {
  f32 h = tab == SidebarTab_Alerts ? 144.f : tab == SidebarTab_Changes ? 160.f : 216.f;
  f32 top = min_of(r.y1, r.y0 + h * s);
  return rect_make(r.x0 + 10 * s, top, r.x1 - 10 * s, max_of(top, r.y1 - 40 * s));
}

// The base card already has room for one body line, so only the lines after the first add height.
// Zero lines (not wrapped yet) is treated like one, and the card stops at the bottom of the area.
RectF32 toast_card_rect(SidebarState *sb, RectF32 a, f32 s) {
  RectF32 r = toast_rect(a, s);
  u32 lines = sb ? min_of(sb->toast_body_lines, (u32)ALERT_BODY_LINES_MAX) : 0;
  if (lines > 1) r.y1 = min_of(a.y1, r.y1 + (lines - 1) * ALERT_BODY_LINE * s);
  return r;
}

// The side margin is 5% of the width but at most 16 scaled px, which keeps a card usable in a
// small area: a width of 200 at scale 1 gives a margin of 10 and a card of 180. The top sits 48 px
// down and moves up, no further than the area's top, when the card would not fit below.
RectF32 toast_rect(RectF32 a, f32 s) {
  f32 w = a.x1 - a.x0;
  f32 m = min_of(16 * s, max_of(0.f, 0.05f * w));
  f32 width = min_of(360 * s, max_of(0.f, w - 2 * m));
  f32 top = min_of(a.y0 + 48 * s, max_of(a.y0, a.y1 - 88 * s - m));
  return rect_make(a.x1 - m - width, top, a.x1 - m, min_of(a.y1, top + 88 * s));
}

// An alert without a wrap record counts as one line. The result is at least 1, which
// sidebar_alert_row_height relies on: it subtracts 1 from this unsigned number.
u32 sidebar_alert_body_lines(SidebarState *sb, u32 alert_id) {
  for (u32 k = 0; sb && k < sb->alert_wrap_count; k += 1) {
    if (sb->alert_wraps[k].alert_id == alert_id) return clamp_of(1u, sb->alert_wraps[k].lines, (u32)ALERT_BODY_LINES_MAX);
  }
  return 1;
}

// Clicks and the wheel add up these heights, so they must agree with the rows as drawn. At scale 1
// a one-line alert is 84 px, or 104 px when it has a file count or line counts to show.
f32 sidebar_alert_row_height(SidebarState *sb, const Alert *a, f32 s) {
  b32 tall = a->changes.file_count || a->changes.lines_added || a->changes.lines_deleted;
  return (tall ? 104.f : 84.f) * s + (sidebar_alert_body_lines(sb, a->id) - 1) * ALERT_BODY_LINE * s;
}

// A partial count reads "3+ files" and a complete one "1 file" or "3 files". A partial count of
// zero says nothing useful and leaves the text empty. The result points into the caller's buffer.
String8 sidebar_alert_files_text(const AlertChanges *c, char buffer[32]) {
  buffer[0] = 0;
  if (c->partial && c->file_count) snprintf(buffer, 32, "%u+ files", (u32)c->file_count);
  else if (!c->partial) snprintf(buffer, 32, "%u file%s", (u32)c->file_count, c->file_count == 1 ? "" : "s");
  return str8_cstring(buffer);
}

//- Tabs, opening and closing

static void sidebar_close_diff(PreviewState *preview) {
  // A preview that shows something other than a diff stays open.
  if (preview && diff_view_is_open(preview)) preview_close(preview);
}

void sidebar_select_tab(SidebarState *sb, i32 tab) {
  if (!sb || tab < 0 || tab > 2) return;
  if (tab != sb->tab) {
    // The target is saved rather than the position, which may still be on its way there. The clamp
    // keeps a bad tab value from indexing outside the array.
    sb->saved_scroll[clamp_of(0, sb->tab, 2)] = sb->scroll_target;
    sb->scroll_target = sb->saved_scroll[tab];
    // The new tab starts at its own saved place at once; without this the list would glide there
    // from the old tab's offset.
    sb->scroll.position = sb->scroll.target = sb->scroll_target;
    sb->scroll.velocity = 0;
    sb->alerts_keep_visible = sb->changes_keep_visible = sb->files_keep_visible = 0;
    sb->content_fade.value = sb->reduced_motion ? 1.f : 0.65f;
    sb->content_fade.velocity = 0;
    sb->tab = tab;
  }
  // Runs for the current tab as well, so selecting it again still aims the indicator and opens the
  // root of the Files tab.
  sb->tab_indicator.target = (f32)tab;
  if (tab == SidebarTab_Files) sidebar_files_open_root(sb);
  if (sb->reduced_motion) {
    sb->tab_indicator.value = sb->tab_indicator.target;
    sb->tab_indicator.velocity = 0;
  }
}

// Selecting Changes here starts no git status; that is done by sidebar_changes_set_folder.
void sidebar_open(SidebarState *sb, i32 tab) {
  if (!sb) return;
  sidebar_select_tab(sb, tab);
  sb->open = 1;
  sb->visibility.target = sb->slide.target = 1;
}

static void sidebar_drop_status_job(SidebarState *sb) {
  git_job_release(sb->status_job);
  // A nonzero status_job means a job whose result is still awaited, and sidebar_update,
  // sidebar_is_animating and the key and mouse handlers all test it, so the pointer must be
  // cleared along with the release.
  sb->status_job = 0;
}

// Keys stop at once because open is 0, while the springs still carry the panel out over the next
// frames. The last status is kept, so its folder is there for the next refresh.
void sidebar_close(SidebarState *sb) {
  if (!sb) return;
  sidebar_drop_status_job(sb);
  sidebar_files_release(sb);
  sb->open = 0;
  sb->visibility.target = sb->slide.target = 0;
}

void sidebar_shutdown(SidebarState *sb) {
  if (!sb) return;
  sidebar_drop_status_job(sb);
  sidebar_files_release(sb);
}

void sidebar_changes_set_folder(SidebarState *sb, String8 folder) {
  if (!sb) return;
  // The folder is copied first because it may point into status.top_level itself, as it does when
  // sidebar_refresh_changes calls; that field is written again below. A longer path is cut to
  // GIT_PATH_MAX - 1 bytes.
  char buffer[GIT_PATH_MAX];
  u64 n = min_of(folder.size, (u64)GIT_PATH_MAX - 1);
  if (n) memcpy(buffer, folder.str, n);
  buffer[n] = 0;
  // The selection is remembered by path, since the row numbers may differ in the new status.
  // sidebar_update looks the path up when the job is done.
  if (sb->changes_selection < sb->status.row_count) {
    memcpy(sb->selected_file, sb->status.rows[sb->changes_selection].path, GIT_PATH_MAX);
  } else {
    sb->selected_file[0] = 0;
  }
  sidebar_drop_status_job(sb);
  // Another folder drops the old rows, selection and scroll at once. For the same folder the old
  // rows stay in place until the new status arrives, so a refresh does not empty the list.
  if (strcmp(buffer, sb->status.top_level) != 0) {
    memset(&sb->status, 0, sizeof(sb->status));
    sb->changes_selection = 0;
    sb->selected_file[0] = 0;
    sb->saved_scroll[SidebarTab_Changes] = 0;
    // The live scroll fields belong to whichever tab is current, so they are reset only when that
    // is Changes.
    if (sb->tab == SidebarTab_Changes) {
      sb->scroll_target = sb->scroll.position = sb->scroll.target = sb->scroll.velocity = 0;
    }
  }
  memcpy(sb->status.top_level, buffer, n + 1);
  sb->status_job = git_job_start(str8((u8 *)buffer, n), str8_empty(), 0);
  // With no job there is nothing for sidebar_update to collect, so the failure has to be recorded
  // here.
  if (!sb->status_job) sb->status.failed = 1;
}

static void sidebar_refresh_changes(SidebarState *sb) {
  String8 top = str8_cstring(sb->status.top_level);
  sidebar_changes_set_folder(sb, top.size ? top : str8_lit("."));
}

//- Per frame

void sidebar_update(SidebarState *sb, f32 dt, u64 now_us) {
  if (!sb) return;
  sb->now_us = now_us;
  sidebar_files_update(sb);
  if (sb->status_job && git_job_is_done(sb->status_job)) {
    // The result lives in the job, so it is copied out before the job is released.
    sb->status = sb->status_job->status;
    sidebar_drop_status_job(sb);
    u32 n = sb->status.row_count;
    if (!n) {
      sb->changes_selection = 0;
    } else {
      // The old row number, limited to the new list, is the fallback when the remembered file has
      // gone. With row 4 selected and 3 rows left it becomes 2, unless the path is found, say in
      // row 1.
      sb->changes_selection = min_of(sb->changes_selection, n - 1);
      i32 r = sb->selected_file[0] ? git_status_find_row(&sb->status, str8_cstring(sb->selected_file)) : -1;
      if (r >= 0) sb->changes_selection = (u32)r;
    }
  }
  spring_step(&sb->visibility, dt);
  spring_step(&sb->slide, dt);
  // scroll_target is the value the handlers set; the spring only follows it.
  sb->scroll.target = sb->scroll_target;
  spring_step(&sb->scroll, dt);
  // Reduced motion makes the tab indicator and the content fade jump; the panel, scroll and toast
  // springs keep stepping.
  if (sb->reduced_motion) {
    sb->tab_indicator.value = sb->tab_indicator.target;
    sb->tab_indicator.velocity = 0;
    sb->content_fade.value = 1;
    sb->content_fade.velocity = 0;
  } else {
    spring_approach(&sb->tab_indicator, dt);
    spring_approach(&sb->content_fade, dt);
  }
  toast_step(sb, dt, now_us);
}

static b32 spring_moving(f32 position, f32 target, f32 velocity) {
  // Speed counts as well as distance, because a spring that swings through its target is briefly
  // on it while still moving.
  return fabsf(position - target) >= 0.005f || fabsf(velocity) >= 0.005f;
}

b32 sidebar_is_animating(SidebarState *sb) {
  if (!sb) return 0;
  // A running job counts as movement although nothing moves: its result is picked up in
  // sidebar_update, which needs further frames.
  if (sb->status_job || sidebar_files_busy(sb) || toast_is_fading(sb)) return 1;
  return spring_moving(sb->tab_indicator.value, sb->tab_indicator.target, sb->tab_indicator.velocity) ||
         spring_moving(sb->content_fade.value, sb->content_fade.target, sb->content_fade.velocity) ||
         spring_moving(sb->visibility.position, sb->visibility.target, sb->visibility.velocity) ||
         spring_moving(sb->slide.position, sb->slide.target, sb->slide.velocity) ||
         spring_moving(sb->scroll.position, sb->scroll.target, sb->scroll.velocity);
}

//- Toast

void toast_show(SidebarState *sb, const Alert *alert, u64) {
  if (!sb || !alert) return;
  sb->toast_present = 1;
  // A copy, so the toast can still be shown and clicked after the alert has left the store.
  sb->toast_alert = *alert;
  sb->toast_body_lines = 0;   // the drawer wraps the new body
  sb->toast_opacity.position = 0;
  sb->toast_opacity.velocity = 0;
  sb->toast_opacity.target = 1;
  // Zero means the time has not started; toast_step sets it when the fade-in is at rest.
  sb->toast_expiry_us = 0;
}

// The fade moves with the frames, whose steps are cut short on a slow machine,
// while the toast's time is the wall clock's: so the time starts only once the
// fade-in has come to rest, and a slow machine shows the toast whole as long as
// a fast one. Coming to rest exactly also gives the fade a definite end.
void toast_step(SidebarState *sb, f32 dt, u64 now_us) {
  // Steps even when no toast is present: toast_hide clears that flag at once, and without this
  // step the opacity would stay off its target and toast_is_fading would hold forever.
  spring_step_to_rest(&sb->toast_opacity, dt, TOAST_REST_EPSILON);
  if (!sb->toast_present) return;
  if (sb->toast_opacity.target > 0 && !sb->toast_expiry_us) {
    if (sb->toast_opacity.position == sb->toast_opacity.target && sb->toast_opacity.velocity == 0) {
      sb->toast_expiry_us = now_us + TOAST_SHOW_US;
    }
    return;
  }
  // Reached first when the time runs out, then on each frame of the fade-out, until the opacity is
  // down to 0.01 and the toast ends.
  if (now_us >= sb->toast_expiry_us) {
    sb->toast_opacity.target = 0;
    if (sb->toast_opacity.position <= 0.01f) sb->toast_present = 0;
  }
}

// A toast shown whole is still: only its fade moves, and its time running out is
// a timed change the frame wakes for (toast_expiry_us).
// The fade counts until toast_step has snapped it onto its target, which is
// also when the toast's time starts.
b32 toast_is_fading(SidebarState *sb) {
  return sb && (sb->toast_opacity.position != sb->toast_opacity.target || sb->toast_opacity.velocity != 0);
}

// The panel must have slid and faded out nearly all the way, not just be marked closed, so the
// toast and a closing sidebar are not shown together.
b32 toast_is_showing(SidebarState *sb) {
  return sb && sb->toast_present && !sb->open && sb->slide.position <= 0.01f && sb->visibility.position <= 0.01f &&
         sb->toast_opacity.position > 0.01f;
}

// The toast stops taking clicks at once, while toast_step brings the opacity down to rest.
void toast_hide(SidebarState *sb) {
  sb->toast_present = 0;
  sb->toast_opacity.target = 0;
}

// Also does its work without a fresh alert: later calls with null release the one that waits. If
// alert 7 arrives while covered, its id is kept, and the first call with nothing covering and the
// sidebar closed shows it. There is one waiting place, so a newer alert replaces an older one.
void toast_announce(SidebarState *sb, AlertStore *store, const Alert *fresh, b32 covered, u64 now_us) {
  if (!sb) return;
  // An open sidebar hides the toast as a covering overlay does (the viewer even
  // lies over both): the alert's toast waits for them to close.
  if (fresh && (covered || sb->open)) sb->toast_waiting_id = fresh->id;
  else if (fresh) {
    sb->toast_waiting_id = 0;
    toast_show(sb, fresh, now_us);
  }
  if (!sb->toast_waiting_id || covered) return;
  if (sb->open) {
    // The Alerts tab lists the alert; another tab keeps the toast waiting until the sidebar closes.
    if (sb->tab == (s32)SidebarTab_Alerts) sb->toast_waiting_id = 0;
    return;
  }
  // The id is looked up again because the alert may have been removed or read while it waited; in
  // both cases no toast appears.
  Alert *waiting = alert_find(store, sb->toast_waiting_id);
  sb->toast_waiting_id = 0;
  if (waiting && !waiting->read) toast_show(sb, waiting, now_us);
}

static void toast_forget(SidebarState *sb, u32 alert_id) {
  if (sb->toast_present && sb->toast_alert.id == alert_id) toast_hide(sb);
}

//- Keys

static void sidebar_after_switch(SidebarState *sb) {
  // A job already running is left to finish, so switching back and forth does not restart it.
  if (sb->tab == SidebarTab_Changes && !sb->status_job) sidebar_refresh_changes(sb);
}

// A page leaves part of a row's height in view; the lists are measured in
// pixels at the UI scale, so that part is scaled too.
static f32 sidebar_list_scale(SidebarState *sb) { return sb->list_scale > 0 ? sb->list_scale : 1.f; }

static void sidebar_scroll_by(SidebarState *sb, f32 delta) {
  // Only the upper end of the list is enforced here; sidebar_wheel, which works out the content
  // height, limits both ends.
  sb->scroll_target = max_of(0.f, sb->scroll_target + delta);
  sb->scroll.target = sb->scroll_target;
}

// Moves a list's selection i among n rows for Down and J, Up and K (J and K
// plain: without any modifier), Home and End; 1 when the key was one of them.
static b32 sidebar_list_move(KeyCode key, b32 plain, u32 *i, u32 n) {
  if (key == Key_Down || (key == Key_J && plain)) {
    // Written as an addition so that an empty list (n = 0) does not wrap around. At either end the
    // selection stays put, but the key still counts as used.
    if (*i + 1 < n) *i += 1;
  } else if (key == Key_Up || (key == Key_K && plain)) {
    if (*i > 0) *i -= 1;
  } else if (key == Key_Home) {
    *i = 0;
  } else if (key == Key_End) {
    if (n) *i = n - 1;
  } else {
    return 0;
  }
  return 1;
}

static b32 sidebar_changes_key(SidebarState *sb, KeyCode key, b32 plain, PreviewState *preview) {
  // i refers to the field in the record, so sidebar_list_move changes the selection directly.
  u32 n = sb->status.row_count, &i = sb->changes_selection;
  if (key == Key_PageDown || key == Key_PageUp) {
    // One row's pitch less than the list height, so the row at the edge stays in view: 400 px at
    // scale 1 moves 344. The lower bound of 1 keeps the direction right for a very short or
    // unmeasured list.
    f32 page = max_of(1.f, sb->changes_list_height - 56 * sidebar_list_scale(sb));
    sidebar_scroll_by(sb, key == Key_PageDown ? page : -page);
    sb->changes_keep_visible = 0;
    return 1;
  }
  b32 nav = key == Key_J || key == Key_K || key == Key_Home || key == Key_End || key == Key_Up || key == Key_Down;
  if (nav) sb->changes_keep_visible = 1;
  if (key == Key_R && plain) {
    sidebar_refresh_changes(sb);
    return 1;
  }
  if (sidebar_list_move(key, plain, &i, n)) return 1;
  if (key == Key_Enter || key == Key_Space) {
    // No diff is opened while a status job runs, as the rows are about to be replaced. The key is
    // used up all the same.
    if (preview && !sb->status_job && i < n) diff_view_open(preview, str8_cstring(sb->status.top_level), sb->status.rows[i].path);
    return 1;
  }
  return nav;
}

static b32 sidebar_alerts_key(SidebarState *sb, AlertStore *store, KeyCode key, b32 plain, Alert *out, PreviewState *preview) {
  u32 c = store ? store->count : 0;
  u32 &i = sb->alerts_selection;
  // The store can shrink between keys, so the selection is brought back into range before it is
  // used.
  i = c ? min_of(i, c - 1) : 0;
  if (key == Key_PageDown || key == Key_PageUp) {
    f32 page = max_of(1.f, sb->alerts_list_height - 76 * sidebar_list_scale(sb));
    sidebar_scroll_by(sb, key == Key_PageDown ? page : -page);
    sb->alerts_keep_visible = 0;
    return 1;
  }
  b32 nav = key == Key_Up || key == Key_Down || key == Key_Home || key == Key_End || ((key == Key_J || key == Key_K) && plain);
  if (nav) sb->alerts_keep_visible = 1;
  if (sidebar_list_move(key, plain, &i, c)) return 1;
  if (key == Key_Delete || key == Key_Backspace || (key == Key_X && plain)) {
    if (i < c) {
      // The id is read before the removal, after which this index may hold another alert.
      u32 id = store->alerts[i].id;
      alert_remove(store, id);
      sidebar_close_diff(preview);
      toast_forget(sb, id);
      // The selection stays on the same index, which now holds the next alert, and steps back only
      // when the last was removed: with three alerts and index 2, two are left and the index
      // becomes 1.
      if (i >= store->count && i > 0) i -= 1;
      sb->alerts_keep_visible = 1;
    }
    return 1;
  }
  if (key == Key_Space) {
    // Without a kept file there is no diff to show, and the key is reported as unused.
    if (!store || !preview || i >= c || !store->alerts[i].changes.files_kept) return 0;
    // The alert's own repository, whatever the Changes tab shows.
    String8 top = str8_cstring(store->alerts[i].changes.folder);
    diff_view_open(preview, top.size ? top : str8_lit("."), store->alerts[i].changes.files[0].path);
    return 1;
  }
  if (key == Key_Enter) {
    if (i < c && out) {
      *out = store->alerts[i];
      alert_mark_read(store, out->id);
      toast_forget(sb, out->id);
      sidebar_close_diff(preview);
      sidebar_close(sb);
    }
    return 1;
  }
  return 0;
}

// The order of the tests sets who gets a key: Esc and Tab work on every tab, then the Files tab
// takes all the rest, digits included, and only after that come the number keys and the lists.
// Returns 1 when the key was used.
b32 sidebar_key(SidebarState *sb, AlertStore *store, KeyCode key, b32 ctrl, b32 shift, b32 alt, Alert *out_alert, PreviewState *preview) {
  if (!sb || !sb->open || (key >= Key_LeftMouseButton && key <= Key_RightMouseButton)) return 0;
  if (key == Key_Esc) {
    // One Esc closes one layer: an open preview of any kind first, the sidebar on the next press.
    if (preview && preview->open) preview_close(preview);
    else sidebar_close(sb);
    return 1;
  }
  if (key == Key_Tab) {
    sidebar_close_diff(preview);
    // Shift adds 2 instead of 1, which modulo 3 is one step back: from tab 0 it gives 2, without a
    // negative number.
    sidebar_select_tab(sb, (sb->tab + 1 + (shift ? 1 : 0)) % 3);
    sidebar_after_switch(sb);
    return 1;
  }
  if (sb->tab == SidebarTab_Files) return sidebar_files_key(sb, key, ctrl, shift, alt);
  if ((key == Key_1 || key == Key_2 || key == Key_3) && !ctrl) {
    sidebar_close_diff(preview);
    sidebar_select_tab(sb, (i32)(key - Key_1));
    // The same key press can also deliver the character '3', which is not meant as input for the
    // Files tab it has just opened.
    if (key == Key_3) sidebar_files_swallow_char(sb, '3');
    sidebar_after_switch(sb);
    return 1;
  }
  // The lists' letters (J, K, R, X) act only plain: Alt+J and Alt+K are the focus
  // moves' chords, and a letter with Ctrl, Shift or Alt is not the list's.
  b32 plain = wm_modifier_bits(ctrl, shift, alt) == 0;
  if (sb->tab == SidebarTab_Changes) return sidebar_changes_key(sb, key, plain, preview);
  return sidebar_alerts_key(sb, store, key, plain, out_alert, preview);
}

//- Mouse and wheel

static void sidebar_clear_all(SidebarState *sb, AlertStore *store, PreviewState *preview) {
  alert_store_clear(store);
  sb->alerts_selection = 0;
  // Resets the live scroll directly, so the Alerts tab must be the current one, as it is when
  // sidebar_mouse calls this.
  sb->scroll_target = sb->scroll.position = sb->scroll.target = sb->scroll.velocity = 0;
  sb->saved_scroll[SidebarTab_Alerts] = 0;
  sb->alerts_keep_visible = 0;
  sidebar_close_diff(preview);
  toast_hide(sb);
}

// Tests what lies on top first: the diff panel, then the toast, then the sidebar. Returns 1 when
// the pointer is the sidebar's or a toast was clicked; for a chosen alert it is copied to out.
b32 sidebar_mouse(SidebarState *sb, AlertStore *store, RectF32 area, f32 s, Vec2F32 p, b32 click, Alert *out, PreviewState *preview) {
  if (!sb) return 0;
  if (preview && diff_view_is_open(preview) && rect_holds(diff_view_panel(preview), p)) return 0;
  if (toast_is_showing(sb) && rect_holds(toast_card_rect(sb, area, s), p)) {
    if (!click) return 0;
    if (out) *out = sb->toast_alert;
    alert_mark_read(store, sb->toast_alert.id);
    toast_hide(sb);
    return 1;
  }
  // A panel that has hardly begun to slide in takes no clicks yet.
  if (!sb->open || sb->slide.position <= 0.05f) return 0;
  RectF32 r = sidebar_rect(sb, area, s);
  if (!rect_holds(r, p)) {
    // A click outside closes the sidebar and still does what it does without it.
    if (click) {
      sidebar_close(sb);
      sidebar_close_diff(preview);
    }
    return 0;
  }
  // Hovering over the panel is used up too, so it does not reach what lies beneath.
  if (!click) return 1;
  SidebarHeaderLayout h = sidebar_header_layout(r, s);
  if (rect_holds(h.close, p)) {
    sidebar_close_diff(preview);
    sidebar_close(sb);
    return 1;
  }
  for (i32 t = 0; t < 3; t += 1) {
    if (!rect_holds(h.tabs[t], p)) continue;
    // A click on the current tab does nothing but is used up, unlike the number keys, which
    // refresh Changes again.
    if (t != sb->tab) {
      sidebar_close_diff(preview);
      sidebar_select_tab(sb, t);
      sidebar_after_switch(sb);
    }
    return 1;
  }
  if (rect_holds(h.action, p)) {
    if (sb->tab == SidebarTab_Alerts) {
      if (store && store->count) sidebar_clear_all(sb, store, preview);
    } else if (sb->tab == SidebarTab_Files) {
      sidebar_files_refresh(sb);
    } else {
      sidebar_refresh_changes(sb);
    }
    return 1;
  }
  if (sb->tab == SidebarTab_Files) return sidebar_files_click(sb, r, s, p);
  RectF32 list = sidebar_list_rect(r, s, sb->tab);
  if (!rect_holds(list, p)) return 1;
  // Uses the scroll position and not its target, so a click during a glide hits the row where it
  // is at that moment.
  f32 top = list.y0 - sb->scroll.position;
  if (sb->tab == SidebarTab_Changes) {
    if (sb->status_job) return 1;
    for (u32 k = 0; k < sb->status.row_count; k += 1) {
      // Rows are 56 px apart but 52 high, so a click in the 4 px gap selects nothing. At scale 1
      // row 2 covers 112 up to 164 from the top.
      f32 y0 = top + k * 56 * s;
      if (p.y >= y0 && p.y < y0 + 52 * s) {
        sb->changes_selection = k;
        if (preview) diff_view_open(preview, str8_cstring(sb->status.top_level), sb->status.rows[k].path);
        break;
      }
    }
    return 1;
  }
  for (u32 k = 0; store && k < store->count; k += 1) {
    Alert *a = &store->alerts[k];
    f32 h_row = sidebar_alert_row_height(sb, a, s);
    if (p.y >= top && p.y < top + h_row) {
      RectF32 dismiss = rect_make(list.x1 - 28 * s, top + 4 * s, list.x1 - 4 * s, top + 28 * s);
      // The id is copied because a points into the store, which the removal changes.
      u32 id = a->id;
      if (rect_holds(dismiss, p)) {
        alert_remove(store, id);
        sb->alerts_selection = store->count ? min_of(sb->alerts_selection, store->count - 1) : 0;
        sidebar_close_diff(preview);
        toast_forget(sb, id);
      } else {
        sb->alerts_selection = k;
        if (out) *out = *a;
        alert_mark_read(store, id);
        toast_forget(sb, id);
        sidebar_close_diff(preview);
        sidebar_close(sb);
      }
      break;
    }
    // Row heights differ with the body lines and change counts, so the position is summed row by
    // row. sidebar_wheel adds the same 4 px gap.
    top += h_row + 4 * s;
  }
  return 1;
}

// The content height is worked out as sidebar_mouse lays out the rows; if the two differ, the last
// rows cannot be reached or empty space appears below them.
b32 sidebar_wheel(SidebarState *sb, AlertStore *store, RectF32 area, f32 s, Vec2F32 p, f32 delta) {
  if (!sb || !sb->open || sb->slide.position < 0.05f) return 0;
  RectF32 r = sidebar_rect(sb, area, s);
  if (!rect_holds(r, p)) return 0;
  f32 content = 0;
  if (sb->tab == SidebarTab_Files) {
    content = sidebar_files_content_height(sb, s);
    sb->files_keep_visible = 0;
  } else if (sb->tab == SidebarTab_Changes) {
    content = sb->status.row_count * 56 * s;
    sb->changes_keep_visible = 0;
  } else {
    for (u32 k = 0; store && k < store->count; k += 1) content += sidebar_alert_row_height(sb, &store->alerts[k], s) + 4 * s;
    sb->alerts_keep_visible = 0;
  }
  RectF32 list = sidebar_list_rect(r, s, sb->tab);
  // A delta of 120 moves 40 scaled px, and a positive delta goes further down the list. It adds to
  // the target, so quick turns add up while the spring is still moving.
  f32 target = delta / 120.f * 40 * s + sb->scroll_target;
  // Ten Changes rows at scale 1 are 560 px, so a 400 px list scrolls to 160 at most. Content
  // shorter than the list stays at 0.
  target = target < 0 ? 0 : min_of(target, max_of(0.f, content - (list.y1 - list.y0)));
  sb->scroll_target = target;
  sb->scroll.target = target;
  return 1;
}

//- Texts

String8 sidebar_text_ellipsize(FontTag font, f32 size_px, String8 text, f32 max_width, char buffer[256]) {
  if (max_width <= 0 || !text.size) return str8_empty();
  // Text that fits is returned as it is, pointing at the caller's bytes; only shortened text lies
  // in the buffer.
  if (sidebar_measure(font, size_px, text) <= max_width) return text;
  String8 dots = str8_lit("\xE2\x80\xA6");
  f32 dots_w = sidebar_measure(font, size_px, dots);
  u64 kept = 0;
  while (kept < text.size) {
    u8 lead = text.str[kept];
    u64 len = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    // Stops before a character cut off at the end of the text, and keeps room in the 256 bytes for
    // the 3 bytes of the dots and the closing zero.
    if (kept + len > text.size || kept + len + dots.size > 255) break;
    if (sidebar_measure(font, size_px, str8_prefix(text, kept + len)) + dots_w > max_width) break;
    kept += len;
  }
  // When not even the dots fit, nothing is shown; when only they fit, they stand alone.
  if (dots_w > max_width) return str8_empty();
  memcpy(buffer, text.str, kept);
  memcpy(buffer + kept, dots.str, dots.size);
  buffer[kept + dots.size] = 0;
  return str8((u8 *)buffer, kept + dots.size);
}

// A byte that starts no multi-byte sequence counts as 1, so a walk over malformed text still moves
// forward.
static u64 utf8_lead_length(u8 lead) {
  return (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
}

static String8 text_skip_blanks(String8 text) {
  u64 i = 0;
  while (i < text.size && text.str[i] == ' ') i += 1;
  return str8_skip(text, i);
}

// The lines are slices of text, except that a shortened last line lies in buffer, so both must
// outlive the lines. Returns the number of lines, 0 for blank text or no width.
u32 sidebar_text_wrap(FontTag font, f32 size_px, String8 text, f32 max_width, String8 *lines, u32 max_lines, char buffer[256]) {
  u32 n = 0;
  String8 rest = text_skip_blanks(text);
  while (rest.size && n < max_lines && max_width > 0) {
    if (sidebar_measure(font, size_px, rest) <= max_width) {
      lines[n++] = rest;
      break;
    }
    // The last line allowed takes all the remaining text, cut with dots, so a reader sees that
    // more follows.
    if (n + 1 == max_lines) {
      lines[n++] = sidebar_text_ellipsize(font, size_px, rest, max_width, buffer);
      break;
    }
    // The last blank whose text before it fits; words are measured, not characters.
    u64 cut = 0;
    for (u64 i = 1; i < rest.size; i += 1) {
      // Only the first blank of a run is a place to cut, so a line does not end in blanks. With
      // room for "one two", the text "one two three" is cut at 7 and the next line starts at
      // "three".
      if (rest.str[i] != ' ' || rest.str[i - 1] == ' ') continue;
      if (sidebar_measure(font, size_px, str8_prefix(rest, i)) > max_width) break;
      cut = i;
    }
    // A word wider than the line is cut between code points (at least one per line).
    if (!cut) {
      // The first character is taken even when it is wider than the line; otherwise the rest would
      // not shrink and the loop would not end.
      cut = utf8_lead_length(rest.str[0]);
      for (u64 i = cut; i < rest.size;) {
        u64 next = i + utf8_lead_length(rest.str[i]);
        if (next > rest.size || sidebar_measure(font, size_px, str8_prefix(rest, next)) > max_width) break;
        cut = i = next;
      }
      // A lead byte can promise more bytes than the text still has.
      cut = min_of(cut, rest.size);
    }
    lines[n++] = str8_prefix(rest, cut);
    rest = text_skip_blanks(str8_skip(rest, cut));
  }
  return n;
}

// The number changes once a minute while the sidebar is open, in step with the smallest unit
// sidebar_age_text shows, and stays 0 while it is closed.
u64 sidebar_clock_key(const SidebarState *sb) { return sb->open ? sb->now_us / 60000000ull : 0; }

String8 sidebar_age_text(u64 now_us, u64 then_us, char buffer[32]) {
  // A time in the future also reads "now"; testing that first keeps the unsigned subtraction from
  // wrapping around.
  if (then_us >= now_us || now_us - then_us < 60000000ull) return str8_lit("now");
  unsigned long long d = (now_us - then_us) / 1000000ull;
  // Ages are rounded down to the largest unit that fits: 3599 s gives "59m", 3600 s "1h" and 86400
  // s "1d".
  int n = d < 3600 ? snprintf(buffer, 32, "%llum", d / 60)
          : d < 86400 ? snprintf(buffer, 32, "%lluh", d / 3600)
                      : snprintf(buffer, 32, "%llud", d / 86400);
  return str8((u8 *)buffer, (u64)n);
}
