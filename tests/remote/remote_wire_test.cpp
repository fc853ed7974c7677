// The remote wire codec: frames through the streaming reader, the strict screen
// update, history requests and replies.
#include <gtest/gtest.h>
#include "remote_wire_builder.h"

namespace {

// Gathers what the reader delivers. A stored RemoteFrame still carries the payload pointer it had
// during the callback, so the tests compare the bytes in payloads, which has one entry for each
// entry of frames.
struct Collected {
  std::vector<RemoteFrame> frames;
  std::vector<std::vector<u8>> payloads;
};

// Matches the callback that rwire_stream_feed takes, with the Collected passed through user. The
// payload is copied here because the parser's buffer serves the next frame too. An empty frame
// adds an empty vector, which keeps both lists in step.
b32 collect(void *user, RemoteFrame *f) {
  Collected *c = (Collected *)user;
  c->frames.push_back(*f);
  c->payloads.emplace_back(f->payload, f->payload + f->length);
  return 1;
}

// Builds one frame in a buffer of exactly header plus payload size, so the returned count must
// equal that size. A refused write returns 0 and fails the expectation here, before a test
// misreads the zeroed bytes.
std::vector<u8> frame_bytes(u16 type, u16 flags, u64 id, const std::vector<u8> &payload) {
  std::vector<u8> out(RWIRE_HEADER_SIZE + payload.size());
  u64 n = rwire_frame_write(out.data(), out.size(), type, flags, id, payload.data(), (u32)payload.size());
  EXPECT_EQ(n, out.size());
  return out;
}

// A parser together with the memory it assembles payloads in. p.payload points into buffer, so a
// copied Stream would still write into the first one's memory. The buffer stays at 1024 bytes
// whatever max is, which makes the capacity the tighter limit for a larger max.
struct Stream {
  std::vector<u8> buffer = std::vector<u8>(1024);
  RemoteFrameParser p = {};
  Stream(u32 max = 1024) {
    p.max_payload = max;
    p.payload = buffer.data();
    p.capacity = buffer.size();
  }
};

}  // namespace

TEST(RemoteWireFrames, DeliveredOnceWhateverTheSplit) {
  std::vector<u8> payload = {1, 2, 3, 4, 5, 6, 7};
  // The lane sits in the high byte of flags, and the id has eight different bytes, so a byte lost
  // or swapped when a header is pieced together from several calls shows up.
  std::vector<u8> bytes = frame_bytes(RemoteMsg_ControlReply, RemoteLane_Input << 8, 0x1122334455667788ull, payload);
  std::vector<u8> empty = frame_bytes(RemoteMsg_LaneBindReply, 0, 3, {});
  bytes.insert(bytes.end(), empty.begin(), empty.end());
  // The frames take 24 + 7 = 31 and 24 + 0 = 24 bytes, 55 together. Step 24 ends a call right
  // after the first header, 25 takes one payload byte along, 5 cuts inside the header, and 55
  // passes both frames in one call.
  for (size_t step : {(size_t)1, (size_t)5, (size_t)24, (size_t)25, bytes.size()}) {
    Stream s;
    Collected c;
    for (size_t at = 0; at < bytes.size(); at += step) {
      size_t n = std::min(step, bytes.size() - at);
      ASSERT_TRUE(rwire_stream_feed(&s.p, bytes.data() + at, n, collect, &c)) << "step " << step;
      // The empty frame arrives with its 24th header byte, not with a later call.
      if (at + n == bytes.size()) {
        EXPECT_EQ(c.frames.size(), 2u) << "step " << step;
      }
    }
    // An assertion that stops the test, because the lines below index both frames.
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0].type, RemoteMsg_ControlReply);
    EXPECT_EQ(c.frames[0].flags, RemoteLane_Input << 8);
    EXPECT_EQ(c.frames[0].request_id, 0x1122334455667788ull);
    EXPECT_EQ(c.payloads[0], payload);
    EXPECT_EQ(c.frames[1].type, RemoteMsg_LaneBindReply);
    EXPECT_EQ(c.frames[1].length, 0u);
  }
}

