// Profile icons: every shell profile gets a picture, from the image file the
// profile names, else one of the program's built-in shell pictures, else the
// icon of the shell's executable. Pictures are decoded to 8-bit RGBA on the
// shell-discovery thread and become textures on the UI thread, one per frame.
// They are drawn small and at many sizes, so each drawn size gets a copy
// downscaled on the CPU (area-weighted, in linear light) that is kept in a
// rotating cache. The tables are process-wide and touched by the UI thread only.
#pragma once
#include "session/shell_profiles.h"

struct RenderTexture;

enum : u32 {
  ICON_SOURCE_MAX = 128,
  ICON_SCALED_MAX = 512,
  ICON_PATH_MAX = 2047,                       // bytes of an icon file's path that are used
  ICON_PROGRAM_MAX = 1023,                    // bytes of a command's program name that are used
  ICON_FILE_MAX_BYTES = 16u * 1024 * 1024,    // an icon file larger than this is refused unread
  ICON_FILE_MAX_SIDE = 1024,                  // and one whose image is larger on either side
  ICON_EXE_MAX_SIDE = 256,
};

// Built-in pictures (RCDATA resources of velto.exe, PNG).
enum : u32 {
  IconResource_PowerShell = 201,
  IconResource_CommandPrompt = 202,
  IconResource_Wsl = 203,
  IconResource_GitBash = 204,
  IconResource_Nushell = 206,
};

// Texture creation and release; the application installs the renderer's, the
// tests a recorder. Without them no texture is ever made.
struct IconTextureOps {
  RenderTexture *(*create)(u32 width, u32 height, const u8 *rgba);
  void (*release)(RenderTexture *texture);
};
void icon_texture_ops_install(const IconTextureOps *ops);

// An uploaded icon with a heap copy of its pixels (rows top to bottom).
struct IconSource {
  RenderTexture *texture;
  u32 width, height;
  u8 *pixels;
};

// A downscaled copy of a source for one drawn size.
struct ScaledIcon {
  RenderTexture *source;
  u32 width, height;
  RenderTexture *texture;
};

struct IconTables {
  IconSource sources[ICON_SOURCE_MAX];
  u32 source_count;
  ScaledIcon scaled[ICON_SCALED_MAX];
  u32 next_slot;                              // the slot replaced next: next_slot mod 512
};
IconTables *icon_tables(void);
// Frees the pixel copies and empties both tables without releasing textures
// (tests start from empty tables; the program never removes an entry).
void icon_tables_reset(void);

//- Loading (discovery thread with an arena; UI thread without one)

// With an arena the pixels are copied onto it for a later upload; without one
// the texture is made at once. Returns 1 when the profile got pixels or a texture.
b32 icon_set_pixels(Arena *arena, ShellProfile *profile, u32 width, u32 height, const u8 *rgba);
// Decodes an image held in memory (PNG, BMP or GIF) to RGBA on the arena;
// inputs over 16 MiB and images larger than 1024 on a side are refused.
b32 icon_decode_rgba(Arena *arena, String8 bytes, u32 *width, u32 *height, u8 **rgba);
// The same, handed to icon_set_pixels.
b32 icon_decode_image(Arena *arena, ShellProfile *profile, String8 bytes);
// The image file a profile names; refuses package addresses ("ms-appx:") and
// files over 16 MiB.
b32 icon_load_file(Arena *arena, ShellProfile *profile, String8 path);
// The resource id of a profile kind's built-in picture; 0 for kinds without one.
u32 icon_builtin_resource_id(u32 kind);
// The built-in picture of the profile's kind (Windows; 0 elsewhere).
b32 icon_load_builtin(Arena *arena, ShellProfile *profile);
// The icon of the command's program file (Windows; 0 elsewhere).
b32 icon_load_exe(Arena *arena, ShellProfile *profile, String8 command);
// The three sources in order; the loader that profile_add runs.
void profile_icon_load(Arena *arena, ShellProfileList *list, ShellProfile *profile);
void profile_icons_install(void);

// An icon's colour bitmap (32-bit BGRA rows top to bottom) to RGBA: with an
// alpha channel the colours are un-premultiplied; without one the mask bitmap
// (same format; black = opaque) gives the alpha. Returns 0 when the bitmap has
// no alpha and no mask is given.
b32 icon_rgba_from_bgra(const u8 *color, const u8 *mask, u32 width, u32 height, u8 *rgba);

//- Upload and drawing (UI thread)

// Makes the first pending profile picture of the list a texture; one per call.
void profile_upload_pending_icon(ShellProfileList *list);
// 1 while a profile of the list still has pixels waiting for their upload.
b32 profile_icons_pending(const ShellProfileList *list);

// The drawn rectangle of a w x h image fitted and centred into dest, on whole pixels.
Vec4F32 icon_fit_rect(Vec4F32 dest, u32 width, u32 height);
// The area-weighted downscale in linear light of a w x h RGBA image to tw x th.
void icon_downscale(const u8 *src, u32 width, u32 height, u8 *dst, u32 dst_width, u32 dst_height);
// Draws an icon texture (a ShellProfile's `icon`) of width x height fitted and
// centred into dest, white with the alpha, from a downscaled copy when one can
// be made. Returns 0 when nothing was drawn.
b32 profile_icon_draw(u64 texture, u32 width, u32 height, Vec4F32 dest, f32 alpha);
