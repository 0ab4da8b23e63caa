#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (GUI tests on a virtual display).
# Extra arguments go to ctest, e.g. `scripts/test.sh -L serial`.
#
# SANITIZE=address runs the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-asan), SANITIZE=thread with ThreadSanitizer (in build-tsan). The suppression files in
# scripts/sanitizers/ name the GUI toolkit's and system libraries' own leaks, races and checks, and nothing
# of ours. Benchmarks are left
# out of these builds: their figures mean nothing under a sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
jobs=$(nproc)

build=build
flags=()
case "${SANITIZE:-}" in
  "") ;;
  address)
    build=build-asan
    flags=(-DCORV_SANITIZE=address -DCORV_WITH_BENCH=OFF)
    # umockdev-wrapper preloads its library ahead of the sanitizer runtime; that order is fine here.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:detect_stack_use_after_return=0}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1}
    # GTK's accessibility bridge connects to a session bus that tests do not have and keeps what it
    # allocated on the way; the tests do not need it.
    export NO_AT_BRIDGE=1
    ;;
  thread)
    build=build-tsan
    flags=(-DCORV_SANITIZE=thread -DCORV_WITH_BENCH=OFF)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1}
    ;;
  *)
    echo "SANITIZE must be address or thread, not '${SANITIZE}'" >&2
    exit 2
    ;;
esac

started=$SECONDS
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${flags[@]}"
cmake --build "$build" -j "$jobs"
built=$SECONDS
mkdir -p "$build/test-output"
# Most tests spend their time waiting on a module's own time windows (a port that comes back, a detection
# that runs its course), not on the processor: a whole run takes about 430 CPU seconds against 2 200 seconds
# of test time. So tests run two per core, up to 12 at once: more at once starve the window tests' toolkits,
# which then hold back a display's input for many seconds.
test_jobs=$((jobs * 2 < 12 ? jobs * 2 : 12))
status=0
bash scripts/virtual-display.sh -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "$@" || status=$?
# The times of this run, also when tests failed: what CI may spend is bounded.
printf 'build %d s, tests %d s, total %d s (%s build jobs, %s test jobs)\n' $((built - started)) \
  $((SECONDS - built)) $((SECONDS - started)) "$jobs" "$test_jobs"
exit $status
