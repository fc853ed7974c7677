// About card: opening state, the keys and clicks of both pages with the actions
// they report, the card in a small window, the word wrap of the notices, the
// component count in the texts, and that nothing names another product.
#include "overlay_test_support.h"
#include "overlays/about.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <math.h>

static WindowEvent press_key(u32 key) {
  WindowEvent e = {};
  e.kind = WindowEventKind_Press;
  e.key = key;
  return e;
}
static WindowEvent click(f32 x, f32 y) {
  WindowEvent e = press_key(Key_LeftMouseButton);
  e.position = Vec2F32{x, y};
  return e;
}
static Vec2F32 middle(RectF32 r) { return Vec2F32{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

struct AboutTest : ::testing::Test {
  AboutState about;
  DrawCapture cap;
  Theme theme;
  RectF32 area = {0, 0, 1380, 850};
  void SetUp() override {
    theme_init_gruvbox_dark(&theme);
    about_init(&about);
    cap.begin();
  }
  void TearDown() override { cap.end(); }
  // Opens the card and shows it fully at its size.
  void open(void) {
    if (!about.open) about_toggle(&about);
    about.opacity.position = 1;
    about.scale.position = 1;
  }
  void draw(Vec2F32 pointer = {-1, -1}) {
    text_draws.clear();
    about_draw(&about, area, &theme, FontTag{}, FontTag{}, 1, 0, pointer);
  }
  u32 send(WindowEvent e, b32 *consumed = 0) {
    u32 action = 99;
    b32 c = about_handle_event(&about, &e, 1, &action);
    if (consumed) *consumed = c;
    return action;
  }
  u32 count(void) {
    u32 n = 0;
    about_components(&n);
    return n;
  }
};

TEST_F(AboutTest, OpeningStartsOnTheMainPageWithEverythingReset) {
  open();
  about.page = 1;
  about.selection = 3;
  about.notice_target = about.notice_shown = 50;
  about.list_target = 20;
  about_toggle(&about);                       // close
  EXPECT_EQ(about.open, 0u);
  EXPECT_EQ(about.opacity.target, 0.0f);
  EXPECT_EQ(about.scale.target, 0.92f);
  about_toggle(&about);
  EXPECT_EQ(about.page, 0u);
  EXPECT_EQ(about.selection, 0u);
  EXPECT_EQ(about.notice_target + about.notice_shown + about.list_target + about.list_shown, 0.0f);
  EXPECT_EQ(about.scale.target, 1.0f);
}

// While the closed card fades out, clicks and keys reach what lies under it.
TEST_F(AboutTest, AClosingCardLetsInputThrough) {
  open();
  about_toggle(&about);  // close: the picture still fades
  ASSERT_TRUE(about_visible(&about));
  WindowEvent click = {};
  click.kind = WindowEventKind_Press;
  click.key = Key_LeftMouseButton;
  click.position = Vec2F32{690, 425};
  b32 consumed = 1;
  EXPECT_EQ(send(click, &consumed), (u32)AboutAction_None);
  EXPECT_FALSE(consumed);
  WindowEvent esc = {};
  esc.kind = WindowEventKind_Press;
  esc.key = Key_Esc;
  send(esc, &consumed);
  EXPECT_FALSE(consumed);
}

TEST_F(AboutTest, KeysOfTheTwoPages) {
  open();
  u32 last = count() - 1;
  EXPECT_EQ(send(press_key(Key_Enter)), (u32)AboutAction_None);
  EXPECT_EQ(about.page, 1u);
  draw();
  send(press_key(Key_Up));
  EXPECT_EQ(about.selection, 0u);             // Up at the first row does nothing
  send(press_key(Key_End));
  EXPECT_EQ(about.selection, last);
  send(press_key(Key_Down));
  EXPECT_EQ(about.selection, last);           // Down at the last row does nothing
  draw();
  about.notice_target = about.notice_shown = 30;
  send(press_key(Key_Home));
  EXPECT_EQ(about.selection, 0u);
  EXPECT_EQ(about.notice_target + about.notice_shown, 0.0f);
  // The longest notice scrolls.
  u32 n = 0;
  const AboutComponent *c = about_components(&n);
  for (u32 i = 0; i < n; i += 1) {
    if (c[i].notice.size > c[about.selection].notice.size) about.selection = i;
  }
  draw();
  ASSERT_GT(about.notice_max, 240.0f);
  send(press_key(Key_PageDown));
  EXPECT_EQ(about.notice_target, 240.0f);
  send(press_key(Key_PageUp));
  EXPECT_EQ(about.notice_target, 0.0f);
  EXPECT_EQ(send(press_key(Key_Esc)), (u32)AboutAction_None);
  EXPECT_EQ(about.page, 0u);
  EXPECT_EQ(about.open, 1u);
  EXPECT_EQ(send(press_key(Key_Esc)), (u32)AboutAction_Closed);
  EXPECT_EQ(about.open, 0u);
  open();
  send(press_key(Key_Space));
  EXPECT_EQ(about.page, 1u);
}

TEST_F(AboutTest, AShortNoticeHasNoScrollBarAndPageDownKeepsIt) {
  open();
  about.page = 1;
  u32 n = 0;
  const AboutComponent *c = about_components(&n);
  u32 shortest = 0;
  for (u32 i = 1; i < n; i += 1) {
    if (c[i].notice.size < c[shortest].notice.size) shortest = i;
  }
  about.selection = shortest;
  draw();
  ASSERT_EQ(about.notice_max, 0.0f);
  send(press_key(Key_PageDown));
  EXPECT_EQ(about.notice_target, 0.0f);
}

// The licences page in a narrow card: a description or holders line longer than
// its column is cut where it no longer fits and ends in "…" (it was cut after
// "VT parser, screen state," with nothing to say so); each notice is wrapped
// once to the panel, so a line broken inside a sentence is a full line (the
// notices' own 80-column breaks made ragged lines).
TEST_F(AboutTest, LicencesPageCutsWithAnEllipsisAndWrapsNoticesOnce) {
  const std::string dots = "\xE2\x80\xA6";
  area = RectF32{0, 0, 700, 600};
  open();
  about.page = 1;
  u32 n = 0, cut = 0;
  const AboutComponent *c = about_components(&n);
  for (u32 i = 0; i < n; i += 1) {
    SCOPED_TRACE(std::string((const char *)c[i].name.str, c[i].name.size));
    about.selection = i;
    about.notice_shown = about.notice_target = 0;
    draw();
    RectF32 notice = about.hits.notice;
    f32 column = notice.x1 - notice.x0, text_width = column - 31;
    const struct {
      f32 size;
      String8 whole;
    } lines[] = {{8.5f, c[i].holders}, {8.7f, c[i].description}};
    for (const auto &l : lines) {
      std::string whole((const char *)l.whole.str, l.whole.size);
      const TextDraw *d = 0;
      for (const TextDraw &t : text_draws) {
        if (t.size == l.size && t.at.x == notice.x0) d = &t;
      }
      ASSERT_NE(d, nullptr) << whole;
      EXPECT_LE(text_recorder_width(FontTag{}, l.size, str8((const u8 *)d->text.data(), d->text.size())), column);
      if (d->text == whole) continue;
      cut += 1;
      ASSERT_GT(d->text.size(), dots.size());
      EXPECT_EQ(d->text.substr(d->text.size() - dots.size()), dots) << d->text;
      EXPECT_EQ(whole.rfind(d->text.substr(0, d->text.size() - dots.size()), 0), 0u) << d->text;
    }
    std::vector<std::string> shown;
    for (const TextDraw &t : text_draws) {
      if (t.size == 8.8f) shown.push_back(t.text);
    }
    ASSERT_GT(shown.size(), 3u);
    for (size_t k = 0; k + 1 < shown.size(); k += 1) {
      const std::string &next = shown[k + 1];
      if (shown[k].empty() || next.empty() || !islower((unsigned char)next[0])) continue;
      // The wrap breaks at the last blank that fits, so a word stays on the line
      // only when the blank after it fits too.
      std::string joined = shown[k] + " " + next.substr(0, next.find(' ')) + " ";
      EXPECT_GT(text_recorder_width(FontTag{}, 8.8f, str8((const u8 *)joined.data(), joined.size())), text_width)
          << "a short line inside a sentence: \"" << shown[k] << "\" then \"" << next << "\"";
    }
  }
  EXPECT_GT(cut, 0u) << "the narrow card cuts at least one text";
}

// The update check's outcome stands where the credit line was, in red when the
// check failed, cut with "…" inside the card; "Check updates" marks the card as asked.
TEST_F(AboutTest, TheUpdateCheckSaysHowItEnded) {
  open();
  draw();
  ASSERT_FALSE(text_draws.empty());
  const TextDraw *credit = 0;
  for (const TextDraw &d : text_draws) {
    if (d.text.rfind("Made by", 0) == 0) credit = &d;
  }
  ASSERT_NE(credit, nullptr);
  const f32 credit_y = credit->at.y;
  const std::string failure = "Could not reach the update server: the server name could not be resolved (error 12007).";
  about_set_update_line(&about, str8((const u8 *)failure.data(), failure.size()), 1);
  draw();
  const TextDraw *line = drawn_text(failure);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->at.y, credit_y);
  EXPECT_GT(line->color.x, 0.9f);
  for (const TextDraw &d : text_draws) EXPECT_NE(d.text.rfind("Made by", 0), 0u) << "the credit line gives way";
  area = RectF32{0, 0, 420, 600};
  draw();
  bool cut = false;
  for (const TextDraw &d : text_draws) {
    if (d.text.rfind("Could not reach", 0) != 0) continue;
    cut = d.text.size() < failure.size() && d.text.substr(d.text.size() - 3) == "\xE2\x80\xA6";
    EXPECT_LE(d.at.x + text_recorder_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size())), about.hits.card.x1);
  }
  EXPECT_TRUE(cut);
  EXPECT_FALSE(about.update_asked);
  send(click(middle(about.hits.check_updates).x, middle(about.hits.check_updates).y));
  EXPECT_TRUE(about.update_asked);
}

