// The formatting engine: C printf conversions plus %S (String8 pointer), written
// in chunks of at most 512 bytes handed to a callback, and its three front ends.
#include "base_format.h"
#include "base_string.h"

//- Output: the current chunk and the callback that takes full chunks.

struct FmtOut {
  // Null selects the plain sprintf mode: all output goes into one buffer with no size check, and
  // chunk never moves.
  FmtCallback *callback;
  void *user;
  char *chunk;        // start of the current chunk
  char *at;           // next byte to write
  s64 handed;         // bytes already passed to the callback
  // Set once the callback returns null. The writers test it before they touch at, which is null
  // from then on.
  b32 stopped;
};

// Passes the filled part of the chunk to the callback and goes on in the buffer it returns, which
// must have room for FMT_CHUNK_SIZE bytes. An empty chunk makes no call, so empty output never
// reaches the callback. A null return ends the output, but the chunk just passed still counts in
// handed.
static void fmt_hand_over(FmtOut *o) {
  int length = (int)(o->at - o->chunk);
  if (length <= 0) return;
  char *next = o->callback(o->chunk, o->user, length);
  o->handed += length;
  if (!next) {
    o->stopped = 1;
    o->chunk = o->at = 0;
    return;
  }
  o->chunk = o->at = next;
}

static void fmt_put(FmtOut *o, const char *src, u64 n) {
  while (n && !o->stopped) {
    if (!o->callback) {
      memcpy(o->at, src, n);
      o->at += n;
      return;
    }
    u64 room = FMT_CHUNK_SIZE - (u64)(o->at - o->chunk);
    // A full chunk is handed over only when more bytes are waiting, so the last chunk, full or
    // not, is left for the end of fmt_sprintf_cb.
    if (room == 0) {
      fmt_hand_over(o);
      continue;
    }
    u64 take = min_of(room, n);
    memcpy(o->at, src, take);
    o->at += take;
    src += take;
    n -= take;
  }
}

// Splits a run of one byte over chunks as fmt_put does, so wide padding needs no buffer of its
// own. A count of zero or less writes nothing.
static void fmt_fill(FmtOut *o, char c, s64 n) {
  while (n > 0 && !o->stopped) {
    if (!o->callback) {
      memset(o->at, c, (size_t)n);
      o->at += n;
      return;
    }
    u64 room = FMT_CHUNK_SIZE - (u64)(o->at - o->chunk);
    if (room == 0) {
      fmt_hand_over(o);
      continue;
    }
    u64 take = min_of(room, (u64)n);
    memset(o->at, c, take);
    o->at += take;
    n -= (s64)take;
  }
}

static inline void fmt_char(FmtOut *o, char c) { fmt_put(o, &c, 1); }

//- Conversion directive

enum : u32 {
  FmtFlag_Left = 1,
  FmtFlag_Plus = 2,
  FmtFlag_Space = 4,
  FmtFlag_Alt = 8,
  FmtFlag_Zero = 16,
  FmtFlag_Upper = 32,
};

// One parsed directive. fmt_sprintf_cb fills it, and some conversions adjust its flags or
// precision before the field is written.
struct FmtSpec {
  u32 flags;
  s64 width;
  s64 precision;      // -1 when not given
};

// Writes [pad][sign+prefix][zeros][body][pad] given the body's length; the body
// itself is written by the caller between fmt_begin_field and fmt_end_field.
static void fmt_begin_field(FmtOut *o, FmtSpec *spec, const char *lead, u64 lead_len, s64 zeros, s64 body_len,
                            b32 zero_pad_allowed) {
  // Spaces go before the sign and zeros after it: -42 in width 5 gives "  -42", or "-0042" with
  // the zero flag. The left flag overrides the zero flag. A field longer than the width is written
  // whole.
  s64 total = (s64)lead_len + zeros + body_len;
  s64 pad = spec->width > total ? spec->width - total : 0;
  if (!(spec->flags & FmtFlag_Left) && !((spec->flags & FmtFlag_Zero) && zero_pad_allowed)) fmt_fill(o, ' ', pad);
  fmt_put(o, lead, lead_len);
  if (!(spec->flags & FmtFlag_Left) && (spec->flags & FmtFlag_Zero) && zero_pad_allowed) fmt_fill(o, '0', pad);
  fmt_fill(o, '0', zeros);
}

