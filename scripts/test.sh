#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (GUI tests on a virtual display).
# Extra arguments go to ctest, e.g. `scripts/test.sh -L serial`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
mkdir -p build/test-output
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$jobs" "$@"
