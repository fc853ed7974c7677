// vt_reports_test.cpp: what the terminal reports about itself, as xterm's control sequence
// documentation describes it: DECRQM for every mode it knows, DECRQSS, XTSAVE/XTRESTORE, the
// conformance level (DECSCL) with DA1/DA2 and the DSR forms, 8-bit controls, window reports and
// the title stack. Every case is fed whole and one byte at a time.
#include "vt_test_util.h"

namespace {

struct ReportCase {
  const char *name;
  std::string input;
  std::string reply;
};

// A terminal whose host answers nothing itself (no device-attributes callback), so the core's
// own identity shows.
struct BareTerm {
  VtTerm vt;
  std::string replies;
  BareTerm(int cols, int rows) : vt(cols, rows, false) {
    ghostty_terminal_set(vt.t, GHOSTTY_TERMINAL_OPT_USERDATA, &replies);
    ghostty_terminal_set(vt.t, GHOSTTY_TERMINAL_OPT_WRITE_PTY,
                         (const void *)+[](GhosttyTerminal, void *ud, const uint8_t *d, size_t n) {
                           static_cast<std::string *>(ud)->append((const char *)d, n);
                         });
  }
};

void check_report_cases(const char *table, const ReportCase *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const ReportCase &c = cases[i];
    BareTerm whole(20, 6);
    whole.vt.feed(c.input);
    EXPECT_EQ(esc(whole.replies), esc(c.reply)) << table << ": " << c.name;
    BareTerm bytes(20, 6);
    bytes.vt.feed_bytewise(c.input);
    EXPECT_EQ(esc(bytes.replies), esc(c.reply)) << table << ": " << c.name << " (byte by byte)";
  }
}

}  // namespace

#define CHECK_TABLE(t) check_report_cases(#t, t, sizeof(t) / sizeof(t[0]))

