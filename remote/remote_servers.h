// The window's list of enrolled remote session servers (at most 16) with their
// state, status text and shell catalogue, kept in %APPDATA%\Velto\remote_servers.bin.
// The UI thread owns the list; enrolment and reconnect workers reach it only
// through the event queue, which the frame drains.
#pragma once
#include "qor_core/base/base_os.h"
#include "remote/remote_invite.h"
#include "remote/remote_reply.h"

enum : u32 {
  REMOTE_SERVERS_MAX = 16,
  REMOTE_NAME_CAP = 96,
  REMOTE_STATUS_CAP = 160,
  REMOTE_SERVERS_FILE_VERSION = 1,
  REMOTE_SERVERS_HEADER_SIZE = 16,
  REMOTE_SERVERS_RECORD_SIZE = 496,
};

enum RemoteServerState : u32 {
  RemoteState_None = 0,          // as loaded from the file
  RemoteState_Connecting = 1,
  RemoteState_Connected = 2,
  RemoteState_AuthorizationRequired = 3,
  RemoteState_Error = 4,
};

struct RemoteServer {
  u64 server_id;
  u16 port;
  char name[REMOTE_NAME_CAP];
  u32 name_length;
  char host[REMOTE_HOST_MAX + 1];
  u32 host_length;
  char pin[REMOTE_HEX64 + 1];
  // The client certificate's SHA-256 once a connection succeeded; until then
  // the client key's identity.
  char cert_hash[REMOTE_HEX64 + 1];
  u32 state;
  char status[REMOTE_STATUS_CAP];
  RemoteShellEntry catalog[REMOTE_SHELLS_MAX];
  u32 catalog_count;
  u64 epoch;
  // Pane sessions numbered below this one were opened on a connection that has
  // since been replaced or proved alive by a later session: their lost lanes
  // say nothing about the server's current connection (not saved).
  u64 loss_floor;
  // Its enrolment runs (not saved): a failure before its client certificate
  // was stored takes the server off the list; one after it keeps it listed.
  u32 enrolling;
};

enum RemoteEventKind : u32 {
  RemoteEvent_Status = 0,
  RemoteEvent_Catalog = 1,
  RemoteEvent_Connected = 2,
  RemoteEvent_PaneLost = 3,       // a pane session's lane lost its connection
  RemoteEvent_PaneAttached = 4,   // a pane session attached: the server answers
};

// Heap record, freed by the drain.
struct RemoteEvent {
  RemoteEvent *next;
  u32 kind;
  u64 server_id;
  u32 state;
  char text[REMOTE_STATUS_CAP];
  RemoteShellEntry catalog[REMOTE_SHELLS_MAX];
  u32 catalog_count;
  char cert_hash[REMOTE_HEX64 + 1];
  u64 epoch;
  u64 pane_serial;   // the pane session of a PaneLost or PaneAttached event
  // A failed enrolment's status event: the SHA-256 of the client certificate
  // it had already stored in the user's store, or empty (nothing stored).
  char stored_cert_hash[REMOTE_HEX64 + 1];
};

// How an enrolment ended, as the manager tells it.
enum RemoteEnrolmentEnd : u32 {
  RemoteEnrolment_Failed = 0,     // nothing was stored: the server left the list
  RemoteEnrolment_Enrolled = 1,
  RemoteEnrolment_FailedKept = 2, // failed after its certificate was stored: listed, state 3 or 4, retry by reconnecting
};

// What the last successful remote_add_invitation did.
enum RemoteAddOutcome : u32 {
  RemoteAdd_EnrolmentStarted = 0,
  RemoteAdd_ReconnectionStarted = 1,   // enrolled before: the invitation reconnects
  RemoteAdd_AlreadyConnecting = 2,     // its enrolment or reconnection already runs
  RemoteAdd_AlreadyConnected = 3,
};

struct RemoteManager {
  RemoteServer servers[REMOTE_SERVERS_MAX];
  u32 count;
  char last_error[REMOTE_STATUS_CAP];
  OsHandle event_lock;
  u32 initialised;
  volatile i32 running_workers;
  volatile i32 stopping;
  RemoteEvent *head;
  RemoteEvent *tail;
  // The file on disk did not load cleanly and stays in place: the next save keeps
  // it aside first (as ".bak" only when it reads whole by then, else under a refused name).
  b32 keep_backup;
  // The number of the last pane session opened (UI thread).
  u64 pane_serial;
  // Why remote_servers.bin was refused at load and where it is kept; the
  // window tells the user once and clears it. Empty when it loaded.
  char load_problem[REMOTE_STATUS_CAP + 64];
  // remote_servers.bin was not read because another program holds it: not
  // refused, left in place (load_problem says why; the next save keeps it first).
  b32 load_held;
  // Told on the UI thread when an enrolment ends, before a failed server is
  // taken off the list, with the cause of a failure. Set after the start.
  void (*enrollment_ended)(const RemoteServer *server, RemoteEnrolmentEnd end, const char *cause);
  // What the last successful remote_add_invitation did (UI thread).
  RemoteAddOutcome last_add;
};

