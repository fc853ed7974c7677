// The session daemon under Wine: a test client starts `velto.exe daemon` as a
// child, talks to it through the frame module over its pipes and shared
// memory, and ends it by its handle. The pipe names are fixed, so these tests
// run one at a time. Wine enforces no DACL: what is shown here is that the
// checks run and that no client can wedge the daemon.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "server/veltod_frame.h"
#include "server/veltod_shm.h"
#include "terminal/proc_probe.h"
#include "terminal/surface.h"
#include <tlhelp32.h>

static std::wstring velto_exe(void) {
  std::string unix_path = VELTO_EXE_UNIX;
  std::wstring out = L"Z:";
  for (char c : unix_path) out += (wchar_t)(c == '/' ? '\\' : c);
  return out;
}

struct Daemon {
  PROCESS_INFORMATION pi = {};
  HANDLE out_read = 0;
};

struct EnvSetting {
  const wchar_t *name;
  std::wstring value;
};

// Starts the daemon with these variables set in its environment only.
static Daemon daemon_start(const std::vector<EnvSetting> &env = {}) {
  Daemon d;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), 0, TRUE};
  HANDLE out_write = 0;
  CreatePipe(&d.out_read, &out_write, &sa, 0);
  SetHandleInformation(d.out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out_write;
  si.hStdError = out_write;
  std::wstring line = L"\"" + velto_exe() + L"\" daemon";
  std::vector<std::pair<std::wstring, std::wstring>> kept;
  for (const EnvSetting &e : env) {
    WCHAR old[1024];
    DWORD n = GetEnvironmentVariableW(e.name, old, 1024);
    kept.push_back({e.name, n && n < 1024 ? std::wstring(old, n) : std::wstring()});
    SetEnvironmentVariableW(e.name, e.value.c_str());
  }
  BOOL ok = CreateProcessW(0, &line[0], 0, 0, TRUE, 0, 0, 0, &si, &d.pi);
  DWORD error = ok ? 0 : GetLastError();
  // Wine now and then refuses a process start on a loaded machine with its internal
  // error (1359) before the program runs at all; that start, not the test, is made again.
  if (!ok && error == ERROR_INTERNAL_ERROR) {
    fprintf(stderr, "daemon start refused by the system (error 1359); starting it once more\n");
    Sleep(500);
    ok = CreateProcessW(0, &line[0], 0, 0, TRUE, 0, 0, 0, &si, &d.pi);
    error = ok ? 0 : GetLastError();
  }
  for (auto &k : kept) SetEnvironmentVariableW(k.first.c_str(), k.second.empty() ? 0 : k.second.c_str());
  CloseHandle(out_write);
  EXPECT_TRUE(ok) << "the daemon could not be started (error " << error << ")";
  return d;
}

static std::string daemon_read_line(Daemon *d, DWORD timeout_ms) {
  std::string text;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout_ms) {
    DWORD available = 0;
    if (!PeekNamedPipe(d->out_read, 0, 0, 0, &available, 0)) { DWORD code = 0; WaitForSingleObject(d->pi.hProcess, 2000); GetExitCodeProcess(d->pi.hProcess, &code); return text + "<closed " + std::to_string(code) + ">"; }
    if (!available) { Sleep(20); continue; }
    char c;
    DWORD got = 0;
    if (!ReadFile(d->out_read, &c, 1, &got, 0) || !got) break;
    if (c == '\n') return text;
    text += c;
  }
  return text;
}

static void daemon_stop(Daemon *d) {
  TerminateProcess(d->pi.hProcess, 9);
  WaitForSingleObject(d->pi.hProcess, 5000);
  CloseHandle(d->pi.hProcess);
  CloseHandle(d->pi.hThread);
  CloseHandle(d->out_read);
  Sleep(300);   // the pipe names are free again
}

