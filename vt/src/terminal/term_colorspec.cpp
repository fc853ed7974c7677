// term_colorspec.cpp: X11 colour specifications, every form XParseColor reads: #rgb ..
// #rrrrggggbbbb, rgb:r/g/b, rgbi:r/g/b, the device-independent forms of X's colour management
// (CIEXYZ:, CIEuvY:, CIExyY:, CIELab:, CIELuv:, TekHVC:) and the names of X's colour database. The
// CIE and TekHVC forms go through CIE XYZ with the D65 white point, then to sRGB's linear
// intensities, which map onto the 0..255 channels linearly, as rgbi: intensities do (X's default
// device profile is linear).
#include "terminal/term_ops.h"

#include <math.h>

static int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool ascii_ieq(const uint8_t *a, size_t alen, const char *b) {
  size_t blen = strlen(b);
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; i++) {
    uint8_t x = a[i], y = (uint8_t)b[i];
    if (x >= 'A' && x <= 'Z') x = (uint8_t)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (uint8_t)(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ---- hexadecimal forms ---------------------------------------------------------------------------

// rgb:R/G/B, each of 1..4 hex digits, scaled from its own width: h/15, hh/255, hhh/4095, hhhh/65535.
static bool parse_rgb(const uint8_t *s, size_t n, Rgb *out) {
  uint8_t v[3];
  size_t i = 0;
  for (int k = 0; k < 3; k++) {
    uint32_t x = 0, digits = 0;
    for (; i < n && s[i] != '/'; i++) {
      int h = hex_digit(s[i]);
      if (h < 0 || digits == 4) return false;
      x = x * 16 + (uint32_t)h;
      digits++;
    }
    if (!digits) return false;
    uint32_t maxv = (1u << (4 * digits)) - 1;
    v[k] = (uint8_t)((x * 255 + maxv / 2) / maxv);
    if (k < 2) {
      if (i >= n) return false;
      i++;  // the '/'
    }
  }
  if (i != n) return false;
  *out = Rgb{v[0], v[1], v[2]};
  return true;
}

// #RGB, #RRGGBB, #RRRGGGBBB, #RRRRGGGGBBBB: the digits are the high bits of each channel.
static bool parse_hash(const uint8_t *s, size_t n, Rgb *out) {
  size_t d = n - 1;
  if (d % 3 != 0 || d < 3 || d > 12) return false;
  size_t per = d / 3;
  uint8_t v[3];
  for (int k = 0; k < 3; k++) {
    uint32_t x = 0;
    for (size_t j = 0; j < per; j++) {
      int h = hex_digit(s[1 + k * per + j]);
      if (h < 0) return false;
      x = x * 16 + (uint32_t)h;
    }
    v[k] = (uint8_t)(per == 1 ? x << 4 : x >> (4 * (per - 2)));
  }
  *out = Rgb{v[0], v[1], v[2]};
  return true;
}

// ---- floating-point forms ------------------------------------------------------------------------

enum { REAL_TEXT_MAX = 64 };  // longest number read; longer fields are refused

// A decimal number as C's strtod reads one in the C locale, without the hexadecimal, infinity and
// NaN spellings: [+-] digits [. digits] [e [+-] digits]. The whole field must be the number.
static bool parse_real(const uint8_t *s, size_t n, double *out) {
  if (n == 0 || n > REAL_TEXT_MAX) return false;
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  double v = 0;
  int scale = 0;  // power of ten to apply to v
  bool digits = false;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
    v = v * 10 + (s[i] - '0');
    digits = true;
  }
  if (i < n && s[i] == '.') {
    for (i++; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
      v = v * 10 + (s[i] - '0');
      scale--;
      digits = true;
    }
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    int e = 0;
    bool edigits = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
      if (e < 1000) e = e * 10 + (s[i] - '0');
      edigits = true;
    }
    if (!edigits) return false;
    scale += eneg ? -e : e;
  }
  if (i != n) return false;
  if (scale && v != 0) v *= pow(10.0, scale);  // 0e999 is 0, not 0 times infinity
  if (!isfinite(v)) return false;
  *out = neg ? -v : v;
  return true;
}

// Three numbers separated by '/'.
static bool parse_reals3(const uint8_t *s, size_t n, double v[3]) {
  size_t i = 0;
  for (int k = 0; k < 3; k++) {
    size_t j = i;
    while (j < n && s[j] != '/') j++;
    if (!parse_real(s + i, j - i, &v[k])) return false;
    if (k < 2 && j >= n) return false;
    if (k == 2 && j != n) return false;
    i = j + 1;
  }
  return true;
}

static uint8_t channel_from_intensity(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 1) return 255;
  return (uint8_t)(v * 255 + 0.5);
}

// The D65 white point: CIE XYZ with Y = 1, and its u'v' chromaticity.
static const double k_white_x = 0.95047, k_white_z = 1.08883;
static double white_u() { return 4 * k_white_x / (k_white_x + 15 + 3 * k_white_z); }
static double white_v() { return 9 / (k_white_x + 15 + 3 * k_white_z); }

// CIE XYZ to the linear intensities of sRGB's primaries (IEC 61966-2-1, D65); colours outside
// sRGB's gamut are clipped channel by channel.
static Rgb rgb_from_xyz(double x, double y, double z) {
  double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  return Rgb{channel_from_intensity(r), channel_from_intensity(g), channel_from_intensity(b)};
}

// CIE lightness L* (0..100) to luminance Y (0..1).
static double y_from_lightness(double l) {
  const double kappa = 24389.0 / 27;  // 903.3
  if (l > 8) {
    double f = (l + 16) / 116;
    return f * f * f;
  }
  return l / kappa;
}

