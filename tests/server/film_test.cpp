// The frame recorder: the film command's arguments, the fixed time step, the
// exact film.jsonl line, and frames skipped whole when a BMP cannot be saved.
#include <gtest/gtest.h>
#include "server/film.h"
#include <string>

// The refused lines lack a count, give a count of 0, -1 or x, or ask for a rate of 481, 0.5 or -2.
// Each gets a fresh recorder, so an accepted line could not hide behind state left by the one
// before.
TEST(Film, UsageRepliesLeaveTheRecorderAlone) {
  const char *bad[] = {"", "C:\\f", "C:\\f 0", "C:\\f 3 481", "C:\\f 3 0.5", "C:\\f -1", "C:\\f x 60", "C:\\f 3 -2"};
  for (const char *args : bad) {
    FilmRecorder film = {};
    char reply[256];
    film_command(&film, args, reply, sizeof(reply));
    EXPECT_STREQ(reply, "ERR usage: film <dir> <frames> [fps] | film status | film stop\n") << args;
    EXPECT_FALSE(film.active) << args;
  }
  // A folder longer than 259 bytes whose tail would scan as a count.
  std::string long_folder = "C:\\" + std::string(255, 'a') + "\\5 3 60";
  // The folder word is 3 + 255 + 2 = 260 bytes. Split after byte 259, the leftover "5 3 60" would
  // read as 5 frames at 3 fps and arm a film in a folder nobody asked for.
  FilmRecorder cut = {};
  char cut_reply[256];
  film_command(&cut, long_folder.c_str(), cut_reply, sizeof(cut_reply));
  EXPECT_STREQ(cut_reply, "ERR usage: film <dir> <frames> [fps] | film status | film stop\n");
  EXPECT_FALSE(cut.active);
  FilmRecorder film = {};
  // The counts are set by hand on an inactive recorder: status and stop must still report them
  // after a film has ended, and stop must cope with having no open file.
  film.written = 2;
  film.wanted = 5;
  char reply[256];
  film_command(&film, "status", reply, sizeof(reply));
  EXPECT_STREQ(reply, "OK film active=0 written=2 total=5\n");
  film_command(&film, "  stop", reply, sizeof(reply));
  EXPECT_STREQ(reply, "OK film stopped written=2\n");
}

TEST(Film, FixedStepCountsTicksOnlyWhileActive) {
  FilmRecorder film = {};
  EXPECT_FLOAT_EQ(film_frame_dt_of(&film, 0.033f, 1), 0.033f);
  EXPECT_EQ(film.tick, 0u);
  film.active = 1;
  film.step = 1.0f / 60.0f;
  EXPECT_FLOAT_EQ(film_frame_dt_of(&film, 0.033f, 1), 1.0f / 60.0f);
  // The last argument decides whether the call counts a tick. With 0 the fixed step is still
  // returned, but the tick stays at 1.
  EXPECT_FLOAT_EQ(film_frame_dt_of(&film, 0.033f, 0), 1.0f / 60.0f);
  EXPECT_EQ(film.tick, 1u);
  film.step = 0;   // fps 0 keeps the measured time
  EXPECT_FLOAT_EQ(film_frame_dt_of(&film, 0.033f, 1), 0.033f);
}

TEST(Film, LineFormat) {
  FilmPanel panels[2] = {};
  // The values are matched to the fields by position, so reordering the fields of FilmPanel
  // changes what these rows mean.
  panels[0] = {1, 0, 32, 690, 850, 1, 1, 0, {0, 32, 690, 850}, {0, 32, 0, 0}, {690, 818, 0, 0}, 900, 60};
  panels[1] = {2, 690.5f, 32, 1380, 850, 0.95f, 0.5f, 1, {690, 32, 1380, 850}, {690.25f, 32, -1.5f, 0}, {690, 818, 2.4f, 0}, 900, 60};
  FilmPane panes[2] = {{1, 80, 24}, {2, 0, 0}};
  FilmFrame f = {};
  f.camera = 12.5f;
  f.panels = panels;
  f.panel_count = 2;
  f.cursor_visible = 1;
  f.cursor_owner = 2;
  f.corners[0] = {10, 20};
  f.corners[1] = {18.5f, 20};
  f.corners[2] = {18.5f, 40};
  f.corners[3] = {10, 40};
  f.dest = {10, 20};
  f.panes = panes;
  f.pane_count = 2;
  Arena *arena = arena_alloc();
  // The time in the line is tick times step, not the wall clock: 1 * 1/60 prints as 0.01667.
  String8 line = film_format_line(arena, 0, 1, 1.0f / 60.0f, 123456789, &f);
  std::string want =
      "{\"i\":0,\"tick\":1,\"t\":0.01667,\"wall_us\":123456789,\"camera\":12.500,\"panels\":["
      "{\"id\":1,\"x0\":0.000,\"y0\":32.000,\"x1\":690.000,\"y1\":850.000,\"scale\":1.0000,\"alpha\":1.0000,\"closing\":0,"
      "\"tgt\":[0.00,32.00,690.00,850.00],\"pos\":[0.00,32.00,0.0,0.0],\"size\":[690.00,818.00,0.0,0.0],\"k\":[900.0,60.0]},"
      "{\"id\":2,\"x0\":690.500,\"y0\":32.000,\"x1\":1380.000,\"y1\":850.000,\"scale\":0.9500,\"alpha\":0.5000,\"closing\":1,"
      "\"tgt\":[690.00,32.00,1380.00,850.00],\"pos\":[690.25,32.00,-1.5,0.0],\"size\":[690.00,818.00,2.4,0.0],\"k\":[900.0,60.0]}],"
      "\"cursor\":{\"vis\":1,\"owner\":2,\"corners\":[10.00,20.00,18.50,20.00,18.50,40.00,10.00,40.00],\"dest\":[10.00,20.00]},"
      "\"panes\":[{\"id\":1,\"cols\":80,\"rows\":24},{\"id\":2,\"cols\":0,\"rows\":0}]}\n";
  EXPECT_EQ(std::string((char *)line.str, line.size), want);
  FilmFrame empty = {};
  // With a step of 0, tick 4 still gives t 0.00000, and empty lists must print as [] to keep the
  // line valid JSON.
  line = film_format_line(arena, 3, 4, 0, 0, &empty);
  EXPECT_EQ(std::string((char *)line.str, line.size),
            "{\"i\":3,\"tick\":4,\"t\":0.00000,\"wall_us\":0,\"camera\":0.000,\"panels\":[],\"cursor\":{\"vis\":0,\"owner\":0,"
            "\"corners\":[0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00],\"dest\":[0.00,0.00]},\"panes\":[]}\n");
  arena_destroy(arena);
}

