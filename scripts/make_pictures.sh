#!/usr/bin/env bash
# Makes the pictures of the README from the key scripts in docs/pictures/:
# each script is replayed by QXMAIN --script without a terminal, with the
# default setup, and the last screen becomes docs/pictures/NAME.png. Run it
# again after a change to what the screens show, so the pictures stay true
# (a test compares them with what this script makes).
#
#   scripts/make_pictures.sh [BUILD_FOLDER [OUT_DIR]]   (default: build, docs/pictures)
#
# QXMAIN=PROGRAM uses that program as it is, without building.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=$(realpath -m "${2:-docs/pictures}")
if [[ -n ${QXMAIN:-} ]]; then
  qxmain=$(realpath "$QXMAIN")
else
  if [[ ! -x $build/bin/QXMAIN ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target qxmain >/dev/null
  qxmain=$(realpath "$build/bin/QXMAIN")
fi

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/QXDAT "$work/QXDAT"
for keys in docs/pictures/*.keys; do
  name=$(basename "$keys" .keys)
  rm -rf "$work/out"
  (cd "$work" && "$qxmain" --script "$OLDPWD/$keys" --out out >/dev/null)
  kept=("$work"/out/QX-*.png)
  cp "${kept[-1]}" "$out/$name.png"
  echo "$out/$name.png"
done
