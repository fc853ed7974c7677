// Replies of a remote server: the shell catalogue, EnrollReply, HelloReply and
// ListSessions, each refused whole on any fault.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "remote_wire_builder.h"
#include "remote/remote_reply.h"

namespace {

// The lengths are stored apart from the bytes, so a case can announce more or less than it
// supplies.
struct Shell { u16 name_length, value_length, extra_length; std::string bytes; };

// The count is written as given and not taken from the vector, which allows a catalogue to claim
// entries it lacks. The tail appends zero bytes after the last entry.
std::unique_ptr<RemoteReply> catalog(u16 op, u16 status, u32 count, const std::vector<Shell> &shells, int tail = 0) {
  WireBytes w;
  w.u16v(op); w.u16v(status); w.u32v(count);
  for (const Shell &s : shells) {
    w.u16v(s.name_length); w.u16v(s.value_length); w.u16v(s.extra_length);
    w.bytes(s.bytes.data(), s.bytes.size());
  }
  for (int i = 0; i < tail; i += 1) w.b.push_back(0);
  std::unique_ptr<RemoteReply> r(new RemoteReply());
  r->type = RemoteMsg_ControlReply;
  memcpy(r->payload, w.b.data(), w.b.size());
  r->length = (u32)w.b.size();
  return r;
}

Shell shell(const std::string &name, const std::string &value, const std::string &extra = "") {
  return Shell{(u16)name.size(), (u16)value.size(), (u16)extra.size(), name + value + extra};
}

}  // namespace

TEST(RemoteReplies, ShellCatalog) {
  std::vector<Shell> sixteen(16, shell("sh", "/bin/sh"));
  // The reply is held by a unique_ptr, so a Case cannot be copied; the loop below therefore has to
  // go by reference.
  struct Case { const char *name; std::unique_ptr<RemoteReply> reply; b32 ok; u32 count; };
  Case cases[] = {
    {"two shells", catalog(9, 0, 2, {shell("bash", "/bin/bash", "xx"), shell("zsh", "/bin/zsh")}), 1, 2},
    {"empty", catalog(9, 0, 0, {}), 1, 0},
    {"sixteen", catalog(9, 0, 16, sixteen), 1, 16},
    {"seventeen", catalog(9, 0, 17, sixteen), 0, 0},
    {"status 1", catalog(9, 1, 1, {shell("a", "b")}), 0, 0},
    {"op 1", catalog(1, 0, 1, {shell("a", "b")}), 0, 0},
    {"a byte after the end", catalog(9, 0, 1, {shell("a", "b")}, 1), 0, 0},
    {"count above the entries", catalog(9, 0, 2, {shell("a", "b")}), 0, 0},
    {"name of 64", catalog(9, 0, 1, {shell(std::string(64, 'n'), "v")}), 0, 0},
    {"name of 63", catalog(9, 0, 1, {shell(std::string(63, 'n'), "v")}), 1, 1},
    {"value of 96", catalog(9, 0, 1, {shell("n", std::string(96, 'v'))}), 0, 0},
    {"empty name", catalog(9, 0, 1, {Shell{0, 1, 0, "v"}}), 0, 0},
    {"extra past the end", catalog(9, 0, 1, {Shell{1, 1, 9, "nv"}}), 0, 0},
  };
  for (Case &k : cases) {
    RemoteShellEntry entries[REMOTE_SHELLS_MAX];
    // Preset to a value that no case expects, so a refused catalogue must actively set the count
    // to 0 and not leave the caller's old value in place.
    u32 count = 99;
    EXPECT_EQ(remote_catalog_parse(k.reply.get(), entries, &count), k.ok) << k.name;
    EXPECT_EQ(count, k.count) << k.name;
  }
  RemoteShellEntry entries[REMOTE_SHELLS_MAX];
  u32 count = 0;
  auto two = catalog(9, 0, 2, {shell("bash", "/bin/bash", "xx"), shell("zsh", "/bin/zsh")});
  ASSERT_TRUE(remote_catalog_parse(two.get(), entries, &count));
  EXPECT_STREQ(entries[0].name, "bash");
  // The first entry ends with two extra bytes, "xx". The second one parses correctly only if those
  // are skipped.
  EXPECT_STREQ(entries[1].value, "/bin/zsh");
  EXPECT_EQ(entries[1].value_length, 8u);
  // The bytes stay the same and just the message type changes, so the refusal shows that the
  // parser checks the type and not the payload alone.
  two->type = RemoteMsg_HelloReply;
  EXPECT_FALSE(remote_catalog_parse(two.get(), entries, &count));
}

