// Enrolment and remote panes against the loopback test server
// (remote_test_server.py), started by remote_server_check.sh, which passes its
// invitation and control port in VELTO_REMOTE_INVITE and VELTO_REMOTE_CONTROL.
// The tests run in order on one servers list: enrolment first, then panes on
// the enrolled server.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <map>
#include <vector>
#include "qor_core/base/base_inc.h"
#include "remote/remote_session_win32.h"
#include <shellapi.h>
#include "terminal/surface.h"
#include "appearance/theme.h"
#include "workspace/workspace.h"

namespace {

std::string env(const char *name) {
  char buffer[1024];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The server's control port: one command, the lines of its answer.
std::vector<std::string> server(const std::string &command) {
  std::vector<std::string> lines;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((u16)atoi(env("VELTO_REMOTE_CONTROL").c_str()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, (sockaddr *)&a, sizeof a) != 0) {
    closesocket(s);
    ADD_FAILURE() << "no control port";
    return lines;
  }
  std::string line = command + "\n";
  send(s, line.data(), (int)line.size(), 0);
  std::string got;
  char buffer[65536];
  while (got.size() < 4 || got.compare(got.size() - 4, 4, "END\n") != 0) {
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, n);
  }
  closesocket(s);
  size_t at = 0;
  for (size_t nl; (nl = got.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string l = got.substr(at, nl - at);
    if (l != "END") lines.push_back(l);
  }
  return lines;
}

size_t frames_mark() { return server("frames").size(); }
std::vector<std::string> frames_since(size_t mark) { return server("frames " + std::to_string(mark)); }

// The logged frames since `mark` that hold every one of `parts`.
std::vector<std::string> frames_with(size_t mark, std::initializer_list<std::string> parts) {
  std::vector<std::string> out;
  for (const std::string &f : frames_since(mark)) {
    b32 all = 1;
    for (const std::string &p : parts) all = all && f.find(p) != std::string::npos;
    if (all) out.push_back(f);
  }
  return out;
}

// The frames' messages in order, as "Msg:id".
std::string messages(size_t mark) {
  std::string out;
  for (const std::string &f : frames_since(mark)) {
    size_t m = f.find("\"msg\":\"");
    if (m == std::string::npos) continue;
    std::string msg = f.substr(m + 7, f.find('"', m + 7) - m - 7);
    size_t i = f.find("\"id\":");
    std::string id = f.substr(i + 5, f.find_first_of(",}", i) - i - 5);
    out += (out.empty() ? "" : " ") + msg + ":" + id;
  }
  return out;
}

// When the server read a logged frame (its "at_ms", ms on the machine's monotonic clock).
double frame_at_ms(const std::string &frame) {
  size_t at = frame.find("\"at_ms\":");
  return at == std::string::npos ? -1.0 : atof(frame.c_str() + at + 8);
}

// The run log's text, as far as its writer got.
std::string run_log_text();

// `ms` is what a quiet machine needs at most; the ceiling is six times that, as
// it only ends a hang (a loaded Wine takes several times as long, never forever).
b32 wait_until(const std::function<b32()> &done, u32 ms) {
  u64 end = GetTickCount64() + (u64)ms * 6;
  for (;;) {
    if (done()) return 1;
    if (GetTickCount64() > end) return 0;
    Sleep(20);
  }
}

std::string invite_for(u64 server_id, const std::string &pin_override = "") {
  std::string invite = env("VELTO_REMOTE_INVITE");
  size_t id = invite.find("server_id=");
  invite = invite.substr(0, id) + "server_id=" + std::to_string(server_id);
  if (!pin_override.empty()) {
    size_t p = invite.find("pin=") + 4;
    invite.replace(p, 64, pin_override);
  }
  return invite;
}

std::string query(const std::string &invite, const char *key) {
  size_t at = invite.find(std::string(key) + "=");
  return invite.substr(at + strlen(key) + 1, 64);
}

std::vector<u8> read_file(const std::string &path) {
  std::vector<u8> out;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return out;
  u8 buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, 0) && got) out.insert(out.end(), buffer, buffer + got);
  CloseHandle(f);
  return out;
}

void list_files(const std::string &folder, std::vector<std::string> &out) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = d.cFileName;
    if (name == "." || name == "..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) list_files(folder + "\\" + name, out);
    else out.push_back(folder + "\\" + name);
  } while (FindNextFileA(h, &d));
  FindClose(h);
}

