// Text rules of link opening, the elevated relaunch and the window commands'
// arguments. Pure string work, tested natively; the Windows calls that use them
// (ShellExecute, the token query) live in app_links_win32.cpp.
#pragma once
#include "qor_core/base/base_inc.h"

//- Links

// The URL a link text stands for: "www." texts get https, "localhost:" and
// "127.0.0.1:" texts get http, "git@host:owner/repo(.git)" becomes
// https://host/owner/repo; anything else is returned unchanged. The prefixes
// are ASCII case-insensitive; the result lives on `arena` or is `text` itself.
String8 app_link_normalise(Arena *arena, String8 text);
// 1 when a URL may leave the terminal: http, https or mailto with something after
// the scheme. Anything else could run a local program or a protocol handler
// named by text that a program printed.
b32 app_link_allowed(String8 url);

//- Elevated relaunch

// Appends `value` to `out` as one Windows command-line argument part between
// double quotes, escaped so that CommandLineToArgvW gives `value` back.
void app_argv_append_quoted(Arena *arena, String8Chain *out, String8 value);
// The parameters of the elevated relaunch: --new-window, then --dir="<folder>"
// when the folder is not empty, then --shell="<command>" when the command is not
// empty, each value quoted as above.
String8 app_relaunch_parameters(Arena *arena, String8 command, String8 folder);

//- Window command arguments

// Copies `source` without leading and trailing blanks and tabs and without one
// pair of matching surrounding quotes (double or single) into `destination`, at
// most capacity - 1 bytes and a NUL; returns the destination. With no source or
// no destination (or a capacity of 0) the source is returned unchanged.
const char *app_trim_unquote(const char *source, char *destination, u64 capacity);

//- Windows services (app_links_win32.cpp)

// 1 when the process token is elevated; 0 otherwise, also when it cannot be read.
u32 app_is_elevated(void);
// Starts this program again as administrator ("runas") with the parameters of
// app_relaunch_parameters; the result of ShellExecuteExW (0 when the start failed
// or the user declined the elevation prompt).
u32 app_relaunch_elevated(String8 command, String8 folder);
// The same start for a given program (UTF-16 path, NUL-terminated).
u32 app_start_elevated(const wchar_t *program, String8 command, String8 folder);
// Opens a link text with the shell when its normalised URL is allowed; a refused
// link is logged, a failed open ignored.
void app_open_link(String8 text);
