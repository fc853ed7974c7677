// The native build has no renderer: no texture is ever made.
#include "ui/image_texture.h"

RenderTexture *image_texture_create(const ImageDecodeResult *image) { return 0; }
void image_texture_release(RenderTexture *texture) {}
