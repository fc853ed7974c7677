// vt_dump: writes a file's bytes into a terminal of the given size and prints what it shows:
// the viewport rows (trailing blanks trimmed), the cursor, the active screen and the scrollback
// length, one item per line; or, with --json, the same object vt-reference prints (lines, per-cell
// flags/width/fg/bg, cursor, cursorVisible, alt, scrollback, responses) so the two can be diffed.
// Uses only the library's public API.
//
//   vt_dump [--json] [--ref-colors] [--scrollback] [--bytewise] COLS ROWS FILE
//   vt_dump --snapshot [--json] [--scrollback] FILE
//
//   --snapshot    FILE is a terminal snapshot (ghostty/vt/snapshot.h): it is decoded whole, with
//                 its own size, and nothing is fed to it
//   --ref-colors  the reference's default colours (foreground 204,204,204, background 0,0,0 and
//                 its 16 ANSI colours) instead of the library's
//   --scrollback  also print the scrollback rows, oldest first
//   --bytewise    feed the file one byte per write (the screen must not change)
//   --chunk N     feed the file N bytes per write
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ghostty/vt.h"
#include "tool_file.h"

namespace {

// Filled by parse_args. In snapshot mode cols and rows stay 0 until main copies them from the
// decoded terminal, so nothing may use them before that. If both bytewise and chunk are given,
// bytewise wins.
struct Options {
  bool json = false;
  bool ref_colors = false;
  bool scrollback = false;
  bool bytewise = false;
  size_t chunk = 0;  // bytes per write; 0: the whole file at once
  bool snapshot = false;
  int cols = 0, rows = 0;
  // Points into argv; it is not a copy.
  const char *path = nullptr;
};

// One viewport row. text is UTF-8 with trailing blanks cut, so its byte offsets are not columns;
// attrs keeps one "flags/width/fg/bg" entry per column, untrimmed. Both are empty when the row's
// cells could not be read.
struct DumpRow {
  std::string text;
  std::vector<std::string> attrs;
};

// The library handles plus the replies collected so far. The terminal holds this object's address
// as its callback userdata, so it must stay in place for as long as the terminal can call back.
struct Dump {
  GhosttyTerminal term = nullptr;
  GhosttyRenderState state = nullptr;
  GhosttyRenderStateRowIterator rows = nullptr;
  GhosttyRenderStateRowCells cells = nullptr;
  std::vector<std::string> responses;
};

// Each call becomes one entry in responses. The bytes are copied with an explicit length, so zero
// bytes inside a reply are kept.
void on_write_pty(GhosttyTerminal, void *userdata, const uint8_t *data, size_t len) {
  static_cast<Dump *>(userdata)->responses.emplace_back((const char *)data, len);
}

// The reference's colours, for --ref-colors.
void set_ref_colors(GhosttyTerminal term) {
  static const uint8_t kAnsi[16][3] = {
      {29, 31, 33},   {204, 102, 102}, {181, 189, 104}, {240, 198, 116},
      {129, 162, 190}, {178, 148, 187}, {138, 190, 183}, {197, 200, 198},
      {102, 102, 102}, {213, 78, 83},   {185, 202, 74},  {231, 197, 71},
      {122, 166, 218}, {195, 151, 216}, {112, 192, 177}, {234, 234, 234}};
  // The option takes a whole palette through a bare pointer, so all 256 entries are filled with
  // the library's defaults first; the loop then replaces entries 0-15 and leaves the rest.
  GhosttyColorRgb palette[256];
  ghostty_color_palette_default(palette);
  for (int i = 0; i < 16; i++) palette[i] = GhosttyColorRgb{kAnsi[i][0], kAnsi[i][1], kAnsi[i][2]};
  GhosttyColorRgb fg = {204, 204, 204}, bg = {0, 0, 0};
  ghostty_terminal_set(term, GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND, &fg);
  ghostty_terminal_set(term, GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND, &bg);
  ghostty_terminal_set(term, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, palette);
}

std::string rgb_text(GhosttyColorRgb c) {
  // The longest result, "255,255,255", needs 12 bytes with its terminator.
  char buf[16];
  snprintf(buf, sizeof buf, "%u,%u,%u", c.r, c.g, c.b);
  return buf;
}

// Reads the render state's viewport rows: text as vt-reference builds it and per-cell attributes.
std::vector<DumpRow> read_rows(Dump &d, int cols) {
  // Walks the render state as last updated, so the caller must run ghostty_render_state_update
  // first. d.rows and d.cells are reused from row to row and call to call.
  std::vector<DumpRow> out;
  GhosttyRenderStateColors colors = GHOSTTY_INIT_SIZED(GhosttyRenderStateColors);
  ghostty_render_state_get(d.state, GHOSTTY_RENDER_STATE_DATA_COLORS, &colors);
  if (ghostty_render_state_get(d.state, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &d.rows) != GHOSTTY_SUCCESS)
    return out;
  while (ghostty_render_state_row_iterator_next(d.rows)) {
    DumpRow row;
    // An unreadable row is still added, as an empty one, so later rows keep their index.
    if (ghostty_render_state_row_get(d.rows, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &d.cells) != GHOSTTY_SUCCESS) {
      out.push_back(row);
      continue;
    }
    for (int x = 0; x < cols; x++) {
      // These defaults stand for whatever cannot be read below: an unreadable cell prints as a
      // space of width 1 with no flags and the default colours.
      std::string text = " ";
      int width = 1;
      unsigned flags = 0;
      GhosttyColorRgb fg = colors.foreground, bg = colors.background;
      if (ghostty_render_state_row_cells_select(d.cells, (uint16_t)x) == GHOSTTY_SUCCESS) {
        GhosttyCell raw = 0;
        GhosttyCellWide wide = GHOSTTY_CELL_WIDE_NARROW;
        if (ghostty_render_state_row_cells_get(d.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw) == GHOSTTY_SUCCESS)
          ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &wide);
        uint8_t utf8[64];
        GhosttyBuffer buf = {utf8, sizeof utf8, 0};
        if (ghostty_render_state_row_cells_get(d.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &buf) == GHOSTTY_SUCCESS &&
            buf.len > 0)
          text.assign((const char *)utf8, buf.len);
        if (wide == GHOSTTY_CELL_WIDE_WIDE) width = 2;
        // The second column of a wide character adds no text, since the character came with the
        // first, but it still gets an attrs entry. A wide character followed by "a" gives three
        // entries with widths 2, 0 and 1.
        if (wide == GHOSTTY_CELL_WIDE_SPACER_TAIL) {
          width = 0;
          text.clear();
        }
        // Unlike the tail, this placeholder has no character of its own before it, so it
        // contributes a space to the text while also reporting width 0.
        if (wide == GHOSTTY_CELL_WIDE_SPACER_HEAD) {
          width = 0;
          text = " ";
        }
        GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
        if (ghostty_render_state_row_cells_get(d.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &style) == GHOSTTY_SUCCESS) {
          // One bit per attribute, added up in the output: bold and underlined is 1 + 4 = 5. Any
          // nonzero underline value sets the same bit.
          flags |= style.bold ? 1 : 0;
          flags |= style.italic ? 2 : 0;
          flags |= style.underline ? 4 : 0;
          flags |= style.strikethrough ? 8 : 0;
          flags |= style.inverse ? 16 : 0;
          flags |= style.invisible ? 32 : 0;
          flags |= style.blink ? 64 : 0;
          flags |= style.faint ? 128 : 0;
        }
        GhosttyColorRgb c;
        // A failed lookup leaves the default colour in place. Inverse is reported as a flag; this
        // code does not swap the two colours for it.
        if (ghostty_render_state_row_cells_get(d.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR, &c) == GHOSTTY_SUCCESS) fg = c;
        if (ghostty_render_state_row_cells_get(d.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR, &c) == GHOSTTY_SUCCESS) bg = c;
      }
      row.text += text;
      char attr[64];
      // At most 29 characters: three for flags, one for width, eleven for each colour and three
      // slashes.
      snprintf(attr, sizeof attr, "%u/%d/%s/%s", flags, width, rgb_text(fg).c_str(), rgb_text(bg).c_str());
      row.attrs.push_back(attr);
    }
    // A row with nothing but blanks gives npos and becomes empty; "ab  " gives end = 1 and is cut
    // to 2 bytes. attrs is left at full length.
    size_t end = row.text.find_last_not_of(" \t");
    row.text.resize(end == std::string::npos ? 0 : end + 1);
    out.push_back(row);
  }
  return out;
}

