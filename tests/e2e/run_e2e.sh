#!/usr/bin/env bash
# End-to-end test of the whole program in a real X server.
#
#   tests/e2e/run_e2e.sh [nelvaris executable] [screenshot folder]
#
# The executable defaults to $NELVARIS_EXECUTABLE, the screenshot folder to
# $NELVARIS_SCREENSHOT_DIR, else docs/screenshots beside this script's tree.
# For each resolution (96 dpi, then 192 dpi through the Xft.dpi resource) it
# starts a private Xvfb and a private session D-Bus (which starts the AT-SPI
# bus on demand) and runs e2e.py inside them: the whole scenario at 96 dpi,
# the screenshots at both.
#
# Exits 77 (skipped) when the X server, D-Bus, xdotool or Debian's Python
# modules for AT-SPI and X are missing; scripts/setup.sh installs them.
set -uo pipefail

readonly SKIPPED=77
here="$(cd "$(dirname "$0")" && pwd)"
exe="${1:-${NELVARIS_EXECUTABLE:-}}"
out="${2:-${NELVARIS_SCREENSHOT_DIR:-$here/../../docs/screenshots}}"

skip() {
    echo "e2e: skipped: $1 (scripts/setup.sh installs it)"
    exit "$SKIPPED"
}

for tool in Xvfb dbus-run-session xdotool; do
    command -v "$tool" > /dev/null || skip "$tool is missing"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the AT-SPI bus (at-spi2-core) is missing"
# Debian's own interpreter: the AT-SPI and X modules are installed for it,
# whatever python3 comes first on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)" || skip "python3 is missing"
"$python" -c 'import pyatspi, Xlib' 2> /dev/null || skip "python3-pyatspi or python3-xlib is missing"

if [ -z "$exe" ] || [ ! -x "$exe" ]; then
    echo "e2e: FAILED: no nelvaris executable (argument or \$NELVARIS_EXECUTABLE): '$exe'" >&2
    exit 1
fi
mkdir -p "$out" || exit 1
out="$(cd "$out" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/nelvaris-e2e.XXXXXX")"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2> /dev/null
        wait "$xvfb_pid" 2> /dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb on a free display number (it picks and reports it itself).
start_x() {
    local width="$1" height="$2" dpi="$3" number_file="$work/display.$dpi"
    : > "$number_file"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -dpi "$dpi" -nolisten tcp \
        3> "$number_file" > "$work/xvfb.$dpi.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        kill -0 "$xvfb_pid" 2> /dev/null || break
        sleep 0.05
    done
    if [ ! -s "$number_file" ]; then
        echo "e2e: FAILED: Xvfb did not start:" >&2
        cat "$work/xvfb.$dpi.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$number_file")"
}

stop_x() {
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    xvfb_pid=""
}

# run_at DPI WIDTH HEIGHT [--full]
run_at() {
    local dpi="$1" width="$2" height="$3"
    shift 3
    start_x "$width" "$height" "$dpi" || return 1
    mkdir -p "$work/run.$dpi"
    # The bus daemons' own chatter (activation notices) is not the test's.
    dbus-run-session -- "$python" "$here/e2e.py" --exe "$exe" --work "$work/run.$dpi" \
        --out "$out" --dpi "$dpi" "$@" 2>&1 |
        grep --line-buffered -v -e '^dbus-daemon\[' -e 'SpiRegistry daemon' -e '^X connection to'
    local status=${PIPESTATUS[0]}
    stop_x
    return "$status"
}

# An adapter lock of the run's own (the lock is the machine's): a program
# running beside the tests does not refuse this one, nor this one it.
export NELVARIS_ADAPTER_LOCK="e2e-$$"

status=0
run_at 96 1024 768 --full || status=1
run_at 192 2048 1536 || status=1
[ "$status" -eq 0 ] && echo "e2e: passed; screenshots in $out"
exit "$status"