// Needs the same lengths that fmt_begin_field got, as the padding is worked out again from them.
// Only a left-aligned field still has padding to write here.
static void fmt_end_field(FmtOut *o, FmtSpec *spec, u64 lead_len, s64 zeros, s64 body_len) {
  s64 total = (s64)lead_len + zeros + body_len;
  if ((spec->flags & FmtFlag_Left) && spec->width > total) fmt_fill(o, ' ', spec->width - total);
}

// Writes at most one character into lead and returns how many. A plus flag wins over a space flag.
static u64 fmt_sign(char *lead, b32 negative, u32 flags) {
  if (negative) { lead[0] = '-'; return 1; }
  if (flags & FmtFlag_Plus) { lead[0] = '+'; return 1; }
  if (flags & FmtFlag_Space) { lead[0] = ' '; return 1; }
  return 0;
}

//- Integers

static void fmt_integer(FmtOut *o, FmtSpec *spec, u64 value, b32 negative, u32 base, char conv) {
  const char *digits_set = (spec->flags & FmtFlag_Upper) ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[72];
  u64 n = 0;
  // Zero with an explicit precision of 0 prints no digits, as in C.
  if (!(value == 0 && spec->precision == 0)) {
    u64 v = value;
    do {
      // Digits come out lowest first, so they are stored from the end of the buffer backwards and
      // the finished number starts at sizeof(digits) - n. The longest case, a 64-bit value in
      // octal, takes 22 digits.
      digits[sizeof(digits) - 1 - n] = digits_set[v % base];
      v /= base;
      n += 1;
    } while (v);
  }
  char lead[4];
  u64 lead_len = fmt_sign(lead, negative, spec->flags);
  // Precision is a minimum digit count: 7 with precision 3 gets two zeros and prints as 007.
  s64 zeros = spec->precision > (s64)n ? spec->precision - (s64)n : 0;
  if (spec->flags & FmtFlag_Alt) {
    // The octal # form needs one leading zero and adds it only if none is there: 8 prints as 010,
    // while 0 stays a single 0.
    if (conv == 'o' && zeros == 0 && (n == 0 || digits[sizeof(digits) - n] != '0')) zeros = 1;
    // The 0x goes into lead so that zero padding falls after it: 255 with %#06x prints as 0x00ff.
    // Zero itself gets no prefix.
    if ((conv == 'x' || conv == 'X') && value != 0) {
      lead[lead_len++] = '0';
      lead[lead_len++] = conv;
    }
  }
  // An explicit precision turns the zero flag off, so 7 with %05.3d is padded with spaces to "
  // 007".
  b32 zero_pad = spec->precision < 0;
  fmt_begin_field(o, spec, lead, lead_len, zeros, (s64)n, zero_pad);
  fmt_put(o, digits + sizeof(digits) - n, n);
  fmt_end_field(o, spec, lead_len, zeros, (s64)n);
}

//- Floating point
//
// A finite value is turned into its exact decimal digits (a big integer in base
// 10^9), of which the first 19 significant ones are kept as the value's 64-bit
// decimal integer; further requested digits print as 0. Rounding to the
// requested precision works on these digits, an exact half away from zero.

enum : u32 { FMT_FLOAT_DIGITS = 19, FMT_BIG_LIMBS = 128 };

struct FmtDecimal {
  char digits[FMT_FLOAT_DIGITS + 1];
  s32 count;       // significant digits, trailing zeros removed; 0 for zero
  s32 exponent;    // value = 0.d1 d2 ... dn x 10^exponent
};

// Multiplies a number held in base 10^9, lowest limb first, in place. A limb is below 10^9 and
// factor below 2^32, so product plus carry fits in 64 bits. What is carried out of the top limb is
// appended, which can take more than one limb.
static void fmt_big_mul(u32 *limbs, u32 *count, u32 factor) {
  u64 carry = 0;
  for (u32 i = 0; i < *count; i += 1) {
    u64 product = (u64)limbs[i] * factor + carry;
    limbs[i] = (u32)(product % 1000000000u);
    carry = product / 1000000000u;
  }
  while (carry) {
    limbs[(*count)++] = (u32)(carry % 1000000000u);
    carry /= 1000000000u;
  }
}

