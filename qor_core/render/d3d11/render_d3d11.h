// The Direct3D 11 renderer: the one device of the process, textures, and per window
// its equipment (swap chain, stages, pacing). UI thread only unless said; the device
// lock guards the immediate context against the font cache's uploads.
#pragma once
#include "qor_core/render/d3d11/render_types.h"
#include "qor_core/render/d3d11/render_pace.h"
#include "qor_core/win32/window_manager/wm_window.h"

struct CommandLine;

// One window's equipment. The layout is private to the renderer
// (render_d3d11_internal.h); callers keep the pointer and pass it back.
struct RWindowEquip;

// Start-up, once on the main thread, after the window manager. Reads the options
// "d3d11_debug", "force_d3d11_software", "full_redraw" (every frame drawn and presented
// whole, as a reference), "damage_check" (each partial frame is drawn whole again
// and compared; the run log gets one [render.damage_check] line per frame) and
// "srgb_stage" (frames drawn into 8-bit sRGB stages in place of 16-bit float ones: the
// views convert, but stacked translucent layers round to 8 bits at each step) and
// "full_size_blur" (every blur at full resolution, the reference for the reduced
// ones). A device that cannot be made ends the process.
void r_startup(CommandLine *cmdline);
// What r_startup spent, for the start-up profile: making the device and its
// states, and making the built-in shaders.
struct RStartupTimings {
  u64 device_us;
  u64 shaders_us;
};
RStartupTimings r_startup_timings(void);
// Process-wide vertical sync (on by default; the option no-vsync turns it off).
void r_set_vsync(b32 on);
// Draws every frame whole (as the full_redraw option does), or only what changed.
void r_set_full_redraw(b32 on);
// 16-bit float stages (the default) or 8-bit sRGB ones (as the srgb_stage option
// gives), from the next frame of each window on (its stages are made again and it is
// drawn whole).
void r_set_float_stage(b32 on);
// Every blur at full resolution (as the full_size_blur option gives; a reference and a
// way back should the reduced blur look wrong on some device), or wide ones reduced.
// Takes effect with the next blur computed.
void r_set_full_size_blur(b32 on);

// Equips a window with a swap chain (composition when available, else the window's own).
RWindowEquip *r_window_equip(WmWindow *window);
// The equipment itself for a non-null pointer, else the shared all-zero record.
RWindowEquip *r_equip_or_nil(RWindowEquip *equip);

// Textures: RGBA8, rows of 4 x width bytes. Kind 0 (immutable) needs pixels.
RenderTexture *r_texture_create(u32 kind, RTextureSize size, void *pixels);
// Queued for release at r_frame_finish; null, the nil texture and a texture
// already released (until it is handed out again) are ignored.
void r_texture_release(RenderTexture *texture);
// Writes pixels into the box (x0, y0)..(x1, y1) of a kind-1 texture, under the device
// lock. `row_pitch` is the byte distance between the rows of `pixels`.
void r_texture_update_region(RenderTexture *texture, u32 x0, u32 y0, u32 x1, u32 y1, void *pixels, u32 row_pitch);

// The device lock (exclusive, not re-entrant): held by the frame operations below and
// by callers that touch the immediate context themselves.
void r_device_lock(void);
void r_device_unlock(void);

// Frame order: r_frame_start, r_window_frame_start, record a DrawBucket,
// r_window_run_passes, r_window_present, (r_window_save_bmp), r_frame_finish.
// Stage A keeps the last frame: r_window_run_passes compares the passes with the last
// frame's and draws only the damage (the whole window after a resize, at the first
// frame, with full_redraw, or when most of it changed); r_window_present finalizes
// that damage and the last frame's and presents the damage as dirty rectangles.
void r_frame_start(void);
void r_window_frame_start(WmWindow *window, RWindowEquip *equip);
void r_window_run_passes(WmWindow *window, RWindowEquip *equip, RenderPassList *passes);
void r_window_present(WmWindow *window, RWindowEquip *equip);
void r_frame_finish(void);

// Saves stage A (the frame before finalize) as a top-down 32-bit BMP. Not under the lock.
b32 r_window_save_bmp(RWindowEquip *equip, const char *path);

// Frame pacing to the window's display.
void r_pace_refresh_update(WmWindow *window, RWindowEquip *equip);
u64 r_pace_frame_interval(RWindowEquip *equip);
b32 r_pace_should_render(RWindowEquip *equip);
// Sleeps until input, an extra handle (HANDLE values, null for none), the timeout
// (R_PACE_WAIT_FOREVER: none), or, after a busy frame (idle_ms 0), the frame
// deadline or the latency object.
void r_pace_wait(WmWindow *window, RWindowEquip *equip, u32 idle_ms, void *extra_handle0, void *extra_handle1);

// Queries for the frame loop and the HUD.
RPaceState *r_window_pace(RWindowEquip *equip);
struct RWindowTimings {
  u64 finalize_us;
  u64 present_us;
  u64 clear_us;
  s32 present_result;
  s32 client_width;
  s32 client_height;
  b32 has_composition;
  b32 damage_full;          // the last frame was drawn whole
  u32 damage_rects;         // else: how many rectangles it drew
  u64 damage_area;          // pixels drawn into the stage
  u64 presented_area;       // pixels written into the back buffer
  u64 damage_us;            // time spent finding them
};
RWindowTimings r_window_timings(RWindowEquip *equip);
