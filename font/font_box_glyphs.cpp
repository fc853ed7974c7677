// Geometry of the procedural cell glyphs. Coordinates of hard-edged rectangles are
// floored so that neighbouring cells meet without gaps or overlaps.
#include "font/font_box_glyphs.h"
#include <math.h>

// Arm weights and dashes of U+2500..U+257F, following the characters' Unicode names.
static const BoxLineSpec box_line_specs[128] = {
  {1, 1, 0, 0, 0, 0},  // 2500 light horizontal
  {2, 2, 0, 0, 0, 0},  // 2501 heavy horizontal
  {0, 0, 1, 1, 0, 0},  // 2502 light vertical
  {0, 0, 2, 2, 0, 0},  // 2503 heavy vertical
  {1, 1, 0, 0, 3, 0},  // 2504 light triple dash horizontal
  {2, 2, 0, 0, 3, 0},  // 2505 heavy triple dash horizontal
  {0, 0, 1, 1, 3, 0},  // 2506 light triple dash vertical
  {0, 0, 2, 2, 3, 0},  // 2507 heavy triple dash vertical
  {1, 1, 0, 0, 4, 0},  // 2508 light quadruple dash horizontal
  {2, 2, 0, 0, 4, 0},  // 2509 heavy quadruple dash horizontal
  {0, 0, 1, 1, 4, 0},  // 250A light quadruple dash vertical
  {0, 0, 2, 2, 4, 0},  // 250B heavy quadruple dash vertical
  {0, 1, 0, 1, 0, 0},  // 250C light down and right
  {0, 2, 0, 1, 0, 0},  // 250D down light and right heavy
  {0, 1, 0, 2, 0, 0},  // 250E down heavy and right light
  {0, 2, 0, 2, 0, 0},  // 250F heavy down and right
  {1, 0, 0, 1, 0, 0},  // 2510 light down and left
  {2, 0, 0, 1, 0, 0},  // 2511 down light and left heavy
  {1, 0, 0, 2, 0, 0},  // 2512 down heavy and left light
  {2, 0, 0, 2, 0, 0},  // 2513 heavy down and left
  {0, 1, 1, 0, 0, 0},  // 2514 light up and right
  {0, 2, 1, 0, 0, 0},  // 2515 up light and right heavy
  {0, 1, 2, 0, 0, 0},  // 2516 up heavy and right light
  {0, 2, 2, 0, 0, 0},  // 2517 heavy up and right
  {1, 0, 1, 0, 0, 0},  // 2518 light up and left
  {2, 0, 1, 0, 0, 0},  // 2519 up light and left heavy
  {1, 0, 2, 0, 0, 0},  // 251A up heavy and left light
  {2, 0, 2, 0, 0, 0},  // 251B heavy up and left
  {0, 1, 1, 1, 0, 0},  // 251C light vertical and right
  {0, 2, 1, 1, 0, 0},  // 251D vertical light and right heavy
  {0, 1, 2, 1, 0, 0},  // 251E up heavy and right down light
  {0, 1, 1, 2, 0, 0},  // 251F down heavy and right up light
  {0, 1, 2, 2, 0, 0},  // 2520 vertical heavy and right light
  {0, 2, 2, 1, 0, 0},  // 2521 down light and right up heavy
  {0, 2, 1, 2, 0, 0},  // 2522 up light and right down heavy
  {0, 2, 2, 2, 0, 0},  // 2523 heavy vertical and right
  {1, 0, 1, 1, 0, 0},  // 2524 light vertical and left
  {2, 0, 1, 1, 0, 0},  // 2525 vertical light and left heavy
  {1, 0, 2, 1, 0, 0},  // 2526 up heavy and left down light
  {1, 0, 1, 2, 0, 0},  // 2527 down heavy and left up light
  {1, 0, 2, 2, 0, 0},  // 2528 vertical heavy and left light
  {2, 0, 2, 1, 0, 0},  // 2529 down light and left up heavy
  {2, 0, 1, 2, 0, 0},  // 252A up light and left down heavy
  {2, 0, 2, 2, 0, 0},  // 252B heavy vertical and left
  {1, 1, 0, 1, 0, 0},  // 252C light down and horizontal
  {2, 1, 0, 1, 0, 0},  // 252D left heavy and right down light
  {1, 2, 0, 1, 0, 0},  // 252E right heavy and left down light
  {2, 2, 0, 1, 0, 0},  // 252F down light and horizontal heavy
  {1, 1, 0, 2, 0, 0},  // 2530 down heavy and horizontal light
  {2, 1, 0, 2, 0, 0},  // 2531 right light and left down heavy
  {1, 2, 0, 2, 0, 0},  // 2532 left light and right down heavy
  {2, 2, 0, 2, 0, 0},  // 2533 heavy down and horizontal
  {1, 1, 1, 0, 0, 0},  // 2534 light up and horizontal
  {2, 1, 1, 0, 0, 0},  // 2535 left heavy and right up light
  {1, 2, 1, 0, 0, 0},  // 2536 right heavy and left up light
  {2, 2, 1, 0, 0, 0},  // 2537 up light and horizontal heavy
  {1, 1, 2, 0, 0, 0},  // 2538 up heavy and horizontal light
  {2, 1, 2, 0, 0, 0},  // 2539 right light and left up heavy
  {1, 2, 2, 0, 0, 0},  // 253A left light and right up heavy
  {2, 2, 2, 0, 0, 0},  // 253B heavy up and horizontal
  {1, 1, 1, 1, 0, 0},  // 253C light vertical and horizontal
  {2, 1, 1, 1, 0, 0},  // 253D left heavy and right vertical light
  {1, 2, 1, 1, 0, 0},  // 253E right heavy and left vertical light
  {2, 2, 1, 1, 0, 0},  // 253F vertical light and horizontal heavy
  {1, 1, 2, 1, 0, 0},  // 2540 up heavy and down horizontal light
  {1, 1, 1, 2, 0, 0},  // 2541 down heavy and up horizontal light
  {1, 1, 2, 2, 0, 0},  // 2542 vertical heavy and horizontal light
  {2, 1, 2, 1, 0, 0},  // 2543 left up heavy and right down light
  {1, 2, 2, 1, 0, 0},  // 2544 right up heavy and left down light
  {2, 1, 1, 2, 0, 0},  // 2545 left down heavy and right up light
  {1, 2, 1, 2, 0, 0},  // 2546 right down heavy and left up light
  {2, 2, 2, 1, 0, 0},  // 2547 down light and up horizontal heavy
  {2, 2, 1, 2, 0, 0},  // 2548 up light and down horizontal heavy
  {2, 1, 2, 2, 0, 0},  // 2549 right light and left vertical heavy
  {1, 2, 2, 2, 0, 0},  // 254A left light and right vertical heavy
  {2, 2, 2, 2, 0, 0},  // 254B heavy vertical and horizontal
  {1, 1, 0, 0, 2, 0},  // 254C light double dash horizontal
  {2, 2, 0, 0, 2, 0},  // 254D heavy double dash horizontal
  {0, 0, 1, 1, 2, 0},  // 254E light double dash vertical
  {0, 0, 2, 2, 2, 0},  // 254F heavy double dash vertical
  {3, 3, 0, 0, 0, 0},  // 2550 double horizontal
  {0, 0, 3, 3, 0, 0},  // 2551 double vertical
  {0, 3, 0, 1, 0, 0},  // 2552 down single and right double
  {0, 1, 0, 3, 0, 0},  // 2553 down double and right single
  {0, 3, 0, 3, 0, 0},  // 2554 double down and right
  {3, 0, 0, 1, 0, 0},  // 2555 down single and left double
  {1, 0, 0, 3, 0, 0},  // 2556 down double and left single
  {3, 0, 0, 3, 0, 0},  // 2557 double down and left
  {0, 3, 1, 0, 0, 0},  // 2558 up single and right double
  {0, 1, 3, 0, 0, 0},  // 2559 up double and right single
  {0, 3, 3, 0, 0, 0},  // 255A double up and right
  {3, 0, 1, 0, 0, 0},  // 255B up single and left double
  {1, 0, 3, 0, 0, 0},  // 255C up double and left single
  {3, 0, 3, 0, 0, 0},  // 255D double up and left
  {0, 3, 1, 1, 0, 0},  // 255E vertical single and right double
  {0, 1, 3, 3, 0, 0},  // 255F vertical double and right single
  {0, 3, 3, 3, 0, 0},  // 2560 double vertical and right
  {3, 0, 1, 1, 0, 0},  // 2561 vertical single and left double
  {1, 0, 3, 3, 0, 0},  // 2562 vertical double and left single
  {3, 0, 3, 3, 0, 0},  // 2563 double vertical and left
  {3, 3, 0, 1, 0, 0},  // 2564 down single and horizontal double
  {1, 1, 0, 3, 0, 0},  // 2565 down double and horizontal single
  {3, 3, 0, 3, 0, 0},  // 2566 double down and horizontal
  {3, 3, 1, 0, 0, 0},  // 2567 up single and horizontal double
  {1, 1, 3, 0, 0, 0},  // 2568 up double and horizontal single
  {3, 3, 3, 0, 0, 0},  // 2569 double up and horizontal
  {3, 3, 1, 1, 0, 0},  // 256A vertical single and horizontal double
  {1, 1, 3, 3, 0, 0},  // 256B vertical double and horizontal single
  {3, 3, 3, 3, 0, 0},  // 256C double vertical and horizontal
  {0, 1, 0, 1, 0, 1},  // 256D light arc down and right
  {1, 0, 0, 1, 0, 1},  // 256E light arc down and left
  {1, 0, 1, 0, 0, 1},  // 256F light arc up and left
  {0, 1, 1, 0, 0, 1},  // 2570 light arc up and right
  {0, 0, 0, 0, 0, 0},  // 2571 light diagonal upper right to lower left
  {0, 0, 0, 0, 0, 0},  // 2572 light diagonal upper left to lower right
  {0, 0, 0, 0, 0, 0},  // 2573 light diagonal cross
  {1, 0, 0, 0, 0, 0},  // 2574 light left
  {0, 0, 1, 0, 0, 0},  // 2575 light up
  {0, 1, 0, 0, 0, 0},  // 2576 light right
  {0, 0, 0, 1, 0, 0},  // 2577 light down
  {2, 0, 0, 0, 0, 0},  // 2578 heavy left
  {0, 0, 2, 0, 0, 0},  // 2579 heavy up
  {0, 2, 0, 0, 0, 0},  // 257A heavy right
  {0, 0, 0, 2, 0, 0},  // 257B heavy down
  {1, 2, 0, 0, 0, 0},  // 257C light left and heavy right
  {0, 0, 1, 2, 0, 0},  // 257D light up and heavy down
  {2, 1, 0, 0, 0, 0},  // 257E heavy left and light right
  {0, 0, 2, 1, 0, 0},  // 257F heavy up and light down
};

