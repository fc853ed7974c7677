// TCP and Schannel TLS for remote lanes: connect with time-outs, the handshake
// loop, the pin and protocol checks, record sending and receiving, and one
// request with its reply.
#include "remote/remote_tls.h"
#include <mstcpip.h>
#include <bcrypt.h>
#include <string.h>
#include "qor_core/base/base_log.h"
#include "terminal/conpty_session.h"

// Carries framed requests to a session server over an encrypted stream and hands back the replies.
// Opening runs in a fixed order: credential, socket, handshake, protocol check, pin check, record
// sizes, and only then is the connection marked open, without which sending and receiving refuse
// to work. Encrypted bytes gather in recv_buffer, are decrypted one record at a time into plain,
// and are handed out from there in whatever lengths the caller asks for. The record keeps the
// phase, the last Schannel status and the last socket error, so a plain 0 result can still be
// explained. The handshake and record loop share one receive buffer, so surplus bytes of one step
// become the input of the next.
b32 remote_tls_wine_path(void) { return conpty_running_under_wine(); }

RemoteSspi remote_sspi = {DecryptMessage, InitializeSecurityContextW, recv, send};

// The calls are chained, so the first failure skips the rest; both handles start at 0, so the
// clean-up releases just what was opened, the hash before its provider.
b32 remote_sha256(const void *bytes, u32 n, u8 out[32]) {
  BCRYPT_ALG_HANDLE alg = 0;
  BCRYPT_HASH_HANDLE hash = 0;
  b32 ok = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, 0, 0) == 0 &&
           BCryptCreateHash(alg, &hash, 0, 0, 0, 0, 0) == 0 &&
           BCryptHashData(hash, (PUCHAR)bytes, n, 0) == 0 && BCryptFinishHash(hash, out, 32, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}

// The two time-outs bound each blocking recv and send, which is what ends a wait on a connection
// without a cancel flag. TCP_NODELAY lets small request frames leave at once. Keep-alive probes
// start after 15 s of silence and repeat every 2 s, so a vanished peer is noticed on an idle lane.
static void remote_socket_options(SOCKET s) {
  DWORD timeout = REMOTE_SOCKET_TIMEOUT_MS;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof timeout);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&timeout, sizeof timeout);
  BOOL on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, (const char *)&on, sizeof on);
  tcp_keepalive ka = {1, 15000, 2000};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &ka, sizeof ka, 0, 0, &returned, 0, 0);
}

// A connect under way is waited for in slices of 100 ms, at most 5 s, and
// given up as soon as *cancel (when given) is raised. On failure *error is
// the cause: the socket's own error, WSAETIMEDOUT or WSAEINTR.
static b32 remote_connect_wait(SOCKET s, volatile LONG *cancel, int *error_out) {
  *error_out = WSAETIMEDOUT;
  for (u32 waited = 0; waited < REMOTE_SOCKET_TIMEOUT_MS; waited += 100) {
    // Comparing and exchanging 0 with 0 never changes the flag: it is an atomic read of a value
    // another thread may raise.
    if (cancel && InterlockedCompareExchange(cancel, 0, 0)) {
      *error_out = WSAEINTR;
      return 0;
    }
    // Windows reports a failed non-blocking connect in the exception set, not the writable one, so
    // both are watched. select changes the sets, so they are rebuilt for every slice.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv = {0, 100000};
    int ready = select(0, 0, &writable, &failed, &tv);
    if (ready < 0) {
      *error_out = WSAGetLastError();
      return 0;
    }
    if (ready == 0) continue;
    int error = 0, size = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&error, &size) != 0) error = WSAGetLastError();
    // SO_ERROR can read 0 although select flagged a failure; without this the caller would take a
    // dead socket as connected.
    if (!error && (FD_ISSET(s, &failed) || !FD_ISSET(s, &writable))) error = WSAECONNREFUSED;
    *error_out = error;
    return error == 0;
  }
  return 0;
}

