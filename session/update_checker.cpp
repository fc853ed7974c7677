// The update check's portable half: the endpoint, the document's reading, the version
// comparison, and the worker's and the frame's steps. The HTTPS fetch is per OS.
#include "session/update_checker.h"
#include <stdarg.h>
#include <stdio.h>

// Runs an update check on a detached worker and hands its result to the frame. After update_init,
// update_tick starts the first check once the delay has passed, or update_check_now starts one on
// request. The worker fetches a version document, finds its strings by a plain search, compares
// versions and fills the state. Two atomic flags govern the sharing: running refuses a second
// worker, and done, set last, tells the frame that the results can be read. update_tick then
// raises at most one alert for a started check.
static void update_store_done(u32 *flag, u32 value) { __atomic_store_n(flag, value, __ATOMIC_SEQ_CST); }
static u32 update_load_done(const u32 *flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }

// Splits the endpoint into host, port and path, writing them after the last test has passed, so a
// refused address leaves out zeroed. After the scheme, h:8443/app/ gives host h, port 8443 and
// path /app/version.json.
b32 update_endpoint_parse(String8 text, UpdateEndpoint *out) {
  memset(out, 0, sizeof(*out));
  String8 scheme = str8_lit("https://");
  if (text.size <= scheme.size || text.size > UPDATE_ENDPOINT_MAX) return 0;
  if (!str8_matches(str8_prefix(text, scheme.size), scheme, StringMatchFlag_CaseInsensitive)) return 0;
  String8 rest = str8_skip(text, scheme.size);
  for (u64 i = 0; i < rest.size; i += 1) {
    u8 c = rest.str[i];
    // The file name is appended to the path, so a query or fragment would swallow it, and an '@'
    // would put user information before the host. Blanks, control bytes and non-ASCII bytes are
    // refused too.
    if (c <= ' ' || c >= 0x7F || c == '\\' || c == '?' || c == '#' || c == '@') return 0;
  }
  u64 slash = 0;
  while (slash < rest.size && rest.str[slash] != '/') slash += 1;
  String8 authority = str8_prefix(rest, slash);
  String8 prefix = str8_skip(rest, slash);
  while (prefix.size && prefix.str[prefix.size - 1] == '/') prefix.size -= 1;
  // A colon position equal to the authority's size stands for no port, which keeps 443.
  u64 colon = authority.size;
  for (u64 i = 0; i < authority.size; i += 1) {
    if (authority.str[i] == ':') colon = i;
  }
  String8 host = str8_prefix(authority, colon);
  if (host.size == 0 || host.size >= sizeof(out->host)) return 0;
  u32 port = 443;
  if (colon < authority.size) {
    String8 digits = str8_skip(authority, colon + 1);
    // Five digits reach 99999 at most, so the sum cannot overflow before the range test.
    if (digits.size == 0 || digits.size > 5) return 0;
    port = 0;
    for (u64 i = 0; i < digits.size; i += 1) {
      if (digits.str[i] < '0' || digits.str[i] > '9') return 0;
      port = port * 10 + (digits.str[i] - '0');
    }
    if (port == 0 || port > 65535) return 0;
  }
  String8 file = str8_lit("/version.json");
  // The strict bound leaves a byte for the terminating zero, which the memset has already written.
  if (prefix.size + file.size >= sizeof(out->path)) return 0;
  memcpy(out->host, host.str, host.size);
  out->host_len = (u32)host.size;
  out->port = (u16)port;
  memcpy(out->path, prefix.str, prefix.size);
  memcpy(out->path + prefix.size, file.str, file.size);
  out->path_len = (u32)(prefix.size + file.size);
  return 1;
}

