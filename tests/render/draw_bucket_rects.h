// The rectangles a draw bucket holds, read back in drawing order from its UI
// passes, each with the batch group (texture, sampler, clip) it was drawn in.
#pragma once
#include "qor_core/draw/draw.h"
#include <string.h>
#include <vector>

struct BucketRect {
  RectInstance rect;
  UiBatchGroup *group;
};

inline std::vector<BucketRect> bucket_rect_list(DrawBucket *bucket) {
  std::vector<BucketRect> out;
  for (RenderPass *pass = bucket->passes.first; pass; pass = pass->next) {
    if (pass->kind != RenderPassKind_UI) continue;
    for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
      for (RenderBatchChunk *c = g->batches.first; c; c = c->next) {
        for (u64 at = 0; at + sizeof(RectInstance) <= c->used_bytes; at += sizeof(RectInstance)) {
          BucketRect r = {{}, g};
          memcpy(&r.rect, c->data + at, sizeof(r.rect));
          out.push_back(r);
        }
      }
    }
  }
  return out;
}

inline std::vector<RectInstance> bucket_rects(DrawBucket *bucket) {
  std::vector<RectInstance> out;
  for (const BucketRect &r : bucket_rect_list(bucket)) out.push_back(r.rect);
  return out;
}
