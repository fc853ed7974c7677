/* ghostty/vt.h: umbrella header of Velto's VT library (the libghostty-vt C API subset). */
#ifndef GHOSTTY_VT_H
#define GHOSTTY_VT_H

#include "ghostty/vt/result.h"
#include "ghostty/vt/types.h"
#include "ghostty/vt/allocator.h"
#include "ghostty/vt/color.h"
#include "ghostty/vt/device.h"
#include "ghostty/vt/modes.h"
#include "ghostty/vt/point.h"
#include "ghostty/vt/screen.h"
#include "ghostty/vt/style.h"
#include "ghostty/vt/grid_ref.h"
#include "ghostty/vt/selection.h"
#include "ghostty/vt/io.h"
#include "ghostty/vt/terminal.h"
#include "ghostty/vt/render.h"
#include "ghostty/vt/search.h"
#include "ghostty/vt/snapshot.h"

#if defined(__has_include)
#if __has_include("ghostty/vt/mouse.h")
#include "ghostty/vt/mouse.h"
#endif
#endif

#endif /* GHOSTTY_VT_H */
