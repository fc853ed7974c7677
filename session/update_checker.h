// The update check: once per start (and on demand from the About card) a worker
// thread asks the update endpoint for a small JSON document naming the newest
// release and compares it with the built-in version. The frame polls the result
// and posts one update alert. Velto downloads and runs nothing: the alert only
// opens the release's https page.
#pragma once
#include "qor_core/base/base_inc.h"

// This build's version, from the build (VELTO_VERSION in CMakeLists.txt).
#ifndef VELTO_VERSION_TEXT
#error "VELTO_VERSION_TEXT is defined by the build"
#endif
#define UPDATE_BUILTIN_VERSION VELTO_VERSION_TEXT
#define UPDATE_BODY_MAX (64u * 1024u)            // a longer document fails the check
#define UPDATE_START_DELAY_US 1500000ull
#define UPDATE_ENDPOINT_MAX 255u

struct UpdateVersion {
  u32 major, minor, patch;   // saturate at 0xFFFFFFFF
  b32 prerelease;
};

// The endpoint as https://host[:port][/prefix]; the document is prefix + "/version.json".
struct UpdateEndpoint {
  char host[256];
  u32 host_len;
  u16 port;
  char path[256];            // "/version.json" after the prefix, NUL-terminated
  u32 path_len;
};

// Why a check found nothing, in words for the About card: one short phrase such
// as "could not reach the update server: the server name could not be resolved
// (error 12007)".
enum : u32 { UPDATE_FAILURE_MAX = 192 };
struct UpdateFailure {
  char text[UPDATE_FAILURE_MAX];
  u32 length;
};
void update_failure_set(UpdateFailure *failure, const char *format, ...);
// What a WinHTTP or Windows network error number means, in a few words; empty
// for a number not in the table.
String8 update_error_meaning(u32 code);

// How the last finished check ended.
enum UpdateOutcome : u32 {
  UpdateOutcome_None = 0,
  UpdateOutcome_Newer = 1,
  UpdateOutcome_Current = 2,
  UpdateOutcome_Failed = 3,
};

// Fetches the document's body from the endpoint; empty on any failure, after one
// run-log line saying why and the reason written to *failure (the product's is
// update_http_get; tests inject their own).
typedef String8 UpdateFetchFunction(Arena *arena, const UpdateEndpoint *endpoint, UpdateFailure *failure);

struct UpdateState {
  u32 started;               // UI thread: a check was started
  u32 done;                  // worker: the last started check finished (stored with release order)
  u32 running;               // a worker runs; a request meanwhile is ignored
  u32 available;
  u32 outcome;               // worker: an UpdateOutcome of the last finished check
  UpdateFailure failure;     // worker: why it failed (outcome Failed)
  char version[32];
  u32 version_len;
  char version_name[64];
  u32 version_name_len;
  char download_url[256];
  u32 download_url_len;
  char release_notes[256];
  u32 release_notes_len;
  u64 start_us;
  u32 posted;                // UI thread: the last finished check was handled
  // UI thread: the address of the posted alert, copied once its check was done,
  // so a later check's worker never writes what an activation reads.
  char alert_url[256];
  u32 alert_url_len;
  b32 endpoint_ok;           // no valid endpoint: no check is ever made
  UpdateEndpoint endpoint;
  UpdateFetchFunction *fetch;
};

// What the frame posts when a check found a newer version.
struct UpdateAlert {
  char title[64];
  u32 title_len;
  char body[128];
  u32 body_len;
};

// endpoint: the build's setting, or the test option's value when it is valid; an empty or
// invalid one makes no check at all (logged once).
void update_init(UpdateState *u, u64 start_us, String8 endpoint, UpdateFetchFunction *fetch);
// Every frame. Returns 1 (and fills *alert) when a finished check found a newer version.
b32 update_tick(UpdateState *u, u64 now_us, UpdateAlert *alert);
// The page an activated update alert opens (UI thread): the posted check's
// address, else the build's download page.
String8 update_alert_url(UpdateState *u);
// Starts another check at once unless one is running. Returns 1 when one was started.
b32 update_check_now(UpdateState *u);
// The About card's line for the last check: "Checking for updates…" while one
// runs, then "Velto is up to date.", "Version %s is available." or the reason
// it failed as a sentence ("Could not reach the update server: … (error
// 12007)."); empty before the first check. UI thread.
String8 update_status_text(UpdateState *u, char *buffer, u32 capacity);
// The worker's whole job, callable directly by tests.
void update_run_check(UpdateState *u);

// The build's endpoint setting (empty: this build makes no checks).
String8 update_builtin_endpoint(void);
String8 update_builtin_download_page(void);
b32 update_endpoint_parse(String8 text, UpdateEndpoint *out);
String8 update_json_find_string(String8 text, String8 key);
UpdateVersion update_parse_version(String8 text);
b32 update_version_is_newer(UpdateVersion document, UpdateVersion built_in);
b32 update_version_text_ok(String8 text);
// Copies `text` into out[capacity] with a NUL: control characters dropped, cut at a UTF-8
// boundary. Returns the length.
u32 update_copy_clean(char *out, u32 capacity, String8 text);
// Reads the document into u (the texts, available); nothing when it is not newer or bad.
void update_apply_document(UpdateState *u, String8 body);

// WinHTTP over TLS; the POSIX backend returns empty.
String8 update_http_get(Arena *arena, const UpdateEndpoint *endpoint, UpdateFailure *failure);
