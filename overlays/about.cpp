// About card: opening and closing, its keys, clicks and wheel, and the word wrap
// of its texts.
#include "overlays/about.h"
#include "workspace/chrome.h"

static const f32 about_stiffness = 320, about_damping = 26;

void about_init(AboutState *about) {
  *about = AboutState{};
  about->opacity = Spring{0, 0, 0, about_stiffness, about_damping};
  // Both leading values are equal, so the card starts at rest at its closed size.
  about->scale = Spring{0.92f, 0.92f, 0, about_stiffness, about_damping};
  // sizeof counts the terminating zero, so an empty literal gives 1.
  about->has_source_page = sizeof(VELTO_SOURCE_URL) > 1;
}

// The limit goes to 0 too, so nothing scrolls until the next drawing has measured the new notice.
static void about_reset_notice(AboutState *about) { about->notice_shown = about->notice_target = about->notice_max = 0; }

b32 about_set_update_line(AboutState *about, String8 line, b32 failed) {
  u64 n = min_of(line.size, (u64)sizeof(about->update_line) - 1);
  while (n > 0 && n < line.size && (line.str[n] & 0xC0) == 0x80) n -= 1;   // whole characters only
  // Must come before the copy overwrites the old line. A change of `failed` alone does not count
  // as a change.
  b32 changed = n != about->update_line_len || memcmp(about->update_line, line.str, n) != 0;
  memcpy(about->update_line, line.str, n);
  about->update_line[n] = 0;
  about->update_line_len = (u32)n;
  about->update_failed = failed;
  return changed;
}

// Only the springs' targets are set, so a card reopened during its fade carries on from where it
// is.
static void about_open(AboutState *about) {
  about->open = 1;
  about->update_asked = 0;
  about->page = 0;
  about->selection = 0;
  about_reset_notice(about);
  about->list_shown = about->list_target = about->list_max = 0;
  about->opacity.target = 1;
  about->scale.target = 1;
}

// `open` drops at once and input passes through from then on, while about_visible stays 1 until
// the opacity has run down.
void about_close(AboutState *about) {
  about->open = 0;
  about->opacity.target = 0;
  about->scale.target = 0.92f;
}

void about_toggle(AboutState *about) {
  if (about->open) about_close(about);
  else about_open(about);
}

b32 about_visible(const AboutState *about) { return about->open || about->opacity.position > 0.005f; }

b32 about_is_animating(const AboutState *about) {
  return !spring_is_settled(&about->opacity, 0.002f) || !spring_is_settled(&about->scale, 0.002f);
}

