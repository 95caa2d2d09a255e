#!/usr/bin/env bash
# Builds the Debian package build-deb/nelvaris_VERSION_ARCH.deb with CPack and
# checks it with lintian (an error fails the script).
#
# The package is built in a folder of its own, without the tests, for the
# prefix /usr; its binaries are stripped, its dependencies computed from them
# by dpkg-shlibdeps, its version taken from project() in CMakeLists.txt and
# its changelog made from CHANGELOG.md. Install it with
#   apt-get install ./build-deb/nelvaris_*.deb
# NELVARIS_PACKAGE_DIR picks the folder (default: build-deb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

build_dir="${NELVARIS_PACKAGE_DIR:-build-deb}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DNELVARIS_BUILD_TESTS=OFF -DNELVARIS_DEBIAN_DOCS=ON > /dev/null
cmake --build "$build_dir" -j "$(nproc)"
rm -f "$build_dir"/nelvaris_*.deb
(cd "$build_dir" && cpack -G DEB)

deb="$(ls "$build_dir"/nelvaris_*.deb)"
echo "package: checking $deb with lintian"
lintian --fail-on error --display-info "$deb"
echo "package: $deb"
