// Private parts of the background shaders on Windows.
#pragma once
#include "appearance/bgshader.h"
#include "qor_core/render/d3d11/render_d3d11_internal.h"


// "%APPDATA%\Velto\shaders" (the current folder stands in for an unset %APPDATA%).
void bgshader_folder(char *out, u64 cap);
// Last-write time (FILETIME as u64) of a file; 0 when it cannot be read.
b32 bgshader_file_write_time(const char *path, u64 *out);
b32 bgshader_file_exists(const char *path);
