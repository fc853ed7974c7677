#!/usr/bin/env python3
"""Writes the preview fixtures that need a real producer into OUTDIR: SQLite
databases (Python's sqlite3), a WAV file (wave) and images (ImageMagick).
Files the tests can write byte by byte are made by the tests themselves."""
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import wave

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def make_db(name, wal):
    path = os.path.join(out, name)
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=4096")
    if wal:
        db.execute("PRAGMA journal_mode=WAL")
    db.execute("CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL)")
    db.execute("CREATE INDEX users_name ON users(name)")
    db.execute("INSERT INTO users (name) VALUES ('ada')")
    db.commit()
    if wal:
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    return path


rollback = make_db("rollback.db", False)
make_db("wal.db", True)
# The page-size field 1 means 65536.
with open(rollback, "rb") as f:
    data = bytearray(f.read())
data[16:18] = b"\x00\x01"
with open(os.path.join(out, "page1.db"), "wb") as f:
    f.write(data)
# A valid header followed by garbage.
with open(os.path.join(out, "garbage.db"), "wb") as f:
    f.write(bytes(data[:100]) + bytes((i * 37 + 11) & 0xFF for i in range(5000)))

with wave.open(os.path.join(out, "stereo.wav"), "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(b"\x00\x00" * 2 * 441)

convert = shutil.which("convert")
if convert:
    for ext in ("png", "jpg", "bmp", "gif", "tga", "ico"):
        subprocess.run([convert, "-size", "48x32", "gradient:red-blue", os.path.join(out, "image." + ext)],
                       check=True)
    subprocess.run([convert, "-size", "64x48", "gradient:red-blue", "-interlace", "Plane", os.path.join(out, "progressive.jpg")],
                   check=True)
    with open(os.path.join(out, "image.png"), "rb") as f:
        png = f.read()
    with open(os.path.join(out, "truncated.png"), "wb") as f:
        f.write(png[: len(png) // 2])

with open(os.path.join(out, "stamp"), "w") as f:
    f.write("ok\n")