// Expects a finite value, since fmt_float deals with infinity and NaN first, and ignores the sign
// bit. 0.5 shows the steps: the mantissa reduces to 1 with e2 = -1, one multiplication by 5 gives
// 5, shift10 becomes -1, and the result is the digit 5 with exponent 0.
static FmtDecimal fmt_decimal_from_f64(f64 value) {
  FmtDecimal d = {};
  u64 bits;
  memcpy(&bits, &value, 8);
  u64 mantissa = bits & ((1ull << 52) - 1);
  s32 biased = (s32)((bits >> 52) & 0x7FF);
  s32 e2;
  if (biased == 0) {
    // Subnormal numbers have no implicit top bit and share one fixed exponent.
    e2 = -1074;
  } else {
    mantissa |= 1ull << 52;
    e2 = biased - 1075;
  }
  // Zero has to leave here, because the loop below would never find a set bit.
  if (mantissa == 0) return d;
  // Each factor of two removed brings e2 closer to zero or makes the mantissa smaller, which keeps
  // the big number short.
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    e2 += 1;
  }
  u32 limbs[FMT_BIG_LIMBS];
  u32 count = 0;
  limbs[count++] = (u32)(mantissa % 1000000000u);
  if (mantissa / 1000000000u) {
    u64 rest = mantissa / 1000000000u;
    limbs[count++] = (u32)(rest % 1000000000u);
    if (rest / 1000000000u) limbs[count++] = (u32)(rest / 1000000000u);
  }
  s32 shift10 = 0;   // value = big x 10^shift10
  if (e2 > 0) {
    // Up to 29 doublings go into one multiplication, as 2^29 fits a 32-bit factor.
    for (s32 left = e2; left > 0; left -= 29) fmt_big_mul(limbs, &count, 1u << min_of(left, 29));
  } else if (e2 < 0) {
    // m x 2^-k = m x 5^k x 10^-k
    for (s32 left = -e2; left > 0; left -= 13) {
      u32 factor = 1;
      // 5^13 is 1220703125, the largest power of five that fits in 32 bits, so thirteen fives are
      // applied at a time.
      for (s32 i = 0; i < min_of(left, 13); i += 1) factor *= 5;
      fmt_big_mul(limbs, &count, factor);
    }
    shift10 = e2;
  }
  // Digits of the top limb, then nine per lower limb.
  char top[10];
  s32 top_len = 0;
  // The top limb is written without leading zeros, so total_digits counts exactly the digits of
  // the big number.
  for (u32 v = limbs[count - 1]; v; v /= 10) top[top_len++] = (char)('0' + v % 10);
  s32 total_digits = top_len + 9 * (s32)(count - 1);
  s32 n = 0;
  for (s32 i = top_len - 1; i >= 0 && n < (s32)FMT_FLOAT_DIGITS; i -= 1) d.digits[n++] = top[i];
  for (s32 limb = (s32)count - 2; limb >= 0 && n < (s32)FMT_FLOAT_DIGITS; limb -= 1) {
    char nine[9];
    u32 v = limbs[limb];
    // Lower limbs keep their leading zeros: a limb of 5 below the top one stands for 000000005.
    for (s32 i = 8; i >= 0; i -= 1) { nine[i] = (char)('0' + v % 10); v /= 10; }
    for (s32 i = 0; i < 9 && n < (s32)FMT_FLOAT_DIGITS; i += 1) d.digits[n++] = nine[i];
  }
  while (n > 0 && d.digits[n - 1] == '0') n -= 1;
  d.count = n;
  // Counts all digits of the big number, also those past the kept 19, so cutting the digits
  // doesn't change the magnitude.
  d.exponent = total_digits + shift10;
  return d;
}

// Keeps `keep` significant digits, an exact half (or more) rounding away from zero.
static void fmt_decimal_round(FmtDecimal *d, s32 keep) {
  if (d->count == 0 || keep >= d->count) return;
  // The last place asked for lies above the first digit's neighbour, so nothing can round up:
  // 0.001 to one decimal has keep = -1 and becomes zero.
  if (keep < 0) {
    d->count = 0;
    return;
  }
  // With keep 0 the first digit alone decides: 0.5 to no decimals has exponent 0 and becomes the
  // digit 1 with exponent 1, which prints as 1.
  b32 up = d->digits[keep] >= '5';
  d->count = keep;
  if (up) {
    s32 i = keep - 1;
    while (i >= 0 && d->digits[i] == '9') {
      d->digits[i] = '0';
      i -= 1;
    }
    // The carry ran through all kept digits: 9.99 to one decimal keeps 99, which turns into the
    // digit 1 with exponent 2, printed as 10.0.
    if (i < 0) {
      d->digits[0] = '1';
      d->count = 1;
      d->exponent += 1;
    } else {
      d->digits[i] += 1;
    }
  }
  while (d->count > 0 && d->digits[d->count - 1] == '0') d->count -= 1;
}

