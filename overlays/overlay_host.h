// OverlayHost: what the overlays ask of the application, one table of functions
// (commands, applying and saving settings, key bindings, the clipboard, the
// choice lists that are read from disk, sessions). The window installs the real
// ones; tests install fakes that record the calls. A missing function does nothing.
#pragma once
#include "qor_core/base/base_inc.h"

struct SettingsServer;

struct OverlayHost {
  void (*cmd_execute)(u32 id);
  // Makes the configuration take effect; saves it too when `save` is set.
  void (*settings_apply)(b32 save);
  void (*keybind_save)(void);
  void (*profile_set_default)(u32 index);
  String8 (*clipboard_text)(Arena *arena);
  // Read the user themes and the shader files again and rebuild their choice lists.
  void (*reload_themes)(void);
  void (*reload_shaders)(void);
  void (*rebuild_shells)(void);
  // Sessions, for the picker: create (1 when made), switch, close, save at once.
  b32 (*session_create)(String8 name);
  void (*session_switch)(u32 index, f32 direction);
  void (*session_close)(u32 index);
  void (*session_save_now)(void);
  // The remote servers list as the settings rows show it: fills at most
  // `capacity` records (names point into the list) and returns their number.
  u32 (*remote_servers)(SettingsServer *out, u32 capacity);
};

extern OverlayHost overlay_host;

void host_cmd_execute(u32 id);
void host_settings_apply(b32 save);