BoxLineSpec glyph_box_line_spec(u32 cp) {
  if (cp < 0x2500 || cp > 0x257F) return BoxLineSpec{};
  return box_line_specs[cp - 0x2500];
}

static void paint(GlyphPainter *p, f32 x0, f32 y0, f32 x1, f32 y1, Vec4F32 color) {
  if (x1 <= x0 || y1 <= y0) return;
  p->rect(p->user, Vec4F32{x0, y0, x1, y1}, color);
}

// Hard-edged rectangle with floored corners.
static void paint_floor(GlyphPainter *p, f32 x0, f32 y0, f32 x1, f32 y1, Vec4F32 color) {
  paint(p, floorf(x0), floorf(y0), floorf(x1), floorf(y1), color);
}

static Vec4F32 with_alpha(Vec4F32 c, f32 factor) { return Vec4F32{c.x, c.y, c.z, c.w * factor}; }

void glyph_paint_aa_segment(GlyphPainter *p, Vec2F32 a, Vec2F32 b, f32 thickness, Vec4F32 color) {
  f32 dx = b.x - a.x, dy = b.y - a.y;
  f32 len2 = dx * dx + dy * dy;
  if (len2 < 0.00001f) return;
  f32 radius = thickness / 2 + 0.5f;
  s32 j0 = (s32)floorf(min_of(a.x, b.x) - radius), j1 = (s32)ceilf(max_of(a.x, b.x) + radius);
  s32 i0 = (s32)floorf(min_of(a.y, b.y) - radius), i1 = (s32)ceilf(max_of(a.y, b.y) + radius);
  for (s32 i = i0; i < i1; i += 1) {
    for (s32 j = j0; j < j1; j += 1) {
      f32 px = (f32)j + 0.5f, py = (f32)i + 0.5f;
      f32 t = ((px - a.x) * dx + (py - a.y) * dy) / len2;
      t = clamp_of(0.0f, t, 1.0f);
      f32 ex = a.x + t * dx - px, ey = a.y + t * dy - py;
      f32 coverage = min_of(1.0f, radius - sqrtf(ex * ex + ey * ey));
      if (coverage > 0) paint(p, (f32)j, (f32)i, (f32)j + 1, (f32)i + 1, with_alpha(color, coverage));
    }
  }
}