b32 contains(const std::vector<u8> &hay, const void *needle, size_t n) {
  const u8 *p = (const u8 *)needle;
  return std::search(hay.begin(), hay.end(), p, p + n) != hay.end();
}

struct World {
  std::string root;
  RemoteManager manager;
};
World *world;

RemoteServer *server_record(u64 id) { return remote_server_find(&world->manager, id); }

// The run log (VELTO_LOG) open again, when the enrolment test closed it to read it.
void run_log_reopen() {
  if (log_path()[0]) return;
  Arena *arena = arena_alloc();
  String8Chain args = {};
  str8_chain_append(arena, &args, str8_lit("velto.exe"));
  CommandLine cmdline = cmdline_parse(arena, args);
  log_setup(&cmdline);
}

std::string run_log_text() {
  std::vector<u8> bytes = read_file(log_path());
  return std::string(bytes.begin(), bytes.end());
}

// The cause of each enrolment that failed, by server id (the manager tells it
// before it takes the server off the list).
std::map<u64, std::string> enrolment_failures;
void record_enrolment_end(const RemoteServer *s, RemoteEnrolmentEnd end, const char *cause) {
  if (end == RemoteEnrolment_Failed) enrolment_failures[s->server_id] = cause;
}

// Drains the manager's events until the enrolment of `id` failed: its cause,
// and the server neither listed nor saved.
std::string wait_enrolment_failed(u64 id, u32 ms) {
  world->manager.enrollment_ended = record_enrolment_end;
  enrolment_failures.erase(id);
  wait_until(
      [&] {
        remote_events_drain(&world->manager);
        return enrolment_failures.count(id) != 0;
      },
      ms);
  EXPECT_EQ(server_record(id), nullptr) << "a failed enrolment left its server listed";
  return enrolment_failures.count(id) ? enrolment_failures[id] : "<no failure told>";
}

// Drains the manager's events (the frame's job) until the server reaches `state`.
b32 wait_state(u64 id, u32 state, u32 ms) {
  return wait_until(
      [&] {
        remote_events_drain(&world->manager);
        RemoteServer *s = server_record(id);
        return s && s->state == state;
      },
      ms);
}

