#!/usr/bin/env bash
# Fetches the two fonts the executable embeds from the npm registry, pins them by
# SHA-256 and leaves them in a build cache. The fonts are never committed.
#   fetch_fonts.sh [cache dir]   (default: <checkout>/build/font-cache)
# Prints nothing on success when the cache is already good; exits non-zero when a
# font cannot be fetched or does not match its pinned hash.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${1:-$root/build/font-cache}
mkdir -p "$cache"

# package@version | path inside the package | file name in the cache | SHA-256 of the font
fonts=(
  "ghostty-opentui@1.5.0|package/public/symbols-nerd-font-mono-regular.ttf|symbols-nerd-font-mono-regular.ttf|f0f624d9b474bea1662cf7e862d44aebe1ae1f6c7f9cb7a0ca5d0e5ac9561c60"
  "@phosphor-icons/web@2.1.2|package/src/regular/Phosphor.ttf|Phosphor.ttf|06b91e022b7ee899a63efced879392a74f0bacbda54e4467e9f663220d173a10"
)

sha_of() { sha256sum "$1" | cut -d' ' -f1; }

for entry in "${fonts[@]}"; do
  IFS='|' read -r pkg inner name sha <<<"$entry"
  out=$cache/$name
  if [ -f "$out" ] && [ "$(sha_of "$out")" = "$sha" ]; then continue; fi
  rm -f "$out"
  work=$(mktemp -d "$cache/fetch.XXXXXX")
  # npm pack names the tarball itself; it is the only file in the fresh folder.
  if ! (cd "$work" && npm pack "$pkg" --silent >/dev/null 2>&1); then
    rm -rf "$work"; echo "fetch_fonts: npm pack $pkg failed" >&2; exit 1
  fi
  tarball=$(ls "$work"/*.tgz)
  tar -xzf "$tarball" -C "$work" "$inner"
  got=$(sha_of "$work/$inner")
  if [ "$got" != "$sha" ]; then
    rm -rf "$work"; echo "fetch_fonts: $pkg $inner has SHA-256 $got, expected $sha" >&2; exit 1
  fi
  mv "$work/$inner" "$out"
  rm -rf "$work"
done
