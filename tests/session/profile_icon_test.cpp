// Profile icons: the linear-light box filter, the fit and centre numbers, the
// un-premultiplied program icon, the built-in picture of each kind, the limits
// on icon files, the one-per-frame upload and the rotating cache of drawn sizes
// with its releases. Textures come from a recorder in place of the renderer.
#include "session/profile_icon.h"
#include "qor_core/draw/draw.h"
#include "qor_core/render/d3d11/render_types.h"
#include "tests/render/draw_bucket_rects.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include "stb/stb_image_write.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

//- Texture recorder

struct FakeTexture {
  RenderTexture texture;
  std::vector<u8> pixels;
};
static std::vector<FakeTexture *> created;
static std::vector<RenderTexture *> released;
static b32 creation_fails;

static RenderTexture *fake_create(u32 w, u32 h, const u8 *rgba) {
  if (creation_fails) return 0;
  FakeTexture *t = new FakeTexture();
  t->texture.size = RTextureSize{w, h};
  t->pixels.assign(rgba, rgba + (size_t)w * h * 4);
  created.push_back(t);
  return &t->texture;
}
static void fake_release(RenderTexture *t) { released.push_back(t); }

struct IconTest : ::testing::Test {
  Arena *arena = 0;
  DrawBucket *bucket = 0;
  void SetUp() override {
    arena = arena_alloc();
    IconTextureOps ops = {fake_create, fake_release};
    icon_texture_ops_install(&ops);
    icon_tables_reset();
    creation_fails = 0;
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
  }
  void TearDown() override {
    draw_bucket_pop();
    icon_tables_reset();
    icon_texture_ops_install(0);
    for (FakeTexture *t : created) delete t;
    created.clear();
    released.clear();
    arena_destroy(arena);
  }
};

// The image rectangles drawn into a bucket, with their textures.
struct ImageDraw {
  Vec4F32 dst, src;
  RenderTexture *texture;
  u32 sampler;
};
static std::vector<ImageDraw> bucket_images(DrawBucket *bucket) {
  std::vector<ImageDraw> out;
  for (const BucketRect &r : bucket_rect_list(bucket)) {
    out.push_back(ImageDraw{r.rect.dst_rect_px, r.rect.src_rect_px, r.group->texture, r.group->sampler_kind});
  }
  return out;
}