std::string grid_row(TerminalSurface *surface, u32 row) {
  std::string t;
  for (u32 c = 0; c < surface->cols; c += 1) {
    u32 cp = surface->grid[(u64)row * surface->stride + c].codepoint;
    t += cp >= 32 && cp < 127 ? (char)cp : '?';
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::string grid_text(TerminalSurface *surface) {
  std::string t;
  for (u32 r = 0; r < surface->rows; r += 1) t += grid_row(surface, r) + "\n";
  return t;
}

// A remote pane as the workspace holds one: its session and mirrored surface.
struct RemotePaneRig {
  Arena *arena = arena_alloc();
  ConptySession *session = 0;
  TerminalSurface *surface = 0;
  u32 code = 0;
  char text[256] = {};
  b32 open(u64 server_id, u64 session_id = 0, u64 epoch = 0, u32 cols = 100, u32 rows = 30) {
    Theme theme = {};
    theme_init_builtin(&theme, 0);
    surface = surface_create(arena, cols, rows, theme);
    surface->mirrored = 1;
    session = remote_pane_hooks.open(arena, server_id, session_id, epoch, (const u8 *)"", 0, cols, rows, &code, text,
                                     sizeof text);
    return session != 0;
  }
  b32 running() { return session && InterlockedCompareExchange(&session->running, 0, 0); }
  b32 starting() { return session && InterlockedCompareExchange(&session->starting, 0, 0); }
  b32 wait_running(u32 ms = 10000) { return wait_until([&] { return running(); }, ms); }
  b32 wait_ended(u32 ms) { return wait_until([&] { return !running() && !starting(); }, ms); }
  // The frame's take-screen step until the screen holds `text`.
  b32 wait_screen(const std::string &want, u32 ms = 5000) {
    return wait_until(
        [&] {
          conpty_refresh_snapshot(session, surface, 0);
          return grid_text(surface).find(want) != std::string::npos;
        },
        ms);
  }
  void close() {
    if (session) conpty_close_async(session);
    session = 0;
    EXPECT_TRUE(wait_until([] { return remote_session_live_count() == 0; }, 10000));
  }
  ~RemotePaneRig() {
    if (session) close();
    if (surface) surface_destroy(surface);
    arena_destroy(arena);
  }
};

}  // namespace

class RemoteServerTest : public testing::Test {
 public:
  // Wine keeps a deleted certificate's registry copy: the key named by its
  // SHA-1 thumbprint goes too.
  static void store_remove(PCCERT_CONTEXT c, const char *store) {
    u8 sha1[20];
    DWORD size = sizeof sha1;
    b32 have = CertGetCertificateContextProperty(c, CERT_SHA1_HASH_PROP_ID, sha1, &size) && size == 20;
    CertDeleteCertificateFromStore(c);
    if (!have) return;
    char hex[41];
    for (u32 i = 0; i < 20; i += 1) snprintf(hex + 2 * i, 3, "%02X", sha1[i]);
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string("Software\\Microsoft\\SystemCertificates\\") + store +
                                      "\\Certificates\\" + hex).c_str());
  }

  static void SetUpTestSuite() {
    if (env("VELTO_REMOTE_INVITE").empty()) return;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    world = new World();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // Wine reuses small process ids: the folder is named for the time too, and removed at the end.
    world->root = std::string(temp) + "velto_remote_server_" + std::to_string(GetCurrentProcessId()) + "_" +
                  std::to_string(GetTickCount64());
    CreateDirectoryA(world->root.c_str(), 0);
    SetEnvironmentVariableA("APPDATA", world->root.c_str());
    SetEnvironmentVariableA("VELTO_LOG", (world->root + "\\Velto\\run.log").c_str());
    CreateDirectoryA((world->root + "\\Velto").c_str(), 0);
    Arena *arena = arena_alloc();
    String8Chain args = {};
    str8_chain_append(arena, &args, str8_lit("velto.exe"));
    CommandLine cmdline = cmdline_parse(arena, args);
    log_setup(&cmdline);
    remote_platform_install();
    remote_manager_start(&world->manager);
    remote_manager = &world->manager;
    remote_pane_hooks_install();
    static RemoteCell scratch[REMOTE_HISTORY_SCRATCH_CELLS];
    remote_history_scratch = scratch;
    remote_history_scratch_capacity = REMOTE_HISTORY_SCRATCH_CELLS;
  }

  // The issued certificates and the test CA leave the user's stores; the folder goes.
  static void TearDownTestSuite() {
    if (!world) return;
    remote_manager = 0;
    remote_manager_stop(&world->manager);
    remote_manager_start(&world->manager);
    for (u32 i = 0; i < world->manager.count; i += 1) {
      PCCERT_CONTEXT c = remote_cert_find(world->manager.servers[i].cert_hash);
      if (c) store_remove(c, "My");
    }
    remote_manager_stop(&world->manager);
    HCERTSTORE ca = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"CA");
    std::vector<PCCERT_CONTEXT> test_cas;
    for (PCCERT_CONTEXT c = 0; ca && (c = CertEnumCertificatesInStore(ca, c));) {
      char name[64] = {};
      CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, 0, name, sizeof name);
      if (strcmp(name, "Velto Test CA") == 0) test_cas.push_back(CertDuplicateCertificateContext(c));
    }
    for (PCCERT_CONTEXT c : test_cas) store_remove(c, "CA");
    if (ca) CertCloseStore(ca, 0);
    log_shutdown();
    std::string from = world->root + std::string(1, '\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationA(&op);
    delete world;
    world = 0;
  }

 protected:
  void SetUp() override {
    if (!world) GTEST_SKIP() << "needs the test server (remote_server_check.sh)";
  }
};

////////////////////////////////
// Enrolment

