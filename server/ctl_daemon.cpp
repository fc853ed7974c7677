// The controller's daemon commands: one framed request on the daemon's control
// pipe, its reply checked strictly (magic, version, request id, kind, length,
// and each body's own lengths) before anything is printed or written.
#include "server/ctl.h"
#include "server/veltod_frame.h"
#include "server/guicmd.h"
#include <stdlib.h>

// Turns one daemon command line into a request, a printed result and an exit code.
// ctl_daemon_command first has ctl_daemon_refusal judge the line, then parses it again for its
// values, encodes a body and passes it to ctl_daemon_exchange, the one place here that touches the
// pipe. Reply bodies are allocated in the caller's arena and stay there after the call. Exit codes
// are 0 for done, 1 for a request or file write that failed, 2 for a line that was refused. One
// constant id is enough because each exchange waits for its reply before returning.
enum : u64 { CTL_DAEMON_REQUEST_ID = 1 };

// Besides success, the result tells the caller whether the user has already seen a reason, so that
// exactly one message is printed for a failure.
enum CtlRequestResult : u32 {
  CtlRequest_Ok,
  CtlRequest_DaemonError,                // an error reply, already printed
  CtlRequest_Failed,                     // no reply, or one that is not this request's
};

// Writes header and body, then reads header and body, in that order. out_reply stays empty unless
// the result is CtlRequest_Ok. A Failed result can leave part of a reply unread in the pipe, so
// the pipe must not carry another exchange after it.
static CtlRequestResult ctl_daemon_exchange(CtlDaemonPipe *pipe, Arena *arena, u16 kind, String8 body, String8 *out_reply,
                                            FILE *err) {
  *out_reply = str8_empty();
  // Tested before the first write, so a body that is too large leaves the pipe untouched.
  if (body.size > VELTOD_BODY_MAX) return CtlRequest_Failed;
  u8 head[VELTOD_HEADER_SIZE];
  veltod_header_encode(head, kind, (u32)body.size, CTL_DAEMON_REQUEST_ID);
  if (!pipe->write(pipe->user, head, sizeof(head))) return CtlRequest_Failed;
  // A request without a body, such as list, is the header alone.
  if (body.size && !pipe->write(pipe->user, body.str, body.size)) return CtlRequest_Failed;
  if (!pipe->read(pipe->user, head, sizeof(head))) return CtlRequest_Failed;
  VeltodFrameHeader reply;
  if (veltod_header_decode(head, sizeof(head), &reply) != VeltodHeader_Ok) return CtlRequest_Failed;
  VeltodReplyStatus status = veltod_reply_check(&reply, kind, CTL_DAEMON_REQUEST_ID);
  // An error reply passes this test on purpose: its body holds the message and still has to be
  // read.
  if (status == VeltodReply_WrongId || status == VeltodReply_WrongKind) return CtlRequest_Failed;
  // One byte more than the body, for the terminator: a 5-byte reply takes 6, has its zero at index
  // 5 and is still reported as size 5. The length is widened before the 1 is added so that the sum
  // cannot wrap.
  u8 *bytes = push_array_no_zero(arena, u8, (u64)reply.body_length + 1);
  if (reply.body_length && !pipe->read(pipe->user, bytes, reply.body_length)) return CtlRequest_Failed;
  bytes[reply.body_length] = 0;
  String8 reply_body = str8(bytes, reply.body_length);
  if (status == VeltodReply_Error) {
    fprintf(err, "daemon error: %.*s\n", str8_varg(reply_body));
    return CtlRequest_DaemonError;
  }
  *out_reply = reply_body;
  return CtlRequest_Ok;
}

// Folds the three results into yes or no. A daemon's error text has still gone to err by then, but
// the caller cannot tell that case from a broken exchange.
b32 ctl_daemon_request(CtlDaemonPipe *pipe, Arena *arena, u16 kind, String8 body, String8 *out_reply, FILE *err) {
  return ctl_daemon_exchange(pipe, arena, kind, body, out_reply, err) == CtlRequest_Ok;
}

// Gives exit code 1 for both kinds of failure, but prints only for CtlRequest_Failed, since the
// exchange has printed the daemon's own error.
static int ctl_request_failed(CtlOutput *o, CtlRequestResult result) {
  if (result == CtlRequest_Failed) fprintf(o->err, "%serror:%s daemon request failed\n", o->err_palette->error, o->err_palette->reset);
  return 1;
}

