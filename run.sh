#!/usr/bin/env bash
# Sets up, builds and opens Nelvaris against the simulated focuser.
# Extra arguments go to the program (e.g. --adapter /path/to/libZelcor_DLL.so
# instead of the simulator).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
if [ $# -eq 0 ]; then set -- --simulate; fi
exec build/bin/nelvaris "$@"
