// parser.cpp: the VT500-style state machine as a table of byte classes by states, and the UTF-8
// decoder of the ground state.
//
// Every byte falls in one class (k_byte_class); each state maps each class to an action and the
// next state (k_table, built at compile time from the rows of the state diagram below). The
// decoder of multi-byte UTF-8 in the ground state stays outside the table: it keeps its own small
// state and is only reached for bytes 0x80 and above.
#include "parser/parser.h"

#include <stdlib.h>
#include <string.h>

// ---- byte classes ------------------------------------------------------------------------------

enum ByteClass : uint8_t {
  BC_C0,          // 0x00..0x06, 0x08..0x17, 0x19, 0x1C..0x1F
  BC_BEL,         // 0x07: executes, but ends an OSC string
  BC_CANCEL,      // 0x18 CAN, 0x1A SUB
  BC_ESC,         // 0x1B
  BC_INTER,       // 0x20..0x2F
  BC_PARAM,       // 0x30..0x3B: digits, ':' and ';'
  BC_MARKER,      // 0x3C..0x3F: '<' '=' '>' '?'
  BC_CSI_INTRO,   // '['
  BC_OSC_INTRO,   // ']'
  BC_DCS_INTRO,   // 'P'
  BC_SPA_INTRO,   // 'X' SOS, '^' PM, '_' APC
  BC_FINAL,       // the rest of 0x40..0x7E
  BC_DEL,         // 0x7F
  BC_HIGH,        // 0x80..0xFF
  BC_COUNT
};

struct ByteClassTable {
  uint8_t c[256];
};

static constexpr ByteClassTable make_byte_classes() {
  ByteClassTable t{};
  for (int b = 0; b < 256; b++) {
    uint8_t k = BC_HIGH;
    if (b < 0x20) k = BC_C0;
    else if (b < 0x30) k = BC_INTER;
    else if (b < 0x3C) k = BC_PARAM;
    else if (b < 0x40) k = BC_MARKER;
    else if (b < 0x7F) k = BC_FINAL;
    else if (b == 0x7F) k = BC_DEL;
    t.c[b] = k;
  }
  t.c[0x07] = BC_BEL;
  t.c[0x18] = t.c[0x1A] = BC_CANCEL;
  t.c[0x1B] = BC_ESC;
  t.c[0x5B] = BC_CSI_INTRO;                         // '['
  t.c[0x5D] = BC_OSC_INTRO;                         // ']'
  t.c[0x50] = BC_DCS_INTRO;                         // 'P'
  t.c[0x58] = t.c[0x5E] = t.c[0x5F] = BC_SPA_INTRO;  // 'X' '^' '_'
  return t;
}
static constexpr ByteClassTable k_byte_class = make_byte_classes();

// ---- transitions -------------------------------------------------------------------------------

// What a byte does before the parser moves to the next state.
enum Act : uint8_t {
  ACT_IGNORE,        // nothing
  ACT_PRINT,         // a printable ASCII byte (ground)
  ACT_EXECUTE,       // a C0 control
  ACT_ESCAPE,        // ESC: forget the sequence in progress
  ACT_COLLECT,       // an intermediate byte
  ACT_PARAM,         // a parameter byte
  ACT_MARKER,        // the private marker right after CSI or DCS
  ACT_ESC_DISPATCH,
  ACT_CSI_ENTER,     // clear the sequence for a new CSI
  ACT_CSI_DISPATCH,
  ACT_OSC_START,
  ACT_OSC_PUT,
  ACT_OSC_END,       // BEL ends the string
  ACT_OSC_END_ESC,   // ESC ends the string and starts an escape sequence
  ACT_DCS_ENTER,
  ACT_DCS_HOOK,      // the final byte of a DCS header
  ACT_DCS_PUT,
  ACT_DCS_END_ESC,   // ESC ends the payload and starts an escape sequence
};

struct Transition {
  uint8_t act;
  uint8_t next;
};

enum { PARSER_STATE_COUNT = PS_SOS_PM_APC_STRING + 1 };

struct TransitionTable {
  Transition t[PARSER_STATE_COUNT][BC_COUNT];
};

static constexpr void set_row(TransitionTable &tt, ParserState s, uint8_t cls, Act act, ParserState next) {
  tt.t[s][cls] = Transition{act, (uint8_t)next};
}

