// parser.h: VT500-style escape sequence parser (after Paul Williams' state diagram).
//
// The parser turns bytes into actions: printable code points (UTF-8 decoded, invalid input as
// U+FFFD), C0 controls, ESC, CSI and DCS dispatches with parameters, and complete OSC strings.
// Its state persists across calls, so a sequence may be split at any byte. String payloads
// (OSC, DCS) are bounded; longer ones are dropped. APC, PM and SOS are consumed and ignored.
// The transitions are one table of byte classes by states (parser.cpp); ESC ends a string at
// once, so ST is ESC followed by an escape sequence ('\\') that does nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum ParserState : uint8_t {
  PS_GROUND,
  PS_ESCAPE,
  PS_ESCAPE_INTERMEDIATE,
  PS_CSI_ENTRY,
  PS_CSI_PARAM,
  PS_CSI_INTERMEDIATE,
  PS_CSI_IGNORE,
  PS_DCS_ENTRY,
  PS_DCS_PARAM,
  PS_DCS_INTERMEDIATE,
  PS_DCS_PASSTHROUGH,
  PS_DCS_IGNORE,
  PS_OSC_STRING,
  PS_SOS_PM_APC_STRING,
};

enum {
  PARSER_MAX_PARAMS = 24,
  PARSER_MAX_INTERMEDIATES = 4,
  PARSER_OSC_MAX = 1u << 20,  // longest OSC payload kept (OSC 52 clipboard data)
  PARSER_DCS_MAX = 4096,      // longest DCS payload kept (DECRQSS, XTGETTCAP)
};

// One CSI/ESC/DCS sequence as dispatched to the handler.
struct ParserSeq {
  uint16_t params[PARSER_MAX_PARAMS];
  uint32_t colon_mask;        // bit i set: param i is followed by ':' (a sub-parameter follows)
  uint8_t nparams;            // number of params (0 when none were given)
  uint8_t private_marker;     // '?', '>', '=', '<' or 0
  uint8_t intermediates[PARSER_MAX_INTERMEDIATES];
  uint8_t nintermediates;
  uint8_t final;
};

// Byte buffer for string payloads, grown on demand up to a limit.
struct ParserBuf {
  uint8_t *data;
  uint32_t len, cap;
  bool overflow;
};

struct Parser {
  ParserState state;
  ParserSeq seq;
  bool param_started;
  bool too_many_params;
  // UTF-8 decoder state (ground only).
  uint32_t utf8_cp;
  uint8_t utf8_need;
  uint8_t utf8_seen;
  uint8_t utf8_lower, utf8_upper;  // allowed range of the next continuation byte
  ParserBuf osc;
  ParserBuf dcs;
  ParserSeq dcs_header;  // the header of the DCS whose payload is in dcs
};

// The terminal drives the parser byte by byte and handles each action it returns
// (terminal/term_core.cpp).

void parser_init(Parser *p);
void parser_free(Parser *p);
void parser_reset(Parser *p);
// True when no sequence or UTF-8 character is in progress.
bool parser_at_ground(const Parser *p);

// What one input byte produced.
enum ParserAction : uint8_t {
  PA_NONE,
  PA_PRINT,         // code point in *cp
  PA_EXECUTE,       // C0 control in *cp
  PA_ESC_DISPATCH,  // p->seq holds intermediates and final
  PA_CSI_DISPATCH,  // p->seq holds params, marker, intermediates and final
  PA_OSC_END,       // p->osc holds the payload (unless overflowed)
  PA_DCS_END,       // p->dcs_header holds the DCS header, p->dcs the payload (unless overflowed)
};

// Advance by one byte. When *reprocess is set on return, the same byte must be fed again after
// the returned action was handled (an interrupted UTF-8 sequence gave U+FFFD first).
ParserAction parser_advance(Parser *p, uint8_t byte, uint32_t *cp, bool *reprocess);

// In an OSC string or a DCS payload: store the run of plain string bytes at d (as parser_advance
// would, byte by byte) and return its length; 0 in other states or before a control.
size_t parser_string_run(Parser *p, const uint8_t *d, size_t len);

// The value of a run of more than four decimal digits, at most 65535.
static inline uint32_t parser_clamped_number(const uint8_t *p, const uint8_t *end) {
  uint32_t v = 0;
  for (; p < end; p++) {
    v = v * 10 + (uint32_t)(*p - '0');
    if (v > 65535) return 65535;
  }
  return v;
}