void glyph_paint_wedge(GlyphPainter *p, f32 x, f32 y, f32 w, f32 h, Vec4F32 color, u32 kind) {
  s32 rows = (s32)ceilf(h);
  for (s32 i = 0; i < rows; i += 1) {
    f32 y0 = y + (f32)i, y1 = min_of(y + h, y + (f32)i + 1);
    f32 m = clamp_of(0.0f, ((f32)i + 0.5f) / h, 1.0f);
    f32 half = h / 2;
    f32 prof = clamp_of(0.0f, ((f32)i < half ? (f32)i + 0.5f : h - ((f32)i + 0.5f)) / half, 1.0f);
    f32 e = 0;
    switch (kind) {
      case 0: e = x + m * w; break;
      case 1: e = x + (1 - m) * w; break;
      case 2: e = x + (1 - m) * w; break;
      case 3: e = x + m * w; break;
      case 4: e = x + prof * w; break;
      default: e = x + (1 - prof) * w; break;
    }
    f32 fe = floorf(e);
    f32 frac = e - fe;
    if (kind == 0 || kind == 2 || kind == 4) {
      if (x < fe) paint(p, x, y0, fe, y1, color);
      if (frac > 0.01f) paint(p, fe, y0, fe + 1, y1, with_alpha(color, frac));
    } else {
      if (1 - frac > 0.01f) paint(p, fe, y0, fe + 1, y1, with_alpha(color, 1 - frac));
      paint(p, fe + 1, y0, x + w, y1, color);
    }
  }
}

