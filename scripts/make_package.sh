#!/usr/bin/env bash
# Builds the two Debian packages of QX in build-pkg/: qx_VERSION_ARCH.deb
# (the terminal programs, the launcher qx) and qx-web_VERSION_ARCH.deb (the
# classroom server, which depends on qx of the same version). On a Debian
# machine where you are root it first installs the packages that are
# missing: what builds the programs and qx-web, and dpkg-dev and file, with
# which CPack finds the library packages the programs need.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/ensure_packages.sh
EnsurePackages "${QX_BUILD_PACKAGES[@]}" "${QX_WEB_BUILD_PACKAGES[@]}" dpkg-dev file

cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF -DQX_PACKAGES=ON >/dev/null
cmake --build build-pkg -j "$(nproc)"
rm -f build-pkg/qx_*.deb build-pkg/qx-web_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
ls build-pkg/qx_*.deb build-pkg/qx-web_*.deb
