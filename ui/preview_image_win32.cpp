// The preview's image texture, released through the renderer.
#include "ui/preview.h"
#include "qor_core/render/d3d11/render_d3d11.h"

void preview_image_release(PreviewState *preview) {
  if (preview->image_texture) r_texture_release(preview->image_texture);
  preview->image_texture = 0;
  preview->image_width = 0;
  preview->image_height = 0;
  preview->image_path[0] = 0;
}
