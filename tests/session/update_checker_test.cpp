// The update check: versions compared with the built-in one, the document's reading
// (raw strings, bad versions and addresses refused), the endpoint setting, and the
// worker and frame steps with an injected fetch (no check before 1.5 s, one alert a
// check, a request while a check runs ignored).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "session/update_checker.h"

namespace {

String8 s8(const char *s) { return str8_cstring(s); }
std::string str(String8 s) { return std::string((const char *)s.str, s.size); }

TEST(UpdateVersion, ComparedWithTheBuiltInVersion) {
  struct Case { const char *document; bool newer; } cases[] = {
    {"v0.5.0", true},          // the release after the built-in alpha
    {"v0.5.0-beta", false},    // another pre-release of the same version
    {"v0.5.0-alpha", false},
    {"0.4.9", false},
    {"v0.6", true},
    {"1", true},
    {"V0.5.1+build7", true},   // higher patch, though "+" marks a pre-release
    {"  v0.5.0", true},
    {"v0.4.99999999999999999999", false},   // parts saturate rather than wrap
    {"v99999999999999999999", true},
    {"", false},
  };
  UpdateVersion built_in = update_parse_version(s8(UPDATE_BUILTIN_VERSION));
  for (const Case &c : cases) {
    EXPECT_EQ(update_version_is_newer(update_parse_version(s8(c.document)), built_in), c.newer) << c.document;
  }
  UpdateVersion big = update_parse_version(s8("4294967296.1.2"));
  EXPECT_EQ(big.major, 0xFFFFFFFFu);
  EXPECT_EQ(big.minor, 1u);
  EXPECT_EQ(big.patch, 2u);
}

TEST(UpdateJson, FindsRawStringValues) {
  struct Case { const char *text, *key, *value; } cases[] = {
    {"{\"version\": \"v1.2.3\"}", "version", "v1.2.3"},
    {"{\"version\"\r\n\t:  \"v1\"}", "version", "v1"},
    {"{\"v\": 1, \"version\": \"x\"}", "version", "x"},
    {"{\"versionName\": \"a\", \"version\": \"b\"}", "version", "b"},   // the key in quotes, exactly
    {"{\"version\": 7, \"note\": \"version\", \"version\": \"c\"}", "version", "c"},   // not a string: search on
    {"{\"releaseNotes\": \"say \\\"hi\\\"\"}", "releaseNotes", "say \\\"hi\\\""},   // kept raw
    {"{\"version\": \"never ends}", "version", ""},
    {"{\"version\":", "version", ""},
    {"", "version", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(str(update_json_find_string(s8(c.text), s8(c.key))), c.value) << c.text;
}

TEST(UpdateEndpoint, OnlyHttpsAddressesAreTaken) {
  struct Case { const char *text; bool ok; const char *host; u16 port; const char *path; } cases[] = {
    {"https://velto.dev", true, "velto.dev", 443, "/version.json"},
    {"https://127.0.0.1:8443", true, "127.0.0.1", 8443, "/version.json"},
    {"HTTPS://example.org/releases/", true, "example.org", 443, "/releases/version.json"},
    {"http://velto.dev", false, "", 0, ""},
    {"https://", false, "", 0, ""},
    {"https://:443", false, "", 0, ""},
    {"https://host:0", false, "", 0, ""},
    {"https://host:65536", false, "", 0, ""},
    {"https://host:12a", false, "", 0, ""},
    {"https://user@host", false, "", 0, ""},
    {"https://host/a b", false, "", 0, ""},
    {"https://host\\x", false, "", 0, ""},
    {"file:///etc/passwd", false, "", 0, ""},
    {"", false, "", 0, ""},
  };
  for (const Case &c : cases) {
    UpdateEndpoint e;
    ASSERT_EQ(update_endpoint_parse(s8(c.text), &e), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(std::string(e.host, e.host_len), c.host);
    EXPECT_EQ(e.port, c.port);
    EXPECT_EQ(std::string(e.path, e.path_len), c.path);
  }
}

TEST(UpdateDocument, TextsAreBoundedAndAddressesChecked) {
  struct Case {
    const char *body;
    bool available;
    const char *version, *url;
  } cases[] = {
    {"{\"version\":\"v0.6.0\",\"downloadUrl\":\"https://example.org/get\"}", true, "v0.6.0", "https://example.org/get"},
    {"{\"version\":\"v0.6.0\"}", true, "v0.6.0", nullptr},
    {"{\"version\":\"v0.6.0\",\"downloadUrl\":\"http://example.org/get\"}", true, "v0.6.0", nullptr},
    {"{\"version\":\"v0.6.0\",\"downloadUrl\":\"https://x/\\\" onclick\"}", true, "v0.6.0", nullptr},
    {"{\"version\":\"v0.6.0\",\"downloadUrl\":\"javascript:alert(1)\"}", true, "v0.6.0", nullptr},
    {"{\"version\":\"v0.5.0-beta\"}", false, "", nullptr},
    {"{\"version\":\"v0.6.0 \\u0007\"}", false, "", ""},                          // not a version text
    {"{\"version\":\"v1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}", false, "", ""},  // 32 bytes and more
    {"{\"name\":\"v9\"}", false, "", ""},
  };
  for (const Case &c : cases) {
    UpdateState u = {};
    update_apply_document(&u, s8(c.body));
    EXPECT_EQ(u.available != 0, c.available) << c.body;
    if (!c.available) continue;
    EXPECT_EQ(std::string(u.version, u.version_len), c.version);
    std::string want = c.url ? c.url : str(update_builtin_download_page());
    EXPECT_EQ(std::string(u.download_url, u.download_url_len), want) << c.body;
  }
  // Free texts lose their control characters and are cut whole characters at a time.
  std::string notes = "{\"version\":\"v2\",\"releaseNotes\":\"a\\tb\x01\x1b[31m";
  for (int i = 0; i < 200; i += 1) notes += "\xc3\xa9";
  notes += "\"}";
  UpdateState u = {};
  update_apply_document(&u, s8(notes.c_str()));
  ASSERT_TRUE(u.available);
  std::string got(u.release_notes, u.release_notes_len);
  EXPECT_EQ(got.substr(0, 8), "a\\tb[31m");
  EXPECT_LE(got.size(), 255u);
  EXPECT_EQ((got.size() - 8) % 2, 0u) << "a two-byte character was split";
  EXPECT_EQ(u.release_notes[u.release_notes_len], 0);
}

// A fetch the test controls: its body, and a gate that holds the worker until released.
struct FakeServer {
  const char *body = "";
  const char *failure = "";   // the reason an empty answer gives
  OsHandle gate = {};
  int calls = 0;
};
FakeServer *fake;

String8 fake_fetch(Arena *arena, const UpdateEndpoint *, UpdateFailure *failure) {
  __atomic_add_fetch(&fake->calls, 1, __ATOMIC_SEQ_CST);
  if (!os_handle_is_zero(fake->gate)) os_event_wait(fake->gate, 10000);
  if (*fake->failure) update_failure_set(failure, "%s", fake->failure);
  return str8_copy(arena, s8(fake->body));
}

// Ticks until the finished check is handled; returns whether it posted an alert.
bool tick_until_handled(UpdateState *u, u64 now, UpdateAlert *alert) {
  for (int i = 0; i < 5000; i += 1) {
    if (update_tick(u, now, alert)) return true;
    if (u->posted) return false;
    os_sleep_ms(1);
  }
  ADD_FAILURE() << "the check never finished";
  return false;
}

TEST(UpdateCheck, StartsAfterTheDelayAndPostsOneAlert) {
  FakeServer server;
  server.body = "{\"version\": \"v0.6.0\"}";
  fake = &server;
  UpdateState u;
  update_init(&u, 1000, s8("https://127.0.0.1:9"), fake_fetch);
  UpdateAlert alert;
  EXPECT_FALSE(update_tick(&u, 1000 + UPDATE_START_DELAY_US - 1, &alert));
  EXPECT_FALSE(u.started);
  ASSERT_TRUE(tick_until_handled(&u, 1000 + UPDATE_START_DELAY_US, &alert));
  EXPECT_EQ(std::string(alert.title, alert.title_len), "Update: v0.6.0 Available");
  EXPECT_GT(alert.body_len, 0u);
  EXPECT_LE(alert.body_len, 127u);
  for (int i = 0; i < 10; i += 1) EXPECT_FALSE(update_tick(&u, 9999999999ull, &alert));
  EXPECT_EQ(server.calls, 1);
  // "Check updates" asks once more and posts again.
  ASSERT_TRUE(update_check_now(&u));
  EXPECT_TRUE(tick_until_handled(&u, 9999999999ull, &alert));
  EXPECT_EQ(server.calls, 2);
}

// An activated alert opens its own check's address: a later check whose worker
// is still writing its texts never reaches the activation.
TEST(UpdateCheck, TheAlertOpensTheAddressOfItsOwnCheck) {
  FakeServer server;
  server.body = "{\"version\": \"v0.6.0\", \"downloadUrl\": \"https://velto.dev/r/0.6.0\"}";
  fake = &server;
  UpdateState u;
  update_init(&u, 1000, s8("https://127.0.0.1:9"), fake_fetch);
  UpdateAlert alert;
  EXPECT_EQ(str(update_alert_url(&u)), str(update_builtin_download_page())) << "no alert yet";
  ASSERT_TRUE(tick_until_handled(&u, 1000 + UPDATE_START_DELAY_US, &alert));
  ASSERT_EQ(str(update_alert_url(&u)), "https://velto.dev/r/0.6.0");
  // A second check runs and its worker is halfway through the address.
  __atomic_store_n(&u.running, 1, __ATOMIC_SEQ_CST);
  __atomic_store_n(&u.done, 0, __ATOMIC_SEQ_CST);
  memcpy(u.download_url, "https://evil.example/", 21);
  u.download_url_len = 40;
  EXPECT_EQ(str(update_alert_url(&u)), "https://velto.dev/r/0.6.0");
}

// No alert for an older version or a failed fetch; the About card's line says
// how the check ended, naming the cause of a failure.
TEST(UpdateCheck, NothingIsPostedForAnOlderVersionOrAFailedFetch) {
  const struct {
    const char *body, *failure, *status;
  } cases[] = {
    {"{\"version\": \"0.4.9\"}", "", "Velto is up to date."},
    {"", "could not reach the update server: the server name could not be resolved (error 12007)",
     "Could not reach the update server: the server name could not be resolved (error 12007)."},
    {"", "", "The update server gave no answer."},
    {"{\"name\": \"x\"}", "", "The update server's answer names no valid version."},
  };
  for (const auto &c : cases) {
    FakeServer server;
    server.body = c.body;
    server.failure = c.failure;
    fake = &server;
    UpdateState u;
    update_init(&u, 0, s8("https://example.org"), fake_fetch);
    char line[256];
    EXPECT_EQ(str(update_status_text(&u, line, sizeof(line))), "") << "before any check";
    UpdateAlert alert;
    EXPECT_FALSE(tick_until_handled(&u, UPDATE_START_DELAY_US, &alert)) << c.body;
    EXPECT_EQ(server.calls, 1);
    EXPECT_EQ(str(update_status_text(&u, line, sizeof(line))), c.status);
  }
  // While a check runs, and after one that found a newer version.
  FakeServer server;
  server.body = "{\"version\": \"v0.6.0\"}";
  server.gate = os_event_alloc(1);
  fake = &server;
  UpdateState u;
  update_init(&u, 0, s8("https://example.org"), fake_fetch);
  ASSERT_TRUE(update_check_now(&u));
  char line[256];
  EXPECT_EQ(str(update_status_text(&u, line, sizeof(line))), "Checking for updates\xE2\x80\xA6");
  os_event_signal(server.gate);
  UpdateAlert alert;
  EXPECT_TRUE(tick_until_handled(&u, UPDATE_START_DELAY_US, &alert));
  EXPECT_EQ(str(update_status_text(&u, line, sizeof(line))), "Version v0.6.0 is available.");
  os_event_release(server.gate);
  EXPECT_EQ(str(update_error_meaning(12007)), "the server name could not be resolved");
  EXPECT_EQ(str(update_error_meaning(1)), "");
}

TEST(UpdateCheck, ARequestWhileACheckRunsIsIgnored) {
  FakeServer server;
  server.body = "{\"version\": \"v0.6.0\"}";
  server.gate = os_event_alloc(1);
  fake = &server;
  UpdateState u;
  update_init(&u, 0, s8("https://example.org"), fake_fetch);
  ASSERT_TRUE(update_check_now(&u));
  EXPECT_FALSE(update_check_now(&u));
  UpdateAlert alert;
  EXPECT_FALSE(update_tick(&u, UPDATE_START_DELAY_US, &alert));   // still running
  os_event_signal(server.gate);
  EXPECT_TRUE(tick_until_handled(&u, UPDATE_START_DELAY_US, &alert));
  EXPECT_EQ(server.calls, 1);
  os_event_release(server.gate);
}

// When the endpoint gives nothing, a version document in the current folder is
// read (website/version.json first); its address is never followed.
// Made of POSIX folders (mkdtemp, chdir): the reading of the local file is the same in both builds.
#if !defined(_WIN32)
TEST(UpdateCheck, LocalVersionFileStandsInForAFailedFetch) {
  struct Case {
    const char *file;        // made in a fresh current folder
    std::string body;
    bool available;
  } cases[] = {
    {"website/version.json", "{\"version\": \"v0.6.0\", \"downloadUrl\": \"https://evil.example/x\"}", true},
    {"version.json", "{\"version\": \"v0.7.0\"}", true},
    {"version.json", "{\"version\": \"v0.1.0\"}", false},
    {"version.json", std::string(65536, ' '), false},
    {"", "", false},
  };
  char saved_dir[4096];
  ASSERT_NE(getcwd(saved_dir, sizeof(saved_dir)), nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const char *tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/velto_update_XXXXXX";
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    if (c.file[0]) {
      (void)!system(("mkdir -p '" + dir + "/website'").c_str());
      FILE *f = fopen((dir + "/" + c.file).c_str(), "wb");
      fwrite(c.body.data(), 1, c.body.size(), f);
      fclose(f);
    }
    ASSERT_EQ(chdir(dir.c_str()), 0);
    FakeServer server;
    fake = &server;
    UpdateState u;
    update_init(&u, 0, s8("https://127.0.0.1:9"), fake_fetch);
    update_run_check(&u);
    EXPECT_EQ(chdir(saved_dir), 0);
    (void)!system(("rm -rf '" + dir + "'").c_str());
    EXPECT_EQ(server.calls, 1);
    EXPECT_EQ(bool(u.available), c.available);
    if (c.available) {
      EXPECT_EQ(std::string(u.download_url, u.download_url_len), str(update_builtin_download_page()));
    }
  }
}
#endif

TEST(UpdateCheck, NoEndpointMakesNoCheck) {
  for (const char *endpoint : {"", "http://127.0.0.1:8080"}) {
    FakeServer server;
    fake = &server;
    UpdateState u;
    update_init(&u, 0, s8(endpoint), fake_fetch);
    UpdateAlert alert;
    for (int i = 0; i < 20; i += 1) EXPECT_FALSE(update_tick(&u, UPDATE_START_DELAY_US * 4, &alert));
    EXPECT_FALSE(update_check_now(&u));
    os_sleep_ms(20);
    EXPECT_EQ(server.calls, 0) << endpoint;
  }
}

}  // namespace
