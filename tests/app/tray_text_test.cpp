// The tray balloon for an alert: title and text by kind, cut to the fields of
// the notification area in UTF-16 units, and the beep by kind.
#include <gtest/gtest.h>
#include "app/app_tray_text.h"
#include <string>

// Fills a balloon from an alert and an agent name, then reads its fixed UTF-16 arrays back as
// strings to compare with the expected wording. Reading stops at the first zero unit, so the
// comparisons also depend on the terminator being written. The tests go from wording, flags and
// beep by kind to the cut at the end of a field, and then to the conversion routine alone.
static std::u16string field(const u16 *units) { return std::u16string((const char16_t *)units); }

TEST(TrayText, TitleAndTextByKind) {
  const struct {
    const char *name;
    u32 kind;
    const char *agent, *title, *body;
    const char16_t *want_title, *want_text;
    u32 info_flags, beep;
  } cases[] = {
      {"waiting, empty body", 1, "Claude Code", "", "", u"Velto \u2014 Claude Code", u"Waiting for user input", 2, 0x30},
      {"finished with a title", 2, "Codex", "build", "", u"Velto \u2014 Codex (build)", u"Task finished successfully", 1, 0x40},
      {"other kind", 3, "Shell", "", "", u"Velto \u2014 Shell", u"Notification alert", 1, 0},
      {"the body wins", 1, "Aider", "t", "Proceed? [y/n]", u"Velto \u2014 Aider (t)", u"Proceed? [y/n]", 2, 0x30},
      {"no agent name", 2, "", "x", "done", u"Velto", u"done", 1, 0x40},
      {"non-ASCII", 1, "Agent", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xF0\x9F\x98\x80", u"Velto \u2014 Agent (\u00e9t\u00e9)",
       u"\u65e5\U0001F600", 2, 0x30},
  };
  for (auto &c : cases) {
    TrayAlert alert = {c.kind, 7, 1, str8_cstring(c.title), str8_cstring(c.body)};
    TrayBalloonText out;
    // Filling with a nonzero pattern makes an unwritten member or a missing terminator show up,
    // where zeroed memory would hide it.
    memset(&out, 0xAB, sizeof(out));
    tray_balloon_text(&alert, str8_cstring(c.agent), &out);
    EXPECT_EQ(field(out.title), std::u16string(c.want_title)) << c.name;
    EXPECT_EQ(field(out.text), std::u16string(c.want_text)) << c.name;
    EXPECT_EQ(out.info_flags, c.info_flags) << c.name;
    EXPECT_EQ(tray_beep_type(c.kind), c.beep) << c.name;
  }
}

TEST(TrayText, LongTextsAreCutToTheirFields) {
  std::string long_title(200, 't'), long_body(600, 'b');
  TrayAlert alert = {1, 1, 1, str8_cstring(long_title.c_str()), str8_cstring(long_body.c_str())};
  TrayBalloonText out;
  tray_balloon_text(&alert, str8_lit("Agent"), &out);
  EXPECT_EQ(field(out.title).size(), 63u);
  EXPECT_EQ(field(out.text).size(), 255u);
  EXPECT_EQ(field(out.text), std::u16string(255, u'b'));

  // A pair that would straddle the cut is left out whole; a lone BMP unit fits.
  const struct {
    const char *name;
    u32 ascii_before;
    u32 want_units;
  } pairs[] = {
      {"pair ends at the last unit", 253, 255},
      {"pair would straddle the cut", 254, 254},
  };
  for (auto &p : pairs) {
    std::string body(p.ascii_before, 'a');
    body += "\xF0\x9F\x98\x80";   // U+1F600, two UTF-16 units
    // With 254 letters the pair would need units 255 and 256, but only 255 fit. The letters after
    // it show that cutting ends there: the free unit is not filled with a later character.
    body += "zzzz";
    TrayAlert a = {2, 1, 1, str8_empty(), str8_cstring(body.c_str())};
    tray_balloon_text(&a, str8_lit("Agent"), &out);
    std::u16string text = field(out.text);
    EXPECT_EQ(text.size(), p.want_units) << p.name;
    EXPECT_FALSE(text.back() >= 0xD800 && text.back() <= 0xDBFF) << p.name << ": no lone high surrogate";
  }
}

TEST(TrayText, FieldTakesBrokenUtf8AsReplacement) {
  u16 f[8];
  // The literal is split because a hex escape takes as many hex digits as follow, and b is one.
  EXPECT_EQ(tray_utf16_field(str8_lit("a\xFF" "b"), f, 8), 3u);
  EXPECT_EQ(field(f), u"a\uFFFDb");
  // The capacity includes the terminator and the result does not: 8 units hold 7 of the ten
  // letters, and 1 unit holds an empty string.
  EXPECT_EQ(tray_utf16_field(str8_lit("abcdefghij"), f, 8), 7u);
  EXPECT_EQ(tray_utf16_field(str8_lit("abc"), f, 1), 0u);
  EXPECT_EQ(f[0], 0);
}
