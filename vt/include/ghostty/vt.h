/* ghostty/vt.h: umbrella header of Velto's VT library (the libghostty-vt C API subset). */
#ifndef GHOSTTY_VT_H
#define GHOSTTY_VT_H

#include "ghostty/vt/result.h"
#include "ghostty/vt/types.h"
#include "ghostty/vt/modes.h"

#if defined(__has_include)
#if __has_include("ghostty/vt/mouse.h")
#include "ghostty/vt/mouse.h"
#endif
#endif

#endif /* GHOSTTY_VT_H */
