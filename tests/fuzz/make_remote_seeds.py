#!/usr/bin/env python3
# Writes the seed corpus of remote_fuzz (corpus/remote): one well-formed input
# per reader, so fuzzing starts from accepted frames. Byte 0 picks the reader.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, 'corpus', 'remote')
os.makedirs(out, exist_ok=True)

def frame(t, lane, rid, payload):
    return b'VLR2' + struct.pack('<HHHHIQ', 3, t, lane << 8, 0, len(payload), rid) + payload

def cell(cp, flags=0):
    return struct.pack('<IIIIIIHH', cp, 0, 0, 0, 0xFF0000FF, 0x000000FF, flags, 0)

def screen(server, session, epoch, gen, base, seq, cols, rows, flags, runs):
    head = struct.pack('<QQQQQQIIIIIII', server, session, epoch, gen, base, seq, cols, rows, 0, 0, 1, flags, len(runs))
    body = b''
    for (r, c, cells) in runs:
        body += struct.pack('<III', r, c, len(cells)) + b''.join(cells)
    return head + body

seeds = {
    'stream_two_frames': b'\x00\x07' + frame(6, 1, 1000, struct.pack('<HH', 4, 0)) + frame(22, 2, 1, b''),
    'screen_full': b'\x01' + screen(7, 9, 11, 1, 0, 1, 4, 2, 1, [(0, 0, [cell(0x41)] * 4), (1, 0, [cell(0x42, 0x1000)] * 4)]),
    'screen_delta': b'\x02' + screen(7, 9, 11, 1, 5, 6, 4, 2, 0, [(0, 1, [cell(0x78)]), (1, 0, [cell(0x79)] * 2)]),
    'screen_full_alternate': b'\x02' + screen(7, 9, 11, 2, 0, 1, 2, 1, 3, [(0, 0, [cell(0x4E00, 1), cell(0, 2)])]),
    'history_page': b'\x03' + struct.pack('<QQQQIIII', 7, 9, 11, 1, 100, 10, 2, 3) + cell(0x61) * 6 + struct.pack('<QQ', 4, 6),
    'catalog': b'\x04' + struct.pack('<HHI', 9, 0, 2) + struct.pack('<HHH', 4, 9, 0) + b'bash/bin/bash'
               + struct.pack('<HHH', 3, 7, 2) + b'cmdcmd.exeXY',
    'hello': b'\x05' + struct.pack('<QQII', 7, 11, 0, 0x29) + bytes(range(32)),
    'list_sessions': b'\x05' + struct.pack('<HHI', 1, 0, 1) + struct.pack('<QQIIQ', 1, 0, 0, 0, 0),
    'enroll_reply': b'\x06' + struct.pack('<Q', 7) + bytes(range(32)) + struct.pack('<I', 3) + b'abc' + struct.pack('<I', 2) + b'de',
    'invitation': b'\x07' + b'velto://127.0.0.1:4433/enroll?token=' + b'0123456789abcdef' * 4 + b'&pin=' + b'ABCDEF0123456789' * 4 + b'&server_id=7',
}
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
