#!/usr/bin/env python3
"""Generates vt_unicode_tables.cpp, the two-level property table behind vt_unicode.h.

Reads the Unicode Character Database as Debian's `unicode-data` package installs it
(/usr/share/unicode, or the folder given as the first argument) and writes the table
source beside this script. The generated file is committed, so building the library
never needs the package; rerun this after a Unicode update.

One byte per code point:
  bits 0-1  width: 0 zero-width, 1 narrow, 2 wide (see width_of below)
  bits 2-5  Grapheme_Cluster_Break class (VTU_GB_* in vt_unicode_tables.h)
  bit  6    Extended_Pictographic
  bit  7    narrow emoji base widened by U+FE0F (VS16)
"""
import os
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
OUT_DIR = os.path.dirname(os.path.abspath(__file__))
MAX_CP = 0x110000

GB_CLASSES = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
              "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT"]


def ranges(path):
    """Yields (first, last, fields) for each data line of a UCD property file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            cps = fields[0]
            if ".." in cps:
                a, b = cps.split("..")
                yield int(a, 16), int(b, 16), fields[1:]
            else:
                c = int(cps, 16)
                yield c, c, fields[1:]


def general_categories():
    gc = ["Cn"] * MAX_CP
    first = None
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp, name, cat = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                for c in range(first, cp + 1):
                    gc[c] = cat
                continue
            gc[cp] = cat
    return gc


def main():
    gc = general_categories()

    eaw = ["N"] * MAX_CP
    # Defaults the file's header gives for unassigned code points.
    for a, b in ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                 (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)):
        for c in range(a, b + 1):
            eaw[c] = "W"
    for a, b, f in ranges(os.path.join(UCD, "EastAsianWidth.txt")):
        for c in range(a, b + 1):
            eaw[c] = f[0]

    emoji = set()
    emoji_pres = set()
    ext_pict = set()
    for a, b, f in ranges(os.path.join(UCD, "emoji", "emoji-data.txt")):
        target = {"Emoji": emoji, "Emoji_Presentation": emoji_pres,
                  "Extended_Pictographic": ext_pict}.get(f[0])
        if target is not None:
            target.update(range(a, b + 1))

    vs16_bases = set()
    for line in open(os.path.join(UCD, "emoji", "emoji-variation-sequences.txt"), encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        seq, style = [x.strip() for x in line.split(";")[:2]]
        cps = [int(x, 16) for x in seq.split()]
        if style == "emoji style" and len(cps) == 2 and cps[1] == 0xFE0F:
            vs16_bases.add(cps[0])

    gb = [0] * MAX_CP
    for a, b, f in ranges(os.path.join(UCD, "auxiliary", "GraphemeBreakProperty.txt")):
        cls = GB_CLASSES.index(f[0])
        for c in range(a, b + 1):
            gb[c] = cls

    def width_of(c):
        # Controls: C0, DEL and C1 occupy no cell (the parser handles them anyway).
        if c < 0x20 or 0x7F <= c < 0xA0:
            return 0
        # The soft hyphen is Cf but terminals (xterm, glibc wcwidth) draw it as a cell.
        if c == 0x00AD:
            return 1
        cat = gc[c]
        # Combining marks, format characters (ZWJ, ZWNJ, word joiner, tags) and the
        # variation selectors (Mn) attach to the previous cell.
        if cat in ("Mn", "Me", "Cf"):
            return 0
        # Hangul medial vowels and final consonants combine with a leading consonant.
        if 0x1160 <= c <= 0x11FF or 0xD7B0 <= c <= 0xD7FF:
            return 0
        if eaw[c] in ("W", "F"):
            return 2
        # Emoji presented as emoji by default are wide; this includes the skin-tone
        # modifiers U+1F3FB..1F3FF on their own (after a base they join its cluster).
        if c in emoji_pres:
            return 2
        return 1

    table = bytearray(MAX_CP)
    for c in range(MAX_CP):
        w = width_of(c)
        v = w | (gb[c] << 2)
        if c in ext_pict:
            v |= 0x40
        if w == 1 and c in emoji and c not in emoji_pres and c in vs16_bases:
            v |= 0x80
        table[c] = v

    # Pick the block size that gives the smallest table.
    best = None
    for shift in (6, 7, 8, 9):
        size = 1 << shift
        blocks = {}
        index = []
        for start in range(0, MAX_CP, size):
            blk = bytes(table[start:start + size])
            if blk not in blocks:
                blocks[blk] = len(blocks)
            index.append(blocks[blk])
        total = len(index) * (1 if len(blocks) < 256 else 2) + len(blocks) * size
        if best is None or total < best[0]:
            best = (total, shift, index, list(blocks.keys()))
    total, shift, index, blocks = best
    assert len(blocks) < 65536
    index_type = "uint8_t" if len(blocks) < 256 else "uint16_t"

    out = []
    out.append("// Generated by gen_unicode_tables.py from the Unicode Character Database 15.0")
    out.append("// (Debian package unicode-data). Do not edit; rerun the script instead.")
    out.append("#include \"vt_unicode_tables.h\"")
    out.append("")
    out.append("const vtu_stage1_t vtu_stage1[%d] = {" % len(index))
    for i in range(0, len(index), 16):
        out.append("  " + ",".join(str(x) for x in index[i:i + 16]) + ",")
    out.append("};")
    out.append("")
    out.append("const uint8_t vtu_stage2[%d] = {" % (len(blocks) << shift))
    for blk in blocks:
        for i in range(0, len(blk), 32):
            out.append("  " + ",".join(str(x) for x in blk[i:i + 32]) + ",")
    out.append("};")
    out.append("")
    with open(os.path.join(OUT_DIR, "vt_unicode_tables.cpp"), "w", encoding="utf-8") as f:
        f.write("\n".join(out))

    hdr = []
    hdr.append("// Generated by gen_unicode_tables.py. Do not edit; rerun the script instead.")
    hdr.append("// Layout of the per-code-point property byte read by vt_unicode.cpp.")
    hdr.append("#pragma once")
    hdr.append("#include <stdint.h>")
    hdr.append("")
    hdr.append("#define VTU_TABLE_SHIFT %d" % shift)
    hdr.append("#define VTU_WIDTH_MASK 0x03u")
    hdr.append("#define VTU_GB_SHIFT 2")
    hdr.append("#define VTU_GB_MASK 0x0Fu")
    hdr.append("#define VTU_EXT_PICT 0x40u")
    hdr.append("#define VTU_VS16_WIDEN 0x80u")
    hdr.append("")
    hdr.append("// Grapheme_Cluster_Break classes (UAX #29).")
    hdr.append("enum {")
    for i, name in enumerate(GB_CLASSES):
        hdr.append("  VTU_GB_%s = %d," % (name.upper(), i))
    hdr.append("};")
    hdr.append("")
    hdr.append("typedef %s vtu_stage1_t;" % index_type)
    hdr.append("extern const vtu_stage1_t vtu_stage1[%d];" % len(index))
    hdr.append("extern const uint8_t vtu_stage2[%d];" % (len(blocks) << shift))
    hdr.append("")
    with open(os.path.join(OUT_DIR, "vt_unicode_tables.h"), "w", encoding="utf-8") as f:
        f.write("\n".join(hdr))
    print("shift %d: %d blocks, %d bytes" % (shift, len(blocks), total))
    write_break_test_cases()


def write_break_test_cases():
    """Turns GraphemeBreakTest.txt into a committed table for tests/vt_extra."""
    out_path = os.path.join(OUT_DIR, "..", "..", "..", "tests", "vt_extra",
                            "unicode_grapheme_break_cases.inc")
    rows = []
    with open(os.path.join(UCD, "auxiliary", "GraphemeBreakTest.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            # "÷ 0020 × 0308 ÷": code points with the boundary marks between them.
            tokens = line.split()
            cps = []
            breaks = []
            for t in tokens[1:]:
                if t in ("\u00f7", "\u00d7"):
                    breaks.append(1 if t == "\u00f7" else 0)
                else:
                    cps.append(int(t, 16))
            # breaks[i] is the mark after cps[i]; the last is the end of text.
            rows.append("  {%d, {%s}, {%s}}," % (
                len(cps), ",".join("0x%X" % c for c in cps),
                ",".join(str(b) for b in breaks[:-1]) or "0"))
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("// Generated by vt/src/unicode/gen_unicode_tables.py from GraphemeBreakTest.txt\n")
        f.write("// (Unicode 15.0): {count, code points, break after code point i}.\n")
        f.write("\n".join(rows))
        f.write("\n")


if __name__ == "__main__":
    main()