// The u'v' chromaticity with luminance Y to XYZ; v' = 0 has no colour, only black.
static Rgb rgb_from_uvy(double u, double v, double y) {
  if (v <= 0) return rgb_from_xyz(0, 0, 0);
  return rgb_from_xyz(9 * u * y / (4 * v), y, (12 - 3 * u - 20 * v) * y / (4 * v));
}

static bool from_rgbi(const double c[3], Rgb *out) {
  for (int k = 0; k < 3; k++)
    if (c[k] < 0 || c[k] > 1) return false;
  *out = Rgb{channel_from_intensity(c[0]), channel_from_intensity(c[1]), channel_from_intensity(c[2])};
  return true;
}

static bool from_ciexyz(const double c[3], Rgb *out) {
  if (c[0] < 0 || c[1] < 0 || c[1] > 1 || c[2] < 0) return false;
  *out = rgb_from_xyz(c[0], c[1], c[2]);
  return true;
}

static bool from_cieuvy(const double c[3], Rgb *out) {
  if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[2] > 1) return false;
  *out = rgb_from_uvy(c[0], c[1], c[2]);
  return true;
}

// xyY: X = xY/y, Z = (1 - x - y)Y/y; y = 0 has no colour, only black.
static bool from_ciexyy(const double c[3], Rgb *out) {
  double x = c[0], y = c[1], lum = c[2];
  if (x < 0 || y < 0 || lum < 0 || lum > 1) return false;
  *out = y > 0 ? rgb_from_xyz(x * lum / y, lum, (1 - x - y) * lum / y) : rgb_from_xyz(0, 0, 0);
  return true;
}

// CIE 1976 L*a*b* relative to D65.
static bool from_cielab(const double c[3], Rgb *out) {
  double l = c[0];
  if (l < 0 || l > 100) return false;
  const double delta = 6.0 / 29;
  auto f_inv = [delta](double t) { return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29); };
  double fy = (l + 16) / 116;
  double x = k_white_x * f_inv(fy + c[1] / 500);
  double z = k_white_z * f_inv(fy - c[2] / 200);
  *out = rgb_from_xyz(x, y_from_lightness(l), z);
  return true;
}

// CIE 1976 L*u*v* relative to D65: u' = u*/13L* + u'n, v' = v*/13L* + v'n.
static bool from_cieluv(const double c[3], Rgb *out) {
  double l = c[0];
  if (l < 0 || l > 100) return false;
  if (l == 0) {
    *out = Rgb{0, 0, 0};
    return true;
  }
  *out = rgb_from_uvy(c[1] / (13 * l) + white_u(), c[2] / (13 * l) + white_v(), y_from_lightness(l));
  return true;
}

// Tektronix HVC: V is CIE lightness; C is the distance of u'v' from the white point scaled by
// 7.50725 V; H is the angle of u'v' about the white point in degrees, 0 at the hue of the best red
// (u' 0.7127, v' 0.4931).
static bool from_tekhvc(const double c[3], Rgb *out) {
  double h = c[0], v = c[1], chroma = c[2];
  if (h < 0 || h > 360 || v < 0 || v > 100 || chroma < 0 || chroma > 100) return false;
  if (v == 0) {
    *out = Rgb{0, 0, 0};
    return true;
  }
  const double pi = 3.14159265358979323846;
  double offset = atan2(0.4931 - white_v(), 0.7127 - white_u());
  double angle = h * pi / 180 + offset;
  double d = chroma / (7.50725 * v);
  *out = rgb_from_uvy(white_u() + d * cos(angle), white_v() + d * sin(angle), y_from_lightness(v));
  return true;
}

// The prefixed forms of three numbers, matched without regard to case as X matches them.
struct RealForm {
  const char *prefix;
  bool (*convert)(const double c[3], Rgb *out);  // false for values outside the form's range
};
static const RealForm k_real_forms[] = {
    {"rgbi:", from_rgbi},     {"CIEXYZ:", from_ciexyz}, {"CIEuvY:", from_cieuvy},
    {"CIExyY:", from_ciexyy}, {"CIELab:", from_cielab}, {"CIELuv:", from_cieluv},
    {"TekHVC:", from_tekhvc},
};

// ---- names ---------------------------------------------------------------------------------------

// The names of X's colour database, matched without regard to case ("Navy", "dark slate gray").
struct ColorName {
  const char *name;  // lower case
  Rgb c;
};
static const ColorName k_color_names[] = {
#include "terminal/x11_color_names.inc"
};

static bool parse_name(const uint8_t *s, size_t n, Rgb *out) {
  char key[32];
  if (n >= sizeof(key)) return false;  // longer than any name
  for (size_t i = 0; i < n; i++) {
    if (s[i] == 0) return false;
    key[i] = (char)(s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i]);
  }
  key[n] = 0;
  size_t lo = 0, hi = sizeof(k_color_names) / sizeof(k_color_names[0]);
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int d = strcmp(k_color_names[mid].name, key);
    if (d == 0) {
      *out = k_color_names[mid].c;
      return true;
    }
    if (d < 0) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

bool color_parse_x11(const uint8_t *s, size_t n, Rgb *out) {
  if (!s || n == 0 || n > COLOR_SPEC_MAX) return false;
  if (s[0] == '#') return parse_hash(s, n, out);
  size_t colon = 0;
  while (colon < n && s[colon] != ':') colon++;
  if (colon == n) return parse_name(s, n, out);
  size_t plen = colon + 1;
  if (ascii_ieq(s, plen, "rgb:")) return parse_rgb(s + plen, n - plen, out);
  for (const RealForm &f : k_real_forms) {
    if (!ascii_ieq(s, plen, f.prefix)) continue;
    double c[3];
    return parse_reals3(s + plen, n - plen, c) && f.convert(c, out);
  }
  return false;
}
