#!/usr/bin/env python3
"""Compares vt_dump with vt-reference on byte streams: prints what differs.

  compare_ref.py [--vt-dump PATH] [--reference PATH] COLS ROWS FILE...

Runs `vt_dump --json --ref-colors` (so both use the reference's default colours) and the
reference tool from shared/tools, and reports differences in lines, cell attributes, cursor,
alternate screen, scrollback length and responses. Exit status 1 when anything differs. A
difference is a question to settle with xterm's documentation, not a verdict: the reference has
faults of its own.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, timeout=120)
    if p.returncode != 0:
        return None, p.stderr.decode(errors="replace").strip()[-300:]
    return json.loads(p.stdout), None


def compare(a, b):
    out = []
    for key in ("cursor", "cursorVisible", "alt", "scrollback", "responses"):
        if a.get(key) != b.get(key):
            out.append("%s: ours %r, reference %r" % (key, a.get(key), b.get(key)))
    for i, (la, lb) in enumerate(zip(a["lines"], b["lines"])):
        if la != lb:
            out.append("row %d text: ours %r, reference %r" % (i, la, lb))
    for i, (ra, rb) in enumerate(zip(a["attrs"], b["attrs"])):
        for j, (ca, cb) in enumerate(zip(ra, rb)):
            if ca != cb:
                out.append("row %d col %d attrs: ours %s, reference %s" % (i, j, ca, cb))
                break
    return out


def main(argv):
    vt_dump = os.path.join(ROOT, "build", "vtx-native", "vt", "tools", "vt_dump")
    reference = os.path.join(ROOT, "..", "shared", "tools", "vt-reference", "vt-reference")
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == "--vt-dump":
            vt_dump = argv[i + 1]
            i += 2
        elif argv[i] == "--reference":
            reference = argv[i + 1]
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) < 3:
        print(__doc__.strip())
        return 2
    cols, rows, files = args[0], args[1], args[2:]
    differing = 0
    for f in files:
        ours, err = run([vt_dump, "--json", "--ref-colors", cols, rows, f])
        if ours is None:
            print("%s: vt_dump failed: %s" % (f, err))
            differing += 1
            continue
        ref, err = run([reference, cols, rows, f])
        if ref is None:
            print("%s: reference failed (its own fault?): %s" % (f, err))
            continue
        diffs = compare(ours, ref)
        if diffs:
            differing += 1
            print("%s: %d differences" % (f, len(diffs)))
            for d in diffs[:12]:
                print("  " + d)
        else:
            print("%s: same" % f)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