void json_string(FILE *f, const std::string &s) {
  fputc('"', f);
  // unsigned matters: as a negative char, a UTF-8 byte such as 0xC3 would pass the c < 0x20 test.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') fprintf(f, "\\%c", c);
    else if (c < 0x20 || c == 0x7F) fprintf(f, "\\u%04x", c);
    else fputc(c, f);
  }
  fputc('"', f);
}

// Responses as vt-reference prints them: each byte one Latin-1 character.
std::string latin1_to_utf8(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) out += (char)c;
    else {
      // Two-byte UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool parse_args(int argc, char **argv, Options *o) {
  // Counts the plain arguments taken so far; 3 means complete. In snapshot mode the file alone
  // jumps it to 3, so a further plain argument is refused.
  int positional = 0;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // The order of the tests matters. --chunk as the last argument has no value to take and falls
    // through to the unknown-option refusal, while a lone "-" counts as a plain argument.
    // --snapshot has to come before FILE, which would otherwise be read as COLS.
    if (!strcmp(a, "--json")) o->json = true;
    else if (!strcmp(a, "--ref-colors")) o->ref_colors = true;
    else if (!strcmp(a, "--scrollback")) o->scrollback = true;
    else if (!strcmp(a, "--bytewise")) o->bytewise = true;
    else if (!strcmp(a, "--chunk") && i + 1 < argc) o->chunk = (size_t)strtoul(argv[++i], nullptr, 10);
    else if (!strcmp(a, "--snapshot")) o->snapshot = true;
    else if (a[0] == '-' && a[1]) return false;
    else if (o->snapshot && positional == 0) o->path = a, positional = 3;
    else if (positional == 0) o->cols = atoi(a), positional++;
    else if (positional == 1) o->rows = atoi(a), positional++;
    else if (positional == 2) o->path = a, positional++;
    else return false;
  }
  if (o->snapshot) return positional == 3 && !o->bytewise && !o->ref_colors;
  // atoi gives 0 for text that is not a number, which the lower bounds refuse. The upper bounds
  // keep the uint16_t casts in main from losing bits.
  return positional == 3 && o->cols > 0 && o->cols <= 65535 && o->rows > 0 && o->rows <= 65535;
}

} // namespace

