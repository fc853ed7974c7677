/*
 * Holds a constant table that pairs each embedded font with its origin, licence name and licence
 * text, and hands out a pointer to it with the row count. A font under two licences takes two
 * rows. The `sizeof - 1` keeps the terminating zero out of each text.
 */
#include "font/font_licenses.h"
#include "font_licenses_text.inc"

static const FontLicense font_license_table[] = {
  {str8_lit("Symbols Nerd Font Mono"), str8_lit("Nerd Fonts, via the npm package ghostty-opentui 1.5.0"),
   str8_lit("SIL Open Font License 1.1"), str8((const u8 *)font_license_text_ofl, sizeof(font_license_text_ofl) - 1)},
  {str8_lit("Symbols Nerd Font Mono"), str8_lit("Nerd Fonts, via the npm package ghostty-opentui 1.5.0"),
   str8_lit("MIT License"), str8((const u8 *)font_license_text_mit_nerd, sizeof(font_license_text_mit_nerd) - 1)},
  {str8_lit("Phosphor Icons (Regular)"), str8_lit("the npm package @phosphor-icons/web 2.1.2"),
   str8_lit("MIT License"), str8((const u8 *)font_license_text_mit_phosphor, sizeof(font_license_text_mit_phosphor) - 1)},
};

const FontLicense *font_licenses(u64 *count_out) {
  *count_out = array_count(font_license_table);
  return font_license_table;
}
