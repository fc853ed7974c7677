// The record loop of an open TLS connection against scripted SSPI results:
// TLS 1.3 post-handshake messages (session tickets, key updates) come back from
// DecryptMessage as SEC_I_RENEGOTIATE and are handed to the context before the
// data goes on. Wine's Schannel never produces them, so the calls are faked.
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
#include "remote/remote_tls.h"

namespace {

// One scripted answer of fake_decrypt. The extra bytes are counted from the end of the input: for
// "RECTKT" with extra 3, "ab" comes out as plaintext and "TKT" is left for the context.
struct DecryptStep {
  SECURITY_STATUS status;
  std::string data;    // plaintext handed out
  u32 extra;           // bytes left undecrypted at the end of the input
};

// One scripted answer of fake_initialize. Here extra counts the tail of the token that the context
// did not use: "T1T2REC" with extra 5 leaves "T2REC", which goes back to decryption.
struct InitializeStep {
  SECURITY_STATUS status;
  u32 extra;
};

struct Script {
  std::deque<std::string> reads;          // "" ends the stream
  std::deque<DecryptStep> decrypts;
  std::deque<InitializeStep> initializes;
  std::vector<std::string> tokens;        // what the context was given after the handshake
  b32 null_new_context = 0;
  std::string plain;                      // storage for the DATA buffer
};
Script script;

SECURITY_STATUS SEC_ENTRY fake_decrypt(PCtxtHandle, PSecBufferDesc desc, ULONG, PULONG) {
  // A call beyond the script fails the read instead of taking the front of an empty deque.
  if (script.decrypts.empty()) return SEC_E_INTERNAL_ERROR;
  DecryptStep step = script.decrypts.front();
  script.decrypts.pop_front();
  SecBuffer *b = desc->pBuffers;
  u32 input = b[0].cbBuffer;
  // An incomplete record leaves the caller's buffers untouched, so the input must be kept and
  // extended by the next read.
  if (step.status == SEC_E_INCOMPLETE_MESSAGE) return step.status;
  // The step is a local copy, so its plaintext moves to the script; the DATA pointer stays valid
  // until the next decrypt that hands out data.
  script.plain = step.data;
  b[0].BufferType = SECBUFFER_STREAM_HEADER;
  b[1] = {(ULONG)script.plain.size(), SECBUFFER_DATA, script.plain.data()};
  b[2] = {0, SECBUFFER_STREAM_TRAILER, 0};
  // The EXTRA buffer carries a length but no pointer, so the leftover has to be located by
  // counting back from the end of the input.
  if (step.extra) b[3] = {min_of(step.extra, input), SECBUFFER_EXTRA, 0};
  return step.status;
}

SECURITY_STATUS SEC_ENTRY fake_initialize(PCredHandle, PCtxtHandle, SEC_WCHAR *, ULONG, ULONG, ULONG, PSecBufferDesc in,
                                          ULONG, PCtxtHandle new_context, PSecBufferDesc out, PULONG, PTimeStamp) {
  if (!new_context) script.null_new_context = 1;
  // Copied before a step is looked up, so calls that fail are recorded too.
  script.tokens.push_back(std::string((const char *)in->pBuffers[0].pvBuffer, in->pBuffers[0].cbBuffer));
  // No output token is produced, so there is nothing to send to the peer or to free.
  out->pBuffers[0].pvBuffer = 0;
  out->pBuffers[0].cbBuffer = 0;
  if (script.initializes.empty()) return SEC_E_INTERNAL_ERROR;
  InitializeStep step = script.initializes.front();
  script.initializes.pop_front();
  if (step.extra) in->pBuffers[1] = {step.extra, SECBUFFER_EXTRA, 0};
  return step.status;
}

int WSAAPI fake_recv(SOCKET, char *buffer, int length, int) {
  // The "" entry is not popped, so the stream stays ended however often it is read.
  if (script.reads.empty() || script.reads.front().empty()) return 0;
  std::string chunk = script.reads.front();
  script.reads.pop_front();
  // The chunk is already off the queue, so whatever exceeds length is dropped; scripted chunks
  // must fit the caller's buffer.
  int n = min_of(length, (int)chunk.size());
  memcpy(buffer, chunk.data(), n);
  return n;
}

int WSAAPI fake_send(SOCKET, const char *, int length, int) { return length; }

}  // namespace

