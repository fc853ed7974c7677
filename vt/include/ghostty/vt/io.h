/* ghostty/vt/io.h: byte readers and writers. */
#ifndef GHOSTTY_VT_IO_H
#define GHOSTTY_VT_IO_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pairs plain C callbacks with an untyped userdata pointer, so byte input and output can carry
   state. */
typedef bool (*GhosttyReaderFn)(void *userdata, uint8_t *buffer, size_t capacity, size_t *out_read);
/* Reports only a bool, with no count of bytes taken, unlike the reader's out_read. */
typedef bool (*GhosttyWriterFn)(void *userdata, const uint8_t *data, size_t len);

typedef struct {
  GhosttyReaderFn read;
  void *userdata;
} GhosttyReader;

typedef struct {
  GhosttyWriterFn write;
  void *userdata;
} GhosttyWriter;

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_IO_H */
