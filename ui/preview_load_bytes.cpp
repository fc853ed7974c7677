// Loaders over the first bytes of a file: SQLite header and schema, the hex
// dump with PE, ELF and ar headers, and media containers. Every field is read
// only when it lies inside the bytes read; offsets are 64-bit.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include "ui/preview_load.h"

// Turns the first bytes of a file into rows for databases, binaries and media. Each loader reads
// the head into a heap buffer, passes it to its parser and frees it; the parsers also work on
// memory alone. A parser calls preview_content_begin first, then adds rows and colours them by
// spans whose offsets follow the row's format string, so the two must change together. The byte
// readers check no bounds, so their callers compare offsets with `size` beforehand. A database
// without the SQLite signature is handed to the binary parser.
static u32 read_u16_be(const u8 *p) { return ((u32)p[0] << 8) | p[1]; }
static u32 read_u32_be(const u8 *p) { return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3]; }
static u32 read_u16_le(const u8 *p) { return (u32)p[0] | ((u32)p[1] << 8); }
static u32 read_u32_le(const u8 *p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }

// Reads at most `max` bytes from the start of a file into a new heap buffer;
// null when it cannot be opened. The caller frees the buffer.
static u8 *read_head(const char *path, u64 max, u64 *size) {
  *size = 0;
  FILE *file = filetype_fopen_utf8(path, "rb");
  if (!file) return 0;
  // A request for zero bytes still allocates one, because malloc(0) may return null and the caller
  // would take that for an unreadable file. An empty file gives a valid buffer and size 0.
  u8 *data = (u8 *)malloc(max ? max : 1);
  if (data) *size = fread(data, 1, max, file);
  fclose(file);
  return data;
}

static u8 ascii_upper(u8 c) { return (c >= 'a' && c <= 'z') ? (u8)(c - 32) : c; }

// Only the data is folded to upper case, so `word` must be given in capitals. Testing `at` first
// keeps size - at from wrapping.
static b32 match_nocase(const u8 *data, u64 size, u64 at, const char *word) {
  u64 n = strlen(word);
  if (at > size || size - at < n) return 0;
  for (u64 i = 0; i < n; i += 1) {
    if (ascii_upper(data[at + i]) != (u8)word[i]) return 0;
  }
  return 1;
}

static void add_sql_row(PreviewState *preview, u32 number, const char *fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length it wanted, not what it wrote, so the count is held to the 511
  // bytes in the buffer.
  PreviewLine *line = preview_row_add(preview, buffer, (u64)min_of(n, (int)sizeof(buffer) - 1), number);
  if (line) {
    // Tokenizes the row's stored text rather than the buffer, so the spans match what was kept
    // after any cut.
    filetype_tokenize_line(line->text, line->length, ".sql", 0, line->spans, &line->span_count,
                           PREVIEW_LINE_SPAN_CAPACITY);
  }
}

void preview_parse_sqlite(PreviewState *preview, const u8 *data, u64 size) {
  static const char magic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};
  // The header is 100 bytes, so past this test the fixed offsets below need no check. Anything
  // else is shown as a hex dump and takes the binary kind.
  if (size < 100 || memcmp(data, magic, 16) != 0) {
    preview_parse_binary(preview, data, size);
    return;
  }
  preview_content_begin(preview, FileKind_Sqlite);
  u32 page_size = read_u16_be(data + 16);
  // The field has 16 bits and cannot hold 65536, so the format stores that size as 1.
  if (page_size == 1) page_size = 65536;
  if (page_size == 0) page_size = 4096;
  const char *mode = data[18] == 2 ? "WAL" : "Rollback";
  u32 pages = read_u32_be(data + 28);
  u32 user_version = read_u32_be(data + 60);

  struct Statement { u64 start, length; };
  Statement statements[PREVIEW_SQLITE_STATEMENT_MAX];
  u32 statement_count = 0;
  // Both search words are 13 bytes long and the scan starts after the 100-byte header, so nothing
  // can match in 112 bytes or fewer.
  if (size > 112) {
    u64 i = 100;
    while (i < size && statement_count < PREVIEW_SQLITE_STATEMENT_MAX) {
      if (!match_nocase(data, size, i, "CREATE TABLE ") && !match_nocase(data, size, i, "CREATE INDEX ")) {
        i += 1;
        continue;
      }
      u64 end = i;
      // Stops at 254 bytes so that the statement and the semicolon added below fit a row of 255.
      // The byte that ends it is left out; a line break counts too, so a statement over several
      // lines shows its first.
      while (end < size && end - i < 254) {
        u8 c = data[end];
        if (c == ';' || c == 0 || (c < 0x20 && c != '\t')) break;
        end += 1;
      }
      if (end - i > 12) {
        statements[statement_count++] = {i, end - i};
        // Continues after the statement, so text inside it is not counted again.
        i = end;
      } else {
        i += 1;
      }
    }
  }
  preview->info_a = statement_count;
  u32 number = 1;
  add_sql_row(preview, number++, "-- SQLite 3: Page size %u B, Mode %s", page_size, mode);
  add_sql_row(preview, number++, "-- %u pages  |  User version %u  |  %u schema objects", pages, user_version,
              statement_count);
  add_sql_row(preview, number++, "-- -------------------------------------------------------------");
  for (u32 s = 0; s < statement_count; s += 1) {
    add_sql_row(preview, number++, "%.*s;", (int)statements[s].length, (const char *)data + statements[s].start);
  }
  if (statement_count == 0) {
    add_sql_row(preview, number++, "-- No CREATE TABLE definitions found in root page (empty DB)");
  }
  preview->total_lines = preview->line_count;
}

