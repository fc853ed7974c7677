/* ghostty/vt/allocator.h: the allocator record lives in result.h; this name is kept for hosts
 * that include it the way libghostty-vt's headers are laid out. */
#ifndef GHOSTTY_VT_ALLOCATOR_H
#define GHOSTTY_VT_ALLOCATOR_H
#include "ghostty/vt/result.h"
#endif
