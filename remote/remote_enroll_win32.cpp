// The enrolment and reconnect workers. Each uses its own connection and
// reports to the UI thread only through the manager's event queue. The
// invitation token is wiped from every copy this file makes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"
#include "remote/remote_servers.h"
#include "remote/remote_tls.h"

// Runs enrolment and reconnection on threads of their own. The start functions copy what a worker
// needs into a heap block that the thread then owns. Enrolment builds a CSR, sends it over TLS
// without a client certificate, installs the certificate that comes back and reopens TLS with it;
// reconnection starts from a certificate already in the store. Both then go through
// remote_hello_and_catalog, which posts the success events, and remote_worker_end, which posts a
// failure. remote_worker_done is the last call of either thread.
struct RemoteEnrollParam {
  RemoteManager *manager;
  RemoteInvitation invitation;
};

// Holds copies of the server's fields, so the worker does not read the manager's record from its
// own thread. It carries no token, so it is freed without wiping.
struct RemoteReconnectParam {
  RemoteManager *manager;
  u64 server_id;
  u16 port;
  char host[REMOTE_HOST_MAX + 1];
  char pin[REMOTE_HEX64 + 1];
  char cert_hash[REMOTE_HEX64 + 1];
};

// "<text>: <cause>", the cause the connection recorded (remote_failure_cause):
// a changed identity, a refused or unreachable host, a time-out, a TLS failure.
static void remote_failure_detail(char *out, u32 capacity, const char *text, RemoteConnection *c) {
  char cause[REMOTE_STATUS_CAP];
  remote_failure_cause(cause, sizeof cause, c->pin_mismatch, (u32)c->last_status, c->last_socket_error, c->phase);
  snprintf(out, capacity, "%s: %s", text, cause);
}

// Hello, then ShellCatalog on an open mutual-TLS connection; on success the
// catalogue and connected events are posted.
static b32 remote_hello_and_catalog(RemoteManager *m, RemoteConnection *c, RemoteReply *reply, u64 server_id,
                                    u64 hello_id, const char *cert_hash, const char **failure,
                                    const char *hello_text, const char *catalog_text) {
  *failure = hello_text;
  // Two request ids are used, hello_id and hello_id + 1. Enrolment passes 2 because its Enroll
  // request took 1, so it sends 1, 2, 3; a reconnect sends 1 and 2.
  if (!remote_request(c, RemoteMsg_Hello, RemoteLane_Control, hello_id, 0, 0, reply)) return 0;
  RemoteHello hello;
  if (reply->type != RemoteMsg_HelloReply || !remote_hello_parse(reply->payload, reply->length, &hello) ||
      hello.server_id != server_id || hello.epoch == 0 || !(hello.capabilities & RemoteCap_Required)) return 0;
  SecureZeroMemory(&hello, sizeof hello);
  u64 epoch = 0;
  // Taken out of the payload now, because the catalogue request below reuses reply.
  memcpy(&epoch, reply->payload + 8, 8);
  *failure = catalog_text;
  u16 op = RemoteOp_ShellCatalog;
  if (!remote_request(c, RemoteMsg_ControlRequest, RemoteLane_Control, hello_id + 1, &op, 2, reply)) return 0;
  RemoteShellEntry entries[REMOTE_SHELLS_MAX];
  u32 count = 0;
  if (!remote_catalog_parse(reply, entries, &count)) return 0;
  // Queued ahead of the connected event, so the shells are in the queue before the server is
  // announced as connected.
  remote_event_post_catalog(m, server_id, entries, count);
  remote_event_post_connected(m, server_id, epoch, cert_hash);
  return 1;
}

// `stored_cert_hash`: the client certificate an enrolment already put in the
// user's store ("" when none), which keeps its server listed for a retry.
static void remote_worker_end(RemoteManager *m, u64 server_id, b32 success, b32 pin_mismatch, const char *text,
                              const char *stored_cert_hash) {
  // Success posts nothing here, as remote_hello_and_catalog has already done so; while the manager
  // is stopping, a failure goes unreported.
  if (!success && !remote_manager_stopping(m)) {
    // The manager shows its own text for a changed identity; the worker's
    // says what happened, for an enrolment that must tell its cause.
    u32 state = pin_mismatch ? RemoteState_AuthorizationRequired : RemoteState_Error;
    if (stored_cert_hash[0]) remote_event_post_enrolment_failed(m, server_id, state, text, stored_cert_hash);
    else remote_event_post_status(m, server_id, state, text);
  }
}

