// File kinds, icons and file helpers: what a path is for the previews, the
// viewer and the Files tab, the glyph and colour class put before a name, and
// opening files by UTF-8 path. UI thread; only the file named is touched.
#pragma once
#include <stdio.h>
#include "ui/preview.h"

// Colour class of a file icon; continues the syntax token kinds so that the
// folder preview stores it as a span kind.
typedef u32 FileIconClass;
enum : u32 {
  FileIcon_Folder = 9,
  FileIcon_Document = 10,       // also the default
  FileIcon_Source = 11,
  FileIcon_Git = 12,
  FileIcon_Image = 13,
  FileIcon_Media = 14,
  FileIcon_Archive = 15,
  FileIcon_Build = 16,
  FileIcon_Database = 17,
};

enum : u32 {
  FILETYPE_SNIFF_BYTES = 4096,
  FILETYPE_WIDE_PATH_MAX = 260,         // UTF-16 units of a path the helpers accept
};

// How a file leaves the program when it is not shown inside it.
enum FileHandOff : u32 {
  FileHandOff_Viewer = 0,               // shown by the viewer
  FileHandOff_Open = 1,                 // the shell's "open" verb (folders, media, databases)
  FileHandOff_Select = 2,               // shown selected in Explorer, never run
};

// Opens by UTF-8 path (invalid UTF-8 or more than 260 UTF-16 units refused);
// null on any failure.
FILE *filetype_fopen_utf8(const char *path, const char *mode);
// 1 when the extension (with its dot) is in the text list, without case.
b32 filetype_is_text_ext(const char *extension);
// The kind of a path; a non-zero folder flag gives FileKind_Folder at once.
// Reads at most 64 bytes (".obj") or FILETYPE_SNIFF_BYTES (content sniff).
FileKind filetype_kind_from_path(const char *path, b32 is_folder);
// The icon (a UTF-8 string of one icon-font code point) of a file name (not a
// path); writes its colour class through `icon_class` when not null.
const char *filetype_icon_for_name(const char *name, b32 is_folder, FileIconClass *icon_class);
// The extension of a path: from its last "." (a dot in a folder name counts),
// empty when there is none.
String8 filetype_extension(String8 path);
// 1 for types Windows runs when opened: the extensions of `pathext` (as the
// PATHEXT variable lists them, ";"-separated) and .lnk .url .msi .scr .cpl
// .hta .ps1 .reg .jar. Such files are not shown in the viewer.
b32 filetype_is_executable_type(const char *path, String8 pathext);
// 1 when the shell may "open" the path: a folder, or a file whose extension is
// on the list of kinds that are shown, never run (documents, text, images,
// media, models, databases, archives) and not in `pathext`. Binaries, files
// without an extension and every other kind are not opened.
b32 filetype_may_open(const char *path, FileKind kind, String8 pathext);
// Where a file of this kind goes when the user opens it from the card or with
// Ctrl+click: folders, media and databases go to "open", binaries and
// executable types are only shown in Explorer (never run), everything else to
// the viewer. With `external` (the viewer's Open button) nothing goes to the
// viewer. Whatever goes outside is opened only when filetype_may_open allows
// it, and shown selected in Explorer otherwise.
FileHandOff filetype_hand_off(const char *path, FileKind kind, String8 pathext, b32 external);
// Hands a path to the shell (filetype_os_win32.cpp): "open" with a normal
// window, or Explorer with the file selected. Each hand-off writes a run-log
// line with the verb and the path. Returns 1 when the shell accepted it.
b32 filetype_shell_open(const char *path);
b32 filetype_shell_select(const char *path);
// Shows or opens a path by filetype_hand_off with the process's PATHEXT; on
// Windows a file the shell's own check calls dangerous (AssocIsDangerous) and a
// "folder" that is not one are shown in Explorer too. Returns the hand-off
// taken (FileHandOff_Viewer: nothing was handed over).
FileHandOff filetype_shell_hand_off(const char *path, FileKind kind, b32 external);
// The one place a path leaves for the shell: runs `verb` on `file` with
// `parameters` (UTF-16, NUL-terminated; parameters may be null). Tests replace
// it to see what would be run; 1 when the shell accepted it.
typedef b32 FileShellExecute(const u16 *verb, const u16 *file, const u16 *parameters);
extern FileShellExecute *filetype_shell_execute;

// Strict UTF-8 to UTF-16: writes at most `capacity` - 1 units and a NUL;
// returns the units written, or 0 for an empty, ill-formed or too long text.
u32 filetype_utf16_from_utf8(const char *text, u16 *out, u32 capacity);