// The classes every sequence state shares: controls execute, CAN and SUB abort, ESC restarts,
// DEL and bytes above 0x7F are ignored (the stream is UTF-8, so C1 bytes are not controls).
static constexpr void set_sequence_defaults(TransitionTable &tt, ParserState s) {
  set_row(tt, s, BC_C0, ACT_EXECUTE, s);
  set_row(tt, s, BC_BEL, ACT_EXECUTE, s);
  set_row(tt, s, BC_CANCEL, ACT_IGNORE, PS_GROUND);
  set_row(tt, s, BC_ESC, ACT_ESCAPE, PS_ESCAPE);
  set_row(tt, s, BC_DEL, ACT_IGNORE, s);
  set_row(tt, s, BC_HIGH, ACT_IGNORE, s);
}

// Classes first..last (the enumeration keeps related classes next to each other).
static constexpr void set_rows(TransitionTable &tt, ParserState s, uint8_t first, uint8_t last, Act act,
                               ParserState next) {
  for (uint8_t c = first; c <= last; c++) set_row(tt, s, c, act, next);
}

// Every final byte 0x40..0x7E, the string introducers included.
static constexpr void set_finals(TransitionTable &tt, ParserState s, Act act, ParserState next) {
  set_rows(tt, s, BC_CSI_INTRO, BC_FINAL, act, next);
}

// Escape and escape intermediate: intermediates collect, any other printable byte dispatches.
static constexpr void set_escape_rows(TransitionTable &tt, ParserState s) {
  set_sequence_defaults(tt, s);
  set_row(tt, s, BC_INTER, ACT_COLLECT, PS_ESCAPE_INTERMEDIATE);
  set_row(tt, s, BC_PARAM, ACT_ESC_DISPATCH, PS_GROUND);
  set_row(tt, s, BC_MARKER, ACT_ESC_DISPATCH, PS_GROUND);
  set_finals(tt, s, ACT_ESC_DISPATCH, PS_GROUND);
}

// The states of a control sequence header (CSI, or DCS before its payload).
struct HeaderStates {
  ParserState entry, param, intermediate, ignore;
};

// A header: entry takes a private marker; a marker after parameters, or a parameter or marker
// after intermediates, spoils the sequence; a final byte ends it with final_act.
static constexpr void set_header_rows(TransitionTable &tt, HeaderStates h, Act final_act, ParserState final_next) {
  set_sequence_defaults(tt, h.entry);
  set_row(tt, h.entry, BC_PARAM, ACT_PARAM, h.param);
  set_row(tt, h.entry, BC_MARKER, ACT_MARKER, h.param);
  set_row(tt, h.entry, BC_INTER, ACT_COLLECT, h.intermediate);
  set_finals(tt, h.entry, final_act, final_next);

  set_sequence_defaults(tt, h.param);
  set_row(tt, h.param, BC_PARAM, ACT_PARAM, h.param);
  set_row(tt, h.param, BC_MARKER, ACT_IGNORE, h.ignore);
  set_row(tt, h.param, BC_INTER, ACT_COLLECT, h.intermediate);
  set_finals(tt, h.param, final_act, final_next);

  set_sequence_defaults(tt, h.intermediate);
  set_row(tt, h.intermediate, BC_INTER, ACT_COLLECT, h.intermediate);
  set_row(tt, h.intermediate, BC_PARAM, ACT_IGNORE, h.ignore);
  set_row(tt, h.intermediate, BC_MARKER, ACT_IGNORE, h.ignore);
  set_finals(tt, h.intermediate, final_act, final_next);
}

