// Profile icons, the portable part: image files and built-in pictures, the pixels handed from the discovery thread to the UI thread, the source
// table, the rotating cache of downscaled copies and the drawing.
#include "session/profile_icon.h"
#include "qor_core/draw/draw.h"
#include <math.h>
#include <stdlib.h>
#include <string.h>

// Gives a profile its picture on one of two paths and later draws it. With an arena, decoded
// pixels wait on it behind icon_pixels until profile_upload_pending_icon makes the texture;
// without one the texture is made at once. Both paths hand the pixels to icon_source_add, whose
// heap copy profile_icon_draw finds by texture and shrinks on the CPU to the drawn size. The
// operations in icon_ops must be installed first, since a null create yields no texture.
static IconTextureOps icon_ops;
static IconTables icon_table;

// The struct is copied, so the caller's need not outlive the call. Null clears both pointers,
// after which icon_texture_create returns 0.
void icon_texture_ops_install(const IconTextureOps *ops) {
  if (ops) icon_ops = *ops;
  else icon_ops = IconTextureOps{};
}

IconTables *icon_tables(void) { return &icon_table; }

// The pixel copies are freed before the memset wipes the pointers to them; the memset also puts
// source_count and next_slot back to 0.
void icon_tables_reset(void) {
  for (u32 i = 0; i < icon_table.source_count; i += 1) free(icon_table.sources[i].pixels);
  memset(&icon_table, 0, sizeof(icon_table));
}

static RenderTexture *icon_texture_create(u32 w, u32 h, const u8 *rgba) {
  return icon_ops.create ? icon_ops.create(w, h, rgba) : 0;
}

// A source entry for a new texture, with a heap copy of its pixels; none when
// the table is full or the copy cannot be made.
static void icon_source_add(RenderTexture *texture, u32 w, u32 h, const u8 *rgba) {
  // A texture left out of the table still works: profile_icon_draw finds no source for it and
  // draws the full-size texture.
  if (!texture || icon_table.source_count >= ICON_SOURCE_MAX) return;
  u64 bytes = (u64)w * h * 4;
  u8 *copy = (u8 *)malloc(bytes);
  if (!copy) return;
  memcpy(copy, rgba, bytes);
  IconSource *s = &icon_table.sources[icon_table.source_count++];
  s->texture = texture;
  s->width = w;
  s->height = h;
  s->pixels = copy;
}

//- Loading

b32 icon_set_pixels(Arena *arena, ShellProfile *profile, u32 width, u32 height, const u8 *rgba) {
  if (!profile || !width || !height || !rgba) return 0;
  u64 bytes = (u64)width * height * 4;
  // The caller's buffer may be scratch memory, hence the copy. The profile's icon stays as it was,
  // and the non-null icon_pixels marks it as waiting for upload.
  if (arena) {
    u8 *copy = push_array_no_zero(arena, u8, bytes);
    memcpy(copy, rgba, bytes);
    profile->icon_pixels = copy;
    profile->icon_w = width;
    profile->icon_h = height;
    return 1;
  }
  RenderTexture *texture = icon_texture_create(width, height, rgba);
  if (!texture) return 0;
  icon_source_add(texture, width, height, rgba);
  profile->icon = (u64)(uintptr_t)texture;
  profile->icon_w = width;
  profile->icon_h = height;
  return 1;
}

b32 icon_decode_image(Arena *arena, ShellProfile *profile, String8 bytes) {
  // The target arena is named as a conflict so that the scratch is a different one; otherwise
  // scratch_end would also drop the pixels just pushed for the profile.
  ArenaScope scratch = scratch_begin(&arena, arena ? 1 : 0);
  u32 w = 0, h = 0;
  u8 *rgba = 0;
  b32 ok = icon_decode_rgba(scratch.arena, bytes, &w, &h, &rgba) && icon_set_pixels(arena, profile, w, h, rgba);
  scratch_end(scratch);
  return ok;
}

b32 icon_load_file(Arena *arena, ShellProfile *profile, String8 path) {
  if (!path.size || str8_find(path, 0, str8_lit("ms-appx:"), StringMatchFlag_CaseInsensitive) < path.size) return 0;
  // A longer path is cut, on a whole character.
  if (path.size > ICON_PATH_MAX) {
    // Byte n is the first one dropped, so a continuation byte there means the cut splits a
    // character. With a three-byte character at 2046 to 2048, byte 2047 is a continuation, n steps
    // back to its lead at 2046, and 2046 bytes are kept.
    u64 n = ICON_PATH_MAX;
    while (n > 0 && (path.str[n] & 0xC0) == 0x80) n -= 1;
    path = str8_prefix(path, n);
  }
  ArenaScope scratch = scratch_begin(&arena, arena ? 1 : 0);
  // The one extra byte tells a file of exactly the limit from a larger one without reading the
  // rest of it.
  String8 bytes = os_file_read_at_most(scratch.arena, path, (u64)ICON_FILE_MAX_BYTES + 1);
  b32 ok = bytes.size && bytes.size <= ICON_FILE_MAX_BYTES && icon_decode_image(arena, profile, bytes);
  scratch_end(scratch);
  return ok;
}

