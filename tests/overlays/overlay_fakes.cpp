/*
 * Replaces the paint and host tables that the overlays call through, so that drawing and host
 * requests end up in the global record ofake. A test calls fakes_install first, drives an overlay
 * with events from the ev_ helpers, then reads the record or asks fake_drew. Three command ids
 * also change the settings window's mode, but only once a test has set ofake.ui.
 */
#include "overlay_fakes.h"

FakeRecord ofake;

static void fake_rect(Vec4F32, Vec4F32, f32, f32, f32) { ofake.rects += 1; }
static void fake_blur(Vec4F32, f32, f32) {}
// Copies the bytes, so a recorded text stays readable after the row or buffer it came from has
// changed. The font and colour are dropped.
static void fake_text(FontTag, f32 size, Vec2F32 p, Vec4F32, String8 text, b32 icon) {
  ofake.texts.push_back(FakeText{std::string((const char *)text.str, text.size), p.x, p.y, size, icon});
}
// Counts bytes, not characters: 10 bytes at size 12 measure 60, and a two-byte character counts
// twice.
static f32 fake_measure(FontTag, f32 size, String8 text) { return (f32)text.size * size / 2; }
static FontMetrics fake_metrics(FontTag, f32 size) { return FontMetrics{size * 0.8f, size * 0.2f, 0, 0}; }
static void fake_push_clip(Vec4F32) { ofake.clips += 1; }
static void fake_pop_clip(void) {}
// Goes through fake_text, so the contents of an edit field show up in ofake.texts like drawn text.
static void fake_text_field(TextField field, FontTag font, f32 size, Vec2F32 p, TextFieldColors, f32, f32) {
  fake_text(font, size, p, Vec4F32{}, str8(field.buffer, *field.length), 0);
}

static void host_cmd(u32 id) {
  ofake.commands.push_back(id);
  // The id is already recorded here, so tests without a settings window still see the command.
  if (!ofake.ui) return;
  if (id == 35) settings_toggle_mode(ofake.ui, SettingsMode_Commands);
  if (id == 36) settings_toggle_mode(ofake.ui, SettingsMode_Settings);
  if (id == 49) settings_open_default_shell(ofake.ui);
}
static void host_apply(b32 save) {
  if (save) ofake.applies_saved += 1;
  else ofake.applies_live += 1;
}
static void host_keybind_save(void) { ofake.keybind_saves += 1; }
static void host_default(u32 index) { ofake.default_profiles.push_back(index); }
static String8 host_clipboard(Arena *arena) { return str8_copy(arena, str8((const u8 *)ofake.clipboard.data(), ofake.clipboard.size())); }
static void host_themes(void) { ofake.theme_reloads += 1; }
static void host_shaders(void) { ofake.shader_reloads += 1; }
static b32 host_create(String8 name) {
  ofake.creates += 1;
  ofake.created_name = std::string((const char *)name.str, name.size);
  return ofake.create_succeeds;
}
static void host_switch(u32 index, f32) { ofake.switches.push_back(index); }
static void host_close(u32 index) { ofake.closes.push_back(index); }
static void host_save_now(void) { ofake.saves_now += 1; }

void fakes_install(void) {
  // Also clears ui and clipboard and puts create_succeeds back to 1, so a test sets these after
  // this call.
  ofake = FakeRecord{};
  // Filled by position: the order must match the fields of OverlayPaint.
  overlay_paint = OverlayPaint{fake_rect, fake_blur, fake_text, fake_measure, fake_metrics, fake_push_clip, fake_pop_clip, fake_text_field, 0};
  OverlayHost host = {};
  host.cmd_execute = host_cmd;
  host.settings_apply = host_apply;
  host.keybind_save = host_keybind_save;
  host.profile_set_default = host_default;
  host.clipboard_text = host_clipboard;
  host.reload_themes = host_themes;
  host.reload_shaders = host_shaders;
  host.session_create = host_create;
  host.session_switch = host_switch;
  host.session_close = host_close;
  host.session_save_now = host_save_now;
  overlay_host = host;
}

FontTag fake_font(void) { return FontTag{1, 2}; }
OverlayFonts fake_fonts(void) { return OverlayFonts{FontTag{1, 2}, FontTag{3, 4}}; }

Theme fake_theme(void) {
  Theme t = {};
  theme_init_gruvbox_dark(&t);
  return t;
}

// Compares the whole text, so a label drawn in shortened form does not count as drawn.
b32 fake_drew(const char *text) {
  for (FakeText &t : ofake.texts) {
    if (t.text == text) return 1;
  }
  return 0;
}

WindowEvent ev_key(u32 key, u32 modifiers) {
  WindowEvent e = {};
  e.kind = WindowEventKind_Press;
  e.key = key;
  e.modifiers = modifiers;
  return e;
}
WindowEvent ev_char(u32 c) {
  WindowEvent e = {};
  e.kind = WindowEventKind_Text;
  e.character = c;
  return e;
}
WindowEvent ev_mouse(u32 kind, u32 key, f32 x, f32 y) {
  WindowEvent e = {};
  e.kind = kind;
  e.key = key;
  e.position = Vec2F32{x, y};
  return e;
}
WindowEvent ev_wheel(f32 dy) {
  WindowEvent e = {};
  e.kind = WindowEventKind_Scroll;
  e.delta = Vec2F32{0, dy};
  return e;
}
