// The configuration's field table walked row by row: the rows describe the whole
// record, and every field keeps its value through config.bin and config.json,
// never lands outside its range and takes its older value from older files.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "app/app_config_fields.h"

namespace {

// Walks the rows of config_fields and checks the generic readers and writers against them, so a
// new field is covered as soon as it has a row. A test takes the defaults, moves one field with
// with_other_value, sends the record through a binary image or a JSON text, and compares that
// field's bytes using field_bytes. SetUp opens a scratch scope and fills fresh; images and texts
// are allocated in that scope and must not be used after TearDown closes it.
struct ConfigFieldsTest : testing::Test {
  ArenaScope scope;
  AppConfig fresh;
  void SetUp() override {
    scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    config_set_defaults(&fresh, 0);
  }
  void TearDown() override { arena_scope_end(scope); }

  // `base` with one field moved away from its fresh value, inside its range.
  AppConfig with_other_value(const AppConfig &base, const ConfigField *f) {
    AppConfig c = base;
    switch (f->kind) {
      // A range end is picked because it has to be accepted: the low one, or the high one when the
      // fresh value already is the low one. A row with lo equal to hi would come back unchanged.
      case ConfigField_Float: *config_f32_at(&c, f->offset) = f->fresh != f->lo ? f->lo : f->hi; break;
      case ConfigField_OnOff: *config_u32_at(&c, f->offset) = f->fresh ? 0 : 1; break;
      case ConfigField_Choice: *config_u32_at(&c, f->offset) = (u32)f->fresh != f->max ? f->max : 0; break;
      case ConfigField_Index: *config_u32_at(&c, f->offset) = (u32)f->fresh + 7; break;
      case ConfigField_Name: {
        char *name = (char *)&c + f->offset;
        // Comparisons cover the whole field, so the bytes behind the new text have to be zero;
        // strcpy alone writes 11 of them. The length sits right behind the characters and must
        // match the text, 10 for "Other Name".
        memset(name, 0, CONFIG_NAME_CAPACITY);
        strcpy(name, "Other Name");
        *config_u32_at(&c, f->offset + CONFIG_NAME_CAPACITY) = 10;
        break;
      }
      case ConfigField_Bytes: memset((u8 *)&c + f->offset, 0x3c, f->size); break;
    }
    return c;
  }
  String8 bin_of(AppConfig c, u32 version) {
    String8 image = config_write_bin(scope.arena, &c);
    // Bytes 4 to 7 of the image hold the version. Only they change: the record is still laid out
    // by the current writer, so a test sees just what the reader does for that version.
    memcpy(image.str + 4, &version, 4);
    return image;
  }
  String8 json_number(const ConfigField *f, double value) {
    return str8_printf(scope.arena, "{\"%s\": %.6f}", f->name, value);
  }
};

std::string field_bytes(const AppConfig &c, const ConfigField *f) { return std::string((const char *)&c + f->offset, f->size); }

TEST_F(ConfigFieldsTest, RowsTileTheRecordAndFreshValuesAreInRange) {
  std::vector<const ConfigField *> by_offset;
  std::set<std::string> names;
  for (u32 i = 0; i < config_field_count; i += 1) {
    by_offset.push_back(&config_fields[i]);
    EXPECT_TRUE(names.insert(config_fields[i].name).second) << "two rows for " << config_fields[i].name;
  }
  std::sort(by_offset.begin(), by_offset.end(), [](const ConfigField *a, const ConfigField *b) { return a->offset < b->offset; });
  u32 next = 0;
  for (const ConfigField *f : by_offset) {
    // Sorted by offset, a row has to start where the one before it ended. A larger offset means a
    // gap and a smaller one an overlap, and both fail here.
    EXPECT_EQ(f->offset, next) << "the bytes before " << f->name << " belong to no row";
    next = f->offset + f->size;
  }
  EXPECT_EQ(next, (u32)CONFIG_RECORD_SIZE);
  AppConfig sane = fresh;
  config_sanitize(&sane);
  for (u32 i = 0; i < config_field_count; i += 1) {
    EXPECT_EQ(field_bytes(sane, &config_fields[i]), field_bytes(fresh, &config_fields[i])) << config_fields[i].name;
  }
  AppConfig snap;
  config_set_defaults(&snap, 1);
  EXPECT_EQ(snap.panel_animations, 0u) << "a window started without animations";
}

TEST_F(ConfigFieldsTest, EveryFieldRoundTripsThroughBothFiles) {
  for (u32 i = 0; i < config_field_count; i += 1) {
    const ConfigField *f = &config_fields[i];
    SCOPED_TRACE(f->name);
    AppConfig edited = with_other_value(fresh, f);
    // Guards the test itself: if the edit changed nothing, a field that is not stored at all would
    // still seem to survive.
    ASSERT_NE(field_bytes(edited, f), field_bytes(fresh, f));
    AppConfig back = fresh;
    ASSERT_TRUE(config_read_bin(config_write_bin(scope.arena, &edited), &back));
    EXPECT_EQ(field_bytes(back, f), field_bytes(edited, f)) << "through config.bin";
    back = fresh;
    char problem[160];
    ASSERT_TRUE(config_read_json_text(config_write_json(scope.arena, &edited), &back, problem, sizeof(problem)));
    EXPECT_STREQ(problem, "");
    // A field without the JSON flag is not in the text, so back keeps the fresh value it started
    // with.
    const AppConfig &expected = (f->flags & ConfigFieldFlag_Json) ? edited : fresh;
    EXPECT_EQ(field_bytes(back, f), field_bytes(expected, f)) << "through config.json";
  }
}

// A value outside a field's range is refused by config.json (the earlier value
// stays, or the fresh one where the row says so) and replaced by the fresh value
// in config.bin; the range's ends themselves are taken.
TEST_F(ConfigFieldsTest, ValuesOutsideTheRangeNeverLand) {
  for (u32 i = 0; i < config_field_count; i += 1) {
    const ConfigField *f = &config_fields[i];
    if (f->kind != ConfigField_Float && f->kind != ConfigField_Choice) continue;
    SCOPED_TRACE(f->name);
    // Starting away from the fresh value lets the checks tell a kept value from a reset one.
    AppConfig earlier = with_other_value(fresh, f);
    f32 lo = f->kind == ConfigField_Float ? f->lo : 0, hi = f->kind == ConfigField_Float ? f->hi : (f32)f->max;
    struct Probe { double value; b32 inside; };
    std::vector<Probe> probes = {{lo, 1}, {hi, 1}, {hi + 1, 0}, {hi * 2 + 100, 0}};
    // The probe lies below the low end even when that is 0: a low end of 10 gives 4.99, a low end
    // of 0 gives -0.01. Choices get no such probe, being unsigned.
    if (f->kind == ConfigField_Float) probes.push_back({lo - 0.01 - lo * 0.5, 0});
    for (const Probe &p : probes) {
      SCOPED_TRACE(p.value);
      if (f->flags & ConfigFieldFlag_Json) {
        AppConfig c = earlier;
        config_read_json_text(json_number(f, p.value), &c, 0, 0);
        AppConfig expected = earlier;
        if (p.inside) config_field_set_number(&expected, f, (f32)p.value);
        else if (f->flags & ConfigFieldFlag_RefusedTakesFresh) config_field_set_fresh(&expected, f);
        EXPECT_EQ(field_bytes(c, f), field_bytes(expected, f)) << "config.json";
      }
      AppConfig stored = earlier;
      config_field_set_number(&stored, f, (f32)p.value);
      AppConfig c = earlier;
      ASSERT_TRUE(config_read_bin(bin_of(stored, CONFIG_BIN_VERSION), &c));
      AppConfig expected = stored;
      if (!p.inside) config_field_set_fresh(&expected, f);
      EXPECT_EQ(field_bytes(c, f), field_bytes(expected, f)) << "config.bin";
    }
  }
}

// A file from before a field existed gives it the value that version behaved
// as; a file of the field's first version keeps what it holds.
TEST_F(ConfigFieldsTest, OlderFilesGiveNewerFieldsTheirOlderValue) {
  for (u32 i = 0; i < config_field_count; i += 1) {
    const ConfigField *f = &config_fields[i];
    // Version 1 is the lowest one the reader accepts, so a field that old has no earlier file to
    // be read from.
    if (f->since <= 1) continue;
    SCOPED_TRACE(f->name);
    AppConfig stored = with_other_value(fresh, f);
    AppConfig c = fresh;
    ASSERT_TRUE(config_read_bin(bin_of(stored, f->since - 1), &c));
    AppConfig expected = stored;
    config_field_set_number(&expected, f, f->older);
    EXPECT_EQ(field_bytes(c, f), field_bytes(expected, f)) << "version " << f->since - 1;
    c = fresh;
    ASSERT_TRUE(config_read_bin(bin_of(stored, f->since), &c));
    EXPECT_EQ(field_bytes(c, f), field_bytes(stored, f)) << "version " << f->since;
  }
}

}  // namespace