u32 icon_builtin_resource_id(u32 kind) {
  switch (kind) {
    case ShellProfile_WindowsPowerShell:
    case ShellProfile_PowerShell7: return IconResource_PowerShell;
    case ShellProfile_CommandPrompt: return IconResource_CommandPrompt;
    case ShellProfile_Wsl: return IconResource_Wsl;
    case ShellProfile_GitBash: return IconResource_GitBash;
    case ShellProfile_Nushell: return IconResource_Nushell;
    default: return 0;
  }
}

void profile_icon_load(Arena *arena, ShellProfileList *list, ShellProfile *profile) {
  // A null target makes the loaders create the texture immediately; the arena is passed on only
  // when the list defers its icons.
  Arena *target = list && list->defer_icons ? arena : 0;
  if (profile->icon_path.size && icon_load_file(target, profile, profile->icon_path)) return;
  if (icon_load_builtin(target, profile)) return;
  icon_load_exe(target, profile, profile->command);
}

void profile_icons_install(void) { profile_icon_loader = profile_icon_load; }

b32 icon_rgba_from_bgra(const u8 *color, const u8 *mask, u32 width, u32 height, u8 *rgba) {
  u64 n = (u64)width * height;
  b32 has_alpha = 0;
  // A single non-zero alpha byte marks the whole bitmap as having an alpha channel; alpha that is
  // 0 throughout counts as absent, and the mask decides instead.
  for (u64 i = 0; i < n && !has_alpha; i += 1) has_alpha = color[i * 4 + 3] != 0;
  if (!has_alpha && !mask) return 0;
  for (u64 i = 0; i < n; i += 1) {
    const u8 *c = color + i * 4;
    u8 *o = rgba + i * 4;
    u32 a = has_alpha ? c[3] : (mask[i * 4] == 0 && mask[i * 4 + 1] == 0 && mask[i * 4 + 2] == 0 ? 255u : 0u);
    u32 bgr[3] = {c[2], c[1], c[0]};
    for (u32 k = 0; k < 3; k += 1) {
      u32 v = bgr[k];
      // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
      // minimum caps a colour brighter than its alpha, and alpha 0 skips the division.
      if (has_alpha && a) v = min_of(255u, (v * 255 + a / 2) / a);
      o[k] = (u8)v;
    }
    o[3] = (u8)a;
  }
  return 1;
}

//- Upload

void profile_upload_pending_icon(ShellProfileList *list) {
  if (!list) return;
  for (u32 i = 0; i < list->count; i += 1) {
    ShellProfile *p = &list->profiles[i];
    if (!p->icon_pixels) continue;
    RenderTexture *texture = p->icon_w && p->icon_h ? icon_texture_create(p->icon_w, p->icon_h, p->icon_pixels) : 0;
    if (texture) {
      icon_source_add(texture, p->icon_w, p->icon_h, p->icon_pixels);
      p->icon = (u64)(uintptr_t)texture;
    }
    // Not retried: a profile whose upload failed shows its badge.
    p->icon_pixels = 0;
    // A failed upload also ends the call, so one call tries at most one texture. The pixels belong
    // to the loader's arena and are not freed here.
    return;
  }
}

b32 profile_icons_pending(const ShellProfileList *list) {
  if (!list) return 0;
  for (u32 i = 0; i < list->count; i += 1) {
    if (list->profiles[i].icon_pixels) return 1;
  }
  return 0;
}

//- Downscaling and drawing

Vec4F32 icon_fit_rect(Vec4F32 dest, u32 width, u32 height) {
  // The smaller ratio keeps the whole image inside: 64 x 32 into 20 x 20 takes 0.3125, giving 20 x
  // 10 at y = 5. Sides are at least 1, so icon_downscale never divides by zero.
  f32 scale = min_of((dest.z - dest.x) / (f32)max_of(1u, width), (dest.w - dest.y) / (f32)max_of(1u, height));
  f32 tw = max_of(1.0f, roundf((f32)width * scale)), th = max_of(1.0f, roundf((f32)height * scale));
  f32 x = floorf((dest.x + dest.z - tw) * 0.5f), y = floorf((dest.y + dest.w - th) * 0.5f);
  return Vec4F32{x, y, x + tw, y + th};
}

static f32 icon_srgb_to_linear_table[256];
static b32 icon_linear_ready;

static void icon_linear_init(void) {
  if (icon_linear_ready) return;
  for (u32 i = 0; i < 256; i += 1) {
    f32 c = (f32)i / 255.0f;
    icon_srgb_to_linear_table[i] = c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
  }
  icon_linear_ready = 1;
}

static u8 icon_linear_to_byte(f32 v) {
  // Averaging in linear light keeps brightness: half black and half white is 0.5 here and becomes
  // 188, not the 128 that averaging the bytes would give.
  f32 s = v <= 0.0031308f ? 12.92f * v : 1.055f * powf(v, 1.0f / 2.4f) - 0.055f;
  return (u8)clamp_of(0.0f, roundf(s * 255.0f), 255.0f);
}