static inline char fmt_decimal_digit(FmtDecimal *d, s64 index) {
  return (index >= 0 && index < d->count) ? d->digits[index] : '0';
}

static void fmt_put_digits(FmtOut *o, FmtDecimal *d, s64 first, s64 count) {
  // Runs of zeros (beyond the significant digits) are filled in one go.
  while (count > 0 && !o->stopped) {
    // Positions before the first digit and after the last one are zeros. For 0.05 with three
    // decimals first is -1, so one zero, the stored 5 and one more zero are written, giving 050.
    if (first >= d->count || first < 0) {
      s64 zeros = first < 0 ? min_of(count, -first) : count;
      fmt_fill(o, '0', zeros);
      first += zeros;
      count -= zeros;
      continue;
    }
    s64 take = min_of(count, (s64)d->count - first);
    fmt_put(o, d->digits + first, (u64)take);
    first += take;
    count -= take;
  }
}

// Fixed notation with `precision` fraction digits (fewer when `strip` asks to
// drop trailing zeros, as %g does).
static void fmt_fixed(FmtOut *o, FmtSpec *spec, FmtDecimal *d, const char *lead, u64 lead_len, s64 precision,
                      b32 strip) {
  // A value below 1 still shows one integer digit, the 0 written further down.
  s64 int_len = d->exponent > 0 ? d->exponent : 1;
  s64 frac_len = precision;
  if (strip) {
    // Digits right of the point: 12.5 has 3 - 2 = 1. For 100, held as one digit with exponent 3,
    // the result is -2 and is clamped to no fraction.
    s64 significant_frac = (s64)d->count - d->exponent;
    frac_len = clamp_of((s64)0, significant_frac, precision);
  }
  // The # flag keeps the point even when no fraction digits follow.
  b32 point = frac_len > 0 || (spec->flags & FmtFlag_Alt);
  s64 body = int_len + (point ? 1 : 0) + frac_len;
  fmt_begin_field(o, spec, lead, lead_len, 0, body, 1);
  if (d->exponent > 0) fmt_put_digits(o, d, 0, d->exponent);
  else fmt_char(o, '0');
  if (point) fmt_char(o, '.');
  fmt_put_digits(o, d, d->exponent, frac_len);
  fmt_end_field(o, spec, lead_len, 0, body);
}

static void fmt_scientific(FmtOut *o, FmtSpec *spec, FmtDecimal *d, const char *lead, u64 lead_len, s64 precision,
                           b32 strip) {
  // The stored form is 0.d1d2..., the printed one d1.d2..., so the exponent drops by one. Zero
  // prints with exponent 0.
  s32 exp10 = d->count ? d->exponent - 1 : 0;
  s64 frac_len = precision;
  if (strip) frac_len = clamp_of((s64)0, (s64)d->count - 1, precision);
  b32 point = frac_len > 0 || (spec->flags & FmtFlag_Alt);
  char exp_text[8];
  u32 exp_len = 0;
  u32 abs_exp = (u32)(exp10 < 0 ? -exp10 : exp10);
  char tmp[6];
  u32 tmp_len = 0;
  do { tmp[tmp_len++] = (char)('0' + abs_exp % 10); abs_exp /= 10; } while (abs_exp);
  // The exponent has at least two digits, as in C: 5 becomes e+05.
  if (tmp_len < 2) tmp[tmp_len++] = '0';
  exp_text[exp_len++] = (spec->flags & FmtFlag_Upper) ? 'E' : 'e';
  exp_text[exp_len++] = exp10 < 0 ? '-' : '+';
  while (tmp_len) exp_text[exp_len++] = tmp[--tmp_len];
  s64 body = 1 + (point ? 1 : 0) + frac_len + exp_len;
  fmt_begin_field(o, spec, lead, lead_len, 0, body, 1);
  // The helper returns '0' when no digits are stored, which is how zero gets its leading digit.
  fmt_char(o, fmt_decimal_digit(d, 0));
  if (point) fmt_char(o, '.');
  fmt_put_digits(o, d, 1, frac_len);
  fmt_put(o, exp_text, exp_len);
  fmt_end_field(o, spec, lead_len, 0, body);
}

