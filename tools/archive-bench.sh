#!/usr/bin/env bash
# Measures the archive reader under Wine on large archives made by the real
# tools (ACE: the project's own writer): listing the root of a 5000-member archive of each kind, and
# extracting the last song by name from 1000-member solid RAR and ACE
# archives.
#   tools/archive-bench.sh BUILD_DIR [RUNS]      (a Windows x86_64 build tree)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
ninja -C "$build" -j2 archive_bench archive_bench_fixtures >/dev/null
export DISPLAY=$("$(dirname "$0")/wine-env.sh" start "$build")
fx=$build/fixtures/bench
win() { echo "Z:${1//\//\\}"; }
run() { "$build/wine-run.sh" "$build/bin/archive_bench.exe" "$@"; }
for a in many5000.zip many5000.rar many5000.ace; do
  [ -f "$fx/$a" ] && run list "$(win "$fx/$a")" "$runs"
done
[ -f "$fx/solid1000.rar" ] && run extract "$(win "$fx/solid1000.rar")" '\Set 09' 'Song 04999.spc' "$runs"
[ -f "$fx/solid1000.ace" ] && run extract "$(win "$fx/solid1000.ace")" '\Set 09' 'Song 04999.spc' "$runs"
true
