#!/usr/bin/env bash
# Builds Velmora for x86_64 Windows and starts it under Wine on the demo songs.
# Without a usable X display it runs on a private Xvfb and saves a screenshot
# to build/velmora.png once the main window is up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/build.sh win64
build=build/win64
display=$(tools/wine-env.sh start "$build")
trap 'tools/wine-env.sh stop "$build"' EXIT
export DISPLAY=$display

args=()
if [ -f "$build/demos/Demo.pl" ]; then
  # The demo playlist, as a Windows path: Wine shows the Unix root as drive Z:.
  args=("$(printf 'Z:%s/%s/demos/Demo.pl' "$root" "$build" | tr / '\\')")
fi

echo "Starting Velmora on display $DISPLAY"
"$build/wine-run.sh" "$build/bin/Velmora.exe" "${args[@]}" &
pid=$!
if [ -f "$build/wine-session/xvfb.pid" ]; then
  for _ in $(seq 100); do
    xdotool search --name '^Velmora' >/dev/null 2>&1 && break
    sleep 0.2
  done
  sleep 2
  import -display "$DISPLAY" -window root build/velmora.png && echo "Screenshot: build/velmora.png"
  echo "Velmora runs headless on $DISPLAY; stop it with Ctrl+C."
fi
wait $pid
