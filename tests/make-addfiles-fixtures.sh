#!/usr/bin/env bash
# Makes the add-files worker's fixtures from the demo songs with the real
# tools:  make-addfiles-fixtures.sh DEMOS OUTDIR [bench]
#   tree/       songs three folders deep, a file of another kind and a folder
#               link back to the top of the tree
#   songs.zip, songs.rar, songs.rsn, solid.rar
#               One.spc, "Disc 1/Two.spc", "Disc 1/Three.spc"
#   bad.rar     no archive at all
set -euo pipefail
demos=$1
out=$2
if [ "${3:-}" = bench ]; then
  # solid500.rar: 500 songs in 5 folders, one solid archive
  rm -rf "$out" && mkdir -p "$out/stage"
  songs=("$demos"/0[1-4]-*.spc)
  for i in $(seq 0 499); do
    mkdir -p "$out/stage/Set $((i / 100))"
    cp "${songs[$((i % 4))]}" "$out/stage/Set $((i / 100))/Song $i.spc"
  done
  (cd "$out/stage" && rar a -idq -qo- -r -s "$out/solid500.rar" . >/dev/null)
  rm -rf "$out/stage"
  exit 0
fi
rm -rf "$out"
mkdir -p "$out/tree/A/B/C"
cp "$demos/01-lantern-morning.spc" "$out/tree/Top.spc"
cp "$demos/02-glass-orchard.spc" "$out/tree/A/Alpha.spc"
cp "$demos/03-copper-clockwork.spc" "$out/tree/A/B/Beta.spc"
cp "$demos/04-harbor-waltz.spc" "$out/tree/A/B/C/Gamma.sp1"
echo "not a song" > "$out/tree/readme.txt"
ln -s ../../.. "$out/tree/A/B/C/Up"
stage=$out/stage
mkdir -p "$stage/Disc 1"
cp "$demos/01-lantern-morning.spc" "$stage/One.spc"
cp "$demos/02-glass-orchard.spc" "$stage/Disc 1/Two.spc"
cp "$demos/03-copper-clockwork.spc" "$stage/Disc 1/Three.spc"
(cd "$stage" && zip -q -X -r "$out/songs.zip" .)
if command -v rar >/dev/null; then
  (cd "$stage" && rar a -idq -qo- -r "$out/songs.rar" . >/dev/null)
  (cd "$stage" && rar a -idq -qo- -r -s "$out/solid.rar" . >/dev/null)
  cp "$out/songs.rar" "$out/songs.rsn"
fi
rm -rf "$stage"
head -c 3000 /dev/urandom > "$out/bad.rar"
