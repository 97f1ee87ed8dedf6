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
# qx-web, QX in a browser: Boost.Beast for the server, Node.js and npm for
# its page, Chromium for its browser test. The browser test is skipped,
# with a message, only when Chromium cannot be installed here.
EnsurePackages libboost-dev
command -v npm >/dev/null 2>&1 || EnsurePackages nodejs npm
(EnsurePackages chromium) || echo "QX: Chromium could not be installed; the browser test of qx-web will be skipped."
# Its deployment: HAProxy in front of several instances over TLS (a
# certificate made by openssl), and the systemd unit, checked by
# systemd-analyze, with strace to see the system calls qx-web makes. Each
# of their tests is skipped, with a message, only when its package cannot
# be installed here.
(EnsurePackages haproxy openssl) || echo "QX: HAProxy could not be installed; the proxy test of qx-web will be skipped."
(EnsurePackages systemd strace) || echo "QX: systemd could not be installed; the check of qx-web's unit will be skipped."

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
