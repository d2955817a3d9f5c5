#!/usr/bin/env bash
# Checks the programs and libraries of the distribution before they are packed:
#   check-payload.sh OBJDUMP FORMAT DIST MEMBER...
# Each .exe and .dll must be of FORMAT (VM32's own, pei-x86-64 or pei-i386)
# and every DLL it imports must be a system library or a member.
set -euo pipefail
objdump=$1
format=$2
dist=$3
shift 3
members=("$@")
system=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll
  comdlg32.dll shlwapi.dll winmm.dll msimg32.dll version.dll msvcrt.dll ws2_32.dll shfolder.dll ntdll.dll
  imm32.dll winspool.drv uxtheme.dll dsound.dll powrprof.dll "
system=" $(echo $system) "
shipped=" "
for m in "${members[@]}"; do
  shipped+="$(basename "$m" | tr 'A-Z' 'a-z') "
done
status=0
for m in "${members[@]}"; do
  case "$(echo "$m" | tr 'A-Z' 'a-z')" in
    *.exe|*.dll) ;;
    *) continue ;;
  esac
  if ! "$objdump" -f "$dist/$m" | grep -q "file format $format\$"; then
    echo "check-payload: $m is not $format" >&2
    status=1
  fi
  while read -r dll; do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    case "$lower" in api-ms-win-*) continue ;; esac
    if [[ "$system" != *" $lower "* && "$shipped" != *" $lower "* ]]; then
      echo "check-payload: $m imports $dll, which is neither a system library nor in the distribution" >&2
      status=1
    fi
  done < <("$objdump" -p "$dist/$m" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
exit $status