// Returns a view of the first string value that follows the quoted key, at whatever depth it
// stands; this is a search, not a JSON parse. {"version": "1.4.0"} gives 1.4.0. Escapes are left
// undecoded, and a key followed by something other than a string is passed over.
String8 update_json_find_string(String8 text, String8 key) {
  if (key.size == 0) return str8_empty();
  // The bound covers the key and both its quotes, so the closing quote can be read without a
  // further test.
  for (u64 at = 0; at + key.size + 2 <= text.size; at += 1) {
    if (text.str[at] != '"' || text.str[at + key.size + 1] != '"') continue;
    if (memcmp(text.str + at + 1, key.str, key.size) != 0) continue;
    u64 i = at + key.size + 2;
    while (i < text.size && (text.str[i] == ' ' || text.str[i] == '\t' || text.str[i] == '\r' ||
                             text.str[i] == '\n' || text.str[i] == ':')) {
      i += 1;
    }
    if (i >= text.size || text.str[i] != '"') continue;
    u64 first = i + 1;
    for (u64 j = first; j < text.size; j += 1) {
      if (text.str[j] == '\\') {
        // The byte after a backslash is skipped, so an escaped quote does not end the value.
        j += 1;
        continue;
      }
      if (text.str[j] == '"') return str8_substr(text, first, j);
    }
    return str8_empty();   // the value never ends
  }
  return str8_empty();
}

static u32 update_read_number(String8 text, u64 *at) {
  u64 value = 0;
  while (*at < text.size && text.str[*at] >= '0' && text.str[*at] <= '9') {
    value = value * 10 + (text.str[*at] - '0');
    // Holding the value at the 32-bit maximum keeps a long run of digits from wrapping round to a
    // small version; the next multiplication still fits in 64 bits.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    *at += 1;
  }
  return (u32)value;
}

// Missing parts read as 0: v1.4 is 1.4.0, and 1.2-rc is 1.2.0 with prerelease set. A '-' or '+'
// directly after the last number read sets that flag.
UpdateVersion update_parse_version(String8 text) {
  UpdateVersion v = {};
  u64 at = 0;
  while (at < text.size && (text.str[at] == ' ' || text.str[at] == '\t' || text.str[at] == 'v' || text.str[at] == 'V')) at += 1;
  v.major = update_read_number(text, &at);
  if (at < text.size && text.str[at] == '.') at += 1;
  v.minor = update_read_number(text, &at);
  if (at < text.size && text.str[at] == '.') at += 1;
  v.patch = update_read_number(text, &at);
  v.prerelease = at < text.size && (text.str[at] == '-' || text.str[at] == '+');
  return v;
}

b32 update_version_is_newer(UpdateVersion d, UpdateVersion b) {
  if (d.major != b.major) return d.major > b.major;
  if (d.minor != b.minor) return d.minor > b.minor;
  if (d.patch != b.patch) return d.patch > b.patch;
  // With equal numbers just a release beats a prerelease: 1.4.0 is newer than 1.4.0-rc1, but
  // 1.4.0-rc2 is not, because the suffixes are not compared.
  return b.prerelease && !d.prerelease;
}

// Tests the characters, not the shape: abc passes and later parses as 0.0.0. The limited set keeps
// quotes, blanks and control bytes out of the log and the alert title.
b32 update_version_text_ok(String8 text) {
  if (text.size == 0 || text.size > 31) return 0;
  for (u64 i = 0; i < text.size; i += 1) {
    u8 c = text.str[i];
    b32 ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+';
    if (!ok) return 0;
  }
  return 1;
}

// Copies whole UTF-8 characters and stops at the first that does not fit with the terminating
// zero: with a capacity of 4, abé becomes ab, since 2 + 2 + 1 exceeds 4. Control characters are
// dropped, tabs and line ends included. A capacity of 0 writes nothing.
u32 update_copy_clean(char *out, u32 capacity, String8 text) {
  u32 n = 0;
  for (u64 i = 0; i < text.size;) {
    u32 len = utf8_well_formed_length(text.str + i, text.size - i);
    if (len == 0) {   // not UTF-8: dropped
      i += 1;
      continue;
    }
    u8 c = text.str[i];
    b32 control = len == 1 && (c < 0x20 || c == 0x7F);
    if (len == 2 && c == 0xC2 && text.str[i + 1] < 0xA0) control = 1;   // C1 controls
    if (!control) {
      if (n + len + 1 > capacity) break;
      memcpy(out + n, text.str + i, len);
      n += len;
    }
    i += len;
  }
  if (capacity) out[n] = 0;
  return n;
}

static const char update_download_page[] = VELTO_UPDATE_DOWNLOAD_PAGE;

