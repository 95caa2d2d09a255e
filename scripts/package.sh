#!/usr/bin/env bash
# Builds the Debian packages into build-deb/ with CPack and checks each with
# lintian (a warning or an error fails the script):
#   nelvaris_VERSION_ARCH.deb        the window and the simulated focuser
#   indi-nelvaris_VERSION_ARCH.deb   the INDI driver
#   nelvaris-alpaca_VERSION_ARCH.deb the Alpaca server
# and beside each its debug symbols (-dbgsym_VERSION_ARCH.ddeb).
#
# The packages are built in a folder of their own, without the tests, for the
# prefix /usr; their binaries are stripped (the debug symbols go to the
# -dbgsym packages), their dependencies computed from them by dpkg-shlibdeps,
# their version taken from project() in CMakeLists.txt and their changelog
# made from CHANGELOG.md, whose date for this version is every file's time
# stamp: the same sources give the same packages in any folder
# (scripts/check-reproducible.sh checks that). Install them with
#   sudo apt-get install ./build-deb/nelvaris_*.deb ./build-deb/indi-nelvaris_*.deb
# NELVARIS_PACKAGE_DIR picks the folder (default: build-deb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

build_dir="${NELVARIS_PACKAGE_DIR:-build-deb}"
# ccache would hand the compiler source paths relative to CCACHE_BASEDIR,
# which the -ffile-prefix-map of the build does not map; given whole, every
# path is mapped, and a build with ccache gives the same bytes as one without.
unset CCACHE_BASEDIR
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DNELVARIS_BUILD_TESTS=OFF -DNELVARIS_DEBIAN_DOCS=ON > /dev/null
cmake --build "$build_dir" -j "$(nproc)"
rm -f "$build_dir"/*.deb "$build_dir"/*.ddeb
(cd "$build_dir" && cpack -G DEB)

# CPack (3.25) writes the -dbgsym packages' md5sums with its own scratch
# folder's paths and gives them no documents folder. Each is made again from
# its contents as Debian's own are: checksums of its files, the debug files
# not executable, and usr/share/doc/PACKAGE-dbgsym a link to the documents
# of the package it depends on. Every time stamp is the one CPack used.
epoch="$(sed -n 's/.*SOURCE_DATE_EPOCH} \([0-9]*\)).*/\1/p' "$build_dir/packaging/CPackProjectConfig.cmake")"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$epoch}"
remake_dbgsym() {
    local ddeb="$1" tree="$build_dir/dbgsym-tree" package
    package="$(dpkg-deb -f "$ddeb" Package)"
    rm -rf "$tree"
    dpkg-deb -R "$ddeb" "$tree"
    find "$tree/usr" -type f -exec chmod 0644 {} +
    mkdir -p "$tree/usr/share/doc"
    ln -s "${package%-dbgsym}" "$tree/usr/share/doc/$package"
    (cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums)
    find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --build "$tree" "$ddeb" > /dev/null
    rm -rf "$tree"
}
for ddeb in "$build_dir"/*.ddeb; do
    remake_dbgsym "$ddeb"
done

for deb in "$build_dir"/*.deb "$build_dir"/*.ddeb; do
    echo "package: checking $deb with lintian"
    lintian --pedantic --fail-on error,warning --display-info "$deb"
done
echo "package: $(ls "$build_dir"/*.deb "$build_dir"/*.ddeb | tr '\n' ' ')"