struct BmpSaves {
  int calls = 0;
  // Compared with the number of calls made before the current one, so 0 fails the first save and
  // -1 fails none.
  int fail_on = -1;
  std::string last;
};

static b32 fake_save(void *user, const char *path) {
  BmpSaves *s = (BmpSaves *)user;
  s->last = path;
  // The count goes up on a failed save too. With fail_on 0 the first call compares 0 with 0 and
  // fails, the second compares 1 with 0 and succeeds.
  return s->calls++ != s->fail_on;
}

static std::string read_all(FILE *f) {
  std::string out;
  // A stream open for both needs a reposition between writing and reading. Reading on to the end
  // of the file then lets the recorder go on writing to the same stream.
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  return out;
}

TEST(Film, CaptureKeepsBmpNumbersAndLineIndexesAligned) {
  FilmRecorder film = {};
  FILE *lines = tmpfile();
  ASSERT_TRUE(lines);
  film.active = 1;
  film.lines = lines;
  snprintf(film.folder, sizeof(film.folder), "C:\\f");
  film.wanted = 2;
  film.step = 0.5f;
  BmpSaves saves;
  saves.fail_on = 0;   // the first save fails: no line, no count
  FilmFrame frame = {};
  // The tick is set by hand because film_frame_dt_of, which would count it, is not called here.
  film.tick = 1;
  film_capture(&film, &frame, 0, fake_save, &saves);
  EXPECT_EQ(film.written, 0u);
  EXPECT_EQ(saves.last, "C:\\f\\f0000.bmp");
  film.tick = 2;
  film_capture(&film, &frame, 0, fake_save, &saves);
  EXPECT_EQ(saves.last, "C:\\f\\f0000.bmp");
  // Read before the next capture, since that one reaches the wanted count and closes the stream.
  std::string text = read_all(lines);
  // A search limited to position 0 tests for a prefix. The lost frame shows as a gap in tick, not
  // in i: the first line has i 0, tick 2 and t 2 * 0.5 = 1.
  EXPECT_EQ(text.rfind("{\"i\":0,\"tick\":2,\"t\":1.00000,", 0), 0u) << text;
  film.tick = 3;
  film_capture(&film, &frame, 0, fake_save, &saves);
  EXPECT_EQ(saves.last, "C:\\f\\f0001.bmp");
  // The wanted count reached: the recorder stops and closes its file.
  EXPECT_FALSE(film.active);
  EXPECT_EQ(film.lines, nullptr);
  EXPECT_EQ(film.written, 2u);
}

TEST(Film, NoBmpWritesLinesOnly) {
  FilmRecorder film = {};
  film.active = 1;
  film.lines = tmpfile();
  film.wanted = 3;
  film.no_bmp = 1;
  BmpSaves saves;
  FilmFrame frame = {};
  for (int i = 0; i < 3; i += 1) film_capture(&film, &frame, 0, fake_save, &saves);
  EXPECT_EQ(saves.calls, 0);
  EXPECT_EQ(film.written, 3u);
  EXPECT_FALSE(film.active);
}

TEST(Film, AFrameTheDiskRefusesIsNotCountedAndStopsTheFilm) {
  // A stream that takes no writes stands for a full disk.
  const char *path = "film_refused.jsonl";
  // Opening with "rb" needs an existing file, so an empty one is made first.
  FILE *made = fopen(path, "wb");
  ASSERT_TRUE(made);
  fclose(made);
  FilmRecorder film = {};
  film.active = 1;
  film.lines = fopen(path, "rb");
  ASSERT_TRUE(film.lines);
  film.wanted = 3;
  film.no_bmp = 1;
  BmpSaves saves;
  FilmFrame frame = {};
  // With no_bmp set, the refused line is the only thing that can stop this film.
  film_capture(&film, &frame, 0, fake_save, &saves);
  EXPECT_EQ(film.written, 0u);
  EXPECT_FALSE(film.active);
  EXPECT_EQ(film.lines, nullptr);
  char reply[256];
  // The failure outlasts the capture: the film is already inactive, yet status answers ERR instead
  // of the usual OK line.
  film_command(&film, "status", reply, sizeof(reply));
  EXPECT_STREQ(reply, "ERR film write failed written=0 total=3\n");
  remove(path);
}