// WaitNamedPipeW returns at once while the daemon has no instance of the pipe
// yet (a daemon just started, or one that has not made the next instance), so
// the wait is by the clock; the ceiling only ends a hang.
static HANDLE pipe_open(const wchar_t *name, DWORD access) {
  for (DWORD start = GetTickCount();;) {
    HANDLE h = CreateFileW(name, access, 0, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetTickCount() - start >= 30000) return INVALID_HANDLE_VALUE;
    WaitNamedPipeW(name, 100);
    Sleep(20);
  }
}
static HANDLE control_open(void) { return pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.v1", GENERIC_READ | GENERIC_WRITE); }
static HANDLE input_lane_open(void) { return pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Input.v1", GENERIC_WRITE); }

static b32 pipe_write(HANDLE h, const void *bytes, u32 length) {
  OVERLAPPED o = {};
  o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
  DWORD done = 0;
  BOOL ok = WriteFile(h, bytes, length, 0, &o) || GetLastError() == ERROR_IO_PENDING;
  ok = ok && GetOverlappedResult(h, &o, &done, TRUE) && done == length;
  CloseHandle(o.hEvent);
  return ok;
}

// Reads exactly `length` bytes within `timeout_ms`; 0 on a closed pipe or time-out.
static b32 pipe_read(HANDLE h, void *buffer, u32 length, DWORD timeout_ms) {
  u32 have = 0;
  DWORD start = GetTickCount();
  while (have < length) {
    OVERLAPPED o = {};
    o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
    DWORD got = 0;
    BOOL ok = ReadFile(h, (u8 *)buffer + have, length - have, 0, &o) || GetLastError() == ERROR_IO_PENDING;
    if (ok) {
      DWORD left = timeout_ms - min_of(timeout_ms, GetTickCount() - start);
      if (WaitForSingleObject(o.hEvent, left) != WAIT_OBJECT_0) CancelIoEx(h, &o);
      ok = GetOverlappedResult(h, &o, &got, TRUE);
    }
    CloseHandle(o.hEvent);
    if (!ok || !got) return 0;
    have += got;
  }
  return 1;
}

// What a client finds on its pipe within `timeout_ms`: bytes, the pipe closed
// by the daemon, or nothing yet.
enum PipeFinds { PipeFinds_Bytes, PipeFinds_Closed, PipeFinds_Nothing };
static PipeFinds pipe_finds(HANDLE h, DWORD timeout_ms) {
  u8 byte;
  OVERLAPPED o = {};
  o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
  DWORD got = 0;
  BOOL ok = ReadFile(h, &byte, 1, 0, &o) || GetLastError() == ERROR_IO_PENDING;
  if (ok) {
    if (WaitForSingleObject(o.hEvent, timeout_ms) != WAIT_OBJECT_0) CancelIoEx(h, &o);
    ok = GetOverlappedResult(h, &o, &got, TRUE);
  }
  DWORD error = ok ? 0 : GetLastError();
  CloseHandle(o.hEvent);
  if (ok && got) return PipeFinds_Bytes;
  return error == ERROR_OPERATION_ABORTED ? PipeFinds_Nothing : PipeFinds_Closed;
}

struct Reply {
  b32 ok = 0;
  VeltodFrameHeader header = {};
  std::vector<u8> body;
  std::string text() const { return std::string(body.begin(), body.end()); }
};

static Reply read_reply(HANDLE h, DWORD timeout_ms) {
  Reply r;
  u8 head[VELTOD_HEADER_SIZE];
  if (!pipe_read(h, head, sizeof(head), timeout_ms)) return r;
  if (veltod_header_decode(head, sizeof(head), &r.header) != VeltodHeader_Ok) return r;
  r.body.resize(r.header.body_length);
  r.ok = r.body.empty() || pipe_read(h, r.body.data(), (u32)r.body.size(), timeout_ms);
  return r;
}

static std::vector<u8> frame(u16 kind, u64 id, const std::vector<u8> &body) {
  std::vector<u8> out(VELTOD_HEADER_SIZE);
  veltod_header_encode(out.data(), kind, (u32)body.size(), id);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The daemon drops a control client that sends nothing for 5 s, as every
// client that waits between requests may find: a request on a connection the
// daemon closed opens a new one first, as veltoctl connects for each command.
static void control_reopen_if_dropped(HANDLE &h) {
  DWORD available = 0;
  if (h == INVALID_HANDLE_VALUE || PeekNamedPipe(h, 0, 0, 0, &available, 0)) return;
  DWORD error = GetLastError();
  if (error != ERROR_BROKEN_PIPE && error != ERROR_PIPE_NOT_CONNECTED && error != ERROR_NO_DATA) return;
  CloseHandle(h);
  h = control_open();
}

static Reply request(HANDLE &h, u16 kind, u64 id, const std::vector<u8> &body, DWORD timeout_ms = 30000) {
  control_reopen_if_dropped(h);
  std::vector<u8> f = frame(kind, id, body);
  if (!pipe_write(h, f.data(), (u32)f.size())) return Reply{};
  return read_reply(h, timeout_ms);
}

static std::vector<u8> spawn_body(const std::string &command, u32 cols, u32 rows, const std::string &folder = "") {
  std::vector<u8> body(16 + command.size() + folder.size());
  VeltodWriter w = veltod_writer(body.data(), body.size());
  VeltodSpawnRequest s = {cols, rows, str8((const u8 *)command.data(), command.size()),
                          str8((const u8 *)folder.data(), folder.size())};
  veltod_spawn_request_encode(&w, &s);
  return body;
}
static std::vector<u8> input_body(u64 id, const std::string &bytes) {
  std::vector<u8> body(12 + bytes.size());
  VeltodWriter w = veltod_writer(body.data(), body.size());
  VeltodInputRequest in = {id, str8((const u8 *)bytes.data(), bytes.size())};
  veltod_input_request_encode(&w, &in);
  return body;
}
static std::vector<u8> resize_body(u64 id, u32 cols, u32 rows) {
  std::vector<u8> body(16);
  VeltodWriter w = veltod_writer(body.data(), body.size());
  VeltodResizeRequest r = {id, cols, rows};
  veltod_resize_request_encode(&w, &r);
  return body;
}
static std::vector<u8> id_body(u64 id) {
  std::vector<u8> body(8);
  VeltodWriter w = veltod_writer(body.data(), body.size());
  veltod_id_request_encode(&w, id);
  return body;
}

static std::vector<VeltodListEntry> list(HANDLE &h, Reply *keep) {
  *keep = request(h, VeltodMessageKind_List, 77, {});
  std::vector<VeltodListEntry> out;
  VeltodListReader reader;
  if (!keep->ok || !veltod_list_reader_begin(str8(keep->body.data(), keep->body.size()), &reader)) return out;
  VeltodListEntry e;
  while (veltod_list_reader_next(&reader, &e)) out.push_back(e);
  return out;
}

// Shells start in C:\ whatever folder the tests run from: a prompt holding a
// deep checkout's folder would wrap the typed lines the screen checks look for.
static u64 spawn(HANDLE &h, const std::string &command) {
  for (int attempt = 0;; attempt += 1) {
    Reply r = request(h, VeltodMessageKind_Spawn, 5, spawn_body(command, 0, 0, "C:\\"));
    VeltodSpawnReply s = {};
    if (r.ok && r.header.kind == (VeltodMessageKind_Spawn | 0x8000) &&
        veltod_spawn_reply_decode(str8(r.body.data(), r.body.size()), &s)) {
      return s.session_id;
    }
    std::string why = !r.ok ? "no reply" : r.text();
    fprintf(stderr, "spawn of %s refused: %s\n", command.c_str(), why.c_str());
    // Wine now and then refuses a process start on a loaded machine with its
    // internal error (1359), which the daemon passes on; that start is made again.
    if (attempt > 0 || why.find("Internal error") == std::string::npos) return 0;
  }
}

static const DWORD LIST_UNANSWERED = 0xFFFFFFFFu;
static DWORD list_ms(void);

struct DaemonTest : testing::Test {
  Daemon d;
  void SetUp() override {
    d = daemon_start();
    ASSERT_EQ(daemon_read_line(&d, 20000), "veltod listening on \\\\.\\pipe\\Velto.SessionServer.v1 (Shared Memory Arena active)");
  }
  void TearDown() override { daemon_stop(&d); }
};

TEST_F(DaemonTest, SecondDaemonExitsAndTheFirstKeepsAnswering) {
  Daemon second = daemon_start();
  ASSERT_EQ(WaitForSingleObject(second.pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(second.pi.hProcess, &code);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(daemon_read_line(&second, 2000), "veltod is already running (pid " + std::to_string(d.pi.dwProcessId) + ")");
  CloseHandle(second.pi.hProcess);
  CloseHandle(second.pi.hThread);
  CloseHandle(second.out_read);
  HANDLE h = control_open();
  Reply r = request(h, VeltodMessageKind_Ping, 3, {});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.header.kind, 0x8008);
  EXPECT_EQ(r.header.request_id, 3u);
  CloseHandle(h);
}

TEST_F(DaemonTest, HostileFrames) {
  struct Case {
    const char *name;
    std::vector<u8> bytes;
    b32 dropped;
    u16 kind;
    const char *text;
  };
  std::vector<u8> bad_magic = frame(VeltodMessageKind_List, 1, {});
  bad_magic[0] = 'X';
  std::vector<u8> version2 = frame(VeltodMessageKind_List, 1, {});
  version2[4] = 2;
  std::vector<u8> too_long = frame(VeltodMessageKind_List, 1, {});
  too_long[8] = 0x01; too_long[9] = 0; too_long[10] = 0; too_long[11] = 0x01;   // 16777217
  std::vector<Case> cases = {
      {"bad magic", bad_magic, 1, 0, 0},
      {"version 2", version2, 1, 0, 0},
      {"length 16777217", too_long, 1, 0, 0},
      {"kind 9", frame(9, 41, {}), 0, 0xFFFF, "unknown message"},
      {"15-byte spawn", frame(VeltodMessageKind_Spawn, 42, std::vector<u8>(15)), 0, 0xFFFF, "malformed spawn request"},
      {"1024-byte command", frame(VeltodMessageKind_Spawn, 43, spawn_body(std::string(1024, 'a'), 80, 24)), 0, 0xFFFF, "could not spawn terminal"},
      // A folder that is not there is refused, not swapped for another one.
      {"missing folder", frame(VeltodMessageKind_Spawn, 47, spawn_body("cmd.exe", 80, 24, "C:\\velto-no-such-folder")), 0, 0xFFFF,
       "could not spawn terminal: folder not found: C:\\velto-no-such-folder"},
      {"a file as folder", frame(VeltodMessageKind_Spawn, 48, spawn_body("cmd.exe", 80, 24, "C:\\windows\\win.ini")), 0, 0xFFFF,
       "could not spawn terminal: not a folder: C:\\windows\\win.ini"},
      {"empty input", frame(VeltodMessageKind_Input, 44, input_body(1, "")), 0, 0xFFFF, "unknown terminal"},
      {"resize of nobody", frame(VeltodMessageKind_Resize, 45, resize_body(99, 80, 24)), 0, 0xFFFF, "unknown terminal"},
      {"hello", frame(VeltodMessageKind_Hello, 46, {}), 0, 0x8001, 0},
  };
  // The limits are generous: a loaded machine may hold the daemon back for
  // seconds, and what is checked is what it answers, not how fast. A dropped
  // client must find its pipe closed, not merely no reply yet.
  for (const Case &c : cases) {
    VeltodFrameHeader sent = {};
    veltod_header_decode(c.bytes.data(), VELTOD_HEADER_SIZE, &sent);
    HANDLE h = control_open();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    ASSERT_TRUE(pipe_write(h, c.bytes.data(), (u32)c.bytes.size())) << c.name;
    if (c.dropped) {
      EXPECT_EQ(pipe_finds(h, 30000), PipeFinds_Closed) << c.name << ": no reply, the client is closed";
    } else {
      Reply r = read_reply(h, 30000);
      ASSERT_TRUE(r.ok) << c.name;
      EXPECT_EQ(r.header.kind, c.kind) << c.name;
      EXPECT_EQ(r.header.request_id, sent.request_id) << c.name << ": the request id is echoed";
      if (c.text) {
        EXPECT_EQ(r.text(), c.text) << c.name;
      }
    }
    CloseHandle(h);
  }
}

TEST_F(DaemonTest, SplitFrameIsAnsweredAndAStalledClientWedgesNobody) {
  HANDLE split = control_open();
  std::vector<u8> f = frame(VeltodMessageKind_Input, 12, input_body(5, "x"));
  ASSERT_TRUE(pipe_write(split, f.data(), 20));
  Sleep(50);
  ASSERT_TRUE(pipe_write(split, f.data() + 20, (u32)f.size() - 20));
  Reply r = read_reply(split, 3000);
  ASSERT_TRUE(r.ok) << "header and body 50 ms apart are answered";
  EXPECT_EQ(r.text(), "unknown terminal");
  EXPECT_EQ(r.header.request_id, 12u);

  // A header and then nothing.
  std::vector<u8> stalled_frame = frame(VeltodMessageKind_Input, 13, input_body(5, "xyz"));
  // Taken before the write, so before the daemon can read the header and start its 5 s.
  DWORD start = GetTickCount();
  ASSERT_TRUE(pipe_write(split, stalled_frame.data(), 20));
  HANDLE other = control_open();
  Reply listed;
  list(other, &listed);
  EXPECT_TRUE(listed.ok) << "a second client's list is answered while the first stalls";
  // The stalled client is dropped, never before its 5 s; how much later is the
  // machine's load (the ceiling only ends a hang).
  EXPECT_EQ(pipe_finds(split, 60000), PipeFinds_Closed) << "the stalled client is dropped";
  // A bound the daemon's own wait guarantees: load only makes it later.
  EXPECT_GE(GetTickCount() - start, 4500u);
  CloseHandle(split);
  CloseHandle(other);
}

static b32 wait_for(std::function<bool()> check, DWORD timeout_ms);

// Connections that send nothing, connected ones and one that had its reply,
// are dropped after 5 s: they cannot hold every instance of the pipe.
TEST_F(DaemonTest, SilentClientsAreDroppedSoTheNextOneIsServed) {
  std::vector<HANDLE> silent;
  for (int i = 0; i < 8; i += 1) {
    HANDLE s = control_open();
    ASSERT_NE(s, INVALID_HANDLE_VALUE) << i;
    silent.push_back(s);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(wait_for([&] {
    h = CreateFileW(L"\\\\.\\pipe\\Velto.SessionServer.v1", GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    return h != INVALID_HANDLE_VALUE;
  }, 60000)) << "a ninth client connects once the silent ones are dropped";
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<u8> f = frame(VeltodMessageKind_List, 77, {});
  ASSERT_TRUE(pipe_write(h, f.data(), (u32)f.size()));
  Reply listed = read_reply(h, 30000);
  EXPECT_TRUE(listed.ok) << "and is answered";
  for (HANDLE s : silent) {
    EXPECT_EQ(pipe_finds(s, 30000), PipeFinds_Closed);
    CloseHandle(s);
  }
  EXPECT_EQ(pipe_finds(h, 60000), PipeFinds_Closed) << "a client silent after its reply is dropped too";
  CloseHandle(h);
}

static std::string slurp_file(const wchar_t *path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return "";
  char buffer[4096];
  DWORD got = 0;
  ReadFile(f, buffer, sizeof(buffer), &got, 0);
  CloseHandle(f);
  return std::string(buffer, got);
}

static b32 wait_for(std::function<bool()> check, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout_ms) {
    if (check()) return 1;
    Sleep(100);
  }
  return check();
}

TEST_F(DaemonTest, SessionSpawnListInputResizeSnapshotTerminate) {
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  Reply keep;
  std::vector<VeltodListEntry> entries = list(h, &keep);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].cols, 80u);
  EXPECT_EQ(entries[0].rows, 24u);
  EXPECT_EQ(entries[0].state, 1u);
  EXPECT_EQ(std::string((const char *)entries[0].command.str, entries[0].command.size), "cmd.exe");

  DeleteFileW(L"C:\\d.txt");
  Reply r = request(h, VeltodMessageKind_Input, 6, input_body(id, "echo hi> C:\\d.txt\r"));
  EXPECT_EQ(r.header.kind, 0x8004);
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\d.txt").rfind("hi", 0) == 0; }, 15000)) << slurp_file(L"C:\\d.txt");

  struct Size { u32 cols, rows, want_cols, want_rows; } sizes[] = {{120, 40, 120, 40}, {5, 3, 10, 4}, {600, 300, 256, 128}};
  for (const Size &s : sizes) {
    r = request(h, VeltodMessageKind_Resize, 7, resize_body(id, s.cols, s.rows));
    EXPECT_EQ(r.header.kind, 0x8005);
    entries = list(h, &keep);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].cols, s.want_cols) << s.cols;
    EXPECT_EQ(entries[0].rows, s.want_rows) << s.rows;
  }

  r = request(h, VeltodMessageKind_Snapshot, 8, id_body(id));
  ASSERT_EQ(r.header.kind, 0x8006);
  VeltodSnapshotReply snap = {};
  ASSERT_TRUE(veltod_snapshot_reply_decode(str8(r.body.data(), r.body.size()), &snap));
  EXPECT_EQ(snap.session_id, id);
  EXPECT_GT(snap.bytes.size, 100u);

  u32 pid = entries[0].pid;
  r = request(h, VeltodMessageKind_Terminate, 9, id_body(id));
  EXPECT_EQ(r.header.kind, 0x8007);
  EXPECT_TRUE(list(h, &keep).empty());
  HANDLE child = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : 0;
  if (child) {
    EXPECT_EQ(WaitForSingleObject(child, 5000), WAIT_OBJECT_0) << "the child is gone";
    CloseHandle(child);
  }
  r = request(h, VeltodMessageKind_Terminate, 10, id_body(id));
  EXPECT_EQ(r.text(), "unknown terminal");
  CloseHandle(h);
}

TEST_F(DaemonTest, SharedMemoryRingsAndHostileIndices) {
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"Local\\Velto.SharedMemory.v1");
  ASSERT_TRUE(mapping);
  u8 *base = (u8 *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, VELTOD_SHM_SIZE);
  ASSERT_TRUE(base);
  u32 header[5];
  memcpy(header, base + 4, sizeof(header));
  EXPECT_EQ(0, memcmp(base, "MSLV", 4));
  EXPECT_EQ(header[0], 1u);
  EXPECT_EQ(header[1], 64u);
  EXPECT_EQ(header[3], d.pi.dwProcessId);
  u8 *slot = veltod_shm_slot(base, 0);
  volatile u32 *u32s = (volatile u32 *)slot;
  EXPECT_EQ(*(volatile u64 *)slot, 1u);
  EXPECT_EQ(u32s[VeltodSlot_Claim / 4], 1u);
  EXPECT_EQ(u32s[VeltodSlot_Alive / 4], 1u);
  EXPECT_EQ(u32s[VeltodSlot_Cols / 4], 80u);

  Sleep(1500);   // the prompt is out
  const char text[] = "echo hi\r";
  u32 write = u32s[VeltodSlot_InWrite / 4];
  for (u32 i = 0; i < 8; i += 1) slot[VeltodSlot_InRing + (write + i) % VELTOD_SHM_IN_RING] = (u8)text[i];
  MemoryBarrier();
  u32s[VeltodSlot_InWrite / 4] = write + 8;
  auto ring_has = [&](const char *needle) {
    u32 w = u32s[VeltodSlot_OutWrite / 4];
    std::string seen;
    for (u32 i = 0; i < min_of(w, (u32)VELTOD_SHM_OUT_RING); i += 1) seen += (char)slot[VeltodSlot_OutRing + i];
    size_t first = seen.find(needle);
    return first != std::string::npos && seen.find(needle, first + 1) != std::string::npos;
  };
  EXPECT_TRUE(wait_for([&] { return ring_has("hi"); }, 15000)) << "echo hi written into the input ring: its echo and its output";

  // Nonsense indices: read ahead of write, and a huge unread count.
  u32s[VeltodSlot_OutRead / 4] = u32s[VeltodSlot_OutWrite / 4] + 100000;
  u32s[VeltodSlot_InWrite / 4] = u32s[VeltodSlot_InRead / 4] + 0x80000000u;
  Sleep(500);
  Reply keep;
  EXPECT_EQ(list(h, &keep).size(), 1u) << "the daemon serves on";
  UnmapViewOfFile(base);
  CloseHandle(mapping);
  CloseHandle(h);
}

