// Invitations: the accepted forms and the exact text of each refusal.
#include <gtest/gtest.h>
#include <string>
#include "remote/remote_invite.h"

namespace {
// 64 hexadecimal digits in mixed case, so the accepted cases also show that capitals are allowed
// in a token.
const std::string T = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
// 64 hexadecimal digits for 32 bytes. The different ends, ff and 00, let PinFromHex notice a
// reversed byte order.
const std::string P = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
// The refusals are compared by content, not by pointer, so a change of wording in the parser must
// be repeated here.
const char *HOST = "Invitation has no valid host";
const char *PORT = "Invitation has no valid port";
const char *PATH = "Invitation must target /enroll";
const char *SCHEME = "Invitation must start with velto://";
const char *TOKEN = "Invitation token is invalid";
const char *PIN = "Invitation SHA-256 pin is invalid";
const char *ID_BAD = "Server identity is invalid";
const char *ID_MISSING = "Server identity is missing";
std::string invite(const std::string &authority, const std::string &query) { return "velto://" + authority + "/enroll?" + query; }
// Every default is valid, so a case replaces just the part it tests and any refusal comes from
// that part.
std::string q(const std::string &token = T, const std::string &pin = P, const std::string &id = "7") {
  return "token=" + token + "&pin=" + pin + "&server_id=" + id;
}
}  // namespace

TEST(RemoteInvitation, TextsInOrder) {
  struct Case { const char *name; std::string text; const char *error; };
  // An error of 0 means the text is accepted. Limits are tried on both sides: a host of 255 bytes
  // passes and 256 fails, port 65535 passes and 65536 fails, and server id 18446744073709551615
  // passes while one more fails. Digits count too: 000443 is refused although its value is in
  // range. With "h:443?" both port and path are wrong, and the port is reported. A missing token
  // shares the text of an invalid one, but a missing server id has its own.
  const Case cases[] = {
    {"usual order", invite("127.0.0.1:4433", q()), 0},
    {"pin, id, token", "velto://127.0.0.1:4433/enroll?pin=" + P + "&server_id=7&token=" + T, 0},
    {"first parameter of a name counts", invite("h:1", q() + "&token=zz"), 0},
    {"scheme in capitals", "VELTO://h:1/enroll?" + q(), SCHEME},
    {"eight bytes", "velto://", SCHEME},
    {"host of 256", invite(std::string(256, 'a') + ":1", q()), HOST},
    {"host of 255", invite(std::string(255, 'a') + ":1", q()), 0},
    {"host starting with -", invite("-a:1", q()), HOST},
    {"host ending with -", invite("a-:1", q()), HOST},
    {"host with _", invite("a_b:1", q()), HOST},
    {"no port", "velto://host/enroll?" + q(), HOST},
    {"empty host", invite(":1", q()), HOST},
    {"port 0", invite("h:0", q()), PORT},
    {"port 65536", invite("h:65536", q()), PORT},
    {"port 65535", invite("h:65535", q()), 0},
    {"six-digit port", invite("h:000443", q()), PORT},
    {"? right after the port", "velto://h:443?" + q(), PORT},
    {"empty port", invite("h:", q()), PORT},
    {"another path", "velto://h:443/join?" + q(), PATH},
    {"/enroll without ?", "velto://h:443/enroll", PATH},
    {"token of 63", invite("h:1", q(T.substr(1))), TOKEN},
    {"token of 65", invite("h:1", q(T + "a")), TOKEN},
    {"token with g", invite("h:1", q("g" + T.substr(1))), TOKEN},
    {"no token", "velto://h:1/enroll?pin=" + P + "&server_id=7", TOKEN},
    {"pin with a non-hex character", invite("h:1", q(T, P.substr(0, 63) + "x")), PIN},
    {"server id 0", invite("h:1", q(T, P, "0")), ID_BAD},
    {"server id of 21 digits", invite("h:1", q(T, P, "100000000000000000000")), ID_BAD},
    {"server id above 64 bits", invite("h:1", q(T, P, "18446744073709551616")), ID_BAD},
    {"server id at 64 bits", invite("h:1", q(T, P, "18446744073709551615")), 0},
    {"server id with a letter", invite("h:1", q(T, P, "7a")), ID_BAD},
    {"no server id", "velto://h:1/enroll?token=" + T + "&pin=" + P, ID_MISSING},
  };
  for (const Case &k : cases) {
    RemoteInvitation inv;
    // Junk instead of zeros, so that parsing cannot depend on the caller having cleared the
    // struct.
    memset(&inv, 0x5A, sizeof inv);
    const char *error = 0;
    b32 ok = remote_invitation_parse(str8((const u8 *)k.text.data(), k.text.size()), &inv, &error);
    EXPECT_EQ(ok, k.error == 0) << k.name;
    if (k.error) {
      ASSERT_NE(error, nullptr) << k.name;
      EXPECT_STREQ(error, k.error) << k.name;
    }
  }
}

TEST(RemoteInvitation, FieldsAsGiven) {
  // The parameters come in another order than q() writes them, so they must be found by name. The
  // server id needs more than 32 bits, which would expose a truncated value.
  std::string text = "velto://srv.example-1.org:4433/enroll?server_id=123456789012&pin=" + P + "&token=" + T;
  RemoteInvitation inv;
  const char *error = 0;
  ASSERT_TRUE(remote_invitation_parse(str8((const u8 *)text.data(), text.size()), &inv, &error));
  EXPECT_STREQ(inv.host, "srv.example-1.org");
  EXPECT_EQ(inv.port, 4433);
  EXPECT_EQ(inv.server_id, 123456789012ull);
  // The token keeps its mixed case as given, and must end in a zero byte for this conversion to
  // stop.
  EXPECT_EQ(std::string(inv.token), T);
  EXPECT_EQ(std::string(inv.pin), P);
}

TEST(RemoteInvitation, PinFromHex) {
  u8 pin[32];
  ASSERT_TRUE(remote_pin_from_hex(P.c_str(), pin));
  EXPECT_EQ(pin[0], 0xFF);
  EXPECT_EQ(pin[31], 0x00);
  // Capitals replace the first six digits, so the first three bytes become AB CD EF.
  std::string upper = "ABCDEF" + P.substr(6);
  ASSERT_TRUE(remote_pin_from_hex(upper.c_str(), pin));
  EXPECT_EQ(pin[0], 0xAB);
  std::string longer = P + "0";
  // Exactly 64 digits are required: 65 are refused here and 63 on the next line.
  EXPECT_FALSE(remote_pin_from_hex(longer.c_str(), pin));
  EXPECT_FALSE(remote_pin_from_hex(P.substr(0, 63).c_str(), pin));
  // Two digits for each of the 32 bytes, plus the terminating zero.
  char hex[65];
  remote_hex_from_bytes(pin, 32, hex);
  // The bytes are still those of the capitals' pin, so the two refused calls left the output
  // untouched; a partial write would have put ff first. Digits are written in lower case whatever
  // case was read.
  EXPECT_EQ(std::string(hex), "abcdef" + P.substr(6));
}