TEST(RemoteReplies, EnrollReply) {
  u8 pin[32];
  memset(pin, 0xA5, sizeof pin);
  // n and m are the announced lengths, n_real and m_real the bytes actually written. The whole
  // reply is 8 + 32 + 4 + 10 + 4 + 5 = 63 bytes; announcing 6 for a 5-byte CA runs past the end,
  // and 5 for a 6-byte one leaves a byte over. Both must be refused.
  auto reply = [&](u64 id, u8 pin_byte, u32 n, u32 n_real, u32 m, u32 m_real) {
    WireBytes w;
    w.u64v(id);
    std::vector<u8> p(32, pin_byte);
    w.bytes(p.data(), 32);
    w.u32v(n);
    std::vector<u8> cert(n_real, 0xC1);
    w.bytes(cert.data(), cert.size());
    w.u32v(m);
    std::vector<u8> ca(m_real, 0xCA);
    w.bytes(ca.data(), ca.size());
    return w.b;
  };
  struct Case { const char *name; std::vector<u8> bytes; b32 ok; };
  const Case cases[] = {
    {"whole", reply(7, 0xA5, 10, 10, 5, 5), 1},
    {"another server", reply(8, 0xA5, 10, 10, 5, 5), 0},
    {"another pin", reply(7, 0xA6, 10, 10, 5, 5), 0},
    {"no client certificate", reply(7, 0xA5, 0, 0, 5, 5), 0},
    {"no CA certificate", reply(7, 0xA5, 10, 10, 0, 0), 0},
    {"CA shorter than announced", reply(7, 0xA5, 10, 10, 6, 5), 0},
    {"bytes after the CA", reply(7, 0xA5, 10, 10, 5, 6), 0},
    {"client length past the end", reply(7, 0xA5, 1000, 10, 5, 5), 0},
  };
  for (const Case &k : cases) {
    RemoteEnrollReply out = {};
    // The server id and the pin are the caller's expectations. A well-formed reply that carries
    // another id or pin is refused just like a damaged one.
    EXPECT_EQ(remote_enroll_reply_parse(k.bytes.data(), k.bytes.size(), 7, pin, &out), k.ok) << k.name;
    if (k.ok) {
      EXPECT_EQ(out.client_cert_length, 10u);
      // The last byte of the client certificate and the first of the CA show that the 4-byte
      // length between them belongs to neither.
      EXPECT_EQ(out.client_cert[9], 0xC1);
      EXPECT_EQ(out.ca_cert_length, 5u);
      EXPECT_EQ(out.ca_cert[0], 0xCA);
    }
  }
}

TEST(RemoteReplies, HelloAndSessions) {
  WireBytes w;
  // These fields make 8 + 8 + 4 + 4 = 24 bytes, a complete HelloReply without tokens. One byte
  // less is refused.
  w.u64v(7); w.u64v(11); w.u32v(0); w.u32v(RemoteCap_Required | RemoteCap_HistoryLane);
  RemoteHello h;
  ASSERT_TRUE(remote_hello_parse(w.b.data(), w.b.size(), &h));
  EXPECT_FALSE(h.has_tokens);
  EXPECT_FALSE(remote_hello_parse(w.b.data(), 23, &h));
  // The appended bytes count from 0 to 31, so the first token ends with 15 and the second begins
  // with 16.
  for (int i = 0; i < 32; i += 1) w.b.push_back((u8)i);
  ASSERT_TRUE(remote_hello_parse(w.b.data(), w.b.size(), &h));
  EXPECT_TRUE(h.has_tokens);
  EXPECT_EQ(h.server_id, 7u);
  EXPECT_EQ(h.epoch, 11u);
  EXPECT_EQ(h.token_a[15], 15);
  EXPECT_EQ(h.token_b[0], 16);

  // The announced n and the entries written are separate, so a list can claim 3 and hold 2. An
  // entry is 8 + 8 + 4 + 4 + 8 = 32 bytes with its state at offset 20, and ids rise by one from
  // the given id.
  auto list = [](u16 op, u32 n, u32 entries, u64 id, u32 state) {
    WireBytes l;
    l.u16v(op); l.u16v(0); l.u32v(n);
    for (u32 i = 0; i < entries; i += 1) {
      l.u64v(id + i); l.u64v(0); l.u32v(0); l.u32v(state); l.u64v(0);
    }
    return l.b;
  };
  struct Case { const char *name; std::vector<u8> bytes; b32 ok; b32 listed; u32 state; };
  const Case cases[] = {
    {"listed live", list(1, 2, 2, 40, 0), 1, 1, 0},
    {"listed ended", list(1, 1, 1, 41, 3), 1, 1, 3},
    {"not listed", list(1, 1, 1, 50, 0), 1, 0, 0},
    {"empty", list(1, 0, 0, 0, 0), 1, 0, 0},
    {"count above the entries", list(1, 3, 2, 40, 0), 0, 0, 0},
    {"op 9", list(9, 1, 1, 41, 0), 0, 0, 0},
  };
  for (const Case &k : cases) {
    // The preset 9 shows that both outputs are written even when the list is refused.
    b32 listed = 9;
    u32 state = 9;
    // The search is for session 41. In the first case the ids are 40 and 41, so the match is the
    // second entry. A sound list without 41 still returns success with listed at 0, which keeps an
    // absent session apart from an unreadable list.
    EXPECT_EQ(remote_list_sessions_find(k.bytes.data(), k.bytes.size(), 41, &listed, &state), k.ok) << k.name;
    EXPECT_EQ(listed, k.listed) << k.name;
    EXPECT_EQ(state, k.state) << k.name;
  }
}
