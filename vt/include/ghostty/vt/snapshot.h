/* ghostty/vt/snapshot.h: encode a terminal to bytes and decode a new terminal from them.
 *
 * Format: "GHOSTSNP", a u16 format version, a u32 payload length, the payload and a CRC-32 of it
 * (all little-endian). The payload holds both screens with their scrollback, cursors, modes,
 * scroll region, tab stops, charsets, colours, title, working directory and size. The decoder
 * checks every length against the input and bounds every allocation before making it: truncated
 * or hostile input gives an error, never a crash. Callbacks and the viewport position are not
 * part of a snapshot. */
#ifndef GHOSTTY_VT_SNAPSHOT_H
#define GHOSTTY_VT_SNAPSHOT_H

#include "ghostty/vt/io.h"
#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SNAPSHOT_DECODER_DATA_INVALID = 0,
  GHOSTTY_SNAPSHOT_DECODER_DATA_SOURCE_OFFSET = 2, /* size_t: bytes consumed after decode */
  GHOSTTY_SNAPSHOT_DECODER_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttySnapshotDecoderData;

/* Encode into memory from the allocator (NULL = default); free with ghostty_free(allocator,
 * ptr, len). */
GHOSTTY_API GhosttyResult ghostty_snapshot_encode_alloc(GhosttyTerminal terminal,
                                                        const GhosttyAllocator *allocator,
                                                        uint8_t **out_ptr, size_t *out_len);
/* Encode into a caller buffer; NULL/0 (or too small) gives OUT_OF_SPACE and the needed size. */
GHOSTTY_API GhosttyResult ghostty_snapshot_encode_buf(GhosttyTerminal terminal, uint8_t *buf,
                                                      size_t buf_len, size_t *out_written);
GHOSTTY_API GhosttyResult ghostty_snapshot_encode(GhosttyTerminal terminal, GhosttyWriter writer);

/* An encoder that keeps the encoded rows of a terminal's primary scrollback between snapshots, so
 * that a snapshot of the same terminal costs only the rows added since, the screen and the
 * terminal's state. Capture reads the terminal (on the thread that owns it); finish builds the
 * snapshot from what the encoder holds alone, byte for byte what ghostty_snapshot_encode_alloc gave
 * at the capture, so it may run on another thread while the terminal changes, provided nobody
 * captures with or frees the encoder meanwhile. Finish before any capture is INVALID_VALUE; a
 * failed capture leaves nothing to finish. Free the snapshot with ghostty_free(allocator, ptr, len). */
GHOSTTY_API GhosttyResult ghostty_snapshot_encoder_new(GhosttySnapshotEncoder *encoder);
GHOSTTY_API void ghostty_snapshot_encoder_free(GhosttySnapshotEncoder encoder);
GHOSTTY_API GhosttyResult ghostty_snapshot_encoder_capture(GhosttySnapshotEncoder encoder,
                                                           GhosttyTerminal terminal);
/* Encodes up to max_rows more of the terminal's scrollback rows into the encoder ahead of a
 * capture (out_rows: how many), so that the first capture of a long scrollback can be spread over
 * several calls; 0 when the encoder holds them all. Any rows added end the last capture. */
GHOSTTY_API GhosttyResult ghostty_snapshot_encoder_prepare(GhosttySnapshotEncoder encoder,
                                                           GhosttyTerminal terminal, size_t max_rows,
                                                           size_t *out_rows);
GHOSTTY_API GhosttyResult ghostty_snapshot_encoder_finish(GhosttySnapshotEncoder encoder,
                                                          const GhosttyAllocator *allocator,
                                                          uint8_t **out_ptr, size_t *out_len);

/* A decoder over borrowed bytes (kept valid until the decoder is freed). */
GHOSTTY_API GhosttyResult ghostty_snapshot_decoder_new_buf(const GhosttyAllocator *allocator,
                                                           GhosttySnapshotDecoder *decoder,
                                                           const uint8_t *ptr, size_t len);
GHOSTTY_API void ghostty_snapshot_decoder_free(GhosttySnapshotDecoder decoder);
/* Decode one complete snapshot into a new terminal owned by the caller (NULL on error). */
GHOSTTY_API GhosttyResult ghostty_snapshot_decoder_decode(GhosttySnapshotDecoder decoder,
                                                          GhosttyTerminal *terminal);
GHOSTTY_API GhosttyResult ghostty_snapshot_decoder_get(GhosttySnapshotDecoder decoder,
                                                       GhosttySnapshotDecoderData data, void *out);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_SNAPSHOT_H */
