// The git diff view: one file's uncommitted changes side by side ("Before" on
// the left, "After" on the right) in a centred card over the workspace. It
// lives in the preview card's record (its opacity, scrolling and the fields of
// DiffViewState) and loads the diff with a background file-diff GitJob. UI
// thread only. Sizes are pixels times the UI scale s.
#pragma once
#include "ui/preview.h"
#include "workspace/workspace.h"
#include "qor_core/win32/window_manager/wm_window.h"

enum : u32 {
  DIFF_VIEW_ROW_TEXT_MAX = 1023,        // a row's text is drawn cut to this many bytes
  DIFF_VIEW_SPAN_CAPACITY = 128,
  DIFF_TEXT_CAPACITY = DIFF_VIEW_ROW_TEXT_MAX * 3,   // every byte invalid: each becomes U+FFFD's three
};

// A row's text as the card draws it: well-formed UTF-8, each ill-formed byte
// replaced by U+FFFD, cut to DIFF_VIEW_ROW_TEXT_MAX bytes of the row before a
// whole character, and split into pieces placed on the terminal's cell grid:
// each piece is drawn as one string at its column and is either a run of ASCII
// characters of one token colour, one column each, or a single grapheme cluster
// (a wide one takes two columns, a zero-width code point joins the cluster
// before it as in the terminal's cells); a tab goes to the next multiple of 4.
// No piece ever splits a character.
struct DiffTextPiece {
  u32 start, length;                    // bytes of `text`
  u32 column;                           // grid column of its first character
  u32 kind;                             // SyntaxKind of the tokenizer; 0 (blanks) is not drawn
};
struct DiffTextLine {
  u8 text[DIFF_TEXT_CAPACITY];
  u32 length;
  DiffTextPiece pieces[DIFF_VIEW_ROW_TEXT_MAX];
  u32 piece_count;
  u32 columns;                          // grid columns of the whole text
};

// Installs the view's hooks into the preview card (adopting, cancelling and
// releasing its job and rows). Called once at start-up.
void diff_view_install(void);

// Opens the view on a file of a repository (the path as git listed it for that
// folder): an empty view titled with the path, loading while the job runs;
// failed at once when no job could start.
void diff_view_open(PreviewState *preview, String8 folder, const char *path);
// Fills the view from unified diff text (null title: "Git diff"); owner is
// stored in both owner fields. Resets rows, counters, flags and scrolling and
// opens the card.
void diff_view_parse(PreviewState *preview, const char *title, String8 text, u64 owner);
// The parse alone (diff_view_parse.cpp): leaves the job and the image texture as they are.
void diff_view_parse_text(PreviewState *preview, const char *title, String8 text, u64 owner);
// 1 while the card is open on a diff.
b32 diff_view_is_open(PreviewState *preview);

// Lays the card out in the area (the window's content area) beside an open
// sidebar (an empty rectangle when closed) and clamps the scroll.
void diff_view_layout(PreviewState *preview, RectF32 area, f32 s, RectF32 sidebar);
// The card's panel as last laid out (empty before the first layout or while closed).
RectF32 diff_view_panel(PreviewState *preview);
// Moves the scroll target to the next (forward 1) or previous hunk header;
// returns its row, or -1 when there is none in that direction.
i32 diff_view_next_hunk(PreviewState *preview, b32 forward);
// One window event; 1 when consumed.
b32 diff_view_input(PreviewState *preview, WindowEvent *event, RectF32 area, f32 s, RectF32 sidebar);

// The footer text and the two lines of the message shown instead of rows
// (second may be empty); 0 when rows are shown.
String8 diff_view_footer_text(PreviewState *preview);
b32 diff_view_message(PreviewState *preview, String8 *first, String8 *second);
// What the "Before" column holds when git read the old file as binary and the
// new one is text (the rows are then the new text whole); empty otherwise.
String8 diff_view_before_note(PreviewState *preview);
// Display columns of a row text, as the terminal's cells count them: a tab
// advances to the next multiple of 4, a grapheme cluster counts its first code
// point's width (2 for CJK and emoji, 0 for one that joins the cluster before),
// an ill-formed byte counts 1 (it is drawn as U+FFFD).
u32 diff_view_text_columns(const char *text, u64 length);
// Decodes and colours a row's text for drawing; `extension` picks the
// tokenizer's language (empty: no colours, the whole text in the foreground).
void diff_view_text_line(const char *text, u64 length, const char *extension, DiffTextLine *out);

// Hooks of the preview card (installed by diff_view_install; tests call them).
void diff_view_adopt_job(PreviewState *preview);
void diff_view_cancel_job(PreviewState *preview);
void diff_view_release(PreviewState *preview);
b32 diff_view_job_running(PreviewState *preview);
f32 diff_view_scroll_max(PreviewState *preview);
