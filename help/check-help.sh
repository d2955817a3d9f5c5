#!/usr/bin/env bash
# Checks the built help file: every page of the sources is in it, the
# contents, the index and the pages' links lead to pages that are there, and
# the keyboard page names every key of the main window's accelerator table.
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

if [ "$failures" -gt 0 ]; then
  echo "check-help: $failures problem(s)" >&2
  exit 1
fi
echo "check-help: $(ls "$work/out"/*.htm | wc -l) pages, $(wc -l < "$work/keys") keys, links resolve"
