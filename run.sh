#!/usr/bin/env bash
# Sets up, builds and opens Nelvaris against the simulated focuser.
# Extra arguments go to the program (e.g. --adapter /path/to/libZelcor_DLL.so
# instead of the simulator). Only the program and the simulated focuser are
# built here; ./test.sh builds everything.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh --programs
if [ $# -eq 0 ]; then set -- --simulate; fi
exec build/bin/nelvaris "$@"