TEST_F(AboutTest, ButtonsReportTheirActions) {
  about.has_source_page = 1;
  open();
  draw();
  struct Case { RectF32 AboutHits::*button; u32 action; b32 stays_open; };
  const Case cases[] = {
    {&AboutHits::website, AboutAction_Website, 1},
    {&AboutHits::source_page, AboutAction_SourcePage, 1},
    {&AboutHits::check_updates, AboutAction_CheckUpdates, 1},
    {&AboutHits::close_button, AboutAction_Closed, 0},
    {&AboutHits::close, AboutAction_Closed, 0},
  };
  for (const Case &c : cases) {
    open();
    draw();
    Vec2F32 p = middle(about.hits.*c.button);
    EXPECT_EQ(send(click(p.x, p.y)), c.action);
    EXPECT_EQ(about.open, (u32)c.stays_open);
  }
  open();
  draw();
  Vec2F32 box = middle(about.hits.licences_box);
  send(click(box.x, box.y));
  EXPECT_EQ(about.page, 1u);
  draw();
  Vec2F32 row = middle(about.hits.rows[2]);
  send(click(row.x, row.y));
  EXPECT_EQ(about.selection, 2u);
  Vec2F32 back = middle(about.hits.back);
  send(click(back.x, back.y));
  EXPECT_EQ(about.page, 0u);
}