static void fmt_hex_float(FmtOut *o, FmtSpec *spec, f64 value, const char *lead_sign, u64 sign_len) {
  u64 bits;
  memcpy(&bits, &value, 8);
  u64 mantissa = bits & ((1ull << 52) - 1);
  s32 biased = (s32)((bits >> 52) & 0x7FF);
  u32 lead_digit = biased ? 1 : 0;
  // A subnormal prints with leading digit 0 and exponent -1022; zero prints with exponent 0.
  s32 exp2 = biased ? biased - 1023 : (mantissa ? -1022 : 0);
  s64 digits = 13;
  if (spec->precision >= 0 && spec->precision < 13) {
    u32 drop = (u32)(13 - spec->precision) * 4;
    // Adds half of the last kept place, then clears the bits below it, so an exact half grows in
    // magnitude. The carry may reach the leading digit, which is why that digit is part of full:
    // 1.5 with precision 0 prints as 0x2p+0.
    u64 half = 1ull << (drop - 1);
    u64 full = ((u64)lead_digit << 52) | mantissa;
    full = (full + half) >> drop << drop;
    lead_digit = (u32)(full >> 52);
    mantissa = full & ((1ull << 52) - 1);
    digits = spec->precision;
  } else if (spec->precision < 0) {
    while (digits > 0 && ((mantissa >> ((13 - digits) * 4)) & 0xF) == 0) digits -= 1;
  }
  b32 upper = spec->flags & FmtFlag_Upper;
  const char *hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char lead[8];
  u64 lead_len = 0;
  for (u64 i = 0; i < sign_len; i += 1) lead[lead_len++] = lead_sign[i];
  lead[lead_len++] = '0';
  lead[lead_len++] = upper ? 'X' : 'x';
  char body[40];
  u32 n = 0;
  body[n++] = hex[lead_digit];
  // The mantissa has 13 hex digits; a higher precision is met with zeros written after the body
  // rather than stored in it.
  s64 extra_zeros = spec->precision > 13 ? spec->precision - 13 : 0;
  if (digits > 0 || extra_zeros > 0 || (spec->flags & FmtFlag_Alt)) body[n++] = '.';
  for (s64 i = 0; i < digits; i += 1) body[n++] = hex[(mantissa >> ((12 - i) * 4)) & 0xF];
  char exp_text[10];
  u32 exp_len = 0;
  exp_text[exp_len++] = upper ? 'P' : 'p';
  exp_text[exp_len++] = exp2 < 0 ? '-' : '+';
  u32 abs_exp = (u32)(exp2 < 0 ? -exp2 : exp2);
  char tmp[6];
  u32 tmp_len = 0;
  do { tmp[tmp_len++] = (char)('0' + abs_exp % 10); abs_exp /= 10; } while (abs_exp);
  while (tmp_len) exp_text[exp_len++] = tmp[--tmp_len];
  s64 body_len = n + extra_zeros + exp_len;
  fmt_begin_field(o, spec, lead, lead_len, 0, body_len, 1);
  fmt_put(o, body, n);
  fmt_fill(o, '0', extra_zeros);
  fmt_put(o, exp_text, exp_len);
  fmt_end_field(o, spec, lead_len, 0, body_len);
}

