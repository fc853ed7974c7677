// The configuration's fields as one table: each AppConfig member is one row
// giving its kind, place in the record, fresh value, range, the config.bin
// version that first stored it, its config.json form and the Settings row that
// edits it. The fresh configuration, config.bin's migrations and sanitising,
// config.json's reading and writing and the Settings rows' ranges and resets
// are all read from it.
#pragma once
#include "app/app_config.h"

enum ConfigFieldKind : u32 {
  ConfigField_Name,      // char[64] then its u32 length; at most 63 bytes
  ConfigField_Float,     // f32 within [lo, hi]
  ConfigField_OnOff,     // u32 0 or 1
  ConfigField_Choice,    // u32 0 to `max`
  ConfigField_Index,     // u32, unchecked (an index into a list that can change)
  ConfigField_Bytes,     // kept as stored; fresh is zero
};

enum : u32 {
  ConfigFieldFlag_Json = 1 << 0,              // stored in config.json under its name
  ConfigFieldFlag_RefusedTakesFresh = 1 << 1, // an out-of-range config.json value gives the fresh value
};

struct ConfigField {
  const char *name;            // the AppConfig member; its config.json key when stored there
  u32 offset, size;            // in AppConfig (a name's size covers its length field)
  ConfigFieldKind kind;
  f32 fresh;                   // numbers and on/off: the default, which Settings' reset restores
  const char *fresh_text;      // names: the default
  f32 lo, hi;                  // floats: the range, inclusive
  u32 max;                     // choices: the largest value
  u32 since;                   // the config.bin version that first stored it
  f32 older;                   // what files older than `since` give it
  u32 decimals;                // floats: as config.json writes them
  u32 flags;
  const char *settings_title;  // the Settings row that edits it; 0 when none
};

#define CONFIG_FIELD(member) ((u32)offsetof(AppConfig, member))

extern const ConfigField config_fields[];
extern const u32 config_field_count;

// The row of the field at `offset`; 0 when no field starts there.
const ConfigField *config_field_at(u32 offset);
inline f32 *config_f32_at(AppConfig *c, u32 offset) { return (f32 *)((u8 *)c + offset); }
inline u32 *config_u32_at(AppConfig *c, u32 offset) { return (u32 *)((u8 *)c + offset); }

// Sets one field to its fresh value (the field's Settings reset).
void config_field_set_fresh(AppConfig *c, const ConfigField *f);
// Sets one field to `value` (a number, or 0/1) as files older than it hold it.
void config_field_set_number(AppConfig *c, const ConfigField *f, f32 value);
// Puts every field within its range: floats outside it (or NaN) and choices above
// their largest value take their fresh values, on/off fields become 0 or 1, and
// names are bounded to what their 64 bytes hold.
void config_sanitize(AppConfig *c);