// A build without a source address (the default) shows no source button; the
// update button takes its place and a click there checks for updates.
TEST_F(AboutTest, NoSourceButtonWithoutASourceAddress) {
  EXPECT_EQ(about.has_source_page, (b32)(sizeof(VELTO_SOURCE_URL) > 1));
  about.has_source_page = 0;
  open();
  draw();
  EXPECT_EQ(drawn_text("GitHub"), nullptr);
  EXPECT_NE(drawn_text("Check updates"), nullptr);
  EXPECT_EQ(about.hits.source_page.x1 - about.hits.source_page.x0, 0.0f);
  Vec2F32 p = middle(about.hits.check_updates);
  EXPECT_EQ(about.hits.check_updates.x0, about.hits.website.x1 + 8);
  EXPECT_EQ(send(click(p.x, p.y)), (u32)AboutAction_CheckUpdates);
}

TEST_F(AboutTest, ClicksOnTheCardAreKeptAndOutsideItClose) {
  open();
  draw();
  b32 consumed = 0;
  RectF32 card = about.hits.card;
  EXPECT_EQ(send(click(card.x0 + 300, card.y0 + 20), &consumed), (u32)AboutAction_None);
  EXPECT_TRUE(consumed);
  EXPECT_EQ(about.open, 1u);
  EXPECT_EQ(send(click(card.x0 - 5, card.y0)), (u32)AboutAction_Closed);
  EXPECT_EQ(about.open, 0u);
  // Faded out: nothing is taken any more.
  about.opacity.position = 0;
  send(press_key(Key_A), &consumed);
  EXPECT_FALSE(consumed);
  // Open: a focus change is not the card's.
  open();
  WindowEvent focus = {};
  focus.kind = WindowEventKind_FocusLost;
  send(focus, &consumed);
  EXPECT_FALSE(consumed);
  WindowEvent text = {};
  text.kind = WindowEventKind_Text;
  text.character = 'x';
  send(text, &consumed);
  EXPECT_TRUE(consumed);
}