// Each case changes one byte of a valid empty frame and expects the same verdict from the header
// parser and from the stream reader. Magic, version and the reserved bytes 10 and 11 are strict,
// while the lane in byte 9 passes with a value of 9.
TEST(RemoteWireFrames, HeaderChecks) {
  struct Case { const char *name; size_t offset; u8 value; b32 ok; };
  const Case cases[] = {
    {"as written", 0, 'V', 1},
    {"reserved 1", 10, 1, 0},
    {"reserved high byte", 11, 1, 0},
    {"version 2", 4, 2, 0},
    {"bad magic", 3, '3', 0},
    {"lane byte 9 is not checked", 9, 9, 1},
  };
  for (const Case &k : cases) {
    std::vector<u8> bytes = frame_bytes(RemoteMsg_Hello, 0, 1, {});
    bytes[k.offset] = k.value;
    RemoteFrameHeader h;
    EXPECT_EQ(rwire_header_parse(bytes.data(), &h), k.ok) << k.name;
    // A new parser for each case, so that a refused header leaves no state behind for the next
    // one.
    Stream s;
    Collected c;
    EXPECT_EQ(rwire_stream_feed(&s.p, bytes.data(), bytes.size(), collect, &c), k.ok) << k.name;
    EXPECT_EQ(c.frames.size(), k.ok ? 1u : 0u) << k.name;
  }
}

TEST(RemoteWireFrames, LengthAboveTheLimitsFailsWithoutCallback) {
  // max is the protocol limit and capacity the memory behind it, and a length has to respect both.
  // 101 fits 200 bytes but exceeds the maximum of 100; 65 is below the maximum of 1000 but would
  // run one byte past a buffer of 64.
  struct Case { const char *name; u32 max; u32 capacity; u32 length; b32 ok; };
  const Case cases[] = {
    {"at the maximum", 100, 200, 100, 1},
    {"one above the maximum", 100, 200, 101, 0},
    {"above the capacity", 1000, 64, 65, 0},
  };
  for (const Case &k : cases) {
    std::vector<u8> payload(k.length, 0xAB);
    std::vector<u8> bytes = frame_bytes(RemoteMsg_ScreenUpdate, RemoteLane_Screen << 8, 5, payload);
    std::vector<u8> buffer(k.capacity);
    RemoteFrameParser p = {};
    p.max_payload = k.max;
    p.payload = buffer.data();
    p.capacity = buffer.size();
    Collected c;
    EXPECT_EQ(rwire_stream_feed(&p, bytes.data(), bytes.size(), collect, &c), k.ok) << k.name;
    EXPECT_EQ(c.frames.size(), k.ok ? 1u : 0u) << k.name;
  }
}

// The writer returns the whole frame size, or 0 if it does not fit: 24 + 6 = 30 fills the buffer
// exactly, 24 + 7 = 31 is one too many, and 23 bytes cannot hold even a header without payload.
TEST(RemoteWireFrames, WriteRefusesASmallBuffer) {
  u8 buffer[30];
  u8 payload[7] = {};
  EXPECT_EQ(rwire_frame_write(buffer, sizeof buffer, 1, 0, 1, payload, 6), 30u);
  EXPECT_EQ(rwire_frame_write(buffer, sizeof buffer, 1, 0, 1, payload, 7), 0u);
  EXPECT_EQ(rwire_frame_write(buffer, 23, 1, 0, 1, 0, 0), 0u);
}

////////////////////////////////
// Screen updates

namespace {

// A client's copy of the screen: grid owns the cells, m describes them, and id keeps the identity
// taken from an accepted frame. Updates go through apply, so sequence and identity carry over from
// one call to the next.
struct Mirror {
  std::vector<RemoteCell> grid;
  RemoteScreenFrame m = {};
  RemoteScreenIdentity id = {};
  explicit Mirror(u64 capacity = RWIRE_MIRROR_CELLS) : grid(capacity) {
    m.cells = grid.data();
    m.cell_count = capacity;
  }
  u32 apply(const std::vector<u8> &p) { return rwire_screen_update_apply(&m, &id, p.data(), p.size()); }
  // Rows are packed by the current m.cols, not by the grid's capacity, so the result means
  // something only after a frame was applied.
  RemoteCell at(u32 row, u32 col) { return grid[(size_t)row * m.cols + col]; }
};

}  // namespace