void preview_load_sqlite(PreviewState *preview, const char *path) {
  u64 size = 0;
  u8 *data = read_head(path, PREVIEW_SCAN_BYTES, &size);
  if (!data) {
    preview_content_begin(preview, FileKind_Sqlite);
    preview_row_unreadable(preview);
    return;
  }
  preview_parse_sqlite(preview, data, size);
  free(data);
}

static void add_header_row(PreviewState *preview, const char *text) {
  PreviewLine *line = preview_row_addf(preview, 0, "%s", text);
  // The row is null when the rows are full, hence the test before its length is read.
  preview_row_span(line, SyntaxKind_Keyword, 0, line ? line->length : 0);
  char rule[65];
  memset(rule, '-', 64);
  rule[64] = 0;
  PreviewLine *rule_line = preview_row_addf(preview, 0, "%s", rule);
  preview_row_span(rule_line, SyntaxKind_Comment, 0, 64);
}

void preview_parse_binary(PreviewState *preview, const u8 *data, u64 size) {
  preview_content_begin(preview, FileKind_Binary);
  if (size > PREVIEW_HEAD_BYTES) size = PREVIEW_HEAD_BYTES;
  char header[128];
  header[0] = 0;
  if (size >= 64 && data[0] == 'M' && data[1] == 'Z') {
    u64 pe = read_u32_le(data + 0x3C);
    // The signature and file header take 24 bytes, up to the end of the characteristics at offset
    // 22. Subtracting from `size` keeps a huge offset from wrapping past the check.
    if (size >= 24 && pe <= size - 24 && memcmp(data + pe, "PE\0\0", 4) == 0) {
      u32 characteristics = read_u16_le(data + pe + 22);
      u32 machine = read_u16_le(data + pe + 4);
      const char *machine_name = machine == 0x8664 ? "x64 (AMD64)" : machine == 0x014C ? "x86 (i386)"
                               : machine == 0xAA64 ? "ARM64" : "Unknown";
      snprintf(header, sizeof(header), "PE Windows %s: %s",
               (characteristics & 0x2000) ? "Dynamic Link Library (.dll)" : "Executable (.exe)", machine_name);
    }
  } else if (size >= 16 && data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F') {
    snprintf(header, sizeof(header), "ELF Linux Binary: %s %s", data[4] == 2 ? "64-bit" : "32-bit",
             data[5] == 1 ? "LSB" : "MSB");
  } else if (size >= 8 && memcmp(data, "!<arch>\n", 8) == 0) {
    snprintf(header, sizeof(header), "COFF / AR Static Archive (.lib / .a)");
  }
  if (header[0]) add_header_row(preview, header);

  // At most 384 bytes, which makes 24 rows of 16.
  u64 dump = min_of(size, (u64)384);
  for (u64 offset = 0; offset < dump; offset += 16) {
    // 16 groups of three characters, one extra space after the eighth byte, and the terminator: 50
    // bytes. Each snprintf also writes a zero that the next group overwrites.
    char hex[16 * 3 + 2];
    char chars[17];
    u64 h = 0;
    for (u64 k = 0; k < 16; k += 1) {
      if (offset + k < dump) {
        u8 b = data[offset + k];
        snprintf(hex + h, 4, "%02X ", b);
        chars[k] = (b >= 32 && b <= 126) ? (char)b : '.';
      } else {
        // Blanks fill a short last row, so its text column lines up with the rows above.
        memcpy(hex + h, "   ", 3);
        chars[k] = ' ';
      }
      h += 3;
      if (k == 7) hex[h++] = ' ';
    }
    hex[h] = 0;
    chars[16] = 0;
    PreviewLine *line = preview_row_addf(preview, 0, "%08X:  %s |%s|", (u32)offset, hex, chars);
    // Spans follow the format: eight digits and a colon, two spaces, hex from column 11. With h at
    // 49 the text starts at 61 and takes 18 columns, both bars included.
    preview_row_span(line, SyntaxKind_Keyword, 0, 9);
    preview_row_span(line, SyntaxKind_Number, 11, h);
    preview_row_span(line, SyntaxKind_String, 11 + h + 1, 18);
  }
  preview->total_lines = preview->line_count;
}

