#!/usr/bin/env bash
# Builds the release a Windows user downloads: dist/velto-<version>-win64.zip with
# velto.exe (the window, the daemon), veltoctl.exe (the console controller),
# README.md, LICENSE.txt (the project's MIT licence) and THIRD-PARTY-NOTICES.txt
# (the About card's licences page, written from the same table by the native
# tool about_notices). The version is the build's (VELTO_VERSION in CMakeLists.txt).
# The zip is written under a temporary name, checked, then moved into place.
#   usage: scripts/package.sh [OUT_DIR]   (default: dist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out_dir=${1:-$root/dist}
for tool in zip unzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "package: '$tool' is not installed (Debian package $tool)" >&2; exit 2; }
done

"$root/scripts/build.sh" windows velto veltoctl -j4 >/dev/null
"$root/scripts/build.sh" native about_notices -j4 >/dev/null
version=$(tr -d '[:space:]' < "$root/build/windows/velto_version.txt")
[ -n "$version" ] || { echo "package: no version in build/windows/velto_version.txt" >&2; exit 1; }
name=velto-$version-win64

stage=$(mktemp -d "${TMPDIR:-/tmp}/velto-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$root/build/windows/velto_main/velto.exe" "$stage/velto.exe"
cp "$root/build/windows/velto_main/veltoctl.exe" "$stage/veltoctl.exe"
cp "$root/README.md" "$stage/README.md"
cp "$root/LICENSE" "$stage/LICENSE.txt"
# The sanitizer runtime of the native tree must not fail the tool on its own leaks report.
ASAN_OPTIONS=detect_leaks=0 "$root/build/native/tools/about_notices" "$stage/THIRD-PARTY-NOTICES.txt"

# veltoctl.exe must be the console program (PE subsystem 3), velto.exe the window program (2).
subsystem() { python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(4096)
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0"
print(struct.unpack_from("<H", data, pe + 24 + 68)[0])
PY
}
[ "$(subsystem "$stage/veltoctl.exe")" = 3 ] || { echo "package: veltoctl.exe is not a console program" >&2; exit 1; }
[ "$(subsystem "$stage/velto.exe")" = 2 ] || { echo "package: velto.exe is not a window program" >&2; exit 1; }

mkdir -p "$out_dir"
zip_file=$out_dir/$name.zip
part=$out_dir/.$name.zip.part
rm -f "$part"
files=(velto.exe veltoctl.exe README.md LICENSE.txt THIRD-PARTY-NOTICES.txt)
(cd "$stage" && zip -q -X -9 "$part" "${files[@]}")
# Checked before it replaces an earlier zip: whole, and holding exactly these files.
unzip -tq "$part" >/dev/null || { rm -f "$part"; echo "package: the zip does not test whole" >&2; exit 1; }
listed=$(unzip -Z1 "$part" | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "${files[@]}" | sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || { rm -f "$part"; echo "package: the zip holds '$listed'" >&2; exit 1; }
mv -f "$part" "$zip_file"
echo "$zip_file"