// Tries each address of the name in turn, IPv4 or IPv6, until one connects. If none does, the
// thread's socket error is that of the last failed attempt. The caller owns the returned socket.
static SOCKET remote_tcp_connect_cancellable(const char *host, u16 port, volatile LONG *cancel) {
  char service[8];
  wsprintfA(service, "%u", (unsigned)port);
  ADDRINFOA hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOA *list = 0;
  int lookup = getaddrinfo(host, service, &hints, &list);
  if (lookup != 0) {
    WSASetLastError(lookup);   // the caller names the cause: a name not found is not a refusal
    return INVALID_SOCKET;
  }
  SOCKET result = INVALID_SOCKET;
  int error = 0;
  for (ADDRINFOA *a = list; a && result == INVALID_SOCKET; a = a->ai_next) {
    SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, 0, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) {
      error = WSAGetLastError();
      continue;
    }
    // Non-blocking only for the connect, so that the wait can be cut into slices and cancelled.
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    b32 ok = connect(s, a->ai_addr, (int)a->ai_addrlen) == 0;
    if (!ok) error = WSAGetLastError();
    if (!ok && error == WSAEWOULDBLOCK) ok = remote_connect_wait(s, cancel, &error);
    // Back to blocking mode before the socket is handed out: the receive and send loops treat
    // WSAEWOULDBLOCK like any other failure, and the socket time-outs apply to blocking calls.
    nonblocking = 0;
    if (ok && ioctlsocket(s, FIONBIO, &nonblocking) == 0) {
      remote_socket_options(s);
      result = s;
    } else {
      closesocket(s);
    }
  }
  freeaddrinfo(list);
  // Set last, after closesocket and freeaddrinfo, which could otherwise replace the cause the
  // caller reads with WSAGetLastError.
  if (result == INVALID_SOCKET) WSASetLastError(error);
  return result;
}

SOCKET remote_tcp_connect(const char *host, u16 port) { return remote_tcp_connect_cancellable(host, port, 0); }

// send may accept fewer bytes than offered, so the loop goes on from where it stopped. On failure
// part of the data may already have gone out.
static b32 remote_send_all(RemoteConnection *c, const u8 *bytes, u32 n) {
  while (n) {
    int sent = remote_sspi.send(c->socket, (const char *)bytes, (int)n, 0);
    if (sent <= 0) {
      c->last_socket_error = WSAGetLastError();
      return 0;
    }
    bytes += sent;
    n -= (u32)sent;
  }
  return 1;
}

// Waits for received bytes in slices of 100 ms while the connection's cancel
// flag stays down, at most the socket time-out: a shut-down socket does not end
// a blocked read under Wine, and a closing pane or stopping manager must not
// wait 5 s for its lanes and workers.
static b32 remote_wait_cancellable(RemoteConnection *c) {
  for (u32 waited = 0; waited < REMOTE_SOCKET_TIMEOUT_MS; waited += 100) {
    if (InterlockedCompareExchange(c->cancel, 0, 0)) {
      c->last_socket_error = WSAEINTR;
      return 0;
    }
    WSAPOLLFD fd = {c->socket, POLLRDNORM, 0};
    if (WSAPoll(&fd, 1, 100) != 0) return 1;  // readable, closed or in error: recv says which
  }
  c->last_socket_error = WSAETIMEDOUT;
  return 0;
}

// Receives more encrypted bytes into the free part of the buffer.
static b32 remote_recv_more(RemoteConnection *c) {
  // A full buffer that still holds no complete record cannot make progress; recv with a length of
  // 0 would look like a closed connection.
  if (c->recv_fill >= REMOTE_TLS_RECV_BUFFER) return 0;
  if (c->cancel && !remote_wait_cancellable(c)) return 0;
  int got = remote_sspi.recv(c->socket, (char *)c->recv_buffer + c->recv_fill, (int)(REMOTE_TLS_RECV_BUFFER - c->recv_fill), 0);
  if (got <= 0) {
    // A return of 0 is an orderly close by the peer and sets no error code, so one is supplied for
    // the error text.
    c->last_socket_error = got == 0 ? WSAECONNRESET : WSAGetLastError();
    return 0;
  }
  c->recv_fill += (u32)got;
  return 1;
}