static constexpr TransitionTable make_transitions() {
  TransitionTable tt{};

  // Ground: ASCII prints, controls execute (CAN and SUB too), DEL is ignored. Bytes above 0x7F
  // never reach the table here (the UTF-8 decoder takes them).
  set_sequence_defaults(tt, PS_GROUND);
  set_row(tt, PS_GROUND, BC_CANCEL, ACT_EXECUTE, PS_GROUND);
  set_rows(tt, PS_GROUND, BC_INTER, BC_MARKER, ACT_PRINT, PS_GROUND);
  set_finals(tt, PS_GROUND, ACT_PRINT, PS_GROUND);

  // Escape: the string and CSI introducers start their sequences instead of dispatching.
  set_escape_rows(tt, PS_ESCAPE);
  set_row(tt, PS_ESCAPE, BC_CSI_INTRO, ACT_CSI_ENTER, PS_CSI_ENTRY);
  set_row(tt, PS_ESCAPE, BC_OSC_INTRO, ACT_OSC_START, PS_OSC_STRING);
  set_row(tt, PS_ESCAPE, BC_DCS_INTRO, ACT_DCS_ENTER, PS_DCS_ENTRY);
  set_row(tt, PS_ESCAPE, BC_SPA_INTRO, ACT_IGNORE, PS_SOS_PM_APC_STRING);
  set_escape_rows(tt, PS_ESCAPE_INTERMEDIATE);

  // CSI dispatches on its final byte; a spoiled one is ignored up to its final byte.
  set_header_rows(tt, HeaderStates{PS_CSI_ENTRY, PS_CSI_PARAM, PS_CSI_INTERMEDIATE, PS_CSI_IGNORE},
                  ACT_CSI_DISPATCH, PS_GROUND);
  set_sequence_defaults(tt, PS_CSI_IGNORE);
  set_rows(tt, PS_CSI_IGNORE, BC_INTER, BC_MARKER, ACT_IGNORE, PS_CSI_IGNORE);
  set_finals(tt, PS_CSI_IGNORE, ACT_IGNORE, PS_GROUND);

  // DCS: the final byte of the header hooks the payload instead of dispatching.
  set_header_rows(tt, HeaderStates{PS_DCS_ENTRY, PS_DCS_PARAM, PS_DCS_INTERMEDIATE, PS_DCS_IGNORE},
                  ACT_DCS_HOOK, PS_DCS_PASSTHROUGH);

  // Strings. ESC ends each of them (ESC \ is ST; the '\' then dispatches as an ignored escape).
  // The payload of a DCS keeps every byte but DEL; an OSC keeps printable bytes and UTF-8 and
  // ignores controls other than BEL, which ends it.
  set_rows(tt, PS_DCS_PASSTHROUGH, 0, BC_COUNT - 1, ACT_DCS_PUT, PS_DCS_PASSTHROUGH);
  set_rows(tt, PS_DCS_IGNORE, 0, BC_COUNT - 1, ACT_IGNORE, PS_DCS_IGNORE);
  set_rows(tt, PS_OSC_STRING, 0, BC_COUNT - 1, ACT_OSC_PUT, PS_OSC_STRING);
  set_rows(tt, PS_SOS_PM_APC_STRING, 0, BC_COUNT - 1, ACT_IGNORE, PS_SOS_PM_APC_STRING);
  set_row(tt, PS_DCS_PASSTHROUGH, BC_DEL, ACT_IGNORE, PS_DCS_PASSTHROUGH);
  set_row(tt, PS_DCS_PASSTHROUGH, BC_ESC, ACT_DCS_END_ESC, PS_ESCAPE);
  set_row(tt, PS_OSC_STRING, BC_C0, ACT_IGNORE, PS_OSC_STRING);
  set_row(tt, PS_OSC_STRING, BC_BEL, ACT_OSC_END, PS_GROUND);
  set_row(tt, PS_OSC_STRING, BC_ESC, ACT_OSC_END_ESC, PS_ESCAPE);
  set_row(tt, PS_DCS_PASSTHROUGH, BC_CANCEL, ACT_IGNORE, PS_GROUND);
  set_row(tt, PS_DCS_IGNORE, BC_CANCEL, ACT_IGNORE, PS_GROUND);
  set_row(tt, PS_OSC_STRING, BC_CANCEL, ACT_IGNORE, PS_GROUND);
  set_row(tt, PS_SOS_PM_APC_STRING, BC_CANCEL, ACT_IGNORE, PS_GROUND);
  set_row(tt, PS_DCS_IGNORE, BC_ESC, ACT_ESCAPE, PS_ESCAPE);
  set_row(tt, PS_SOS_PM_APC_STRING, BC_ESC, ACT_ESCAPE, PS_ESCAPE);
  return tt;
}
static constexpr TransitionTable k_table = make_transitions();

// ---- life cycle --------------------------------------------------------------------------------

void parser_init(Parser *p) {
  memset(p, 0, sizeof(*p));
  p->state = PS_GROUND;
}

void parser_free(Parser *p) {
  free(p->osc.data);
  free(p->dcs.data);
  p->osc = ParserBuf{};
  p->dcs = ParserBuf{};
}

static void parser_clear_seq(Parser *p) {
  p->seq.nparams = 0;
  p->seq.colon_mask = 0;
  p->seq.private_marker = 0;
  p->seq.nintermediates = 0;
  p->seq.final = 0;
  p->param_started = false;
  p->too_many_params = false;
}