TEST_F(RemoteServerTest, EnrolmentConnectsWithTheIssuedCertificate) {
  size_t mark = frames_mark();
  std::string invite = invite_for(7);
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite.c_str()))) << world->manager.last_error;
  ASSERT_TRUE(wait_state(7, RemoteState_Connected, 10000)) << server_record(7)->status;
  RemoteServer *s = server_record(7);
  EXPECT_STREQ(s->name, "127.0.0.1");
  EXPECT_STREQ(s->host, "127.0.0.1");
  EXPECT_STREQ(s->status, "Connected with mTLS");
  ASSERT_EQ(s->catalog_count, 2u);
  EXPECT_STREQ(s->catalog[0].name, "bash");
  EXPECT_NE(s->epoch, 0u);
  EXPECT_EQ(messages(mark), "Enroll:1 Hello:2 ShellCatalog:3");
  EXPECT_EQ(frames_with(mark, {"\"msg\":\"Enroll\"", "\"token_ok\":true", "\"pin_ok\":true", "\"signature_ok\":true",
                               "\"subject\":\"CN=Velto Remote Client\""})
                .size(),
            1u);

  // The record on disk holds the issued certificate's SHA-256.
  std::string issued = server("issued").at(0);
  EXPECT_EQ(std::string(s->cert_hash), issued);
  std::vector<u8> file = read_file(world->root + "\\Velto\\remote_servers.bin");
  ASSERT_EQ(file.size(), 16u + 496u);
  EXPECT_EQ(std::string((const char *)file.data() + 16 + 429, 64), issued);

  // Neither the token nor the private scalar reaches a file or the run log.
  log_shutdown();
  std::string token = query(invite, "token");
  u8 token_bytes[32];
  ASSERT_TRUE(remote_pin_from_hex(token.c_str(), token_bytes));
  std::vector<u8> sealed = read_file(world->root + "\\Velto\\remote_keys\\7.key");
  DATA_BLOB in = {(DWORD)sealed.size(), sealed.data()}, plain = {};
  ASSERT_TRUE(CryptUnprotectData(&in, 0, 0, 0, 0, CRYPTPROTECT_UI_FORBIDDEN, &plain));
  ASSERT_EQ(plain.cbData, 104u);
  u8 scalar[32];
  memcpy(scalar, plain.pbData + 72, 32);
  char scalar_hex[65];
  remote_hex_from_bytes(scalar, 32, scalar_hex);
  LocalFree(plain.pbData);
  std::string upper = token;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  std::vector<std::string> files;
  list_files(world->root + "\\Velto", files);
  ASSERT_NE(GetFileAttributesA((world->root + "\\Velto\\run.log").c_str()), INVALID_FILE_ATTRIBUTES);
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    std::vector<u8> bytes = read_file(f);
    EXPECT_FALSE(contains(bytes, token.data(), 64));
    EXPECT_FALSE(contains(bytes, upper.data(), 64));
    EXPECT_FALSE(contains(bytes, token_bytes, 32));
    EXPECT_FALSE(contains(bytes, scalar, 32));
    EXPECT_FALSE(contains(bytes, scalar_hex, 64));
  }
}

TEST_F(RemoteServerTest, AWrongCertificateNeedsAuthorization) {
  size_t mark = frames_mark();
  server("next_cert other");
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite_for(9).c_str())));
  // The enrolment fails with its cause and leaves no server behind.
  EXPECT_EQ(wait_enrolment_failed(9, 10000),
            "Could not open TLS with the supplied pin: the server's identity changed: its certificate does not match the pin");
  // The handshake finished and nothing was sent after it.
  EXPECT_EQ(frames_with(mark, {"\"event\":\"connected\"", "\"cert\":\"other\""}).size(), 1u);
  EXPECT_EQ(messages(mark), "");
  // A pane on it starts nothing.
  RemotePaneRig pane;
  EXPECT_FALSE(pane.open(9));
}

TEST_F(RemoteServerTest, AClosedPortIsNamedAsRefused) {
  // A port of this machine that nothing listens on: the probe's own, closed again.
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in any = {};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof any;
  ASSERT_EQ(bind(probe, (sockaddr *)&any, sizeof any), 0);
  ASSERT_EQ(getsockname(probe, (sockaddr *)&any, &size), 0);
  closesocket(probe);
  WSACleanup();
  std::string invite = invite_for(12);
  size_t at = invite.find("127.0.0.1:") + 10;
  invite.replace(at, invite.find('/', at) - at, std::to_string(ntohs(any.sin_port)));
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite.c_str())));
  EXPECT_EQ(wait_enrolment_failed(12, 15000), "Could not open TLS with the supplied pin: connection refused (WinSock 10061)");
}

TEST_F(RemoteServerTest, AServerOfferingOnlyTls11IsRefused) {
  size_t mark = frames_mark();
  server("next_tls 1.1");
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite_for(10).c_str())));
  std::string cause = wait_enrolment_failed(10, 10000);
  EXPECT_EQ(cause.rfind("Could not open TLS with the supplied pin: TLS failed", 0), 0u) << cause;
  EXPECT_EQ(messages(mark), "");
}

