// vt_replies_test.cpp: replies through WRITE_PTY: device attributes, status and cursor reports,
// DECRQSS, XTVERSION, colour queries (with the query's terminator), window size, XTGETTCAP.
#include "vt_test_util.h"

// Pairs a query with the exact bytes the terminal must write back, where an empty reply means that
// it must stay silent. The table runs on terminals with the standard test callbacks, which collect
// the replies in t.cb; the later tests change the setup, one by installing its own write callback
// and one by giving the cells a pixel size.
struct ReplyCase {
  const char *name;
  std::string input;
  std::string reply;
};

static const ReplyCase kReplies[] = {
    {"DA1 from the host's attributes", "\x1b[c", "\x1b[?62;1;6;22c"},
    {"DA1 with 0", "\x1b[0c", "\x1b[?62;1;6;22c"},
    {"DA2", "\x1b[>c", "\x1b[>1;1;0c"},
    {"DA3", "\x1b[=c", "\x1bP!|00000000\x1b\\"},
    {"DSR status", "\x1b[5n", "\x1b[0n"},
    {"CPR", "\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
    {"CPR with origin mode", "\x1b[2;5r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
    {"DECXCPR", "ab\x1b[?6n", "\x1b[?1;3;1R"},
    {"colour scheme", "\x1b[?996n", "\x1b[?997;1n"},
    {"DECRQSS SGR", "\x1b[1;31m\x1bP$qm\x1b\\", "\x1bP1$r0;1;31m\x1b\\"},
    {"DECRQSS margins", "\x1b[2;4r\x1bP$qr\x1b\\", "\x1bP1$r2;4r\x1b\\"},
    {"DECRQSS cursor style", "\x1b[5 q\x1bP$q q\x1b\\", "\x1bP1$r5 q\x1b\\"},
    {"DECRQSS unknown", "\x1bP$qz\x1b\\", "\x1bP0$r\x1b\\"},
    {"XTVERSION", "\x1b[>q", "\x1bP>|velto-vt(0.1.0)\x1b\\"},
    {"OSC 10 query BEL", "\x1b]10;?\x07", "\x1b]10;rgb:cccc/cccc/cccc\x07"},
    {"OSC 11 query ST", "\x1b]11;?\x1b\\", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
    {"OSC 11 after set", "\x1b]11;#102030\x07\x1b]11;?\x07", "\x1b]11;rgb:1010/2020/3030\x07"},
    {"OSC 4 query", "\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"OSC 4 set then query", "\x1b]4;5;rgb:f/8/0\x07\x1b]4;5;?\x1b\\", "\x1b]4;5;rgb:ffff/8888/0000\x1b\\"},
    {"XTWINOPS 18", "\x1b[18t", "\x1b[8;4;12t"},
    {"XTWINOPS 14 without pixel size", "\x1b[14t", ""},
    {"XTGETTCAP TN", "\x1bP+q544E\x1b\\", "\x1bP1+r544E=787465726D2D323536636F6C6F72\x1b\\"},
    {"XTGETTCAP Co", "\x1bP+q436F\x1b\\", "\x1bP1+r436F=323536\x1b\\"},
    {"XTGETTCAP unknown", "\x1bP+q6B626F6C64\x1b\\", "\x1bP0+r6B626F6C64\x1b\\"},
    {"title report is not answered", "\x1b]2;x\x07\x1b[21t", ""},
    {"clipboard read is not answered", "\x1b]52;c;?\x07", ""},
    {"kitty keyboard query is not answered", "\x1b[?u", ""},
    {"ENQ is not answered", "\x05", ""},
};

TEST(VtReplies, Cases) {
  for (const ReplyCase &c : kReplies) {
    // Some replies depend on this size: the XTWINOPS 18 entry expects 8;4;12, rows before columns.
    VtTerm t(12, 4);
    t.feed(c.input);
    EXPECT_EQ(esc(t.cb.replies), esc(c.reply)) << c.name;
    // Replies accumulate, so the byte-by-byte run needs its own terminal. It shows that a query
    // split across writes is answered once, and not before it is complete.
    VtTerm b(12, 4);
    b.feed_bytewise(c.input);
    EXPECT_EQ(esc(b.cb.replies), esc(c.reply)) << c.name << " (byte by byte)";
  }
}

TEST(VtReplies, DefaultDeviceAttributesWithoutCallback) {
  VtTerm t(10, 3, false);
  std::string got;
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_USERDATA, &got);
  // The unary plus turns the lambda into a plain function pointer, which can then be cast to the
  // option's pointer type. That works only while the lambda captures nothing, so the string is
  // reached through the userdata set above.
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_WRITE_PTY,
                       (const void *)+[](GhosttyTerminal, void *ud, const uint8_t *d, size_t n) {
                         // Appending keeps the whole reply even if it arrives in several calls.
                         static_cast<std::string *>(ud)->append((const char *)d, n);
                       });
  t.feed("\x1b[c");
  // This differs from the 62;1;6;22 in the table, which comes from the host's callback; here the
  // terminal's own default answers.
  EXPECT_EQ(esc(got), esc("\x1b[?65;1;6;22;28c"));
}

TEST(VtReplies, PixelSizeReports) {
  VtTerm t(10, 4);
  // Cells of 8 by 16 pixels make the text area 10 * 8 = 80 wide and 4 * 16 = 64 high. Without a
  // pixel size, the first query gets no answer, as the table shows.
  ASSERT_EQ(ghostty_terminal_resize(t.t, 10, 4, 8, 16), GHOSTTY_SUCCESS);
  t.feed("\x1b[14t\x1b[16t");
  // Both reports give height before width, and they arrive in the order of the queries.
  EXPECT_EQ(esc(t.cb.replies), esc("\x1b[4;64;80t\x1b[6;16;8t"));
}
