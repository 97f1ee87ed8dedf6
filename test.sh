#!/usr/bin/env bash
# Builds QX as released with -Werror under GCC and Clang, then builds it
# and runs every test: once as built for use, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs each fuzz
# target for 20 seconds (fuzz.sh), and checks that two builds of the Debian
# packages give the same bytes (where dpkg-dev is installed). On a Debian
# machine where you are root it first installs the packages that are
# missing; another user is told once which to install.
set -euo pipefail
cd "$(dirname "$0")"

source scripts/ensure_packages.sh
# Every package the run needs, asked for at once: the programs and qx-web
# (Boost.Beast, and Node.js and npm for its page, unless npm is there
# already; bubblewrap for its sessions' sandbox); libsixel (the tests'
# sixel decoder), GoogleTest, tmux and libvterm (the screen of the terminal
# the tests play) for the tests; mandoc for the check of the manual pages;
# python3-jsonschema, numpy and jq for the checks of results.json; clang 19
# for the second warning-free build and the fuzz targets; and, optionally,
# what qx-web's browser and deployment tests need: Chromium for the
# browser, HAProxy and openssl for several instances behind a proxy over
# TLS, systemd (systemd-analyze) and strace for the check of its unit,
# dpkg-dev, file and lintian for the check of the packages; and Fenrir, the
# console screen reader that listens to QXMAIN. Each of those tests is skipped, with a
# message, without its package.
EnsurePackages "${QX_BUILD_PACKAGES[@]}" "${QX_WEB_BUILD_PACKAGES[@]}" "${QX_WEB_RUN_PACKAGES[@]}" \
  "${QX_TEST_BUILD_PACKAGES[@]}" \
  libgtest-dev tmux libvterm-dev mandoc "${QX_TEST_RUN_PACKAGES[@]}" \
  clang-19 libclang-rt-19-dev --optional chromium haproxy openssl systemd strace dpkg-dev file lintian fenrir
CheckOwnFolders ./test.sh build-test build-sanitize build-werror-gcc build-werror-clang build-fuzz

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The programs build without a warning under both compilers, as built for
# use (the tests are not built here).
for compiler in gcc:g++ clang:clang++-19; do
  echo "== Release build with -Werror, ${compiler#*:}"
  dir=build-werror-${compiler%%:*}
  CXX=${compiler#*:} cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF \
    -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build "$dir" -j "$jobs"
done
echo "== Build and tests"
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON
echo "== Fuzzing, 20 s for each target"
./fuzz.sh 20
# Two builds of both packages from copies in different folders, minutes
# apart, give the same bytes, and lintian is content with them.
if dpkg -s dpkg-dev >/dev/null 2>&1; then
  echo "== The Debian packages: the same bytes from two builds, lintian"
  tests/scripts/package_check.sh
else
  echo "== The Debian packages are not checked: dpkg-dev is not installed (apt-get install dpkg-dev)"
fi
