// Shell profiles: the shells offered for new panes, discovered once per start
// on a thread (Windows Terminal's settings, the WSL distributions, shells found
// on the machine), the default shell chosen among them, and the wrapping of a
// command into a shell's command line.
#pragma once
#include "qor_core/base/base_inc.h"
#include "workspace/workspace.h"

enum : u32 { SHELL_PROFILE_MAX = 128 };

enum ShellProfileKind : u32 {
  ShellProfile_WindowsPowerShell = 0,
  ShellProfile_CommandPrompt = 1,
  ShellProfile_Wsl = 2,
  ShellProfile_PowerShell7 = 3,
  ShellProfile_GitBash = 4,
  ShellProfile_Anaconda = 5,
  ShellProfile_Nushell = 6,
  ShellProfile_Other = 7,
};

// Shell kinds of a command line, as shell_kind_of_command numbers them.
enum ShellKind : u32 {
  ShellKind_Other = 0,
  ShellKind_WindowsPowerShell = 1,
  ShellKind_PowerShell7 = 2,
  ShellKind_Cmd = 3,
  ShellKind_Nushell = 4,
  ShellKind_Fish = 5,
  ShellKind_Bash = 6,
  ShellKind_Zsh = 7,
  ShellKind_Wsl = 8,
  ShellKind_Sh = 9,
};

// One launchable shell; its texts live on the discovery arena.
struct ShellProfile {
  String8 name;
  String8 command;
  String8 start_dir;
  String8 icon_path;
  String8 badge;
  Vec4F32 accent;
  u64 icon;                 // the uploaded texture's handle, 0 before the upload
  u32 icon_w, icon_h;
  u8 *icon_pixels;          // RGBA decoded on the discovery thread, not yet uploaded
  u32 kind;                 // ShellProfileKind
  u32 wsl;
  String8 wsl_distro;
  String8 shortcut;
};

struct ShellProfileList {
  ShellProfile profiles[SHELL_PROFILE_MAX];
  u32 count;
  u32 default_index;
  u32 defer_icons;
};

// Decodes a profile's icon; installed by the icon code, none until then.
typedef void ShellProfileIconLoader(Arena *arena, ShellProfileList *list, ShellProfile *profile);
extern ShellProfileIconLoader *profile_icon_loader;

// The stored choice of the default shell (kept in the configuration).
struct ShellDefaultChoice {
  u32 index;
  char name[64];
  u32 name_len;
  u32 split_shell_mode;     // 0 the focused pane's shell, 1 the default shell
};

//- The list

b32 profile_add(Arena *arena, ShellProfileList *list, ShellProfile *profile);
ShellProfile *profile_default(ShellProfileList *list);
ShellProfile *profile_match_command(ShellProfileList *list, String8 command);
// The first word of a command line: inside a leading pair of quotation marks, or up to a blank.
String8 profile_command_program(String8 command);
// "wsl.exe -d <distro> --cd ~", the name kept as one argument whatever it holds.
String8 profile_wsl_command(Arena *arena, String8 distro);
Vec4F32 profile_accent_rgb(u32 rgb);

//- Windows Terminal settings (the parsing is portable; the file lookup is not)

enum : u32 { PROFILE_SETTINGS_MAX_BYTES = 4194303 };
// Expands %NAME% environment references (Windows); the identity elsewhere.
typedef String8 ProfileEnvExpander(Arena *arena, String8 text);
void profile_import_windows_terminal_text(Arena *arena, ShellProfileList *list, String8 settings,
                                          ProfileEnvExpander *expand);

//- Discovery on a thread

struct ShellDiscovery {
  OsHandle thread;
  Arena *arena;
  ShellProfileList list;
  volatile u32 done;
};

void profile_discovery_start(ShellDiscovery *discovery);
b32 profile_discovery_poll(ShellDiscovery *discovery, ShellProfileList *dst);
void profile_discovery_join(ShellDiscovery *discovery);
// The three sources and the fallbacks; the sources are empty outside Windows.
void profile_import_windows_terminal(Arena *arena, ShellProfileList *list);
void profile_add_wsl(Arena *arena, ShellProfileList *list);
void profile_add_installed(Arena *arena, ShellProfileList *list);
void profile_add_fallbacks(Arena *arena, ShellProfileList *list);
// Per-thread set-up of the discovery thread (COM on Windows); its failure does not stop discovery.
b32 profile_platform_thread_begin(void);
void profile_platform_thread_end(b32 began);

//- The default shell and command wrapping

void profile_resolve_default(ShellProfileList *list, ShellDefaultChoice *choice);
void profile_set_default(ShellProfileList *list, ShellDefaultChoice *choice, u32 index);
ShellProfile *profile_current_default(ShellProfileList *list);
String8 profile_default_command(ShellProfileList *list, const ShellDefaultChoice *choice, Pane *pane);
u32 shell_kind_of_command(String8 command);
String8 profile_wrap_command(Arena *arena, ShellProfileList *list, String8 shell, String8 text, b32 close);
String8 profile_wrap_for_focused_pane(Arena *arena, ShellProfileList *list, const ShellDefaultChoice *choice,
                                      Workspace *ws, String8 text, b32 close);
u32 workspace_split_with_shell(Workspace *ws, ShellProfileList *list, const ShellDefaultChoice *choice, u32 direction);