TEST(RemoteWireScreen, FullFrameTwiceThenChanged) {
  // Empty cells (code point 0) are kept as spaces and still repeat exactly.
  const u32 fills[] = {'a', 0};
  for (u32 fill : fills) {
    Mirror mr;
    WireScreen s;
    std::vector<u8> full = wire_full_frame(s, fill);
    EXPECT_EQ(mr.apply(full), RWIRE_APPLY_APPLIED) << fill;
    // The mirror's epoch holds the header's generation, 1 here. The header's own epoch, 11, ends
    // up in the identity, as checked below.
    EXPECT_EQ(mr.m.epoch, 1u);
    EXPECT_EQ(mr.m.sequence, 1u);
    EXPECT_EQ(mr.id.server_id, 7u);
    EXPECT_EQ(mr.id.epoch, 11u);
    // The same sequence with the same content is a harmless repeat. For fill 0 the comparison has
    // to treat the incoming 0 as equal to the stored space, or the repeat would look like a
    // change.
    EXPECT_EQ(mr.apply(full), RWIRE_APPLY_DUPLICATE) << fill;
    std::vector<u8> changed = full;
    // The screen header takes 6 * 8 + 7 * 4 = 76 bytes and the run header 3 * 4 = 12, so the first
    // cell starts at byte 88. The sequence is untouched, which makes this a contradiction of the
    // accepted frame rather than a newer one.
    changed[76 + 12] = 'b';  // the first cell's code point
    EXPECT_EQ(mr.apply(changed), RWIRE_APPLY_MALFORMED) << fill;
    EXPECT_EQ(mr.at(0, 0).codepoint, fill ? fill : 32u) << fill;
  }
}

TEST(RemoteWireScreen, SequenceAndGenerationRules) {
  WireScreen s;
  s.sequence = 5;
  // row0 is the code point expected at (0, 0) afterwards. The deltas write column 1, so it stays
  // 'a' unless a full frame replaces the screen.
  struct Case { const char *name; std::vector<u8> update; u32 result; u32 row0; };
  WireScreen gen2 = s;
  gen2.generation = 2;
  // Sequences count within a generation: the full frame of generation 2 is accepted with sequence
  // 1 although the mirror is already at 5.
  gen2.sequence = 1;
  WireScreen gen0 = s;
  gen0.generation = 0;
  WireScreen older_seq = s;
  older_seq.sequence = 4;
  WireScreen resized = s;
  resized.cols = 5;
  std::vector<RemoteCell> x = {wire_cell('x')};
  // The mirror stands at generation 1, sequence 5. A delta applies only on the exact base: base 4
  // is behind and stale, base 6 means an update was missed and is out of sync. With base 5,
  // sequence 4 is stale, and sequence 5 is a duplicate or malformed depending on whether the cells
  // match.
  const Case cases[] = {
    {"delta on base 5", wire_delta_frame(s, 5, 6, 0, 1, x), RWIRE_APPLY_APPLIED, 'a'},
    {"delta base lower", wire_delta_frame(s, 4, 6, 0, 1, x), RWIRE_APPLY_STALE, 'a'},
    {"delta base higher", wire_delta_frame(s, 6, 7, 0, 1, x), RWIRE_APPLY_OUT_OF_SYNC, 'a'},
    {"delta of another generation", wire_delta_frame(gen2, 5, 6, 0, 1, x), RWIRE_APPLY_OUT_OF_SYNC, 'a'},
    {"delta of another size", wire_delta_frame(resized, 5, 6, 0, 1, x), RWIRE_APPLY_OUT_OF_SYNC, 'a'},
    {"delta sequence below", wire_delta_frame(s, 5, 4, 0, 1, x), RWIRE_APPLY_STALE, 'a'},
    {"delta repeating the screen", wire_delta_frame(s, 5, 5, 0, 1, {wire_cell('a')}), RWIRE_APPLY_DUPLICATE, 'a'},
    {"delta same sequence, new cell", wire_delta_frame(s, 5, 5, 0, 1, x), RWIRE_APPLY_MALFORMED, 'a'},
    {"full frame of an older sequence", wire_full_frame(older_seq, 'c'), RWIRE_APPLY_STALE, 'a'},
    {"full frame of a higher generation", wire_full_frame(gen2, 'c'), RWIRE_APPLY_APPLIED, 'c'},
    {"generation 0", wire_full_frame(gen0, 'c'), RWIRE_APPLY_MALFORMED, 'a'},
  };
  for (const Case &k : cases) {
    // Each case starts from its own mirror, since an applied update would move the sequence for
    // those after it.
    Mirror mr;
    ASSERT_EQ(mr.apply(wire_full_frame(s, 'a')), RWIRE_APPLY_APPLIED);
    EXPECT_EQ(mr.apply(k.update), k.result) << k.name;
    EXPECT_EQ(mr.at(0, 0).codepoint, k.row0) << k.name;
    // Epoch 1 singles out the applied delta; the applied full frame of generation 2 has no 'x' to
    // look for.
    if (k.result == RWIRE_APPLY_APPLIED && mr.m.epoch == 1) {
      EXPECT_EQ(mr.at(0, 1).codepoint, (u32)'x') << k.name;
    }
    if (k.result != RWIRE_APPLY_APPLIED) {
      EXPECT_EQ(mr.m.sequence, 5u) << k.name;
    }
  }
  // A lower generation after a higher one is stale.
  Mirror mr;
  // The mirror is now at generation 2, sequence 1. The next frame has the higher sequence, 5, but
  // generation 1, and the generation decides first.
  ASSERT_EQ(mr.apply(wire_full_frame(gen2, 'c')), RWIRE_APPLY_APPLIED);
  EXPECT_EQ(mr.apply(wire_full_frame(s, 'a')), RWIRE_APPLY_STALE);
  // A delta needs a screen first.
  Mirror empty;
  // Base 0 equals the sequence of an untouched mirror, yet the delta is refused: matching numbers
  // do not stand in for a first full frame.
  EXPECT_EQ(empty.apply(wire_delta_frame(s, 0, 1, 0, 0, x)), RWIRE_APPLY_OUT_OF_SYNC);
}

