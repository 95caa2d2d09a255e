#!/usr/bin/env bash
# Checks that the build carries the hardening Debian gives its packages: every
# compile command has the stack protector, fortified C library calls and
# format checks, and every program and library that the build makes has full
# RELRO (a read-only relocation table bound at start) and the stack protector.
# Usage: check_hardening.sh compile_commands.json FILE...
set -uo pipefail
command -v readelf > /dev/null || { echo "readelf is missing"; exit 77; }
commands=$1
shift

failed=0
for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Werror=format-security; do
    missing=$(grep '"command"' "$commands" | grep -c -v -- "$flag")
    [ "$missing" -eq 0 ] || { echo "$missing compile commands lack $flag"; failed=1; }
done
for file in "$@"; do
    headers=$(readelf -lW "$file") || { echo "$file: not an ELF file"; failed=1; continue; }
    dynamic=$(readelf -dW "$file")
    symbols=$(readelf -sW --dyn-syms "$file")
    grep -q GNU_RELRO <<< "$headers" || { echo "$file: no RELRO"; failed=1; }
    grep -Eq 'BIND_NOW|FLAGS.*\bNOW\b' <<< "$dynamic" || { echo "$file: relocations not bound at start"; failed=1; }
    grep -q '__stack_chk_fail' <<< "$symbols" || { echo "$file: no stack protector"; failed=1; }
done
[ $failed -eq 0 ] && echo "hardened: $*"
exit $failed
