/* ghostty/vt/result.h: the shared basics of Velto's VT library (libghostty-vt C API subset).
 *
 * Every other header of the library includes this one: result codes, the export macro, the
 * enum sizing macro, borrowed strings and buffers, the allocator record and the opaque handles.
 * The names are those of libghostty-vt, so host code written against that API builds unchanged.
 * Names here are stable: other modules (the mouse encoder) build on them. */
#ifndef GHOSTTY_VT_RESULT_H
#define GHOSTTY_VT_RESULT_H

#include <limits.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* The library is linked statically; GHOSTTY_API only marks the exported names. */
#ifndef GHOSTTY_API
#if defined(GHOSTTY_BUILD_SHARED) && (defined(_WIN32) || defined(_WIN64))
#define GHOSTTY_API __declspec(dllexport)
#elif defined(__GNUC__) && __GNUC__ >= 4
#define GHOSTTY_API __attribute__((visibility("default")))
#else
#define GHOSTTY_API
#endif
#endif

/* Enums are int-sized, as in libghostty-vt. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1700))
#define GHOSTTY_ENUM_TYPED : int
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L
#define GHOSTTY_ENUM_TYPED : int
#elif defined(__clang__)
#if __has_extension(c_fixed_enum)
#define GHOSTTY_ENUM_TYPED : int
#else
#define GHOSTTY_ENUM_TYPED
#endif
#elif defined(__GNUC__) && __GNUC__ >= 13
#define GHOSTTY_ENUM_TYPED : int
#else
#define GHOSTTY_ENUM_TYPED
#endif
#define GHOSTTY_ENUM_MAX_VALUE INT_MAX

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every fallible call. */
typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SUCCESS = 0,
  GHOSTTY_OUT_OF_MEMORY = -1,
  GHOSTTY_INVALID_VALUE = -2,
  GHOSTTY_OUT_OF_SPACE = -3,
  GHOSTTY_NO_VALUE = -4,
  GHOSTTY_IO_ERROR = -5,
  GHOSTTY_LIMIT_EXCEEDED = -6,
  GHOSTTY_REJECTED = -7,
  GHOSTTY_RESULT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyResult;

/* Opaque handles. */
typedef struct GhosttyTerminalImpl *GhosttyTerminal;
typedef struct GhosttySnapshotDecoderImpl *GhosttySnapshotDecoder;
typedef struct GhosttySnapshotEncoderImpl *GhosttySnapshotEncoder;
typedef struct GhosttyTrackedGridRefImpl *GhosttyTrackedGridRef;
typedef struct GhosttyRenderStateImpl *GhosttyRenderState;
typedef struct GhosttyRenderStateRowIteratorImpl *GhosttyRenderStateRowIterator;
typedef struct GhosttyRenderStateRowCellsImpl *GhosttyRenderStateRowCells;
typedef struct GhosttySearchImpl *GhosttySearch;

/* A borrowed byte string. */
typedef struct {
  const uint8_t *ptr;
  size_t len;
} GhosttyString;

/* A caller-provided byte buffer: len is the bytes written on success, the required capacity on
 * GHOSTTY_OUT_OF_SPACE. */
typedef struct {
  uint8_t *ptr;
  size_t cap;
  size_t len;
} GhosttyBuffer;

/* Allocator record (NULL everywhere means the library's default allocator, malloc/free). */
typedef struct {
  void *(*alloc)(void *ctx, size_t len, uint8_t alignment, uintptr_t ret_addr);
  bool (*resize)(void *ctx, void *memory, size_t memory_len, uint8_t alignment, size_t new_len,
                 uintptr_t ret_addr);
  void *(*remap)(void *ctx, void *memory, size_t memory_len, uint8_t alignment, size_t new_len,
                 uintptr_t ret_addr);
  void (*free)(void *ctx, void *memory, size_t memory_len, uint8_t alignment, uintptr_t ret_addr);
} GhosttyAllocatorVtable;

typedef struct GhosttyAllocator {
  void *ctx;
  const GhosttyAllocatorVtable *vtable;
} GhosttyAllocator;

/* Bytes from the allocator (NULL = default); release with ghostty_free and the same length. */
GHOSTTY_API uint8_t *ghostty_alloc(const GhosttyAllocator *allocator, size_t len);
GHOSTTY_API void ghostty_free(const GhosttyAllocator *allocator, uint8_t *ptr, size_t len);

#ifdef __cplusplus
}
#endif

/* Zero a sized record and set its size field. */
#ifdef __cplusplus
#define GHOSTTY_INIT_SIZED(type)                                                                   \
  ([]() noexcept {                                                                                 \
    type value{};                                                                                  \
    value.size = sizeof(value);                                                                    \
    return value;                                                                                  \
  }())
#else
#define GHOSTTY_INIT_SIZED(type) ((type){.size = sizeof(type)})
#endif

#endif /* GHOSTTY_VT_RESULT_H */