// Schannel reports unconsumed input as a count of bytes at the tail of what it was given. With
// recv_fill 700 and 200 extra, bytes 500 to 699 move to the front and recv_fill becomes 200. The
// ranges may overlap, hence memmove. Without an extra buffer everything was consumed.
static void remote_keep_extra(RemoteConnection *c, SecBuffer *extra) {
  if (extra->BufferType == SECBUFFER_EXTRA && extra->cbBuffer && extra->cbBuffer <= c->recv_fill) {
    memmove(c->recv_buffer, c->recv_buffer + c->recv_fill - extra->cbBuffer, extra->cbBuffer);
    c->recv_fill = extra->cbBuffer;
  } else {
    c->recv_fill = 0;
  }
}

static const ULONG remote_context_flags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                          ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM;

// One step of the handshake over what the receive buffer holds. Sends any token.
static SECURITY_STATUS remote_handshake_step(RemoteConnection *c, const WCHAR *target, b32 first) {
  // The second input buffer starts empty; Schannel turns it into SECBUFFER_EXTRA when bytes are
  // left over.
  SecBuffer in[2] = {{c->recv_fill, SECBUFFER_TOKEN, c->recv_buffer}, {0, SECBUFFER_EMPTY, 0}};
  SecBufferDesc in_desc = {SECBUFFER_VERSION, 2, in};
  SecBuffer out[1] = {{0, SECBUFFER_TOKEN, 0}};
  SecBufferDesc out_desc = {SECBUFFER_VERSION, 1, out};
  ULONG attributes = 0;
  c->phase = RemotePhase_Step;
  SECURITY_STATUS status = remote_sspi.initialize(&c->credential, first ? 0 : &c->context, (SEC_WCHAR *)target,
                                                      remote_context_flags, 0, 0, first ? 0 : &in_desc, 0,
                                                      &c->context, &out_desc, &attributes, 0);
  // Only the first call creates the context. The mark lets remote_tls_close delete it even when a
  // later step fails.
  if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) c->has_context = 1;
  // A token is sent whatever the status, so an alert produced by a failed step still reaches the
  // server. ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate it, so it is freed here on both
  // branches.
  if (out[0].pvBuffer && out[0].cbBuffer) {
    c->phase = RemotePhase_SendToken;
    b32 sent = remote_send_all(c, (const u8 *)out[0].pvBuffer, out[0].cbBuffer);
    FreeContextBuffer(out[0].pvBuffer);
    if (!sent) return SEC_E_INTERNAL_ERROR;
  } else if (out[0].pvBuffer) {
    FreeContextBuffer(out[0].pvBuffer);
  }
  // On an incomplete message nothing was consumed: the bytes must stay so that the next receive
  // appends to them.
  if (!first && status != SEC_E_INCOMPLETE_MESSAGE) remote_keep_extra(c, &in[1]);
  return status;
}

// The first step has no input and must ask for more; any other status, even success, ends the
// attempt. After that, steps and receives alternate as the status demands. When a receive fails,
// last_status stays as it was and last_socket_error holds the cause.
static b32 remote_tls_handshake(RemoteConnection *c, const WCHAR *target) {
  SECURITY_STATUS status = remote_handshake_step(c, target, 1);
  if (status != SEC_I_CONTINUE_NEEDED) {
    c->last_status = status;
    return 0;
  }
  b32 need_read = 1;
  for (;;) {
    if (need_read) {
      c->phase = RemotePhase_RecvHandshake;
      if (!remote_recv_more(c)) return 0;
    }
    status = remote_handshake_step(c, target, 0);
    if (status == SEC_E_OK) return 1;
    if (status == SEC_I_CONTINUE_NEEDED || status == SEC_I_INCOMPLETE_CREDENTIALS) {
      // The server may have sent several messages at once. Bytes still in the buffer are processed
      // first, since waiting for more could run into the time-out with the answer already here.
      need_read = c->recv_fill == 0;
      continue;
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_read = 1;
      continue;
    }
    c->last_status = status;
    return 0;
  }
}

