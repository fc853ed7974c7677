// Numbers read whole and in range, with the refusal named.
#include "server/cmdarg.h"

b32 cmdarg_is_digits(String8 text) {
  if (!text.size) return 0;
  for (u64 i = 0; i < text.size; i += 1) {
    if (text.str[i] < '0' || text.str[i] > '9') return 0;
  }
  return 1;
}

CmdArgStatus cmdarg_number_read(String8 text, u64 min, u64 max, u64 *out) {
  *out = 0;
  if (!text.size) return CmdArg_Missing;
  if (text.str[0] == '-' && cmdarg_is_digits(str8_skip(text, 1))) return CmdArg_Negative;
  if (!cmdarg_is_digits(text)) return CmdArg_NotNumber;
  u64 value = 0;
  b32 overflow = 0;
  for (u64 i = 0; i < text.size && !overflow; i += 1) {
    u64 digit = (u64)(text.str[i] - '0');
    if (value > (~0ull - digit) / 10) overflow = 1;
    else value = value * 10 + digit;
  }
  if (overflow || value < min || value > max) return CmdArg_OutOfRange;
  *out = value;
  return CmdArg_Ok;
}

String8 cmdarg_cause(Arena *arena, CmdArgStatus status, const CmdArgNumber *arg, String8 text) {
  // A long argument is named by its start: the cause stays one line.
  String8 shown = str8_prefix(text, 40);
  const char *more = text.size > shown.size ? "..." : "";
  switch (status) {
    case CmdArg_Ok: return str8_empty();
    case CmdArg_Missing: return str8_printf(arena, "missing <%s>", arg->name);
    case CmdArg_NotNumber:
      return str8_printf(arena, "%s '%.*s%s' is not a whole number", arg->name, str8_varg(shown), more);
    case CmdArg_Negative:
    case CmdArg_OutOfRange: {
      // A range open at the top (ids) is named by its floor: its ceiling is
      // only the width of the number, and that shows only for a number past it.
      u64 value = 0;
      b32 fits = cmdarg_number_read(text, 0, ~0ull, &value) == CmdArg_Ok;
      const char *what = status == CmdArg_Negative ? "negative" : "out of range";
      if (arg->max != ~0ull) {
        return str8_printf(arena, "%s '%.*s%s' is %s (%llu to %llu)", arg->name, str8_varg(shown), more, what,
                           (unsigned long long)arg->min, (unsigned long long)arg->max);
      }
      if (status == CmdArg_OutOfRange && !fits) {
        return str8_printf(arena, "%s '%.*s%s' is too large (at most %llu)", arg->name, str8_varg(shown), more,
                           (unsigned long long)arg->max);
      }
      return str8_printf(arena, "%s '%.*s%s' is %s (at least %llu)", arg->name, str8_varg(shown), more, what,
                         (unsigned long long)arg->min);
    }
  }
  return str8_empty();
}

b32 cmdarg_read(Arena *arena, const CmdArgNumber *arg, String8 text, u64 *out, String8 *out_cause) {
  CmdArgStatus status = cmdarg_number_read(text, arg->min, arg->max, out);
  *out_cause = cmdarg_cause(arena, status, arg, text);
  return status == CmdArg_Ok;
}
