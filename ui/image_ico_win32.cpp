// Icon files through Windows' imaging component (stb_image cannot read them):
// the largest frame, converted to 32-bit BGRA and turned into RGBA. Runs on
// the image job's thread, which joins the multithreaded COM apartment for it.
#include <windows.h>
#include <wincodec.h>
#include <stdio.h>
#include <stdlib.h>
#include "ui/image_decode.h"

// Turns icon bytes into pixels through a chain of WIC objects: a stream over the caller's memory,
// a decoder, one frame and a converter. Frames are measured first, so pixels are allocated and
// converted just for the winner, after its size passes the limits. Once COM is entered, a failure
// sets `reason`, which skips the later steps and falls through to the shared cleanup.
enum : u32 { ICO_FRAME_MAX = 64 };

template <typename T> static void com_release(T *&p) {
  if (p) p->Release();
  p = 0;
}

b32 image_decode_ico(const u8 *data, u64 size, ImageDecodeResult *out) {
  memset(out, 0, sizeof(*out));
  // The size cap also keeps the later cast to DWORD lossless.
  if (!data || size == 0 || size > IMAGE_FILE_MAX) {
    snprintf(out->message, sizeof(out->message), "Not a valid image: %s", size ? "file larger than 64 MiB" : "empty file");
    return 0;
  }
  HRESULT init = CoInitializeEx(0, COINIT_MULTITHREADED);
  IWICImagingFactory *factory = 0;
  IWICStream *stream = 0;
  IWICBitmapDecoder *decoder = 0;
  IWICBitmapFrameDecode *frame = 0;
  IWICFormatConverter *converter = 0;
  const char *reason = 0;
  UINT count = 0, best = 0, best_w = 0, best_h = 0;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, 0, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, (void **)&factory))) {
    reason = "no imaging component";
  } else if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromMemory((BYTE *)data, (DWORD)size))) {
    reason = "cannot read the bytes";
  } else if (FAILED(factory->CreateDecoderFromStream(stream, 0, WICDecodeMetadataCacheOnDemand, &decoder))) {
    reason = "unknown format";
  } else if (FAILED(decoder->GetFrameCount(&count)) || count == 0) {
    reason = "no frame";
  }
  // The largest frame, by its declared size; frames are only measured here.
  for (UINT i = 0; !reason && i < count && i < ICO_FRAME_MAX; i += 1) {
    IWICBitmapFrameDecode *f = 0;
    UINT w = 0, h = 0;
    // The strict comparison keeps the first of equal frames and passes over unreadable ones: after
    // 16x16 (256), a 48x48 frame (2304) wins and a second 48x48 does not.
    if (SUCCEEDED(decoder->GetFrame(i, &f)) && SUCCEEDED(f->GetSize(&w, &h)) && (u64)w * h > (u64)best_w * best_h) {
      best = i, best_w = w, best_h = h;
    }
    com_release(f);
  }
  b32 ok = 0;
  if (!reason && (best_w == 0 || best_h == 0)) reason = "no frame";
  // A refusal writes its own message and leaves `reason` null, so the final snprintf does not
  // overwrite it.
  if (!reason && image_size_allowed(best_w, best_h, out)) {
    // The pixel limit keeps `bytes` within 160,000,000, so the UINT casts below lose nothing;
    // 256x256 gives pitch 1024 and 262144 bytes.
    u64 pitch = (u64)best_w * 4, bytes = pitch * best_h;
    u8 *pixels = 0;
    if (FAILED(decoder->GetFrame(best, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, 0, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
      reason = "cannot convert the frame";
    } else if (!(pixels = (u8 *)malloc(bytes))) {
      reason = "out of memory";
    } else if (FAILED(converter->CopyPixels(0, (UINT)pitch, (UINT)bytes, pixels))) {
      free(pixels);
      reason = "cannot decode the frame";
    } else {
      // Swaps blue and red in place: 10 20 30 255 becomes 30 20 10 255.
      for (u64 i = 0; i < bytes; i += 4) {
        u8 b = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = b;
      }
      out->pixels = pixels;
      out->width = (s32)best_w;
      out->height = (s32)best_h;
      ok = 1;
    }
  }
  if (reason) snprintf(out->message, sizeof(out->message), "Not a valid image: %s", reason);
  com_release(converter);
  com_release(frame);
  com_release(decoder);
  com_release(stream);
  com_release(factory);
  // Only a successful CoInitializeEx, S_FALSE included, may be balanced, and the interfaces must
  // be released before it.
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}