static b32 remote_tls_check_protocol(RemoteConnection *c) {
  c->phase = RemotePhase_Protocol;
  SecPkgContext_ConnectionInfo info = {};
  SECURITY_STATUS status = QueryContextAttributesW(&c->context, SECPKG_ATTR_CONNECTION_INFO, &info);
  // The disabled protocols in the credential already ask for this on Windows; here the negotiated
  // result is checked. If the query fails, info stays zero and is refused as well.
  b32 ok = status == SEC_E_OK && (info.dwProtocol == SP_PROT_TLS1_3_CLIENT ||
                                  (remote_tls_wine_path() && info.dwProtocol == SP_PROT_TLS1_2_CLIENT));
  if (!ok) {
    c->last_status = SEC_E_ALGORITHM_MISMATCH;
    log_printf("[remote.tls] refused protocol 0x%lx\n", (unsigned long)info.dwProtocol);
  }
  return ok;
}

// Hashes the whole encoded server certificate, not just its key, so a renewed certificate needs a
// new pin even with the same key. An unreadable pin, a missing certificate or a failed hash counts
// as a mismatch too.
static b32 remote_tls_check_pin(RemoteConnection *c, const char *pin_hex) {
  c->phase = RemotePhase_Pin;
  u8 pin[32], got[32];
  PCCERT_CONTEXT cert = 0;
  b32 ok = remote_pin_from_hex(pin_hex, pin) &&
           QueryContextAttributesW(&c->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) == SEC_E_OK && cert &&
           remote_sha256(cert->pbCertEncoded, cert->cbCertEncoded, got) && memcmp(pin, got, 32) == 0;
  if (cert) CertFreeCertificateContext(cert);
  if (!ok) {
    c->pin_mismatch = 1;
    log_printf("[remote.tls] the server certificate does not match the pin\n");
  }
  return ok;
}

// Manual validation stops Schannel from judging the server's certificate chain, so the pin check
// after the handshake is what identifies the server. NO_DEFAULT_CREDS keeps Schannel from choosing
// a client certificate by itself: only client_cert is offered, and only on the Windows path.
SECURITY_STATUS remote_tls_acquire(CredHandle *out, PCCERT_CONTEXT client_cert) {
  TimeStamp expiry;
  if (!remote_tls_wine_path()) {
    TLS_PARAMETERS tls = {};
    tls.grbitDisabledProtocols = SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT | SP_PROT_TLS1_2_CLIENT;
    SCH_CREDENTIALS cred = {};
    cred.dwVersion = SCH_CREDENTIALS_VERSION;
    cred.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    cred.cTlsParameters = 1;
    cred.pTlsParameters = &tls;
    if (client_cert) {
      cred.cCreds = 1;
      cred.paCred = (PCCERT_CONTEXT *)&client_cert;
    }
    return AcquireCredentialsHandleW(0, (SEC_WCHAR *)UNISP_NAME_W, SECPKG_CRED_OUTBOUND, 0, &cred, 0, 0, out, &expiry);
  }
  // Wine's Schannel ignores protocol limits and takes no ECDSA client key: the
  // older record, no client certificate, and the protocol checked after the handshake.
  SCHANNEL_CRED cred = {};
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
  cred.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
  return AcquireCredentialsHandleW(0, (SEC_WCHAR *)UNISP_NAME_W, SECPKG_CRED_OUTBOUND, 0, &cred, 0, 0, out, &expiry);
}