TEST_F(DaemonTest, OutputLaneRecordsEndedRecordAndSeventeenthClient) {
  HANDLE outputs[17];
  for (int i = 0; i < 17; i += 1) outputs[i] = pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Output.v1", GENERIC_READ);
  Sleep(500);
  u8 byte;
  EXPECT_FALSE(pipe_read(outputs[16], &byte, 1, 2000)) << "a 17th client is disconnected at once";
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  u8 record[16];
  ASSERT_TRUE(pipe_read(outputs[0], record, 16, 15000));
  VeltodReader r = veltod_reader(str8(record, 16));
  EXPECT_EQ(veltod_get_u64(&r), id);
  u32 length = veltod_get_u32(&r);
  EXPECT_GT(length, 0u);
  Reply t = request(h, VeltodMessageKind_Terminate, 9, id_body(id));
  EXPECT_EQ(t.header.kind, 0x8007);
  // Skip output records until the ended one.
  b32 ended = 0;
  std::vector<u8> skip(length);
  if (length) pipe_read(outputs[0], skip.data(), length, 5000);
  for (int i = 0; i < 1000 && !ended; i += 1) {
    if (!pipe_read(outputs[0], record, 16, 5000)) break;
    VeltodReader rr = veltod_reader(str8(record, 16));
    u64 sid = veltod_get_u64(&rr);
    u32 n = veltod_get_u32(&rr);
    u32 pid = veltod_get_u32(&rr);
    if (sid == id && n == 0 && pid == 0) ended = 1;
    skip.resize(n);
    if (n) pipe_read(outputs[0], skip.data(), n, 5000);
  }
  EXPECT_TRUE(ended) << "{id, 0, 0} after terminate";
  for (HANDLE o : outputs) CloseHandle(o);
  CloseHandle(h);
}

