// The portable half of remote panes: request payloads, the input queue packed
// into WriteInput requests, the double-buffered screen mirror, history pages,
// and the attach exchanges against a scripted server.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "remote/remote_pane.h"
#include "tests/remote/remote_wire_builder.h"

namespace {

// These helpers copy through memcpy because payload fields sit at odd offsets such as out + 2 or
// out + 10, where a cast pointer could be misaligned. The bytes are taken in host order, so the
// expectations hold on a little-endian machine if the wire is little-endian.
u64 read_u64(const u8 *p) {
  u64 v = 0;
  memcpy(&v, p, 8);
  return v;
}
u32 read_u32(const u8 *p) {
  u32 v = 0;
  memcpy(&v, p, 4);
  return v;
}
u16 read_u16(const u8 *p) {
  u16 v = 0;
  memcpy(&v, p, 2);
  return v;
}

}  // namespace

TEST(RemotePanePayloads, LayoutsAndLimits) {
  u8 out[128];
  std::string name70(70, 'x'), name71(71, 'x');
  // The length is op 2 + cols 4 + rows 4 + name length 2 + 70 name bytes = 82.
  ASSERT_EQ(remote_spawn_payload(out, sizeof out, 120, 40, name70.c_str(), 70), 82u);
  EXPECT_EQ(read_u16(out), RemoteOp_SpawnShell);
  EXPECT_EQ(read_u32(out + 2), 120u);
  EXPECT_EQ(read_u32(out + 6), 40u);
  EXPECT_EQ(read_u16(out + 10), 70u);
  EXPECT_EQ(out[12], 'x');
  // A 71-byte name would need 83 bytes and the buffer has 128, so the 0 comes from the limit on
  // the name, not from lack of room.
  EXPECT_EQ(remote_spawn_payload(out, sizeof out, 120, 40, name71.c_str(), 71), 0u);
  // Here the name is allowed but 82 bytes do not fit in 20. The builder reports that as length 0
  // too, so a caller has one value to test.
  EXPECT_EQ(remote_spawn_payload(out, 20, 120, 40, name70.c_str(), 70), 0u);

  // An op followed by a session id takes 2 + 8 = 10 bytes. All eight bytes of the id differ, so a
  // truncated or swapped half would show.
  ASSERT_EQ(remote_session_op_payload(out, sizeof out, RemoteOp_Lease, 0x1122334455667788ull), 10u);
  EXPECT_EQ(read_u16(out), RemoteOp_Lease);
  EXPECT_EQ(read_u64(out + 2), 0x1122334455667788ull);

  // The size is op 2 + session 8 + cols 4 + rows 4 = 18.
  ASSERT_EQ(remote_resize_payload(out, sizeof out, 9, 100, 30), 18u);
  EXPECT_EQ(read_u16(out), RemoteOp_Resize);
  EXPECT_EQ(read_u64(out + 2), 9u);
  EXPECT_EQ(read_u32(out + 10), 100u);
  EXPECT_EQ(read_u32(out + 14), 30u);

  u8 a[16], b[16];
  memset(a, 0xA1, 16);
  memset(b, 0xB2, 16);
  // A lane bind has no op in front: the lane takes bytes 0 to 3, the first token 4 to 19, the
  // second 20 to 35. Checking both ends of each token catches a shift by one byte.
  ASSERT_EQ(remote_lane_bind_payload(out, sizeof out, 3, a, b), 36u);
  EXPECT_EQ(read_u32(out), 3u);
  EXPECT_EQ(out[4], 0xA1);
  EXPECT_EQ(out[19], 0xA1);
  EXPECT_EQ(out[20], 0xB2);
  EXPECT_EQ(out[35], 0xB2);

  // Two 64-bit values with no op in front, hence 16 bytes.
  ASSERT_EQ(remote_subscribe_payload(out, sizeof out, 5, 6), 16u);
  EXPECT_EQ(read_u64(out), 5u);
  EXPECT_EQ(read_u64(out + 8), 6u);
}

////////////////////////////////
// Input