////////////////////////////////
// Workers' connections end at once when the manager stops

volatile LONG remote_workers_stopping;

// The flag stays raised until it is lowered again, so a connection opened in between whose cancel
// points to it gives up as well.
void remote_tls_workers_interrupt(void) { InterlockedExchange(&remote_workers_stopping, 1); }

void remote_tls_workers_resume(void) { InterlockedExchange(&remote_workers_stopping, 0); }

// On failure the record keeps whatever was acquired, and the caller releases it with
// remote_tls_close; the has_ marks and the socket tell what there is. An open record must be
// closed first, because its handles are overwritten here.
b32 remote_tls_open(RemoteConnection *c, const char *host, u16 port, PCCERT_CONTEXT client_cert, const char *pin_hex) {
  // Clears only the fields before recv_buffer. That spares wiping 163840 bytes of buffers and
  // leaves cancel, which lies after them, as the caller set it.
  memset(c, 0, offsetof(RemoteConnection, recv_buffer));
  c->recv_fill = c->plain_fill = c->plain_at = 0;
  c->pin_mismatch = 0;
  c->last_status = 0;
  c->last_socket_error = 0;
  c->socket = INVALID_SOCKET;
  c->phase = RemotePhase_Credential;
  SECURITY_STATUS status = remote_tls_acquire(&c->credential, client_cert);
  if (status != SEC_E_OK) {
    c->last_status = status;
    return 0;
  }
  c->has_credential = 1;
  c->phase = RemotePhase_Connect;
  c->socket = remote_tcp_connect_cancellable(host, port, c->cancel);
  if (c->socket == INVALID_SOCKET) {
    c->last_socket_error = WSAGetLastError();
    // A failed connect can leave no error code; 0 would read as no failure at all.
    if (!c->last_socket_error) c->last_socket_error = WSAECONNREFUSED;
    return 0;
  }
  // Under Wine the certificate is not presented, yet passing one still selects the mutual TLS
  // server name.
  const WCHAR *target = client_cert ? REMOTE_TLS_TARGET_MTLS : REMOTE_TLS_TARGET_ENROLL;
  if (!remote_tls_handshake(c, target)) return 0;
  // Both checks come before open is set, so no request can be sent to a server that fails either.
  if (!remote_tls_check_protocol(c) || !remote_tls_check_pin(c, pin_hex)) return 0;
  c->phase = RemotePhase_Sizes;
  status = QueryContextAttributesW(&c->context, SECPKG_ATTR_STREAM_SIZES, &c->sizes);
  if (status != SEC_E_OK) {
    c->last_status = status;
    return 0;
  }
  // Bytes after the last handshake record are already application data.
  c->plain_fill = c->plain_at = 0;
  c->open = 1;
  return 1;
}

