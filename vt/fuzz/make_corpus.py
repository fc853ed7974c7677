#!/usr/bin/env python3
"""Writes the seed corpus of vt_fuzz (vt/fuzz/corpus): small inputs in the target's format.

Input format (see vt_fuzz.cpp): byte 0 picks the columns, byte 1 the rows; the rest is terminal
output, except that 0xFF starts a command: 'r' cols rows (resize), 'u' (render-state update and
row walk), 's' (snapshot round trip), 'v' n (scroll the viewport), 'f' needle 0xFF (search),
'd' (the remaining bytes are a snapshot to decode), 'x' bytes 0xFF (split-feed comparison).
Rerunning rewrites the same files.
"""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
E = b"\x1b"

def size(cols, rows):
    # Up to 200 columns one per byte value, then steps of 4 (vt_fuzz.cpp's pick_cols).
    assert cols <= 200 or (cols - 200) % 4 == 0
    return bytes([cols - 1 if cols <= 200 else 199 + (cols - 200) // 4, rows - 1])

def clusters_line(cluster, count):
    return (cluster * count).encode() + b"\r\n"

COMBINING = "e" + "\u0301" * 23                                # 24 code points: the most a cell keeps
FAMILY = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"  # one wide cell

SEEDS = {
    "plain": size(80, 24) + b"hello world\r\n" * 30,
    "wrap_narrow": size(5, 3) + b"abcdefghijklmnopqrstuvwxyz\r\n0123456789",
    "wide_last_col": size(5, 2) + "abcd中文字\r\n😀😀😀".encode(),
    "one_column": size(1, 1) + "中a😀\u0301".encode() + E + b"[2J",
    "graphemes": size(20, 4) + "e\u0301\u0323 👨‍👩‍👧 🇩🇪🇫🇷 👋🏽 ❤️ 1️⃣ 각".encode(),
    "sgr": size(40, 5) + E + b"[1;3;4:3;9;53;38;5;196;48;2;10;20;30;58:2::1:2:3mX" + E + b"[0;7;8;2;5mY" + E + b"[m",
    "alt_screen": size(20, 5) + b"primary\r\n" + E + b"[?1049h" + E + b"[Halt" + E + b"[?1049l" + E + b"[?47hx" + E + b"[?47l",
    "scroll_region": size(10, 6) + E + b"[2;4r" + E + b"[4H" + b"a\nb\nc\nd\n" + E + b"M" * 4 + E + b"[3S" + E + b"[2T" + E + b"[r",
    "editing": size(12, 4) + b"0123456789AB" + E + b"[1;3H" + E + b"[4@" + E + b"[2P" + E + b"[3X" + E + b"[1K" + E + b"[2L" + E + b"[1M" + E + b"[5b",
    "tabs": size(30, 3) + b"a\tb\tc" + E + b"H" + E + b"[3g" + E + b"[2I" + E + b"[1Z" + E + b"[0g",
    "cursor_moves": size(20, 10) + E + b"[5;5H" + E + b"[2A" + E + b"[3B" + E + b"[4C" + E + b"[9D" + E + b"[2E" + E + b"[1F" + E + b"[7G" + E + b"[3d" + E + b"[2a" + E + b"[2e",
    "modes": size(20, 5) + E + b"[?7l" + b"x" * 30 + E + b"[?7h" + E + b"[?6h" + E + b"[1;1H" + E + b"[4h" + b"ins" + E + b"[4l" + E + b"[?25l",
    "save_restore": size(20, 5) + E + b"[3;3H" + E + b"7" + E + b"[1;31m" + E + b"[H" + E + b"8X" + E + b"[s" + E + b"[u",
    "charsets": size(20, 3) + E + b"(0lqqk\r\nx  x\r\nmqqj" + E + b"(B" + b"\x0e" + b"abc" + b"\x0f",
    "ris_decstr": size(20, 3) + b"junk" + E + b"[5;10r" + E + b"[!p" + b"more" + E + b"c" + b"after",
    "decaln": size(8, 4) + E + b"#8",
    "replies": size(80, 24) + E + b"[c" + E + b"[>c" + E + b"[=c" + E + b"[6n" + E + b"[5n" + E + b"[?2004$p" + E + b"[>q" + E + b"[18t" + E + b"[?996n",
    "dcs": size(80, 24) + E + b"P$qm" + E + b"\\" + E + b"P+q544e;636f6c73" + E + b"\\" + E + b"P1;2|junk" + E + b"\\",
    "osc_title": size(80, 24) + E + b"]0;title\x07" + E + b"]2;two" + E + b"\\" + E + b"[22t" + E + b"]2;x\x07" + E + b"[23t",
    "osc_colors": size(80, 24) + E + b"]4;1;rgb:ff/00/00\x07" + E + b"]4;1;?\x07" + E + b"]10;?" + E + b"\\" + E + b"]11;#102030\x07" + E + b"]12;red\x07" + E + b"]104;1\x07" + E + b"]110\x07",
    "osc_color_forms": size(40, 6) + E + b"]4;1;rgbi:0.7529411764705882/0.73/1e-1;2;CIEXYZ:0.95047/1/1.08883\x07"
        + E + b"]5;0;CIELab:53.2408/80.0925/67.2032;1;TekHVC:120/50/40" + E + b"\\" + E + b"]10;CIExyY:0.3/0.6/0.7;CIEuvY:0.2/0.47/1\x07"
        + E + b"]13;CIELuv:50/20/-30;?\x07" + E + b"]4;258;?;1;?\x07" + E + b"]105;0\x07" + E + b"]104\x07" + E + b"]119\x07",
    "reports_checksum": size(12, 4) + b"AB  C" + E + b"[1m " + E + b"[m" + E + b"[2K" + E + b"[1;1;1;1;4;12*y" + E + b"[36t"
        + E + b"P$qt" + E + b"\\" + E + b"[1*x" + E + b"P$q*x" + E + b"\\" + E + b"[?60$p" + E + b"[62;1\"p" + E + b"[?7$p"
        + E + b"[?69h" + E + b"[5;10s" + E + b"[1;8H" + E + b"[2Zx",
    "osc_misc": size(80, 24) + E + b"]7;file://host/tmp\x07" + E + b"]8;id=1;http://x\x07link" + E + b"]8;;\x07" + E + b"]9;note\x07" + E + b"]9;4;1;50\x07" + E + b"]777;notify;t;b\x07" + E + b"]52;c;aGVsbG8=\x07" + E + b"]52;c;?\x07",
    "broken_sequences": size(20, 5) + E + b"[1;2" + b"\x18" + b"a" + E + b"[3" + b"\x1a" + b"b" + E + b"]0;no end" + E + b"[31mX" + E + b"P" + b"q" * 300 + E + b"\\" + E + b"_apc" + E + b"\\" + E + b"^pm" + E + b"\\" + E + b"Xsos" + E + b"\\",
    "c0_in_csi": size(20, 5) + E + b"[2\n;3H" + E + b"[\r5C" + E + b"[\x08A",
    "bad_utf8": size(20, 5) + b"\xc3\x28 \xe2\x82 \xf0\x9f\x98 \xed\xa0\x80 \xff\xfe \xc0\xaf \xf8\x88\x80\x80\x80",
    "c1_controls": size(20, 5) + b"\xc2\x9b" + b"31mred" + b"\xc2\x9b0m",
    "huge_params": size(20, 5) + E + b"[99999999;99999999H" + E + b"[65535@" + E + b"[4294967296L" + E + b"[" + b"1;" * 100 + b"m" + E + b"[99999b",
    "sync_paste_focus": size(20, 5) + E + b"[?2026h" + b"frame" + E + b"[?2026l" + E + b"[?2004h" + E + b"[?1004h" + E + b"[?1000h" + E + b"[?1006h" + E + b"[?1003h" + E + b"[?9001h",
    "cursor_style": size(20, 5) + E + b"[5 q" + E + b"[2 q" + E + b"[4 q" + E + b"[0 q" + E + b"[?12h",
    "resize_reflow": size(10, 4) + b"abcdefghijklmnopqrstuvwxyz\r\n" * 5 + b"\xffr\x04\x03" + b"\xffu" + b"\xffr\x13\x05" + b"\xffu" + b"more text",
    "resize_alt": size(20, 5) + b"x" * 50 + E + b"[?1049h" + b"alt" + b"\xffr\x09\x02" + E + b"[?1049l" + b"\xffr\x27\x09",
    "render_between": size(20, 5) + b"line\r\n" * 10 + b"\xffu" + E + b"[2J" + b"\xffu" + b"\xffv\x03" + b"\xffu",
    "snapshot_roundtrip": size(20, 5) + E + b"[1;4;38;5;9m" + b"styled" + E + b"[?1049h" + b"alt" + E + b"]2;t\x07" + b"\xffs" + b"after",
    "snapshot_scrollback": size(10, 3) + b"row\r\n" * 20 + E + b"[3;5r" + E + b"(0" + b"\xffs" + b"\xffu",
    "snapshot_replies_state": size(20, 5) + E + b"[63;2\"p" + E + b"[?1;2004h" + E + b"[?1;2004s" + E + b"]5;1;#102030\x07" + E + b"]17;#405060\x07" + E + b"[2$~" + b"\xffs" + E + b"[?1r" + E + b"[c" + E + b"P$q\"p" + E + b"\\",
    "search": size(20, 5) + b"foo bar FOO baz foo\r\n" * 8 + b"\xfffoo\xff" + b"\xffu" + b"\xfff\xff",
    "decode_garbage": size(20, 5) + b"\xffd" + b"GHOSTSNP" + b"\x01\x00\x00\x00" + b"\xff" * 40,
    "decode_truncated": size(20, 5) + b"\xffd" + b"GHOSTSNP",
    "scrollback_ed3": size(10, 3) + b"x\r\n" * 10 + E + b"[3J" + E + b"[2J",
    "insert_wide": size(6, 2) + "中中中".encode() + E + b"[1;2H" + E + b"[1@" + E + b"[1;4H" + E + b"[1P" + E + b"[1;3H" + b"x",
    "vs16_wrap": size(4, 3) + "abc❤️x".encode() + b"\r\n" + "ab#\ufe0f".encode(),
    "split_feed": size(12, 4) + b"\xffx" + E + b"[1;31mred" + E + b"]2;title\x07" + "中e\u0301👨‍👩‍👧🇩🇪".encode() + E + b"[2;3H" + E + b"[?1049h" + E + b"P$qm" + E + b"\\" + b"\xc3\x28" + E + b"[4:3mX" + b"\xff",
    # Full lines of clusters: they fill the fuzzing build's small grapheme pool (scripts/fuzz.sh).
    "combining_stream": size(80, 24) + clusters_line(COMBINING, 80) + b"\xffu" + clusters_line(COMBINING, 80) + b"\xffs" + b"\xffr\x27\x09" + "x\u0308".encode(),
    "zwj_family_320": size(320, 24) + clusters_line(FAMILY, 160) + b"\xffu" + clusters_line(FAMILY, 160) + b"\xffr\xc7\x17" + b"\xffs" + b"\xffu",
    "split_feed_wrap": size(5, 2) + b"\xffx" + b"abcde" + "中".encode() + b"\r\n" + E + b"[?7l" + b"xyzzy123" + E + b"[6n" + b"\xffu",
}

def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("%d seeds in %s" % (len(SEEDS), OUT))

if __name__ == "__main__":
    main()
