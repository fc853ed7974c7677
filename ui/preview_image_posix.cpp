// The native build has no renderer and never decodes a texture: releasing
// only forgets the image.
#include "ui/preview.h"

void preview_image_release(PreviewState *preview) {
  preview->image_texture = 0;
  preview->image_width = 0;
  preview->image_height = 0;
  preview->image_path[0] = 0;
}