// Cuts the data into records of at most cbMaximumMessage bytes. If that is 16384, 40000 bytes go
// out as 16384, 16384 and 7232. A length of 0 sends nothing and succeeds.
b32 remote_tls_send(RemoteConnection *c, const void *bytes, u32 n) {
  if (!c->open) return 0;
  u32 room = REMOTE_TLS_RECV_BUFFER - c->sizes.cbHeader - c->sizes.cbTrailer;
  u32 piece_max = min_of((u32)c->sizes.cbMaximumMessage, room);
  u8 *record = (u8 *)HeapAlloc(GetProcessHeap(), 0, c->sizes.cbHeader + piece_max + c->sizes.cbTrailer);
  if (!record) return 0;
  const u8 *at = (const u8 *)bytes;
  b32 ok = 1;
  while (n && ok) {
    u32 piece = min_of(n, piece_max);
    memcpy(record + c->sizes.cbHeader, at, piece);
    // Header, data and trailer lie next to each other because EncryptMessage works in place and
    // the record is sent as one run of bytes.
    SecBuffer b[4] = {{c->sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
                      {piece, SECBUFFER_DATA, record + c->sizes.cbHeader},
                      {c->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + c->sizes.cbHeader + piece},
                      {0, SECBUFFER_EMPTY, 0}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, b};
    SECURITY_STATUS status = EncryptMessage(&c->context, 0, &desc, 0);
    if (status != SEC_E_OK) {
      c->last_status = status;
      ok = 0;
      break;
    }
    // The lengths are read back from the buffers, since encryption may set a trailer shorter than
    // the maximum reserved for it.
    ok = remote_send_all(c, record, b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
    at += piece;
    n -= piece;
  }
  SecureZeroMemory(record, c->sizes.cbHeader + piece_max + c->sizes.cbTrailer);
  HeapFree(GetProcessHeap(), 0, record);
  return ok;
}

// A post-handshake message (TLS 1.3 session ticket or key update): hand the
// extra bytes to the context and go on.
static b32 remote_tls_post_handshake(RemoteConnection *c) {
  for (;;) {
    SecBuffer in[2] = {{c->recv_fill, SECBUFFER_TOKEN, c->recv_buffer}, {0, SECBUFFER_EMPTY, 0}};
    SecBufferDesc in_desc = {SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, 0}};
    SecBufferDesc out_desc = {SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    SECURITY_STATUS status = remote_sspi.initialize(&c->credential, &c->context, 0, remote_context_flags, 0, 0,
                                                    &in_desc, 0, &c->context, &out_desc, &attributes, 0);
    // A key update may call for an answer, which has to go out before the stream continues. The
    // buffer is freed even when it is empty.
    if (out[0].pvBuffer) {
      b32 sent = !out[0].cbBuffer || remote_send_all(c, (const u8 *)out[0].pvBuffer, out[0].cbBuffer);
      FreeContextBuffer(out[0].pvBuffer);
      if (!sent) return 0;
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (!remote_recv_more(c)) return 0;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      c->last_status = status;
      return 0;
    }
    // What follows the message is normally the next record, and stays for the next decryption.
    remote_keep_extra(c, &in[1]);
    return 1;
  }
}

// Decrypts the next record into the plaintext buffer.
static b32 remote_tls_decrypt_next(RemoteConnection *c) {
  for (;;) {
    // Buffered bytes are tried first; the socket is read only when there are none or the record is
    // incomplete.
    if (c->recv_fill == 0 && !remote_recv_more(c)) return 0;
    SecBuffer b[4] = {{c->recv_fill, SECBUFFER_DATA, c->recv_buffer}, {0, SECBUFFER_EMPTY, 0},
                      {0, SECBUFFER_EMPTY, 0}, {0, SECBUFFER_EMPTY, 0}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, b};
    SECURITY_STATUS status = remote_sspi.decrypt(&c->context, &desc, 0, 0);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (!remote_recv_more(c)) return 0;
      continue;
    }
    // A close notice from the server (SEC_I_CONTEXT_EXPIRED) ends here too, with its status kept.
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
      c->last_status = status;
      return 0;
    }
    SecBuffer *data = 0, *extra = 0;
    // Decryption happens in place and rewrites the buffer types, so data and extra are found by
    // type and not by position.
    for (u32 i = 1; i < 4; i += 1) {
      if (b[i].BufferType == SECBUFFER_DATA && !data) data = &b[i];
      if (b[i].BufferType == SECBUFFER_EXTRA && !extra) extra = &b[i];
    }
    u32 got = data ? min_of((u32)data->cbBuffer, (u32)REMOTE_TLS_PLAIN_BUFFER) : 0;
    // The plaintext lies inside recv_buffer, so it must be copied out before the move below
    // overwrites it.
    if (got) memcpy(c->plain, data->pvBuffer, got);
    c->plain_fill = got;
    c->plain_at = 0;
    if (extra && extra->cbBuffer <= c->recv_fill) {
      memmove(c->recv_buffer, c->recv_buffer + c->recv_fill - extra->cbBuffer, extra->cbBuffer);
      c->recv_fill = extra->cbBuffer;
    } else {
      c->recv_fill = 0;
    }
    if (status == SEC_I_RENEGOTIATE && !remote_tls_post_handshake(c)) return 0;
    // Records without data, such as a session ticket, loop on to the next one, so success means at
    // least one byte.
    if (got) return 1;
  }
}