TEST(RemoteWireScreen, MalformedCellsAndRuns) {
  WireScreen s;
  // Puts the cell under test at (0, 0) of an otherwise valid full frame of 'a', so the verdict
  // depends on that cell alone.
  auto with_cell = [&](RemoteCell c) {
    WireBytes w;
    wire_screen_header(w, s);
    wire_run(w, 0, 0, {c, wire_cell('a'), wire_cell('a'), wire_cell('a')});
    wire_run(w, 1, 0, std::vector<RemoteCell>(4, wire_cell('a')));
    return w.b;
  };
  RemoteCell extra_gap = wire_cell('e');
  // extra[0] stays 0, so the 65 comes after a gap. Further code points have to be filled from the
  // front.
  extra_gap.extra[1] = 65;
  RemoteCell extra_ok = wire_cell('e');
  extra_ok.extra[0] = 0x301;
  // 0x1FFF sets the 13 low flag bits, and the spacer is taken out because wide and spacer exclude
  // each other, as the case with flags 0x3 shows.
  RemoteCell top_scalar = wire_cell(0x10FFFF, 0x1FFF & ~RemoteCellFlag_Spacer);
  struct Case { const char *name; std::vector<u8> update; u32 result; };
  WireScreen cursor_out = s;
  cursor_out.cursor_x = 4;
  WireScreen style_out = s;
  style_out.style = 32;
  WireScreen flags_out = s;
  flags_out.flags = 5;
  // Put together by hand because wire_full_frame rewrites the flags and 5 might not reach the
  // payload unchanged.
  WireBytes flags5;
  wire_screen_header(flags5, flags_out);
  for (u32 r = 0; r < 2; r += 1) wire_run(flags5, r, 0, std::vector<RemoteCell>(4, wire_cell('a')));
  WireScreen too_wide = s;
  too_wide.cols = 513;
  WireScreen other_server = s;
  other_server.server_id = 8;
  std::vector<u8> trailing = wire_full_frame(s, 'a');
  trailing.push_back(0);
  std::vector<u8> short_payload = wire_full_frame(s, 'a');
  short_payload.pop_back();
  // A full frame has to bring its rows in order from 0. Here both runs are well formed, but the
  // second names row 2 on a screen with rows 0 and 1.
  WireBytes row2;
  wire_screen_header(row2, s);
  wire_run(row2, 0, 0, std::vector<RemoteCell>(4, wire_cell('a')));
  wire_run(row2, 2, 0, std::vector<RemoteCell>(4, wire_cell('a')));
  const Case cases[] = {
    {"surrogate code point", with_cell(wire_cell(0xD800)), RWIRE_APPLY_MALFORMED},
    {"code point above Unicode", with_cell(wire_cell(0x110000)), RWIRE_APPLY_MALFORMED},
    {"flags 0x2000", with_cell(wire_cell('a', 0x2000)), RWIRE_APPLY_MALFORMED},
    {"wide and spacer", with_cell(wire_cell('a', 0x3)), RWIRE_APPLY_MALFORMED},
    {"further code points 0, 65", with_cell(extra_gap), RWIRE_APPLY_MALFORMED},
    {"a combining mark", with_cell(extra_ok), RWIRE_APPLY_APPLIED},
    {"the last scalar with every other flag", with_cell(top_scalar), RWIRE_APPLY_APPLIED},
    {"full frame second run at row 2", row2.b, RWIRE_APPLY_MALFORMED},
    {"cursor x at cols", wire_full_frame(cursor_out, 'a'), RWIRE_APPLY_MALFORMED},
    {"cursor style 32", wire_full_frame(style_out, 'a'), RWIRE_APPLY_MALFORMED},
    {"screen flags 5", flags5.b, RWIRE_APPLY_MALFORMED},
    {"513 columns", wire_full_frame(too_wide, 'a'), RWIRE_APPLY_MALFORMED},
    {"another server", wire_full_frame(other_server, 'a'), RWIRE_APPLY_MALFORMED},
    {"a byte after the last run", trailing, RWIRE_APPLY_MALFORMED},
    {"a byte short", short_payload, RWIRE_APPLY_MALFORMED},
  };
  for (const Case &k : cases) {
    Mirror mr;
    // An accepted identity first, on a screen of 'z'.
    WireScreen first = s;
    ASSERT_EQ(mr.apply(wire_full_frame(first, 'z')), RWIRE_APPLY_APPLIED);
    // The sequence is the sixth u64 of the header, so its low byte is at 5 * 8 = 40. Left at 1, an
    // update would clash with the 'z' screen of the same sequence and be malformed for that
    // reason, whatever the case is about.
    std::vector<u8> update = k.update;
    // Every case is a newer screen than the first one.
    update[40] = 2;  // sequence 2
    EXPECT_EQ(mr.apply(update), k.result) << k.name;
    // Looks at row 1 because (0, 0) holds the varying cell under test. A refused update must leave
    // the 'z' there.
    EXPECT_EQ(mr.at(1, 0).codepoint, k.result == RWIRE_APPLY_APPLIED ? (u32)'a' : (u32)'z') << k.name;
  }
}