// The right and bottom edges are outside, so touching rectangles do not both match. A rectangle
// that was not recorded is empty and matches no point.
static b32 about_inside(RectF32 r, Vec2F32 p) { return r.x1 > r.x0 && p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

static f32 about_clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Scroll per wheel notch: one component row in the list, three lines of a notice.
static const f32 about_list_notch = 44, about_notice_notch = 39;

// Clicks are tested against the rectangles of the last drawing. While the card is open it consumes
// wheel, press, release, move and text events even when they do nothing, so they do not reach what
// lies under it.
b32 about_handle_event(AboutState *about, const WindowEvent *e, f32 s, u32 *action) {
  *action = AboutAction_None;
  // A closing card is only a picture fading out: input goes to what lies under it.
  if (!about->open) return 0;
  u32 count = 0;
  about_components(&count);
  // Guards the empty list, where count - 1 would wrap to a huge index.
  u32 last = count ? count - 1 : 0;
  AboutHits *h = &about->hits;
  if (e->kind == WindowEventKind_Scroll) {
    if (about->page == 1) {
      f32 notches = e->delta.y / 120.0f;
      if (about_inside(h->list, e->position)) {
        // Only the target moves here; about_draw eases the shown offset towards it and clamps both
        // again. A delta of 120 is one notch, hence one 44-unit row.
        about->list_target = about_clamp(about->list_target + notches * about_list_notch * s, 0, about->list_max);
      } else if (about_inside(h->card, e->position)) {
        about->notice_target = about_clamp(about->notice_target + notches * about_notice_notch * s, 0, about->notice_max);
      }
      return 1;
    }
    return about->open;
  }
  if (e->kind == WindowEventKind_Press) {
    u32 key = e->key;
    if (key == Key_Esc) {
      // Esc goes back one level: from the licences page to the main page, and from there out of
      // the card.
      if (about->page == 1) about->page = 0;
      else {
        about_close(about);
        *action = AboutAction_Closed;
      }
      return 1;
    }
    if (about->page == 1) {
      b32 moved = 0;
      if (key == Key_Up && about->selection > 0) about->selection -= 1, moved = 1;
      if (key == Key_Down && about->selection < last) about->selection += 1, moved = 1;
      if (key == Key_Home) about->selection = 0, moved = 1;
      if (key == Key_End) about->selection = last, moved = 1;
      if (moved) {
        // Another component means another text, so its notice starts at the top.
        about_reset_notice(about);
        return 1;
      }
      if (key == Key_PageUp || key == Key_PageDown) {
        f32 step = (key == Key_PageUp ? -240.0f : 240.0f) * s;
        about->notice_target = about_clamp(about->notice_target + step, 0, about->notice_max);
        return 1;
      }
    }
    if (about->page == 0 && (key == Key_Enter || key == Key_Space)) {
      about->page = 1;
      return 1;
    }
    if (key == Key_LeftMouseButton) {
      Vec2F32 p = e->position;
      // Tested before the controls of either page. A press outside the card also closes it.
      if (about_inside(h->close, p) || about_inside(h->close_button, p) || !about_inside(h->card, p)) {
        about_close(about);
        *action = AboutAction_Closed;
        return 1;
      }
      if (about->page == 0) {
        if (about_inside(h->licences_box, p)) about->page = 1;
        else if (about_inside(h->website, p)) *action = AboutAction_Website;
        else if (about_inside(h->source_page, p)) *action = AboutAction_SourcePage;
        else if (about_inside(h->check_updates, p)) {
          *action = AboutAction_CheckUpdates;
          about->update_asked = 1;
        }
      } else {
        if (about_inside(h->back, p)) about->page = 0;
        else if (about_inside(h->list, p)) {
          // Only rows in view were recorded, the others are empty. The list is tested first
          // because a partly scrolled row reaches beyond it.
          for (u32 i = 0; i < count && i < ABOUT_COMPONENTS_MAX; i += 1) {
            if (!about_inside(h->rows[i], p)) continue;
            about->selection = i;
            about_reset_notice(about);
            break;
          }
        }
      }
      return 1;
    }
    if (key == Key_RightMouseButton) return 1;
    return about->open;
  }
  if (e->kind == WindowEventKind_Release || e->kind == WindowEventKind_MouseMove || e->kind == WindowEventKind_Text) {
    return about->open;
  }
  return 0;
}

//- Word wrap

static u32 about_utf8_length(u8 c) {
  // The lead byte gives the length. A stray continuation byte counts as one, so the wrap still
  // moves forward.
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

static b32 about_blank(u8 c) { return c == ' ' || c == '\t'; }

// Takes one source line, returns it whole if it fits, and otherwise cuts it and leaves the cursor
// at the rest. An empty source line also returns an empty string, but moves the cursor.
String8 about_wrap_next_line(String8 text, u64 *cursor, FontTag font, f32 size, f32 width) {
  u64 at = *cursor;
  if (at >= text.size) return str8_empty();
  u64 end = at;
  while (end < text.size && text.str[end] != '\n') end += 1;
  u64 next = end < text.size ? end + 1 : end;     // past the line break
  u64 stop = end;
  if (stop > at && text.str[stop - 1] == '\r') stop -= 1;
  String8 candidate = str8(text.str + at, stop - at);
  if (candidate.size == 0 || chrome_text_width(font, size, candidate) <= width) {
    *cursor = next;
    return candidate;
  }
  // The longest prefix of whole characters that fits, at least one character.
  u64 fit = 0;
  while (fit < candidate.size) {
    u64 n = about_utf8_length(candidate.str[fit]);
    // A character cut off by the end of the line is taken as the bytes that remain.
    if (fit + n > candidate.size) n = candidate.size - fit;
    // The first character is accepted at any width. Without that, a very narrow column would leave
    // the cursor in place and the callers would loop forever.
    if (fit > 0 && chrome_text_width(font, size, str8(candidate.str, fit + n)) > width) break;
    fit += n;
  }
  u64 line_end = fit;
  // If "one two t" is what fits of "one two three", the blank at index 7 ends the line as "one
  // two". Index 0 is not tried, as it would give an empty line.
  for (u64 i = fit; i > 1; i -= 1) {
    if (about_blank(candidate.str[i - 1])) {
      line_end = i - 1;
      break;
    }
  }
  // The blanks at the break belong to neither line, so the next one starts with its word.
  u64 resume = at + line_end;
  while (resume < at + candidate.size && about_blank(text.str[resume])) resume += 1;
  if (resume >= at + candidate.size) resume = next;   // only blanks were left of this line
  *cursor = resume;
  return str8(candidate.str, line_end);
}

u32 about_count_wrapped_lines(String8 text, FontTag font, f32 size, f32 width) {
  u32 lines = 0;
  u64 cursor = 0;
  // The cursor decides the end, not the returned string, which is empty for blank lines as well.
  while (cursor < text.size) {
    about_wrap_next_line(text, &cursor, font, size, width);
    lines += 1;
  }
  return lines;
}

//- Paragraphs of a notice

// A line at least this long was broken because the file's line was full.
static const u64 about_full_line = 50;

static b32 about_digit(u8 c) { return c >= '0' && c <= '9'; }
static b32 about_letter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A line that starts an item of its own: "* ", "- ", "1. ", "2) ", "(a) ", or "Field: value".
static b32 about_line_stands_alone(String8 line) {
  u64 i = 0;
  while (i < line.size && about_blank(line.str[i])) i += 1;
  String8 t = str8(line.str + i, line.size - i);
  if (t.size >= 2 && (t.str[0] == '*' || t.str[0] == '-') && about_blank(t.str[1])) return 1;
  u64 d = 0;
  while (d < t.size && about_digit(t.str[d])) d += 1;
  if (d > 0 && d + 1 < t.size && (t.str[d] == '.' || t.str[d] == ')') && about_blank(t.str[d + 1])) return 1;
  // One to three letters or digits in brackets, such as "(a)" or "(iii)".
  if (t.size >= 4 && t.str[0] == '(') {
    u64 k = 1;
    while (k < t.size && k <= 3 && (about_letter(t.str[k]) || about_digit(t.str[k]))) k += 1;
    if (k > 1 && k < t.size && t.str[k] == ')') return 1;
  }
  if (t.size && t.str[0] >= 'A' && t.str[0] <= 'Z') {
    for (u64 k = 1; k < t.size && k < 24; k += 1) {
      u8 c = t.str[k];
      // The colon must come within the first 24 characters with a blank after it: "License: MIT"
      // stands alone, "Note:this" does not.
      if (c == ':') return k + 1 < t.size && about_blank(t.str[k + 1]);
      if (!about_letter(c) && c != ' ' && c != '-') break;
    }
  }
  return 0;
}

static String8 about_trim_right(String8 s) {
  while (s.size && (about_blank(s.str[s.size - 1]) || s.str[s.size - 1] == '\r')) s.size -= 1;
  return s;
}

String8 about_flow_notice(Arena *arena, String8 notice) {
  // Each source line adds at most its own length, and each separator stands for one line break of
  // the source, so the text cannot outgrow the notice. The extra byte is the terminating zero.
  u8 *out = push_array_no_zero(arena, u8, notice.size + 1);
  u64 n = 0, at = 0;
  u64 previous = 0;   // the length of the last source line, 0 before the first
  b32 first = 1;
  while (at < notice.size) {
    u64 end = at;
    while (end < notice.size && notice.str[end] != '\n') end += 1;
    String8 line = about_trim_right(str8(notice.str + at, end - at));
    u64 lead = 0;
    while (lead < line.size && about_blank(line.str[lead])) lead += 1;
    // After a 62-byte line, "and so on" is joined; after a 20-byte heading it keeps its break. A
    // blank line sets `previous` to 0, so the paragraph after it starts anew.
    b32 join = !first && previous >= about_full_line && lead < line.size && !about_line_stands_alone(line);
    if (join) out[n++] = ' ';
    else if (!first) out[n++] = '\n';
    // A joined line loses its indent, since the one blank already separates the words; a line that
    // keeps its break keeps its indent.
    u64 skip = join ? lead : 0;
    memcpy(out + n, line.str + skip, line.size - skip);
    n += line.size - skip;
    previous = line.size;
    first = 0;
    at = end + 1;
    if (end < notice.size && at == notice.size) out[n++] = '\n';   // a final line break stays
  }
  out[n] = 0;
  return str8(out, n);
}