// Spans records as needed: for 24 bytes with 10 left in plain, it takes 10, decrypts the next
// record and takes 14. Bytes beyond n stay for the next call. On failure out may be partly filled.
b32 remote_tls_recv_exact(RemoteConnection *c, void *out, u32 n) {
  if (!c->open) return 0;
  u8 *dst = (u8 *)out;
  while (n) {
    if (c->plain_at >= c->plain_fill && !remote_tls_decrypt_next(c)) return 0;
    u32 take = min_of(n, c->plain_fill - c->plain_at);
    memcpy(dst, c->plain + c->plain_at, take);
    c->plain_at += take;
    dst += take;
    n -= take;
  }
  return 1;
}

// Ask this before waiting on the socket: a whole reply may already be buffered while the socket
// stays silent. The received bytes may also be just part of a record, so a read can still wait.
b32 remote_tls_has_pending(RemoteConnection *c) { return c->plain_at < c->plain_fill || c->recv_fill > 0; }

int remote_tls_wait_readable(RemoteConnection *c, u32 timeout_ms) {
  if (c->socket == INVALID_SOCKET || !c->open) return -1;
  WSAPOLLFD fd = {c->socket, POLLRDNORM, 0};
  int r = WSAPoll(&fd, 1, (INT)timeout_ms);
  if (r < 0) return -1;
  if (r == 0) return 0;
  // A hang-up or error counts as readable, so that the next receive reports it.
  return (fd.revents & (POLLRDNORM | POLLHUP | POLLERR)) ? 1 : 0;
}

// Leaves the handle and the record alone; the owner still has to call remote_tls_close.
void remote_tls_shutdown(RemoteConnection *c) {
  SOCKET s = c->socket;
  if (s != INVALID_SOCKET && s != 0) shutdown(s, SD_BOTH);
}

// Works on a half-opened, zeroed or already closed record, as each handle is released only if
// marked. The context goes before the credential it was made from. SecureZeroMemory is used
// because a plain memset could be optimised away. cancel survives, as in remote_tls_open.
void remote_tls_close(RemoteConnection *c) {
  if (c->has_context) DeleteSecurityContext(&c->context);
  if (c->has_credential) FreeCredentialsHandle(&c->credential);
  if (c->socket != INVALID_SOCKET && c->socket != 0) closesocket(c->socket);
  SecureZeroMemory(c->plain, sizeof c->plain);
  memset(c, 0, offsetof(RemoteConnection, recv_buffer));
  c->recv_fill = c->plain_fill = c->plain_at = 0;
  c->pin_mismatch = 0;
  c->last_status = 0;
  c->last_socket_error = 0;
  c->phase = 0;
  c->socket = INVALID_SOCKET;
}

// Where a reply goes in the caller's storage. flags may be null; the history request has no use
// for them.
struct RemoteReplyTarget {
  u16 *type;
  u16 *flags;
  u64 *request_id;
  u8 *buffer;
  u32 *length;
};

static b32 remote_reply_take(void *user, RemoteFrame *f) {
  RemoteReplyTarget *t = (RemoteReplyTarget *)user;
  *t->type = f->type;
  if (t->flags) *t->flags = f->flags;
  *t->request_id = f->request_id;
  *t->length = f->length;
  // The parser wrote the payload straight into the target buffer.
  return 1;
}

