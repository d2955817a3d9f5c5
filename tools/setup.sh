#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (run as root).
# Non-free packages and source packages come from the machine's own Debian
# sources: we copy their entries with the extra components and types added.
set -euo pipefail

stamp=/var/lib/velmora-setup.stamp
want_version=6
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_version" ]; then
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "setup.sh: run as root (it installs packages with apt)" >&2
  exit 1
fi

extra=/etc/apt/sources.list.d/velmora-extra.sources
if [ ! -f "$extra" ]; then
  tmp=$(mktemp)
  # deb822 sources: keep each stanza's URIs and suites, widen components and types.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in *velmora-extra*) continue;; esac
    if grep -q '^Components:.*\bmain\b' "$f" && grep -qi 'debian' "$f"; then
      awk '
        /^Types:/      { print "Types: deb deb-src"; next }
        /^Components:/ { print "Components: main contrib non-free non-free-firmware"; next }
        { print }
      ' "$f" >> "$tmp"
      echo >> "$tmp"
    fi
  done
  # one-line sources.list entries
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -i debian | while read -r _ rest; do
      base=$(echo "$rest" | awk '{print $1, $2}')
      echo "deb $base main contrib non-free non-free-firmware" >> "$tmp.list"
      echo "deb-src $base main contrib non-free non-free-firmware" >> "$tmp.list"
    done || true
  fi
  if [ -s "$tmp" ]; then
    mv "$tmp" "$extra"
  else
    rm -f "$tmp"
  fi
  if [ -s "$tmp.list" ]; then mv "$tmp.list" /etc/apt/sources.list.d/velmora-extra.list; else rm -f "$tmp.list"; fi
  # the widened copy replaces the original stanzas
  for f in /etc/apt/sources.list.d/*.sources; do
    case "$f" in *velmora-extra*) continue;; esac
    if grep -q '^Components:.*\bmain\b' "$f" && grep -qi 'debian' "$f"; then
      mv "$f" "$f.velmora-disabled"
    fi
  done
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends \
  cmake ninja-build make pkg-config git ca-certificates \
  g++ clang libclang-rt-14-dev llvm \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 \
  mingw-w64-tools libz-mingw-w64-dev \
  googletest libgtest-dev libbenchmark-dev \
  wine64 fonts-wine xvfb xauth x11-utils imagemagick libasound2 libasound2-plugins pulseaudio \
  libgme-dev zip unzip rar unrar unace-nonfree dpkg-dev \
  sox xdotool fp-utils libchm-bin chromium

# source packages built for mingw in the build tree (minizip, UnRAR library)
mkdir -p /var/cache/velmora-src
cd /var/cache/velmora-src
# Each package's versions are tried newest first: a mirror may lack the
# source of a security update while carrying the release's.
fetch_source() {
  local pkg=$1
  [ -n "$(ls -d "$pkg"-*/ 2>/dev/null)" ] && return 0
  local v
  for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -urV); do
    apt-get source -q "$pkg=$v" && return 0
  done
  echo "setup.sh: could not fetch the source of $pkg" >&2
  return 1
}
fetch_source zlib
fetch_source unrar-nonfree

echo "$want_version" > "$stamp"
