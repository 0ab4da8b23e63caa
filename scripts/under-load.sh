#!/usr/bin/env bash
# Runs a command while busy loops compete with it for the CPUs it may use (they inherit its CPU affinity, so
# under `taskset -c 6,7` they load those two cores): a test that passes here does not depend on getting the
# CPU in time.
#
#   scripts/under-load.sh <command> [argument...]      UNDER_LOAD_BUSY=n busy loops (default 2)
set -euo pipefail
if [[ $# -eq 0 ]]; then
  echo "usage: scripts/under-load.sh <command> [argument...]" >&2
  exit 2
fi
busy=${UNDER_LOAD_BUSY:-2}
pids=()
stop_busy() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap stop_busy EXIT
for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  pids+=($!)
done
"$@"
