#!/usr/bin/env python3
"""Records what Debian's git answers to every command Velto's git jobs run on the
given folders, as the replay table of the stand-in git.exe (tests/agents/git_standin.cpp).

  git_record.py OUT_DIR FOLDER...

For each folder: the status job (top folder, branch, numstat against HEAD and against
the empty tree, the porcelain status), the alert summary, and for every path the status
lists the file-diff commands (against HEAD, against the empty tree, the tracked check,
the no-index comparison, the old file in HEAD). Folders are written in Wine's drive form (Z:\\...), and the
top folder git reports is answered in that form too, with forward slashes as Git for
Windows prints it. OUT_DIR gets replay.txt and one answer file per call.
"""
import os
import subprocess
import sys

FIXED = ["--no-pager", "--no-optional-locks", "--literal-pathspecs", "-c", "core.quotepath=false", "-c",
         "core.fsmonitor=false"]
EMPTY_TREE = "4b825dc642cb6eb9a060e54bf8d69288fbee4904"


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null", LC_ALL="C")
    rows = []

    def record(folder, args, answer=None):
        run = subprocess.run(["git"] + FIXED + args, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        data = run.stdout if answer is None else answer(run.stdout)
        name = "%04d.out" % len(rows)
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        rows.append("%s\t%s\t%d\t%s" % (wine_path(folder), "|".join(FIXED + args), run.returncode, name))
        return run

    for folder in sys.argv[2:]:
        folder = os.path.abspath(folder)
        top_run = record(folder, ["rev-parse", "--show-toplevel"],
                         lambda out: ("Z:" + out.decode().strip() + "\n").encode() if out.strip() else out)
        if top_run.returncode != 0:
            continue
        top = top_run.stdout.decode().strip()
        record(top, ["symbolic-ref", "--short", "HEAD"])
        record(top, ["diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", "HEAD", "--"])
        record(top, ["diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", EMPTY_TREE, "--"])
        status = record(top, ["status", "--porcelain=v1", "-z", "--untracked-files=all"])
        if folder != top:  # the alert summary runs in the pane's folder
            record(folder, ["diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", "HEAD", "--"])
            record(folder, ["diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", EMPTY_TREE, "--"])
            record(folder, ["status", "--porcelain=v1", "-z", "--untracked-files=all"])
        fields = status.stdout.split(b"\0")
        paths = []
        i = 0
        while i < len(fields):
            field = fields[i]
            i += 1
            if len(field) < 4:
                continue
            paths.append(field[3:].decode("utf-8", "replace"))
            if field[0:1] in (b"R", b"C") or field[1:2] in (b"R", b"C"):
                i += 1
        for path in paths:
            record(top, ["diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-renames", "-U3", "HEAD", "--", path])
            record(top, ["diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-renames", "-U3", EMPTY_TREE, "--", path])
            record(top, ["ls-files", "--error-unmatch", "--", path])
            record(top, ["diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-index", "-U3", "--", "/dev/null", path])
            record(top, ["cat-file", "blob", "HEAD:" + path])  # the old file of one git reads as binary
    with open(os.path.join(out_dir, "replay.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
