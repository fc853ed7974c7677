// The overlay lines of the run log: one per change, each promising what a
// painted frame showed, whatever order the samples arrive in.
#include <gtest/gtest.h>
#include <string>
#include "app/overlay_watch.h"

// A frame as a letter string: o wanted, s shown, r at rest, p painted.
static OverlaySample frame(const char *f) {
  std::string k = f;
  OverlaySample s = {};
  s.wanted = k.find('o') != std::string::npos;
  s.shown = k.find('s') != std::string::npos;
  s.at_rest = k.find('r') != std::string::npos;
  s.painted = k.find('p') != std::string::npos;
  return s;
}

// Runs the frames and gives the lines they log, words joined by spaces.
static std::string run(std::initializer_list<const char *> frames) {
  u8 phase = OverlayPhase_Closed;
  std::string out;
  for (const char *f : frames) {
    u32 notes = overlay_watch_step(&phase, frame(f));
    for (u32 bit = 1; bit <= OverlayNote_Closed; bit <<= 1) {
      if (!(notes & bit)) continue;
      if (!out.empty()) out += ' ';
      out += overlay_note_word(bit);
    }
  }
  return out;
}

TEST(OverlayWatch, OneLinePerChangeOfWhatIsShown) {
  struct Case {
    const char *name;
    std::initializer_list<const char *> frames;
    const char *lines;
  };
  const Case cases[] = {
    {"opens, fades in over painted frames, rests, fades out",
     {"osp", "osp", "osrp", "osrp", "srp", "sp", "rp", "rp"}, "opened settled closed"},
    {"nothing happens while it stays closed", {"rp", "r", "rp"}, ""},
    {"no animation: opens and settles in the first painted frame", {"osrp"}, "opened settled"},
    {"at rest but not yet painted is not settled", {"osr", "osr", "osrp"}, "opened settled"},
    {"the fade out ends without a paint: closed only once painted", {"osrp", "sr", "r", "r", "rp"},
     "opened settled closed"},
    {"reopened while fading out: a new opening, no close", {"osrp", "sp", "osp", "osrp"}, "opened settled opened settled"},
    {"closed before it ever rested: no settled line", {"osp", "sp", "rp"}, "opened closed"},
    {"moving again after resting (scroll, hover) logs nothing", {"osrp", "osp", "osrp"}, "opened settled"},
    {"opened and closed between two paints", {"os", "s", "rp"}, "opened closed"},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.frames), c.lines) << c.name;
}
