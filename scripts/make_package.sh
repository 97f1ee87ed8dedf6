#!/usr/bin/env bash
# Builds the Debian package of QX in build-pkg/ (qx_VERSION_ARCH.deb). On a
# Debian machine where you are root it first installs the packages that are
# missing, dpkg-dev included (CPack finds the dependencies with it).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/ensure_packages.sh
EnsurePackages "${QX_BUILD_PACKAGES[@]}" dpkg-dev

cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF >/dev/null
cmake --build build-pkg -j "$(nproc)"
rm -f build-pkg/qx_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
ls build-pkg/qx_*.deb
