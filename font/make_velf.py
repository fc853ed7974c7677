#!/usr/bin/env python3
"""Writes the symbols font resource: "VELF", the font's size (u32 LE), raw DEFLATE."""
import struct
import sys
import zlib


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_velf.py font.ttf out.bin")
    with open(sys.argv[1], "rb") as f:
        font = f.read()
    if not 1 <= len(font) <= 0x3FFFFFF:
        sys.exit("make_velf: font size out of range")
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = packer.compress(font) + packer.flush()
    with open(sys.argv[2], "wb") as f:
        f.write(b"VELF" + struct.pack("<I", len(font)) + body)


main()
