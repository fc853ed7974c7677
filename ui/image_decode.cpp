// Image decoding with stb_image (PNG, JPEG, BMP, GIF, TGA), bounded: the file
// is read within IMAGE_FILE_MAX bytes and its declared size is checked with
// stbi_info_from_memory before any pixel is decoded.
#include <stdio.h>
#include <stdlib.h>
#include "ui/image_decode.h"
#include "ui/filetype.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
// Zeroed allocations: no decoder state starts as leftover heap bytes.
#define STBI_MALLOC(size) calloc(1, (size))
#define STBI_REALLOC(p, size) realloc((p), (size))
#define STBI_FREE(p) free(p)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include "stb/stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == IMAGE_SIDE_MAX, "stb_image's limit is the texture limit");

static void image_message(ImageDecodeResult *out, const char *fmt, const char *a, s64 w, s64 h) {
  if (a) snprintf(out->message, sizeof(out->message), fmt, a);
  else snprintf(out->message, sizeof(out->message), fmt, (long long)w, (long long)h);
}

b32 image_size_allowed(s64 width, s64 height, ImageDecodeResult *out) {
  if (width > 0 && height > 0 && width <= IMAGE_SIDE_MAX && height <= IMAGE_SIDE_MAX &&
      width * height <= (s64)IMAGE_PIXELS_MAX) {
    return 1;
  }
  image_message(out, "Image too large to preview (%lld x %lld)", 0, width, height);
  return 0;
}

// The size a PNG header declares, read before stb sees the file.
static b32 image_png_declared_size(const u8 *data, u64 size, s64 *w, s64 *h) {
  static const u8 sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 24 || memcmp(data, sig, 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0) return 0;
  *w = ((s64)data[16] << 24) | ((s64)data[17] << 16) | ((s64)data[18] << 8) | data[19];
  *h = ((s64)data[20] << 24) | ((s64)data[21] << 16) | ((s64)data[22] << 8) | data[23];
  return 1;
}

// stb_image 2.27 builds a JPEG Huffman table without checking that its 16 code
// counts add up to at most 256 symbols, and writes past the table when they do
// (later releases refuse such a table). The DHT segments are checked here, in
// the order stb reads them, before stb sees the file: every marker segment up
// to the end (padding before the frame header skipped as stb skips it), the
// entropy-coded data of each scan skipped to its next marker.
static u8 jpeg_byte(const u8 *data, u64 size, u64 at) { return at < size ? data[at] : 0; }

//
// Nor does it check that a scan's Huffman tables were ever defined; decoding
// with one that was not reads past its arrays. A scan is refused unless every
// table it decodes with (baseline: DC and AC; progressive: DC for a first DC
// scan, AC for an AC scan) was defined before it.
static b32 image_jpeg_tables_sane(const u8 *data, u64 size) {
  // The start of image may follow fill bytes, as every marker may.
  if (size < 2 || data[0] != 0xFF) return 1;
  u64 i = 0;
  while (i + 1 < size && data[i + 1] == 0xFF) i += 1;
  if (i + 1 >= size || data[i + 1] != 0xD8) return 1;
  i += 2;
  b32 frame = 0, progressive = 0;
  b32 defined[2][4] = {};
  while (i + 1 < size) {
    if (data[i] != 0xFF) {
      // Before the frame header stb skips padding up to the next 0xFF; after it,
      // a missing marker ends the decode.
      if (frame) return 1;
      i += 1;
      continue;
    }
    while (i + 1 < size && data[i + 1] == 0xFF) i += 1;
    if (i + 1 >= size) return 1;
    u8 marker = data[i + 1];
    i += 2;
    if (marker == 0xD9) return 1;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    u64 length = ((u64)jpeg_byte(data, size, i) << 8) | jpeg_byte(data, size, i + 1);
    if (length < 2) return 1;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) frame = 1, progressive = marker == 0xC2;
    if (marker == 0xC4) {
      s64 left = (s64)length - 2;
      u64 at = i + 2;
      while (left > 0) {
        u8 table = jpeg_byte(data, size, at);
        at += 1;                                       // table class and number
        if ((table >> 4) > 1 || (table & 15) > 3) return 1;   // stb refuses it
        u32 symbols = 0;
        for (u32 k = 0; k < 16; k += 1) symbols += jpeg_byte(data, size, at + k);
        if (symbols > 256) return 0;
        defined[table >> 4][table & 15] = 1;
        at += 16 + symbols;
        left -= 17 + (s64)symbols;
      }
    }
    if (marker == 0xDA) {
      u64 at = i + 2;
      u32 components = jpeg_byte(data, size, at);
      u32 spectral_start = jpeg_byte(data, size, at + 1 + 2 * components);
      u32 approximation_high = jpeg_byte(data, size, at + 2 + 2 * components) >> 4;
      for (u32 k = 0; k < components && k < 4; k += 1) {
        u8 tables = jpeg_byte(data, size, at + 2 + 2 * k);
        u32 dc = tables >> 4, ac = tables & 15;
        if (dc > 3 || ac > 3) return 1;                 // stb refuses it
        b32 needs_dc = !progressive || (spectral_start == 0 && approximation_high == 0);
        b32 needs_ac = !progressive || spectral_start != 0;
        if ((needs_dc && !defined[0][dc]) || (needs_ac && !defined[1][ac])) return 0;
      }
    }
    i += length;
    if (marker == 0xDA) {
      // Entropy-coded data runs to the next marker: FF (with fill FFs) and 00 is a
      // stuffed byte, FF and D0..D7 a restart; the walk stops on the FF before the marker.
      while (i + 1 < size) {
        if (data[i] != 0xFF) {
          i += 1;
          continue;
        }
        u64 j = i + 1;
        while (j < size && data[j] == 0xFF) j += 1;
        if (j >= size) return 1;
        if (data[j] == 0x00 || (data[j] >= 0xD0 && data[j] <= 0xD7)) {
          i = j + 1;
          continue;
        }
        i = j - 1;
        break;
      }
    }
  }
  return 1;
}