// A parameter of at most four digits followed by something else, read from one 8-byte load
// without a branch per digit (their count varies from one parameter to the next, which a digit
// loop's exit mispredicts): advances *p past the digits and stores their value. False, with
// nothing read, near the end of the data or for longer numbers.
static inline bool parser_swar_number(const uint8_t **p, const uint8_t *end, uint32_t *value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (end - *p < 8) return false;
  uint64_t w;
  memcpy(&w, *p, sizeof w);
  // Digits become 0..9 and keep both nibble tests clear; any other byte sets a high nibble (a
  // carry out of such a byte only disturbs the bytes after it).
  uint64_t x = w ^ 0x3030303030303030ull;
  uint64_t other = (x | (x + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
  if (!other) return false;
  unsigned n = (unsigned)__builtin_ctzll(other) >> 3;  // leading digits
  if (n > 4) return false;
  // The digits moved to the top n bytes of a 32-bit word, zeros before them: "d0 d1 d2 d3".
  uint32_t q = (uint32_t)((uint64_t)(uint32_t)x << (32 - 8 * n));
  q = q * 10 + (q >> 8);  // bytes 0 and 2: 10 d0 + d1 and 10 d2 + d3
  *value = (q & 0xFF) * 100 + ((q >> 16) & 0xFF);
  *p += n;
  return true;
#else
  (void)p, (void)end, (void)value;
  return false;
#endif
}

// The first 16 parameter bytes of a CSI sequence at p classified by one vector compare: `end` is
// the index of the first byte that is not a parameter byte (16 when all are), `seps` and
// `colons` have a bit per ';' or ':' and ':' before it. At least 20 bytes must be readable at p.
struct ParserCsiScan {
  uint32_t end;
  uint32_t seps, colons;
};

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define PARSER_HAVE_CSI_SCAN 1
static inline ParserCsiScan parser_csi_scan(const uint8_t *p) {
  __m128i v = _mm_loadu_si128((const __m128i *)p);
  // Parameter bytes 0x30..0x3B are the ones below -116 once moved down by 0xB0 (signed).
  __m128i moved = _mm_sub_epi8(v, _mm_set1_epi8((char)0xB0));
  unsigned params = (unsigned)_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(-116)));
  unsigned e = (unsigned)__builtin_ctz(~params);  // 16 when all 16 are parameter bytes
  unsigned inside = (1u << e) - 1;
  // ':' and ';' are the parameter bytes above '9'.
  ParserCsiScan sc;
  sc.end = e;
  sc.seps = (unsigned)_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8('9'))) & inside;
  sc.colons = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(':'))) & inside;
  return sc;
}
#endif

// The value of a parameter of at most four digits at p (len digits, 4 bytes readable), from one
// 4-byte load with no branch per digit.
static inline uint32_t parser_short_number(const uint8_t *p, uint32_t len) {
  uint32_t x;
  memcpy(&x, p, sizeof x);
  x ^= 0x30303030u;
  // The digits moved to the top len bytes, zeros before them: "d0 d1 d2 d3".
  uint32_t q = (uint32_t)((uint64_t)x << (32 - 8 * len));
  q = q * 10 + (q >> 8);  // bytes 0 and 2: 10 d0 + d1 and 10 d2 + d3
  // 100 (10 d0 + d1) + (10 d2 + d3) in bits 16..31 of one product.
  return ((q & 0x00FF00FFu) * (1u + (100u << 16))) >> 16;
}

#ifdef PARSER_HAVE_CSI_SCAN
// The first two parameters of a scanned sequence (0 when missing; any after them are left), as
// CUP and HVP take them; false when one is over four digits.
static inline bool parser_scanned_pair(const uint8_t *p, const ParserCsiScan &sc, uint32_t v[2]) {
  v[0] = v[1] = 0;
  unsigned bounds = sc.end ? sc.seps | (1u << sc.end) : 0;
  uint32_t a = 0;
  for (int k = 0; k < 2 && bounds; k++) {
    uint32_t b = (uint32_t)__builtin_ctz(bounds);
    if (b - a > 4) return false;
    v[k] = parser_short_number(p + a, b - a);
    a = b + 1;
    bounds &= bounds - 1;
  }
  return true;
}
#endif

