#!/usr/bin/env bash
# Builds QX and starts QXMAIN in the working folder run/, which holds QXDAT
# between runs. On a Debian machine where you are root it first installs
# the packages that are missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config libncurses-dev libsixel-dev libpng-dev console-setup-linux)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "QX: please install these packages first (as root): apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "QX: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

# The working folder: the two programs, and stand-ins for the topic
# programs that are not part of this installation (topics 3 and 5 also in
# the folder B, where location 2 looks for them).
mkdir -p run/B
ln -sf ../build/bin/QXMAIN run/QXMAIN
ln -sf ../build/bin/QXNSTAL run/QXNSTAL
for topic in TOPIC1.EXE TOPIC2.EXE TOPIC3.EXE TOPIC5.EXE; do
  ln -sf ../build/bin/topic_standin "run/$topic"
done
for topic in TOPIC3.EXE TOPIC5.EXE; do
  ln -sf ../../build/bin/topic_standin "run/B/$topic"
done

if [[ ! -e run/QXDAT ]]; then
  # Location 1, text 7 on 1, emphasized 14 on 4, graphics screen 9.
  printf '1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n' >run/QXDAT
  echo "QX: a default setup was written to run/QXDAT; run 'cd run && ./QXNSTAL' to choose other colours or another graphics screen."
  sleep 2
fi

cd run
exec ./QXMAIN
