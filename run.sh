#!/usr/bin/env bash
# Builds QX and starts QXMAIN in the working folder run/, which holds QXDAT
# between runs. On a Debian machine where you are root it first installs
# the packages that are missing.
set -euo pipefail
cd "$(dirname "$0")"

source scripts/ensure_packages.sh
EnsurePackages "${QX_BUILD_PACKAGES[@]}"

# build/ and run/ are written to; when an earlier run as another user (say
# with sudo) made them, say whose they are instead of failing half-way.
CheckOwnFolders ./run.sh build run

# A build/ configured before keeps its generator (Ninja or Makefiles);
# only a new one is made with Ninja.
generator=(-G Ninja)
[[ -f build/CMakeCache.txt ]] && generator=()

# The build speaks only when it fails.
mkdir -p build
if ! { cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF &&
       cmake --build build -j "$(nproc)"; } >build/qx-build.log 2>&1; then
  cat build/qx-build.log >&2
  echo "QX: the build failed (build/qx-build.log)." >&2
  exit 1
fi

# The working folder: the two programs, and stand-ins for the topic
# programs that are not part of this installation (topics 3 and 5 also in
# the folder B, where location 2 looks for them).
mkdir -p run/B
ln -sfn ../build/bin/QXMAIN run/QXMAIN
ln -sfn ../build/bin/QXNSTAL run/QXNSTAL
# A real topic program put in place of its stand-in is never overwritten.
StandIn() {
  [[ -e $2 || -L $2 ]] || ln -s "$1" "$2"
}
for topic in TOPIC1.EXE TOPIC2.EXE TOPIC3.EXE TOPIC5.EXE; do
  StandIn ../build/bin/topic_standin "run/$topic"
done
for topic in TOPIC3.EXE TOPIC5.EXE; do
  StandIn ../../build/bin/topic_standin "run/B/$topic"
done

if [[ ! -e run/QXDAT ]]; then
  # Location 1, text 7 on 1, emphasized 14 on 4, graphics screen 9. Copied
  # whole to a temporary file and renamed: a copy that fails (a full disk)
  # leaves no QXDAT, and the next run writes it again.
  fresh=$(mktemp run/QXDAT.XXXXXXXX.tmp)
  if ! { cp data/QXDAT "$fresh" && chmod "$(printf '%o' $((0666 & ~0$(umask))))" "$fresh" &&
    mv -f "$fresh" run/QXDAT; }; then
    rm -f "$fresh"
    echo "QX: run/QXDAT could not be written." >&2
    exit 1
  fi
  echo "QX: a default setup was written to run/QXDAT; run 'cd run && ./QXNSTAL' to choose other colours or another graphics screen."
  sleep 2
fi

cd run
exec ./QXMAIN