// Clients that go away before the daemon writes to them: the write fails at
// once, the client is dropped, and nothing waits for a write that never began.
TEST_F(DaemonTest, ClientsGoneBeforeTheirWriteAreDroppedWithoutAWait) {
  HANDLE gone = pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Output.v1", GENERIC_READ);
  ASSERT_NE(gone, INVALID_HANDLE_VALUE);
  HANDLE reading = pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Output.v1", GENERIC_READ);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  Sleep(300);
  CloseHandle(gone);
  for (int i = 0; i < 20; i += 1) {
    HANDLE quick = control_open();
    std::vector<u8> f = frame(VeltodMessageKind_List, 1, {});
    pipe_write(quick, f.data(), (u32)f.size());
    CloseHandle(quick);
  }
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");   // its output is broadcast to both Output clients
  ASSERT_EQ(id, 1u);
  u8 record[16];
  EXPECT_TRUE(pipe_read(reading, record, 16, 15000)) << "the reading client gets the output";
  // A daemon that waited on a write that never began would hold List for good;
  // the wait for each answer only ends such a hang. The time is a figure, printed.
  DWORD worst = 0;
  for (int i = 0; i < 5; i += 1) {
    DWORD ms = list_ms();
    ASSERT_NE(ms, LIST_UNANSWERED) << "List is answered without waiting on the gone client";
    worst = max_of(worst, ms);
    Sleep(200);
  }
  printf("List beside a gone Output client: slowest of 5 answers %lu ms\n", (unsigned long)worst);
  CloseHandle(reading);
  CloseHandle(h);
}

// A cmd.exe session (id 1) and an Input-lane client for it.
struct InputLaneTest : DaemonTest {
  HANDLE h = 0, input = INVALID_HANDLE_VALUE;
  u64 id = 0;
  void SetUp() override {
    DaemonTest::SetUp();
    if (HasFatalFailure()) return;
    h = control_open();
    id = spawn(h, "cmd.exe");
    ASSERT_EQ(id, 1u);
    input = input_lane_open();
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (h) CloseHandle(h);
    DaemonTest::TearDown();
  }
};

TEST_F(InputLaneTest, IgnoresWrongLengthsAndDropsOtherKinds) {
  std::vector<u8> wrong = input_body(id, "abc");
  wrong.push_back('!');   // one byte more than its length says
  std::vector<u8> f = frame(VeltodMessageKind_Input, 1, wrong);
  ASSERT_TRUE(pipe_write(input, f.data(), (u32)f.size()));
  DeleteFileW(L"C:\\lane.txt");
  f = frame(VeltodMessageKind_Input, 2, input_body(id, "echo lane> C:\\lane.txt\r"));
  ASSERT_TRUE(pipe_write(input, f.data(), (u32)f.size())) << "the client stays after an ignored frame";
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\lane.txt").rfind("lane", 0) == 0; }, 15000));
  f = frame(VeltodMessageKind_Snapshot, 3, id_body(id));
  ASSERT_TRUE(pipe_write(input, f.data(), (u32)f.size()));
  Sleep(500);
  f = frame(VeltodMessageKind_Input, 4, input_body(id, "x"));
  b32 still = pipe_write(input, f.data(), (u32)f.size());
  Sleep(200);
  still = still && pipe_write(input, f.data(), (u32)f.size());
  EXPECT_FALSE(still) << "a kind-6 frame drops the client";
}

