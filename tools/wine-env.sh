#!/usr/bin/env bash
# Prepares a headless Wine session for a Windows build tree:
#   tools/wine-env.sh start BUILD_DIR   start Xvfb (when no display is usable), boot the
#                                       build's prefix, keep a wine server running
#   tools/wine-env.sh stop BUILD_DIR    stop that wine server (and the Xvfb it started)
# Prints the DISPLAY to use on start.
set -euo pipefail
action=$1
build=$(cd "$2" && pwd)
run="$build/wine-run.sh"
state="$build/wine-session"
mkdir -p "$state"
prefix=$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$run")
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

display_works() { [ -n "${1:-}" ] && DISPLAY=$1 xdpyinfo >/dev/null 2>&1; }

case "$action" in
start)
  disp=""
  if [ -f "$state/display" ] && display_works "$(cat "$state/display")"; then
    disp=$(cat "$state/display")
  elif [ -z "${VELMORA_XVFB:-}" ] && display_works "${DISPLAY:-}"; then
    disp=$DISPLAY
  else
    for n in $(seq 90 130); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
      echo $! > "$state/xvfb.pid"
      for _ in $(seq 50); do display_works ":$n" && break; sleep 0.1; done
      if display_works ":$n"; then disp=":$n"; break; fi
    done
  fi
  [ -n "$disp" ] || { echo "wine-env: no X display could be started" >&2; exit 1; }
  echo "$disp" > "$state/display"
  # A PulseAudio server of the session's own with a null sink: headless
  # sound that is consumed in real time. A socket left by a server that is
  # gone (killed with the machine's session) is cleared first, or Wine would
  # fall back to ALSA's null device without a word.
  pulse_pid=$(cat "$state/pulse/pid" 2>/dev/null || true)
  if [ -S "$state/pulse/native" ] && ! { [ -n "$pulse_pid" ] && kill -0 "$pulse_pid" 2>/dev/null; }; then
    rm -rf "$state/pulse"
  fi
  if command -v pulseaudio >/dev/null 2>&1 && [ ! -S "$state/pulse/native" ]; then
    mkdir -p "$state/pulse"
    XDG_RUNTIME_DIR="$state" HOME="$state" pulseaudio -n --daemonize=yes --exit-idle-time=-1 \
      --disallow-exit --use-pid-file=yes -L module-null-sink \
      -L "module-native-protocol-unix socket=$state/pulse/native" >"$state/pulse.log" 2>&1 || true
    for _ in $(seq 50); do [ -S "$state/pulse/native" ] && break; sleep 0.1; done
  fi
  # Boot the prefix (first use) and keep one wine server for the whole session.
  DISPLAY=$disp "$run" cmd /c exit >/dev/null 2>&1 || true
  WINEPREFIX=$prefix "$wineserver" -p >/dev/null 2>&1 || true
  echo "$disp"
  ;;
stop)
  WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
  if [ -S "$state/pulse/native" ]; then
    XDG_RUNTIME_DIR="$state" HOME="$state" pulseaudio --kill >/dev/null 2>&1 || true
    rm -rf "$state/pulse"
  fi
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
  ;;
*) echo "usage: wine-env.sh start|stop BUILD_DIR" >&2; exit 2 ;;
esac