namespace {

// The sizes of the WriteInput requests that writes of these sizes become, each
// write split as the write hook splits it.
std::vector<u32> input_requests(const std::vector<u32> &writes) {
  RemoteInputQueue q = {};
  u8 value = 0;
  for (u32 n : writes) {
    std::vector<u8> bytes(n);
    // The u8 counter wraps after 255 and runs on across writes. The expect counter below wraps the
    // same way, so one lost, repeated or reordered byte breaks the comparison.
    for (u8 &b : bytes) b = value++;
    // The chunk maker is handed all the remaining bytes, while the loop advances by
    // RWIRE_INPUT_MAX, so this relies on the maker capping its copy at that size. For 10000 bytes
    // it is offered 10000, 5904 and 1808, giving chunks of 4096, 4096 and 1808.
    for (u32 at = 0; at < n; at += RWIRE_INPUT_MAX) {
      remote_input_queue_push(&q, remote_input_chunk_make(bytes.data() + at, n - at));
    }
  }
  // Taking moves the whole chain out and leaves the source empty, so packing below works on a
  // queue that new pushes to q do not touch.
  RemoteInputQueue taken = remote_input_queue_take(&q);
  EXPECT_EQ(q.head, nullptr);
  std::vector<u32> sizes;
  // The 14 bytes before the data are op 2, session id 8 and data length 4.
  std::vector<u8> out(14 + RWIRE_INPUT_MAX);
  u8 expect = 0;
  // Each call packs one request and removes its chunks from the queue; a return of 0 means that
  // nothing is left and ends the loop.
  while (u32 n = remote_input_pack(&taken, 42, out.data(), out.size())) {
    EXPECT_EQ(read_u16(out.data()), RemoteOp_WriteInput);
    EXPECT_EQ(read_u64(out.data() + 2), 42u);
    u32 length = read_u32(out.data() + 10);
    EXPECT_EQ(n, 14 + length);
    // The bytes go out in the order they were written.
    for (u32 i = 0; i < length; i += 1) EXPECT_EQ(out[14 + i], expect++);
    sizes.push_back(length);
  }
  // The tail must be cleared along with the head, or a later push would link its chunk behind one
  // that has already left the queue.
  EXPECT_EQ(taken.head, nullptr);
  EXPECT_EQ(taken.tail, nullptr);
  return sizes;
}

}  // namespace

// Chunks are merged while the sum stays within one request, and a chunk is not split to fill the
// rest. So 4000 + 96 = 4096 goes out as one request and the following 1 alone, while 3000 + 3000 =
// 6000 exceeds 4096 and stays two requests.
TEST(RemotePaneInput, WritesBecomeWholeChunkRequests) {
  struct Case {
    const char *name;
    std::vector<u32> writes;
    std::vector<u32> requests;
  } cases[] = {
      {"a 10000-byte paste", {10000}, {4096, 4096, 1808}},
      {"two keystrokes queued together", {1, 3}, {4}},
      {"a chunk that would overflow starts the next request", {3000, 3000}, {3000, 3000}},
      {"small writes fill a request exactly", {4000, 96, 1}, {4096, 1}},
      {"exactly one full chunk", {4096}, {4096}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_requests(c.writes), c.requests);
  }
}

TEST(RemotePaneInput, FreeDropsWhatWasNotSent) {
  RemoteInputQueue q = {};
  u8 bytes[10] = {};
  remote_input_queue_push(&q, remote_input_chunk_make(bytes, 10));
  // A second chunk makes the free walk a chain instead of dropping a single node.
  remote_input_queue_push(&q, remote_input_chunk_make(bytes, 10));
  remote_input_queue_free(&q);
  EXPECT_EQ(q.head, nullptr);
  u8 out[14 + RWIRE_INPUT_MAX];
  // A freed queue must still be usable as an empty one: packing it yields 0 and does not reach the
  // dropped chunks.
  EXPECT_EQ(remote_input_pack(&q, 1, out, sizeof out), 0u);
}

////////////////////////////////
// Screen mirror

namespace {

// Owns the two 64-cell buffers that the mirror pair swaps between. The reset hands their addresses
// to m, so an instance has to stay where it was built: a copy would bring its own vectors but keep
// the old cell pointers.
struct Mirrors {
  std::vector<RemoteCell> a = std::vector<RemoteCell>(64), b = std::vector<RemoteCell>(64);
  RemoteMirrors m;
  Mirrors() { remote_mirrors_reset(&m, a.data(), b.data(), 64); }
  u32 full(u64 sequence, u32 fill, u64 generation = 1) {
    WireScreen s;
    s.generation = generation;
    s.sequence = sequence;
    std::vector<u8> p = wire_full_frame(s, fill);
    return remote_mirrors_apply(&m, p.data(), p.size());
  }
  // The patch goes to row 1 of a screen with the default WireScreen fields, so it matches full
  // frames of generation 1. The default screen is 4 columns by 2 rows, which puts column 3 at cell
  // 7.
  u32 delta(u64 base, u64 sequence, u32 col, u32 cp) {
    std::vector<u8> p = wire_delta_frame(WireScreen{}, base, sequence, 1, col, {wire_cell(cp)});
    return remote_mirrors_apply(&m, p.data(), p.size());
  }
  // Reads the front screen alone, the one the pane shows. Before the first take its size is zero
  // and the text is empty.
  std::string front_text() {
    std::string t;
    for (u32 i = 0; i < m.front.cols * m.front.rows; i += 1) t += (char)m.front.cells[i].codepoint;
    return t;
  }
};

}  // namespace