static void paint_half_disc(GlyphPainter *p, f32 x, f32 y, f32 w, f32 h, Vec4F32 color, b32 right) {
  s32 rows = (s32)h;
  f32 r = x + w;
  for (s32 i = 0; i < rows; i += 1) {
    f32 u = ((f32)i + 0.5f) * 2 / h - 1;
    f32 v = sqrtf(max_of(0.0f, 1 - u * u)) * w;
    f32 y0 = y + (f32)i, y1 = y0 + 1;
    if (right) {
      f32 f = floorf(x + v);
      if (x < f) paint(p, x, y0, f, y1, color);
      paint(p, f, y0, f + 1, y1, with_alpha(color, x + v - f));
    } else {
      f32 f = floorf(r - v);
      if (f + 1 < r) paint(p, f + 1, y0, r, y1, color);
      paint(p, f, y0, f + 1, y1, with_alpha(color, 1 - (r - v - f)));
    }
  }
}

static void paint_half_circle(GlyphPainter *p, f32 x, f32 y, f32 w, f32 h, Vec4F32 color, b32 right) {
  s32 n = (s32)max_of(16.0f, h);
  f32 thickness = max_of(1.0f, roundf(w / 10));
  f32 r = x + w;
  const f32 pi = 3.14159265358979f;
  Vec2F32 prev = {};
  for (s32 k = 0; k <= n; k += 1) {
    f32 theta = (f32)k * pi / (f32)n;
    Vec2F32 pt = {right ? x + sinf(theta) * w : r - sinf(theta) * w, y + (1 - cosf(theta)) * h / 2};
    if (k > 0) glyph_paint_aa_segment(p, prev, pt, thickness, color);
    prev = pt;
  }
}

