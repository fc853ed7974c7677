#!/usr/bin/env bash
# The Windows git runner under Wine against a stand-in git.exe: makes test
# repositories with Debian's git, records Debian git's answers to every command the
# jobs run (git_record.py), puts the stand-in on a folder of its own as git.exe and
# runs the Windows test program with VELTO_GIT_FIXTURES pointing at it all.
#   tests/agents/git_runner_wine.sh TEST_EXE STANDIN_EXE
# Exit codes: 0 passed, 1 failed, 77 skipped (git, python3 or wine missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: git_runner_wine.sh TEST_EXE STANDIN_EXE (both must exist)" >&2
  exit 2
fi
for t in git python3 wine; do
  command -v "$t" >/dev/null 2>&1 || { echo "git_runner_wine: SKIP: '$t' is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/velto-git-runner.XXXXXX)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
g() { git -C "$work/$1" "${@:2}" >/dev/null 2>&1; }

git init -q -b main "$work/r" && g r config user.name t && g r config user.email t@t
printf 'a\nb\nc\n' >"$work/r/a.txt"
printf 'x\n' >"$work/r/b.txt"
printf '\0\1\2' >"$work/r/bin.dat"
printf 'lf\n' >"$work/r/crlf.txt"
mkdir -p "$work/r/sub" && printf 'k\n' >"$work/r/sub/keep.txt"
g r add . && g r commit -qm one
g r checkout -qb feature/x
printf 'a\nB\nc\nd\ne\n' >"$work/r/a.txt"
rm "$work/r/b.txt"
printf '\0\3' >"$work/r/bin.dat"
printf 'n\n' >"$work/r/new file.txt"
printf 'n\n' >"$work/r/$(printf '\xc3\xb1')ame.txt"
g r config core.autocrlf true
printf 'lf\nmore\n' >"$work/r/crlf.txt"

git init -q -b main "$work/fresh" && printf 'x\n' >"$work/fresh/staged.txt" && g fresh add staged.txt
git init -q -b main "$work/detached" && g detached config user.name t && g detached config user.email t@t
printf 'd\n' >"$work/detached/d.txt" && g detached add . && g detached commit -qm d && g detached checkout -q --detach HEAD

# A file kept in UTF-16 through working-tree-encoding (git diffs it as UTF-8 text)
# and one converted from UTF-16 to UTF-8 (git reads the old one as binary).
git init -q -b main "$work/enc" && g enc config user.name t && g enc config user.email t@t
printf '*.txt text working-tree-encoding=UTF-16LE-BOM eol=CRLF\n' >"$work/enc/.gitattributes"
{ printf '\377\376'; printf 'alpha\r\nbeta\r\n' | iconv -t UTF-16LE; } >"$work/enc/w.txt"
printf 'one\ntwo\n' | iconv -t UTF-16 >"$work/enc/conv.dat"
g enc add . && g enc commit -qm one
{ printf '\377\376'; printf 'alpha\r\nBETA\r\ngamma\r\n' | iconv -t UTF-16LE; } >"$work/enc/w.txt"
printf 'one\ntwo\nthree\n' >"$work/enc/conv.dat"

python3 "$here/git_record.py" "$work/standin" "$work/r" "$work/r/sub" "$work/fresh" "$work/detached" "$work/enc" ||
  { echo "git_runner_wine: recording git's answers failed" >&2; exit 1; }
mkdir -p "$work/bin"
cp "$2" "$work/bin/git.exe"

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
VELTO_GIT_FIXTURES=$(winpath "$work") "$root/scripts/wine-run.sh" "$1"
