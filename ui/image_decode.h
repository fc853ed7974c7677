// Decoding an image file to 8-bit RGBA for the preview card and the viewer.
// A file is outside input: it is read within IMAGE_FILE_MAX bytes, its declared
// size is checked before any pixel is decoded, and a failure is a message,
// never a crash. Decoding runs on a worker thread (ImageJob); the texture is
// made on the UI thread from the finished job.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  IMAGE_SIDE_MAX = 16384,                // the largest Direct3D 11 texture side
  IMAGE_PIXELS_MAX = 40000000,           // about 40 megapixels (160 MB of RGBA)
  IMAGE_MESSAGE_CAPACITY = 96,
  IMAGE_PATH_CAPACITY = 260,
};
enum : u64 { IMAGE_FILE_MAX = 64ull << 20 };

// The result of one decode: pixels (malloc'ed, width x height x 4 bytes, rows
// top-down) or a message saying why there are none.
struct ImageDecodeResult {
  u8 *pixels;
  s32 width, height;
  char message[IMAGE_MESSAGE_CAPACITY];  // empty on success
};

// PNG, JPEG, BMP, GIF (first frame) and TGA from bytes in memory. 1 with pixels,
// else 0 with "Not a valid image: <reason>" or "Image too large to preview (W x H)".
b32 image_decode_memory(const u8 *data, u64 size, ImageDecodeResult *out);
// 1 when a declared size may be decoded (at most IMAGE_SIDE_MAX a side and
// IMAGE_PIXELS_MAX pixels); else 0 with the "too large" message.
b32 image_size_allowed(s64 width, s64 height, ImageDecodeResult *out);
// The size a file declares, without decoding (0 when it is no image stb reads,
// or its JPEG tables would be unsafe to read).
b32 image_declared_size(const u8 *data, u64 size, s32 *width, s32 *height);
// Reads the file (at most IMAGE_FILE_MAX bytes; larger files are refused) and
// decodes it; ".ico" goes to image_decode_ico. "Cannot read this file" when it
// cannot be read.
b32 image_decode_file(const char *path, const char *extension, ImageDecodeResult *out);
// Icon files through the system's imaging component (image_ico_win32.cpp): the
// largest frame, converted to RGBA. Builds without it say so.
b32 image_decode_ico(const u8 *data, u64 size, ImageDecodeResult *out);
void image_result_free(ImageDecodeResult *result);

// One decode on a thread of its own, shared by the UI thread and the worker:
// two references at start, whichever side drops the last frees it. The worker
// alone writes `result` until it sets done; the UI thread reads it only after.
struct ImageJob {
  volatile s32 refs;
  volatile s32 done;
  volatile s32 cancel;
  char path[IMAGE_PATH_CAPACITY];
  char extension[16];
  ImageDecodeResult result;
};

// Starts decoding a file; null when the path is too long or no thread could be made.
ImageJob *image_job_start(const char *path, const char *extension);
b32 image_job_is_done(ImageJob *job);
// Gives the UI side's reference up (cancel set first); null is ignored.
void image_job_release(ImageJob *job);
// The decode of a job, on the calling thread (the worker's body; tests call it).
void image_job_run(ImageJob *job);
