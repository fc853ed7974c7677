// A raw client of the window pipe for the end-to-end checks: sends exactly the
// bytes it is given (escapes \n \r \0 \\ \xHH), long or empty messages, holds
// connections open, or opens many at once; reads a BMP's header; and counts the
// live processes of a process tree.
//   e2e_pipe_tool send NAME TEXT          one message; prints the reply and "ms=N"
//   e2e_pipe_tool long NAME BYTES         a message of BYTES 'a's
//   e2e_pipe_tool silent NAME MS          connects, prints "connected", sends nothing, closes after MS
//   e2e_pipe_tool noclose NAME TEXT MS    sends, prints the reply, closes after MS
//   e2e_pipe_tool flood NAME COUNT TEXT WANT  COUNT clients at once, each sending TEXT; prints
//                                         "answered=N right=M" (M: replies that begin with WANT)
//   e2e_pipe_tool trickle NAME COUNT EVERY_MS SECONDS
//                                         COUNT clients each sending one byte every EVERY_MS, never a
//                                         line feed, connecting again when let go; prints "trickling"
//                                         once all are connected, then "connections=N" at the end
//   e2e_pipe_tool partial NAME COUNT HOLD_MS
//                                         COUNT daemon clients each sending 7 bytes of a frame header
//                                         and holding on; prints "holding" once each has sent (or
//                                         failed to), then "sent=N dropped=N" at the end
//   e2e_pipe_tool greedy NAME COUNT REQUESTS HOLD_MS
//                                         COUNT daemon clients each sending REQUESTS List frames and
//                                         never reading; prints "holding" and "sent=N dropped=N" as partial
//   e2e_pipe_tool lane NAME ID TEXT [COLS ROWS]
//                                         on the daemon's Input lane, a Resize frame to COLS x ROWS for
//                                         session ID (when given), then an Input frame of TEXT; prints
//                                         "sent" once the daemon took the bytes, else the system's error
//   e2e_pipe_tool pace NAME ID EVERY_MS COUNT TEXT
//                                         one Input-lane client sending COUNT Input frames of TEXT (each
//                                         '#' the frame's number) EVERY_MS apart on one connection; prints
//                                         "frame N taken" once the daemon read each, "kept N" at the end,
//                                         or "frame N refused: E" when the daemon let it go
//   e2e_pipe_tool stall NAME MS           half a frame on the Input lane, then holds on; prints "dropped"
//                                         once the daemon lets it go, "kept" after MS
//   e2e_pipe_tool pings NAME EVERY_MS SLOW_MS UNTIL
//                                         "ping" every EVERY_MS (one at a time) until the file UNTIL
//                                         exists (at most ten minutes); prints "pinging" after the first
//                                         reply, then "pings=N slow=S longest=MS unanswered=U", S the
//                                         replies that took longer than SLOW_MS
//   e2e_pipe_tool bmp PATH                prints "BM bpp=B w=W h=H" of a BMP file
//   e2e_pipe_tool tree PID [BORN]         prints "live=N born=T": PID and its descendants still running, and
//                                         PID's creation time; with BORN, only the process of that time is PID
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static std::string unescape(const char *s) {
  std::string out;
  for (; *s; s += 1) {
    if (*s != '\\' || !s[1]) {
      out += *s;
      continue;
    }
    s += 1;
    switch (*s) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case 'x':
        if (s[1] && s[2]) {
          char hex[3] = {s[1], s[2], 0};
          out += (char)strtol(hex, 0, 16);
          s += 2;
        }
        break;
      default: out += *s; break;
    }
  }
  return out;
}

// A pipe that is missing (its server has no instance yet) or busy is tried again until it
// opens or the patience ran out: WaitNamedPipeA returns at once while no instance exists, so
// the wait is by the clock. The default ceiling only ends a hang.
enum : DWORD { OPEN_PATIENCE_MS = 60000 };

