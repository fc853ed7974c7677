// The records of lower layers that the workspace keeps copies of: springs,
// the colour theme, the terminal font and its font tag.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/ui/ui_spring.h"
#include "appearance/theme.h"
#include "font/font_cell_metrics.h"
