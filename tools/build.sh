#!/usr/bin/env bash
# Configures and builds the given build trees (default: all three).
#   native  portable code, natively, with AddressSanitizer and UBSan, and its tests
#   win64   the Windows program, libraries and tests for x86_64 (run under Wine)
#   win32   the same for i686 (compiled and linked, not run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
jobs=${VELMORA_JOBS:-$(nproc)}
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(native win64 win32)
for tree in "${trees[@]}"; do
  case "$tree" in
    native) args=(-DVELMORA_SANITIZE=ON) ;;
    win64)  args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake) ;;
    win32)  args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake) ;;
    *) echo "build.sh: unknown build tree $tree" >&2; exit 2 ;;
  esac
  echo "== building $tree"
  mkdir -p build
  cmake -S . -B "build/$tree" -G Ninja "${args[@]}" >"build/.configure-$tree.log" 2>&1 \
    || { mkdir -p build; cat "build/.configure-$tree.log" >&2; exit 1; }
  start=$SECONDS
  ninja -C "build/$tree" -j "$jobs"
  echo "== $tree built in $((SECONDS - start)) s"
done