static void fmt_float(FmtOut *o, FmtSpec *spec, f64 value, char conv) {
  u64 bits;
  memcpy(&bits, &value, 8);
  // Read from the sign bit instead of by comparison, so negative zero keeps its minus.
  b32 negative = (bits >> 63) != 0;
  char lead[4];
  u64 lead_len = fmt_sign(lead, negative, spec->flags);
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    b32 nan = (bits & ((1ull << 52) - 1)) != 0;
    const char *text = nan ? "NaN" : "Inf";
    // NaN prints without a sign; infinity keeps its own.
    if (nan) lead_len = 0;
    // The last argument rules out zero padding, so the zero flag pads these words with spaces.
    fmt_begin_field(o, spec, lead, lead_len, 0, 3, 0);
    fmt_put(o, text, 3);
    fmt_end_field(o, spec, lead_len, 0, 3);
    return;
  }
  if (conv == 'a' || conv == 'A') {
    fmt_hex_float(o, spec, value, lead, lead_len);
    return;
  }
  FmtDecimal d = fmt_decimal_from_f64(value);
  s64 precision = spec->precision < 0 ? 6 : spec->precision;
  switch (conv) {
    case 'f': case 'F': {
      // For %f the digits to keep are those before the point plus the precision: 12.345 with two
      // decimals keeps 2 + 2 = 4. The limit stops a huge precision from overflowing the 32-bit
      // count.
      fmt_decimal_round(&d, (s32)min_of((s64)d.exponent + precision, (s64)0x7FFFFFFF));
      fmt_fixed(o, spec, &d, lead, lead_len, precision, 0);
    } break;
    case 'e': case 'E': {
      // One digit stands before the point, hence precision + 1.
      fmt_decimal_round(&d, (s32)min_of(precision + 1, (s64)0x7FFFFFFF));
      fmt_scientific(o, spec, &d, lead, lead_len, precision, 0);
    } break;
    default: {  // 'g', 'G'
      s64 p = precision == 0 ? 1 : precision;
      fmt_decimal_round(&d, (s32)min_of(p, (s64)0x7FFFFFFF));
      // The exponent is taken after rounding, because rounding can raise it: 999999.5 at six
      // digits becomes 1000000, so x is 6 rather than 5 and the output is 1e+06.
      s64 x = d.count ? d.exponent - 1 : 0;
      b32 strip = !(spec->flags & FmtFlag_Alt);
      // p counts significant digits, so the fraction gets those left after the integer part: with
      // p = 6, 12.5 has x = 1 and at most 4 decimals, which stripping cuts to 12.5.
      if (p > x && x >= -4) fmt_fixed(o, spec, &d, lead, lead_len, p - 1 - x, strip);
      else fmt_scientific(o, spec, &d, lead, lead_len, p - 1, strip);
    } break;
  }
}

//- Strings

static void fmt_bytes(FmtOut *o, FmtSpec *spec, const char *bytes, u64 size) {
  // Text is never padded with zeros. The caller has already settled how many bytes to write.
  fmt_begin_field(o, spec, 0, 0, 0, (s64)size, 0);
  fmt_put(o, bytes, size);
  fmt_end_field(o, spec, 0, 0, (s64)size);
}

//- The engine

enum FmtLength { FmtLength_Int, FmtLength_Char, FmtLength_Short, FmtLength_Long, FmtLength_LongLong,
                 FmtLength_Max, FmtLength_Size, FmtLength_Ptrdiff, FmtLength_32, FmtLength_64 };

// Takes a pointer to the list so that the caller's next read continues after this argument. Each
// type read must be as wide as the one passed, or the arguments after it come out wrong.
static u64 fmt_arg_unsigned(va_list *args, FmtLength length) {
  switch (length) {
    // Arguments narrower than int arrive as int, so they are read at that width and then cut down:
    // 300 with %hhu prints 44.
    case FmtLength_Char: return (unsigned char)va_arg(*args, unsigned int);
    case FmtLength_Short: return (unsigned short)va_arg(*args, unsigned int);
    case FmtLength_Long: return va_arg(*args, unsigned long);
    case FmtLength_LongLong: return va_arg(*args, unsigned long long);
    case FmtLength_Max: return va_arg(*args, uintmax_t);
    case FmtLength_Size: return va_arg(*args, size_t);
    case FmtLength_Ptrdiff: return (u64)va_arg(*args, ptrdiff_t);
    case FmtLength_32: return va_arg(*args, u32);
    case FmtLength_64: return va_arg(*args, u64);
    default: return va_arg(*args, unsigned int);
  }
}

static s64 fmt_arg_signed(va_list *args, FmtLength length) {
  switch (length) {
    case FmtLength_Char: return (signed char)va_arg(*args, int);
    case FmtLength_Short: return (short)va_arg(*args, int);
    case FmtLength_Long: return va_arg(*args, long);
    case FmtLength_LongLong: return va_arg(*args, long long);
    case FmtLength_Max: return va_arg(*args, intmax_t);
    case FmtLength_Size: return (s64)va_arg(*args, size_t);
    case FmtLength_Ptrdiff: return va_arg(*args, ptrdiff_t);
    case FmtLength_32: return va_arg(*args, s32);
    case FmtLength_64: return va_arg(*args, s64);
    default: return va_arg(*args, int);
  }
}