static HANDLE open_pipe(const char *name, DWORD patience_ms = OPEN_PATIENCE_MS) {
  for (DWORD start = GetTickCount();; Sleep(10)) {
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    // An inbound pipe (the daemon's Input lane) takes writers only.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      h = CreateFileA(name, GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    }
    if (h != INVALID_HANDLE_VALUE) {
      DWORD mode = PIPE_READMODE_MESSAGE;
      SetNamedPipeHandleState(h, &mode, 0, 0);
      return h;
    }
    if (GetTickCount() - start >= patience_ms) return INVALID_HANDLE_VALUE;
    if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeA(name, 100);
  }
}

// Sends one message and reads one reply; returns whether a reply came. A connection
// held for hold_ms prints its reply first, so that a script can wait for it.
static bool exchange(const char *name, const std::string &message, std::string *reply, DWORD hold_ms) {
  HANDLE h = open_pipe(name);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, message.data(), (DWORD)message.size(), &written, 0) != 0;
  char buffer[8192];
  DWORD got = 0;
  ok = ok && (ReadFile(h, buffer, sizeof(buffer), &got, 0) || GetLastError() == ERROR_MORE_DATA);
  if (ok) reply->assign(buffer, got);
  if (hold_ms) {
    fwrite(reply->data(), 1, reply->size(), stdout);
    fflush(stdout);
    Sleep(hold_ms);
  }
  CloseHandle(h);
  return ok && got > 0;
}

struct Flood {
  const char *name;
  std::string text;
  std::string want;
  volatile LONG answered;
  volatile LONG right;
};

static DWORD WINAPI flood_one(void *param) {
  Flood *f = (Flood *)param;
  std::string reply;
  if (!exchange(f->name, f->text, &reply, 0)) return 0;
  InterlockedIncrement(&f->answered);
  if (reply.compare(0, f->want.size(), f->want) == 0) InterlockedIncrement(&f->right);
  return 0;
}

//- Crowds that hold places

struct Crowd {
  const char *name;
  DWORD every_ms;                        // trickle: between bytes
  DWORD end_tick;
  int requests;                          // greedy: List frames sent at once
  bool header_part;                      // partial: 7 bytes of a header
  volatile LONG connected_once;
  volatile LONG connections;
  volatile LONG tried;                   // hold: clients past their connect and write, sent or not
  volatile LONG sent;
  volatile LONG dropped;
};

static bool crowd_running(Crowd *c) { return (LONG)(GetTickCount() - c->end_tick) < 0; }

// A daemon frame header: "VDL1", version 1, kind, body length, request id.
static void frame_header(unsigned char *h, unsigned short kind, unsigned id) {
  memcpy(h, "VDL1", 4);
  h[4] = 1, h[5] = 0;
  h[6] = (unsigned char)kind, h[7] = (unsigned char)(kind >> 8);
  memset(h + 8, 0, 12);
  memcpy(h + 12, &id, 4);
}

static DWORD WINAPI trickle_one(void *param) {
  Crowd *c = (Crowd *)param;
  bool first = true;
  while (crowd_running(c)) {
    // A place is waited for while the crowd runs, no longer.
    LONG left = (LONG)(c->end_tick - GetTickCount());
    HANDLE h = open_pipe(c->name, left > 0 ? (DWORD)left : 0);
    if (h == INVALID_HANDLE_VALUE) continue;
    InterlockedIncrement(&c->connections);
    if (first) InterlockedIncrement(&c->connected_once);
    first = false;
    DWORD written = 0;
    while (crowd_running(c) && WriteFile(h, "p", 1, &written, 0)) Sleep(c->every_ms);
    CloseHandle(h);
  }
  return 0;
}