// The server refuses the hello after it issued the certificate: the
// certificate is in the user's store and the invitation may be spent, so the
// server stays listed in its error state with the cause and that certificate,
// and reconnecting it later connects.
TEST_F(RemoteServerTest, AFailureAfterTheCertificateWasStoredKeepsTheServerForARetry) {
  // The test server issues certificates for server 7 only: enrolled again
  // from scratch, its earlier certificate out of the store.
  ASSERT_NE(server_record(7), nullptr);
  std::string earlier = server_record(7)->cert_hash;
  ASSERT_TRUE(remote_server_remove(&world->manager, 7));
  if (PCCERT_CONTEXT c = remote_cert_find(earlier.c_str())) store_remove(c, "My");
  size_t mark = frames_mark();
  server("caps 0");   // a hello without the required capability
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite_for(7).c_str()))) << world->manager.last_error;
  b32 failed = wait_state(7, RemoteState_Error, 10000);
  server("caps 41");
  ASSERT_TRUE(failed) << (server_record(7) ? server_record(7)->status : "the server left the list");
  RemoteServer *s = server_record(7);
  EXPECT_EQ(std::string(s->status).rfind("The mutual-TLS hello returned no valid server identity", 0), 0u) << s->status;
  EXPECT_EQ(messages(mark), "Enroll:1 Hello:2");
  std::string issued = server("issued").at(0);
  EXPECT_EQ(std::string(s->cert_hash), issued);
  PCCERT_CONTEXT cert = remote_cert_find(s->cert_hash);
  EXPECT_NE(cert, nullptr) << "the certificate is in the user's store";
  if (cert) CertFreeCertificateContext(cert);
  std::vector<u8> file = read_file(world->root + "\\Velto\\remote_servers.bin");
  EXPECT_TRUE(contains(file, issued.data(), 64)) << "saved with its certificate";
  // The retry: the same invitation reconnects with the stored certificate.
  mark = frames_mark();
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite_for(7).c_str()))) << world->manager.last_error;
  EXPECT_EQ(world->manager.last_add, RemoteAdd_ReconnectionStarted);
  ASSERT_TRUE(wait_state(7, RemoteState_Connected, 10000)) << server_record(7)->status;
  EXPECT_EQ(messages(mark), "Hello:1 ShellCatalog:2");
}

TEST_F(RemoteServerTest, BadInvitationsKeepTheirText) {
  struct Case {
    std::string invite;
    const char *text;
  } cases[] = {
      {"VELTO://127.0.0.1:1/enroll?token=x", "Invitation must start with velto://"},
      {invite_for(11, std::string(63, 'a') + "z"), "Invitation SHA-256 pin is invalid"},
      {invite_for(0), "Server identity is invalid"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.invite);
    EXPECT_FALSE(remote_add_invitation(&world->manager, str8_cstring(c.invite.c_str())));
    EXPECT_STREQ(world->manager.last_error, c.text);
  }
}

TEST_F(RemoteServerTest, ARestartReconnectsOnTheSameInvitation) {
  remote_manager = 0;
  remote_manager_stop(&world->manager);
  remote_manager_start(&world->manager);
  remote_manager = &world->manager;
  ASSERT_NE(server_record(7), nullptr);
  EXPECT_EQ(server_record(7)->state, (u32)RemoteState_None);
  size_t mark = frames_mark();
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite_for(7).c_str())));
  ASSERT_TRUE(wait_state(7, RemoteState_Connected, 10000)) << server_record(7)->status;
  EXPECT_EQ(messages(mark), "Hello:1 ShellCatalog:2");
}

////////////////////////////////
// Remote panes