static s64 fmt_read_number(const char **f) {
  s64 n = 0;
  while (**f >= '0' && **f <= '9') {
    // Further digits are still consumed but no longer added once n reaches 100000000, so the
    // result stays below 10^9 and can't overflow. No digits at all give 0.
    if (n < 100000000) n = n * 10 + (**f - '0');
    *f += 1;
  }
  return n;
}

int fmt_sprintf_cb(FmtCallback *callback, void *user, char *buf, const char *fmt, va_list va) {
  FmtOut out = {callback, user, buf, buf, 0, 0};
  FmtOut *o = &out;
  va_list args;
  // Works on a local copy, so the caller's list isn't advanced. A local is also needed for &args:
  // where va_list is an array type, a parameter of that type is only a pointer.
  va_copy(args, va);
  const char *f = fmt;
  while (*f && !o->stopped) {
    // Literal run up to the next conversion.
    const char *run = f;
    while (*f && *f != '%') f += 1;
    if (f > run) fmt_put(o, run, (u64)(f - run));
    if (!*f) break;
    f += 1;   // '%'

    FmtSpec spec = {0, 0, -1};
    // Flags may come in any order and repeat. A 0 here is a flag and not the start of the width,
    // so %08d means zero flag and width 8.
    for (;; f += 1) {
      if (*f == '-') spec.flags |= FmtFlag_Left;
      else if (*f == '+') spec.flags |= FmtFlag_Plus;
      else if (*f == ' ') spec.flags |= FmtFlag_Space;
      else if (*f == '#') spec.flags |= FmtFlag_Alt;
      else if (*f == '0') spec.flags |= FmtFlag_Zero;
      else break;
    }
    if (*f == '*') {
      int w = va_arg(args, int);
      // A negative '*' width means left-aligned: -8 acts as the left flag with width 8.
      if (w < 0) {
        spec.flags |= FmtFlag_Left;
        w = -w;
      }
      spec.width = w;
      f += 1;
    } else {
      spec.width = fmt_read_number(&f);
    }
    if (*f == '.') {
      f += 1;
      if (*f == '*') {
        int p = va_arg(args, int);
        // A negative '*' precision counts as not given.
        spec.precision = p < 0 ? -1 : p;
        f += 1;
      } else {
        // A point without digits means precision 0, so %.f prints no decimals.
        spec.precision = fmt_read_number(&f);
      }
    }

    FmtLength length = FmtLength_Int;
    switch (*f) {
      case 'h':
        f += 1;
        length = FmtLength_Short;
        if (*f == 'h') { length = FmtLength_Char; f += 1; }
        break;
      case 'l':
        f += 1;
        length = FmtLength_Long;
        if (*f == 'l') { length = FmtLength_LongLong; f += 1; }
        break;
      case 'j': length = FmtLength_Max; f += 1; break;
      case 'z': length = FmtLength_Size; f += 1; break;
      case 't': length = FmtLength_Ptrdiff; f += 1; break;
      case 'I':
        if (f[1] == '6' && f[2] == '4') { length = FmtLength_64; f += 3; }
        else if (f[1] == '3' && f[2] == '2') { length = FmtLength_32; f += 3; }
        break;
      default: break;
    }

    char conv = *f;
    // A format that ends inside a directive stops here and prints nothing for it.
    if (!conv) break;
    f += 1;
    switch (conv) {
      case 'd': case 'i': {
        s64 v = fmt_arg_signed(&args, length);
        // Negated as unsigned, so the lowest 64-bit value gives 2^63 without signed overflow.
        u64 magnitude = v < 0 ? 0ull - (u64)v : (u64)v;
        fmt_integer(o, &spec, magnitude, v < 0, 10, conv);
      } break;
      case 'u': case 'o': case 'x': case 'X': {
        u64 v = fmt_arg_unsigned(&args, length);
        u32 base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        if (conv == 'X') spec.flags |= FmtFlag_Upper;
        // The sign flags apply to signed conversions only; left set, fmt_sign would put a plus or
        // space in front.
        spec.flags &= ~(u32)(FmtFlag_Plus | FmtFlag_Space);
        fmt_integer(o, &spec, v, 0, base, conv);
      } break;
      case 'p': {
        u64 v = (u64)(uintptr_t)va_arg(args, void *);
        // Pointers print as upper-case hex at full width, 16 digits for 8-byte pointers, without
        // 0x. Only the left flag is kept from the directive.
        spec.flags = (spec.flags & FmtFlag_Left) | FmtFlag_Upper;
        spec.precision = (s64)sizeof(void *) * 2;
        fmt_integer(o, &spec, v, 0, 16, 'p');
      } break;
      case 'c': {
        char c = (char)va_arg(args, int);
        fmt_bytes(o, &spec, &c, 1);
      } break;
      case 's': {
        const char *s = va_arg(args, const char *);
        if (!s) s = "null";
        u64 n = 0;
        // With a precision no byte past it is read, so such a string needs no terminating NUL.
        if (spec.precision >= 0) while (n < (u64)spec.precision && s[n]) n += 1;
        else n = strlen(s);
        fmt_bytes(o, &spec, s, n);
      } break;
      case 'S': {
        String8 *s = va_arg(args, String8 *);
        String8 text = s ? *s : str8_lit("null");
        // The length comes from the String8, so no terminator is needed and a zero byte inside
        // doesn't end the text.
        fmt_bytes(o, &spec, (const char *)text.str, text.size);
      } break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
        f64 v = va_arg(args, f64);
        if (conv == 'E' || conv == 'G' || conv == 'A' || conv == 'F') spec.flags |= FmtFlag_Upper;
        fmt_float(o, &spec, v, conv);
      } break;
      default:   // '%' and anything unknown print as themselves
        fmt_char(o, conv);
        break;
    }
  }
  va_end(args);

  // Only this mode adds the NUL, which isn't counted in the result; with a callback, termination
  // is up to the callback's owner.
  if (!callback) {
    *o->at = 0;
    return (int)(o->at - buf);
  }
  // Hands over the last partial chunk. After a stop there is no chunk left to pass.
  if (!o->stopped) fmt_hand_over(o);
  return (int)o->handed;
}

