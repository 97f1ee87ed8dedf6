#!/usr/bin/env bash
# Builds QX and runs every test: once as built for use, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs each fuzz
# target for 20 seconds (fuzz.sh). On a Debian machine
# where you are root it first installs the packages that are missing.
set -euo pipefail
cd "$(dirname "$0")"

source scripts/ensure_packages.sh
# The tests also need GoogleTest and, for the terminal tests, tmux and
# libvterm (the screen of the terminal the tests play).
EnsurePackages "${QX_BUILD_PACKAGES[@]}" libgtest-dev tmux libvterm-dev

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== Build and tests"
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON
echo "== Fuzzing, 20 s for each target"
./fuzz.sh 20
