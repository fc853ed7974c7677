// parser.cpp: the VT500-style state machine and the UTF-8 decoder of the ground state.
#include "parser/parser.h"

#include <stdlib.h>
#include <string.h>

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
  p->string_esc = false;
  parser_clear_seq(p);
}

bool parser_at_ground(const Parser *p) { return p->state == PS_GROUND && p->utf8_need == 0; }

static void buf_put(ParserBuf *b, uint8_t byte, uint32_t limit) {
  if (b->overflow) return;
  if (b->len >= limit) {
    b->overflow = true;
    return;
  }
  if (b->len == b->cap) {
    uint32_t ncap = b->cap ? b->cap * 2 : 256;
    if (ncap > limit) ncap = limit;
    uint8_t *nd = (uint8_t *)realloc(b->data, ncap);
    if (!nd) {
      b->overflow = true;
      return;
    }
    b->data = nd;
    b->cap = ncap;
  }
  b->data[b->len++] = byte;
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

static ParserAction enter_escape(Parser *p) {
  p->state = PS_ESCAPE;
  parser_clear_seq(p);
  return PA_NONE;
}

// Bytes that behave the same in every state except the string states.
static bool anywhere(Parser *p, uint8_t byte, ParserAction *act, uint32_t *cp) {
  switch (byte) {
  case 0x18:  // CAN
  case 0x1A:  // SUB
    p->state = PS_GROUND;
    *act = PA_NONE;
    return true;
  case 0x1B:
    *act = enter_escape(p);
    return true;
  default:
    break;
  }
  (void)cp;
  return false;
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

ParserAction parser_advance(Parser *p, uint8_t byte, uint32_t *cp, bool *reprocess) {
  *reprocess = false;
  ParserAction act = PA_NONE;

  // String states first: they see ESC and the terminators themselves.
  switch (p->state) {
  case PS_OSC_STRING:
    if (p->string_esc) {
      p->string_esc = false;
      // ESC \ is ST; any other byte after ESC ends the string too and starts a new sequence.
      p->state = PS_GROUND;
      if (byte != '\\') {
        enter_escape(p);
        *reprocess = true;
      }
      return PA_OSC_END;
    }
    if (byte == 0x07) {
      p->state = PS_GROUND;
      return PA_OSC_END;
    }
    if (byte == 0x1B) {
      p->string_esc = true;
      return PA_NONE;
    }
    if (byte == 0x18 || byte == 0x1A) {
      p->state = PS_GROUND;
      return PA_NONE;
    }
    if (byte < 0x20) return PA_NONE;  // other C0 controls are ignored inside OSC
    buf_put(&p->osc, byte, PARSER_OSC_MAX);
    return PA_NONE;
  case PS_DCS_PASSTHROUGH:
  case PS_DCS_IGNORE:
  case PS_SOS_PM_APC_STRING: {
    bool passthrough = p->state == PS_DCS_PASSTHROUGH;
    if (p->string_esc) {
      p->string_esc = false;
      p->state = PS_GROUND;
      if (byte != '\\') {
        enter_escape(p);
        *reprocess = true;
      }
      return passthrough ? PA_DCS_END : PA_NONE;
    }
    if (byte == 0x1B) {
      p->string_esc = true;
      return PA_NONE;
    }
    if (byte == 0x18 || byte == 0x1A) {
      p->state = PS_GROUND;
      return PA_NONE;
    }
    if (passthrough && byte != 0x7F) buf_put(&p->dcs, byte, PARSER_DCS_MAX);
    return PA_NONE;
  }
  default:
    break;
  }

  if (p->state == PS_GROUND) {
    if (byte >= 0x80 || p->utf8_need) return ground_utf8(p, byte, cp, reprocess);
    if (byte >= 0x20 && byte < 0x7F) {
      *cp = byte;
      return PA_PRINT;
    }
    if (byte == 0x1B) return enter_escape(p);
    if (byte == 0x7F) return PA_NONE;
    *cp = byte;
    return PA_EXECUTE;
  }

  if (anywhere(p, byte, &act, cp)) return act;
  if (byte >= 0x80) return PA_NONE;  // 8-bit bytes inside sequences are ignored (UTF-8 stream)
  if (byte < 0x20) {
    *cp = byte;  // C0 controls execute inside sequences
    return PA_EXECUTE;
  }

  switch (p->state) {
  case PS_ESCAPE:
    if (byte >= 0x20 && byte <= 0x2F) {
      collect_intermediate(p, byte);
      p->state = PS_ESCAPE_INTERMEDIATE;
      return PA_NONE;
    }
    switch (byte) {
    case '[':
      parser_clear_seq(p);
      p->state = PS_CSI_ENTRY;
      return PA_NONE;
    case ']':
      p->osc.len = 0;
      p->osc.overflow = false;
      p->state = PS_OSC_STRING;
      return PA_NONE;
    case 'P':
      parser_clear_seq(p);
      p->dcs.len = 0;
      p->dcs.overflow = false;
      p->state = PS_DCS_ENTRY;
      return PA_NONE;
    case 'X':
    case '^':
    case '_':
      p->state = PS_SOS_PM_APC_STRING;
      return PA_NONE;
    case 0x7F:
      return PA_NONE;
    default:
      p->seq.final = byte;
      p->state = PS_GROUND;
      return PA_ESC_DISPATCH;
    }
  case PS_ESCAPE_INTERMEDIATE:
    if (byte >= 0x20 && byte <= 0x2F) {
      collect_intermediate(p, byte);
      return PA_NONE;
    }
    if (byte == 0x7F) return PA_NONE;
    p->seq.final = byte;
    p->state = PS_GROUND;
    return p->too_many_params ? PA_NONE : PA_ESC_DISPATCH;
  case PS_CSI_ENTRY:
  case PS_CSI_PARAM:
    if (byte == 0x7F) return PA_NONE;
    if (byte >= '<' && byte <= '?') {
      if (p->state == PS_CSI_ENTRY) {
        p->seq.private_marker = byte;
        p->state = PS_CSI_PARAM;
      } else {
        p->state = PS_CSI_IGNORE;
      }
      return PA_NONE;
    }
    if (byte >= '0' && byte <= ';') {
      param_byte(p, byte);
      p->state = PS_CSI_PARAM;
      return PA_NONE;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
      collect_intermediate(p, byte);
      p->state = PS_CSI_INTERMEDIATE;
      return PA_NONE;
    }
    finish_params(p);
    p->seq.final = byte;
    p->state = PS_GROUND;
    return p->too_many_params ? PA_NONE : PA_CSI_DISPATCH;
  case PS_CSI_INTERMEDIATE:
    if (byte == 0x7F) return PA_NONE;
    if (byte >= 0x20 && byte <= 0x2F) {
      collect_intermediate(p, byte);
      return PA_NONE;
    }
    if (byte >= 0x30 && byte <= 0x3F) {
      p->state = PS_CSI_IGNORE;
      return PA_NONE;
    }
    finish_params(p);
    p->seq.final = byte;
    p->state = PS_GROUND;
    return p->too_many_params ? PA_NONE : PA_CSI_DISPATCH;
  case PS_CSI_IGNORE:
    if (byte >= 0x40 && byte <= 0x7E) p->state = PS_GROUND;
    return PA_NONE;
  case PS_DCS_ENTRY:
  case PS_DCS_PARAM:
    if (byte == 0x7F) return PA_NONE;
    if (byte >= '<' && byte <= '?') {
      if (p->state == PS_DCS_ENTRY) {
        p->seq.private_marker = byte;
        p->state = PS_DCS_PARAM;
      } else {
        p->state = PS_DCS_IGNORE;
      }
      return PA_NONE;
    }
    if (byte >= '0' && byte <= ';') {
      param_byte(p, byte);
      p->state = PS_DCS_PARAM;
      return PA_NONE;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
      collect_intermediate(p, byte);
      p->state = PS_DCS_INTERMEDIATE;
      return PA_NONE;
    }
    finish_params(p);
    p->seq.final = byte;
    p->state = p->too_many_params ? PS_DCS_IGNORE : PS_DCS_PASSTHROUGH;
    return PA_NONE;
  case PS_DCS_INTERMEDIATE:
    if (byte == 0x7F) return PA_NONE;
    if (byte >= 0x20 && byte <= 0x2F) {
      collect_intermediate(p, byte);
      return PA_NONE;
    }
    if (byte >= 0x30 && byte <= 0x3F) {
      p->state = PS_DCS_IGNORE;
      return PA_NONE;
    }
    finish_params(p);
    p->seq.final = byte;
    p->state = p->too_many_params ? PS_DCS_IGNORE : PS_DCS_PASSTHROUGH;
    return PA_NONE;
  default:
    p->state = PS_GROUND;
    return PA_NONE;
  }
}

// A complete CSI sequence made of parameter, intermediate and final bytes only (the common
// case) is parsed here in one pass, with the same results as the state machine; anything else
// (controls inside, a split sequence, malformed input) is left to parser_advance.
bool parser_try_csi(const uint8_t *d, size_t len, ParserSeq *s, size_t *consumed) {
  if (len < 3 || d[0] != 0x1B || d[1] != '[') return false;
  size_t j = 2;
  uint8_t marker = 0;
  if (d[j] >= '<' && d[j] <= '?') marker = d[j++];
  // The parameter being read is kept in v and stored when it ends. On a false return *s holds
  // garbage; the state machine clears it when it sees the ESC again.
  uint32_t np = 0, colon = 0, v = 0;
  bool started = false;
  while (j < len) {
    uint32_t c = d[j];
    if (c - '0' <= 9u) {
      if (!started) {
        if (np >= PARSER_MAX_PARAMS) return false;
        np++;
        v = 0;
        started = true;
      }
      v = v * 10 + (c - '0');
      if (v > 65535) v = 65535;
    } else if (c == ';' || c == ':') {
      if (started) {
        s->params[np - 1] = (uint16_t)v;
      } else {
        if (np >= PARSER_MAX_PARAMS) return false;
        s->params[np++] = 0;
      }
      if (c == ':' && np <= 32) colon |= 1u << (np - 1);
      started = false;
    } else {
      break;
    }
    j++;
  }
  if (started) s->params[np - 1] = (uint16_t)v;
  s->nintermediates = 0;
  while (j < len && d[j] >= 0x20 && d[j] <= 0x2F) {
    if (s->nintermediates >= PARSER_MAX_INTERMEDIATES) return false;
    s->intermediates[s->nintermediates++] = d[j++];
  }
  if (j >= len || d[j] < 0x40 || d[j] > 0x7E) return false;
  if (!started && np > 0 && np < PARSER_MAX_PARAMS) s->params[np++] = 0;
  s->nparams = (uint8_t)np;
  s->colon_mask = colon;
  s->private_marker = marker;
  s->final = d[j];
  *consumed = j + 1;
  return true;
}
