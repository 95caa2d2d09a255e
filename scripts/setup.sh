#!/usr/bin/env bash
# Installs the Debian packages Nelvaris needs. Safe to run again: it does
# nothing when all of them are present.
#
#   scripts/setup.sh            what building and running need (./run.sh)
#   scripts/setup.sh tests      and the test tools (./test.sh)
#   scripts/setup.sh package    and the Debian packaging tools (scripts/package.sh)
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    # A linker several times faster than the default one (CMakeLists.txt
    # falls back to lld, then to the default, where it is missing).
    mold
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
    fonts-liberation fonts-dejavu-core
    # The INDI focuser driver: the driver and client libraries with headers.
    libindi-dev
    # The Alpaca server's HTTP library.
    libmicrohttpd-dev
    # The focuser's history: Qt's SQL module with its SQLite driver.
    libqt6sql6-sqlite
)
test_packages=(
    # The end-to-end test: a real X server, input, and the accessibility bus.
    xvfb xauth xdotool dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-xlib
    # The staged-install test: the desktop entry, the AppStream metadata and
    # the manual pages are checked with the tools the desktop itself uses.
    desktop-file-utils appstream man-db
    # The INDI driver's client test talks to the driver through a TCP bridge.
    socat
    # The Alpaca server's tests and benchmark speak HTTP with this library's
    # client.
    libcpp-httplib-dev
    # The fuzzer on the INDI driver's input guard: clang and its libFuzzer
    # and sanitizer runtimes.
    clang libclang-rt-14-dev
)
package_packages=(
    # dpkg-shlibdeps computes the package's dependencies; CPack finds the
    # binaries to give it with file(1).
    dpkg-dev file lintian
)

for set in "$@"; do
    case "$set" in
    tests) packages+=("${test_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    *)
        echo "setup: unknown set '$set' (tests, package)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# A running apt (an unattended upgrade, a software centre) is waited for.
$sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
