// The window's overlays as the run log tells them: "[overlay] NAME opened",
// "settled" (drawn at rest) and "closed" (no longer drawn), once per change.
// Sampled after every frame; the phases live in the AppState.
#include "velto_main/app_overlay_watch.h"
#include "app/overlay_watch.h"

static b32 app_springs_at_rest(const Spring *springs[], u32 count, f32 epsilon) {
  for (u32 i = 0; i < count; i += 1) {
    if (!spring_is_settled(springs[i], epsilon)) return 0;
  }
  return 1;
}

static OverlaySample app_popup_sample(PopupMenu *p) {
  OverlaySample s = {};
  s.wanted = p->open;
  s.shown = popup_is_visible(p);
  s.at_rest = spring_is_settled(&p->fade, 0.002f) && spring_is_settled(&p->scale, 0.002f) && spring_is_settled(&p->scroll, 0.05f);
  return s;
}

// The panel's own springs only: a hovered row's scrolling description and a
// hotkey capture keep the overlay busy for as long as they last.
static OverlaySample app_settings_sample(AppState *app, u32 mode) {
  SettingsOverlay *o = &app->settings.overlay;
  OverlaySample s = {};
  b32 this_mode = o->mode == mode;
  s.wanted = o->open && this_mode;
  s.shown = settings_is_visible(&app->settings) && this_mode;
  s.at_rest = spring_is_settled(&o->fade, 0.002f) && spring_is_settled(&o->scale, 0.002f) &&
              spring_is_settled(&o->scroll_spring, 0.05f);
  return s;
}

// The finder is at rest when it has faded in and every card has reached its place.
static OverlaySample app_finder_sample(AppState *app) {
  FinderState *f = &app->finder;
  OverlaySample s = {};
  s.wanted = f->open;
  s.shown = finder_visible(f);
  s.at_rest = !finder_is_animating(f);
  return s;
}

static OverlaySample app_about_sample(AppState *app) {
  AboutState *a = &app->about;
  OverlaySample s = {};
  s.wanted = a->open;
  s.shown = about_visible(a);
  s.at_rest = !about_is_animating(a);
  return s;
}

static OverlaySample app_picker_sample(AppState *app) {
  OverlaySample s = {};
  s.wanted = app->picker.open;
  s.shown = picker_is_visible(&app->picker);
  s.at_rest = !picker_is_animating(&app->picker);
  return s;
}

static OverlaySample app_findbar_sample(AppState *app) {
  OverlaySample s = {};
  s.wanted = app->findbar.open;
  s.shown = findbar_busy(&app->findbar);
  s.at_rest = spring_is_settled(&app->findbar.appear, 0.002f);
  return s;
}

// The preview card (also the Files card and the diff view): at rest once faded
// in and its file read.
static OverlaySample app_preview_sample(AppState *app) {
  PreviewState *p = &app->preview;
  OverlaySample s = {};
  s.wanted = p->open;
  s.shown = p->open || p->opacity.position > 0.01f;
  s.at_rest = !preview_is_animating(p);
  return s;
}

// The file viewer: a spinning model never rests, so only its opening counts.
static OverlaySample app_viewer_sample(AppState *app) {
  ViewerState *v = &app->viewer;
  const Spring *springs[2] = {&v->opacity, &v->appear_zoom};
  OverlaySample s = {};
  s.wanted = v->open;
  s.shown = v->open || v->opacity.position > 0.005f;
  s.at_rest = !v->image_job && app_springs_at_rest(springs, 2, 0.002f);
  return s;
}

// The right sidebar: at rest once it has slid in and its tab's content faded in.
static OverlaySample app_sidebar_sample(AppState *app) {
  SidebarState *sb = &app->sidebar;
  const Spring *springs[2] = {&sb->slide, &sb->visibility};
  OverlaySample s = {};
  s.wanted = sb->open;
  s.shown = sb->open || sb->slide.position > 0.01f || sb->visibility.position > 0.01f;
  s.at_rest = app_springs_at_rest(springs, 2, 0.002f) && spring_is_settled(&sb->content_fade, 0.002f);
  return s;
}

// The alert toast: wanted from its alert until it expires, is clicked or the sidebar opens.
static OverlaySample app_toast_sample(AppState *app) {
  SidebarState *sb = &app->sidebar;
  OverlaySample s = {};
  s.wanted = sb->toast_present && sb->toast_opacity.target > 0.5f && !sb->open;
  s.shown = s.wanted || sb->toast_opacity.position > 0.01f;
  s.at_rest = spring_is_settled(&sb->toast_opacity, 0.002f);
  return s;
}

// The session label after a switch: wanted from the switch until its time is up.
static OverlaySample app_session_label_sample(AppState *app) {
  Spring *l = &app->sessions->label;
  OverlaySample s = {};
  s.wanted = l->target > 0.5f;
  s.shown = s.wanted || l->position > 0.01f;
  s.at_rest = spring_is_settled(l, 0.002f);
  return s;
}

void app_overlay_watch(AppState *app, b32 painted) {
  OverlaySample samples[AppOverlay_COUNT];
  samples[AppOverlay_Palette] = app_settings_sample(app, SettingsMode_Commands);
  samples[AppOverlay_Settings] = app_settings_sample(app, SettingsMode_Settings);
  samples[AppOverlay_Dropdown] = app_popup_sample(&app->settings.dropdown);
  samples[AppOverlay_Finder] = app_finder_sample(app);
  samples[AppOverlay_Picker] = app_picker_sample(app);
  samples[AppOverlay_About] = app_about_sample(app);
  samples[AppOverlay_Launcher] = app_popup_sample(&app->launcher);
  samples[AppOverlay_Menu] = app_popup_sample(&app->context_menu);
  samples[AppOverlay_Findbar] = app_findbar_sample(app);
  samples[AppOverlay_Preview] = app_preview_sample(app);
  samples[AppOverlay_Viewer] = app_viewer_sample(app);
  samples[AppOverlay_Sidebar] = app_sidebar_sample(app);
  samples[AppOverlay_Toast] = app_toast_sample(app);
  samples[AppOverlay_SessionLabel] = app_session_label_sample(app);
  static const char *names[AppOverlay_COUNT] = {"palette", "settings", "dropdown", "finder",  "picker",  "about",        "launcher",
                                                "menu",    "findbar",  "preview",  "viewer", "sidebar", "toast", "session-label"};
  for (u32 i = 0; i < AppOverlay_COUNT; i += 1) {
    samples[i].painted = painted;
    u32 notes = overlay_watch_step(&app->overlay_phase[i], samples[i]);
    for (u32 bit = 1; notes; bit <<= 1) {
      if (!(notes & bit)) continue;
      notes &= ~bit;
      log_printf("[overlay] %s %s\n", names[i], overlay_note_word(bit));
    }
  }
}