b32 glyph_paint_box_lines(GlyphPainter *p, u32 cp, f32 x, f32 y, f32 w, f32 h, Vec4F32 color) {
  if (cp < 0x2500 || cp > 0x257F) return 0;
  f32 r = x + w, b = y + h;
  f32 t = max_of(1.0f, roundf(w / 10));
  f32 gx = floorf(x + (w - t) / 2), gy = floorf(y + (h - t) / 2);
  if (cp >= 0x2571 && cp <= 0x2573) {
    if (cp != 0x2572) glyph_paint_aa_segment(p, Vec2F32{x, b}, Vec2F32{r, y}, t, color);
    if (cp != 0x2571) glyph_paint_aa_segment(p, Vec2F32{x, y}, Vec2F32{r, b}, t, color);
    return 1;
  }
  BoxLineSpec s = box_line_specs[cp - 0x2500];
  if (s.arc) {
    f32 q = max_of(t, min_of(0.45f * w, 0.25f * h));
    f32 sx = s.right ? q : -q, sy = s.down ? q : -q;
    f32 cx = gx + t / 2, cy = gy + t / 2;
    const f32 pi = 3.14159265358979f;
    Vec2F32 prev = {cx, cy + sy};
    for (s32 k = 1; k <= 16; k += 1) {
      f32 a = (f32)k * pi / 32;
      Vec2F32 pt = {cx + sx - cosf(a) * sx, cy + sy - sinf(a) * sy};
      glyph_paint_aa_segment(p, prev, pt, t, color);
      prev = pt;
    }
    if (s.left) paint_floor(p, x, gy, cx + sx, gy + t, color);
    else paint_floor(p, cx + sx, gy, r, gy + t, color);
    if (s.up) paint_floor(p, gx, y, gx + t, cy + sy, color);
    else paint_floor(p, gx, cy + sy, gx + t, b, color);
    return 1;
  }
  if (s.dashes > 0) {
    f32 n = (f32)s.dashes;
    for (u32 j = 0; j < s.dashes; j += 1) {
      if (s.left) {
        paint_floor(p, x + ((f32)j + 0.12f) * w / n, gy, x + ((f32)j + 0.88f) * w / n, gy + s.left * t, color);
      } else {
        paint_floor(p, gx, y + ((f32)j + 0.12f) * h / n, gx + s.up * t, y + ((f32)j + 0.88f) * h / n, color);
      }
    }
    return 1;
  }
  b32 h_double = s.left == 3 || s.right == 3;
  b32 v_double = s.up == 3 || s.down == 3;
  b32 one_h = !(s.left && s.right), one_v = !(s.up && s.down);
  if (h_double && v_double && one_h && one_v) {
    for (s32 i = -1; i <= 1; i += 2) {
      f32 a = gx + (f32)i * t * (s.down ? 1.0f : -1.0f) * (s.right ? 1.0f : -1.0f);
      f32 c = gy + (f32)i * t;
      paint_floor(p, s.left ? x : a, c, s.left ? a + t : r, c + t, color);
      paint_floor(p, a, s.up ? y : c, a + t, s.up ? c + t : b, color);
    }
    return 1;
  }
  u8 weights[4] = {s.left, s.right, s.up, s.down};
  for (u32 arm = 0; arm < 4; arm += 1) {
    u8 k = weights[arm];
    if (k == 0) continue;
    f32 v = k == 2 ? 2 * t : t;
    f32 shift = floorf((v - t) / 2);
    f32 offsets[2] = {0, 0};
    u32 strokes = 1;
    if (k == 3) {
      offsets[0] = -t;
      offsets[1] = t;
      strokes = 2;
    }
    for (u32 st = 0; st < strokes; st += 1) {
      f32 o = offsets[st];
      if (arm >= 2) {
        f32 e = h_double ? t : 0;
        f32 c0 = gx - shift + o;
        if (arm == 2) paint_floor(p, c0, y, c0 + v, gy - shift + v + e, color);
        else paint_floor(p, c0, gy - shift - e, c0 + v, b, color);
      } else {
        f32 e = v_double ? t : 0;
        f32 r0 = gy - shift + o;
        if (arm == 0) paint_floor(p, x, r0, gx - shift + v + e, r0 + v, color);
        else paint_floor(p, gx - shift - e, r0, r, r0 + v, color);
      }
    }
  }
  return 1;
}