TEST(RemoteWireScreen, DeltaRunsAndEmptyCells) {
  WireScreen s;
  Mirror mr;
  ASSERT_EQ(mr.apply(wire_full_frame(s, 'a')), RWIRE_APPLY_APPLIED);
  // Two runs in order, the second on the same row after the first.
  s.flags = 0; s.base = 1; s.sequence = 2; s.runs = 2;
  WireBytes ordered;
  wire_screen_header(ordered, s);
  wire_run(ordered, 0, 0, {wire_cell(0)});
  wire_run(ordered, 0, 1, {wire_cell('b')});
  EXPECT_EQ(mr.apply(ordered.b), RWIRE_APPLY_APPLIED);
  EXPECT_EQ(mr.at(0, 0).codepoint, 32u);  // code point 0 shows as a space
  EXPECT_EQ(mr.at(0, 1).codepoint, (u32)'b');
  EXPECT_EQ(mr.at(0, 2).codepoint, (u32)'a');
  // Descending, overlapping, running off the row, or a bad cell after a good
  // run: nothing of the update reaches the mirror, not even its good first run.
  s.base = 2; s.sequence = 3;
  // The fields give row, column and count of the first run, then of the second, then the second
  // run's code point and the number of bytes cut off the end.
  struct Case { const char *name; u32 r0, c0, n0, r1, c1, n1, cp1, cut; };
  // On 4 columns, a run of 2 at column 3 would reach column 4, and a run of 2 at column 0 covers
  // column 1, where the overlapping second run starts.
  const Case cases[] = {
    {"descending rows", 1, 0, 1, 0, 0, 1, 'q', 0},
    {"overlapping on a row", 0, 0, 2, 0, 1, 1, 'q', 0},
    {"past the row end", 0, 3, 2, 1, 0, 1, 'q', 0},
    {"count 0", 0, 0, 0, 1, 0, 1, 'q', 0},
    {"a surrogate in the second run", 0, 0, 2, 1, 0, 1, 0xD800, 0},
    {"the second run a byte short", 0, 0, 2, 1, 0, 2, 'q', 1},
  };
  for (const Case &k : cases) {
    WireBytes w;
    // Base 2 and sequence 3 follow the mirror correctly, so only the runs can cause the refusal.
    // The mirror is shared by the cases, which works because each of them leaves it at sequence 2.
    wire_screen_header(w, s);
    w.u32v(k.r0); w.u32v(k.c0); w.u32v(k.n0);
    for (u32 i = 0; i < k.n0; i += 1) w.cell(wire_cell('q'));
    w.u32v(k.r1); w.u32v(k.c1); w.u32v(k.n1);
    for (u32 i = 0; i < k.n1; i += 1) w.cell(wire_cell(k.cp1));
    w.b.erase(w.b.end() - k.cut, w.b.end());
    EXPECT_EQ(mr.apply(w.b), RWIRE_APPLY_MALFORMED) << k.name;
    EXPECT_EQ(mr.m.sequence, 2u) << k.name;
    // No cell held 'q' before, so a single one here would mean that runs were written before the
    // whole update had been checked.
    for (u32 row = 0; row < 2; row += 1)
      for (u32 col = 0; col < 4; col += 1) EXPECT_NE(mr.at(row, col).codepoint, (u32)'q') << k.name;
  }
}

