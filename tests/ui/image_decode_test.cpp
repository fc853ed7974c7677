// Image decoding for the card and the viewer: the generated images decode to
// their size, and hostile files give their message without a crash or a leak
// (this tree runs under AddressSanitizer). The card takes the worker's result
// on the UI thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <string>
#include "ui/preview.h"
#include "tests/ui/ui_temp_dir.h"
#include "qor_core/base/base_os.h"

namespace {

struct TempDir : UiTempDir {
  TempDir() : UiTempDir("velto_image") {}
};

std::string fixture(const char *name) { return std::string(VELTO_PREVIEW_FIXTURES) + "/" + name; }

std::string be32(u32 v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }

// A PNG signature and an IHDR chunk declaring the size (the CRC is not checked first).
std::string png_header(u32 w, u32 h) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  s += be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
  return s;
}

std::string garbage(size_t n, u32 seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i += 1) s[i] = (char)((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
  return s;
}

TEST(ImageDecode, GeneratedImagesDecodeToTheirSize) {
  for (const char *name : {"image.png", "image.jpg", "image.bmp", "image.gif", "image.tga"}) {
    ImageDecodeResult r;
    ASSERT_TRUE(image_decode_file(fixture(name).c_str(), strrchr(name, '.'), &r)) << name << ": " << r.message;
    EXPECT_EQ(r.width, 48) << name;
    EXPECT_EQ(r.height, 32) << name;
    EXPECT_STREQ(r.message, "") << name;
    // The red-to-blue gradient: a red row at one end, a blue row at the other,
    // opaque (ImageMagick's TGA rows and their declared origin disagree, so
    // only the two ends are compared, not which is on top).
    const u8 *last = r.pixels + (48 * 32 - 1) * 4;
    EXPECT_GT(std::max(r.pixels[0], last[0]), 200) << name;
    EXPECT_GT(std::max(r.pixels[2], last[2]), 200) << name;
    EXPECT_EQ(r.pixels[3], 255) << name;
    image_result_free(&r);
  }
}

TEST(ImageDecode, HostileFilesGiveTheirMessage) {
  TempDir dir;
  std::string png = png_header(48, 32);
  struct HostileCase { const char *name; std::string path; const char *extension; const char *message_start; };
  const HostileCase cases[] = {
    {"0-byte png", dir.write("empty.png", ""), ".png", "Not a valid image: empty file"},
    {"truncated png", fixture("truncated.png"), ".png", "Not a valid image: "},
    {"png declaring 100000 x 100000", dir.write("huge.png", png_header(100000, 100000) + garbage(200, 1)), ".png",
     "Image too large to preview (100000 x 100000)"},
    {"png declaring 16384 x 16384 (over 40 megapixels)", dir.write("wide.png", png_header(16384, 16384) + garbage(200, 2)),
     ".png", "Image too large to preview (16384 x 16384)"},
    {"header only", dir.write("header.png", png), ".png", "Not a valid image: "},
    {"garbage jpeg", dir.write("g.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + garbage(3000, 3)), ".jpg", "Not a valid image: "},
    {"garbage gif", dir.write("g.gif", "GIF89a" + garbage(3000, 4)), ".gif", "Not a valid image: "},
    {"text named png", dir.write("t.png", "hello, not an image\n"), ".png", "Not a valid image: "},
    {"missing file", dir.path + "/missing.png", ".png", "Cannot read this file"},
    {"icon without the imaging component", fixture("image.ico"), ".ico", "Not a valid image: "},
  };
  for (const HostileCase &c : cases) {
    ImageDecodeResult r;
    EXPECT_FALSE(image_decode_file(c.path.c_str(), c.extension, &r)) << c.name;
    EXPECT_EQ(r.pixels, nullptr) << c.name;
    EXPECT_EQ(std::string(r.message).rfind(c.message_start, 0), 0u) << c.name << ": " << r.message;
    EXPECT_GT(strlen(r.message), strlen("Not a valid image: ") - 1) << c.name;
  }
}

TEST(ImageDecode, SizeLimits) {
  struct SizeCase { s64 w, h; bool allowed; };
  const SizeCase cases[] = {
    {1, 1, true}, {16384, 2000, true}, {16385, 10, false}, {10, 16385, false},
    {7000, 5714, true}, {7000, 5715, false}, {0, 10, false}, {-1, 10, false},
  };
  for (const SizeCase &c : cases) {
    ImageDecodeResult r = {};
    EXPECT_EQ(image_size_allowed(c.w, c.h, &r), c.allowed) << c.w << " x " << c.h;
  }
}

// A file over the byte limit is refused whole before any decoding.
TEST(ImageDecode, FilesOverTheByteLimitAreRefused) {
  std::string big(IMAGE_FILE_MAX + 16, '\0');
  memcpy(&big[0], png_header(10, 10).data(), 33);
  ImageDecodeResult r;
  EXPECT_FALSE(image_decode_memory((const u8 *)big.data(), big.size(), &r));
  EXPECT_STREQ(r.message, "Not a valid image: file larger than 64 MiB");
  TempDir dir;
  std::string path = dir.write("big.png", big);
  EXPECT_FALSE(image_decode_file(path.c_str(), ".png", &r));
  EXPECT_STREQ(r.message, "Not a valid image: file larger than 64 MiB");
}

// Inputs the fuzzer found writing or reading past stb_image's Huffman tables,
// or making it ask for a gigabyte: refused before stb sees them.
TEST(ImageDecode, FilesStbCannotReadSafelyAreRefused) {
  for (const char *name : {"jpeg-huffman-counts-over-256", "jpeg-huffman-table-after-padding", "jpeg-huffman-table-after-fill-bytes",
                           "jpeg-scan-with-undefined-table", "jpeg-huffman-table-after-stuffed-fill"}) {
    std::string path = std::string(VELTO_IMAGE_CRASHES) + "/" + name;
    ImageDecodeResult r;
    EXPECT_FALSE(image_decode_file(path.c_str(), ".jpg", &r)) << name;
    EXPECT_STREQ(r.message, "Not a valid image: bad Huffman table") << name;
    s32 w = 0, h = 0;
    EXPECT_FALSE(image_declared_size((const u8 *)"", 0, &w, &h));
  }
  // A PNG whose image-data chunk declares about 1 GiB in a file of 312 bytes.
  std::string png = std::string(VELTO_IMAGE_CRASHES) + "/png-chunk-longer-than-the-file";
  ImageDecodeResult big;
  EXPECT_FALSE(image_decode_file(png.c_str(), ".png", &big));
  EXPECT_STREQ(big.message, "Not a valid image: a PNG chunk runs past the end of the file");
  std::string empty = std::string(VELTO_IMAGE_CRASHES) + "/png-empty-first-image-data-chunk";
  EXPECT_FALSE(image_decode_file(empty.c_str(), ".png", &big));
  EXPECT_STREQ(big.message, "Not a valid image: an empty first PNG image-data chunk");
  // Progressive and baseline JPEGs that define their tables still decode.
  for (const char *name : {"image.jpg", "progressive.jpg"}) {
    ImageDecodeResult r;
    EXPECT_TRUE(image_decode_file(fixture(name).c_str(), ".jpg", &r)) << name << ": " << r.message;
    image_result_free(&r);
  }
}

std::unique_ptr<PreviewState> fresh() { return std::unique_ptr<PreviewState>(new PreviewState()); }

// The decode runs on a worker thread: waited for by the clock, the ceiling only ends a hang.
void wait_for_image(PreviewState *p) {
  for (u64 end = os_now_us() + 30000000; p->image_job && os_now_us() < end;) {
    usleep(2000);
    preview_image_adopt(p);
  }
}

TEST(ImageDecode, TheCardTakesTheWorkersResult) {
  auto p = fresh();
  preview_show_path(p.get(), fixture("image.png").c_str(), 0, 0, Vec2F32{5, 6});
  EXPECT_EQ(p->kind, (u32)FileKind_Image);
  EXPECT_EQ(p->open, 1u);
  EXPECT_NE(p->image_job, nullptr);       // "Loading image..." until it is adopted
  EXPECT_TRUE(preview_is_animating(p.get()));
  wait_for_image(p.get());
  EXPECT_EQ(p->image_job, nullptr);
  EXPECT_EQ(p->image_width, 48);
  EXPECT_EQ(p->image_height, 32);
  EXPECT_STREQ(p->image_message, "");
  // The same path again starts no second decode.
  preview_close(p.get());
  preview_show_path(p.get(), fixture("image.png").c_str(), 0, 0, Vec2F32{7, 8});
  EXPECT_EQ(p->image_job, nullptr);
  EXPECT_EQ(p->image_width, 48);

  preview_show_path(p.get(), fixture("truncated.png").c_str(), 0, 0, Vec2F32{7, 8});
  wait_for_image(p.get());
  EXPECT_EQ(p->image_width, 0);
  EXPECT_EQ(std::string(p->image_message).rfind("Not a valid image: ", 0), 0u) << p->image_message;

  // A text file after an image forgets the image; a decode still running is given up.
  preview_show_path(p.get(), fixture("image.jpg").c_str(), 0, 0, Vec2F32{});
  preview_show_path(p.get(), fixture("stereo.wav").c_str(), 0, 0, Vec2F32{});
  EXPECT_EQ(p->image_job, nullptr);
  EXPECT_STREQ(p->image_path, "");
  EXPECT_EQ(p->kind, (u32)FileKind_Media);
}

}  // namespace
