// The Wine compatibility shim and the session's side of it. Under Wine 8 a child
// started on a pseudo console gets no console standard handles, resizing is not
// implemented, a written Ctrl+C kills the whole console and a closed console
// leaves a busy child alive. The shim (velto.exe behind CONPTY_SHIM_ARG) runs on
// the pseudo console, opens CONIN$/CONOUT$ as the shell's standard handles,
// resizes the console buffer and raises Ctrl+C when asked; the session keeps it
// and the shell in a job object that kills both when the session closes.
//
// Messages from the session (control pipe), each a ConptyShimMessage followed by
// its UTF-16 payload: Start (application path and command line), Resize, CtrlC,
// KeysUnread. Answers (status pipe): one ConptyShimStatus per Start, then one
// ConptyShimKeys per KeysUnread (a late answer to an earlier question is told
// apart by its number).
//
// Whether a program waits on a read of the console cannot be asked directly.
// Wine's console host hands every input record to a waiting read as it comes,
// so an input buffer that holds records has no read waiting; an empty one is
// probed with one menu record (which programs ignore, and a line read passes
// over): taken at once means a read waits. An untaken probe stays until the
// next read takes it, and no second one is written while it is there.
#pragma once
#if defined(_WIN32)
#include "terminal/conpty_session.h"

enum : u32 {
  CONPTY_SHIM_MAGIC = 0x31534356u,   // "VCS1"
  ConptyShimMessage_Start = 1,
  ConptyShimMessage_Resize = 2,
  ConptyShimMessage_CtrlC = 3,
  ConptyShimMessage_KeysUnread = 4,
  CONPTY_SHIM_PAYLOAD_MAX = 4096 + 260,   // UTF-16 units
  CONPTY_SHIM_PROBE_COMMAND = 0x56435052u, // "VCPR": the menu record's command id
};

struct ConptyShimMessage {
  u32 magic;
  u32 kind;
  u32 cols, rows;            // Resize, and the size at Start
  u32 app_units;             // Start: application path units (0 = search), then
  u32 line_units;            //        command-line units, no NULs
  u32 query;                 // KeysUnread: the question's number, given back in the answer
};

struct ConptyShimKeys {
  u32 magic;
  u32 query;                 // the question answered
  u32 known;                 // 1 when the console could be read
  u32 keys;                  // key presses its console holds unread
  u32 reading;               // 1 when a read of the console waits (the shell at its prompt)
};

struct ConptyShimStatus {
  u32 error;                 // 0 on success, else the CreateProcessW error
  u32 process_id;            // the shell's process id
};

// Session side: starts the shim on the session's pseudo console once, then asks
// it to start the command line. Returns 0 (pi = the shim's process) or the error.
DWORD conpty_shim_create(ConptySession *session, WCHAR *line, const WCHAR *cwd, PROCESS_INFORMATION *pi);
// Ends the shim after a failed start (closes its pipes and job).
void conpty_shim_release(ConptySession *session);
void conpty_input_queue_free(ConptySession *session);
#endif