// The parameters of a CSI sequence whose parameter bytes end within the 16 bytes at p, none of
// them longer than four digits (nearly every sequence), from their scan: each parameter's value
// comes from one 4-byte load with no branch per digit or separator. Returns the end of the
// parameter bytes, or null (nothing stored that matters) when the sequence does not fit.
static inline const uint8_t *parser_scanned_params(const uint8_t *p, const ParserCsiScan &sc, ParserSeq *s,
                                                   uint32_t *np_out, uint32_t *colon_out) {
  unsigned e = sc.end;
  if (e >= 16) return nullptr;
  if (e == 0) {
    *np_out = 0;
    *colon_out = 0;
    return p;
  }
  unsigned seps = sc.seps, colons = sc.colons;
  unsigned bounds = seps | (1u << e);  // each parameter ends at a separator or at e
  uint32_t n = 0, a = 0;
  do {
    uint32_t b = (uint32_t)__builtin_ctz(bounds);
    uint32_t len = b - a;
    if (len > 4) return nullptr;
    s->params[n++] = (uint16_t)parser_short_number(p + a, len);
    a = b + 1;
    bounds &= bounds - 1;
  } while (bounds);
  // Bit k of the mask: parameter k is followed by ':' (the k-th separator); colons are rare.
  uint32_t colon = 0;
  for (uint32_t k = 0; colons; k++, seps &= seps - 1) {
    unsigned low = seps & (0u - seps);
    if (colons & low) {
      colon |= 1u << k;
      colons &= ~low;
    }
  }
  *np_out = n;
  *colon_out = colon;
  return p + e;
}

// Parse a complete, plain CSI sequence starting at d[0] == ESC into *s; false when the bytes do
// not hold one (the caller then feeds them through parser_advance). Always inline: the write loop
// calls it for every escape sequence, and is larger than the compiler would inline it into.
// `scan`, when given, is parser_csi_scan of d + 2 (the caller's, for the sequence it did not take).
static inline __attribute__((always_inline)) bool parser_try_csi(const uint8_t *d, size_t len, ParserSeq *s, size_t *consumed,
                                  const ParserCsiScan *scan = nullptr) {
  if (len < 3 || d[0] != 0x1B || d[1] != '[') return false;
  const uint8_t *p = d + 2, *end = d + len;
  uint8_t marker = 0;
  if ((uint32_t)(*p - '<') <= 3u) {
    marker = *p++;
    scan = nullptr;  // the scan began at the marker
  }
  // One parameter per pass: its digits in a tight loop, then the separator. On a false return
  // *s holds garbage; the state machine clears it when it sees the ESC again.
  uint32_t np = 0, colon = 0;
  const uint8_t *after = nullptr;
#ifdef PARSER_HAVE_CSI_SCAN
  if (scan)
    after = parser_scanned_params(p, *scan, s, &np, &colon);
  else if (end - p >= 20)
    after = parser_scanned_params(p, parser_csi_scan(p), s, &np, &colon);
#endif
  if (after) {
    p = after;
    if ((uint32_t)(*p - 0x40) <= 0x3Eu) {  // a final byte straight after the parameters
      s->nintermediates = 0;
      s->nparams = (uint8_t)np;
      s->colon_mask = colon;
      s->private_marker = marker;
      s->final = *p;
      *consumed = (size_t)(p - d) + 1;
      return true;
    }
  } else if (p < end && ((uint32_t)(*p - '0') <= 9u || *p == ';' || *p == ':')) {
    for (;;) {
      if (np >= PARSER_MAX_PARAMS) {
        // A parameter past the last one kept makes the sequence the state machine's; an empty
        // one at the end is dropped.
        if (p >= end || (uint32_t)(*p - '0') <= 9u || *p == ';' || *p == ':') return false;
        break;
      }
      uint32_t v = 0;
      if (!parser_swar_number(&p, end, &v)) {
        const uint8_t *digits = p;
        uint32_t dg;
        while (p < end && (dg = (uint32_t)(*p - '0')) <= 9u) {
          v = v * 10 + dg;
          p++;
        }
        if (p - digits > 4) v = parser_clamped_number(digits, p);
      }
      s->params[np++] = (uint16_t)v;
      if (p >= end) return false;
      if (*p == ';') {
        p++;
      } else if (*p == ':') {
        colon |= 1u << (np - 1);
        p++;
      } else {
        break;
      }
    }
  }
  uint8_t ni = 0;
  while (p < end && *p >= 0x20 && *p <= 0x2F) {
    if (ni >= PARSER_MAX_INTERMEDIATES) return false;
    s->intermediates[ni++] = *p++;
  }
  if (p >= end || *p < 0x40 || *p > 0x7E) return false;
  s->nintermediates = ni;
  s->nparams = (uint8_t)np;
  s->colon_mask = colon;
  s->private_marker = marker;
  s->final = *p;
  *consumed = (size_t)(p - d) + 1;
  return true;
}