// Sends one frame and reads exactly one back, taking no byte beyond it from the stream. The
// reply's type is left for the caller to check.
static b32 remote_exchange(RemoteConnection *c, u16 type, u16 lane, u64 request_id, const void *payload, u32 n,
                           RemoteReplyTarget *target, u8 *buffer, u32 capacity) {
  c->phase = RemotePhase_BuildRequest;
  u64 total = RWIRE_HEADER_SIZE + (u64)n;
  u8 *frame = (u8 *)HeapAlloc(GetProcessHeap(), 0, total);
  if (!frame) return 0;
  // The lane travels in the high byte of the flags: lane 3 becomes 0x0300. A refused write returns
  // 0, which never equals total.
  b32 ok = rwire_frame_write(frame, total, type, (u16)(lane << 8), request_id, payload, n) == total;
  if (ok) {
    c->phase = RemotePhase_SendRequest;
    ok = remote_tls_send(c, frame, (u32)total);
  }
  SecureZeroMemory(frame, total);
  HeapFree(GetProcessHeap(), 0, frame);
  if (!ok) return 0;
  u8 header[RWIRE_HEADER_SIZE];
  c->phase = RemotePhase_RecvHeader;
  if (!remote_tls_recv_exact(c, header, sizeof header)) return 0;
  c->phase = RemotePhase_CheckHeader;
  RemoteFrameParser parser = {};
  // A reply longer than the buffer is refused from its header, before any payload byte is read.
  parser.max_payload = capacity;
  parser.payload = buffer;
  parser.capacity = capacity;
  *target->length = 0;
  b32 delivered = 0;
  struct Wrap { RemoteReplyTarget *t; b32 *delivered; } wrap = {target, &delivered};
  // A lambda without captures converts to a plain function pointer, so its state travels through
  // wrap.
  auto take = [](void *user, RemoteFrame *f) -> b32 {
    Wrap *w = (Wrap *)user;
    *w->delivered = 1;
    return remote_reply_take(w->t, f);
  };
  // A reply without payload is delivered by this call already, and the loop below is then skipped.
  if (!rwire_stream_feed(&parser, header, sizeof header, take, &wrap)) return 0;
  if (!delivered) {
    c->phase = RemotePhase_RecvPayload;
    // Taken before the loop, because the parser resets its own length once the frame is delivered.
    // A payload of 10000 bytes arrives as 4096, 4096 and 1808.
    u32 length = parser.payload_length;
    // Receive the payload in pieces so it lands in the parser's buffer once.
    u8 piece[4096];
    u32 left = length;
    while (left) {
      u32 take_n = min_of(left, (u32)sizeof piece);
      if (!remote_tls_recv_exact(c, piece, take_n)) return 0;
      c->phase = RemotePhase_CheckPayload;
      if (!rwire_stream_feed(&parser, piece, take_n, take, &wrap)) return 0;
      left -= take_n;
    }
  }
  // The target is filled even when the id belongs to another request, so only the return value
  // tells whether the reply counts.
  return delivered && *target->request_id == request_id;
}

// The limit is fixed, so reply->payload must have room for RWIRE_REPLY_MAX bytes.
b32 remote_request(RemoteConnection *c, u16 type, u16 lane, u64 request_id, const void *payload, u32 n, RemoteReply *reply) {
  RemoteReplyTarget t = {&reply->type, &reply->flags, &reply->request_id, reply->payload, &reply->length};
  return remote_exchange(c, type, lane, request_id, payload, n, &t, reply->payload, RWIRE_REPLY_MAX);
}

b32 remote_request_history(RemoteConnection *c, u64 request_id, const void *payload, u32 n, u16 *type, u64 *reply_id,
                           u8 *buffer, u32 *length, u32 capacity) {
  RemoteReplyTarget t = {type, 0, reply_id, buffer, length};
  return remote_exchange(c, RemoteMsg_SnapshotHistoryRequest, RemoteLane_SnapshotHistory, request_id, payload, n, &t,
                         buffer, capacity);
}
