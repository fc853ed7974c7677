// The texture of a decoded image. The window build makes it through the
// renderer (image_texture_win32.cpp); the native build has no renderer and
// never holds one (image_texture_posix.cpp). UI thread only.
#pragma once
#include "ui/image_decode.h"

struct RenderTexture;

// A texture of the result's pixels; null when there are none or it cannot be made.
RenderTexture *image_texture_create(const ImageDecodeResult *image);
// Queued for release by the renderer; null is ignored.
void image_texture_release(RenderTexture *texture);