TEST_F(InputLaneTest, TakesEveryFrameOfAWriteAndFramesSplitAcrossWrites) {
  DeleteFileW(L"C:\\lanes.txt");
  // One command line in four frames: three in one write with the first half of
  // the fourth, whose rest comes in a second write.
  std::vector<u8> stream;
  for (const char *part : {"echo one", " two", " three", "> C:\\lanes.txt\r"}) {
    std::vector<u8> f = frame(VeltodMessageKind_Input, 1, input_body(id, part));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  u32 first = (u32)stream.size() - 8;
  ASSERT_TRUE(pipe_write(input, stream.data(), first));
  Sleep(100);
  ASSERT_TRUE(pipe_write(input, stream.data() + first, (u32)stream.size() - first));
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\lanes.txt").rfind("one two three", 0) == 0; }, 15000))
      << slurp_file(L"C:\\lanes.txt");
}

TEST_F(DaemonTest, InputLaneDropsAClientThatDripsItsFrameAndServesTheNext) {
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  // A byte every 20 ms, more often than the lane's wait wakes to look at the
  // clock: every read completes, yet the frame stays incomplete (20 s in all).
  HANDLE drip = input_lane_open();
  ASSERT_NE(drip, INVALID_HANDLE_VALUE);
  std::vector<u8> slow = frame(VeltodMessageKind_Input, 1, input_body(id, std::string(1000, 'x')));
  DWORD start = GetTickCount();
  b32 dropped = 0;
  for (u32 i = 0; i < slow.size() && !dropped; i += 1) {
    dropped = !pipe_write(drip, &slow[i], 1);
    Sleep(20);
  }
  DWORD ms = GetTickCount() - start;
  // Dropped once the frame stays half-sent past the lane's limit (about 5 s on a
  // quiet machine); how long that takes under load is not this test's business.
  EXPECT_TRUE(dropped) << "the whole frame went through in " << ms << " ms";
  CloseHandle(drip);
  // The lane serves one client at a time: the next one is served now.
  HANDLE input = input_lane_open();
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  DeleteFileW(L"C:\\drip.txt");
  std::vector<u8> f = frame(VeltodMessageKind_Input, 2, input_body(id, "echo next> C:\\drip.txt\r"));
  ASSERT_TRUE(pipe_write(input, f.data(), (u32)f.size()));
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\drip.txt").rfind("next", 0) == 0; }, 15000));
  CloseHandle(input);
  CloseHandle(h);
}

// 1 while the daemon keeps the Input-lane client connected: a write of no
// bytes delivers nothing and fails once the daemon dropped the client.
static b32 input_client_connected(HANDLE h) {
  DWORD done = 0;
  OVERLAPPED o = {};
  o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
  BOOL ok = WriteFile(h, "", 0, 0, &o) || GetLastError() == ERROR_IO_PENDING;
  ok = ok && GetOverlappedResult(h, &o, &done, TRUE);
  CloseHandle(o.hEvent);
  return ok;
}

// Clients are served side by side: one that is typing holds back nobody. (A
// quiet one keeps its place until it closes: daemon_lane_e2e.sh.)
TEST_F(DaemonTest, InputLaneServesClientsSideBySide) {
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  auto type = [&](HANDLE lane, const char *word) {
    std::string line = std::string("echo ") + word + "> C:\\side_" + word + ".txt\r";
    std::vector<u8> f = frame(VeltodMessageKind_Input, 1, input_body(id, line));
    return pipe_write(lane, f.data(), (u32)f.size());
  };
  auto arrived = [](const char *word) {
    std::wstring path = L"C:\\side_" + std::wstring(word, word + strlen(word)) + L".txt";
    return wait_for([&] { return slurp_file(path.c_str()).rfind(word, 0) == 0; }, 15000);
  };
  for (const wchar_t *f : {L"C:\\side_first.txt", L"C:\\side_second.txt", L"C:\\side_again.txt"}) DeleteFileW(f);
  HANDLE first = input_lane_open();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(type(first, "first"));
  // The first client stays connected: the next one is served beside it.
  HANDLE second = input_lane_open();
  ASSERT_NE(second, INVALID_HANDLE_VALUE) << "the lane is held by the first client";
  ASSERT_TRUE(type(second, "second"));
  ASSERT_TRUE(type(first, "again"));
  EXPECT_TRUE(arrived("first"));
  EXPECT_TRUE(arrived("second"));
  EXPECT_TRUE(arrived("again"));
  for (HANDLE lane : {first, second}) CloseHandle(lane);
  CloseHandle(h);
}

// A full lane lets no one more in: the newcomer's open fails (the pipe is
// busy), so it knows its input was not taken; it was let in and dropped after
// its write had succeeded. Once a place is free, the next client is served.
TEST_F(DaemonTest, InputLaneFullRefusesTheNextClientsOpen) {
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  std::vector<HANDLE> lanes;
  for (int i = 0; i < 16; i += 1) {
    HANDLE lane = input_lane_open();
    ASSERT_NE(lane, INVALID_HANDLE_VALUE) << "client " << i + 1;
    lanes.push_back(lane);
  }
  // Each holds its place with a frame (an empty input, taken and ignored).
  std::vector<u8> keep = frame(VeltodMessageKind_Input, 9, input_body(id, ""));
  for (HANDLE lane : lanes) ASSERT_TRUE(pipe_write(lane, keep.data(), (u32)keep.size()));
  // A lane that made a seventeenth instance would have it listening by now.
  const wchar_t *name = L"\\\\.\\pipe\\Velto.SessionServer.Input.v1";
  WaitNamedPipeW(name, 1500);
  HANDLE extra = CreateFileW(name, GENERIC_WRITE, 0, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  DWORD error = extra == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (extra != INVALID_HANDLE_VALUE) {
    std::vector<u8> f = frame(VeltodMessageKind_Input, 1, input_body(id, "echo lost\r"));
    b32 wrote = pipe_write(extra, f.data(), (u32)f.size());
    ADD_FAILURE() << "a seventeenth client was let in (its write " << (wrote ? "succeeded" : "failed") << ")";
    CloseHandle(extra);
  }
  EXPECT_EQ(error, (DWORD)ERROR_PIPE_BUSY);
  for (HANDLE lane : lanes) EXPECT_TRUE(input_client_connected(lane)) << "the sixteen were still connected";
  CloseHandle(lanes.back());
  lanes.pop_back();
  HANDLE next = input_lane_open();
  ASSERT_NE(next, INVALID_HANDLE_VALUE) << "a freed place takes the next client";
  DeleteFileW(L"C:\\full_next.txt");
  std::vector<u8> f = frame(VeltodMessageKind_Input, 2, input_body(id, "echo next> C:\\full_next.txt\r"));
  ASSERT_TRUE(pipe_write(next, f.data(), (u32)f.size()));
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\full_next.txt").rfind("next", 0) == 0; }, 15000));
  CloseHandle(next);
  for (HANDLE lane : lanes) CloseHandle(lane);
  CloseHandle(h);
}

struct Flood {
  HANDLE pipe;
  std::vector<u8> frames;
  volatile LONG64 sent;
  volatile LONG stop;
};

static DWORD WINAPI flood_thread(void *param) {
  Flood *f = (Flood *)param;
  while (!f->stop) {
    DWORD done = 0;
    if (!WriteFile(f->pipe, f->frames.data(), (DWORD)f->frames.size(), &done, 0)) break;
    InterlockedAdd64(&f->sent, done);
  }
  return 0;
}

// A client that types far faster than the shell takes its input (the console
// host moves a few MB/s) makes the lane wait, and its writes with it: the
// daemon does not keep what the shell has not taken (without the hold-back
// the lane took over 100 MB/s here, all of it kept in the daemon's memory).
TEST_F(DaemonTest, InputLaneHoldsBackWhileTheShellIsBehind) {
  HANDLE h = control_open();
  u64 id = spawn(h, "cmd.exe /c ping -n 60 127.0.0.1 >nul");
  ASSERT_EQ(id, 1u);
  Sleep(1000);
  Flood flood = {};
  flood.pipe = input_lane_open();
  ASSERT_NE(flood.pipe, INVALID_HANDLE_VALUE);
  std::vector<u8> one = frame(VeltodMessageKind_Input, 1, input_body(id, std::string(65000, 'y')));
  for (int i = 0; i < 16; i += 1) flood.frames.insert(flood.frames.end(), one.begin(), one.end());
  HANDLE writer = CreateThread(0, 0, flood_thread, &flood, 0, 0);
  ASSERT_NE(writer, nullptr);
  Sleep(6000);
  u64 sent = (u64)flood.sent;
  flood.stop = 1;
  CancelSynchronousIo(writer);
  CloseHandle(flood.pipe);
  WaitForSingleObject(writer, 5000);
  CloseHandle(writer);
  EXPECT_LT(sent, (u64)MB(64)) << "the daemon took " << (sent >> 20) << " MiB of input in 6 s";
  // The daemon still answers.
  Reply keep;
  EXPECT_EQ(list(h, &keep).size(), 1u);
  CloseHandle(h);
}

//- Hibernation. The quiet minute is shortened to 3 s; the daemon's run log
// tells what it decided.

static std::wstring temp_folder(void) {
  WCHAR temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp, n);
}

static std::string read_whole(const std::wstring &path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return "";
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof(buffer), &got, 0) && got) out.append(buffer, got);
  CloseHandle(f);
  return out;
}

static b32 file_matches(const std::wstring &pattern) {
  WIN32_FIND_DATAW data;
  HANDLE f = FindFirstFileW(pattern.c_str(), &data);
  if (f == INVALID_HANDLE_VALUE) return 0;
  FindClose(f);
  return 1;
}

// The screen text of a snapshot, decoded by the VT library into a terminal.
static std::string snapshot_text(const VeltodSnapshotReply &snap, u32 cols, u32 rows) {
  Arena *arena = arena_alloc();
  Theme theme;
  theme_init_gruvbox_dark(&theme);
  TerminalSurface *surface = surface_create(arena, cols, rows, theme);
  std::string text;
  if (surface && surface_restore_snapshot(surface, snap.bytes.str, snap.bytes.size, 0)) {
    String8 tail = surface_tail_text(arena, surface, 1000);
    text.assign((const char *)tail.str, tail.size);
  }
  if (surface) surface_destroy(surface);
  arena_destroy(arena);
  return text;
}

// The process and its descendants in a snapshot, with their executables' names.
// A process older than its parent id's holder is an orphan of an ended process
// whose id was reused.
static std::vector<std::pair<u32, std::wstring>> tree_processes(HANDLE snap, u32 root) {
  std::vector<std::pair<u32, std::wstring>> tree = {{root, L""}};
  PROCESSENTRY32W p = {};
  p.dwSize = sizeof(p);
  for (int pass = 0; pass < 4; pass += 1) {
    for (BOOL ok = Process32FirstW(snap, &p); ok; ok = Process32NextW(snap, &p)) {
      b32 parent_in = 0, in = 0;
      for (auto &e : tree) parent_in |= e.first == p.th32ParentProcessID, in |= e.first == p.th32ProcessID;
      u64 born = proc_creation_time(p.th32ProcessID), parent_born = proc_creation_time(p.th32ParentProcessID);
      if (parent_in && !in && !(born && parent_born && born < parent_born)) tree.push_back({p.th32ProcessID, p.szExeFile});
    }
  }
  return tree;
}

