// Image textures through the renderer: immutable RGBA8.
#include "ui/image_texture.h"
#include "qor_core/render/d3d11/render_d3d11.h"

// Hands decoded pixels to the renderer and maps its nil texture to null, so callers have one
// failure value to test; empty results never reach the renderer.
RenderTexture *image_texture_create(const ImageDecodeResult *image) {
  if (!image->pixels || image->width <= 0 || image->height <= 0) return 0;
  RenderTexture *texture = r_texture_create(0, RTextureSize{(u32)image->width, (u32)image->height}, image->pixels);
  return r_texture_is_nil(texture) ? 0 : texture;
}

void image_texture_release(RenderTexture *texture) {
  if (texture) r_texture_release(texture);
}
