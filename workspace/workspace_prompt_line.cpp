// cmd at its own empty prompt: nothing typed or sent since the prompt was
// drawn, the cursor right after the prompt's '>', and the prompt's folder the
// folder of the program in front (cmd's cd moves its process's folder; a
// `set /p "X=C:\menu>"` names another). Any doubt answers something else.
#include "workspace/workspace_prompt_line.h"
#include "workspace/workspace_text.h"

static b32 prompt_cell_blank(const PaneGridCell *cell) {
  return cell->codepoint == 0 || cell->codepoint == ' ' || cell->codepoint == '\t';
}

static b32 prompt_row_blank(const PaneGridView *grid, s32 row) {
  const PaneGridCell *cells = grid->cells + (u64)row * grid->stride;
  for (u32 c = 0; c < grid->cols; c += 1) {
    if (!(cells[c].flags & GridCell_SpacerTail) && !prompt_cell_blank(&cells[c])) return 0;
  }
  return 1;
}

// The folder of the prompt the cursor stands right after: the cursor's row is
// "X:\...>" and the cursor is on the cell after its '>'; the row above is empty
// (cmd draws an empty line before its prompt) or there is none. Empty otherwise.
static String8 prompt_line_folder(const PaneGridView *grid, u8 *line, u64 capacity) {
  s32 y = grid->cursor_y;
  if (y < 0 || y >= (s32)grid->rows || grid->cursor_x < 1 || (u32)grid->cursor_x > grid->cols) return str8_empty();
  if (y > 0 && !prompt_row_blank(grid, y - 1)) return str8_empty();
  const PaneGridCell *cells = grid->cells + (u64)y * grid->stride;
  u64 n = 0, before_last = 0;
  s32 last = -1;
  for (u32 c = 0; c < grid->cols; c += 1) {
    const PaneGridCell *cell = &cells[c];
    if (cell->flags & GridCell_SpacerTail) continue;
    if (n + 4 > capacity) return str8_empty();
    u8 tmp[4];
    u32 len = utf8_encode_one(tmp, prompt_cell_blank(cell) ? ' ' : cell->codepoint);
    if (len > 4) return str8_empty();
    if (!prompt_cell_blank(cell)) {
      last = (s32)c;
      before_last = n;
    }
    memcpy(line + n, tmp, len);
    n += len;
  }
  if (last < 0 || cells[last].codepoint != '>' || grid->cursor_x != last + 1) return str8_empty();
  String8 folder = str8(line, before_last);
  b32 drive = folder.size >= 3 && ((folder.str[0] | 32) >= 'a' && (folder.str[0] | 32) <= 'z') && folder.str[1] == ':' &&
              folder.str[2] == '\\';
  return drive ? folder : str8_empty();
}

static String8 folder_trim(String8 folder) {
  while (folder.size && (folder.str[folder.size - 1] == '\\' || folder.str[folder.size - 1] == '/')) folder.size -= 1;
  return folder;
}

// The program in front: the shell's running child when it has one, else the shell.
static u32 prompt_program_pid(Arena *arena, Pane *pane, const PaneSessionStatus *status) {
  WorkspaceHost *host = workspace_host();
  PaneProcReading reading = {};
  reading.program = str8_empty();
  if (host->conpty_probe && host->conpty_probe(arena, pane->session, &reading) && reading.shell_pid) {
    return reading.child_pid ? reading.child_pid : reading.shell_pid;
  }
  return status->process_id;
}

PaneLine pane_prompt_line(Arena *arena, Pane *pane) {
  WorkspaceHost *host = workspace_host();
  if (!pane || !pane->session || !pane->surface || !host->conpty_status) return PaneLine_Unknown;
  PaneSessionStatus status = {};
  status.error_text = "";
  host->conpty_status(pane->session, &status);
  if (!status.running || status.closing || status.proxied || !status.process_id) return PaneLine_Unknown;
  // Whatever went in after the last Enter is in the line; without output read
  // since the last input, the screen still shows the line before it.
  if (status.input_line_open || status.input_writes_at_output != status.input_writes) return PaneLine_Typed;
  PaneGridView grid = {};
  if (!host->surface_grid || !host->surface_grid(pane->surface, &grid) || !grid.cells || !grid.rows) return PaneLine_Unknown;
  u64 capacity = (u64)grid.cols * 4;
  u8 *line = push_array_no_zero(arena, u8, capacity);
  String8 shown = prompt_line_folder(&grid, line, capacity);
  if (!shown.size) return PaneLine_NoPrompt;
  String8 own = host->process_folder ? host->process_folder(arena, prompt_program_pid(arena, pane, &status)) : str8_empty();
  if (!own.size) return PaneLine_Unknown;
  return text_equal_nocase(folder_trim(shown), folder_trim(own)) ? PaneLine_Empty : PaneLine_OtherFolder;
}

const char *pane_prompt_line_text(PaneLine line) {
  static const char *const texts[] = {
    "nothing typed at its prompt",
    "a line is typed or was sent",
    "the cursor is not right after its prompt",
    "the prompt is not in its folder",
    "its line cannot be read",
  };
  return line < array_count(texts) ? texts[line] : "its line cannot be read";
}