static int ctl_daemon_list(CtlDaemonPipe *pipe, Arena *arena, CtlOutput *o) {
  const CtlPalette *p = o->palette;
  String8 reply;
  CtlRequestResult r = ctl_daemon_exchange(pipe, arena, VeltodMessageKind_List, str8_empty(), &reply, o->err);
  if (r != CtlRequest_Ok) return ctl_request_failed(o, r);
  VeltodListReader list;
  // The exchange succeeded but its body is no list, so Failed is passed by hand to get the general
  // message printed.
  if (!veltod_list_reader_begin(reply, &list)) return ctl_request_failed(o, CtlRequest_Failed);
  fprintf(o->out, "%sDaemon terminals%s (%s%u live%s):\n", p->title, p->reset, p->success, list.count, p->reset);
  if (list.count == 0) fprintf(o->out, "  %s(no active daemon terminal sessions)%s\n", p->muted, p->reset);
  VeltodListEntry e;
  while (veltod_list_reader_next(&list, &e)) {
    fprintf(o->out, "  %s[%llu]%s pid=%s%u%s %s%ux%u%s state=%s%u (%s)%s seq=%s%llu%s %s%.*s%s\n", p->muted,
            (unsigned long long)e.session_id, p->reset, p->argument, e.pid, p->reset, p->muted, e.cols, e.rows, p->reset,
            p->command, e.state, ctl_daemon_state_word(e.state), p->reset, p->muted, (unsigned long long)e.sequence, p->reset,
            p->description, str8_varg(e.command), p->reset);
  }
  // The loop stops both at the end of the list and at an entry that cannot be read; only this call
  // tells them apart. Rows printed before a bad entry stay on the screen.
  return veltod_list_reader_failed(&list) ? 1 : 0;
}

// The program and its arguments as the window's spawn takes them: --dir or
// --cwd (either spelling, before or after the program) name the folder, a
// relative one the controller's; the other words are the command line, joined
// and quoted as the window's line is, or taken as they are when there is one
// word (`spawn --daemon "cmd /k dir"`).
b32 ctl_daemon_spawn_parse(Arena *arena, u64 argc, char **argv, String8 cwd, String8 *out_command, String8 *out_folder) {
  String8 folder = str8_empty();
  String8Chain line = {};
  u64 words = 0;
  // Keeps the latest word unquoted, because the chain holds only the quoted form. With cwd
  // C:\work, the words --dir src cmd /k dir give folder C:\work\src and a command joined from
  // three words, while a single word "cmd /k dir" is passed on through this variable.
  String8 only = str8_empty();
  for (u64 i = 0; i < argc; i += 1) {
    String8 arg = str8_cstring(argv[i]);
    String8 value;
    b32 inline_value = 0;
    // The folder options as the window reads them; a title means nothing here.
    if (guicmd_option_word(arg, &value, &inline_value) == GuiCmdOption_Folder && (inline_value || i + 1 < argc)) {
      // The step to the next word stays in range because the condition above asks for a following
      // word when there is no inline value. A folder option that comes last without a value fails
      // that condition and becomes part of the command.
      String8 given = inline_value ? value : str8_cstring(argv[++i]);
      // The first folder that is not empty wins; later ones are dropped, but still kept out of the
      // command.
      if (!folder.size) folder = given;
      continue;
    }
    if (words) str8_chain_append(arena, &line, str8_lit(" "));
    argv_quote_append(arena, &line, arg);
    only = arg;
    words += 1;
  }
  *out_command = words == 1 ? only : str8_chain_join(arena, &line, 0);
  *out_folder = ctl_folder_absolute(arena, folder, cwd);
  // Both outputs are set even when the line is refused, so the return value must be looked at
  // before they are used.
  return out_command->size > 0 && out_command->size <= CTL_LINE_MAX;
}

static int ctl_daemon_spawn(CtlDaemonPipe *pipe, Arena *arena, CtlOutput *o, String8 command, String8 folder) {
  const CtlPalette *p = o->palette;
  VeltodSpawnRequest request = {80, 24, command, folder};
  // The size is worked out first because command and folder vary in length; the buffer is then
  // allocated to fit exactly.
  u64 size = veltod_spawn_request_size(request.command, request.folder);
  VeltodWriter w = veltod_writer(push_array_no_zero(arena, u8, size), size);
  if (!veltod_spawn_request_encode(&w, &request)) return ctl_request_failed(o, CtlRequest_Failed);
  String8 reply;
  CtlRequestResult r = ctl_daemon_exchange(pipe, arena, VeltodMessageKind_Spawn, str8(w.data, w.size), &reply, o->err);
  if (r != CtlRequest_Ok) return ctl_request_failed(o, r);
  VeltodSpawnReply spawned;
  if (!veltod_spawn_reply_decode(reply, &spawned)) return ctl_request_failed(o, CtlRequest_Failed);
  fprintf(o->out, "%s%s%s daemon spawned terminal_id=%s%llu%s\n", p->success, p->ok_mark, p->reset, p->argument,
          (unsigned long long)spawned.session_id, p->reset);
  return 0;
}

