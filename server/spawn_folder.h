// The folder a spawn or split was told to start in (--dir, or the daemon's
// Spawn folder). A program started in a folder that is not there would start
// in another one without a word, so such a request is refused with its cause.
// Windows only (spawn_folder_win32.cpp).
#pragma once
#include "qor_core/base/base_inc.h"

// 1 when a program can start in `folder` (a Windows path or a file URL, with
// environment variables, as the pane's folder takes them). Otherwise 0 and
// `why` holds the cause: "folder not found: <folder>" or "not a folder: <folder>".
b32 spawn_folder_check(String8 folder, char *why, u32 capacity);