TEST(RemotePaneMirror, OnlyTheNewestUntakenScreenIsShown) {
  Mirrors t;
  EXPECT_FALSE(remote_mirrors_take(&t.m));
  // Two updates before the pane takes one: the second goes on top of the first.
  EXPECT_EQ(t.full(1, 'a'), RWIRE_APPLY_APPLIED);
  // The base is sequence 1, which the pane has not taken yet, so the delta has to be matched
  // against the newest received screen, not the shown one.
  EXPECT_EQ(t.delta(1, 2, 3, 'Z'), RWIRE_APPLY_APPLIED);
  EXPECT_EQ(t.front_text(), "");
  ASSERT_TRUE(remote_mirrors_take(&t.m));
  // Cell 1 * 4 + 3 = 7 carries the Z over the fill of the first frame, so a single take delivers
  // both updates.
  EXPECT_EQ(t.front_text(), "aaaaaaaZ");
  EXPECT_EQ(t.m.front.sequence, 2u);
  EXPECT_FALSE(remote_mirrors_take(&t.m));

  // After a take, a delta applies onto a copy of the shown screen.
  EXPECT_EQ(t.delta(2, 3, 0, 'Q'), RWIRE_APPLY_APPLIED);
  EXPECT_EQ(t.front_text(), "aaaaaaaZ");
  ASSERT_TRUE(remote_mirrors_take(&t.m));
  // Q lands at row 1, column 0, which is cell 4. The Z from the earlier delta survives because the
  // back buffer was brought up to date before it was patched.
  EXPECT_EQ(t.front_text(), "aaaaQaaZ");
}

TEST(RemotePaneMirror, RefusedUpdatesLeaveTheShownScreen) {
  Mirrors t;
  ASSERT_EQ(t.full(5, 'a'), RWIRE_APPLY_APPLIED);
  ASSERT_TRUE(remote_mirrors_take(&t.m));
  // Applied in this order; none of them may change what the pane will take.
  struct Step {
    const char *name;
    // The lambdas capture nothing, so they convert to plain function pointers and receive the
    // shared mirrors as an argument.
    u32 (*apply)(Mirrors &);
    u32 result;
  } steps[] = {
      {"the same frame again is a duplicate", [](Mirrors &m) { return m.full(5, 'a'); }, RWIRE_APPLY_DUPLICATE},
      {"an older sequence is stale", [](Mirrors &m) { return m.full(4, 'b'); }, RWIRE_APPLY_STALE},
      {"a delta on an older base is stale", [](Mirrors &m) { return m.delta(4, 6, 0, 'c'); }, RWIRE_APPLY_STALE},
      {"a delta on a newer base is out of sync", [](Mirrors &m) { return m.delta(6, 7, 0, 'c'); }, RWIRE_APPLY_OUT_OF_SYNC},
      {"a changed duplicate is malformed", [](Mirrors &m) { return m.full(5, 'x'); }, RWIRE_APPLY_MALFORMED},
  };
  // The shown screen stays at generation 1, sequence 5 throughout. A delta with base 4 is behind
  // it and can be ignored, one with base 6 means that an update was missed, and a full frame that
  // repeats sequence 5 with other cells contradicts what was already accepted.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.apply(t), s.result);
    // With newer at 0 the next take has nothing to hand over, so a rejected frame cannot reach the
    // pane later.
    EXPECT_EQ(t.m.newer, 0);
    EXPECT_EQ(t.front_text(), "aaaaaaaa");
  }
  // A newer generation replaces the screen; the old one is stale from then on.
  EXPECT_EQ(t.full(1, 'g', 2), RWIRE_APPLY_APPLIED);
  // Sequence 50 is far above 1, yet the frame is stale: generations are compared before sequences.
  // For the same reason sequence 1 was accepted just above, although the shown screen was at 5.
  EXPECT_EQ(t.full(50, 'h', 1), RWIRE_APPLY_STALE);
  ASSERT_TRUE(remote_mirrors_take(&t.m));
  EXPECT_EQ(t.front_text(), "gggggggg");
  // The mirror keeps the frame's generation in its epoch field.
  EXPECT_EQ(t.m.front.epoch, 2u);
}

