// The servers list: remote_servers.bin, the event drain, and the add, remove
// and reconnect rules against fake workers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "remote/remote_servers.h"
#if !defined(_WIN32)
#include "qor_core/posix/base/posix_file_faults.h"
#endif

namespace {

const std::string PIN = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string PIN2 = "00eeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string KEY_ID = "1111111111111111111111111111111111111111111111111111111111111111";
const std::string CERT = "2222222222222222222222222222222222222222222222222222222222222222";

std::string invite(u64 id, const std::string &pin = PIN, const std::string &host = "127.0.0.1") {
  return "velto://" + host + ":4433/enroll?token=" + TOKEN + "&pin=" + pin + "&server_id=" + std::to_string(id);
}

struct Fakes {
  int enrolls = 0, reconnects = 0;
  b32 key_ok = 1, start_ok = 1;
  std::vector<std::string> installed;
  std::string last_token;
};
Fakes fakes;

b32 fake_key(u64, char out[65]) {
  if (!fakes.key_ok) return 0;
  memcpy(out, KEY_ID.c_str(), 65);
  return 1;
}
b32 fake_enroll(RemoteManager *m, const RemoteInvitation *inv) {
  fakes.enrolls += 1;
  fakes.last_token = inv->token;
  if (fakes.start_ok) remote_worker_done(m);  // the worker ran and ended
  return fakes.start_ok;
}
b32 fake_reconnect(RemoteManager *m, const RemoteServer *) {
  fakes.reconnects += 1;
  if (fakes.start_ok) remote_worker_done(m);
  return fakes.start_ok;
}
b32 fake_installed(const char hex[65]) {
  for (const std::string &h : fakes.installed) if (h == hex) return 1;
  return 0;
}

struct RemoteServers : testing::Test {
  std::filesystem::path root;
  RemoteManager *m = 0;
  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("velto_remote_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Velto");
    setenv("APPDATA", root.c_str(), 1);
    fakes = Fakes();
    remote_platform = RemotePlatform{fake_key, fake_enroll, fake_reconnect, fake_installed};
    m = (RemoteManager *)calloc(1, sizeof(RemoteManager));
    remote_manager_start(m);
  }
  void TearDown() override {
    remote_manager_stop(m);
    free(m);
    remote_platform = RemotePlatform{};
    std::filesystem::remove_all(root);
  }
  std::filesystem::path file() { return root / "Velto" / "remote_servers.bin"; }
  std::vector<u8> read(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write(const std::vector<u8> &bytes) {
    std::ofstream out(file(), std::ios::binary);
    out.write((const char *)bytes.data(), bytes.size());
  }
  b32 add(const std::string &text) { return remote_add_invitation(m, str8((const u8 *)text.data(), text.size())); }
  void reload() {
    remote_manager_stop(m);
    remote_manager_start(m);
  }
};

RemoteServer server(u64 id, const char *host, const std::string &pin = PIN) {
  RemoteServer s = {};
  s.server_id = id;
  s.port = 4433;
  strcpy(s.host, host);
  s.host_length = (u32)strlen(host);
  strcpy(s.name, host);
  memcpy(s.pin, pin.c_str(), 65);
  memcpy(s.cert_hash, CERT.c_str(), 65);
  return s;
}

}  // namespace