static void remote_enroll_thread(void *parameter) {
  RemoteEnrollParam *p = (RemoteEnrollParam *)parameter;
  RemoteManager *m = p->manager;
  RemoteInvitation *inv = &p->invitation;
  RemoteConnection *c = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
  RemoteReply *reply = (RemoteReply *)calloc(1, sizeof(RemoteReply));
  u8 *csr = 0, *payload = 0;
  u32 csr_length = 0, payload_length = 0;
  char detail[REMOTE_STATUS_CAP] = {};
  char stored[REMOTE_HEX64 + 1] = {};   // the certificate once it is in the user's store
  // failure is set ahead of each step to the text for that step failing, so at the end it names
  // the one that stopped the worker.
  const char *failure = "Could not initialize Winsock";
  b32 success = 0, pin_mismatch = 0;
  WSADATA wsa;
  b32 winsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  if (winsock && c && reply) {
    remote_event_post_status(m, inv->server_id, RemoteState_Connecting, 0);
    // calloc leaves 0, which is not the invalid socket value. This must be set before any path
    // reaches remote_tls_close, which runs even when the CSR fails.
    c->socket = INVALID_SOCKET;
    c->cancel = &remote_workers_stopping;
    failure = "Could not create the CNG CSR";
    u8 pin[32];
    if (remote_csr_build(inv->server_id, &csr, &csr_length)) {
      failure = "Could not open TLS with the supplied pin";
      // The client has no certificate yet, so 0 is passed and the invitation's pin is what the
      // server is held to.
      if (remote_tls_open(c, inv->host, inv->port, 0, inv->pin)) {
        failure = "The server rejected the CSR or enrollment response";
        payload = (u8 *)malloc(102 + csr_length);
        // The order matters: pin is filled here before the payload takes it, and
        // remote_enroll_reply_parse reads it again once sent is true.
        b32 sent = payload && remote_pin_from_hex(inv->pin, pin) &&
                   (payload_length = remote_enroll_payload(payload, 102 + csr_length, inv->token, pin, csr, csr_length)) &&
                   remote_request(c, RemoteMsg_Enroll, RemoteLane_Control, 1, payload, payload_length, reply);
        remote_tls_close(c);
        if (sent) {
          failure = "Enrollment response did not contain a valid CNG certificate";
          RemoteEnrollReply er;
          char cert_hash[REMOTE_HEX64 + 1] = {};
          if (reply->type == RemoteMsg_EnrollReply &&
              remote_enroll_reply_parse(reply->payload, reply->length, inv->server_id, pin, &er) &&
              remote_cert_install(inv->server_id, er.client_cert, er.client_cert_length, er.ca_cert,
                                  er.ca_cert_length, cert_hash)) {
            // From here on a failure still leaves a certificate installed. stored carries its hash
            // to remote_worker_end, which then posts the enrolment event instead of a plain
            // status.
            memcpy(stored, cert_hash, sizeof stored);
            failure = "Could not reopen TLS with the issued client certificate";
            PCCERT_CONTEXT cert = remote_cert_find(cert_hash);
            if (cert && remote_tls_open(c, inv->host, inv->port, cert, inv->pin)) {
              success = remote_hello_and_catalog(m, c, reply, inv->server_id, 2, cert_hash, &failure,
                                                 "The mutual-TLS hello returned no valid server identity",
                                                 "Could not retrieve the authorized shell catalog");
            }
            if (cert) CertFreeCertificateContext(cert);
          }
        }
      }
    }
    // The mismatch flag and the cause are read out of c before it is closed and freed.
    pin_mismatch = c->pin_mismatch;
    remote_failure_detail(detail, sizeof detail, failure, c);
    remote_tls_close(c);
  } else {
    snprintf(detail, sizeof detail, "%s", failure);
  }
  if (!success) log_printf("[remote.enroll] server %llu: %s\n", (unsigned long long)inv->server_id, detail);
  remote_worker_end(m, inv->server_id, success, pin_mismatch, detail, stored);
  // The payload holds the invitation token. The size is the one allocated, so bytes beyond
  // payload_length are wiped too.
  if (payload) {
    SecureZeroMemory(payload, 102 + csr_length);
    free(payload);
  }
  free(csr);
  if (reply) {
    SecureZeroMemory(reply, sizeof *reply);
    free(reply);
  }
  free(c);
  // inv points into p, so nothing may use it past this point; m was copied out at the start and
  // stays usable.
  SecureZeroMemory(p, sizeof *p);
  free(p);
  if (winsock) WSACleanup();
  // Comes last, so the worker has released its memory and Winsock by the time it is reported done.
  remote_worker_done(m);
}

