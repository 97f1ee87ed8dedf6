#!/usr/bin/env bash
# Writes pictures of the Fourier tools to look at: the plots of cos t and
# sin t (the sine from both forms of the pairs) and the amplitude chart of
# a square wave, in each graphics mode, as PNG files.
#
#   scripts/fourier_pictures.sh [OUT_DIR]     (default: pictures/)
#
# QXMAIN (QXMAIN=..., default build/bin/QXMAIN, as run.sh builds it) runs
# without a terminal on a key script; the screen it stops on is kept.
set -euo pipefail

qxmain=$(realpath "${QXMAIN:-$(dirname "$0")/../build/bin/QXMAIN}")
out=$(realpath -m "${1:-pictures}")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The keys from the main menu: Fourier analysis, then a tool and its
# answers, one line for each ENTER.
declare -A keys=(
  [cos]=$'4\n2\n0\n2\n1\n1,0\n0,0'
  [sin-form1]=$'4\n2\n0\n2\n1\n1,90\n0,0'
  [sin-form2]=$'4\n2\n0\n2\n2\n0,1\n0,0'
  [chart]=$'4\n1\n8\n1\n1\n1\n1\n-1\n-1\n-1\n-1\n'
)

for mode in 2 8 9; do
  for name in "${!keys[@]}"; do
    rm -rf "$work/run" && mkdir -p "$work/run" && cd "$work/run"
    printf '1\r\n7\r\n1\r\n14\r\n4\r\n%s\r\n' "$mode" >QXDAT
    printf '%s\n' "${keys[$name]}" >keys
    "$qxmain" --script keys --out kept >/dev/null
    cp kept/QX-0001.png "$out/$name-mode$mode.png"
    echo "$out/$name-mode$mode.png"
  done
done