TEST_F(AboutTest, TheCardFitsASmallWindow) {
  open();
  area = rect_make(0, 0, 500, 300);
  draw();
  RectF32 c = about.hits.card;
  EXPECT_EQ(c.x1 - c.x0, 476.0f);
  EXPECT_EQ(c.y1 - c.y0, 276.0f);
  EXPECT_EQ(c.x0, 12.0f);
  area = rect_make(0, 0, 1380, 850);
  draw();
  EXPECT_EQ(about.hits.card.x1 - about.hits.card.x0, 620.0f);
  about.page = 1;
  draw();
  EXPECT_EQ(about.hits.card.x1 - about.hits.card.x0, 760.0f);
  EXPECT_EQ(about.hits.card.y1 - about.hits.card.y0, 500.0f);
}

// A fallback UI font wider than the one the card was made for (every character
// 0.8 x size): the main page widens so that every text ends inside the card, and
// each button holds its label, at scale 1 and 1.5. (The subtitle and the last line
// ran out of the 620-pixel card and were cut at its edge.)
static f32 wide_width(FontTag, f32 size, String8 text) {
  u64 n = 0;
  for (u64 i = 0; i < text.size; i += 1) n += (text.str[i] & 0xC0) != 0x80;
  return 0.8f * size * (f32)n;
}
TEST_F(AboutTest, MainPageTextsFitAWideFallbackFont) {
  about.has_source_page = 1;   // all three buttons, whatever source address this build has
  ChromeText wide = text_recorder;
  wide.width = wide_width;
  chrome_text_install(&wide);
  for (f32 s : {1.0f, 1.5f}) {
    SCOPED_TRACE(s);
    open();
    text_draws.clear();
    RectF32 big = rect_make(0, 0, 1380 * s, 850 * s);
    about_draw(&about, big, &theme, FontTag{}, FontTag{}, s, 0, Vec2F32{-1, -1});
    RectF32 c = about.hits.card;
    EXPECT_GT(c.x1 - c.x0, 620 * s);
    ASSERT_GT(text_draws.size(), 10u);
    for (const TextDraw &d : text_draws) {
      f32 right = d.at.x + wide_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size()));
      EXPECT_LE(right, c.x1 - 14 * s) << d.text;
      EXPECT_GE(d.at.x, c.x0) << d.text;
    }
    RectF32 buttons[] = {about.hits.website, about.hits.source_page, about.hits.check_updates};
    const char *labels[] = {"Website", "GitHub", "Check updates"};
    for (u32 i = 0; i < 3; i += 1) {
      const TextDraw *label = drawn_text(labels[i]);
      ASSERT_NE(label, nullptr) << labels[i];
      EXPECT_GE(label->at.x, buttons[i].x0) << labels[i];
      EXPECT_LE(label->at.x + wide_width(FontTag{}, label->size, str8_cstring(labels[i])), buttons[i].x1) << labels[i];
      if (i > 0) {
        EXPECT_GT(buttons[i].x0, buttons[i - 1].x1) << labels[i];
      }
    }
  }
}