// Reopens mutual TLS with the certificate named by the stored hash, with no CSR and no install. A
// null cert skips the connection, and the code falls through to the same clean-up.
static void remote_reconnect_thread(void *parameter) {
  RemoteReconnectParam *p = (RemoteReconnectParam *)parameter;
  RemoteManager *m = p->manager;
  RemoteConnection *c = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
  RemoteReply *reply = (RemoteReply *)calloc(1, sizeof(RemoteReply));
  b32 success = 0, pin_mismatch = 0;
  const char *failure = "Could not reconnect";
  char detail[REMOTE_STATUS_CAP] = "Could not reconnect: no client certificate with the stored hash";
  WSADATA wsa;
  b32 winsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  if (winsock && c && reply) {
    c->socket = INVALID_SOCKET;
    c->cancel = &remote_workers_stopping;
    remote_event_post_status(m, p->server_id, RemoteState_Connecting, 0);
    PCCERT_CONTEXT cert = remote_cert_find(p->cert_hash);
    if (cert && remote_tls_open(c, p->host, p->port, cert, p->pin)) {
      const char *unused = 0;
      success = remote_hello_and_catalog(m, c, reply, p->server_id, 1, p->cert_hash, &unused, failure, failure);
    }
    if (!cert) log_printf("[remote.reconnect] server %llu: no client certificate with the stored hash\n",
                          (unsigned long long)p->server_id);
    if (cert) CertFreeCertificateContext(cert);
    pin_mismatch = c->pin_mismatch;
    if (!success) {
      // Without a certificate no connection was tried, so there is no cause to add and detail
      // keeps its initial text.
      if (cert) remote_failure_detail(detail, sizeof detail, failure, c);
      log_printf("[remote.reconnect] server %llu: %s\n", (unsigned long long)p->server_id, detail);
    }
    remote_tls_close(c);
  } else {
    snprintf(detail, sizeof detail, "%s: Winsock could not start", failure);
  }
  // The empty hash makes a failure a plain status event, since this worker stored no certificate.
  remote_worker_end(m, p->server_id, success, pin_mismatch, detail, "");
  free(reply);
  free(c);
  free(p);
  if (winsock) WSACleanup();
  remote_worker_done(m);
}

// Returns 1 once the thread owns p. On 0 no worker ran, and any copy of the invitation is wiped
// and freed here.
static b32 remote_enroll_start(RemoteManager *m, const RemoteInvitation *invitation) {
  RemoteEnrollParam *p = (RemoteEnrollParam *)calloc(1, sizeof(RemoteEnrollParam));
  if (!p) return 0;
  p->manager = m;
  p->invitation = *invitation;
  HANDLE thread = (HANDLE)os_thread_launch("remote_enroll", remote_enroll_thread, p).v;
  if (!thread) {
    SecureZeroMemory(p, sizeof *p);
    free(p);
    return 0;
  }
  CloseHandle(thread);
  return 1;
}

static b32 remote_reconnect_start(RemoteManager *m, const RemoteServer *s) {
  RemoteReconnectParam *p = (RemoteReconnectParam *)calloc(1, sizeof(RemoteReconnectParam));
  if (!p) return 0;
  p->manager = m;
  p->server_id = s->server_id;
  p->port = s->port;
  memcpy(p->host, s->host, sizeof p->host);
  memcpy(p->pin, s->pin, sizeof p->pin);
  memcpy(p->cert_hash, s->cert_hash, sizeof p->cert_hash);
  HANDLE thread = (HANDLE)os_thread_launch("remote_reconnect", remote_reconnect_thread, p).v;
  if (!thread) {
    free(p);
    return 0;
  }
  CloseHandle(thread);
  return 1;
}

// remote_enroll_start and remote_reconnect_start are static, so these pointers are the way to them
// from other files.
void remote_platform_install(void) {
  remote_platform.client_key_open = remote_client_key_open;
  remote_platform.enroll_start = remote_enroll_start;
  remote_platform.reconnect_start = remote_reconnect_start;
  remote_platform.cert_installed = remote_cert_installed;
  remote_platform.workers_interrupt = remote_tls_workers_interrupt;
  remote_platform.workers_resume = remote_tls_workers_resume;
}
