#!/usr/bin/env bash
# The certification request made under Wine with the client key passes openssl's
# signature check and names CN = Velto Remote Client.
#   usage: remote_csr_openssl_check.sh WINE_RUN TEST_EXE
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
VELTO_REMOTE_CSR_OUT="Z:${out//\//\\}\\csr.der" "$1" "$2" --gtest_filter='RemoteClientKey.*' > "$out/run.log" 2>&1 || { cat "$out/run.log"; exit 1; }
[ -s "$out/csr.der" ] || { echo "no request written"; exit 1; }
openssl req -inform DER -in "$out/csr.der" -verify -noout -subject 2>&1 | tee "$out/verify.log"
grep -q 'verify OK' "$out/verify.log"
grep -q 'subject=CN = Velto Remote Client' "$out/verify.log"
