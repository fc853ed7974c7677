// The font layer as the layers above it see it: the terminal font record with its
// cell metrics and the font identity (FontTag).
#pragma once
#include "font/font_cell_metrics.h"