TEST(RemoteWireScreen, LargestScreenNeedsTheFullCapacity) {
  WireScreen s;
  s.cols = 512;
  s.rows = 256;
  std::vector<u8> full = wire_full_frame(s, 'w');
  // 512 * 256 is 131072 cells, the largest size allowed. One cell less than RWIRE_MIRROR_CELLS is
  // refused as malformed instead of being filled in part.
  Mirror small(RWIRE_MIRROR_CELLS - 1);
  EXPECT_EQ(small.apply(full), RWIRE_APPLY_MALFORMED);
  Mirror big;
  EXPECT_EQ(big.apply(full), RWIRE_APPLY_APPLIED);
  // Index 255 * 512 + 511 = 131071, the last cell of the grid.
  EXPECT_EQ(big.at(255, 511).codepoint, (u32)'w');
}

////////////////////////////////
// History

TEST(RemoteWireHistory, Requests) {
  // length is the expected return value, with 0 for a refused request. Four u64 and two u32 make 4
  // * 8 + 2 * 4 = 40 bytes; mode 1 adds 4 more, and mode 0 is left out of the bytes. 256 rows is
  // the most one request may ask for.
  struct Case { const char *name; u64 generation; u32 rows; u32 mode; u32 length; };
  const Case cases[] = {
    {"mode 0", 3, 64, 0, 40},
    {"mode 1", 3, 256, 1, 44},
    {"257 rows", 3, 257, 0, 0},
    {"generation 0", 0, 10, 0, 0},
    {"mode 2", 3, 10, 2, 0},
  };
  for (const Case &k : cases) {
    RemoteHistoryRequest r = {7, 9, 11, k.generation, 100, k.rows, k.mode};
    u8 out[64] = {};
    EXPECT_EQ(rwire_history_request_write(out, &r), k.length) << k.name;
    if (k.length) {
      RwireCursor c = rwire_cursor(out, k.length);
      u64 a, b, e, g;
      u32 start, rows;
      rwire_get_u64(&c, &a); rwire_get_u64(&c, &b); rwire_get_u64(&c, &e); rwire_get_u64(&c, &g);
      rwire_get_u32(&c, &start); rwire_get_u32(&c, &rows);
      // The accepted cases have generation 3, hence the fixed sum of 30.
      EXPECT_EQ(a + b + e + g, 7u + 9u + 11u + 3u);
      EXPECT_EQ(start, 100u);
      EXPECT_EQ(rows, k.rows);
    }
  }
}

