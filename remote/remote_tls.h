// TLS connections to a remote session server through Schannel, pinned to the
// SHA-256 of the server certificate, with the client key and certificates they
// need. Windows only: the records own sockets, security contexts and
// certificate handles.
//
// Two paths, chosen at run time. On Windows: TLS 1.3 only, an NCrypt P-256
// key in the software key storage provider, mutual TLS with the issued
// certificate. Under Wine (whose Schannel offers at most TLS 1.2, whose NCrypt
// makes no ECDSA keys and takes no ECDSA client key): TLS 1.2 or 1.3 with the
// client refusing anything older after the handshake, a BCrypt P-256 key kept
// DPAPI-protected in %APPDATA%\Velto\remote_keys\<id>.key, and the issued
// certificate installed but not presented. Both paths check the pin on every
// connection and send nothing after a handshake whose pin differs.
#pragma once
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#define SCHANNEL_USE_BLACKLISTS
#include <winternl.h>
#include <schannel.h>
#include <wincrypt.h>
#include <stdio.h>
#include <wchar.h>
#include "remote/remote_reply.h"
#include "remote/remote_invite.h"

// The server names given to Schannel: the server decides which it expects.
#define REMOTE_TLS_TARGET_ENROLL L"velto-enroll"
#define REMOTE_TLS_TARGET_MTLS L"velto-remote"

enum : u32 {
  REMOTE_TLS_RECV_BUFFER = 98304,
  REMOTE_TLS_PLAIN_BUFFER = 65536,
  REMOTE_SOCKET_TIMEOUT_MS = 5000,
};

// One TLS connection (a lane, or a worker's connection). Zero it before use.
struct RemoteConnection {
  SOCKET socket;                 // INVALID_SOCKET (or 0 in a zeroed record) when closed
  b32 open;
  CredHandle credential;
  b32 has_credential;
  CtxtHandle context;
  b32 has_context;
  SecPkgContext_StreamSizes sizes;
  u8 recv_buffer[REMOTE_TLS_RECV_BUFFER];
  u32 recv_fill;
  u8 plain[REMOTE_TLS_PLAIN_BUFFER];
  u32 plain_fill;
  u32 plain_at;
  b32 pin_mismatch;
  SECURITY_STATUS last_status;
  int last_socket_error;
  u32 phase;
  // When set, every wait for received bytes is cut into short slices and ends
  // as soon as the flag is non-zero (a closing pane, a stopping manager).
  volatile LONG *cancel;
};

// TLS phases, shown in some error texts.
enum : u32 {
  RemotePhase_Credential = 1, RemotePhase_Connect = 2, RemotePhase_Step = 3, RemotePhase_SendToken = 4,
  RemotePhase_RecvHandshake = 5, RemotePhase_Protocol = 6, RemotePhase_Pin = 7, RemotePhase_Sizes = 8,
  RemotePhase_BuildRequest = 20, RemotePhase_SendRequest = 21, RemotePhase_RecvHeader = 22,
  RemotePhase_CheckHeader = 23, RemotePhase_RecvPayload = 24, RemotePhase_CheckPayload = 25,
};

// The calls of a connection's record loop after the handshake; tests replace
// them with scripted results (Wine's Schannel produces no TLS 1.3 messages).
struct RemoteSspi {
  SECURITY_STATUS(SEC_ENTRY *decrypt)(PCtxtHandle context, PSecBufferDesc message, ULONG sequence, PULONG qop);
  SECURITY_STATUS(SEC_ENTRY *initialize)(PCredHandle credential, PCtxtHandle context, SEC_WCHAR *target, ULONG flags,
                                          ULONG reserved1, ULONG representation, PSecBufferDesc input, ULONG reserved2,
                                          PCtxtHandle new_context, PSecBufferDesc output, PULONG attributes,
                                          PTimeStamp expiry);
  int(WSAAPI *recv)(SOCKET s, char *buffer, int length, int flags);
  int(WSAAPI *send)(SOCKET s, const char *buffer, int length, int flags);
};
extern RemoteSspi remote_sspi;

// remote_tls_win32.cpp
b32 remote_tls_wine_path(void);
SOCKET remote_tcp_connect(const char *host, u16 port);
// The outbound Schannel credential of either path, with the client certificate on Windows.
SECURITY_STATUS remote_tls_acquire(CredHandle *out, PCCERT_CONTEXT client_cert);
b32 remote_tls_open(RemoteConnection *c, const char *host, u16 port, PCCERT_CONTEXT client_cert, const char *pin_hex);
b32 remote_tls_send(RemoteConnection *c, const void *bytes, u32 n);
b32 remote_tls_recv_exact(RemoteConnection *c, void *out, u32 n);
// Decrypted or received bytes not yet handed out.
b32 remote_tls_has_pending(RemoteConnection *c);
// Waits up to timeout_ms for the socket to become readable: 1 readable, 0 time-out, -1 error.
int remote_tls_wait_readable(RemoteConnection *c, u32 timeout_ms);
// Shuts the socket down in both directions so a blocked call returns; any thread.
void remote_tls_shutdown(RemoteConnection *c);
// The cancel flag of the enrolment and reconnect workers' connections: raised
// when the manager stops, so that their waits end at once; lowered when it starts.
extern volatile LONG remote_workers_stopping;
void remote_tls_workers_interrupt(void);
void remote_tls_workers_resume(void);
void remote_tls_close(RemoteConnection *c);
// A request on a lane and its whole reply (the same request id).
b32 remote_request(RemoteConnection *c, u16 type, u16 lane, u64 request_id, const void *payload, u32 n, RemoteReply *reply);
// A SnapshotHistoryRequest; the reply's payload goes to the caller's buffer.
b32 remote_request_history(RemoteConnection *c, u64 request_id, const void *payload, u32 n, u16 *type, u64 *reply_id,
                           u8 *buffer, u32 *length, u32 capacity);
b32 remote_sha256(const void *bytes, u32 n, u8 out[32]);

// remote_key_win32.cpp
b32 remote_client_key_open(u64 server_id, char out_hex[REMOTE_HEX64 + 1]);
// The key's public point (X then Y) and a signature of a SHA-256 digest (r then s).
b32 remote_client_key_public(u64 server_id, u8 xy[64]);
b32 remote_client_key_sign(u64 server_id, const u8 digest[32], u8 signature[64]);
b32 remote_csr_build(u64 server_id, u8 **out, u32 *length);   // *out from malloc

// remote_cert_win32.cpp
PCCERT_CONTEXT remote_cert_find(const char *hex);
b32 remote_cert_install(u64 server_id, const u8 *client_der, u32 client_length, const u8 *ca_der, u32 ca_length,
                        char out_hex[REMOTE_HEX64 + 1]);
b32 remote_cert_installed(const char hex[REMOTE_HEX64 + 1]);

// remote_enroll_win32.cpp: installs the Windows pieces into remote_platform.
void remote_platform_install(void);
#endif