// For requests whose reply body carries nothing to show: an Ok result alone counts as success, and
// the caller prints its own line when this returns 0.
static int ctl_daemon_simple(CtlDaemonPipe *pipe, Arena *arena, CtlOutput *o, u16 kind, VeltodWriter *w) {
  String8 reply;
  CtlRequestResult r = ctl_daemon_exchange(pipe, arena, kind, str8(w->data, w->size), &reply, o->err);
  return r == CtlRequest_Ok ? 0 : ctl_request_failed(o, r);
}

// The reply is received and decoded in full before the file is touched, so a failed request leaves
// an existing file as it was.
static int ctl_daemon_snapshot(CtlDaemonPipe *pipe, Arena *arena, CtlOutput *o, u64 id, const char *file) {
  const CtlPalette *p = o->palette;
  u8 body[VELTOD_ID_REQUEST_SIZE];
  VeltodWriter w = veltod_writer(body, sizeof(body));
  veltod_id_request_encode(&w, id);
  String8 reply;
  CtlRequestResult r = ctl_daemon_exchange(pipe, arena, VeltodMessageKind_Snapshot, str8(body, w.size), &reply, o->err);
  if (r != CtlRequest_Ok) return ctl_request_failed(o, r);
  VeltodSnapshotReply snapshot;
  if (!veltod_snapshot_reply_decode(reply, &snapshot)) return ctl_request_failed(o, CtlRequest_Failed);
  // Written beside the file and moved over it: a failed write leaves what was
  // there. A read-only file is the user's to keep: never replaced.
  b32 read_only = (os_path_properties(str8_cstring(file)).flags & (PathFlag_ReadOnly | PathFlag_Directory)) == PathFlag_ReadOnly;
  // A read-only file skips the write altogether. A directory that also carries the read-only flag
  // does not count as one, since both bits survive the mask; it goes on to the write and gets the
  // system's own reason.
  if (read_only || !os_file_write_replace(str8_cstring(file), snapshot.bytes)) {
    String8 cause = read_only ? str8_lit("the file is read-only") : os_error_text(arena, os_last_error());
    const CtlPalette *e = o->err_palette;
    fprintf(o->err, "%serror:%s could not write %s%s%s: %.*s\n", e->error, e->reset, e->argument, file, e->reset,
            str8_varg(cause));
    return 1;
  }
  fprintf(o->out, "%s%s%s snapshot written to %s%s%s (%s%llu bytes%s)\n", p->success, p->ok_mark, p->reset, p->argument, file,
          p->reset, p->muted, (unsigned long long)snapshot.bytes.size, p->reset);
  return 0;
}

// spawn's own reading: its words are a program and its arguments, not a table's.
static b32 ctl_daemon_spawn_words(Arena *arena, u64 argc, char **argv, String8 *out_command, String8 *out_folder) {
  // The flag counts only right after spawn. Without it the program starts at argv[2], which
  // happens when ctl_main falls back to the daemon because no window answered. Testing first <
  // argc keeps the unsigned argc - first from wrapping; when it fails, the outputs are not
  // written.
  b32 daemon_flag = argc >= 3 && strcmp(argv[2], "--daemon") == 0;
  u64 first = daemon_flag ? 3 : 2;
  return first < argc && ctl_daemon_spawn_parse(arena, argc - first, argv + first, os_current_directory(arena), out_command,
                                                out_folder);
}

