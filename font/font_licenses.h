// Licences of the fonts embedded in the executable, for the About screen's list.
#pragma once
#include "qor_core/base/base_inc.h"

struct FontLicense {
  String8 font_name;       // e.g. "Symbols Nerd Font Mono"
  String8 origin;          // where the embedded copy comes from
  String8 license_name;    // e.g. "SIL Open Font License 1.1"
  String8 text;            // the full licence text
};

// The table, in the order the About screen lists it.
const FontLicense *font_licenses(u64 *count_out);
