// The card's image: decoded by an image job on its own thread, made into a
// texture on the UI thread when the job is done.
#include <stdio.h>
#include "ui/preview.h"
#include "ui/image_texture.h"

// Moves one image through job, texture and release, with image_path naming the file the state
// belongs to. preview_image_load starts a job, preview_image_adopt turns its finished result into
// a texture or a message, and release zeroes each handle so that it is not released twice.
void preview_image_release(PreviewState *preview) {
  image_job_release(preview->image_job);
  preview->image_job = 0;
  image_texture_release(preview->image_texture);
  preview->image_texture = 0;
  preview->image_width = 0;
  preview->image_height = 0;
  preview->image_path[0] = 0;
  preview->image_message[0] = 0;
}

void preview_image_load(PreviewState *preview) {
  // Any trace of an earlier attempt counts, a failure message included, so an unreadable file is
  // not tried again until the path changes.
  b32 decoded = preview->image_texture || preview->image_job || preview->image_message[0] || preview->image_width;
  if (decoded && strcmp(preview->image_path, preview->path) == 0) return;
  preview_image_release(preview);
  // Must follow the release, which clears image_path.
  memcpy(preview->image_path, preview->path, sizeof(preview->image_path));
  preview->image_job = image_job_start(preview->path, preview->extension);
  if (!preview->image_job) snprintf(preview->image_message, sizeof(preview->image_message), "Cannot read this file");
}

void preview_image_adopt(PreviewState *preview) {
  ImageJob *job = preview->image_job;
  if (!image_job_is_done(job)) return;
  ImageDecodeResult *result = &job->result;
  if (result->pixels) {
    preview->image_texture = image_texture_create(result);
    preview->image_width = result->width;
    preview->image_height = result->height;
    log_printf("[preview] image %s: %dx%d px\n", job->path, result->width, result->height);
  } else {
    memcpy(preview->image_message, result->message, sizeof(preview->image_message));
    log_printf("[preview] image %s: %s\n", job->path, result->message);
  }
  // Only now, since `result` and the logged path lie inside the job.
  image_job_release(job);
  preview->image_job = 0;
}