////////////////////////////////
// History

namespace {

// The ids 7, 9 and 11 are also the default arguments of history_reply, so a reply belongs to this
// owner unless a test overrides one of them.
const RemoteHistoryOwner OWNER = {7, 9, 11, RemoteCap_HistoryLane};
const RemoteHistoryOwner OWNER_256 = {7, 9, 11, RemoteCap_HistoryLane | RemoteCap_HistoryPages256};

std::vector<u8> history_reply(u64 generation, u32 total, u32 start, u32 rows, u32 cols, u64 snapshot = 0,
                              u64 server = 7, u64 session = 9, u64 epoch = 11) {
  // The header is four 64-bit values and four 32-bit ones, 48 bytes in all, followed by rows *
  // cols cells. The letters repeat after 26 cells, so a cell's position can be told from its
  // codepoint.
  WireBytes w;
  w.u64v(server);
  w.u64v(session);
  w.u64v(epoch);
  w.u64v(generation);
  w.u32v(total);
  w.u32v(start);
  w.u32v(rows);
  w.u32v(cols);
  for (u32 i = 0; i < rows * cols; i += 1) w.cell(wire_cell('a' + i % 26));
  // The trailer of two 64-bit values follows the cells and is written just for a nonzero snapshot,
  // which lets a test build a reply with or without it.
  if (snapshot) {
    w.u64v(snapshot);
    w.u64v(77);
  }
  return w.b;
}

}  // namespace