// A program of this name runs below `root` now.
static b32 tree_holds(u32 root, const wchar_t *exe) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  b32 found = 0;
  for (auto &e : tree_processes(snap, root)) found |= lstrcmpiW(e.second.c_str(), exe) == 0;
  CloseHandle(snap);
  return found;
}

// Every thread of the process and of its descendants is suspended (their
// suspend counts, read without touching them).
static b32 tree_suspended(u32 root) {
  typedef LONG NTAPI QueryThreadFn(HANDLE, ULONG, void *, ULONG, ULONG *);
  QueryThreadFn *query = (QueryThreadFn *)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread");
  const ULONG ThreadSuspendCount = 35;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
  std::vector<std::pair<u32, std::wstring>> tree = tree_processes(snap, root);
  u32 threads = 0, suspended = 0;
  THREADENTRY32 t = {};
  t.dwSize = sizeof(t);
  for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t)) {
    b32 in = 0;
    for (auto &e : tree) in |= e.first == t.th32OwnerProcessID;
    if (!in) continue;
    HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, t.th32ThreadID);
    if (!h) continue;
    ULONG count = 0;
    threads += 1;
    suspended += query(h, ThreadSuspendCount, &count, sizeof(count), 0) == 0 && count > 0;
    CloseHandle(h);
  }
  CloseHandle(snap);
  return threads > 0 && suspended == threads;
}

// A daemon with its run log, and a control client.
struct LoggedDaemonTest : testing::Test {
  Daemon d;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring log;
  std::wstring quiet_seconds;      // empty: the daemon's own minute
  u64 start_filetime = 0;
  void start(std::vector<EnvSetting> env) {
    log = temp_folder() + L"veltod_daemon_test.log";
    DeleteFileW(log.c_str());
    if (!quiet_seconds.empty()) env.push_back({L"VELTOD_QUIET_SECONDS", quiet_seconds});
    env.push_back({L"VELTO_LOG", log});
    d = daemon_start(env);
    ASSERT_NE(daemon_read_line(&d, 20000), "");
    h = control_open();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Reply r = request(h, VeltodMessageKind_Hello, 1, {});
    VeltodHelloReply hello = {};
    ASSERT_TRUE(veltod_hello_reply_decode(str8(r.body.data(), r.body.size()), &hello));
    start_filetime = hello.start_filetime;
  }
  b32 log_says(const char *text, DWORD timeout_ms) {
    return wait_for([&] { return read_whole(log).find(text) != std::string::npos; }, timeout_ms);
  }
  // This daemon's file for the session (its start time is in the name).
  std::wstring snap_pattern(u64 id) {
    return temp_folder() + L"veltod_" + std::to_wstring(start_filetime) + L"_" + std::to_wstring(id) + L".snap";
  }
  void TearDown() override {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    daemon_stop(&d);
  }
};

struct HibernationTest : LoggedDaemonTest {
  HibernationTest() { quiet_seconds = L"3"; }
};

TEST_F(HibernationTest, IdleShellSleepsToAFileAndInputBringsItBack) {
  start({});
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  Reply r = request(h, VeltodMessageKind_Input, 2, input_body(id, "echo before\r"));
  ASSERT_EQ(r.header.kind, 0x8004);
  ASSERT_TRUE(wait_for([&] { return file_matches(snap_pattern(id)); }, 30000))
      << "an idle cmd.exe is hibernated; the run log:\n" << read_whole(log);
  Reply keep;
  std::vector<VeltodListEntry> entries = list(h, &keep);
  ASSERT_EQ(entries.size(), 1u);
  u32 pid = entries[0].pid;
  EXPECT_TRUE(wait_for([&] { return tree_suspended(pid); }, 5000)) << "its process tree is suspended";

  r = request(h, VeltodMessageKind_Input, 3, input_body(id, "echo after\r"));
  EXPECT_EQ(r.header.kind, 0x8004);
  EXPECT_FALSE(file_matches(snap_pattern(id))) << "input restores it and deletes the file";
  EXPECT_TRUE(wait_for([&] { return !tree_suspended(pid); }, 5000)) << "and resumed";
  entries = list(h, &keep);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].state, 1u);
  std::string text;
  EXPECT_TRUE(wait_for([&] {
    Reply s = request(h, VeltodMessageKind_Snapshot, 4, id_body(id));
    VeltodSnapshotReply snap = {};
    if (s.header.kind != 0x8006 || !veltod_snapshot_reply_decode(str8(s.body.data(), s.body.size()), &snap)) return false;
    text = snapshot_text(snap, 80, 24);
    return text.find("echo before") != std::string::npos && text.find("echo after") != std::string::npos;
  }, 15000)) << "the restored terminal holds the earlier text and takes the new:\n" << text;
}

