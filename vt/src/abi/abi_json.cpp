// abi_json.cpp: the ABI description: a JSON text naming the exported types with their sizes and
// alignments and the target platform, built once on first use.
#include "ghostty/vt.h"

#include <stddef.h>
#include <stdio.h>

#if defined(_WIN32) || defined(GHOSTTY_VT_TARGET_WINDOWS)
// Builds the JSON from a compile-time table, so the sizes are those of the target this source is
// compiled for. The platform macros fill the header, the table supplies one object per type, and
// the single exported function joins them in a static buffer that later calls return unchanged.
// Defining GHOSTTY_VT_TARGET_WINDOWS reports "windows" even where _WIN32 is absent.
#define ABI_OS "windows"
#elif defined(__APPLE__)
#define ABI_OS "macos"
#elif defined(__linux__)
#define ABI_OS "linux"
#else
#define ABI_OS "unknown"
#endif

#if defined(__x86_64__) || defined(_M_X64)
#define ABI_ARCH "x86_64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define ABI_ARCH "aarch64"
#else
#define ABI_ARCH "unknown"
#endif

struct AbiType {
  const char *name;
  const char *kind;
  size_t size, align;
};

// The # operator turns the argument into the JSON key, so a key is spelled exactly like the C
// type.
#define T_STRUCT(t) {#t, "struct", sizeof(t), alignof(t)}
#define T_ENUM(t) {#t, "enum", sizeof(t), alignof(t)}
// Measures the handle type that callers hold, not the object behind it.
#define T_OPAQUE(t) {#t, "opaque", sizeof(t), alignof(t)}

// Table order is output order; a type missing here is missing from the JSON.
static const AbiType k_types[] = {
    T_OPAQUE(GhosttyTerminal),
    T_OPAQUE(GhosttyRenderState),
    T_OPAQUE(GhosttyRenderStateRowIterator),
    T_OPAQUE(GhosttyRenderStateRowCells),
    T_OPAQUE(GhosttySearch),
    T_OPAQUE(GhosttyTrackedGridRef),
    T_OPAQUE(GhosttySnapshotDecoder),
    T_OPAQUE(GhosttyMouseEncoder),
    T_OPAQUE(GhosttyMouseEvent),
    T_STRUCT(GhosttyMousePosition),
    T_STRUCT(GhosttyMouseEncoderSize),
    T_ENUM(GhosttyMouseAction),
    T_ENUM(GhosttyMouseButton),
    T_ENUM(GhosttyMouseTrackingMode),
    T_ENUM(GhosttyMouseFormat),
    T_ENUM(GhosttyMouseEncoderOption),
    T_ENUM(GhosttyResult),
    T_STRUCT(GhosttyString),
    T_STRUCT(GhosttyBuffer),
    T_STRUCT(GhosttyAllocator),
    T_STRUCT(GhosttyColorRgb),
    T_STRUCT(GhosttyStyle),
    T_STRUCT(GhosttyStyleColor),
    T_STRUCT(GhosttyDeviceAttributes),
    T_STRUCT(GhosttyTerminalModeConfig),
    T_STRUCT(GhosttyTerminalScrollbar),
    T_STRUCT(GhosttyTerminalScrollViewport),
    T_STRUCT(GhosttyTerminalDesktopNotification),
    T_STRUCT(GhosttyTerminalProgressReport),
    T_STRUCT(GhosttyClipboardWrite),
    T_STRUCT(GhosttyClipboardWriteReply),
    T_STRUCT(GhosttyRenderStateColors),
    T_STRUCT(GhosttyRenderStateCursor),
    T_STRUCT(GhosttyGridRef),
    T_STRUCT(GhosttyPoint),
    T_STRUCT(GhosttyPointCoordinate),
    T_STRUCT(GhosttySelection),
    T_STRUCT(GhosttySelectionBuffer),
    T_ENUM(GhosttyTerminalOption),
    T_ENUM(GhosttyTerminalData),
    T_ENUM(GhosttyRenderStateData),
    T_ENUM(GhosttyRenderStateRowData),
    T_ENUM(GhosttyRenderStateRowCellsData),
    T_ENUM(GhosttyCellData),
    T_ENUM(GhosttyCellWide),
    T_ENUM(GhosttySearchOption),
    T_ENUM(GhosttySearchData),
    T_ENUM(GhosttyTerminalProgressState),
};

extern "C" const char *ghostty_type_json(void) {
  static char buf[8192];
  static bool built = false;
  if (built) return buf;
  size_t n = 0;
  // snprintf returns the length without the terminator, so n lands on the NUL and the next write
  // continues over it.
  n += (size_t)snprintf(buf + n, sizeof(buf) - n,
                        "{\"schema\":1,\"library\":\"velto-vt\",\"version\":\"0.1.0-dev\","
                        "\"abi\":{\"os\":\"%s\",\"target\":\"%s\",\"pointer_size\":%u,"
                        "\"endian\":\"little\"},\"types\":{",
                        ABI_OS, ABI_ARCH, (unsigned)sizeof(void *));
  // Stops once n reaches 8064, keeping 128 bytes for one more entry and the closing braces; the
  // longest name here needs about 75.
  for (size_t i = 0; i < sizeof(k_types) / sizeof(k_types[0]) && n < sizeof(buf) - 128; i++) {
    // The comma goes before every entry but the first, so none trails. On a 64-bit target one
    // entry reads "GhosttyStyle":{"kind":"struct","size":72,"align":8}. The casts match %u, since
    // size_t can be wider than unsigned.
    n += (size_t)snprintf(buf + n, sizeof(buf) - n, "%s\"%s\":{\"kind\":\"%s\",\"size\":%u,\"align\":%u}",
                          i ? "," : "", k_types[i].name, k_types[i].kind, (unsigned)k_types[i].size,
                          (unsigned)k_types[i].align);
  }
  // Closes the types object, then the outer one.
  snprintf(buf + n, sizeof(buf) - n, "}}");
  built = true;
  return buf;
}