// Sends its bytes once and holds the connection until the daemon lets it go.
static DWORD WINAPI hold_one(void *param) {
  Crowd *c = (Crowd *)param;
  HANDLE h = open_pipe(c->name);
  if (h == INVALID_HANDLE_VALUE) {
    InterlockedIncrement(&c->tried);
    return 0;
  }
  std::string bytes;
  if (c->header_part) {
    unsigned char head[20];
    frame_header(head, 2, 1);
    bytes.assign((const char *)head, 7);
  }
  for (int i = 0; i < c->requests; i += 1) {
    unsigned char head[20];
    frame_header(head, 2, (unsigned)i + 1);
    bytes.append((const char *)head, 20);
  }
  DWORD written = 0;
  if (WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, 0) && written == bytes.size()) InterlockedIncrement(&c->sent);
  InterlockedIncrement(&c->tried);
  DWORD available = 0;
  while (crowd_running(c) && PeekNamedPipe(h, 0, 0, 0, &available, 0)) Sleep(50);
  if (crowd_running(c)) InterlockedIncrement(&c->dropped);
  CloseHandle(h);
  return 0;
}

static int crowd_run(Crowd *c, int count, LPTHREAD_START_ROUTINE one) {
  HANDLE threads[64];
  int n = 0;
  for (int i = 0; i < count && i < 64; i += 1) {
    threads[n] = CreateThread(0, 0, one, c, 0, 0);
    if (threads[n]) n += 1;
  }
  if (one == trickle_one) {
    while (c->connected_once < n && crowd_running(c)) Sleep(20);
    printf("trickling\n");
    fflush(stdout);
  }
  if (one == hold_one) {
    while (c->tried < n && crowd_running(c)) Sleep(20);
    printf("holding\n");
    fflush(stdout);
  }
  WaitForMultipleObjects((DWORD)n, threads, TRUE, INFINITE);
  return n;
}