TEST_F(RemoteServers, FileLayout) {
  ASSERT_TRUE(add(invite(7)));
  ASSERT_TRUE(add(invite(8, PIN, "host-b")));
  std::vector<u8> bytes = read(file());
  ASSERT_EQ(bytes.size(), 16u + 496 * 2);
  EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 16),
            (std::vector<u8>{0x56, 0x4C, 0x52, 0x4D, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  const u8 *r = bytes.data() + 16 + 496;
  EXPECT_EQ(r[0], 8);
  EXPECT_EQ(r[8] | r[9] << 8, 4433);
  EXPECT_STREQ((const char *)r + 12, "host-b");
  EXPECT_STREQ((const char *)r + 108, "host-b");
  EXPECT_EQ(std::string((const char *)r + 364), PIN);
  EXPECT_EQ(std::string((const char *)r + 429), KEY_ID);
  // The token never reaches the file.
  std::string all(bytes.begin(), bytes.end());
  EXPECT_EQ(all.find(TOKEN), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
  // Loaded back: state 0, no catalogue.
  reload();
  ASSERT_EQ(m->count, 2u);
  EXPECT_EQ(m->servers[1].server_id, 8u);
  EXPECT_EQ(m->servers[1].state, (u32)RemoteState_None);
  EXPECT_STREQ(m->servers[1].host, "host-b");
}

TEST_F(RemoteServers, DamagedFiles) {
  RemoteServer good[3] = {server(1, "a"), server(2, "b"), server(3, "c")};
  u8 bytes[16 + 3 * 496];
  ASSERT_EQ(remote_servers_encode(good, 3, bytes, sizeof bytes), sizeof bytes);
  struct Case { const char *name; size_t offset; u8 value; u32 loaded; b32 refused; };
  // One bad record refuses the whole list: it is set aside whole, named once,
  // and the next save writes the list in use beside it.
  const Case cases[] = {
    {"intact", 0, 'V', 3, 0},
    {"another magic", 0, 'X', 0, 1},
    {"version 2", 4, 2, 0, 1},
    {"count 17", 8, 17, 0, 1},
    {"second host '-a'", 16 + 496 + 108, '-', 0, 1},
    {"second pin not hex", 16 + 496 + 364, 'z', 0, 1},
    {"third id 0", 16 + 2 * 496, 0, 0, 1},
    {"first port 0", 16 + 8, 0, 0, 1},
  };
  for (const Case &k : cases) {
    std::vector<u8> file_bytes(bytes, bytes + sizeof bytes);
    file_bytes[k.offset] = k.value;
    if (k.offset == 16 + 8) file_bytes[16 + 9] = 0;
    if (k.offset == 16 + 496 + 108) file_bytes[16 + 496 + 109] = 'a', file_bytes[16 + 496 + 110] = 0;
    std::filesystem::remove(file().string() + ".bak");
    std::filesystem::remove(file().string() + ".refused");
    write(file_bytes);
    reload();
    EXPECT_EQ(m->count, k.loaded) << k.name;
    EXPECT_EQ(std::filesystem::exists(file().string() + ".refused"), (bool)k.refused) << k.name;
    if (k.refused) {
      EXPECT_EQ(read(file().string() + ".refused"), file_bytes) << k.name;
      EXPECT_NE(std::string(m->load_problem).find("kept as remote_servers.bin.refused"), std::string::npos)
          << k.name << ": " << m->load_problem;
    } else {
      EXPECT_STREQ(m->load_problem, "") << k.name;
    }
    remote_servers_save(m);
    if (k.refused) {
      EXPECT_EQ(read(file().string() + ".refused"), file_bytes) << k.name;
    }
    std::vector<u8> saved = read(file());
    ASSERT_GE(saved.size(), 16u) << k.name;
    EXPECT_EQ(saved.size(), 16u + 496 * k.loaded) << k.name;
  }
}

TEST_F(RemoteServers, AddRules) {
  ASSERT_TRUE(add(invite(7)));
  EXPECT_EQ(fakes.enrolls, 1);
  EXPECT_EQ(fakes.last_token, TOKEN);
  EXPECT_EQ(m->servers[0].state, (u32)RemoteState_Connecting);
  EXPECT_STREQ(m->servers[0].status, "Connecting...");
  EXPECT_STREQ(m->servers[0].name, "127.0.0.1");
  // Same id, same pin, while connecting: nothing new starts.
  EXPECT_TRUE(add(invite(7)));
  EXPECT_EQ(fakes.enrolls + fakes.reconnects, 1);
  // The enrolment failed (error): the key identity names no certificate, so the invitation enrols again.
  remote_server_set_status(m, 7, RemoteState_Error, "");
  EXPECT_STREQ(m->servers[0].status, "Remote connection error");
  EXPECT_TRUE(add(invite(7)));
  EXPECT_EQ(fakes.enrolls, 2);
  // Enrolled: the same invitation reconnects.
  fakes.installed.push_back(CERT);
  remote_event_post_connected(m, 7, 99, CERT.c_str());
  remote_events_drain(m);
  EXPECT_EQ(m->servers[0].state, (u32)RemoteState_Connected);
  EXPECT_EQ(std::string(m->servers[0].cert_hash), CERT);
  remote_server_set_status(m, 7, RemoteState_Error, "down");
  EXPECT_TRUE(add(invite(7)));
  EXPECT_EQ(fakes.reconnects, 1);
  EXPECT_EQ(fakes.enrolls, 2);
  // Another pin: the identity changed, nothing started, the old enrolment stays;
  // each refusal gives its reason.
  remote_server_set_status(m, 7, RemoteState_Error, "down");
  m->last_error[0] = 0;
  EXPECT_FALSE(add(invite(7, PIN2)));
  EXPECT_EQ(m->servers[0].state, (u32)RemoteState_AuthorizationRequired);
  EXPECT_STREQ(m->servers[0].status, remote_text_identity_changed);
  EXPECT_STREQ(m->last_error, remote_text_identity_changed);
  EXPECT_EQ(std::string(m->servers[0].pin), PIN);
  m->last_error[0] = 0;
  EXPECT_FALSE(add(invite(7)));
  EXPECT_STREQ(m->last_error, remote_text_identity_changed);
  EXPECT_EQ(fakes.reconnects + fakes.enrolls, 3);
}

TEST_F(RemoteServers, AddFailures) {
  struct Case { const char *name; std::string text; b32 key_ok, start_ok; const char *error; };
  const Case cases[] = {
    {"bad invitation", "velto://h:1/join?", 1, 1, "Invitation must target /enroll"},
    {"no key", invite(5), 0, 1, "Could not create the protected Windows key identity"},
    {"no thread", invite(5), 1, 0, "Could not start remote enrollment"},
  };
  for (const Case &k : cases) {
    fakes.key_ok = k.key_ok;
    fakes.start_ok = k.start_ok;
    EXPECT_FALSE(add(k.text)) << k.name;
    EXPECT_STREQ(m->last_error, k.error) << k.name;
    EXPECT_EQ(m->count, 0u) << k.name;
    EXPECT_EQ(m->running_workers, 0) << k.name;
  }
  fakes = Fakes();
  for (u64 id = 1; id <= 16; id += 1) ASSERT_TRUE(add(invite(id)));
  EXPECT_FALSE(add(invite(17)));
  EXPECT_STREQ(m->last_error, "Remote server limit reached");
  EXPECT_EQ(m->count, 16u);
}

// An enrolment that fails takes its server off the list and out of
// remote_servers.bin, whatever the cause: no half-added server stays behind.
// A failure of a server enrolled earlier only changes its state.
static std::vector<std::string> enrolments_ended;
static void record_enrolment_end(const RemoteServer *s, RemoteEnrolmentEnd end, const char *cause) {
  enrolments_ended.push_back(std::to_string(s->server_id) + (end == RemoteEnrolment_Enrolled     ? " enrolled"
                                                             : end == RemoteEnrolment_FailedKept ? std::string(" kept: ") + cause
                                                                                                 : std::string(" failed: ") + cause));
}

TEST_F(RemoteServers, AFailedEnrolmentLeavesNoServerBehind) {
  enrolments_ended.clear();
  m->enrollment_ended = record_enrolment_end;
  ASSERT_TRUE(add(invite(8, PIN, "host-b")));
  fakes.installed.push_back(CERT);
  remote_event_post_connected(m, 8, 5, CERT.c_str());
  remote_events_drain(m);
  struct Case { const char *name; u32 state; const char *text; } cases[] = {
    {"refused", RemoteState_Error, "Could not open TLS with the supplied pin: connection refused (WinSock 10061)"},
    {"another identity", RemoteState_AuthorizationRequired, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(add(invite(7)));
    ASSERT_EQ(m->count, 2u);
    remote_event_post_status(m, 7, RemoteState_Connecting, 0);
    remote_event_post_status(m, 7, c.state, c.text);
    remote_events_drain(m);
    ASSERT_EQ(m->count, 1u);
    EXPECT_EQ(m->servers[0].server_id, 8u);
    std::vector<u8> bytes = read(file());
    ASSERT_EQ(bytes.size(), 16u + 496);
    EXPECT_EQ(bytes[16], 8);
  }
  remote_event_post_status(m, 8, RemoteState_Error, "down");
  remote_events_drain(m);
  ASSERT_EQ(m->count, 1u);
  EXPECT_STREQ(m->servers[0].status, "down");
  // Each end is told once, with its cause.
  EXPECT_EQ(enrolments_ended, (std::vector<std::string>{
                                  "8 enrolled",
                                  "7 failed: Could not open TLS with the supplied pin: connection refused (WinSock 10061)",
                                  "7 failed: the server's certificate does not match the invitation's pin"}));
  reload();
  EXPECT_EQ(m->count, 1u);
}

// A failure after the client certificate was stored (reopening TLS, hello,
// catalogue): the certificate is in the user's store and the invitation may
// be spent, so the server stays listed in its error state with the cause and
// that certificate, and reconnecting it is the retry.
TEST_F(RemoteServers, AnEnrolmentThatFailsAfterStoringItsCertificateStaysForARetry) {
  enrolments_ended.clear();
  m->enrollment_ended = record_enrolment_end;
  ASSERT_TRUE(add(invite(7)));
  EXPECT_EQ(m->last_add, RemoteAdd_EnrolmentStarted);
  const char *cause = "The mutual-TLS hello returned no valid server identity: connection reset by the server (WinSock 10054)";
  remote_event_post_enrolment_failed(m, 7, RemoteState_Error, cause, CERT.c_str());
  remote_events_drain(m);
  ASSERT_EQ(m->count, 1u);
  EXPECT_EQ(m->servers[0].state, (u32)RemoteState_Error);
  EXPECT_STREQ(m->servers[0].status, cause);
  EXPECT_EQ(std::string(m->servers[0].cert_hash), CERT);
  EXPECT_EQ(m->servers[0].enrolling, 0u);
  EXPECT_EQ(enrolments_ended, std::vector<std::string>{std::string("7 kept: ") + cause});
  // On disk with the certificate, so a later start can retry too.
  std::vector<u8> bytes = read(file());
  ASSERT_EQ(bytes.size(), 16u + 496);
  EXPECT_EQ(std::string((const char *)bytes.data() + 16 + 429), CERT);
  // The same invitation now reconnects with that certificate; it does not enrol again.
  fakes.installed.push_back(CERT);
  ASSERT_TRUE(add(invite(7)));
  EXPECT_EQ(fakes.reconnects, 1);
  EXPECT_EQ(fakes.enrolls, 1);
  EXPECT_EQ(m->last_add, RemoteAdd_ReconnectionStarted);
  remote_event_post_connected(m, 7, 3, CERT.c_str());
  remote_events_drain(m);
  EXPECT_EQ(m->servers[0].state, (u32)RemoteState_Connected);
  ASSERT_TRUE(add(invite(7)));
  EXPECT_EQ(m->last_add, RemoteAdd_AlreadyConnected);
  EXPECT_EQ(fakes.reconnects, 1);
  reload();
  ASSERT_EQ(m->count, 1u);
  EXPECT_EQ(std::string(m->servers[0].cert_hash), CERT);
}

#if !defined(_WIN32)
// The server is on disk before its enrolment starts: when remote_servers.bin
// cannot be written no enrolment runs (it could store a certificate and
// connect a server that no file holds), and the reply says the save failed.
TEST_F(RemoteServers, AFailedSaveStartsNoEnrolment) {
  posix_file_fail_at(PosixFileStep_Write, 1);
  EXPECT_FALSE(add(invite(7)));
  posix_file_fail_at(PosixFileStep_Write, 0);
  EXPECT_STREQ(m->last_error, "Could not save remote_servers.bin");
  EXPECT_EQ(fakes.enrolls, 0);
  EXPECT_EQ(m->count, 0u);
  EXPECT_EQ(m->running_workers, 0);
  // A server whose enrolment never finished enrols again only once its list is saved.
  ASSERT_TRUE(add(invite(8)));
  remote_server_set_status(m, 8, RemoteState_Error, "");
  m->servers[0].enrolling = 0;
  posix_file_fail_at(PosixFileStep_Write, 1);
  EXPECT_FALSE(add(invite(8)));
  posix_file_fail_at(PosixFileStep_Write, 0);
  EXPECT_STREQ(m->last_error, "Could not save remote_servers.bin");
  EXPECT_EQ(fakes.enrolls, 1);
  EXPECT_EQ(m->servers[0].state, (u32)RemoteState_Error);
}
#endif

TEST_F(RemoteServers, EventsAndRemove) {
  for (u64 id = 1; id <= 3; id += 1) ASSERT_TRUE(add(invite(id, PIN, "h" + std::to_string(id))));
  // Servers enrolled in an earlier run (a failed enrolment takes its server
  // off the list: AFailedEnrolmentLeavesNoServerBehind).
  reload();
  ASSERT_EQ(m->count, 3u);
  RemoteShellEntry shells[2] = {};
  strcpy(shells[0].name, "bash");
  shells[0].name_length = 4;
  remote_event_post_status(m, 2, RemoteState_Connecting, "ignored");
  remote_event_post_status(m, 3, RemoteState_Error, "");
  remote_event_post_status(m, 99, RemoteState_Error, "gone");
  remote_event_post_catalog(m, 1, shells, 2);
  remote_event_post_connected(m, 1, 42, CERT.c_str());
  remote_events_drain(m);
  EXPECT_STREQ(m->servers[1].status, "Connecting...");
  EXPECT_STREQ(m->servers[2].status, "Remote connection error");
  EXPECT_EQ(m->servers[0].catalog_count, 2u);
  EXPECT_EQ(m->servers[0].epoch, 42u);
  EXPECT_STREQ(m->servers[0].status, "Connected with mTLS");
  // The saved record holds the certificate's hash in place of the key identity.
  std::vector<u8> bytes = read(file());
  EXPECT_EQ(std::string((const char *)bytes.data() + 16 + 429), CERT);
  ASSERT_TRUE(remote_server_remove(m, 1));
  ASSERT_EQ(m->count, 2u);
  EXPECT_EQ(m->servers[0].server_id, 2u);
  EXPECT_EQ(m->servers[1].server_id, 3u);
  EXPECT_FALSE(remote_server_remove(m, 1));
  reload();
  EXPECT_EQ(m->count, 2u);
  // Reconnection rules by state.
  m->servers[0].cert_hash[0] = 0;
  EXPECT_FALSE(remote_start_reconnection(m, 2));
  EXPECT_TRUE(remote_start_reconnection(m, 3));
  EXPECT_EQ(m->servers[1].state, (u32)RemoteState_Connecting);
  fakes.start_ok = 0;
  m->servers[1].state = RemoteState_Error;
  EXPECT_FALSE(remote_start_reconnection(m, 3));
  EXPECT_STREQ(m->servers[1].status, "Could not start reconnection.");
}

// A pane session's lost lane marks its server lost only when nothing newer is
// known: a lane of an earlier session can end late, after its pane reattached
// through a new connection, and must leave that working server (and the
// launcher's rows for it) alone.
TEST_F(RemoteServers, ALateLaneOfAnEarlierPaneSessionLeavesAWorkingServerConnected) {
  struct Step { char what; u64 session; };   // c: reconnected, o: session opened, a: attached, l: lane lost
  const struct Case {
    const char *name;
    std::vector<Step> steps;
    u32 state;
  } cases[] = {
    {"the current session loses its connection", {{'c', 0}, {'o', 1}, {'a', 1}, {'l', 1}}, RemoteState_Error},
    {"a session opened before the reconnection ends late", {{'c', 0}, {'o', 1}, {'c', 0}, {'o', 2}, {'a', 2}, {'l', 1}},
     RemoteState_Connected},
    {"late loss drained before the new session attached", {{'c', 0}, {'o', 1}, {'c', 0}, {'l', 1}}, RemoteState_Connected},
    {"a later session attached on the same connection", {{'c', 0}, {'o', 1}, {'o', 2}, {'a', 2}, {'l', 1}},
     RemoteState_Connected},
    {"the later session is lost too", {{'c', 0}, {'o', 1}, {'o', 2}, {'a', 2}, {'l', 1}, {'l', 2}}, RemoteState_Error},
    {"an attach after a stale loss brings the server back", {{'c', 0}, {'o', 1}, {'o', 2}, {'l', 1}, {'a', 2}},
     RemoteState_Connected},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    remote_manager_stop(m);
    remote_manager_start(m);
    m->count = 1;
    memset(&m->servers[0], 0, sizeof(RemoteServer));
    m->servers[0].server_id = 5;
    u64 serial_of[8] = {};
    for (const Step &step : k.steps) {
      switch (step.what) {
        case 'c': remote_event_post_connected(m, 5, 9, CERT.c_str()); break;
        case 'o': serial_of[step.session] = remote_pane_serial_take(m); break;
        case 'a': remote_event_post_pane_attached(m, 5, serial_of[step.session]); break;
        case 'l': remote_event_post_pane_lost(m, 5, serial_of[step.session]); break;
      }
      remote_events_drain(m);
    }
    EXPECT_EQ(m->servers[0].state, k.state);
    if (k.state == RemoteState_Error) {
      EXPECT_STREQ(m->servers[0].status, "Connection lost");
    }
  }
}

TEST(RemoteFailureCause, NamesTheRealCause) {
  struct Case {
    b32 pin;
    u32 status;
    int socket;
    u32 phase;
    const char *want;
  } cases[] = {
      {0, 0, 10061, 2, "connection refused (WinSock 10061)"},
      {0, 0, 11001, 2, "host name not found (WinSock 11001)"},
      {0, 0, 10060, 5, "timed out (WinSock 10060)"},
      {0, 0, 10099, 2, "network error (WinSock 10099)"},
      {0, 0x80090326u, 0, 5, "TLS failed (SChannel 0x80090326)"},
      {0, 0x80090326u, 10054, 5, "TLS failed (SChannel 0x80090326)"},
      {1, 0, 0, 7, "the server's identity changed: its certificate does not match the pin"},
      {1, 0x80090326u, 10054, 7, "the server's identity changed: its certificate does not match the pin"},
      {0, 0, 0, 8, "failed at TLS step 8"},
  };
  for (const Case &c : cases) {
    char out[160];
    remote_failure_cause(out, sizeof out, c.pin, c.status, c.socket, c.phase);
    EXPECT_STREQ(out, c.want);
  }
}

#if !defined(_WIN32)
// A refused list that could not be moved aside at load stays in place; the
// save keeps it before writing over it. Kept copies are written through a
// temporary file and a move: a step that fails leaves every earlier kept file
// as it was (and the list unsaved); a refused list never replaces a good
// backup, and a refused name is never reused.
TEST_F(RemoteServers, KeepingTheFileASaveReplaces) {
  RemoteServer good[2] = {server(1, "a"), server(2, "b")};
  std::vector<u8> valid(16 + 2 * 496);
  ASSERT_EQ(remote_servers_encode(good, 2, valid.data(), valid.size()), valid.size());
  std::vector<u8> garbage(4096);
  for (size_t i = 0; i < garbage.size(); i += 1) garbage[i] = (u8)(i * 7 + 3);
  const std::vector<u8> earlier_bak = {'V', 'L', 'R', 'M', 'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  const std::vector<u8> earlier_refused = {'o', 'l', 'd'};
  struct Case {
    const char *name;
    bool valid_at_save;        // the user put a good list back before the save
    bool earlier_refused;      // ".refused" holds an earlier refused list
    bool write_fails;          // the disk fills up while the copy is written
    const char *kept_as;       // null: nothing kept and the list not saved
  };
  const Case cases[] = {
    {"garbage goes to a refused name, never over the backup", false, false, false, ".refused"},
    {"an earlier refused list is never replaced", false, true, false, ".refused.2"},
    {"a full disk leaves the earlier files", false, false, true, nullptr},
    {"a list that reads whole by the save becomes the backup", true, false, false, ".bak"},
    {"a failed backup leaves the earlier one", true, false, true, nullptr},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    for (const char *ext : {".bak", ".refused", ".refused.2"}) std::filesystem::remove(file().string() + ext);
    write(garbage);
    { std::ofstream(file().string() + ".bak", std::ios::binary).write((const char *)earlier_bak.data(), earlier_bak.size()); }
    if (k.earlier_refused) {
      std::ofstream(file().string() + ".refused", std::ios::binary).write((const char *)earlier_refused.data(), earlier_refused.size());
    }
    posix_file_fail_at(PosixFileStep_Move, 1);   // held by another program: not moved aside at load
    reload();
    posix_file_fail_at(PosixFileStep_Move, 0);
    ASSERT_EQ(m->count, 0u);
    EXPECT_EQ(read(file()), garbage) << "left in place";
    std::string told = m->load_problem;
    EXPECT_NE(told.find(std::string("kept as remote_servers.bin") + (k.earlier_refused ? ".refused.2" : ".refused") +
                        " at the next save"), std::string::npos) << told;
    std::vector<u8> at_save = k.valid_at_save ? valid : garbage;
    write(at_save);
    m->servers[0] = server(5, "new");
    m->count = 1;
    if (k.write_fails) posix_file_fail_at(PosixFileStep_Write, 1);
    b32 saved = remote_servers_save(m);
    posix_file_fail_at(PosixFileStep_Write, 0);
    EXPECT_EQ(saved != 0, k.kept_as != nullptr);
    if (k.kept_as) {
      EXPECT_EQ(read(file().string() + k.kept_as), at_save);
      EXPECT_EQ(read(file()).size(), 16u + 496u) << "the list in use is saved";
    } else {
      EXPECT_EQ(read(file()), at_save) << "not saved over what could not be kept";
    }
    if (!k.kept_as || std::string(k.kept_as) != ".bak") {
      EXPECT_EQ(read(file().string() + ".bak"), earlier_bak) << "the earlier backup stays";
    }
    if (k.earlier_refused) {
      EXPECT_EQ(read(file().string() + ".refused"), earlier_refused);
    }
    for (const auto &e : std::filesystem::directory_iterator(root / "Velto")) {
      EXPECT_NE(e.path().extension(), ".tmp") << "no temporary file left: " << e.path();
    }
  }
}
// A list another program holds open at the start, whatever it shares, is not
// a damaged one: it is left in place (never set aside as refused) and the
// user is told it is held; no save writes over it while it cannot be read,
// and the first save once the holder lets go keeps it as the backup.
TEST_F(RemoteServers, AHeldListIsLeftAsItIs) {
  RemoteServer good[2] = {server(1, "a"), server(2, "b")};
  std::vector<u8> valid(16 + 2 * 496);
  ASSERT_EQ(remote_servers_encode(good, 2, valid.data(), valid.size()), valid.size());
  for (b32 moves_too : {1, 0}) {
    SCOPED_TRACE(moves_too ? "held without sharing" : "held sharing delete");
    for (const char *ext : {".bak", ".refused"}) std::filesystem::remove(file().string() + ext);
    write(valid);
    posix_file_hold(file().c_str(), moves_too);
    reload();
    EXPECT_TRUE(m->load_held);
    EXPECT_EQ(m->count, 0u);
    EXPECT_STREQ(m->load_problem, "another program holds it open; it is left as it is");
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".refused")) << "not set aside";
    m->servers[0] = server(5, "new");
    m->count = 1;
    EXPECT_FALSE(remote_servers_save(m)) << "not saved over a list that cannot be read";
    posix_file_hold(0, 0);
    EXPECT_EQ(read(file()), valid) << "left as it is";
    EXPECT_TRUE(remote_servers_save(m));
    EXPECT_EQ(read(file().string() + ".bak"), valid) << "the list that was held is the backup";
    EXPECT_EQ(read(file()).size(), 16u + 496u);
  }
}
#endif
