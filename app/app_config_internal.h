// What the configuration files share among themselves: the folder separator,
// the text-mode line end and the range test.
#pragma once
#include "app_config.h"

#if defined(_WIN32)
#define CONFIG_EOL "\r\n"
#define CONFIG_SEP "\\"
#else
#define CONFIG_EOL "\n"
#define CONFIG_SEP "/"
#endif

// Inclusive; a NaN is never in range.
b32 config_in_range(f32 v, f32 lo, f32 hi);