// DECRPM: 0 not recognised, 1 set, 2 reset, 3 permanently set, 4 permanently reset.
static const ReportCase kModeReports[] = {
    {"IRM reset", "\x1b[4$p", "\x1b[4;2$y"},
    {"IRM set", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
    {"LNM", "\x1b[20h\x1b[20$p", "\x1b[20;1$y"},
    {"KAM", "\x1b[2$p", "\x1b[2;2$y"},
    {"SRM", "\x1b[12$p", "\x1b[12;2$y"},
    {"GATM permanently reset", "\x1b[1$p", "\x1b[1;4$y"},
    {"CRM permanently reset", "\x1b[3$p", "\x1b[3;4$y"},
    {"SRTM permanently reset", "\x1b[5$p", "\x1b[5;4$y"},
    {"VEM permanently reset", "\x1b[7$p", "\x1b[7;4$y"},
    {"HEM permanently reset", "\x1b[10$p", "\x1b[10;4$y"},
    {"PUM permanently reset", "\x1b[11$p", "\x1b[11;4$y"},
    {"FEAM FETM MATM TTM SATM TSM EBM", "\x1b[13$p\x1b[14$p\x1b[15$p\x1b[16$p\x1b[17$p\x1b[18$p\x1b[19$p",
     "\x1b[13;4$y\x1b[14;4$y\x1b[15;4$y\x1b[16;4$y\x1b[17;4$y\x1b[18;4$y\x1b[19;4$y"},
    {"ANSI mode setting a fixed mode changes nothing", "\x1b[5h\x1b[5$p", "\x1b[5;4$y"},
    {"unknown ANSI mode", "\x1b[9999$p", "\x1b[9999;0$y"},
    {"DECCKM", "\x1b[?1h\x1b[?1$p", "\x1b[?1;1$y"},
    {"DECANM permanently set", "\x1b[?2$p", "\x1b[?2;3$y"},
    {"DECSCLM permanently reset", "\x1b[?4$p", "\x1b[?4;4$y"},
    {"DECCOLM", "\x1b[?3$p", "\x1b[?3;2$y"},
    {"DECAWM on at start", "\x1b[?7$p", "\x1b[?7;1$y"},
    {"DECAWM reset", "\x1b[?7l\x1b[?7$p", "\x1b[?7;2$y"},
    {"DECTCEM", "\x1b[?25l\x1b[?25$p", "\x1b[?25;2$y"},
    {"reverse wrap", "\x1b[?45h\x1b[?45$p", "\x1b[?45;1$y"},
    {"DECNKM", "\x1b[?66h\x1b[?66$p", "\x1b[?66;1$y"},
    {"DECBKM", "\x1b[?67$p", "\x1b[?67;2$y"},
    {"printer modes", "\x1b[?18$p\x1b[?19$p", "\x1b[?18;4$y\x1b[?19;4$y"},
    {"DECNRCM", "\x1b[?42$p", "\x1b[?42;4$y"},
    {"setting a fixed DEC mode changes nothing", "\x1b[?42h\x1b[?60h\x1b[?42$p\x1b[?60$p",
     "\x1b[?42;4$y\x1b[?60;4$y"},
    // The DEC modes of the VT400/VT500 for features the terminal lacks: always reset.
    {"DECRLM DECHEBM DECHEM", "\x1b[?34$p\x1b[?35$p\x1b[?36$p", "\x1b[?34;4$y\x1b[?35;4$y\x1b[?36;4$y"},
    {"DECNAKB", "\x1b[?57$p", "\x1b[?57;4$y"},
    {"cursor coupling DECHCCM DECVCCM DECPCCM", "\x1b[?60$p\x1b[?61$p\x1b[?64$p",
     "\x1b[?60;4$y\x1b[?61;4$y\x1b[?64;4$y"},
    {"DECKBUM DECXRLM DECKPM", "\x1b[?68$p\x1b[?73$p\x1b[?81$p", "\x1b[?68;4$y\x1b[?73;4$y\x1b[?81;4$y"},
    {"VT500 modes 96 to 104", "\x1b[?96$p\x1b[?100$p\x1b[?103$p\x1b[?104$p",
     "\x1b[?96;4$y\x1b[?100;4$y\x1b[?103;4$y\x1b[?104;4$y"},
    {"VT500 modes 106 to 117", "\x1b[?106$p\x1b[?108$p\x1b[?112$p\x1b[?117$p",
     "\x1b[?106;4$y\x1b[?108;4$y\x1b[?112;4$y\x1b[?117;4$y"},
    {"no DEC mode between them", "\x1b[?105$p\x1b[?107$p\x1b[?118$p", "\x1b[?105;0$y\x1b[?107;0$y\x1b[?118;0$y"},
    {"sixel scrolling", "\x1b[?80$p", "\x1b[?80;4$y"},
    {"mouse any-event", "\x1b[?1003h\x1b[?1003$p", "\x1b[?1003;1$y"},
    {"bracketed paste", "\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
    {"alternate screen", "\x1b[?1049h\x1b[?1049$p", "\x1b[?1049;1$y"},
    {"unknown DEC mode", "\x1b[?4242$p", "\x1b[?4242;0$y"},
    {"DEC number is not the ANSI mode", "\x1b[?20$p", "\x1b[?20;0$y"},
    {"DECLRMM", "\x1b[?69h\x1b[?69$p", "\x1b[?69;1$y"},
    {"allow 80/132 columns", "\x1b[?40$p", "\x1b[?40;2$y"},
    {"DECNCSM", "\x1b[?95h\x1b[?95$p", "\x1b[?95;1$y"},
};

TEST(VtReports, ModeReports) { CHECK_TABLE(kModeReports); }

// XTSAVE (CSI ? Pm s) and XTRESTORE (CSI ? Pm r), checked through DECRQM.
static const ReportCase kSavedModes[] = {
    {"restore a set mode", "\x1b[?2004h\x1b[?2004s\x1b[?2004l\x1b[?2004r\x1b[?2004$p", "\x1b[?2004;1$y"},
    {"restore a reset mode", "\x1b[?7l\x1b[?7s\x1b[?7h\x1b[?7r\x1b[?7$p", "\x1b[?7;2$y"},
    {"several in one", "\x1b[?1h\x1b[?1;25s\x1b[?1l\x1b[?25l\x1b[?1;25r\x1b[?1$p\x1b[?25$p",
     "\x1b[?1;1$y\x1b[?25;1$y"},
    {"only the listed modes", "\x1b[?1h\x1b[?1s\x1b[?6h\x1b[?1l\x1b[?1;6r\x1b[?1$p\x1b[?6$p",
     "\x1b[?1;1$y\x1b[?6;1$y"},
    {"never saved: left alone", "\x1b[?1h\x1b[?1r\x1b[?1$p", "\x1b[?1;1$y"},
    {"saved again: the latest value", "\x1b[?1h\x1b[?1s\x1b[?1l\x1b[?1s\x1b[?1h\x1b[?1r\x1b[?1$p",
     "\x1b[?1;2$y"},
    {"restoring the alternate screen switches back",
     "\x1b[?1049s\x1b[?1049h\x1b[?1049r\x1b[?1049$p", "\x1b[?1049;2$y"},
    {"RIS forgets saved modes", "\x1b[?1h\x1b[?1s\x1b" "c\x1b[?1r\x1b[?1$p", "\x1b[?1;2$y"},
    {"plain CSI s still saves the cursor", "\x1b[2;3H\x1b[s\x1b[5;5H\x1b[u\x1b[6n", "\x1b[2;3R"},
};

TEST(VtReports, SavedModes) { CHECK_TABLE(kSavedModes); }

// DECRQSS: DCS $ q Pt ST answers DCS 1 $ r <setting> ST, or DCS 0 $ r ST when not kept.
static const ReportCase kSettingReports[] = {
    {"SGR default", "\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
    {"SGR attributes and colours", "\x1b[1;4;7;32;45m\x1bP$qm\x1b\\", "\x1bP1$r0;1;4;7;32;45m\x1b\\"},
    {"SGR 256 colour", "\x1b[38;5;200m\x1bP$qm\x1b\\", "\x1bP1$r0;38:5:200m\x1b\\"},
    {"DECSTBM full screen", "\x1bP$qr\x1b\\", "\x1bP1$r1;6r\x1b\\"},
    {"DECSTBM set", "\x1b[2;5r\x1bP$qr\x1b\\", "\x1bP1$r2;5r\x1b\\"},
    {"DECSLRM full width", "\x1bP$qs\x1b\\", "\x1bP1$r1;20s\x1b\\"},
    {"DECSLRM set", "\x1b[?69h\x1b[3;12s\x1bP$qs\x1b\\", "\x1bP1$r3;12s\x1b\\"},
    // DECSACE reports the parameter last given: 0 and 1 both select a stream.
    {"DECSACE at start", "\x1bP$q*x\x1b\\", "\x1bP1$r0*x\x1b\\"},
    {"DECSACE stream as given", "\x1b[1*x\x1bP$q*x\x1b\\", "\x1bP1$r1*x\x1b\\"},
    {"DECSACE rectangle", "\x1b[2*x\x1bP$q*x\x1b\\", "\x1bP1$r2*x\x1b\\"},
    {"DECSACE out of range ignored", "\x1b[2*x\x1b[3*x\x1bP$q*x\x1b\\", "\x1bP1$r2*x\x1b\\"},
    {"DECSACE after RIS", "\x1b[2*x\x1b" "c\x1bP$q*x\x1b\\", "\x1bP1$r0*x\x1b\\"},
    {"DECSACE after DECSTR", "\x1b[1*x\x1b[!p\x1bP$q*x\x1b\\", "\x1bP1$r0*x\x1b\\"},
    {"DECSCUSR default", "\x1bP$q q\x1b\\", "\x1bP1$r1 q\x1b\\"},
    {"DECSCUSR steady bar", "\x1b[6 q\x1bP$q q\x1b\\", "\x1bP1$r6 q\x1b\\"},
    {"DECSCA off", "\x1bP$q\"q\x1b\\", "\x1bP1$r0\"q\x1b\\"},
    {"DECSCA on", "\x1b[1\"q\x1bP$q\"q\x1b\\", "\x1bP1$r1\"q\x1b\\"},
    {"DECSCL at start", "\x1bP$q\"p\x1b\\", "\x1bP1$r65;1\"p\x1b\\"},
    {"DECSCL level 3", "\x1b[63;1\"p\x1bP$q\"p\x1b\\", "\x1bP1$r63;1\"p\x1b\\"},
    {"DECSCL level 4", "\x1b[64;1\"p\x1bP$q\"p\x1b\\", "\x1bP1$r64;1\"p\x1b\\"},
    {"DECSCL level 1", "\x1b[61\"p\x1bP$q\"p\x1b\\", "\x1bP1$r61\"p\x1b\\"},
    {"DECSCL out of range ignored", "\x1b[63;1\"p\x1b[70;1\"p\x1bP$q\"p\x1b\\", "\x1bP1$r63;1\"p\x1b\\"},
    {"DECSSDT", "\x1b[2$~\x1bP$q$~\x1b\\", "\x1bP1$r2$~\x1b\\"},
    {"DECSSDT at start", "\x1bP$q$~\x1b\\", "\x1bP1$r0$~\x1b\\"},
    {"DECSASD", "\x1b[2$~\x1b[1$}\x1bP$q$}\x1b\\", "\x1bP1$r1$}\x1b\\"},
    // DECSLPP: the screen's rows until a program asks for a page length, then that length; the
    // host keeps the window's size (CSI 18 t still reports 6 rows).
    {"DECSLPP at start", "\x1bP$qt\x1b\\", "\x1bP1$r6t\x1b\\"},
    {"DECSLPP as last set", "\x1b[36t\x1b[48t\x1bP$qt\x1b\\\x1b[18t", "\x1bP1$r48t\x1b\\\x1b[8;6;20t"},
    {"DECSLPP below 24 is no page length", "\x1b[36t\x1b[23t\x1bP$qt\x1b\\", "\x1bP1$r36t\x1b\\"},
    {"DECSLPP after RIS", "\x1b[36t\x1b" "c\x1bP$qt\x1b\\", "\x1bP1$r6t\x1b\\"},
    {"DECSCPP", "\x1bP$q$|\x1b\\", "\x1bP1$r20$|\x1b\\"},
    {"DECSNLS", "\x1bP$q*|\x1b\\", "\x1bP1$r6*|\x1b\\"},
    {"unknown setting", "\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
    {"empty request", "\x1bP$q\x1b\\", "\x1bP0$r\x1b\\"},
    {"DEL inside the request is dropped", "\x1bP$q\x7fm\x1b\\", "\x1bP1$r0m\x1b\\"},
    {"a control inside the request is kept", "\x1bP$q\x01m\x1b\\", "\x1bP0$r\x1b\\"},
    {"a payload past its limit is dropped", "\x1bP$q" + std::string(5000, 'm') + "\x1b\\", ""},
};

TEST(VtReports, SettingReports) { CHECK_TABLE(kSettingReports); }

// DECSCL levels and the identity and reports each gives (no host callback).
static const ReportCase kLevels[] = {
    {"DA1 at start: VT500 with 132 columns, selective erase, colour, rectangles", "\x1b[c",
     "\x1b[?65;1;6;22;28c"},
    {"DA1 as VT400", "\x1b[64;1\"p\x1b[c", "\x1b[?64;1;6;22;28c"},
    {"DA1 as VT300", "\x1b[63;1\"p\x1b[c", "\x1b[?63;1;6;22c"},
    {"DA1 as VT200", "\x1b[62;1\"p\x1b[c", "\x1b[?62;1;6;22c"},
    {"DA1 as VT100 with advanced video", "\x1b[61\"p\x1b[c", "\x1b[?1;2c"},
    {"DECID answers as DA1", "\x1bZ", "\x1b[?65;1;6;22;28c"},
    {"DA2 as VT525", "\x1b[>c", "\x1b[>65;10;0c"},
    {"DA3", "\x1b[=c", "\x1bP!|00000000\x1b\\"},
    {"DA1 with a parameter other than 0 is not answered", "\x1b[1c", ""},
    {"DECXCPR with the page from VT400 up", "\x1b[2;5H\x1b[?6n", "\x1b[?2;5;1R"},
    {"DECXCPR without a page below VT400", "\x1b[63;1\"p\x1b[2;5H\x1b[?6n", "\x1b[?2;5R"},
    {"a new level resets: origin mode, margins, cursor", "\x1b[2;4r\x1b[?6h\x1b[2;2H\x1b[64;1\"p\x1b[?6$p\x1b[6n",
     "\x1b[?6;2$y\x1b[1;1R"},
    {"the same level keeps the state", "\x1b[2;4r\x1b[?6h\x1b[2;2H\x1b[65;1\"p\x1b[?6$p\x1b[6n",
     "\x1b[?6;1$y\x1b[2;2R"},
    {"DSR keyboard as VT500", "\x1b[?26n", "\x1b[?27;1;0;0n"},
    {"DSR keyboard as VT300", "\x1b[63;1\"p\x1b[?26n", "\x1b[?27;1;0n"},
    {"DSR keyboard as VT200", "\x1b[62;1\"p\x1b[?26n", "\x1b[?27;1n"},
    {"CPR relative to the margins in origin mode", "\x1b[?69h\x1b[3;10s\x1b[2;5r\x1b[?6h\x1b[2;3H\x1b[6n\x1b[?6n",
     "\x1b[2;3R\x1b[?2;3;1R"},
    {"CPR in origin mode, left margin gone with DECLRMM", "\x1b[?69h\x1b[3;10s\x1b[?6h\x1b[1;1H\x1b[?69l\x1b[6n",
     "\x1b[1;3R"},
    {"CPR of a cursor restored above the region it is relative to",
     "\x1b[2;4r\x1b[?6h\x1b[2;1H\x1b" "7\x1b[5;6r\x1b" "8\x1b[6n\x1b[?6n", "\x1b[1;1R\x1b[?1;1;1R"},
    {"CPR of a cursor restored left of the margins it is relative to",
     "\x1b[?69h\x1b[?6h\x1b[1;2H\x1b" "7\x1b[5;9s\x1b" "8\x1b[6n", "\x1b[1;1R"},
    {"DSR operating status", "\x1b[5n", "\x1b[0n"},
    {"DSR printer: none", "\x1b[?15n", "\x1b[?13n"},
    {"DSR user-defined keys: locked", "\x1b[?25n", "\x1b[?21n"},
    {"DSR locator: none", "\x1b[?53n\x1b[?55n", "\x1b[?50n\x1b[?50n"},
    {"DSR locator type", "\x1b[?56n", "\x1b[?57;0n"},
    {"DSR macro space", "\x1b[?62n", "\x1b[0*{"},
    {"DSR memory checksum with its id", "\x1b[?63;7n", "\x1bP7!~0000\x1b\\"},
    {"DSR data integrity", "\x1b[?75n", "\x1b[?70n"},
    {"DSR multiple sessions", "\x1b[?85n", "\x1b[?83n"},
    {"unknown DSR not answered", "\x1b[?9n\x1b[9n", ""},
};

TEST(VtReports, LevelsAndDeviceReports) { CHECK_TABLE(kLevels); }

// 8-bit controls: replies use C1 bytes (CSI 0x9B, DCS 0x90, ST 0x9C, OSC 0x9D).
static const ReportCase kControls[] = {
    {"S8C1T: CPR", "\x1b G\x1b[6n", "\x9b" "1;1R"},
    {"S8C1T: DECRQSS", "\x1b G\x1bP$qr\x1b\\", "\x90" "1$r1;6r\x9c"},
    {"S8C1T: colour query", "\x1b G\x1b]10;?\x1b\\", "\x9d" "10;rgb:cccc/cccc/cccc\x9c"},
    {"S7C1T back", "\x1b G\x1b F\x1b[5n", "\x1b[0n"},
    {"DECSCL 8-bit", "\x1b[65;0\"p\x1b[5n", "\x9b" "0n"},
    {"DECSCL 8-bit with 2", "\x1b[62;2\"p\x1b[5n", "\x9b" "0n"},
    {"DECSCL 7-bit", "\x1b G\x1b[65;1\"p\x1b[5n", "\x1b[0n"},
    {"DECSCL 8-bit reported", "\x1b[64;0\"p\x1bP$q\"p\x1b\\", "\x90" "1$r64;0\"p\x9c"},
    {"a VT100 has no 8-bit controls", "\x1b[61\"p\x1b G\x1b[5n", "\x1b[0n"},
    {"RIS returns to 7-bit", "\x1b G\x1b" "c\x1b[5n", "\x1b[0n"},
};

TEST(VtReports, EightBitControls) { CHECK_TABLE(kControls); }

// Window operations: reports of what the terminal knows, the title stack; no title reports.
static const ReportCase kWindowOps[] = {
    {"state: not iconified", "\x1b[11t", "\x1b[1t"},
    {"position", "\x1b[13t", "\x1b[3;0;0t"},
    {"text area in characters", "\x1b[18t", "\x1b[8;6;20t"},
    {"screen in characters", "\x1b[19t", "\x1b[9;6;20t"},
    {"pixel sizes unknown: no reply", "\x1b[14t\x1b[16t", ""},
    {"window title report refused", "\x1b]2;secret\x07\x1b[21t", ""},
    {"icon label report refused", "\x1b]1;secret\x07\x1b[20t", ""},
    {"resize requests ignored", "\x1b[8;10;40t\x1b[4;100;100t\x1b[18t", "\x1b[8;6;20t"},
};

TEST(VtReports, WindowOps) { CHECK_TABLE(kWindowOps); }

TEST(VtReports, PixelSizesFromTheHost) {
  BareTerm t(20, 6);
  ASSERT_EQ(ghostty_terminal_resize(t.vt.t, 20, 6, 9, 18), GHOSTTY_SUCCESS);
  t.vt.feed("\x1b[14t\x1b[14;2t\x1b[16t");
  EXPECT_EQ(esc(t.replies), esc("\x1b[4;108;180t\x1b[4;108;180t\x1b[6;18;9t"));
}

// The title stack: CSI 22 ; 0|2 t pushes the window title, CSI 23 ; 0|2 t pops it.
TEST(VtReports, TitleStack) {
  struct Case {
    const char *name;
    std::string input;
    std::string title;
  } cases[] = {
      {"push and pop", "\x1b]2;one\x07\x1b[22;0t\x1b]2;two\x07\x1b[23;0t", "one"},
      {"window title only (2)", "\x1b]2;one\x07\x1b[22;2t\x1b]2;two\x07\x1b[23;2t", "one"},
      {"nested", "\x1b]2;a\x07\x1b[22t\x1b]2;b\x07\x1b[22t\x1b]2;c\x07\x1b[23t", "b"},
      {"pop on an empty stack keeps the title", "\x1b]2;a\x07\x1b[23t", "a"},
      {"icon-only push leaves the window title's stack alone",
       "\x1b]2;a\x07\x1b[22;1t\x1b]2;b\x07\x1b[23;0t", "b"},
  };
  for (const Case &c : cases) {
    VtTerm t(20, 4);
    t.feed(c.input);
    EXPECT_EQ(t.title(), c.title) << c.name;
    VtTerm b(20, 4);
    b.feed_bytewise(c.input);
    EXPECT_EQ(b.title(), c.title) << c.name << " (byte by byte)";
  }
}

// A change of conformance level resets the terminal as RIS does; the level already set does not.
TEST(VtReports, LevelChangeResets) {
  static const ScreenCase cases[] = {
      {"new level clears the screen", 10, 3, "ab\r\ncd\x1b[62;1\"p", {"", ""}, 0, 0},
      {"same level keeps it", 10, 3, "ab\r\ncd\x1b[65;1\"p", {"ab", "cd"}, 2, 1},
      {"a level out of range keeps it", 10, 3, "ab\r\ncd\x1b[66;1\"p\x1b[60\"p", {"ab", "cd"}, 2, 1},
  };
  for (const ScreenCase &c : cases) check_screen_case(c);
}

// What each conformance level permits: controls and modes of later generations are ignored.
static const ReportCase kLevelFeatures[] = {
    {"DECLRMM needs VT400", "\x1b[63;1\"p\x1b[?69h\x1b[?69$p", "\x1b[?69;2$y"},
    {"DECLRMM at VT400", "\x1b[64;1\"p\x1b[?69h\x1b[?69$p", "\x1b[?69;1$y"},
    {"DECNCSM needs VT500", "\x1b[64;1\"p\x1b[?95h\x1b[?95$p", "\x1b[?95;2$y"},
    {"DECNCSM at VT500", "\x1b[?95h\x1b[?95$p", "\x1b[?95;1$y"},
    {"DECSCA needs VT200", "\x1b[61\"p\x1b[1\"q\x1bP$q\"q\x1b\\", "\x1bP1$r0\"q\x1b\\"},
    {"DECSCA at VT200", "\x1b[62;1\"p\x1b[1\"q\x1bP$q\"q\x1b\\", "\x1bP1$r1\"q\x1b\\"},
    {"DECSACE needs VT400", "\x1b[63;1\"p\x1b[2*x\x1bP$q*x\x1b\\", "\x1bP1$r0*x\x1b\\"},
    // DECRQM came with the VT300: a VT100 or VT200 does not answer it.
    {"DECRQM not at VT200", "\x1b[62;1\"p\x1b[?7$p\x1b[4$p", ""},
    {"DECRQM not at VT100", "\x1b[61\"p\x1b[?7$p\x1b[4$p", ""},
    {"DECRQM at VT300", "\x1b[63;1\"p\x1b[?7$p\x1b[4$p", "\x1b[?7;1$y\x1b[4;2$y"},
    {"DECRQCRA not at VT200", "\x1b[62;1\"p\x1b[1;1;1;1;1;1*y", ""},
};

TEST(VtReports, LevelFeatures) { CHECK_TABLE(kLevelFeatures); }

TEST(VtReports, LevelFeatureScreens) {
  static const ScreenCase cases[] = {
      {"DECFRA needs VT400", 10, 3, "\x1b[63;1\"p\x1b[88;1;1;1;3$x", {""}, 0, 0},
      {"DECFRA at VT400", 10, 3, "\x1b[64;1\"p\x1b[88;1;1;1;3$x", {"XXX"}, 0, 0},
      {"DECIC needs VT400", 10, 3, "\x1b[63;1\"pabc\x1b[1G\x1b[2'}", {"abc"}, 0, 0},
      {"DECSED needs VT200", 10, 3, "\x1b[61\"pabc\x1b[?2J", {"abc"}, 3, 0},
  };
  for (const ScreenCase &c : cases) check_screen_case(c);
}

TEST(VtReports, ChecksumFromVt300) {
  BareTerm t(20, 6);
  t.vt.feed("\x1b[63;1\"p\x1b[1;1;1;1;1;1*y");
  EXPECT_EQ(t.replies.rfind("\x1bP1!~", 0), 0u) << esc(t.replies);
}