static std::vector<u8> solid(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a) {
  std::vector<u8> px((size_t)w * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

//- The filter

TEST_F(IconTest, DownscaleWeighsByAlphaInLinearLight) {
  const struct {
    const char *name;
    u8 src[16];               // a 2 x 2 RGBA image
    u8 want[4];               // its 1 x 1 copy
  } cases[] = {
    {"half-transparent keeps its colour", {200, 100, 50, 128, 200, 100, 50, 128, 200, 100, 50, 128, 200, 100, 50, 128}, {200, 100, 50, 128}},
    {"transparent neighbours do not darken", {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0, 64}},
    // Half black, half white averages to linear 0.5, which is sRGB 188, not 128.
    {"black and white average in linear light", {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}, {188, 188, 188, 255}},
    {"fully transparent gives zero", {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0}, {0, 0, 0, 0}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    u8 out[4] = {1, 1, 1, 1};
    icon_downscale(c.src, 2, 2, out, 1, 1);
    for (u32 k = 0; k < 4; k += 1) EXPECT_NEAR(out[k], c.want[k], 1) << k;
  }
  // A 3 x 1 image to 2 x 1: the middle pixel is split half and half.
  u8 src[12] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  u8 out[8];
  icon_downscale(src, 3, 1, out, 2, 1);
  // Left: 2/3 white, 1/3 black in linear light = 0.667 -> sRGB 213.
  EXPECT_NEAR(out[0], 213, 1);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 255);
}

TEST_F(IconTest, FitAndCentreOnWholePixels) {
  const struct {
    const char *name;
    Vec4F32 dest;
    u32 w, h;
    Vec4F32 want;
  } cases[] = {
    {"square into a wide box", {0, 0, 40, 20}, 32, 32, {10, 0, 30, 20}},
    {"large picture into 16", {5, 7, 21, 23}, 256, 256, {5, 7, 21, 23}},
    {"small picture enlarged", {0, 0, 48, 48}, 32, 32, {0, 0, 48, 48}},
    {"wide picture, height rounded", {0, 0, 10, 10}, 3, 1, {0, 3, 10, 6}},
    {"odd space floors the corner", {0, 0, 17, 16}, 16, 16, {0, 0, 16, 16}},
    {"tiny box keeps one pixel", {0, 0, 2, 2}, 256, 1, {0, 0, 2, 1}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Vec4F32 r = icon_fit_rect(c.dest, c.w, c.h);
    EXPECT_FLOAT_EQ(r.x, c.want.x);
    EXPECT_FLOAT_EQ(r.y, c.want.y);
    EXPECT_FLOAT_EQ(r.z, c.want.z);
    EXPECT_FLOAT_EQ(r.w, c.want.w);
  }
}

//- Program icons

TEST_F(IconTest, ProgramIconBitmapsBecomeRgba) {
  // Premultiplied BGRA with alpha: colours are un-premultiplied, rounding to nearest.
  u8 color[16] = {25, 50, 100, 128, 200, 0, 0, 100, 7, 7, 7, 0, 255, 255, 255, 255};
  u8 rgba[16];
  ASSERT_TRUE(icon_rgba_from_bgra(color, 0, 2, 2, rgba));
  const u8 want[16] = {199, 100, 50, 128, 0, 0, 255, 100, 7, 7, 7, 0, 255, 255, 255, 255};
  for (u32 i = 0; i < 16; i += 1) EXPECT_EQ(rgba[i], want[i]) << i;

  // No alpha anywhere: the mask decides (black opaque, white transparent), colours kept.
  u8 flat[8] = {10, 20, 30, 0, 40, 50, 60, 0};
  u8 mask[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  u8 out[8];
  ASSERT_TRUE(icon_rgba_from_bgra(flat, mask, 2, 1, out));
  const u8 want_mask[8] = {30, 20, 10, 255, 60, 50, 40, 0};
  for (u32 i = 0; i < 8; i += 1) EXPECT_EQ(out[i], want_mask[i]) << i;
  // No alpha and no mask: refused.
  EXPECT_FALSE(icon_rgba_from_bgra(flat, 0, 2, 1, out));
}

TEST_F(IconTest, BuiltInPictureOfEachKind) {
  const u32 want[8] = {201, 202, 203, 201, 204, 0, 206, 0};
  for (u32 kind = 0; kind < 8; kind += 1) EXPECT_EQ(icon_builtin_resource_id(kind), want[kind]) << kind;
  EXPECT_EQ(icon_builtin_resource_id(99), 0u);
}

//- Icon files

static std::string temp_file(const char *name) {
  const char *dir = getenv("TEMP");
  if (!dir) dir = getenv("TMPDIR");
  if (!dir) dir = "/tmp";
  return std::string(dir) + "/velto_icon_" + std::to_string(os_process_id()) + "_" + name;
}
static void write_bytes(const std::string &path, const void *bytes, size_t n) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  if (n) fwrite(bytes, 1, n, f);
  fclose(f);
}
static void write_png(const std::string &path, u32 w, u32 h) {
  std::vector<u8> px = solid(w, h, 30, 60, 90, 255);
  ASSERT_TRUE(stbi_write_png(path.c_str(), (int)w, (int)h, 4, px.data(), (int)w * 4));
}
static String8 text8(const std::string &s) { return str8((u8 *)s.data(), s.size()); }

TEST_F(IconTest, IconFilesAreCheckedBeforeDecoding) {
  std::string ok = temp_file("ok.png"), wide = temp_file("wide.png"), broken = temp_file("broken.png"),
              big = temp_file("big.png"), edge = temp_file("edge.png");
  write_png(ok, 24, 12);
  write_png(wide, 1025, 1);
  write_png(edge, 1024, 2);
  std::vector<u8> png_start = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
  write_bytes(broken, png_start.data(), png_start.size());
  // A readable picture followed by filler past 16 MiB: refused for its size alone.
  {
    FILE *f = fopen(ok.c_str(), "rb");
    std::vector<u8> bytes(4096);
    size_t n = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    bytes.resize(ICON_FILE_MAX_BYTES + 1, 0);
    (void)n;
    write_bytes(big, bytes.data(), bytes.size());
  }
  const struct {
    const char *name;
    std::string path;
    b32 loads;
    u32 w, h;
  } cases[] = {
    {"a picture", ok, 1, 24, 12},
    {"1024 on a side is allowed", edge, 1, 1024, 2},
    {"wider than 1024", wide, 0, 0, 0},
    {"damaged", broken, 0, 0, 0},
    {"over 16 MiB", big, 0, 0, 0},
    {"missing", temp_file("missing.png"), 0, 0, 0},
    {"package address", "ms-appx:///ProfileIcons/pwsh.png", 0, 0, 0},
    {"package address in capitals", std::string("C:/x/MS-APPX:/") + ok, 0, 0, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    ShellProfile p = {};
    EXPECT_EQ(icon_load_file(arena, &p, text8(c.path)), c.loads);
    EXPECT_EQ(p.icon_w, c.w);
    EXPECT_EQ(p.icon_h, c.h);
    EXPECT_EQ(p.icon_pixels != 0, c.loads);
    if (c.loads) {
      EXPECT_EQ(p.icon_pixels[0], 30);
    }
    EXPECT_EQ(p.icon, 0u);
  }
  EXPECT_TRUE(created.empty());
  for (const std::string &path : {ok, wide, broken, big, edge}) remove(path.c_str());
}

TEST_F(IconTest, DeferredPixelsUploadOnePerFrame) {
  std::string path = temp_file("up.png");
  write_png(path, 8, 8);
  ShellProfileList *list = push_array(arena, ShellProfileList, 1);
  list->defer_icons = 1;
  for (u32 i = 0; i < 3; i += 1) {
    ShellProfile p = {};
    p.kind = ShellProfile_Other;
    p.icon_path = text8(path);
    profile_icon_load(arena, list, &p);
    list->profiles[list->count++] = p;
  }
  EXPECT_TRUE(profile_icons_pending(list));
  for (u32 frame = 1; frame <= 3; frame += 1) {
    profile_upload_pending_icon(list);
    EXPECT_EQ(created.size(), frame);
    EXPECT_EQ(list->profiles[frame - 1].icon, (u64)(uintptr_t)&created.back()->texture);
    EXPECT_EQ(list->profiles[frame - 1].icon_pixels, nullptr);
  }
  EXPECT_FALSE(profile_icons_pending(list));
  EXPECT_EQ(icon_tables()->source_count, 3u);
  profile_upload_pending_icon(list);
  EXPECT_EQ(created.size(), 3u);

  // A failed upload leaves the profile without an icon and is not tried again.
  ShellProfile &p = list->profiles[0];
  p.icon = 0;
  icon_set_pixels(arena, &p, 2, 2, solid(2, 2, 1, 2, 3, 4).data());
  creation_fails = 1;
  profile_upload_pending_icon(list);
  EXPECT_EQ(p.icon, 0u);
  EXPECT_EQ(p.icon_pixels, nullptr);
  creation_fails = 0;
  profile_upload_pending_icon(list);
  EXPECT_EQ(created.size(), 3u);

  // Without an arena the texture is made at once.
  ShellProfile now = {};
  EXPECT_TRUE(icon_set_pixels(0, &now, 4, 4, solid(4, 4, 9, 9, 9, 255).data()));
  EXPECT_NE(now.icon, 0u);
  EXPECT_EQ(now.icon_pixels, nullptr);
  EXPECT_EQ(icon_tables()->source_count, 4u);
  remove(path.c_str());
}

//- Drawing and the cache

TEST_F(IconTest, DrawnSizesAreCachedAndRotated) {
  ShellProfile big = {}, small = {};
  ASSERT_TRUE(icon_set_pixels(0, &big, 256, 256, solid(256, 256, 200, 100, 50, 255).data()));
  ASSERT_TRUE(icon_set_pixels(0, &small, 32, 32, solid(32, 32, 10, 20, 30, 255).data()));
  ASSERT_EQ(created.size(), 2u);

  // 256 x 256 into 16 x 16: drawn from a 16 x 16 copy, made once.
  EXPECT_TRUE(profile_icon_draw(big.icon, 256, 256, Vec4F32{4, 4, 20, 20}, 0.5f));
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[2]->texture.size.width, 16u);
  EXPECT_EQ(created[2]->pixels[0], 200);
  EXPECT_TRUE(profile_icon_draw(big.icon, 256, 256, Vec4F32{40, 4, 56, 20}, 1));
  EXPECT_EQ(created.size(), 3u);
  std::vector<ImageDraw> images = bucket_images(bucket);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].texture, &created[2]->texture);
  EXPECT_FLOAT_EQ(images[0].src.z, 16);
  EXPECT_FLOAT_EQ(images[1].dst.x, 40);
  EXPECT_EQ(images[0].sampler, (u32)RSamplerKind_Linear);

  // 32 x 32 into 48 x 48: the texture itself, enlarged by the renderer.
  EXPECT_TRUE(profile_icon_draw(small.icon, 32, 32, Vec4F32{0, 0, 48, 48}, 1));
  EXPECT_EQ(created.size(), 3u);
  images = bucket_images(bucket);
  EXPECT_EQ(images.back().texture, (RenderTexture *)(uintptr_t)small.icon);
  EXPECT_FLOAT_EQ(images.back().src.z, 32);
  EXPECT_FLOAT_EQ(images.back().dst.z, 48);

  // Sixteen 32 x 32 pictures at every size from 1 to 32 fill the other 511
  // slots (the 16 x 16 copy made above is the first); the next copy replaces the oldest.
  RenderTexture *oldest = &created[2]->texture;
  ShellProfile fillers[16] = {};
  for (u32 i = 0; i < 16 && icon_tables()->next_slot < ICON_SCALED_MAX; i += 1) {
    ASSERT_TRUE(icon_set_pixels(0, &fillers[i], 32, 32, solid(32, 32, (u8)i, 2, 3, 255).data()));
    for (u32 n = 1; n <= 32 && icon_tables()->next_slot < ICON_SCALED_MAX; n += 1) {
      profile_icon_draw(fillers[i].icon, 32, 32, Vec4F32{0, 0, (f32)n, (f32)n}, 1);
    }
  }
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(icon_tables()->next_slot, (u32)ICON_SCALED_MAX);
  profile_icon_draw(small.icon, 32, 32, Vec4F32{0, 0, 8, 8}, 1);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0], oldest);
  // The 16 x 16 size of the first picture is gone: drawing it makes a new copy in the next slot.
  size_t before = created.size();
  profile_icon_draw(big.icon, 256, 256, Vec4F32{0, 0, 16, 16}, 1);
  EXPECT_EQ(created.size(), before + 1);
  EXPECT_EQ(released.size(), 2u);

  // No texture: nothing drawn.
  EXPECT_FALSE(profile_icon_draw(0, 16, 16, Vec4F32{0, 0, 16, 16}, 1));
}
