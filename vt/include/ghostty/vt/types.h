/* ghostty/vt/types.h: common types of the VT library and the ABI description. */
#ifndef GHOSTTY_VT_TYPES_H
#define GHOSTTY_VT_TYPES_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's ABI description: a NUL-terminated JSON text naming the exported types with their
 * sizes and the target platform ("windows" in the Windows build). Valid for the process. */
GHOSTTY_API const char *ghostty_type_json(void);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_TYPES_H */