TEST_F(RemoteServerTest, APaneAttachesMirrorsAndSendsInput) {
  ASSERT_TRUE(wait_state(7, RemoteState_Connected, 1000));
  size_t mark = frames_mark();
  RemotePaneRig pane;
  ASSERT_TRUE(pane.open(7)) << pane.text;
  ASSERT_TRUE(pane.wait_running()) << pane.session->error_text;
  ASSERT_TRUE(wait_until([&] { return !frames_with(mark, {"\"msg\":\"Resize\""}).empty(); }, 5000));
  EXPECT_EQ(messages(mark),
            "Hello:1 SpawnShell:2 Lease:3 LaneBind:1 LaneBind:1 ScreenSubscribe:2 LaneBind:1 Resize:4");
  EXPECT_EQ(frames_with(mark, {"\"msg\":\"SpawnShell\"", "\"cols\":100,\"rows\":30,\"name\":\"bash\""}).size(), 1u);
  for (int lane = 1; lane <= 3; lane += 1) {
    EXPECT_EQ(frames_with(mark, {"\"msg\":\"LaneBind\"", "\"bind_lane\":" + std::to_string(lane) + ",\"tokens_ok\":true"})
                  .size(),
              1u)
        << "lane " << lane;
  }
  EXPECT_NE(pane.session->remote_session_id, 0u);
  EXPECT_EQ(pane.session->remote_instance_id, server_record(7)->epoch);

  // The server's screen shows in the surface, which learns whose screen it is.
  ASSERT_TRUE(pane.wait_screen("hello"));
  EXPECT_EQ(grid_row(pane.surface, 0), "hello");
  EXPECT_EQ(pane.surface->remote_server_id, 7u);
  EXPECT_EQ(pane.surface->remote_session_id, pane.session->remote_session_id);
  EXPECT_EQ(pane.surface->page_rows, 256u);

  // A 10000-byte paste goes out as three requests of whole chunks.
  size_t paste_mark = frames_mark();
  std::string paste(10000, 'p');
  conpty_write(pane.session, (const u8 *)paste.data(), (u32)paste.size());
  ASSERT_TRUE(wait_until([&] { return frames_with(paste_mark, {"\"msg\":\"WriteInput\""}).size() == 3; }, 5000));
  EXPECT_EQ(messages(paste_mark), "WriteInput:1000 WriteInput:1001 WriteInput:1002");
  EXPECT_EQ(frames_with(paste_mark, {"\"id\":1000", "\"bytes\":4096"}).size(), 1u);
  EXPECT_EQ(frames_with(paste_mark, {"\"id\":1001", "\"bytes\":4096"}).size(), 1u);
  EXPECT_EQ(frames_with(paste_mark, {"\"id\":1002", "\"bytes\":1808"}).size(), 1u);
  EXPECT_TRUE(pane.wait_screen(std::string(100, 'p')));

  // A stale frame changes nothing; a malformed one is dropped and the lane goes on.
  server("fault stale");
  server("fault malformed");
  server("echo \\r\\nafter-faults");
  ASSERT_TRUE(pane.wait_screen("after-faults"));
  EXPECT_EQ(grid_text(pane.surface).find("STALE"), std::string::npos);
  EXPECT_TRUE(pane.running());

  // A history page fills the scrollback.
  Pane view = {};
  view.session = pane.session;
  view.surface = pane.surface;
  RemoteHistoryPage page = {};
  b32 merged = wait_until(
      [&] {
        remote_pane_prefetch_history(&view);
        page = RemoteHistoryPage{};
        if (conpty_remote_history(pane.session, &page)) {
          surface_apply_remote_history(pane.surface, &page);
          pane.surface->next_request_us = 0;
        }
        return pane.surface->history_valid && pane.surface->window_row_count > 0;
      },
      5000);
  ASSERT_TRUE(merged);
  EXPECT_GE(pane.surface->history_total, 300u);
  EXPECT_EQ(pane.surface->scrollback_rows, pane.surface->history_total);
  u32 last = pane.surface->window_first_row + pane.surface->window_row_count - 1;
  ASSERT_GE(last, 299u);
  std::string row;
  const SurfaceCell *cells = pane.surface->history_window + (u64)(299 - pane.surface->window_first_row) * pane.surface->window_width;
  for (u32 c = 0; c < 16; c += 1) row += (char)cells[c].codepoint;
  EXPECT_EQ(row, "history line 299");

  // A resize reaches the server; closing twice detaches once.
  size_t close_mark = frames_mark();
  conpty_resize(pane.session, 90, 25);
  ASSERT_TRUE(wait_until([&] { return !frames_with(close_mark, {"\"msg\":\"Resize\"", "\"cols\":90,\"rows\":25"}).empty(); },
                         5000));
  void *remote = pane.session->remote_session;
  remote_pane_hooks.close(remote);
  remote_pane_hooks.close(remote);
  pane.session = 0;
  ASSERT_TRUE(wait_until([] { return remote_session_live_count() == 0; }, 10000));
  // The server logs the Detach when it reads it: waited for, then a second one is given
  // the same room to show.
  EXPECT_TRUE(wait_until([&] { return !frames_with(close_mark, {"\"msg\":\"Detach\""}).empty(); }, 5000));
  Sleep(300);
  EXPECT_EQ(frames_with(close_mark, {"\"msg\":\"Detach\""}).size(), 1u);
}