// Returns 0 without printing for a good line and 2 with a reason otherwise. It needs no pipe, so
// ctl_run_daemon calls it before connecting, and the second call from ctl_daemon_command adds no
// output.
int ctl_daemon_refusal(Arena *arena, u64 argc, char **argv, CtlOutput *o) {
  const CtlPalette *e = o->err_palette;
  const char *word = argc >= 2 ? argv[1] : "";
  if (strcmp(word, "spawn") == 0) {
    String8 command, folder;
    if (ctl_daemon_spawn_words(arena, argc, argv, &command, &folder)) return 0;
    fprintf(o->err, "%serror:%s spawn: missing <command> (or longer than %u bytes)\n", e->error, e->reset, (u32)CTL_LINE_MAX);
    return 2;
  }
  CtlDaemonArgs args;
  String8 cause;
  CtlDaemonParse parsed = ctl_daemon_parse(arena, argc, argv, &args, &cause);
  if (parsed == CtlDaemonParse_Ok) return 0;
  if (parsed == CtlDaemonParse_UnknownWord) {
    fprintf(o->err, "%serror:%s unrecognized command '%s%s%s'. Run '%s%s --help%s' for available commands.\n", e->error,
            e->reset, e->argument, word, e->reset, e->command, o->program, e->reset);
  } else {
    // args.command is set here, as only the unknown word leaves it null. `list x` ends in "(usage:
    // list)" with no stray space, a bad resize in "(usage: resize <id> <cols> <rows>)".
    String8 usage = ctl_daemon_usage(arena, args.command);
    fprintf(o->err, "%serror:%s %s: %.*s (usage: %s%s%s%.*s%s)\n", e->error, e->reset, word, str8_varg(cause), e->command, word,
            usage.size ? " " : "", str8_varg(usage), e->reset);
  }
  return 2;
}

int ctl_daemon_command(CtlDaemonPipe *pipe, Arena *arena, u64 argc, char **argv, CtlOutput *o) {
  const CtlPalette *p = o->palette;
  // Must stay first: it proves that argv[1] exists and that the line parses, which is why the
  // parse results further down are not looked at again.
  if (int refused = ctl_daemon_refusal(arena, argc, argv, o)) return refused;
  const char *word = argv[1];
  if (strcmp(word, "spawn") == 0) {
    String8 command, folder;
    ctl_daemon_spawn_words(arena, argc, argv, &command, &folder);
    return ctl_daemon_spawn(pipe, arena, o, command, folder);
  }
  CtlDaemonArgs args;
  String8 cause;
  ctl_daemon_parse(arena, argc, argv, &args, &cause);
  // Values are stored by argument position: `resize 7 120 40` gives numbers 7, 120 and 40, while
  // input and snapshot have their text in texts[1]. For list this is the zero left by the parser,
  // and it is not used.
  u64 id = args.numbers[0];
  switch (args.command->request) {
    case VeltodMessageKind_List: return ctl_daemon_list(pipe, arena, o);
    case VeltodMessageKind_Snapshot: return ctl_daemon_snapshot(pipe, arena, o, id, args.texts[1]);
    case VeltodMessageKind_Input: {
      VeltodInputRequest request = {id, str8_cstring(args.texts[1])};
      // The text is sent exactly as typed, with no Enter added; the parser has already refused an
      // empty one.
      u64 size = VELTOD_INPUT_REQUEST_HEAD_SIZE + request.bytes.size;
      VeltodWriter w = veltod_writer(push_array_no_zero(arena, u8, size), size);
      veltod_input_request_encode(&w, &request);
      int code = ctl_daemon_simple(pipe, arena, o, VeltodMessageKind_Input, &w);
      if (code == 0) {
        fprintf(o->out, "%s%s%s sent %s%llu bytes%s to daemon terminal %s%llu%s\n", p->success, p->ok_mark, p->reset, p->muted,
                (unsigned long long)request.bytes.size, p->reset, p->argument, (unsigned long long)id, p->reset);
      }
      return code;
    }
    case VeltodMessageKind_Resize: {
      VeltodResizeRequest request = {id, (u32)args.numbers[1], (u32)args.numbers[2]};
      u8 body[VELTOD_RESIZE_REQUEST_SIZE];
      VeltodWriter w = veltod_writer(body, sizeof(body));
      veltod_resize_request_encode(&w, &request);
      int code = ctl_daemon_simple(pipe, arena, o, VeltodMessageKind_Resize, &w);
      if (code == 0) {
        fprintf(o->out, "%s%s%s resized daemon terminal %s%llu%s to %s%ux%u%s\n", p->success, p->ok_mark, p->reset, p->argument,
                (unsigned long long)id, p->reset, p->argument, request.cols, request.rows, p->reset);
      }
      return code;
    }
    case VeltodMessageKind_Terminate: {
      u8 body[VELTOD_ID_REQUEST_SIZE];
      VeltodWriter w = veltod_writer(body, sizeof(body));
      veltod_id_request_encode(&w, id);
      int code = ctl_daemon_simple(pipe, arena, o, VeltodMessageKind_Terminate, &w);
      if (code == 0) {
        fprintf(o->out, "%s%s%s terminated daemon terminal %s%llu%s\n", p->success, p->ok_mark, p->reset, p->argument,
                (unsigned long long)id, p->reset);
      }
      return code;
    }
  }
  // Reached only by a request kind without a case above. A new row in the command table needs its
  // case here, or its line passes every check and then ends with 2 and no message.
  return 2;
}