void icon_downscale(const u8 *src, u32 w, u32 h, u8 *dst, u32 tw, u32 th) {
  icon_linear_init();
  // Each target pixel covers sx by sy source pixels, and partly covered ones count by their share.
  // From 5 to 2 columns sx is 2.5, so the first target column weighs source columns 0, 1 and 2 by
  // 1, 1 and 0.5.
  f64 sx = (f64)w / tw, sy = (f64)h / th;
  for (u32 y = 0; y < th; y += 1) {
    f64 y0 = y * sy, y1 = (y + 1) * sy;
    for (u32 x = 0; x < tw; x += 1) {
      f64 x0 = x * sx, x1 = (x + 1) * sx;
      f64 acc[3] = {0, 0, 0}, acc_a = 0, area = 0;
      for (u32 py = (u32)y0; py < h && (f64)py < y1; py += 1) {
        f64 wy = min_of(y1, (f64)py + 1) - max_of(y0, (f64)py);
        if (wy <= 0) continue;
        for (u32 px = (u32)x0; px < w && (f64)px < x1; px += 1) {
          f64 wx = min_of(x1, (f64)px + 1) - max_of(x0, (f64)px);
          if (wx <= 0) continue;
          f64 weight = wx * wy;
          const u8 *p = src + ((u64)py * w + px) * 4;
          f64 a = p[3] / 255.0;
          // Colour is weighted by alpha, so the hidden colour of transparent pixels does not bleed
          // into the edges; dividing by acc_a afterwards undoes the weighting.
          for (u32 k = 0; k < 3; k += 1) acc[k] += icon_srgb_to_linear_table[p[k]] * a * weight;
          acc_a += a * weight;
          area += weight;
        }
      }
      u8 *o = dst + ((u64)y * tw + x) * 4;
      for (u32 k = 0; k < 3; k += 1) o[k] = acc_a > 0 ? icon_linear_to_byte((f32)(acc[k] / acc_a)) : 0;
      o[3] = area > 0 ? (u8)clamp_of(0.0, round(acc_a / area * 255.0), 255.0) : 0;
    }
  }
}

static IconSource *icon_source_of(RenderTexture *texture) {
  for (u32 i = 0; i < icon_table.source_count; i += 1) {
    if (icon_table.sources[i].texture == texture) return &icon_table.sources[i];
  }
  return 0;
}

// The cached copy of a source at tw x th, made in the next slot when missing;
// null when it cannot be made.
static RenderTexture *icon_scaled_copy(IconSource *src, u32 tw, u32 th) {
  // The size is part of the key, so one icon drawn at two sizes holds two slots.
  for (u32 i = 0; i < ICON_SCALED_MAX; i += 1) {
    ScaledIcon *e = &icon_table.scaled[i];
    if (e->texture && e->source == src->texture && e->width == tw && e->height == th) return e->texture;
  }
  u8 *pixels = (u8 *)malloc((u64)tw * th * 4);
  if (!pixels) return 0;
  icon_downscale(src->pixels, src->width, src->height, pixels, tw, th);
  RenderTexture *texture = icon_texture_create(tw, th, pixels);
  free(pixels);
  if (!texture) return 0;
  // The slot is taken only once the new texture exists, so a failure evicts nothing. The counter
  // runs on and the modulo wraps it: 512 lands on slot 0 again, whose old texture is released
  // before being overwritten.
  ScaledIcon *slot = &icon_table.scaled[icon_table.next_slot % ICON_SCALED_MAX];
  icon_table.next_slot += 1;
  if (slot->texture && icon_ops.release) icon_ops.release(slot->texture);
  slot->source = src->texture;
  slot->width = tw;
  slot->height = th;
  slot->texture = texture;
  return texture;
}

b32 profile_icon_draw(u64 handle, u32 width, u32 height, Vec4F32 dest, f32 alpha) {
  RenderTexture *texture = (RenderTexture *)(uintptr_t)handle;
  if (!texture || dest.z <= dest.x || dest.w <= dest.y) return 0;
  Vec4F32 at = icon_fit_rect(dest, width, height);
  u32 tw = (u32)(at.z - at.x), th = (u32)(at.w - at.y);
  Vec4F32 tint = {1, 1, 1, alpha};
  IconSource *src = icon_source_of(texture);
  draw_push_sampler_linear();
  // Only shrinking, or drawing at the same size, uses a copy; if either side has to grow, the
  // original is stretched by the linear sampler.
  if (src && src->pixels && src->width >= tw && src->height >= th) {
    // Without a copy nothing is drawn and the result is 0; the sampler is still popped to balance
    // the push.
    RenderTexture *copy = icon_scaled_copy(src, tw, th);
    if (copy) draw_image(at, Vec4F32{0, 0, (f32)tw, (f32)th}, copy, tint, 0, 0, 0);
    draw_pop_sampler();
    return copy != 0;
  }
  draw_image(at, Vec4F32{0, 0, (f32)width, (f32)height}, texture, tint, 0, 0, 0);
  draw_pop_sampler();
  return 1;
}