TEST_F(RemoteServerTest, TheLeaseIsRetriedFourTimes) {
  server("lease_refuse 3");
  size_t mark = frames_mark();
  RemotePaneRig granted;
  ASSERT_TRUE(granted.open(7));
  ASSERT_TRUE(granted.wait_running()) << granted.session->error_text;
  std::vector<std::string> leases = frames_with(mark, {"\"msg\":\"Lease\""});
  ASSERT_EQ(leases.size(), 4u);
  EXPECT_EQ(frames_with(mark, {"\"msg\":\"Lease\"", "\"refused\":true"}).size(), 3u);
  // Each retry is sent its gap after the refusal came back. The server logs a Lease
  // before it answers it, so two logged Leases lie at least the client's wait apart,
  // however loaded the machine (load only widens it). Both sides read the machine's
  // monotonic clock; the 2 ms allow for its two kinds' rates and the log's rounding.
  for (size_t i = 1; i < leases.size(); i += 1) {
    double gap = frame_at_ms(leases[i]) - frame_at_ms(leases[i - 1]);
    EXPECT_GE(gap, (double)REMOTE_LEASE_GAP_MS - 2.0) << "retry " << i << " was sent without its wait";
    printf("lease retry %zu sent %.1f ms after the try before\n", i, gap);
  }
  granted.close();

  server("lease_refuse 4");
  RemotePaneRig refused;
  ASSERT_TRUE(refused.open(7));
  ASSERT_TRUE(refused.wait_ended(10000));
  EXPECT_EQ(refused.session->error_code, (LONG)REMOTE_ERROR_UNAVAILABLE);
  EXPECT_STREQ(refused.session->error_text, "Remote terminal lease is held by another connection");
  server("lease_refuse 0");
}

TEST_F(RemoteServerTest, ReattachChecksTheSessionAndANewEpochSpawnsAgain) {
  RemotePaneRig first;
  ASSERT_TRUE(first.open(7));
  ASSERT_TRUE(first.wait_running());
  u64 session = first.session->remote_session_id, epoch = first.session->remote_instance_id;
  first.close();

  // The same epoch: the remembered session is checked and kept.
  size_t mark = frames_mark();
  RemotePaneRig again;
  ASSERT_TRUE(again.open(7, session, epoch));
  ASSERT_TRUE(again.wait_running()) << again.session->error_text;
  EXPECT_EQ(again.session->remote_session_id, session);
  std::string seen = messages(mark);
  EXPECT_EQ(seen.rfind("Hello:1 CheckSession:2 Lease:3", 0), 0u) << seen;

  // The server restarts: the lanes drop, and the next attach spawns a new shell.
  server("restart");
  ASSERT_TRUE(again.wait_ended(5000));
  again.close();
  mark = frames_mark();
  RemotePaneRig reopened;
  ASSERT_TRUE(reopened.open(7, session, epoch));
  ASSERT_TRUE(reopened.wait_running()) << reopened.session->error_text;
  seen = messages(mark);
  EXPECT_EQ(seen.rfind("Hello:1 SpawnShell:2 Lease:3", 0), 0u) << seen;
  EXPECT_NE(reopened.session->remote_instance_id, epoch);
  EXPECT_TRUE(reopened.wait_screen("hello"));
}

TEST_F(RemoteServerTest, SessionEndedDisconnects) {
  RemotePaneRig pane;
  ASSERT_TRUE(pane.open(7));
  ASSERT_TRUE(pane.wait_running());
  ASSERT_TRUE(pane.wait_screen("hello"));
  server("fault end");
  EXPECT_TRUE(pane.wait_ended(3000));
}