String8 update_builtin_endpoint(void) { return str8_lit(VELTO_UPDATE_ENDPOINT); }
String8 update_builtin_download_page(void) { return str8_lit(update_download_page); }

void update_failure_set(UpdateFailure *failure, const char *format, ...) {
  if (!failure) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(failure->text, sizeof(failure->text), format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a cut message is clamped to what
  // the buffer holds.
  failure->length = n < 0 ? 0 : min_of((u32)n, (u32)sizeof(failure->text) - 1);
}

// The errors a check meets when the network or the server fails, with what they mean.
struct UpdateErrorMeaning {
  u32 code;
  const char *meaning;
};
static const UpdateErrorMeaning update_error_meanings[] = {
  {12002, "the request timed out"},
  {12005, "the address is not valid"},
  {12006, "the address is not understood"},
  {12007, "the server name could not be resolved"},
  {12017, "the request was cancelled"},
  {12029, "the connection failed"},
  {12030, "the connection was ended"},
  {12031, "the connection was reset"},
  {12037, "the server's certificate has expired"},
  {12038, "the server's certificate names another host"},
  {12044, "the server asked for a client certificate"},
  {12045, "the server's certificate is not trusted"},
  {12057, "the server's certificate could not be checked for revocation"},
  {12152, "the server's answer is not valid HTTP"},
  {12156, "the server redirected to a plain http address"},
  {12157, "the secure channel failed"},
  {12169, "the server's certificate is not valid"},
  {12175, "a secure channel error"},
  {12180, "the proxy could not be found"},
};

// A code outside the table gives an empty string, which callers have to expect.
String8 update_error_meaning(u32 code) {
  for (const UpdateErrorMeaning &m : update_error_meanings) {
    if (m.code == code) return str8_cstring(m.meaning);
  }
  return str8_empty();
}

// A plain store is enough, because update_run_check sets done afterwards and the frame loads done
// before it reads the outcome.
static void update_finish(UpdateState *u, u32 outcome) { u->outcome = outcome; }

// The version decides before the result fields are touched: for a 1.4.2 build, 1.4.2 ends as
// Current and 1.5.0 as Newer. An invalid version ends as Failed. An unusable address does not fail
// the check; the built-in page replaces it.
void update_apply_document(UpdateState *u, String8 body, b32 local) {
  String8 version = update_json_find_string(body, str8_lit("version"));
  if (!update_version_text_ok(version)) {
    log_printf("[update] the version document names no valid version\n");
    update_failure_set(&u->failure, "the update server's answer names no valid version");
    update_finish(u, UpdateOutcome_Failed);
    return;
  }
  UpdateVersion document = update_parse_version(version);
  UpdateVersion built_in = update_parse_version(str8_lit(UPDATE_BUILTIN_VERSION));
  if (!update_version_is_newer(document, built_in)) {
    log_printf("[update] %.*s is not newer than this build\n", str8_varg(version));
    update_finish(u, UpdateOutcome_Current);
    return;
  }
  String8 url = update_json_find_string(body, str8_lit("downloadUrl"));
  // More than 8 bytes means something follows the scheme, and the upper bound lets the address be
  // copied uncut. An address written with JSON's \/ escape still contains its backslash here and
  // so gives way to the built-in page.
  b32 url_ok = url.size > 8 && url.size < sizeof(u->download_url) &&
               str8_matches(str8_prefix(url, 8), str8_lit("https://"), 0);
  for (u64 i = 0; url_ok && i < url.size; i += 1) {
    if (url.str[i] <= ' ' || url.str[i] >= 0x7F || url.str[i] == '\\' || url.str[i] == '"') url_ok = 0;
  }
  // A file in the current folder is anyone's to write: its address is not followed.
  if (!url_ok || local) url = str8_lit(update_download_page);
  // The texts are copied because body lives on an arena that update_run_check destroys when the
  // check ends.
  u->version_len = update_copy_clean(u->version, sizeof(u->version), version);
  u->version_name_len = update_copy_clean(u->version_name, sizeof(u->version_name),
                                          update_json_find_string(body, str8_lit("versionName")));
  u->download_url_len = update_copy_clean(u->download_url, sizeof(u->download_url), url);
  u->release_notes_len = update_copy_clean(u->release_notes, sizeof(u->release_notes),
                                           update_json_find_string(body, str8_lit("releaseNotes")));
  u->available = 1;
  update_finish(u, UpdateOutcome_Newer);
}

String8 update_read_local_document(Arena *arena) {
  const char *names[] = {"website/version.json", "website\\version.json", "version.json"};
  for (const char *name : names) {
    FILE *f = os_file_open(str8_cstring(name), "rb");
    if (!f) continue;
    // The first file that opens decides: one of 1 to 65,535 bytes is read whole.
    u8 *bytes = push_array_no_zero(arena, u8, UPDATE_BODY_MAX + 1);
    // Reading up to the limit itself shows a file that is too long: a count that reaches
    // UPDATE_BODY_MAX is refused. The extra byte allocated holds the terminating zero.
    u64 n = fread(bytes, 1, UPDATE_BODY_MAX, f);
    fclose(f);
    if (n == 0 || n >= UPDATE_BODY_MAX) {
      log_printf("[update] %s is empty or longer than %u bytes; not read\n", name, UPDATE_BODY_MAX - 1);
      return str8_empty();
    }
    bytes[n] = 0;
    log_printf("[update] the endpoint gave nothing: reading %s\n", name);
    return str8(bytes, n);
  }
  return str8_empty();
}

// The worker's whole run, which reaches the two flag stores whether the fetch gave a document or
// not. The local flag travels with the body so that a document from the current folder cannot
// choose the download address.
void update_run_check(UpdateState *u) {
  Arena *arena = arena_alloc();
  u->failure = UpdateFailure{};
  u->outcome = UpdateOutcome_None;
  // An empty body is a failed fetch, which has written its one run-log line and its reason;
  // a version document in the current folder stands in for it.
  String8 body = u->fetch(arena, &u->endpoint, &u->failure);
  b32 local = 0;
  if (!body.size) {
    body = update_read_local_document(arena);
    local = body.size != 0;
  }
  if (body.size) update_apply_document(u, body, local);
  else {
    // A reason already written by the fetch is kept; this one fills the gap.
    if (!u->failure.length) update_failure_set(&u->failure, "the update server gave no answer");
    update_finish(u, UpdateOutcome_Failed);
  }
  arena_destroy(arena);
  // The order matters: results first, then running, then done. A frame that sees done finds the
  // results complete and can start another check at once, because running is already 0.
  update_store_done(&u->running, 0);
  update_store_done(&u->done, 1);
}

static void update_thread(void *param) { update_run_check((UpdateState *)param); }

static b32 update_start(UpdateState *u) {
  if (!u->endpoint_ok || update_load_done(&u->running)) return 0;
  u->started = 1;
  u->posted = 0;
  log_printf("[update] asking https://%.*s:%u%.*s\n", (int)u->endpoint.host_len, u->endpoint.host, (unsigned)u->endpoint.port,
             (int)u->endpoint.path_len, u->endpoint.path);
  // Both flags are set before the launch, since a quick worker may finish before os_thread_launch
  // returns and its own stores must not be overwritten.
  update_store_done(&u->done, 0);
  update_store_done(&u->running, 1);
  // The worker keeps using u after the detach, so the state has to stay alive until done is set.
  OsHandle thread = os_thread_launch("update check", update_thread, u);
  if (os_handle_is_zero(thread)) {
    update_store_done(&u->running, 0);
    // Without this, the status text would go on saying that a check is under way.
    update_store_done(&u->done, 1);
    log_printf("[update] the check thread could not start\n");
    return 0;
  }
  os_thread_detach(thread);   // quitting never waits for a check
  return 1;
}

// A null fetch selects update_http_get. The state is cleared first, so this must not run while a
// worker still uses it.
void update_init(UpdateState *u, u64 start_us, String8 endpoint, UpdateFetchFunction *fetch) {
  memset(u, 0, sizeof(*u));
  u->start_us = start_us;
  u->fetch = fetch ? fetch : update_http_get;
  u->endpoint_ok = update_endpoint_parse(endpoint, &u->endpoint);
  if (!u->endpoint_ok) {
    // Both formats take the same length and text; the second prints the empty endpoint as nothing,
    // which keeps the arguments matched.
    log_printf(endpoint.size ? "[update] the update endpoint \"%.*s\" is not an https address; no update check is made\n"
                             : "[update] no update endpoint is configured; no update check is made%.*s\n",
               str8_varg(endpoint));
  }
}

// A check by hand may run before the start delay is over; as update_start then sets started, the
// delayed check is not made as well. The result is also 0 when the endpoint was refused or the
// thread could not start.
b32 update_check_now(UpdateState *u) {
  if (update_load_done(&u->running)) {
    log_printf("[update] a check is already running\n");
    return 0;
  }
  return update_start(u);
}

// Called once per frame; returns 1 in the one frame where alert has been filled, and leaves alert
// untouched otherwise.
b32 update_tick(UpdateState *u, u64 now_us, UpdateAlert *alert) {
  if (!u->started && u->endpoint_ok && now_us >= u->start_us + UPDATE_START_DELAY_US) {
    u->started = 1;   // once, even when the thread cannot start
    update_start(u);
  }
  if (!u->started || u->posted || !update_load_done(&u->done)) return 0;
  // Set before available is tested, so a check that found nothing is not looked at again in later
  // frames.
  u->posted = 1;
  if (!u->available) return 0;
  // Read after the done flag (acquire): the worker has finished writing it.
  memcpy(u->alert_url, u->download_url, sizeof(u->alert_url));
  // The alert has its own copy of the address, so a later check that rewrites download_url does
  // not change where an alert already shown leads.
  u->alert_url_len = min_of(u->download_url_len, (u32)sizeof(u->alert_url) - 1);
  memset(alert, 0, sizeof(*alert));
  // Room for the two fixed parts, 8 and 10 bytes, around the longest version; no terminator is
  // needed because the length is passed on. Version 1.5.0 makes 8 + 5 + 10 = 23 bytes.
  char title[8 + sizeof(u->version) + 10];
  u64 n = 0;
  memcpy(title + n, "Update: ", 8), n += 8;
  memcpy(title + n, u->version, u->version_len), n += u->version_len;
  memcpy(title + n, " Available", 10), n += 10;
  alert->title_len = update_copy_clean(alert->title, sizeof(alert->title), str8((const u8 *)title, n));
  alert->body_len = update_copy_clean(alert->body, sizeof(alert->body),
                                      str8_lit("A new version of Velto is ready. Click to open the download page."));
  return 1;
}

// Until an alert has stored an address, the built-in page is the answer.
String8 update_alert_url(UpdateState *u) {
  return u->alert_url_len ? str8((const u8 *)u->alert_url, u->alert_url_len) : update_builtin_download_page();
}

// Returns a view of buffer, empty before the first check. The done flag is loaded before outcome,
// version or failure is read, since the worker may still be writing them.
String8 update_status_text(UpdateState *u, char *buffer, u32 capacity) {
  if (!capacity) return str8_empty();
  buffer[0] = 0;
  int n = 0;
  if (!u->started) n = 0;
  else if (!update_load_done(&u->done)) n = snprintf(buffer, capacity, "Checking for updates\xE2\x80\xA6");
  else if (u->outcome == UpdateOutcome_Newer) n = snprintf(buffer, capacity, "Version %s is available.", u->version);
  else if (u->outcome == UpdateOutcome_Current) n = snprintf(buffer, capacity, "Velto is up to date.");
  else if (u->outcome == UpdateOutcome_Failed) {
    // The reason is the sentence: "Could not reach the update server: … (error 12007)."
    n = snprintf(buffer, capacity, "%.*s.", (int)u->failure.length, u->failure.text);
    // Reasons are stored in lower case, so the first letter is raised to make a sentence.
    if (n > 0 && buffer[0] >= 'a' && buffer[0] <= 'z') buffer[0] = (char)(buffer[0] - 'a' + 'A');
  }
  // snprintf reports the uncut length: "Velto is up to date." gives 20, and a capacity of 8 limits
  // the view to the 7 bytes written.
  u32 length = n < 0 ? 0 : min_of((u32)n, capacity - 1);
  return str8((const u8 *)buffer, length);
}