// stb_image 2.27 grows its buffer for a PNG's image data to the length a chunk
// declares before it reads the chunk, so a file of a few hundred bytes can ask
// for a gigabyte: every chunk must fit in the file (a truncated PNG cannot be
// decoded anyway). It also copies an empty first image-data chunk into a
// buffer it has not made yet; such a chunk (legal, never written by encoders)
// is refused too. Null when the chunks are fine, else why not.
static const char *image_png_chunks_problem(const u8 *data, u64 size) {
  static const u8 sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || memcmp(data, sig, 8) != 0) return 0;
  u64 at = 8;
  b32 image_data = 0;
  while (at + 8 <= size) {
    u64 length = ((u64)data[at] << 24) | ((u64)data[at + 1] << 16) | ((u64)data[at + 2] << 8) | data[at + 3];
    if (length > size - at - 8 || size - at - 8 - length < 4) return "a PNG chunk runs past the end of the file";
    const u8 *type = data + at + 4;
    if (memcmp(type, "IDAT", 4) == 0) {
      if (length == 0 && !image_data) return "an empty first PNG image-data chunk";
      image_data = 1;
    }
    if (memcmp(type, "IEND", 4) == 0) return 0;
    at += 12 + length;
  }
  return 0;
}

b32 image_declared_size(const u8 *data, u64 size, s32 *width, s32 *height) {
  *width = *height = 0;
  if (!data || size == 0 || size > IMAGE_FILE_MAX || !image_jpeg_tables_sane(data, size) || image_png_chunks_problem(data, size)) {
    return 0;
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, (int)size, &w, &h, &comp)) return 0;
  *width = w;
  *height = h;
  return 1;
}

b32 image_decode_memory(const u8 *data, u64 size, ImageDecodeResult *out) {
  memset(out, 0, sizeof(*out));
  if (!data || size == 0) {
    image_message(out, "Not a valid image: %s", "empty file", 0, 0);
    return 0;
  }
  if (size > IMAGE_FILE_MAX) {
    image_message(out, "Not a valid image: %s", "file larger than 64 MiB", 0, 0);
    return 0;
  }
  if (!image_jpeg_tables_sane(data, size)) {
    image_message(out, "Not a valid image: %s", "bad Huffman table", 0, 0);
    return 0;
  }
  // stb refuses a PNG beyond its side limit without saying which size it read.
  s64 declared_w = 0, declared_h = 0;
  if (image_png_declared_size(data, size, &declared_w, &declared_h) && !image_size_allowed(declared_w, declared_h, out)) {
    return 0;
  }
  if (const char *problem = image_png_chunks_problem(data, size)) {
    image_message(out, "Not a valid image: %s", problem, 0, 0);
    return 0;
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, (int)size, &w, &h, &comp)) {
    const char *reason = stbi_failure_reason();
    image_message(out, "Not a valid image: %s", reason && reason[0] ? reason : "unknown format", 0, 0);
    return 0;
  }
  if (!image_size_allowed(w, h, out)) return 0;
  int dw = 0, dh = 0;
  u8 *pixels = stbi_load_from_memory(data, (int)size, &dw, &dh, &comp, 4);
  if (!pixels) {
    const char *reason = stbi_failure_reason();
    image_message(out, "Not a valid image: %s", reason && reason[0] ? reason : "cannot decode", 0, 0);
    return 0;
  }
  // The decode must agree with the header that was checked.
  if (dw != w || dh != h) {
    stbi_image_free(pixels);
    image_message(out, "Not a valid image: %s", "inconsistent size", 0, 0);
    return 0;
  }
  // stb allocates with malloc (its default STBI_MALLOC): image_result_free frees it.
  out->pixels = pixels;
  out->width = w;
  out->height = h;
  return 1;
}

