// Fakes for the overlay tests: a paint table that measures text at a fixed
// advance (size / 2 per byte) and counts what is drawn, and a host that records
// commands, applies and saves.
#pragma once
#include "overlays/overlay_paint.h"
#include "overlays/overlay_host.h"
#include "overlays/settings_overlay.h"
#include <vector>
#include <string>

struct FakeText {
  std::string text;
  f32 x, y, size;
  b32 icon;
};

struct FakeRecord {
  std::vector<FakeText> texts;
  u32 rects = 0;
  u32 clips = 0;
  std::vector<u32> commands;
  u32 applies_live = 0;
  u32 applies_saved = 0;
  u32 keybind_saves = 0;
  std::vector<u32> default_profiles;
  std::string clipboard;
  u32 theme_reloads = 0, shader_reloads = 0;
  // Session fakes for the picker.
  u32 creates = 0;
  std::string created_name;
  b32 create_succeeds = 1;
  std::vector<u32> switches;
  std::vector<u32> closes;
  u32 saves_now = 0;
  // Mode changes that commands 35, 36 and 49 make in the window.
  SettingsUi *ui = 0;
};

extern FakeRecord ofake;
// Installs the fake tables and clears the record.
void fakes_install(void);
FontTag fake_font(void);
OverlayFonts fake_fonts(void);
// A theme with distinct roles.
Theme fake_theme(void);
b32 fake_drew(const char *text);

WindowEvent ev_key(u32 key, u32 modifiers = 0);
WindowEvent ev_char(u32 c);
WindowEvent ev_mouse(u32 kind, u32 key, f32 x, f32 y);
WindowEvent ev_wheel(f32 dy);
