// The program's own printf: C conversions plus %S for a String8 pointer.
#pragma once
#include <stdarg.h>
#include "base_types.h"

enum : u32 { FMT_CHUNK_SIZE = 512 };

// Receives the bytes produced in the current chunk; returns where to write the
// next chunk, or null to stop formatting.
typedef char *FmtCallback(const char *buf, void *user, int len);

int fmt_sprintf_cb(FmtCallback *callback, void *user, char *buf, const char *fmt, va_list args);
int fmt_sprintf(char *buf, const char *fmt, ...);
// Writes at most size-1 bytes plus a NUL; returns the length of the whole output.
// With a null buffer and size 0 it only measures.
int fmt_vsnprintf(char *buf, int size, const char *fmt, va_list args);
int fmt_snprintf(char *buf, int size, const char *fmt, ...);
