// The preview card on screen: where it goes beside the pointer, the jump to a
// ":N" line (the fifth row, highlighted, its number in ANSI 3), whole lines
// drawn past the last span, and a path that is already shown only moving the
// card. Text is read back from a recorder installed in place of the font cache.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>
#include "ui/preview_draw.h"
#include "ui/preview_load.h"
#include "qor_core/draw/draw.h"
#include "workspace/chrome.h"
#include "tests/ui/ui_temp_dir.h"
#include "tests/workspace/chrome_text_recorder.h"
#include "qor_core/base/base_os.h"

namespace {

struct TempDir : UiTempDir {
  TempDir() : UiTempDir("velto_card") {}
};

struct CardTest : ::testing::Test {
  std::unique_ptr<PreviewState> p{new PreviewState()};
  Theme theme;
  DrawBucket *bucket = 0;
  TempDir dir;
  void SetUp() override {
    text_recorder_install();
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    theme_init_gruvbox_dark(&theme);
    p->opacity = Spring{0, 0, 0, 280, 26};
  }
  void TearDown() override {
    draw_bucket_pop();
    text_recorder_remove();
    preview_image_release(p.get());
  }
  void settle() {
    for (int i = 0; i < 120; i += 1) preview_update(p.get(), 0.016f);
  }
  RectF32 card() const { return RectF32{p->card_rect.p0.x, p->card_rect.p0.y, p->card_rect.p1.x, p->card_rect.p1.y}; }
};

bool same_color(Vec4F32 a, Vec4F32 b) { return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f; }

TEST_F(CardTest, AJumpShowsItsLineFifthAndHighlighted) {
  std::string text;
  for (int i = 1; i <= 200; i += 1) text += "line " + std::to_string(i) + "\n";
  std::string path = dir.write("main.c", text);
  ASSERT_TRUE(preview_show_path(p.get(), path.c_str(), 0, 42, Vec2F32{100, 100}));
  EXPECT_EQ(p->scroll_target, 37.f);
  settle();
  preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
  // The line numbers in drawing order: 38, 39, 40, 41, 42, ...
  std::vector<TextDraw> numbers;
  for (const TextDraw &d : text_draws) {
    if (d.text.size() == 5 && d.text.find_first_not_of(" 0123456789") == std::string::npos) numbers.push_back(d);
  }
  ASSERT_GE(numbers.size(), 5u);
  EXPECT_EQ(numbers[0].text, "   38");
  EXPECT_EQ(numbers[4].text, "   42");
  EXPECT_TRUE(same_color(numbers[4].color, theme.ansi[3])) << "the jump line's number";
  EXPECT_TRUE(same_color(numbers[3].color, theme.ansi[8]));
  // Without a number shown twice, the card stopped at 29 rows.
  EXPECT_LE(numbers.size(), 29u);
}

TEST_F(CardTest, TheCardStaysInsideTheArea) {
  std::string path = dir.write("notes.txt", "a\nb\nc\n");
  struct PlaceCase { const char *name; Vec2F32 pointer; f32 left, top; };
  // Card: 860 wide (area 1400 - 48 > 860), 3 rows: 3 x 18 + 64 = 118 high.
  const PlaceCase cases[] = {
    {"right of and below the pointer", Vec2F32{100, 100}, 120, 116},
    {"flips to the left near the right edge", Vec2F32{1000, 100}, 1000 - 20 - 860, 116},
    {"moves up near the bottom", Vec2F32{100, 880}, 120, 900 - 16 - 118},
    {"kept 16 inside at the left", Vec2F32{-400, 10}, 16, 26},
  };
  for (const PlaceCase &c : cases) {
    preview_close(p.get());
    p->open = 0;
    preview_show_path(p.get(), path.c_str(), 0, 0, c.pointer);
    p->opacity.position = 1;
    preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
    EXPECT_FLOAT_EQ(card().x0, c.left) << c.name;
    EXPECT_FLOAT_EQ(card().y0, c.top) << c.name;
    EXPECT_FLOAT_EQ(card().x1 - card().x0, 860) << c.name;
    EXPECT_FLOAT_EQ(card().y1 - card().y0, 118) << c.name;
  }
}

TEST_F(CardTest, ThePathShownAlreadyOnlyMovesTheCard) {
  std::string path = dir.write("a.txt", "one\ntwo\n");
  EXPECT_TRUE(preview_show_path(p.get(), path.c_str(), 0, 0, Vec2F32{10, 10}));
  p->scroll_target = 1;
  EXPECT_FALSE(preview_show_path(p.get(), path.c_str(), 0, 0, Vec2F32{50, 60}));
  EXPECT_EQ(p->anchor.x, 50);
  EXPECT_EQ(p->scroll_target, 1) << "not loaded again";
  // Another line of the same file is loaded again with its jump.
  EXPECT_TRUE(preview_show_path(p.get(), path.c_str(), 0, 2, Vec2F32{50, 60}));
  EXPECT_EQ(p->jump_line, 2u);
  EXPECT_EQ(p->kind, (u32)FileKind_Text);
  EXPECT_STREQ(p->name, "a.txt");
  EXPECT_STREQ(p->extension, ".txt");
  EXPECT_EQ(p->file_size, 8u);
}

TEST_F(CardTest, LinesAreDrawnWholePastTheLastSpan) {
  // A line with more spans than the row holds: the rest is still drawn, in the foreground.
  std::string line;
  for (int i = 0; i < 40; i += 1) line += "a,";
  line += "TAIL";
  std::string path = dir.write("x.c", line + "\n");
  preview_show_path(p.get(), path.c_str(), 0, 0, Vec2F32{10, 10});
  ASSERT_EQ(p->lines[0].span_count, (u32)PREVIEW_LINE_SPAN_CAPACITY);
  p->opacity.position = 1;
  preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
  bool tail = false;
  for (const TextDraw &d : text_draws) {
    if (d.text.size() >= 4 && d.text.compare(d.text.size() - 4, 4, "TAIL") == 0) tail = same_color(d.color, theme.fg);
  }
  EXPECT_TRUE(tail);
}

// The tokenizer gives each byte of a UTF-8 character outside strings and
// comments a span of its own; the card draws the character whole.
TEST_F(CardTest, CharactersAreNeverDrawnInPieces) {
  std::string path = dir.write("accents.c", "int caf\xC3\xA9 = na\xC3\xAFve + \xE2\x82\xAC;\n");
  preview_show_path(p.get(), path.c_str(), 0, 0, Vec2F32{10, 10});
  p->opacity.position = 1;
  preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
  std::string drawn;
  for (const TextDraw &d : text_draws) {
    for (size_t i = 0; i < d.text.size();) {
      u32 n = (u8)d.text[i] < 0x80 ? 1 : utf8_well_formed_length((const u8 *)d.text.data() + i, d.text.size() - i);
      ASSERT_NE(n, 0u) << "a piece cut inside a character: " << d.text;
      i += n;
    }
    drawn += d.text;
  }
  EXPECT_NE(drawn.find("\xE2\x82\xAC"), std::string::npos);
}

TEST_F(CardTest, AnImageWithoutATextureSaysWhy) {
  std::string path = dir.write("broken.png", "not a png at all");
  preview_show_path(p.get(), path.c_str(), 0, 0, Vec2F32{10, 10});
  p->opacity.position = 1;
  preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
  bool loading = false;
  for (const TextDraw &d : text_draws) loading = loading || d.text == "Loading image...";
  EXPECT_TRUE(loading);
  // The decode's worker thread: waited for by the clock, the ceiling only ends a hang.
  for (u64 end = os_now_us() + 30000000; p->image_job && os_now_us() < end;) {
    usleep(2000);
    preview_image_adopt(p.get());
  }
  text_draws.clear();
  preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
  bool message = false, summary = false;
  for (const TextDraw &d : text_draws) {
    message = message || d.text.rfind("Not a valid image: ", 0) == 0;
    summary = summary || d.text.rfind("0x0 px", 0) == 0;
  }
  EXPECT_TRUE(message);
  EXPECT_TRUE(summary);
}

TEST_F(CardTest, TheSummaryGivesSmallSizesInBytes) {
  struct Case { const char *name; size_t bytes; const char *ends; } cases[] = {
      {"tiny.txt", 26, "  \xC2\xB7  26 B"},
      {"edge.txt", 1023, "  \xC2\xB7  1023 B"},
      {"kib.txt", 1536, "  \xC2\xB7  1.5 KB"},
      {"mib.txt", 3 * 1048576, "  \xC2\xB7  3.0 MB"},
  };
  for (const Case &c : cases) {
    std::string path = dir.write(c.name, std::string(c.bytes - 1, 'x') + "\n");
    ASSERT_TRUE(preview_show_path(p.get(), path.c_str(), 0, 0, Vec2F32{10, 10})) << c.name;
    p->opacity.position = 1;
    text_draws.clear();
    preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
    std::string ends = c.ends;
    bool found = false;
    for (const TextDraw &d : text_draws) {
      found = found || (d.text.size() >= ends.size() && d.text.compare(d.text.size() - ends.size(), ends.size(), ends) == 0);
    }
    EXPECT_TRUE(found) << c.name;
  }
}

// The counts are of what the loader read: a file longer than the card's rows
// says so ("384+ lines"), one that fits is counted whole.
TEST_F(CardTest, TheSummaryCountsOnlyWhatWasRead) {
  auto lines = [](int n) {
    std::string t;
    for (int i = 0; i < n; i += 1) t += "line " + std::to_string(i) + "\n";
    return t;
  };
  std::string table = "a,b\n";
  for (int i = 0; i < 400; i += 1) table += std::to_string(i) + ",x\n";
  mkdir((dir.path + "/wide").c_str(), 0755);
  for (int i = 0; i < 520; i += 1) dir.write("wide/f" + std::to_string(i), "");
  struct Case { const char *name; std::string path; const char *starts; b32 folder; } cases[] = {
      {"20 lines", dir.write("short.txt", lines(20)), "20 lines  \xC2\xB7  "},
      {"exactly the card's rows", dir.write("exact.txt", lines(384)), "384 lines  \xC2\xB7  "},
      {"the same without a final line break", dir.write("exact2.txt", lines(384).substr(0, lines(384).size() - 1)), "384 lines  \xC2\xB7  "},
      {"longer than the card", dir.write("long.log", lines(5000)), "384+ lines  \xC2\xB7  "},
      {"a table longer than its read", dir.write("big.csv", table), "299+ rows  \xC2\xB7  "},
      {"a folder of more than 512 entries", dir.path + "/wide", "512+ items  \xC2\xB7  ", 1},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(preview_show_path(p.get(), c.path.c_str(), c.folder, 0, Vec2F32{10, 10})) << c.name;
    p->opacity.position = 1;
    text_draws.clear();
    preview_draw(p.get(), RectF32{0, 0, 1400, 900}, 1, &theme, PreviewFonts{});
    std::string all;
    bool found = false;
    for (const TextDraw &d : text_draws) {
      found = found || d.text.rfind(c.starts, 0) == 0;
      all += d.text + "|";
    }
    EXPECT_TRUE(found) << c.name << ": " << all.substr(0, 300);
  }
}

}  // namespace
