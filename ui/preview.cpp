// The preview card's shared operations: closing, the per-frame update, the
// animation test and the wheel. The diff view uses them through the same record.
#include <math.h>
#include "ui/preview.h"

static PreviewDiffHooks preview_diff_hooks;

void preview_set_diff_hooks(const PreviewDiffHooks *hooks) {
  if (hooks) preview_diff_hooks = *hooks;
  else preview_diff_hooks = PreviewDiffHooks{};
}

void preview_close(PreviewState *preview) {
  if (preview_diff_hooks.cancel_job) preview_diff_hooks.cancel_job(preview);
  preview->open = 0;
  preview->pinned = 0;
  preview->opacity.target = 0;
  preview->card_rect = Rng2F32{};
  preview->close_rect = Rng2F32{};
}

void preview_update(PreviewState *preview, f32 dt) {
  if (preview_diff_hooks.adopt_job) preview_diff_hooks.adopt_job(preview);
  preview_image_adopt(preview);
  // preview_is_animating stops the frames once the fade is within 0.005 of its target.
  spring_step_to_rest(&preview->opacity, dt, 0.005f);
  f32 follow = 18.0f * dt;
  if (follow > 1) follow = 1;
  if (follow > 0) preview->scroll_position += follow * (preview->scroll_target - preview->scroll_position);
  // The last step lands on the target: the drawer rounds down, and a position
  // stuck one float below a whole row would show the row before it.
  if (fabsf(preview->scroll_target - preview->scroll_position) < 0.01f) preview->scroll_position = preview->scroll_target;
  if (preview->open && preview->kind == FileKind_Model3d) {
    preview->turntable_angle += 0.95f * dt;
    while (preview->turntable_angle >= 6.2831855f) preview->turntable_angle -= 6.2831855f;
  }
  if (!preview->open && preview->opacity.position <= 0.01f) {
    if (preview_diff_hooks.release) preview_diff_hooks.release(preview);
    preview_image_release(preview);
  }
}

b32 preview_is_animating(PreviewState *preview) {
  if ((preview_diff_hooks.job_running && preview_diff_hooks.job_running(preview)) || preview->image_job) return 1;
  f32 distance = preview->opacity.position - preview->opacity.target;
  if (distance < 0) distance = -distance;
  f32 velocity = preview->opacity.velocity < 0 ? -preview->opacity.velocity : preview->opacity.velocity;
  if (distance >= 0.005f || velocity >= 0.005f) return 1;
  if (preview->open || preview->opacity.position > 0.01f) {
    f32 scroll_gap = preview->scroll_position - preview->scroll_target;
    if (scroll_gap < 0) scroll_gap = -scroll_gap;
    if (scroll_gap > 0.01f) return 1;
    if (preview->open && preview->kind == FileKind_Model3d) return 1;
  }
  return 0;
}

f32 preview_scroll_max(PreviewState *preview) {
  if (preview->kind == FileKind_GitDiff) return preview_diff_hooks.scroll_max ? preview_diff_hooks.scroll_max(preview) : 0.0f;
  return preview->line_count > PREVIEW_VISIBLE_ROWS ? (f32)(preview->line_count - PREVIEW_VISIBLE_ROWS) : 0.0f;
}

b32 preview_wheel(PreviewState *preview, f32 amount) {
  if (!preview->open) return 0;
  f32 rows = amount / 120.0f * 4.0f;
  // A small trackpad delta still moves one row.
  if (rows > 0 && rows < 1) rows = 1;
  if (rows < 0 && rows > -1) rows = -1;
  f32 target = preview->scroll_target + rows;
  f32 top = preview_scroll_max(preview);
  if (target > top) target = top;
  if (target < 0) target = 0;
  preview->scroll_target = target;
  return 1;
}