namespace {

// Writes a 48-byte header, rows * cols cells and a trailer of 0, 8 or 16 bytes. Cell i holds 0x100
// + i, so a code point tells its position in the page.
std::vector<u8> history_reply(u32 total, u32 start, u32 rows, u32 cols, int trailer, u64 snapshot = 5) {
  WireBytes w;
  w.u64v(7); w.u64v(9); w.u64v(11); w.u64v(3);
  w.u32v(total); w.u32v(start); w.u32v(rows); w.u32v(cols);
  for (u32 i = 0; i < rows * cols; i += 1) w.cell(wire_cell(0x100 + i));
  if (trailer == 8) w.u64v(snapshot);
  if (trailer == 16) { w.u64v(snapshot); w.u64v(42); }
  return w.b;
}

}  // namespace

TEST(RemoteWireHistory, Replies) {
  struct Case { const char *name; std::vector<u8> reply; u64 capacity; b32 ok; u64 snapshot; };
  // A page must lie inside the history: 2 + 5 = 7 is within 12, but 10 + 5 = 15 is not. The
  // trailer is absent or 16 bytes long, and its snapshot id may not be 0, which is what a page
  // without trailer reports. The cases with 257 rows and 513 columns fit both total and capacity,
  // so the size limit alone refuses them.
  const Case cases[] = {
    {"a page without trailer", history_reply(12, 2, 5, 3, 0), 64, 1, 0},
    {"a page with trailer", history_reply(12, 2, 5, 3, 16), 64, 1, 5},
    {"start 10, rows 5, total 12", history_reply(12, 10, 5, 3, 0), 64, 0, 0},
    {"start beyond total", history_reply(12, 13, 0, 3, 0), 64, 0, 0},
    {"rows 0 needs no cols", history_reply(12, 12, 0, 0, 0), 0, 1, 0},
    {"8 trailing bytes", history_reply(12, 2, 5, 3, 8), 64, 0, 0},
    {"trailer with snapshot id 0", history_reply(12, 2, 5, 3, 16, 0), 64, 0, 0},
    {"cells beyond the capacity", history_reply(12, 2, 5, 3, 0), 14, 0, 0},
    {"257 rows", history_reply(300, 0, 257, 1, 0), 1024, 0, 0},
    {"513 cols", history_reply(12, 0, 1, 513, 0), 1024, 0, 0},
  };
  for (const Case &k : cases) {
    // The extra cell keeps cells[0] valid for capacity 0. The parser is told k.capacity only.
    std::vector<RemoteCell> cells(k.capacity + 1, wire_cell('-'));
    RemoteHistoryReply page = {};
    // An empty page is accepted even with no cell storage at all.
    page.cells = k.capacity ? cells.data() : 0;
    page.capacity = k.capacity;
    EXPECT_EQ(rwire_history_reply_parse(&page, k.reply.data(), k.reply.size()), k.ok) << k.name;
    if (k.ok) {
      EXPECT_EQ(page.snapshot_id, k.snapshot) << k.name;
      // The accepted pages with rows have 5 * 3 = 15 cells, so 14 is the last one. The empty page
      // has no such cell to read.
      if (page.rows) {
        EXPECT_EQ(cells[14].codepoint, 0x100u + 14) << k.name;
      }
    } else if (k.capacity) {
      EXPECT_EQ(cells[0].codepoint, (u32)'-') << k.name;  // no cell was written
    }
  }
  // A short header or a zero id is refused.
  std::vector<u8> r = history_reply(12, 2, 5, 3, 0);
  RemoteHistoryReply page = {};
  // 40 bytes end inside the 48-byte header, after start.
  EXPECT_FALSE(rwire_history_reply_parse(&page, r.data(), 40));
  // The first id is 7, so clearing its low byte makes the whole id 0.
  r[0] = 0;
  EXPECT_FALSE(rwire_history_reply_parse(&page, r.data(), r.size()));
}