void image_result_free(ImageDecodeResult *result) {
  if (result->pixels) free(result->pixels);
  result->pixels = 0;
}

b32 image_decode_file(const char *path, const char *extension, ImageDecodeResult *out) {
  memset(out, 0, sizeof(*out));
  FILE *file = filetype_fopen_utf8(path, "rb");
  if (!file) {
    snprintf(out->message, sizeof(out->message), "Cannot read this file");
    return 0;
  }
  // Read in growing steps, never past the limit: one byte more tells a file that is too big.
  u64 capacity = 0, size = 0;
  u8 *data = 0;
  b32 failed = 0;
  for (;;) {
    if (size == capacity) {
      u64 next = capacity ? capacity * 2 : 1u << 20;
      if (next > IMAGE_FILE_MAX + 1) next = IMAGE_FILE_MAX + 1;
      if (next == capacity) break;
      u8 *grown = (u8 *)realloc(data, next);
      if (!grown) { failed = 1; break; }
      data = grown;
      capacity = next;
    }
    size_t got = fread(data + size, 1, capacity - size, file);
    size += got;
    if (got == 0) break;
  }
  if (ferror(file)) failed = 1;
  fclose(file);
  b32 ok = 0;
  if (failed) {
    snprintf(out->message, sizeof(out->message), "Cannot read this file");
  } else if (extension && strlen(extension) == 4 && mem_compare_nocase(extension, ".ico", 4) == 0) {
    ok = size > IMAGE_FILE_MAX ? image_decode_memory(data, size, out) : image_decode_ico(data, size, out);
  } else {
    ok = image_decode_memory(data, size, out);
  }
  free(data);
  return ok;
}

//- The worker job

static void image_job_drop(ImageJob *job) {
  if (__atomic_sub_fetch(&job->refs, 1, __ATOMIC_ACQ_REL) == 0) {
    image_result_free(&job->result);
    free(job);
  }
}

void image_job_run(ImageJob *job) {
  if (__atomic_load_n(&job->cancel, __ATOMIC_ACQUIRE)) {
    snprintf(job->result.message, sizeof(job->result.message), "Cancelled");
    return;
  }
  image_decode_file(job->path, job->extension, &job->result);
}

static void image_job_thread(void *param) {
  ImageJob *job = (ImageJob *)param;
  image_job_run(job);
  __atomic_store_n(&job->done, 1, __ATOMIC_RELEASE);
  image_job_drop(job);
}

ImageJob *image_job_start(const char *path, const char *extension) {
  if (!path || strlen(path) >= IMAGE_PATH_CAPACITY) return 0;
  ImageJob *job = (ImageJob *)calloc(1, sizeof(ImageJob));
  if (!job) return 0;
  job->refs = 2;
  memcpy(job->path, path, strlen(path) + 1);
  u64 n = extension ? strlen(extension) : 0;
  if (n >= sizeof(job->extension)) n = sizeof(job->extension) - 1;
  if (n) memcpy(job->extension, extension, n);
  job->extension[n] = 0;
  OsHandle thread = os_thread_launch("image_decode", image_job_thread, job);
  if (os_handle_is_zero(thread)) {
    free(job);
    return 0;
  }
  os_thread_detach(thread);
  return job;
}

b32 image_job_is_done(ImageJob *job) { return job && __atomic_load_n(&job->done, __ATOMIC_ACQUIRE) != 0; }

void image_job_release(ImageJob *job) {
  if (!job) return;
  __atomic_store_n(&job->cancel, 1, __ATOMIC_RELEASE);
  image_job_drop(job);
}