void parser_reset(Parser *p) {
  p->state = PS_GROUND;
  p->utf8_need = 0;
  p->utf8_seen = 0;
  p->osc.len = 0;
  p->osc.overflow = false;
  p->dcs.len = 0;
  p->dcs.overflow = false;
  parser_clear_seq(p);
}

bool parser_at_ground(const Parser *p) { return p->state == PS_GROUND && p->utf8_need == 0; }

// ---- actions -----------------------------------------------------------------------------------

// Room for need bytes (need <= limit): the capacity starts at 256 and doubles, up to the
// limit. A failed allocation marks the buffer overflowed.
static bool buf_reserve(ParserBuf *b, uint32_t need, uint32_t limit) {
  if (need <= b->cap) return true;
  uint32_t ncap = b->cap ? b->cap : 256;
  while (ncap < need) ncap = ncap > limit / 2 ? limit : ncap * 2;
  uint8_t *nd = (uint8_t *)realloc(b->data, ncap);
  if (!nd) {
    b->overflow = true;
    return false;
  }
  b->data = nd;
  b->cap = ncap;
  return true;
}

static void buf_put(ParserBuf *b, uint8_t byte, uint32_t limit) {
  if (b->overflow) return;
  if (b->len >= limit) {
    b->overflow = true;
    return;
  }
  if (!buf_reserve(b, b->len + 1, limit)) return;
  b->data[b->len++] = byte;
}

// buf_put for a run of bytes: the same contents and the same overflow as one put per byte.
static void buf_append(ParserBuf *b, const uint8_t *data, size_t n, uint32_t limit) {
  if (b->overflow || n == 0) return;
  if (n > limit - b->len) {
    b->overflow = true;
    return;
  }
  uint32_t need = b->len + (uint32_t)n;
  if (!buf_reserve(b, need, limit)) return;
  memcpy(b->data + b->len, data, n);
  b->len = need;
}

static void collect_intermediate(Parser *p, uint8_t byte) {
  if (p->seq.nintermediates < PARSER_MAX_INTERMEDIATES)
    p->seq.intermediates[p->seq.nintermediates++] = byte;
  else
    p->too_many_params = true;  // treated as a malformed sequence: ignored at dispatch
}

// A parameter byte 0x30..0x3B (digits, ':' and ';').
static void param_byte(Parser *p, uint8_t byte) {
  ParserSeq *s = &p->seq;
  if (byte >= '0' && byte <= '9') {
    if (!p->param_started) {
      if (s->nparams >= PARSER_MAX_PARAMS) {
        p->too_many_params = true;
        return;
      }
      s->params[s->nparams++] = 0;
      p->param_started = true;
    }
    uint32_t v = (uint32_t)s->params[s->nparams - 1] * 10 + (uint32_t)(byte - '0');
    s->params[s->nparams - 1] = (uint16_t)(v > 65535 ? 65535 : v);
    return;
  }
  // ';' or ':' ends the current parameter (an empty one counts as 0).
  if (!p->param_started) {
    if (s->nparams >= PARSER_MAX_PARAMS) {
      p->too_many_params = true;
      return;
    }
    s->params[s->nparams++] = 0;
  }
  if (byte == ':' && s->nparams <= 32) s->colon_mask |= 1u << (s->nparams - 1);
  p->param_started = false;
}

// Finish parameters before dispatch: a trailing separator implies one more empty parameter.
static void finish_params(Parser *p) {
  ParserSeq *s = &p->seq;
  if (!p->param_started && s->nparams > 0 && s->nparams < PARSER_MAX_PARAMS) {
    // "1;" gives params 1 and 0 (a separator was the last byte).
    s->params[s->nparams++] = 0;
  }
}

static ParserAction ground_utf8(Parser *p, uint8_t byte, uint32_t *cp, bool *reprocess) {
  if (p->utf8_need) {
    if (byte >= p->utf8_lower && byte <= p->utf8_upper) {
      p->utf8_cp = (p->utf8_cp << 6) | (byte & 0x3F);
      p->utf8_lower = 0x80;
      p->utf8_upper = 0xBF;
      if (--p->utf8_need == 0) {
        *cp = p->utf8_cp;
        return PA_PRINT;
      }
      return PA_NONE;
    }
    // Interrupted: one U+FFFD for the maximal subpart, then the byte again.
    p->utf8_need = 0;
    *cp = 0xFFFD;
    *reprocess = true;
    return PA_PRINT;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    p->utf8_need = 1;
    p->utf8_cp = byte & 0x1F;
    p->utf8_lower = 0x80;
    p->utf8_upper = 0xBF;
    return PA_NONE;
  }
  if (byte >= 0xE0 && byte <= 0xEF) {
    p->utf8_need = 2;
    p->utf8_cp = byte & 0x0F;
    p->utf8_lower = byte == 0xE0 ? 0xA0 : 0x80;
    p->utf8_upper = byte == 0xED ? 0x9F : 0xBF;
    return PA_NONE;
  }
  if (byte >= 0xF0 && byte <= 0xF4) {
    p->utf8_need = 3;
    p->utf8_cp = byte & 0x07;
    p->utf8_lower = byte == 0xF0 ? 0x90 : 0x80;
    p->utf8_upper = byte == 0xF4 ? 0x8F : 0xBF;
    return PA_NONE;
  }
  *cp = 0xFFFD;  // stray continuation, C0/C1 lead, F5..FF
  return PA_PRINT;
}

