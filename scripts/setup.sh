#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Nelvaris
# needs. Safe to run again: it does nothing when all of them are present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-liberation fonts-dejavu-core
    # The end-to-end test: a real X server, input, and the accessibility bus.
    xvfb xauth xdotool dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-xlib
    # The INDI driver: the driver and client libraries with their headers, and
    # the TCP bridge its client test talks through.
    libindi-dev socat
)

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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