// A process's creation time (100 ns units), 0 when it cannot be read.
static unsigned long long process_created(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  FILETIME c, x, k, u;
  unsigned long long t = GetProcessTimes(h, &c, &x, &k, &u) ? ((unsigned long long)c.dwHighDateTime << 32) | c.dwLowDateTime : 0;
  CloseHandle(h);
  return t;
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  const char *cmd = argv[1];
  const char *name = argv[2];
  if (strcmp(cmd, "bmp") == 0) {
    FILE *f = fopen(name, "rb");
    unsigned char h[54];
    if (!f || fread(h, 1, 54, f) != 54) return 1;
    fclose(f);
    int w = *(int *)(h + 18), height = *(int *)(h + 22), bpp = *(unsigned short *)(h + 28);
    printf("%c%c bpp=%d w=%d h=%d\n", h[0], h[1], bpp, w, height);
    return 0;
  }
  if (strcmp(cmd, "tree") == 0) {
    // Descendants by parent id: a child whose parent has ended still names it.
    // Ids are reused: a process older than its parent id's holder is not in the
    // tree, and with BORN (the root's creation time, as printed before) a new
    // holder of the root's id is not the root.
    DWORD ids[1024], parents[1024], tree[1024];
    unsigned long long created[1024], tree_created[1024];
    DWORD count = 0, in_tree = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e = {};
    e.dwSize = sizeof(e);
    for (BOOL ok = Process32First(snap, &e); ok && count < 1024; ok = Process32Next(snap, &e)) {
      ids[count] = e.th32ProcessID;
      parents[count] = e.th32ParentProcessID;
      created[count] = process_created(e.th32ProcessID);
      count += 1;
    }
    CloseHandle(snap);
    DWORD root = (DWORD)atol(name);
    unsigned long long root_created = process_created(root), born = root_created, holder = 0;
    if (argc >= 4) born = strtoull(argv[3], 0, 10);
    // A later process holding the root's id: it and its children are not the root's.
    if (root_created && root_created != born) holder = root_created;
    tree[in_tree] = root;
    tree_created[in_tree++] = born;
    for (DWORD i = 0; i < in_tree; i += 1) {
      for (DWORD j = 0; j < count && in_tree < 1024; j += 1) {
        if (parents[j] != tree[i] || ids[j] == tree[i]) continue;
        if (created[j] && tree_created[i] && created[j] < tree_created[i]) continue;
        if (i == 0 && holder && created[j] >= holder) continue;
        tree[in_tree] = ids[j];
        tree_created[in_tree++] = created[j];
      }
    }
    int live = 0;
    for (DWORD i = holder ? 1 : 0; i < in_tree; i += 1) {
      HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, tree[i]);
      if (h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT) live += 1;
      if (h) CloseHandle(h);
    }
    printf("live=%d born=%llu\n", live, root_created);
    return 0;
  }
  std::string reply;
  if (strcmp(cmd, "send") == 0 && argc >= 4) {
    DWORD start = GetTickCount();
    bool ok = exchange(name, unescape(argv[3]), &reply, 0);
    fwrite(reply.data(), 1, reply.size(), stdout);
    printf("ms=%lu\n", (unsigned long)(GetTickCount() - start));
    return ok ? 0 : 1;
  }
  if (strcmp(cmd, "pings") == 0 && argc >= 6) {
    DWORD every = (DWORD)atoi(argv[3]), slow_ms = (DWORD)atoi(argv[4]);
    ULONGLONG end = GetTickCount64() + 600000;
    unsigned long pings = 0, slow = 0, unanswered = 0, longest = 0;
    while (GetFileAttributesA(argv[5]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < end) {
      ULONGLONG start = GetTickCount64();
      bool ok = exchange(name, "ping\n", &reply, 0) && reply.compare(0, 5, "PONG ") == 0;
      DWORD took = (DWORD)(GetTickCount64() - start);
      if (!ok) unanswered += 1;
      if (took > slow_ms) slow += 1;
      if (took > longest) longest = took;
      if (pings++ == 0) {
        printf("pinging\n");
        fflush(stdout);
      }
      if (took < every) Sleep(every - took);
    }
    printf("pings=%lu slow=%lu longest=%lu unanswered=%lu\n", pings, slow, longest, unanswered);
    return 0;
  }
  if (strcmp(cmd, "long") == 0 && argc >= 4) {
    bool ok = exchange(name, std::string((size_t)atoi(argv[3]), 'a'), &reply, 0);
    fwrite(reply.data(), 1, reply.size(), stdout);
    return ok ? 0 : 1;
  }
  if (strcmp(cmd, "lane") == 0 && argc >= 5) {
    // An Input frame's body: u64 id, u32 length, the bytes; a Resize's: u64 id, u32 cols, u32 rows.
    unsigned long long id = strtoull(argv[3], 0, 10);
    std::string text = unescape(argv[4]), bytes;
    auto put = [&](unsigned short kind, const std::string &body) {
      unsigned char head[20];
      frame_header(head, kind, (unsigned)bytes.size() + 1);
      unsigned length = (unsigned)body.size();
      memcpy(head + 8, &length, 4);
      bytes.append((const char *)head, 20);
      bytes += body;
    };
    if (argc >= 7) {
      unsigned size[2] = {(unsigned)atoi(argv[5]), (unsigned)atoi(argv[6])};
      put(5, std::string((const char *)&id, 8) + std::string((const char *)size, 8));
    }
    unsigned n = (unsigned)text.size();
    put(4, std::string((const char *)&id, 8) + std::string((const char *)&n, 4) + text);
    HANDLE h = open_pipe(name);
    if (h == INVALID_HANDLE_VALUE) {
      printf("open failed: %lu\n", (unsigned long)GetLastError());
      return 1;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, 0) && written == bytes.size();
    // Returns once the daemon has read every byte: closing earlier could lose them.
    ok = ok && FlushFileBuffers(h);
    if (ok) printf("sent\n");
    else printf("write failed: %lu\n", (unsigned long)GetLastError());
    CloseHandle(h);
    return ok ? 0 : 1;
  }
  if (strcmp(cmd, "pace") == 0 && argc >= 7) {
    unsigned long long id = strtoull(argv[3], 0, 10);
    DWORD every = (DWORD)atoi(argv[4]);
    int count = atoi(argv[5]);
    HANDLE h = open_pipe(name);
    if (h == INVALID_HANDLE_VALUE) {
      printf("open failed: %lu\n", (unsigned long)GetLastError());
      return 1;
    }
    for (int i = 1; i <= count; i += 1) {
      if (i > 1) Sleep(every);
      std::string text = unescape(argv[6]);
      for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#')) text.replace(at, 1, std::to_string(i));
      unsigned char head[20];
      frame_header(head, 4, (unsigned)i);
      unsigned length = 12 + (unsigned)text.size(), n = (unsigned)text.size();
      memcpy(head + 8, &length, 4);
      std::string bytes((const char *)head, 20);
      bytes += std::string((const char *)&id, 8) + std::string((const char *)&n, 4) + text;
      DWORD written = 0;
      // Returns once the daemon has read every byte of the frame.
      if (!WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, 0) || written != bytes.size() || !FlushFileBuffers(h)) {
        printf("frame %d refused: %lu\n", i, (unsigned long)GetLastError());
        CloseHandle(h);
        return 1;
      }
      printf("frame %d taken\n", i);
      fflush(stdout);
    }
    printf("kept %d\n", count);
    CloseHandle(h);
    return 0;
  }
  if (strcmp(cmd, "stall") == 0 && argc >= 4) {
    HANDLE h = open_pipe(name);
    if (h == INVALID_HANDLE_VALUE) return 1;
    unsigned char head[20];
    frame_header(head, 4, 1);
    DWORD written = 0;
    if (!WriteFile(h, head, 7, &written, 0)) return 1;
    DWORD end = GetTickCount() + (DWORD)atoi(argv[3]);
    // A write of no bytes delivers nothing and fails once the daemon let the client go.
    while ((LONG)(GetTickCount() - end) < 0) {
      if (!WriteFile(h, "", 0, &written, 0)) {
        printf("dropped\n");
        CloseHandle(h);
        return 0;
      }
      Sleep(50);
    }
    printf("kept\n");
    CloseHandle(h);
    return 1;
  }
  if (strcmp(cmd, "silent") == 0 && argc >= 4) {
    HANDLE h = open_pipe(name);
    if (h == INVALID_HANDLE_VALUE) return 1;
    printf("connected\n");
    fflush(stdout);
    Sleep((DWORD)atoi(argv[3]));
    CloseHandle(h);
    return 0;
  }
  if (strcmp(cmd, "noclose") == 0 && argc >= 5) {
    return exchange(name, unescape(argv[3]), &reply, (DWORD)atoi(argv[4])) ? 0 : 1;
  }
  if (strcmp(cmd, "flood") == 0 && argc >= 6) {
    Flood f = {name, unescape(argv[4]), argv[5], 0, 0};
    int count = atoi(argv[3]);
    HANDLE threads[64];
    int n = 0;
    for (int i = 0; i < count && i < 64; i += 1) {
      threads[n] = CreateThread(0, 0, flood_one, &f, 0, 0);
      if (threads[n]) n += 1;
    }
    WaitForMultipleObjects((DWORD)n, threads, TRUE, 60000);
    printf("answered=%ld right=%ld\n", (long)f.answered, (long)f.right);
    return f.right == count ? 0 : 1;
  }
  if (strcmp(cmd, "trickle") == 0 && argc >= 6) {
    Crowd c = {};
    c.name = name;
    c.every_ms = (DWORD)atoi(argv[4]);
    c.end_tick = GetTickCount() + (DWORD)atoi(argv[5]) * 1000;
    crowd_run(&c, atoi(argv[3]), trickle_one);
    printf("connections=%ld\n", (long)c.connections);
    return 0;
  }
  if ((strcmp(cmd, "partial") == 0 && argc >= 5) || (strcmp(cmd, "greedy") == 0 && argc >= 6)) {
    Crowd c = {};
    c.name = name;
    c.header_part = cmd[0] == 'p';
    c.requests = c.header_part ? 0 : atoi(argv[4]);
    c.end_tick = GetTickCount() + (DWORD)atoi(argv[c.header_part ? 4 : 5]);
    crowd_run(&c, atoi(argv[3]), hold_one);
    printf("sent=%ld dropped=%ld\n", (long)c.sent, (long)c.dropped);
    return 0;
  }
  return 2;
}