// buf must hold the whole result and its NUL, as nothing here limits the length.
int fmt_sprintf(char *buf, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int length = fmt_sprintf_cb(0, 0, buf, fmt, args);
  va_end(args);
  return length;
}

//- Bounded and counting front ends

struct FmtBounded {
  // Where the next kept byte goes. It advances with room, so the final NUL can be written straight
  // to it.
  char *dest;
  s64 room;        // bytes of the destination left, the NUL excluded
  // Counts all formatted bytes, including those that didn't fit.
  s64 total;
  char chunk[FMT_CHUNK_SIZE];
};

// Keeps what fits and counts the rest. It never returns null, so formatting runs to the end and
// total is the full length.
static char *fmt_bounded_callback(const char *buf, void *user, int length) {
  FmtBounded *b = (FmtBounded *)user;
  s64 take = min_of((s64)length, b->room);
  if (take > 0) {
    // The engine may have written this chunk straight into the destination, and then there is
    // nothing to copy.
    if (buf != b->dest) memcpy(b->dest, buf, (size_t)take);
    b->dest += take;
    b->room -= take;
  }
  b->total += length;
  // Lets the engine write in place while a whole chunk fits, else sends it to the side buffer.
  // With size 1000 and 600 bytes of output, 512 go in directly; 487 are left, so the last 88 pass
  // through chunk.
  return b->room >= (s64)FMT_CHUNK_SIZE ? b->dest : b->chunk;
}

// Measures only: the same chunk is overwritten each time and its bytes are dropped.
static char *fmt_count_callback(const char *buf, void *user, int length) {
  FmtBounded *b = (FmtBounded *)user;
  b->total += length;
  return b->chunk;
}

// Returns the length the full text would have, so a result of size or more means it was cut. With
// a null buffer or a size of zero or less it only measures and writes nothing to buf.
int fmt_vsnprintf(char *buf, int size, const char *fmt, va_list args) {
  FmtBounded b;
  b.total = 0;
  if (!buf || size <= 0) {
    b.dest = 0;
    b.room = 0;
    fmt_sprintf_cb(fmt_count_callback, &b, b.chunk, fmt, args);
    return (int)b.total;
  }
  b.dest = buf;
  // One byte is held back for the NUL, so a size of 1 yields just an empty string.
  b.room = size - 1;
  char *first = b.room >= (s64)FMT_CHUNK_SIZE ? b.dest : b.chunk;
  fmt_sprintf_cb(fmt_bounded_callback, &b, first, fmt, args);
  *b.dest = 0;
  return (int)b.total;
}

int fmt_snprintf(char *buf, int size, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int length = fmt_vsnprintf(buf, size, fmt, args);
  va_end(args);
  return length;
}