// The Input lane wakes a hibernated session as the control pipe does: its
// frames run on threads of their own, which restore the terminal from its file
// (the daemon fell over here, and every session with it).
TEST_F(HibernationTest, InputLaneFramesWakeAHibernatedSession) {
  start({});
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  HANDLE input = input_lane_open();
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  auto send = [&](const std::vector<u8> &f) {
    // The lane lets an idle client go: a dropped one connects again.
    if (!input_client_connected(input)) {
      CloseHandle(input);
      input = input_lane_open();
    }
    return pipe_write(input, f.data(), (u32)f.size());
  };
  auto hibernated = [&] {
    Reply keep;
    std::vector<VeltodListEntry> e = list(h, &keep);
    return e.size() == 1 && e[0].state == 3u && file_matches(snap_pattern(id));
  };
  auto restored = [&] {
    std::string said = read_whole(log);
    size_t n = 0;
    for (size_t at = said.find("session 1 restored"); at != std::string::npos; at = said.find("session 1 restored", at + 1)) n += 1;
    return n;
  };
  struct Case {
    const char *name;
    u32 cols, rows;          // a Resize frame when cols is not 0
    const char *word;        // else typed into a file
  } cases[] = {
      {"input", 0, 0, "woken"},
      {"resize", 100, 30, 0},
      {"input after resize", 0, 0, "again"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(wait_for(hibernated, 30000)) << "the idle shell hibernates; the run log:\n" << read_whole(log);
    size_t c_restored = restored();
    std::wstring path;
    if (c.cols) {
      ASSERT_TRUE(send(frame(VeltodMessageKind_Resize, 1, resize_body(id, c.cols, c.rows))));
    } else {
      path = L"C:\\hib_" + std::wstring(c.word, c.word + strlen(c.word)) + L".txt";
      DeleteFileW(path.c_str());
      std::string line = std::string("echo ") + c.word + "> C:\\hib_" + c.word + ".txt\r";
      ASSERT_TRUE(send(frame(VeltodMessageKind_Input, 2, input_body(id, line))));
    }
    ASSERT_TRUE(wait_for([&] { return restored() > c_restored; }, 15000)) << read_whole(log);
    EXPECT_EQ(WaitForSingleObject(d.pi.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the daemon is still running";
    if (!c.cols) {
      std::string word = c.word;
      EXPECT_TRUE(wait_for([&] { return slurp_file(path.c_str()).rfind(word, 0) == 0; }, 15000)) << "the shell took the input";
    }
    Reply keep;
    std::vector<VeltodListEntry> entries = list(h, &keep);
    ASSERT_EQ(entries.size(), 1u) << "the daemon still lists the session";
    EXPECT_NE(entries[0].state, 2u);
    if (c.cols) {
      EXPECT_EQ(entries[0].cols, c.cols);
      EXPECT_EQ(entries[0].rows, c.rows);
    }
    EXPECT_FALSE(file_matches(snap_pattern(id))) << "restored from its file, which is gone";
  }
  CloseHandle(input);
}

TEST_F(HibernationTest, ADamagedSnapshotGivesAFreshTerminalAndTheChildRunsOn) {
  start({});
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  ASSERT_TRUE(wait_for([&] { return file_matches(snap_pattern(id)); }, 30000)) << read_whole(log);
  Reply keep;
  std::vector<VeltodListEntry> entries = list(h, &keep);
  ASSERT_EQ(entries.size(), 1u);
  u32 pid = entries[0].pid;
  ASSERT_TRUE(wait_for([&] { return tree_suspended(pid); }, 5000));
  HANDLE f = CreateFileW(snap_pattern(id).c_str(), GENERIC_WRITE, 0, 0, TRUNCATE_EXISTING, 0, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  WriteFile(f, "not a snapshot", 14, &wrote, 0);
  CloseHandle(f);

  DeleteFileW(L"C:\\after.txt");
  Reply r = request(h, VeltodMessageKind_Input, 3, input_body(id, "echo after> C:\\after.txt\r"));
  EXPECT_EQ(r.header.kind, 0x8004);
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\after.txt").rfind("after", 0) == 0; }, 15000))
      << "the tree is resumed and takes the input";
  EXPECT_TRUE(log_says("could not be restored", 30000));
  EXPECT_FALSE(file_matches(snap_pattern(id) + L"*")) << "the screen's text does not stay in the temporary folder";
  r = request(h, VeltodMessageKind_Snapshot, 4, id_body(id));
  EXPECT_EQ(r.header.kind, 0x8006) << "a fresh terminal answers: " << r.text();
  DeleteFileW((snap_pattern(id) + L".bad").c_str());
}

// A shell waiting for a quiet child is never hibernated. How long the child
// takes to start (seconds under a loaded Wine) is not the daemon's clock: until
// the test sees ping in the session's tree it keeps the session in use with
// Snapshot requests, so the quiet periods count only from then on. ping then
// runs quietly for about 9 s, three quiet periods.
TEST_F(HibernationTest, AShellWaitingForItsChildIsNotHibernated) {
  start({});
  HANDLE output = pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Output.v1", GENERIC_READ);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  Sleep(300);
  u64 id = spawn(h, "cmd /c ping -n 10 127.0.0.1 >nul & echo done");
  ASSERT_EQ(id, 1u);
  Reply keep;
  std::vector<VeltodListEntry> entries = list(h, &keep);
  ASSERT_EQ(entries.size(), 1u);
  u32 pid = entries[0].pid;
  u32 pokes = 0;
  ASSERT_TRUE(wait_for([&] {
    Reply r = request(h, VeltodMessageKind_Snapshot, 100 + pokes++, id_body(id));
    return r.header.kind == 0x8006 && tree_holds(pid, L"ping.exe");
  }, 120000)) << "ping starts below the shell; the run log:\n" << read_whole(log);
  ASSERT_EQ(read_whole(log).find("hibernated"), std::string::npos) << "nothing slept while ping started";
  std::string seen;
  b32 done = 0, ended = 0;
  DWORD start_ms = GetTickCount();
  while (!ended && GetTickCount() - start_ms < 120000) {
    u8 record[16];
    if (!pipe_read(output, record, 16, 120000)) break;
    VeltodReader rr = veltod_reader(str8(record, 16));
    u64 sid = veltod_get_u64(&rr);
    u32 n = veltod_get_u32(&rr);
    u32 record_pid = veltod_get_u32(&rr);
    std::vector<u8> bytes(n);
    if (n && !pipe_read(output, bytes.data(), n, 5000)) break;
    if (sid != id) continue;
    if (n == 0 && record_pid == 0) ended = 1;
    seen.append(bytes.begin(), bytes.end());
    done |= seen.find("done") != std::string::npos;
  }
  EXPECT_TRUE(done) << "\"done\" arrives on the Output lane; seen: " << seen << "\nthe run log:\n" << read_whole(log);
  std::string said = read_whole(log);
  EXPECT_EQ(said.find("hibernated"), std::string::npos) << said;
  CloseHandle(output);
}

TEST_F(HibernationTest, SessionStaysLiveWhenItsSnapshotCannotBeStored) {
  struct Case {
    const char *name;
    std::vector<EnvSetting> env;
  } cases[] = {
      {"TEMP names a missing folder", {{L"TEMP", L"C:\\no\\such\\folder"}, {L"TMP", L"C:\\no\\such\\folder"}}},
      {"a short write", {{L"VELTOD_TEST_SHORT_SNAPSHOT", L"1"}}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    start(c.env);
    u64 id = spawn(h, "cmd.exe");
    ASSERT_EQ(id, 1u);
    ASSERT_TRUE(log_says("stays live", 30000)) << read_whole(log);
    Reply keep;
    std::vector<VeltodListEntry> entries = list(h, &keep);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(tree_suspended(entries[0].pid));
    EXPECT_FALSE(file_matches(snap_pattern(id)));
    EXPECT_FALSE(file_matches(snap_pattern(id) + L".tmp")) << "no partial file is left";
    EXPECT_EQ(read_whole(log).find("hibernated to"), std::string::npos);
    DeleteFileW(L"C:\\live.txt");
    Reply r = request(h, VeltodMessageKind_Input, 3, input_body(id, "echo live> C:\\live.txt\r"));
    EXPECT_EQ(r.header.kind, 0x8004);
    EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\live.txt").rfind("live", 0) == 0; }, 15000)) << "the shell still answers";
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    daemon_stop(&d);
    d = Daemon{};
  }
}

// Input-lane frames for terminals the daemon does not have are refused, told in
// the run log and counted (they were dropped without a word); the client stays
// and its next frames are taken.
TEST_F(LoggedDaemonTest, InputLaneRefusesFramesForUnknownTerminalsInTheLog) {
  start({});
  u64 id = spawn(h, "cmd.exe");
  ASSERT_EQ(id, 1u);
  HANDLE input = input_lane_open();
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  std::vector<u8> stream;
  for (const std::vector<u8> &f : {frame(VeltodMessageKind_Input, 1, input_body(99, "echo lost\r")),
                                   frame(VeltodMessageKind_Resize, 2, resize_body(42, 100, 30)),
                                   frame(VeltodMessageKind_Input, 3, input_body(id, "echo kept> C:\\refused_kept.txt\r"))}) {
    stream.insert(stream.end(), f.begin(), f.end());
  }
  DeleteFileW(L"C:\\refused_kept.txt");
  ASSERT_TRUE(pipe_write(input, stream.data(), (u32)stream.size()));
  EXPECT_TRUE(wait_for([] { return slurp_file(L"C:\\refused_kept.txt").rfind("kept", 0) == 0; }, 15000));
  EXPECT_TRUE(log_says("Input lane: frame for unknown terminal 99 refused (1 refused since the daemon started)", 15000))
      << read_whole(log);
  CloseHandle(input);
  EXPECT_TRUE(log_says("1 more frame(s) for unknown terminals refused, the last for 42 (2 refused since the daemon started)", 15000))
      << "told when the client leaves at the latest:\n" << read_whole(log);
}

//- Killed and stalled clients wedge nobody

#define HALF_FRAME_EVENT L"Local\\veltod_test_half_frame"

// Run only as a child of the test below: writes a control frame's header and
// half its body, says so, and waits to be killed.
TEST(DaemonHelper, DISABLED_HalfAFrameThenWaitToBeKilled) {
  HANDLE h = control_open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<u8> f = frame(VeltodMessageKind_Input, 1, input_body(1, std::string(100, 'k')));
  ASSERT_TRUE(pipe_write(h, f.data(), VELTOD_HEADER_SIZE + 50));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, HALF_FRAME_EVENT);
  SetEvent(ready);
  Sleep(INFINITE);
}

static HANDLE helper_start(const wchar_t *test_name) {
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(0, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test_name;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;   // no handles: its report goes nowhere
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(0, &line[0], 0, 0, FALSE, 0, 0, 0, &si, &pi)) return 0;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// An Output-lane client that reads everything on its own thread.
struct OutputReader {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE thread = 0;
  CRITICAL_SECTION lock;
  std::map<u64, std::string> text;     // the last 64 KiB of each session
  volatile LONG64 bytes = 0;
  volatile LONG ended = 0;             // the daemon closed the pipe

  // Reads in large pieces and takes the records out of them: a reader that
  // asked for each record apart would fall behind a busy session.
  static DWORD WINAPI run(void *param) {
    OutputReader *r = (OutputReader *)param;
    std::vector<u8> pending;
    std::vector<u8> piece(65536);
    OVERLAPPED o = {};
    o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
    for (;;) {
      ResetEvent(o.hEvent);
      DWORD got = 0;
      b32 ok = ReadFile(r->pipe, piece.data(), (DWORD)piece.size(), 0, &o) || GetLastError() == ERROR_IO_PENDING;
      if (!ok || !GetOverlappedResult(r->pipe, &o, &got, TRUE) || !got) break;
      pending.insert(pending.end(), piece.begin(), piece.begin() + got);
      size_t at = 0;
      EnterCriticalSection(&r->lock);
      while (pending.size() - at >= 16) {
        VeltodReader rr = veltod_reader(str8(pending.data() + at, 16));
        u64 sid = veltod_get_u64(&rr);
        u32 n = veltod_get_u32(&rr);
        if (pending.size() - at - 16 < n) break;
        std::string &t = r->text[sid];
        t.append((const char *)pending.data() + at + 16, n);
        if (t.size() > 65536) t.erase(0, t.size() - 65536);
        InterlockedAdd64(&r->bytes, n);
        at += 16 + n;
      }
      LeaveCriticalSection(&r->lock);
      pending.erase(pending.begin(), pending.begin() + at);
    }
    CloseHandle(o.hEvent);
    InterlockedExchange(&r->ended, 1);
    return 0;
  }
  b32 start(void) {
    InitializeCriticalSection(&lock);
    pipe = pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Output.v1", GENERIC_READ);
    thread = pipe != INVALID_HANDLE_VALUE ? CreateThread(0, 0, run, this, 0, 0) : 0;
    return thread != 0;
  }
  b32 saw(u64 session, const char *needle) {
    EnterCriticalSection(&lock);
    b32 found = text[session].find(needle) != std::string::npos;
    LeaveCriticalSection(&lock);
    return found;
  }
  void stop(void) {
    if (thread) {
      CancelIoEx(pipe, 0);
      WaitForSingleObject(thread, 5000);
      CloseHandle(thread);
    }
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    DeleteCriticalSection(&lock);
  }
};

// Milliseconds a List takes on a fresh connection; LIST_UNANSWERED when no answer
// came within the request's 30 s, which only ends a hang (a quiet List takes milliseconds).
static DWORD list_ms(void) {
  DWORD start = GetTickCount();
  HANDLE h = control_open();
  Reply keep;
  list(h, &keep);
  CloseHandle(h);
  return keep.ok ? GetTickCount() - start : LIST_UNANSWERED;
}

struct StalledClientsTest : LoggedDaemonTest {};

TEST_F(StalledClientsTest, KilledAndStalledClientsWedgeNobody) {
  start({});
  u64 quiet = spawn(h, "cmd.exe");
  ASSERT_EQ(quiet, 1u);
  // The hostile clients: one killed in the middle of a frame, an Output client
  // that never reads, an Input client that sends half a frame and waits.
  HANDLE ready = CreateEventW(0, TRUE, FALSE, HALF_FRAME_EVENT);
  HANDLE killed = helper_start(L"DaemonHelper.DISABLED_HalfAFrameThenWaitToBeKilled");
  ASSERT_TRUE(killed);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  TerminateProcess(killed, 9);
  WaitForSingleObject(killed, 5000);
  CloseHandle(killed);
  HANDLE stalled = pipe_open(L"\\\\.\\pipe\\Velto.SessionServer.Output.v1", GENERIC_READ);
  ASSERT_NE(stalled, INVALID_HANDLE_VALUE);
  HANDLE half_input = input_lane_open();
  ASSERT_NE(half_input, INVALID_HANDLE_VALUE);
  std::vector<u8> f = frame(VeltodMessageKind_Input, 1, input_body(quiet, std::string(100, 'i')));
  ASSERT_TRUE(pipe_write(half_input, f.data(), VELTOD_HEADER_SIZE + 50));
  OutputReader reader;
  ASSERT_TRUE(reader.start());
  Sleep(300);

  // A session that prints several MiB, more than the stalled client may lag.
  const wchar_t *big_path = L"C:\\veltod_big.txt";
  HANDLE big = CreateFileW(big_path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  ASSERT_NE(big, INVALID_HANDLE_VALUE);
  std::string lines;
  for (u32 i = 0; lines.size() < (6u << 20); i += 1) {
    char line[96];
    int n = snprintf(line, sizeof(line), "line %07u abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n", i);
    lines.append(line, (size_t)n);
  }
  DWORD wrote = 0;
  WriteFile(big, lines.data(), (DWORD)lines.size(), &wrote, 0);
  CloseHandle(big);
  u64 busy = spawn(h, "cmd /c type C:\\veltod_big.txt & ping -n 120 127.0.0.1 >nul");
  ASSERT_EQ(busy, 2u);

  // While it prints: List answers, and the quiet session's output reaches its
  // ring and the reading Output client.
  DWORD worst = 0;
  b32 dropped = 0;
  u32 unanswered = 0;
  // Until the drop, however slowly a loaded machine prints: 10 minutes only end a hang
  // (a quiet machine drops the client within a minute).
  for (DWORD begun = GetTickCount(); !dropped && GetTickCount() - begun < 600000;) {
    DWORD ms = list_ms();
    if (ms == LIST_UNANSWERED) unanswered += 1;
    else worst = max_of(worst, ms);
    dropped = read_whole(log).find("Output lane client dropped") != std::string::npos;
    Sleep(500);
  }
  EXPECT_TRUE(dropped) << "the Output client that stopped reading is dropped once it lags by 4 MiB; read by the other: "
                       << reader.bytes << " bytes";
  // Held by a stalled client, List would wait until the client is dropped, or for good: every
  // List is answered, each wait only ending a hang. How long they took is a figure, printed.
  EXPECT_EQ(unanswered, 0u) << "Lists unanswered within 30 s while clients stalled";
  printf("List while clients stalled: slowest answer %lu ms\n", (unsigned long)worst);
  Reply r = request(h, VeltodMessageKind_Input, 5, input_body(quiet, "echo alive\r"));
  EXPECT_EQ(r.header.kind, 0x8004);
  EXPECT_TRUE(wait_for([&] { return reader.saw(quiet, "alive"); }, 15000))
      << "the quiet session's output reaches the reading client; it read " << reader.bytes << " bytes";
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\Velto.SharedMemory.v1");
  ASSERT_TRUE(mapping);
  u8 *base = (u8 *)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, VELTOD_SHM_SIZE);
  ASSERT_TRUE(base);
  u8 *slot = veltod_shm_slot(base, 0);
  EXPECT_TRUE(wait_for([&] {
    u32 w = *(volatile u32 *)(slot + VeltodSlot_OutWrite);
    std::string ring((const char *)slot + VeltodSlot_OutRing, min_of(w, (u32)VELTOD_SHM_OUT_RING));
    return ring.find("alive") != std::string::npos;
  }, 15000)) << "and its ring";
  UnmapViewOfFile(base);
  CloseHandle(mapping);
  // The stalled client finds its pipe closed once it reads what was queued: read
  // until the pipe says it is broken or at its end. A read that only waits is
  // nothing yet, not a close; the clock's ceiling only ends a hang.
  std::vector<u8> sink(1 << 20);
  DWORD end_error = 0;
  for (DWORD begun = GetTickCount(); !end_error && GetTickCount() - begun < 120000;) {
    OVERLAPPED o = {};
    o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
    DWORD got = 0;
    b32 ok = ReadFile(stalled, sink.data(), (DWORD)sink.size(), 0, &o) || GetLastError() == ERROR_IO_PENDING;
    if (ok && WaitForSingleObject(o.hEvent, 2000) != WAIT_OBJECT_0) CancelIoEx(stalled, &o);
    ok = ok && GetOverlappedResult(stalled, &o, &got, TRUE);
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(o.hEvent);
    if (ok && !got) end_error = ERROR_HANDLE_EOF;
    else if (!ok && error != ERROR_OPERATION_ABORTED) end_error = error;
  }
  EXPECT_TRUE(end_error == ERROR_BROKEN_PIPE || end_error == ERROR_PIPE_NOT_CONNECTED || end_error == ERROR_HANDLE_EOF)
      << "the stalled client's pipe ended with error " << end_error << " (0: still open)";
  EXPECT_FALSE(reader.ended) << "the reading client is kept";
  reader.stop();
  CloseHandle(stalled);
  CloseHandle(half_input);
  CloseHandle(ready);
  DeleteFileW(big_path);
}