void preview_load_binary(PreviewState *preview, const char *path, const char *extension) {
  u64 size = 0;
  u8 *data = read_head(path, PREVIEW_HEAD_BYTES, &size);
  if (!data) {
    preview_content_begin(preview, FileKind_Binary);
    preview_row_unreadable(preview);
    return;
  }
  preview_parse_binary(preview, data, size);
  free(data);
}

static void add_media_row(PreviewState *preview, const char *label, const char *fmt, ...) {
  char value[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(value, sizeof(value), fmt, args);
  va_end(args);
  PreviewLine *line = preview_row_addf(preview, 0, "%-14s %s", label, value);
  // The label is padded to 14 characters and followed by a space, so values start at column 15. A
  // label longer than 14 would push its value out from under the span.
  preview_row_span(line, SyntaxKind_Keyword, 0, strlen(label));
  preview_row_span(line, SyntaxKind_Type, 15, strlen(value));
}

// Position of the first `tag` at or after `from`, or `size` when there is none.
static u64 find_tag(const u8 *data, u64 size, u64 from, const char *tag) {
  // Tries each byte position instead of walking the chunks. Since a miss returns `size`, the
  // callers' check of offset plus length against `size` rejects a missing tag and a truncated
  // chunk alike.
  for (u64 i = from; i + 4 <= size; i += 1) {
    if (memcmp(data + i, tag, 4) == 0) return i;
  }
  return size;
}

static void parse_iso_media(PreviewState *preview, const u8 *data, u64 size) {
  // Needs the 12 bytes the caller has checked. Unprintable characters in the brand become question
  // marks.
  char brand[5] = {(char)data[8], (char)data[9], (char)data[10], (char)data[11], 0};
  for (u32 i = 0; i < 4; i += 1) {
    if ((u8)brand[i] < 32 || (u8)brand[i] > 126) brand[i] = '?';
  }
  u32 seconds = 0, have_duration = 0, width = 0, height = 0;
  for (u64 t = 0; t + 4 <= size; t += 1) {
    if (memcmp(data + t, "mvhd", 4) == 0 && t + 24 <= size) {
      // Offsets count from the tag, as in the box layout with 32-bit times. A duration of 90500 at
      // a timescale of 1000 gives 90 seconds, shown as 01:30; a zero timescale is ignored.
      u32 timescale = read_u32_be(data + t + 16);
      u32 duration = read_u32_be(data + t + 20);
      if (timescale) { seconds = duration / timescale; have_duration = 1; }
    } else if (memcmp(data + t, "tkhd", 4) == 0 && t + 88 <= size && !(width && height)) {
      // Width and height are 16.16 fixed point, and the upper 16 bits hold the whole pixels.
      // Tracks with a zero size, such as audio, are passed over until one has both.
      u32 w = read_u16_be(data + t + 80), h = read_u16_be(data + t + 84);
      if (w && h) { width = w; height = h; }
    }
  }
  add_media_row(preview, "Container:", "MPEG-4 ISO Base Media (brand '%s')", brand);
  if (width && height) {
    b32 wide = (u64)width * 9 == (u64)height * 16;
    add_media_row(preview, "Resolution:", "%u x %u (%u:%u)", width, height, wide ? 16u : 4u, wide ? 9u : 3u);
  }
  if (have_duration) add_media_row(preview, "Duration:", "%02u:%02u (%u seconds)", seconds / 60, seconds % 60, seconds);
  add_media_row(preview, "Codec:", "H.264 / AVC or HEVC + AAC Audio");
}

static void parse_avi(PreviewState *preview, const u8 *data, u64 size) {
  add_media_row(preview, "Container:", "Audio Video Interleave (RIFF AVI)");
  u64 avih = find_tag(data, size, 12, "avih");
  if (avih + 48 > size) return;
  u32 frame_us = read_u32_le(data + avih + 8);
  u32 frames = read_u32_le(data + avih + 24);
  u32 width = read_u32_le(data + avih + 40);
  u32 height = read_u32_le(data + avih + 44);
  if (width && height) add_media_row(preview, "Resolution:", "%u x %u", width, height);
  if (frame_us && frames) {
    f64 fps = 1000000.0 / (f64)frame_us;
    // Multiplied in 64 bits, as the product of two 32-bit values can overflow. 250 frames of 40000
    // microseconds give 10 seconds at 25.0 fps.
    u64 seconds = (u64)frames * (u64)frame_us / 1000000u;
    add_media_row(preview, "Duration:", "%02llu:%02llu (%.1f fps)", (unsigned long long)(seconds / 60),
                  (unsigned long long)(seconds % 60), fps);
  }
}

static void parse_wav(PreviewState *preview, const u8 *data, u64 size) {
  add_media_row(preview, "Container:", "Waveform Audio File Format (RIFF WAV)");
  u64 fmt = find_tag(data, size, 12, "fmt ");
  if (fmt + 24 > size) return;
  u32 channels = read_u16_le(data + fmt + 10);
  u32 rate = read_u32_le(data + fmt + 12);
  u32 bits = read_u16_le(data + fmt + 22);
  add_media_row(preview, "Audio Specs:", "%u Hz, %s, %u-bit PCM", rate, channels == 2 ? "Stereo" : "Mono", bits);
}

void preview_parse_media(PreviewState *preview, const u8 *data, u64 size, const char *extension) {
  preview_content_begin(preview, FileKind_Media);
  // The tag is at offset 4 because the box size comes first. Order matters below: AVI and WAVE
  // must be tested before the general RIFF case, which would otherwise take them.
  if (size >= 12 && memcmp(data + 4, "ftyp", 4) == 0) {
    parse_iso_media(preview, data, size);
  } else if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "AVI ", 4) == 0) {
    parse_avi(preview, data, size);
  } else if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0) {
    parse_wav(preview, data, size);
  } else if (size >= 4 && memcmp(data, "RIFF", 4) == 0) {
    // Another RIFF form: no container row.
  } else if (size >= 4 && data[0] == 0x1A && data[1] == 0x45 && data[2] == 0xDF && data[3] == 0xA3) {
    b32 webm = extension && (strcmp(extension, ".webm") == 0 || strcmp(extension, ".WEBM") == 0);
    add_media_row(preview, "Container:", "%s", webm ? "WebM Video (VP8/VP9/AV1)" : "Matroska Video (.mkv)");
  } else if (size >= 10 && memcmp(data, "ID3", 3) == 0) {
    add_media_row(preview, "Container:", "MPEG Audio Layer III (ID3v2.%u)", (u32)data[3]);
    add_media_row(preview, "Format:", "MPEG Audio Layer III (MP3)");
  } else if (size >= 4 && memcmp(data, "fLaC", 4) == 0) {
    add_media_row(preview, "Container:", "Free Lossless Audio Codec (FLAC)");
    if (size >= 26) {
      // The fields are packed across bytes: 20 bits of rate, 3 of channels less one, 5 of sample
      // bits less one. Bytes 0A C4 42 F0 give 0xAC44 = 44100 Hz, 1 + 1 = 2 channels and 15 + 1 =
      // 16 bits.
      u32 rate = ((u32)data[18] << 12) | ((u32)data[19] << 4) | (data[20] >> 4);
      u32 channels = ((data[20] >> 1) & 7) + 1;
      u32 bits = (((u32)(data[20] & 1) << 4) | (data[21] >> 4)) + 1;
      add_media_row(preview, "Audio Specs:", "%u Hz, %s, %u-bit Lossless", rate, channels == 2 ? "Stereo" : "Mono",
                    bits);
    }
  } else {
    add_media_row(preview, "Container:", "Media Stream (%s)", extension && extension[0] ? extension : "unknown");
  }
  // Taken from the record, since `size` covers only the bytes read from the head. 1536 bytes read
  // as "1.5 KB (1536 bytes)".
  u64 bytes = preview->file_size;
  if (bytes < 1048576) {
    add_media_row(preview, "File Size:", "%.1f KB (%llu bytes)", (f64)bytes / 1024.0, (unsigned long long)bytes);
  } else {
    add_media_row(preview, "File Size:", "%.2f MB (%llu bytes)", (f64)bytes / 1048576.0, (unsigned long long)bytes);
  }
  add_media_row(preview, "Action:", "Press Ctrl+Click to open in media player");
  preview->total_lines = preview->line_count;
}

void preview_load_media(PreviewState *preview, const char *path, const char *extension) {
  u64 size = 0;
  u8 *data = read_head(path, PREVIEW_SCAN_BYTES, &size);
  if (!data) {
    preview_content_begin(preview, FileKind_Media);
    preview_row_unreadable(preview);
    return;
  }
  preview_parse_media(preview, data, size, extension);
  free(data);
}