TEST_F(AboutTest, TextsCountTheComponentsAndNameOnlyVelto) {
  open();
  draw();
  char line[96];
  snprintf(line, sizeof(line), "Read the complete notices for all %u bundled components.", count());
  EXPECT_NE(drawn_text(line), nullptr);
  EXPECT_NE(drawn_text("Velto"), nullptr);
  EXPECT_NE(drawn_text(VELTO_VERSION_TEXT), nullptr);
  EXPECT_NE(drawn_text("Direct3D 11  /  DirectWrite  /  Velto VT  /  Unicode"), nullptr);
  std::vector<std::string> seen;
  for (auto &d : text_draws) seen.push_back(d.text);
  about.page = 1;
  for (u32 i = 0; i < count(); i += 1) {
    about.selection = i;
    draw();
    for (auto &d : text_draws) seen.push_back(d.text);
  }
  snprintf(line, sizeof(line), "COMPONENTS / %u", count());
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(line)), seen.end());
  for (std::string s : seen) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    EXPECT_EQ(s.find("ghostty"), std::string::npos) << s;
  }
}

TEST(AboutComponents, EveryRowIsFilledIn) {
  u32 n = 0;
  const AboutComponent *c = about_components(&n);
  ASSERT_GE(n, 6u);
  ASSERT_LE(n, (u32)ABOUT_COMPONENTS_MAX);
  for (u32 i = 0; i < n; i += 1) {
    SCOPED_TRACE(std::string((const char *)c[i].name.str, c[i].name.size));
    EXPECT_GT(c[i].licence.size, 0u);
    EXPECT_GT(c[i].holders.size, 0u);
    EXPECT_GT(c[i].description.size, 0u);
    EXPECT_GT(c[i].notice.size, 100u);
  }
}

