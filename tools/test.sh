#!/usr/bin/env bash
# Builds every tree and runs every test: the native tests (under ASan/UBSan)
# and the Windows tests under Wine, headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/build.sh native win64 win32

status=0
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j "${VELMORA_JOBS:-$(nproc)}" || status=1

echo "== Windows tests under Wine"
display=$(tools/wine-env.sh start build/win64)
trap 'tools/wine-env.sh stop build/win64' EXIT
DISPLAY=$display ctest --test-dir build/win64 --output-on-failure || status=1

exit $status