b32 glyph_paint_box_char(GlyphPainter *p, u32 cp, f32 x, f32 y, f32 w, f32 h, Vec4F32 color) {
  f32 r = x + w, b = y + h;
  f32 mx = floorf(x + w / 2), my = floorf(y + h / 2), g = y + h / 2;
  if (cp >= 0x2500 && cp <= 0x257F) return glyph_paint_box_lines(p, cp, x, y, w, h, color);
  if (cp >= 0x2580 && cp <= 0x259F) {
    if (cp == 0x2580) paint(p, x, y, r, my, color);
    else if (cp >= 0x2581 && cp <= 0x2587 && cp != 0x2584) paint(p, x, y + (1 - (f32)(cp - 0x2580) / 8) * h, r, b, color);
    else if (cp == 0x2584) paint(p, x, my, r, b, color);
    else if (cp == 0x2588) paint(p, x, y, r, b, color);
    else if (cp >= 0x2589 && cp <= 0x258F && cp != 0x258C) paint(p, x, y, x + (f32)(0x2590 - cp) / 8 * w, b, color);
    else if (cp == 0x258C) paint(p, x, y, mx, b, color);
    else if (cp == 0x2590) paint(p, mx, y, r, b, color);
    else if (cp >= 0x2591 && cp <= 0x2593) paint(p, x, y, r, b, with_alpha(color, 0.25f * (f32)(cp - 0x2590)));
    else if (cp == 0x2594) paint(p, x, y, r, floorf(y + h / 8), color);
    else if (cp == 0x2595) paint(p, floorf(x + 7 * w / 8), y, r, b, color);
    else {
      static const u8 masks[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
      u8 mask = masks[cp - 0x2596];
      if (mask & 1) paint(p, x, y, mx, my, color);
      if (mask & 2) paint(p, mx, y, r, my, color);
      if (mask & 4) paint(p, x, my, mx, b, color);
      if (mask & 8) paint(p, mx, my, r, b, color);
    }
    return 1;
  }
  switch (cp) {
    case 0xE0B0: glyph_paint_wedge(p, x, y, w, h, color, 4); return 1;
    case 0xE0B1:
      glyph_paint_aa_segment(p, Vec2F32{x, y}, Vec2F32{r, g}, 1, color);
      glyph_paint_aa_segment(p, Vec2F32{r, g}, Vec2F32{x, b}, 1, color);
      return 1;
    case 0xE0B2: glyph_paint_wedge(p, x, y, w, h, color, 5); return 1;
    case 0xE0B3:
      glyph_paint_aa_segment(p, Vec2F32{r, y}, Vec2F32{x, g}, 1, color);
      glyph_paint_aa_segment(p, Vec2F32{x, g}, Vec2F32{r, b}, 1, color);
      return 1;
    case 0xE0B4: paint_half_disc(p, x, y, w, h, color, 1); return 1;
    case 0xE0B5: paint_half_circle(p, x, y, w, h, color, 1); return 1;
    case 0xE0B6: paint_half_disc(p, x, y, w, h, color, 0); return 1;
    case 0xE0B7: paint_half_circle(p, x, y, w, h, color, 0); return 1;
    case 0xE0B8: glyph_paint_wedge(p, x, y, w, h, color, 0); return 1;
    case 0xE0B9:
    case 0xE0BF: glyph_paint_aa_segment(p, Vec2F32{x, y}, Vec2F32{r, b}, 1, color); return 1;
    case 0xE0BA: glyph_paint_wedge(p, x, y, w, h, color, 1); return 1;
    case 0xE0BB:
    case 0xE0BD: glyph_paint_aa_segment(p, Vec2F32{x, b}, Vec2F32{r, y}, 1, color); return 1;
    case 0xE0BC: glyph_paint_wedge(p, x, y, w, h, color, 2); return 1;
    case 0xE0BE: glyph_paint_wedge(p, x, y, w, h, color, 3); return 1;
    default: return 0;
  }
}
