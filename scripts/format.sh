#!/bin/sh
# Formats every C++ source the repository tracks with the house style in
# .clang-format. Formatting goes in commits of its own, so reviews stay readable.
set -eu
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format -i
