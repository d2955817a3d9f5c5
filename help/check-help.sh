#!/usr/bin/env bash
# Checks the built help file: every page of the sources is in it, the
# contents, the index and the pages' links lead to pages that are there, and
# the keyboard page names every key of the main window's accelerator table;
# with VELMORA_HELP_SHOTS set and Chromium installed, every page is rendered
# there as help-PAGE.png and must not come out blank.
#   check-help.sh CHM RC_FILE HELP_SOURCE_DIR
set -euo pipefail
chm=$1 rc=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check-help: $*" >&2; failures=$((failures + 1)); }

extract_chmLib "$chm" "$work/out" >/dev/null
for page in "$src"/*.htm "$src"/*.css "$src"/Velmora.hhc "$src"/Velmora.hhk; do
  name=$(basename "$page")
  if [ ! -f "$work/out/$name" ]; then fail "$name is not in the help file"; continue; fi
  cmp -s "$page" "$work/out/$name" || fail "$name differs from its source"
done

# links of the contents and index, and of every page
for f in "$work/out"/Velmora.hhc "$work/out"/Velmora.hhk; do
  grep -o 'name="Local" value="[^"]*"' "$f" | sed 's/.*value="//; s/"$//' | while read -r target; do
    [ -f "$work/out/$target" ] || echo "$(basename "$f") -> $target"
  done
done > "$work/missing"
for f in "$work/out"/*.htm; do
  grep -o 'href="[^"]*"' "$f" | sed 's/href="//; s/"$//; s/#.*//' | while read -r target; do
    [ -z "$target" ] || [ -f "$work/out/$target" ] || echo "$(basename "$f") -> $target"
  done
done >> "$work/missing"
while read -r line; do fail "broken link: $line"; done < "$work/missing"

# every accelerator, spelt as the menus spell keys
sed -n '/ACCELERATORS/,/^END/p' "$rc" | grep 'VIRTKEY' | while IFS=, read -r key command rest; do
  key=$(echo "$key" | tr -d ' "')
  case "$key" in
    VK_DELETE) key=Del ;;
    VK_INSERT) key=Ins ;;
    VK_ESCAPE) key=Esc ;;
    VK_F*) key=${key#VK_} ;;
  esac
  name=""
  [[ "$rest" == *CONTROL* ]] && name+="Ctrl+"
  [[ "$rest" == *ALT* ]] && name+="Alt+"
  [[ "$rest" == *SHIFT* ]] && name+="Shift+"
  echo "$name$key"
done > "$work/keys"
[ -s "$work/keys" ] || fail "no accelerators found in $rc"
while read -r key; do
  grep -qF "<kbd>$key</kbd>" "$work/out/keyboard.htm" || fail "the keyboard page does not name $key"
done < "$work/keys"

# every page rendered by a browser (headless Chromium) into SHOTS_DIR, when
# one is installed: a page that renders blank or fails to load is a failure
shots=${VELMORA_HELP_SHOTS:-}
browser=$(command -v chromium || command -v chromium-browser || true)
rendered=0
if [ -n "$shots" ] && [ -n "$browser" ]; then
  mkdir -p "$shots"
  for page in "$work/out"/*.htm; do
    name=$(basename "$page" .htm)
    rm -f "$shots/help-$name.png"
    DBUS_SESSION_BUS_ADDRESS=disabled: timeout 120 "$browser" --headless --no-sandbox --disable-gpu \
      --hide-scrollbars --no-first-run --disable-extensions --user-data-dir="$work/browser-$name" \
      --window-size=900,1100 --screenshot="$shots/help-$name.png" "file://$page" >/dev/null 2>&1 &
  done
  wait
  for page in "$work/out"/*.htm; do
    name=$(basename "$page" .htm)
    png="$shots/help-$name.png"
    if [ ! -s "$png" ]; then fail "$name.htm was not rendered"; continue; fi
    # a white page with no text has a mean of 1
    mean=$(convert "$png" -colorspace Gray -format "%[fx:mean]" info:)
    awk -v m="$mean" 'BEGIN { exit !(m < 0.995) }' || fail "$name.htm renders blank ($mean)"
    rendered=$((rendered + 1))
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "check-help: $failures problem(s)" >&2
  exit 1
fi
echo "check-help: $(ls "$work/out"/*.htm | wc -l) pages, $(wc -l < "$work/keys") keys, links resolve, $rendered pages rendered"