// What the manager starts on Windows: the client key, the worker threads and
// the certificate store. The Windows build installs them at start-up; tests
// install fakes. A start function returns 1 when its thread runs.
struct RemotePlatform {
  b32 (*client_key_open)(u64 server_id, char out_hex[REMOTE_HEX64 + 1]);
  b32 (*enroll_start)(RemoteManager *manager, const RemoteInvitation *invitation);
  b32 (*reconnect_start)(RemoteManager *manager, const RemoteServer *server);
  b32 (*cert_installed)(const char hex[REMOTE_HEX64 + 1]);
  // Makes running workers' blocked network calls return (the manager is stopping).
  void (*workers_interrupt)(void);
  // Lets workers started from now on run normally again (the manager started).
  void (*workers_resume)(void);
};
extern RemotePlatform remote_platform;

// The manager of the window process (0 before start and after stop).
extern RemoteManager *remote_manager;

// Start and stop (the main function).
void remote_manager_start(RemoteManager *manager);
void remote_manager_stop(RemoteManager *manager);

// remote_servers_file.cpp
b32 remote_servers_load(RemoteManager *manager);
b32 remote_servers_save(RemoteManager *manager);
// The file's bytes for the list, and the list from a file's bytes (bad records
// skipped; *clean says whether every record was good).
u64 remote_servers_encode(const RemoteServer *servers, u32 count, u8 *out, u64 capacity);
u32 remote_servers_decode(const u8 *bytes, u64 size, RemoteServer *out, b32 *clean);
// "<APPDATA>/Velto/remote_servers.bin" (or "./Velto/...").
void remote_servers_path(char *out, u32 capacity);

// UI thread.
void remote_events_drain(RemoteManager *manager);
void remote_server_set_status(RemoteManager *manager, u64 server_id, u32 state, const char *text);
RemoteServer *remote_server_find(RemoteManager *manager, u64 server_id);
b32 remote_add_invitation(RemoteManager *manager, String8 text);
b32 remote_server_remove(RemoteManager *manager, u64 server_id);
b32 remote_start_reconnection(RemoteManager *manager, u64 server_id);
const char *remote_state_text(u32 state);
// The text of state 3: the server showed a certificate other than the pinned
// one (or an invitation came with another pin), and how to enrol again.
extern const char remote_text_identity_changed[];
// What ended a connection, most specific first, in words with the code:
// the pin ("the server's identity changed ..."), an SChannel status ("TLS
// failed (SChannel 0x...)"), a WinSock error ("connection refused (WinSock
// 10061)", "host name not found", "timed out" ...), else the TLS step.
void remote_failure_cause(char *out, u32 capacity, b32 pin_mismatch, u32 security_status, int socket_error, u32 phase);
// The number of a pane session being opened now (UI thread).
u64 remote_pane_serial_take(RemoteManager *manager);

// Any thread (workers). Nothing is queued once the manager stops.
void remote_event_post_status(RemoteManager *manager, u64 server_id, u32 state, const char *text);
// The failure of an enrolment that had stored its client certificate (its
// SHA-256 in hex): the server stays listed with that certificate for a retry.
void remote_event_post_enrolment_failed(RemoteManager *manager, u64 server_id, u32 state, const char *text,
                                        const char *stored_cert_hash_hex);
void remote_event_post_catalog(RemoteManager *manager, u64 server_id, const RemoteShellEntry *entries, u32 count);
void remote_event_post_connected(RemoteManager *manager, u64 server_id, u64 epoch, const char *cert_hash_hex);
// A pane session's lane lost its connection ("Connection lost"), or the session
// attached. A loss marks the server lost only when no later connection to it
// (a reconnection, or a pane session opened later that attached) is known.
void remote_event_post_pane_lost(RemoteManager *manager, u64 server_id, u64 pane_serial);
void remote_event_post_pane_attached(RemoteManager *manager, u64 server_id, u64 pane_serial);
// A worker's end: -1 on the running count.
void remote_worker_done(RemoteManager *manager);
b32 remote_manager_stopping(RemoteManager *manager);