// ---- the step ----------------------------------------------------------------------------------

ParserAction parser_advance(Parser *p, uint8_t byte, uint32_t *cp, bool *reprocess) {
  *reprocess = false;
  if (p->state == PS_GROUND && (byte >= 0x80 || p->utf8_need)) return ground_utf8(p, byte, cp, reprocess);

  const Transition tr = k_table.t[p->state][k_byte_class.c[byte]];
  p->state = (ParserState)tr.next;
  switch ((Act)tr.act) {
  case ACT_IGNORE:
    return PA_NONE;
  case ACT_PRINT:
  case ACT_EXECUTE:
    *cp = byte;
    return tr.act == ACT_PRINT ? PA_PRINT : PA_EXECUTE;
  case ACT_ESCAPE:
    parser_clear_seq(p);
    return PA_NONE;
  case ACT_COLLECT:
    collect_intermediate(p, byte);
    return PA_NONE;
  case ACT_PARAM:
    param_byte(p, byte);
    return PA_NONE;
  case ACT_MARKER:
    p->seq.private_marker = byte;
    return PA_NONE;
  case ACT_ESC_DISPATCH:
    p->seq.final = byte;
    return p->too_many_params ? PA_NONE : PA_ESC_DISPATCH;
  case ACT_CSI_ENTER:
    parser_clear_seq(p);
    return PA_NONE;
  case ACT_DCS_ENTER:
    parser_clear_seq(p);
    p->dcs.len = 0;
    p->dcs.overflow = false;
    return PA_NONE;
  case ACT_CSI_DISPATCH:
    finish_params(p);
    p->seq.final = byte;
    return p->too_many_params ? PA_NONE : PA_CSI_DISPATCH;
  case ACT_OSC_START:
    p->osc.len = 0;
    p->osc.overflow = false;
    return PA_NONE;
  case ACT_OSC_PUT:
    buf_put(&p->osc, byte, PARSER_OSC_MAX);
    return PA_NONE;
  case ACT_OSC_END:
    return PA_OSC_END;
  case ACT_OSC_END_ESC:
    parser_clear_seq(p);
    return PA_OSC_END;
  case ACT_DCS_HOOK:
    finish_params(p);
    p->seq.final = byte;
    if (p->too_many_params) p->state = PS_DCS_IGNORE;
    p->dcs_header = p->seq;
    return PA_NONE;
  case ACT_DCS_PUT:
    buf_put(&p->dcs, byte, PARSER_DCS_MAX);
    return PA_NONE;
  case ACT_DCS_END_ESC:
    parser_clear_seq(p);
    return PA_DCS_END;
  }
  return PA_NONE;
}
// A complete CSI sequence made of parameter, intermediate and final bytes only (the common
// case) is parsed here in one pass, with the same results as the state machine; anything else
// (controls inside, a split sequence, malformed input) is left to parser_advance.
// Inside an OSC string or a DCS payload, the bytes that are only stored (printable, UTF-8) are
// taken as a run here; the first byte that ends or interrupts the string is left to
// parser_advance. Returns how many bytes were taken.
size_t parser_string_run(Parser *p, const uint8_t *d, size_t len) {
  size_t j = 0;
  if (p->state == PS_OSC_STRING) {
    while (j < len && d[j] >= 0x20) j++;
    buf_append(&p->osc, d, j, PARSER_OSC_MAX);
  } else if (p->state == PS_DCS_PASSTHROUGH) {
    while (j < len && d[j] >= 0x20 && d[j] != 0x7F) j++;
    buf_append(&p->dcs, d, j, PARSER_DCS_MAX);
  }
  return j;
}
