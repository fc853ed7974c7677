// The controller's daemon commands as one table: each word, the request it
// sends and its arguments in order. The help screen, the choice of face and
// the checking of a command line are views of it, so a command refuses a bad
// or missing argument before any pipe is opened, naming which one and why.
#include "server/ctl.h"
#include "server/veltod_frame.h"
#include "server/veltod_rules.h"

#define CTL_ID_ARG(label) {CtlArg_Number, {label, 1, ~0ull}}
#define CTL_TEXT_ARG(label) {CtlArg_Text, {label, 0, 0}}

const CtlDaemonCommand ctl_daemon_commands[CTL_DAEMON_COMMAND_COUNT] = {
    {"list", VeltodMessageKind_List, 0, {}, "List live background terminals in daemon"},
    {"terminate", VeltodMessageKind_Terminate, 1, {CTL_ID_ARG("terminal_id")}, "Terminate daemon terminal session"},
    {"input", VeltodMessageKind_Input, 2, {CTL_ID_ARG("id"), CTL_TEXT_ARG("text")}, "Inject text into terminal as typed (backslashes are sent as they are)"},
    {"resize", VeltodMessageKind_Resize, 3,
     {CTL_ID_ARG("id"), {CtlArg_Number, {"cols", VELTOD_COLS_MIN, VELTOD_COLS_MAX}},
      {CtlArg_Number, {"rows", VELTOD_ROWS_MIN, VELTOD_ROWS_MAX}}},
     "Resize terminal rows and columns"},
    {"snapshot", VeltodMessageKind_Snapshot, 2, {CTL_ID_ARG("id"), CTL_TEXT_ARG("file")}, "Dump terminal scrollback buffer to file"},
};

const CtlDaemonCommand *ctl_daemon_command_find(const char *word) {
  for (const CtlDaemonCommand &c : ctl_daemon_commands) {
    if (word && strcmp(word, c.word) == 0) return &c;
  }
  return 0;
}

String8 ctl_daemon_usage(Arena *arena, const CtlDaemonCommand *command) {
  String8Chain out = {};
  for (u32 i = 0; i < command->arg_count; i += 1) {
    str8_chain_append(arena, &out, str8_printf(arena, "%s<%s>", i ? " " : "", command->args[i].number.name));
  }
  return str8_chain_join(arena, &out, 0);
}

CtlDaemonParse ctl_daemon_parse(Arena *arena, u64 argc, char **argv, CtlDaemonArgs *out, String8 *out_cause) {
  *out = CtlDaemonArgs{};
  *out_cause = str8_empty();
  const CtlDaemonCommand *command = ctl_daemon_command_find(argc >= 2 ? argv[1] : 0);
  if (!command) return CtlDaemonParse_UnknownWord;
  out->command = command;
  u64 given = argc - 2;
  for (u32 i = 0; i < command->arg_count; i += 1) {
    const CtlArgSpec *arg = &command->args[i];
    String8 text = i < given ? str8_cstring(argv[2 + i]) : str8_empty();
    if (arg->kind == CtlArg_Text) {
      // An empty text or file is as missing as an absent one: there is nothing to send or write.
      if (!text.size) {
        *out_cause = str8_printf(arena, "missing <%s>", arg->number.name);
        return CtlDaemonParse_BadArguments;
      }
      out->texts[i] = argv[2 + i];
    } else if (!cmdarg_read(arena, &arg->number, text, &out->numbers[i], out_cause)) {
      return CtlDaemonParse_BadArguments;
    }
  }
  if (given > command->arg_count) {
    String8 extra = str8_cstring(argv[2 + command->arg_count]);
    *out_cause = str8_printf(arena, "unexpected argument '%.*s'", (int)min_of(extra.size, (u64)40), extra.str);
    return CtlDaemonParse_BadArguments;
  }
  return CtlDaemonParse_Ok;
}