TEST(RemotePaneHistory, RequestRules) {
  struct Case {
    const char *name;
    u64 front_generation, generation;
    u32 count, capabilities;
    b32 accepted;
    u32 recorded_count;
  } cases[] = {
      {"the shown generation", 4, 4, 30, 0, 1, 30},
      {"0 asks for the shown one", 4, 0, 30, 0, 1, 30},
      {"another generation", 4, 3, 30, 0, 0, 0},
      {"nothing shown yet", 0, 0, 30, 0, 0, 0},
      {"64-row pages", 4, 0, 300, 0, 1, 64},
      {"256-row pages", 4, 0, 300, RemoteCap_HistoryPages256, 1, 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RemoteHistoryState h = {};
    // Set beforehand to show that an accepted request clears the failure of an earlier one.
    h.failed = 1;
    // The generation asked for must be the shown one, with 0 standing for it; a front generation
    // of 0 means that there is no screen to ask about. A count over the page limit is cut, not
    // refused: 300 becomes 64, or 256 with the larger pages.
    EXPECT_EQ(remote_history_request(&h, c.front_generation, 12, c.generation, 100, c.count, c.capabilities), c.accepted);
    EXPECT_EQ(h.pending, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(h.row_count, c.recorded_count);
      EXPECT_EQ(h.context, 12u);
      EXPECT_EQ(h.failed, 0u);
    }
  }
}

// The state is a single slot that goes from pending to in flight to ready and back to free. A new
// request is refused at every stage before the page has been read, so a reply cannot be matched to
// the wrong request.
TEST(RemotePaneHistory, OneRequestAndOnePageAtATime) {
  RemoteHistoryState h = {};
  ASSERT_TRUE(remote_history_request(&h, 4, 12, 0, 10, 5, 0));
  EXPECT_FALSE(remote_history_request(&h, 4, 12, 0, 10, 5, 0));  // pending
  u8 out[64];
  // The payload is four 64-bit values, the three owner ids and the generation, plus start and
  // count of 4 bytes each: 32 + 8 = 40.
  ASSERT_EQ(remote_history_begin(&h, &OWNER, out), 40u);
  EXPECT_EQ(h.pending, 0u);
  EXPECT_EQ(h.in_flight, 1u);
  EXPECT_FALSE(remote_history_request(&h, 4, 12, 0, 10, 5, 0));  // in flight
  std::vector<u8> reply = history_reply(4, 100, 10, 5, 3);
  ASSERT_TRUE(remote_history_finish(&h, &OWNER, reply.data(), reply.size()));
  EXPECT_FALSE(remote_history_request(&h, 4, 12, 0, 10, 5, 0));  // a page waits
  // Too small a buffer keeps the page.
  std::vector<RemoteCell> cells(15);
  RemoteHistoryPage page;
  // The page has 5 * 3 = 15 cells, so room for 14 is one short. The refusal must not consume the
  // page, since the next call reads it with a larger buffer.
  EXPECT_FALSE(remote_history_read(&h, &page, cells.data(), 14));
  ASSERT_TRUE(remote_history_read(&h, &page, cells.data(), cells.size()));
  EXPECT_EQ(page.remote_server_id, 7u);
  EXPECT_EQ(page.remote_session_id, 9u);
  EXPECT_EQ(page.remote_instance_id, 11u);
  EXPECT_EQ(page.epoch, 4u);
  EXPECT_EQ(page.history_total, 100u);
  EXPECT_EQ(page.start_row, 10u);
  EXPECT_EQ(page.row_count, 5u);
  EXPECT_EQ(page.cols, 3u);
  EXPECT_EQ(page.cells, cells.data());
  // The last cell, index 14, shows that the whole page was copied and not just its first rows.
  EXPECT_EQ(cells[14].codepoint, (u32)('a' + 14));
  EXPECT_EQ(page.generation, 1u);   // numbered by the client
  EXPECT_EQ(page.sequence_generation, 12u);
  // A successful read empties the slot, so the same page is not delivered twice and the request
  // after it is accepted.
  EXPECT_FALSE(remote_history_read(&h, &page, cells.data(), cells.size()));
  EXPECT_TRUE(remote_history_request(&h, 4, 12, 0, 0, 5, 0));
  remote_history_release(&h);
}

TEST(RemotePaneHistory, RequestPayloads) {
  struct Case {
    const char *name;
    const RemoteHistoryOwner *owner;
    u32 start, count;
    u32 length, sent_start, mode;
  } cases[] = {
      {"64-row pages carry no mode", &OWNER, 30, 10, 40, 30, 0},
      {"a refresh with no rows asks from 0", &OWNER, REMOTE_HISTORY_NEWEST, 0, 40, 0, 0},
      {"256-row pages carry mode 1", &OWNER_256, REMOTE_HISTORY_NEWEST, 0, 44, REMOTE_HISTORY_NEWEST, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RemoteHistoryState h = {};
    // Generation 0 is passed here and 4 is expected in the payload, so the shown generation is
    // resolved when the request is recorded.
    ASSERT_TRUE(remote_history_request(&h, 4, 12, 0, c.start, c.count, c.owner->capabilities));
    u8 out[64];
    ASSERT_EQ(remote_history_begin(&h, c.owner, out), c.length);
    EXPECT_EQ(read_u64(out), 7u);
    EXPECT_EQ(read_u64(out + 8), 9u);
    EXPECT_EQ(read_u64(out + 16), 11u);
    EXPECT_EQ(read_u64(out + 24), 4u);
    // Without 256-row pages the newest marker is replaced by row 0 in a refresh that asks for no
    // rows. With them the marker is sent as it is, and a 4-byte mode makes the payload 44 bytes
    // long.
    EXPECT_EQ(read_u32(out + 32), c.sent_start);
    EXPECT_EQ(read_u32(out + 36), c.count);
    if (c.length == 44) {
      EXPECT_EQ(read_u32(out + 40), c.mode);
    }
  }
}

TEST(RemotePaneHistory, PagesOfAnotherScreenAreRefused) {
  struct Case {
    const char *name;
    const RemoteHistoryOwner *owner;
    std::vector<u8> reply;
    b32 accepted;
  } cases[] = {
      {"this session", &OWNER, history_reply(4, 20, 0, 2, 3), 1},
      {"another server", &OWNER, history_reply(4, 20, 0, 2, 3, 0, 8), 0},
      {"another session", &OWNER, history_reply(4, 20, 0, 2, 3, 0, 7, 10), 0},
      {"another epoch", &OWNER, history_reply(4, 20, 0, 2, 3, 0, 7, 9, 12), 0},
      {"another generation", &OWNER, history_reply(5, 20, 0, 2, 3), 0},
      {"more rows than asked for", &OWNER, history_reply(4, 20, 0, 5, 512), 0},
      {"256-row pages need a snapshot id", &OWNER_256, history_reply(4, 20, 0, 2, 3), 0},
      {"256-row pages with a snapshot id", &OWNER_256, history_reply(4, 20, 0, 2, 3, 5), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RemoteHistoryState h = {};
    // Two rows of generation 4 are asked for, so a reply of five rows or of generation 5 does not
    // answer this request even when its ids match.
    ASSERT_TRUE(remote_history_request(&h, 4, 12, 0, 0, 2, c.owner->capabilities));
    u8 out[64];
    ASSERT_NE(remote_history_begin(&h, c.owner, out), 0u);
    EXPECT_EQ(remote_history_finish(&h, c.owner, c.reply.data(), c.reply.size()), c.accepted);
    EXPECT_EQ(h.ready, c.accepted);
    // A refused reply also ends the flight. If it did not, the single slot would stay taken and no
    // further history could be requested.
    EXPECT_EQ(h.in_flight, 0u);
    remote_history_release(&h);
  }
}

TEST(RemotePaneHistory, ClientNumbersPagesWithoutSnapshotIds) {
  // (front sequence when asked, rows asked) -> the page's number.
  struct Step {
    u64 sequence;
    u32 rows;
    u64 number;
  } steps[] = {{12, 2, 1}, {12, 2, 1}, {13, 2, 2}, {13, 0, 3}, {13, 2, 3}};
  // One state serves all the steps because the numbering lives in it. The number stays at 1 while
  // the sequence stays at 12, rises to 2 with sequence 13 and to 3 on the refresh with no rows,
  // and the following read of rows keeps that 3.
  RemoteHistoryState h = {};
  for (const Step &s : steps) {
    ASSERT_TRUE(remote_history_request(&h, 4, s.sequence, 0, 0, s.rows, 0));
    u8 out[64];
    ASSERT_NE(remote_history_begin(&h, &OWNER, out), 0u);
    std::vector<u8> reply = history_reply(4, 20, 0, s.rows, 3);
    ASSERT_TRUE(remote_history_finish(&h, &OWNER, reply.data(), reply.size()));
    // Two rows of three columns need 6 cells; the refresh step returns a page with none.
    std::vector<RemoteCell> cells(6);
    RemoteHistoryPage page;
    ASSERT_TRUE(remote_history_read(&h, &page, cells.data(), cells.size()));
    EXPECT_EQ(page.generation, s.number) << "sequence " << s.sequence << " rows " << s.rows;
    EXPECT_EQ(page.sequence_generation, s.sequence);
  }
  remote_history_release(&h);
}

////////////////////////////////
// Attach

namespace {

struct Sent {
  u16 type;
  u16 op;
  u64 id;
};

// A scripted server: answers each request by its op.
struct Script {
  // The defaults describe a server that accepts everything, so a case sets just the fields that
  // make it differ. Epoch 50 and spawned session 300 are the values that the expectations below
  // refer to.
  u64 server_id = 7, epoch = 50, spawn_id = 300;
  u32 capabilities = RemoteCap_Required | RemoteCap_HistoryLane;
  // A HelloReply is 24 bytes of fixed fields plus two 16-byte tokens, so 56 is the full length and
  // 55 cuts off the end of the second token.
  u32 hello_length = 56;
  u16 hello_type = RemoteMsg_HelloReply;
  u16 check_status = 0;
  b32 check_fails = 0;
  std::vector<std::pair<u64, u32>> listed;  // session id, state word
  b32 list_malformed = 0;
  u16 spawn_status = 0;
  // A spawn reply is op 2 + status 2 + session id 8 = 12 bytes; with 11 the id is incomplete.
  u32 spawn_length = 12;
  u32 lease_refusals = 0;
  b32 lease_short = 0;
  std::vector<Sent> sent;
  u32 slept_ms = 0;
  u64 bound_session = 0, bound_epoch = 0;
};

// Writes the 4-byte head shared by control replies. Callers that add a body must set the length
// again afterwards, as the list and spawn branches do.
void put_control(RemoteReply *r, u16 op, u16 status) {
  r->type = RemoteMsg_ControlReply;
  memcpy(r->payload, &op, 2);
  memcpy(r->payload + 2, &status, 2);
  r->length = 4;
}

// Plays the transport as well as the server: returning 0 stands for an exchange that got no reply,
// while a refusal by the server is a return of 1 with a nonzero status.
b32 script_request(void *user, u16 type, u16 lane, u64 id, const void *payload, u32 n, RemoteReply *r) {
  Script *s = (Script *)user;
  EXPECT_EQ(lane, RemoteLane_Control);
  u16 op = 0;
  if (type == RemoteMsg_ControlRequest && n >= 2) memcpy(&op, payload, 2);
  // Recorded before any branch can fail, so a request that gets no reply still appears in the
  // expected text.
  s->sent.push_back({type, op, id});
  // The reply buffer is reused between requests, so its start is cleared to keep bytes of the
  // previous answer out of this one. The longest Hello answer, 56 bytes, lies within the cleared
  // part.
  memset(r->payload, 0, 64);
  r->request_id = id;
  if (type == RemoteMsg_Hello) {
    r->type = s->hello_type;
    memcpy(r->payload, &s->server_id, 8);
    memcpy(r->payload + 8, &s->epoch, 8);
    memcpy(r->payload + 20, &s->capabilities, 4);
    memset(r->payload + 24, 0xA1, 16);
    memset(r->payload + 40, 0xB2, 16);
    r->length = s->hello_length;
    return 1;
  }
  switch (op) {
    case RemoteOp_CheckSession:
      if (s->check_fails) return 0;
      put_control(r, op, s->check_status);
      return 1;
    case RemoteOp_ListSessions: {
      put_control(r, op, 0);
      u32 count = (u32)s->listed.size();
      memcpy(r->payload + 4, &count, 4);
      for (u32 i = 0; i < count; i += 1) {
        // Entries are 32 bytes each and start after the 8-byte head of op, status and count. The
        // session id is at offset 0 of an entry and the state word at 20.
        u8 *e = r->payload + 8 + 32 * i;
        memset(e, 0, 32);
        memcpy(e, &s->listed[i].first, 8);
        memcpy(e + 20, &s->listed[i].second, 4);
      }
      // One byte too many makes the length disagree with the count, which has to spoil the whole
      // list.
      r->length = 8 + 32 * count + (s->list_malformed ? 1 : 0);
      return 1;
    }
    case RemoteOp_SpawnShell:
      put_control(r, op, s->spawn_status);
      memcpy(r->payload + 4, &s->spawn_id, 8);
      r->length = s->spawn_length;
      return 1;
    case RemoteOp_Lease:
      if (s->lease_short) {
        r->type = RemoteMsg_ControlReply;
        // Two bytes end before the status, so the reply is neither a grant nor a refusal. It must
        // end the attach at once instead of causing another try.
        r->length = 2;
        return 1;
      }
      // Counts down, so a value of 3 refuses three tries and grants the fourth.
      if (s->lease_refusals) {
        s->lease_refusals -= 1;
        put_control(r, op, 1);
      } else {
        put_control(r, op, 0);
      }
      return 1;
  }
  return 0;
}

void script_sleep(void *user, u32 ms) { ((Script *)user)->slept_ms += ms; }
void script_bound(void *user, u64 session, u64 epoch) {
  ((Script *)user)->bound_session = session;
  ((Script *)user)->bound_epoch = epoch;
}

// Puts kind and request id together, for example "Hello:1 Spawn:2 Lease:3", so one comparison
// covers the order of the requests, their number and the numbering without gaps.
std::string sent_text(const std::vector<Sent> &sent) {
  std::string t;
  for (const Sent &s : sent) {
    if (!t.empty()) t += " ";
    if (s.type == RemoteMsg_Hello) t += "Hello";
    else if (s.op == RemoteOp_CheckSession) t += "Check";
    else if (s.op == RemoteOp_ListSessions) t += "List";
    else if (s.op == RemoteOp_SpawnShell) t += "Spawn";
    else if (s.op == RemoteOp_Lease) t += "Lease";
    else t += "?";
    t += ":" + std::to_string(s.id);
  }
  return t;
}

}  // namespace

TEST(RemotePaneAttach, ExchangesAndTheirTexts) {
  struct Case {
    const char *name;
    // The server runs epoch 50. A remembered 50 or an unknown 0 leads to a check of the old
    // session, while 49 means that the session belonged to an earlier epoch, so a new one is
    // spawned without asking.
    u64 session_id, epoch;     // remembered by the pane
    void (*setup)(Script &);
    const char *sent;
    const char *error;         // 0: attached
    u64 session_after;
    // The first id still free after the attach, one above the last one sent. It is compared for
    // attached cases alone, which is why failing ones hold 0.
    u64 next_id;
  } cases[] = {
      {"a new pane spawns", 0, 0, [](Script &) {}, "Hello:1 Spawn:2 Lease:3", 0, 300, 4},
      {"a remembered session is checked", 88, 50, [](Script &) {}, "Hello:1 Check:2 Lease:3", 0, 88, 4},
      {"a remembered session with no known epoch is checked", 88, 0, [](Script &) {}, "Hello:1 Check:2 Lease:3", 0, 88, 4},
      {"a new epoch spawns again", 88, 49, [](Script &) {}, "Hello:1 Spawn:2 Lease:3", 0, 300, 4},
      {"a refused check and an unlisted session spawn", 88, 50, [](Script &s) { s.check_status = 2; },
       "Hello:1 Check:2 List:3 Spawn:4 Lease:5", 0, 300, 6},
      {"a listed ended session spawns", 88, 50,
       [](Script &s) { s.check_status = 2; s.listed = {{5, 0}, {88, 3}}; }, "Hello:1 Check:2 List:3 Spawn:4 Lease:5", 0, 300, 6},
      {"a listed live session is kept for a retry", 88, 50,
       [](Script &s) { s.check_status = 2; s.listed = {{88, 0}}; }, "Hello:1 Check:2 List:3",
       "Remote session still exists; retrying attach", 88, 0},
      {"a malformed list", 88, 50, [](Script &s) { s.check_status = 2; s.list_malformed = 1; }, "Hello:1 Check:2 List:3",
       "Remote terminal connection failed", 88, 0},
      {"a failed check", 88, 50, [](Script &s) { s.check_fails = 1; }, "Hello:1 Check:2",
       "Remote attach interrupted; retaining session for retry", 88, 0},
      {"the lease granted on the fourth try", 0, 0, [](Script &s) { s.lease_refusals = 3; },
       "Hello:1 Spawn:2 Lease:3 Lease:4 Lease:5 Lease:6", 0, 300, 7},
      {"the lease refused four times", 0, 0, [](Script &s) { s.lease_refusals = 4; },
       "Hello:1 Spawn:2 Lease:3 Lease:4 Lease:5 Lease:6", "Remote terminal lease is held by another connection", 300, 0},
      {"a short lease reply", 0, 0, [](Script &s) { s.lease_short = 1; }, "Hello:1 Spawn:2 Lease:3",
       "Could not acquire the remote terminal lease", 300, 0},
      {"a spawn error status", 0, 0, [](Script &s) { s.spawn_status = 1; }, "Hello:1 Spawn:2",
       "SpawnShell returned an error status", 0, 0},
      {"a short spawn reply", 0, 0, [](Script &s) { s.spawn_length = 11; }, "Hello:1 Spawn:2",
       "SpawnShell was rejected by the daemon", 0, 0},
      {"a Hello answered by another type", 0, 0, [](Script &s) { s.hello_type = RemoteMsg_ControlReply; }, "Hello:1",
       "mTLS Hello failed", 0, 0},
      {"a HelloReply without tokens", 0, 0, [](Script &s) { s.hello_length = 55; }, "Hello:1", "HelloReply was invalid", 0, 0},
      {"a HelloReply of another server", 0, 0, [](Script &s) { s.server_id = 8; }, "Hello:1", "HelloReply was invalid", 0, 0},
  };
  RemoteReply *reply = (RemoteReply *)calloc(1, sizeof(RemoteReply));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    c.setup(s);
    RemoteAttach a = {};
    a.server_id = 7;
    a.session_id = c.session_id;
    a.epoch = c.epoch;
    a.cols = 120;
    a.rows = 40;
    strcpy(a.shell, "bash");
    RemoteAttachIo io = {&s, script_request, script_sleep, script_bound};
    b32 ok = remote_attach_run(&a, &io, reply);
    EXPECT_EQ(sent_text(s.sent), c.sent);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(a.error, c.error);
    } else {
      // When the attach fails unexpectedly, its own error text is printed and the checks that
      // depend on a finished attach are not reached.
      ASSERT_TRUE(ok) << a.error;
      EXPECT_EQ(a.next_request_id, c.next_id);
      EXPECT_EQ(a.epoch, 50u);
      EXPECT_EQ(a.capabilities, s.capabilities);
      // The last byte of the first token and the first byte of the second pin down the border
      // between them at payload offset 40.
      EXPECT_EQ(a.token_a[15], 0xA1);
      EXPECT_EQ(a.token_b[0], 0xB2);
      EXPECT_EQ(s.bound_session, c.session_after);
      EXPECT_EQ(s.bound_epoch, 50u);
    }
    // Checked for failed attaches as well: when the lease is refused, session 300 has already been
    // spawned, and the pane must remember it so that a retry does not spawn another. A 0 here
    // means that no session is expected and the check is skipped.
    if (c.session_after) {
      EXPECT_EQ(a.session_id, c.session_after);
    }
  }
  free(reply);
}

TEST(RemotePaneAttach, LeaseRetriesWaitBetweenTries) {
  Script s;
  s.lease_refusals = 3;
  RemoteAttach a = {};
  a.server_id = 7;
  a.cols = 80;
  a.rows = 24;
  RemoteAttachIo io = {&s, script_request, script_sleep, script_bound};
  RemoteReply *reply = (RemoteReply *)calloc(1, sizeof(RemoteReply));
  ASSERT_TRUE(remote_attach_run(&a, &io, reply));
  // Three refusals lead to three waits that add up to 600 ms before the fourth try succeeds. The
  // scripted sleep just adds up the time, so the test itself does not wait.
  EXPECT_EQ(s.slept_ms, 600u);
  free(reply);
}