static std::string file_text(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return "<missing>";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

// Velto's own row is the project's licence, word for word; the release's
// notices file holds every other row's licence, holders and whole notice.
TEST(AboutComponents, VeltoIsMitAndTheNoticesFileHoldsEveryOtherRow) {
  u32 n = 0;
  const AboutComponent *c = about_components(&n);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(std::string((const char *)c[0].licence.str, c[0].licence.size), "MIT License");
  EXPECT_EQ(std::string((const char *)c[0].holders.str, c[0].holders.size), "The Velto authors");
  std::string licence = file_text(VELTO_SOURCE_DIR "/LICENSE");
  EXPECT_EQ(std::string((const char *)c[0].notice.str, c[0].notice.size), licence);
  EXPECT_NE(licence.find("Copyright (c) 2026 The Velto authors"), std::string::npos);

  Arena *arena = arena_alloc();
  String8 text = about_notices_text(arena);
  std::string notices((const char *)text.str, text.size);
  size_t at = 0;
  for (u32 i = 1; i < n; i += 1) {
    std::string name((const char *)c[i].name.str, c[i].name.size);
    std::string head = name + "\nLicence: " + std::string((const char *)c[i].licence.str, c[i].licence.size) +
                       "\nRights holders: " + std::string((const char *)c[i].holders.str, c[i].holders.size) + "\n";
    size_t found = notices.find(head, at);
    ASSERT_NE(found, std::string::npos) << name << " missing or out of order";
    size_t body = notices.find(std::string((const char *)c[i].notice.str, c[i].notice.size), found);
    EXPECT_NE(body, std::string::npos) << name << "'s notice is not whole";
    at = found + head.size();
  }
  EXPECT_EQ(notices.find("Velto VT\nLicence"), std::string::npos);
  arena_destroy(arena);
}

//- Word wrap (the recorder measures 0.5 x size per character: 5 pixels at size 10)

static std::vector<std::string> wrap(const char *text, f32 width) {
  String8 t = str8_cstring(text);
  std::vector<std::string> lines;
  u64 cursor = 0;
  while (cursor < t.size) {
    String8 line = about_wrap_next_line(t, &cursor, FontTag{}, 10, width);
    lines.push_back(std::string((const char *)line.str, line.size));
  }
  return lines;
}

TEST(AboutWrap, Lines) {
  text_recorder_install();
  struct Case { const char *text; f32 width; std::vector<std::string> lines; };
  const Case cases[] = {
    {"short", 100, {"short"}},
    {"hello world again", 60, {"hello world", "again"}},
    {"hello   world", 40, {"hello  ", "world"}},            // the line ends at the last blank that fits
    {"abcdefghij", 20, {"abcd", "efgh", "ij"}},             // a word wider than the width is cut
    {"x", 1, {"x"}},                                        // at least one character
    {"one\n\ntwo\n", 100, {"one", "", "two"}},              // empty lines count, a final break adds none
    {"one\r\ntwo", 100, {"one", "two"}},
    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10, {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},   // never inside a character
    {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 4, {"\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2\x82\xAC"}},
    {"word   \nnext", 20, {"word", "next"}},                 // blanks at a break make no empty line
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrap(c.text, c.width), c.lines);
    EXPECT_EQ(about_count_wrapped_lines(str8_cstring(c.text), FontTag{}, 10, c.width), (u32)c.lines.size());
  }
  u64 cursor = 5;
  EXPECT_EQ(about_wrap_next_line(str8_lit("short"), &cursor, FontTag{}, 10, 100).size, 0u);
  EXPECT_EQ(cursor, 5u);
  text_recorder_remove();
}

// A notice's paragraphs become one line each; what stands on a line of its own
// in the file keeps its break.
TEST(AboutWrap, NoticeParagraphs) {
  Arena *arena = arena_alloc();
  const std::string full(60, 'a');   // a line the file's width broke
  struct Case { std::string text, flowed; };
  const Case cases[] = {
    {full + "\nmore of the sentence.\n", full + " more of the sentence.\n"},
    {full + "\r\n    indented rest", full + " indented rest"},
    {"Short heading\nSecond line", "Short heading\nSecond line"},
    {full + "\n\nNext paragraph", full + "\n\nNext paragraph"},
    {full + "\n   * item one\n     " + full + "\n     goes on\n   2. item two",
     full + "\n   * item one\n     " + full + " goes on\n   2. item two"},
    {full + "\n(a) first\n- second", full + "\n(a) first\n- second"},
    {"Files: " + full + "\nCopyright: 2009\nLicense: ZPL-2.1", "Files: " + full + "\nCopyright: 2009\nLicense: ZPL-2.1"},
    {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    String8 out = about_flow_notice(arena, str8((const u8 *)c.text.data(), c.text.size()));
    EXPECT_EQ(std::string((const char *)out.str, out.size), c.flowed);
  }
  arena_destroy(arena);
}