TEST(RemoteTlsRecords, PostHandshakeMessagesGoToTheContext) {
  struct Case {
    const char *name;
    std::deque<std::string> reads;
    std::deque<DecryptStep> decrypts;
    std::deque<InitializeStep> initializes;
    u32 want;                 // bytes asked for
    const char *got;          // 0: the read fails
    std::vector<std::string> tokens;
    SECURITY_STATUS last_status;
  } cases[] = {
      {"a session ticket before the data", {"TKTREC"}, {{SEC_I_RENEGOTIATE, "", 6}, {SEC_E_OK, "hello", 0}},
       {{SEC_E_OK, 3}}, 5, "hello", {"TKTREC"}, 0},
      {"data, a key update, then more data", {"RECTKT", "REC"}, {{SEC_I_RENEGOTIATE, "ab", 3}, {SEC_E_OK, "cd", 0}},
       {{SEC_E_OK, 0}}, 4, "abcd", {"TKT"}, 0},
      {"two tickets in a row", {"T1T2REC"}, {{SEC_I_RENEGOTIATE, "", 7}, {SEC_I_RENEGOTIATE, "", 5}, {SEC_E_OK, "xyz", 0}},
       {{SEC_E_OK, 5}, {SEC_E_OK, 3}}, 3, "xyz", {"T1T2REC", "T2REC"}, 0},
      {"a ticket split across reads", {"TK", "T", "REC"}, {{SEC_I_RENEGOTIATE, "", 2}, {SEC_E_OK, "ok", 0}},
       {{SEC_E_INCOMPLETE_MESSAGE, 0}, {SEC_E_OK, 0}}, 2, "ok", {"TK", "TKT"}, 0},
      {"an incomplete record waits for more", {"AB", "CD"}, {{SEC_E_INCOMPLETE_MESSAGE, "", 0}, {SEC_E_OK, "xy", 0}}, {},
       2, "xy", {}, 0},
      {"a close notification ends the read", {"CLOSE"}, {{SEC_I_CONTEXT_EXPIRED, "", 0}}, {}, 1, 0, {},
       SEC_I_CONTEXT_EXPIRED},
      {"a refused post-handshake message ends the read", {"BAD"}, {{SEC_I_RENEGOTIATE, "", 3}},
       {{SEC_E_ILLEGAL_MESSAGE, 0}}, 1, 0, {"BAD"}, SEC_E_ILLEGAL_MESSAGE},
      {"the peer goes away", {""}, {}, {}, 1, 0, {}, 0},
  };
  // The call table is global, so the real functions are put back after the last case.
  RemoteSspi real = remote_sspi;
  remote_sspi = {fake_decrypt, fake_initialize, fake_recv, fake_send};
  RemoteConnection *c = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    script = Script();
    script.reads = k.reads;
    script.decrypts = k.decrypts;
    script.initializes = k.initializes;
    // Clears bytes and status left over from the previous case.
    memset(c, 0, sizeof *c);
    // Only a placeholder, since the fakes ignore the socket they are given.
    c->socket = (SOCKET)1;
    c->open = 1;
    std::string out(k.want, '\0');
    b32 ok = remote_tls_recv_exact(c, out.data(), k.want);
    if (k.got) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(out, k.got);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(c->last_status, k.last_status);
    }
    // The tokens prove order and accumulation: a split ticket is offered as "TK", found
    // incomplete, then offered again whole as "TKT".
    EXPECT_EQ(script.tokens, k.tokens);
    EXPECT_FALSE(script.null_new_context);
    // A leftover step would mean the loop stopped before using all its scripted records.
    EXPECT_TRUE(script.decrypts.empty());
  }
  free(c);
  remote_sspi = real;
}
