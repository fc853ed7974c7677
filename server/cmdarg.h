// The one reader of the numbers and ids that the controller's and the window's
// commands take, and the words of its refusals, so every command refuses
// garbage the same way: a number is read whole (digits only, no sign, no
// blanks, nothing after it) and must lie in its range.
#pragma once
#include "qor_core/base/base_inc.h"

enum CmdArgStatus : u32 {
  CmdArg_Ok,
  CmdArg_Missing,                        // no text at all
  CmdArg_NotNumber,                      // letters, blanks, a fraction or a sign other than '-'
  CmdArg_Negative,                       // '-' followed by digits
  CmdArg_OutOfRange,                     // digits outside [min, max], however many
};

// One numeric argument as a command names it ("cols", "pane id") and its range.
struct CmdArgNumber {
  const char *name;
  u64 min, max;
};

CmdArgStatus cmdarg_number_read(String8 text, u64 min, u64 max, u64 *out);
// The cause of a refusal in words: "missing <cols>", "cols 'abc' is not a
// whole number", "cols '-5' is negative (10 to 256)", "cols '900' is out of
// range (10 to 256)"; a range with no ceiling but the number's width says
// "(at least 1)", or "is too large (at most ...)" past it. Empty for CmdArg_Ok.
String8 cmdarg_cause(Arena *arena, CmdArgStatus status, const CmdArgNumber *arg, String8 text);
// Reads `text` as `arg`; on failure *out_cause holds the cause.
b32 cmdarg_read(Arena *arena, const CmdArgNumber *arg, String8 text, u64 *out, String8 *out_cause);
// Whether `text` is a word of decimal digits only (any length): the form of an id.
b32 cmdarg_is_digits(String8 text);