TEST_F(RemoteServerTest, ABrokenScreenLaneEndsWithinItsTimeOut) {
  // The lane's own time-outs are 5 s for a stall and at once for a bad frame; the
  // limit here only ends a hang (a loaded machine takes longer, never forever).
  run_log_reopen();
  const char *cases[] = {"stall", "oversize", "badmagic"};
  for (const char *fault : cases) {
    SCOPED_TRACE(fault);
    RemotePaneRig pane;
    ASSERT_TRUE(pane.open(7));
    ASSERT_TRUE(pane.wait_running());
    ASSERT_TRUE(pane.wait_screen("hello"));
    server(std::string("fault ") + fault);
    // The UI thread's calls never wait on the lane meanwhile: a call that did would
    // return only once the lane let go, at its end, so calls that return while the
    // lane still runs show it. A stalled lane runs its whole time-out (5 s) first.
    u64 start = GetTickCount64();
    u32 returned_while_up = 0;
    while (pane.running() && GetTickCount64() - start < 60000) {
      conpty_refresh_snapshot(pane.session, pane.surface, 0);
      conpty_write(pane.session, (const u8 *)"k", 1);
      if (pane.running()) returned_while_up += 1;
      Sleep(10);
    }
    EXPECT_FALSE(pane.running());
    if (strcmp(fault, "stall") == 0) {
      EXPECT_GE(returned_while_up, 2u) << "the UI thread's calls waited on the stalled lane";
      EXPECT_TRUE(wait_until([] { return run_log_text().find("Screen lane got no byte for 5 s mid-frame") != std::string::npos; },
                             5000))
          << "the stalled lane ended by its own time-out";
    }
    printf("%s: lane ended after %llu ms; %u UI calls returned while it ran\n", fault,
           (unsigned long long)(GetTickCount64() - start), returned_while_up);
  }
}

TEST_F(RemoteServerTest, WithoutTheHistoryCapabilityNoHistoryLane) {
  server("caps 1");
  size_t mark = frames_mark();
  RemotePaneRig pane;
  ASSERT_TRUE(pane.open(7));
  ASSERT_TRUE(pane.wait_running());
  ASSERT_TRUE(pane.wait_screen("hello"));
  server("caps 41");
  // Final once the pane runs: it runs after every lane's LaneBind was answered, and
  // the server logs each LaneBind before it answers.
  EXPECT_EQ(frames_with(mark, {"\"bind_lane\":3"}).size(), 0u);
  EXPECT_EQ(frames_with(mark, {"\"msg\":\"LaneBind\""}).size(), 2u);
  EXPECT_FALSE(remote_pane_hooks.request_history(pane.session->remote_session, 0, REMOTE_HISTORY_NEWEST, 10));
  EXPECT_EQ(pane.surface->page_rows, 64u);
}

TEST_F(RemoteServerTest, AnUnknownServerIsNotConnected) {
  RemotePaneRig pane;
  EXPECT_FALSE(pane.open(12345));
  EXPECT_EQ(pane.code, (u32)REMOTE_ERROR_UNAVAILABLE);
  EXPECT_STREQ(pane.text, "Remote server is not connected");
}

TEST_F(RemoteServerTest, StoppingEndsBlockedWorkersAtOnce) {
  run_log_reopen();
  // A listener that accepts and never answers: the enrolment's handshake blocks.
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, (sockaddr *)&a, sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int size = sizeof a;
  getsockname(listener, (sockaddr *)&a, &size);
  std::string invite = invite_for(13);
  size_t colon = invite.find(':', 8), slash = invite.find('/', colon);
  invite.replace(colon + 1, slash - colon - 1, std::to_string(ntohs(a.sin_port)));
  ASSERT_TRUE(remote_add_invitation(&world->manager, str8_cstring(invite.c_str())));
  SOCKET accepted = accept(listener, 0, 0);
  // The worker's TLS hello has come: it waits for the answer that never comes.
  DWORD patience = 30000;
  setsockopt(accepted, SOL_SOCKET, SO_RCVTIMEO, (const char *)&patience, sizeof patience);
  char hello[16];
  ASSERT_GT(recv(accepted, hello, sizeof hello, 0), 0) << "no TLS hello from the enrolment";
  remote_manager = 0;
  u64 start = GetTickCount64();
  remote_manager_stop(&world->manager);
  u64 took = GetTickCount64() - start;
  // The worker ended because the stop cancelled its wait, not at its socket time-out
  // (5 s), which would name itself "timed out (WinSock 10060)".
  std::string ended;
  wait_until(
      [&] {
        std::string log = run_log_text();
        size_t at = log.find("[remote.enroll] server 13: ");
        if (at != std::string::npos) ended = log.substr(at, log.find('\n', at) - at);
        return !ended.empty();
      },
      5000);
  EXPECT_NE(ended.find("cancelled (WinSock 10004)"), std::string::npos) << ended;
  printf("the manager stopped in %llu ms with a worker blocked in its handshake\n", (unsigned long long)took);
  closesocket(accepted);
  closesocket(listener);
  remote_manager_start(&world->manager);
  remote_manager = &world->manager;
}
