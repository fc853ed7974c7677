#!/usr/bin/env python3
# Writes the seed corpus of the session file fuzzer: one valid file of each
# kind (sessions.bin of versions 1 and 6, a snapshot, a preview, a JSON copy),
# each behind the byte that picks its reader.
import os, struct
here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)

def sessions_v6():
    rec = bytearray(31576)
    struct.pack_into("<I", rec, 0, 1)
    rec[4:8] = b"Main"
    struct.pack_into("<III", rec, 68, 1, 1, 1)           # active panel, focused pane, panel count
    struct.pack_into("<II", rec, 80, 1, 0)              # panel 1, tab 0
    struct.pack_into("<I", rec, 208, 1)                 # one column
    struct.pack_into("<II", rec, 212, 1, 1)             # one panel: id 1
    struct.pack_into("<ff", rec, 248, 640.0, 1.0)       # width, weight
    struct.pack_into("<I", rec, 1364, 2)
    for t in range(2):
        at = 1368 + t * 944
        struct.pack_into("<II", rec, at, t + 1, 1)
        rec[at + 73:at + 78] = b"title"
        rec[at + 144:at + 151] = b"cmd.exe"
        rec[at + 400:at + 406] = b"C:\\src"
    return b"VELS" + struct.pack("<III", 6, 0, 1) + bytes(rec)

def sessions_v1():
    rec = bytearray(19604)
    struct.pack_into("<I", rec, 0, 3)
    struct.pack_into("<II", rec, 68, 1, 1)
    struct.pack_into("<II", rec, 76, 1, 0)
    struct.pack_into("<III", rec, 204, 1, 1, 1)
    struct.pack_into("<III", rec, 784, 1, 1, 1)
    return b"VELS" + struct.pack("<III", 1, 0, 1) + bytes(rec)

snapshot = b"SVLV" + struct.pack("<IIIIIQQQQQ", 1, 0, 0, 80, 0, 0, 0, 0, 0, 0)
snapshot += struct.pack("<Q", 12) + b"GHOSTSNP\x01\x00\x00\x00"
preview = b"PVLV" + struct.pack("<IIII", 1, 56, 2, 1) + bytes(2 * 56)
json = b'{\n  "active_session_idx": 0,\n  "sessions": [\n    {\n      "id": 1,\n      "name": "Main \\"W\\"",\n' \
       b'      "active_panel": 1,\n      "tabs": [\n      ]\n    }\n  ]\n}\n'

seeds = {"sessions_v6": b"\x00" + sessions_v6(), "sessions_v1": b"\x00" + sessions_v1(),
         "snapshot": b"\x01" + snapshot, "preview": b"\x02" + preview, "json": b"\x03" + json}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