// Exits with 2 for bad arguments, 1 when the file, the snapshot or the terminal fails, and 0
// otherwise.
int main(int argc, char **argv) {
  Options o;
  if (!parse_args(argc, argv, &o)) {
    fprintf(stderr, "usage: vt_dump [--json] [--ref-colors] [--scrollback] [--bytewise] COLS ROWS FILE\n"
                    "       vt_dump --snapshot [--json] [--scrollback] FILE\n");
    return 2;
  }
  std::string data;
  if (!tool_read_file(o.path, &data)) {
    fprintf(stderr, "vt_dump: cannot read %s\n", o.path);
    return 1;
  }
  Dump d;
  if (o.snapshot) {
    // The snapshot's own terminal and size; a damaged file is refused whole.
    GhosttySnapshotDecoder decoder = nullptr;
    GhosttyResult r = ghostty_snapshot_decoder_new_buf(nullptr, &decoder, (const uint8_t *)data.data(), data.size());
    // Decoding runs only if the decoder was created, and r keeps the first failure. The decoder is
    // freed on either outcome, before r is examined.
    if (r == GHOSTTY_SUCCESS) r = ghostty_snapshot_decoder_decode(decoder, &d.term);
    if (decoder) ghostty_snapshot_decoder_free(decoder);
    if (r != GHOSTTY_SUCCESS || !d.term) {
      fprintf(stderr, "vt_dump: %s is not a terminal snapshot\n", o.path);
      return 1;
    }
    // The getter writes through a pointer, so it is given 16-bit variables and the int fields of o
    // are set from them.
    uint16_t cols = 0, rows = 0;
    ghostty_terminal_get(d.term, GHOSTTY_TERMINAL_DATA_COLS, &cols);
    ghostty_terminal_get(d.term, GHOSTTY_TERMINAL_DATA_ROWS, &rows);
    o.cols = cols;
    o.rows = rows;
  }
  // A decoded snapshot has already set d.term, which skips creating one. The || chain stops at the
  // first failure, so each later object is made only if those before it succeeded.
  if ((!d.term && ghostty_terminal_new(nullptr, &d.term, (uint16_t)o.cols, (uint16_t)o.rows) != GHOSTTY_SUCCESS) ||
      ghostty_render_state_new(nullptr, &d.state) != GHOSTTY_SUCCESS ||
      ghostty_render_state_row_iterator_new(nullptr, &d.rows) != GHOSTTY_SUCCESS ||
      ghostty_render_state_row_cells_new(nullptr, &d.cells) != GHOSTTY_SUCCESS) {
    fprintf(stderr, "vt_dump: cannot create the terminal\n");
    return 1;
  }
  // Set before any bytes are fed, so that replies made while parsing reach d.responses.
  ghostty_terminal_set(d.term, GHOSTTY_TERMINAL_OPT_USERDATA, &d);
  ghostty_terminal_set(d.term, GHOSTTY_TERMINAL_OPT_WRITE_PTY, (const void *)&on_write_pty);
  if (o.ref_colors) set_ref_colors(d.term);

  const uint8_t *bytes = (const uint8_t *)data.data();
  if (o.snapshot) {
    // Decoded above; nothing to feed.
  } else if (o.bytewise) {
    for (size_t i = 0; i < data.size(); i++) ghostty_terminal_vt_write(d.term, bytes + i, 1);
  } else if (o.chunk) {
    // The last write takes what is left: 10 bytes with a chunk of 4 go in as 4, 4 and 2.
    for (size_t i = 0; i < data.size(); i += o.chunk)
      ghostty_terminal_vt_write(d.term, bytes + i, data.size() - i < o.chunk ? data.size() - i : o.chunk);
  } else {
    ghostty_terminal_vt_write(d.term, bytes, data.size());
  }

  // Copies what the terminal shows into the render state that read_rows reads. The screen, cursor
  // and counts are all collected here because the scrollback loop below moves the viewport and
  // updates the same state.
  ghostty_render_state_update(d.state, d.term);
  std::vector<DumpRow> screen = read_rows(d, o.cols);
  GhosttyRenderStateCursor cursor = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  ghostty_render_state_get(d.state, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cursor);
  uint16_t cx = 0, cy = 0;
  ghostty_terminal_get(d.term, GHOSTTY_TERMINAL_DATA_CURSOR_X, &cx);
  ghostty_terminal_get(d.term, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &cy);
  GhosttyTerminalScreen active = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  ghostty_terminal_get(d.term, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &active);
  size_t scrollback = 0;
  ghostty_terminal_get(d.term, GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS, &scrollback);

  // Scrollback rows, oldest first, read a viewport at a time.
  std::vector<std::string> history;
  if (o.scrollback) {
    // top stays below scrollback, so each page begins on a scrollback row.
    for (size_t top = 0; top < scrollback; top += (size_t)o.rows) {
      GhosttyTerminalScrollViewport sv;
      memset(&sv, 0, sizeof sv);
      sv.tag = GHOSTTY_SCROLL_VIEWPORT_ROW;
      sv.value.row = top;
      ghostty_terminal_scroll_viewport(d.term, sv);
      // The update must follow the scroll, or read_rows would return the previous page again.
      ghostty_render_state_update(d.state, d.term);
      std::vector<DumpRow> page = read_rows(d, o.cols);
      // The last page can run on into the active screen, so top + i stops it. With 30 scrollback
      // rows and 24 viewport rows, the page at 0 gives 24 rows and the page at 24 gives 6.
      for (size_t i = 0; i < page.size() && top + i < scrollback; i++) history.push_back(page[i].text);
    }
  }

  if (o.json) {
    FILE *f = stdout;
    fprintf(f, "{\"cols\":%d,\"rows\":%d,\"cursor\":[%u,%u],\"cursorVisible\":%s,\"alt\":%s,\"scrollback\":%zu,\"lines\":[",
            o.cols, o.rows, cx, cy, cursor.visible ? "true" : "false",
            active == GHOSTTY_TERMINAL_SCREEN_ALTERNATE ? "true" : "false", scrollback);
    for (size_t i = 0; i < screen.size(); i++) {
      if (i) fputc(',', f);
      json_string(f, screen[i].text);
    }
    // attrs runs parallel to lines: entry i holds one string per column of line i.
    fputs("],\"attrs\":[", f);
    for (size_t i = 0; i < screen.size(); i++) {
      fputs(i ? ",[" : "[", f);
      for (size_t j = 0; j < screen[i].attrs.size(); j++) {
        if (j) fputc(',', f);
        json_string(f, screen[i].attrs[j]);
      }
      fputc(']', f);
    }
    fputs("],\"responses\":[", f);
    for (size_t i = 0; i < d.responses.size(); i++) {
      if (i) fputc(',', f);
      json_string(f, latin1_to_utf8(d.responses[i]));
    }
    fputc(']', f);
    // The key is present only with --scrollback, and its array is empty when there is no
    // scrollback.
    if (o.scrollback) {
      fputs(",\"scrollbackLines\":[", f);
      for (size_t i = 0; i < history.size(); i++) {
        if (i) fputc(',', f);
        json_string(f, history[i]);
      }
      fputc(']', f);
    }
    fputs("}\n", f);
  } else {
    // history is empty without --scrollback, so this loop then prints nothing. The text form
    // leaves out attributes, replies and cursor visibility.
    for (size_t i = 0; i < history.size(); i++) printf("scrollback %zu: %s\n", i, history[i].c_str());
    for (size_t i = 0; i < screen.size(); i++) printf("row %zu: %s\n", i, screen[i].text.c_str());
    printf("cursor: %u %u\n", cx, cy);
    printf("screen: %s\n", active == GHOSTTY_TERMINAL_SCREEN_ALTERNATE ? "alternate" : "primary");
    printf("scrollback: %zu\n", scrollback);
  }

  // Released in the reverse of the order they were created, the terminal last.
  ghostty_render_state_row_cells_free(d.cells);
  ghostty_render_state_row_iterator_free(d.rows);
  ghostty_render_state_free(d.state);
  ghostty_terminal_free(d.term);
  return 0;
}
