#!/usr/bin/env bash
# Runs the fuzz targets under fuzz/ with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh [minutes] [target...]      e.g. scripts/fuzz.sh 10 settings_file sms_pdu
#
# Needs clang 14 with its fuzzer and sanitizer runtime; when they are missing the script installs them by name
# (apt-get install clang-14 libclang-rt-14-dev, through sudo when not root).
# minutes: how long each target runs (default 10). Targets are the folder names under fuzz/corpus/
# (default: all of them). FUZZ_PARALLEL=n runs n targets at a time, each a single process (default 1);
# FUZZ_JOBS=n builds with n jobs (default 4). A target that cannot be built is named and fails the run.
# Each run uses a 2 GB memory limit and a 30 s limit per input (FUZZ_TIMEOUT=s changes it; on a loaded
# machine a shorter one reports inputs that merely waited for the CPU). New inputs that widen coverage
# collect in build-fuzz/fuzz-work/<target>/, outside the tree. An input that crashes, hangs, runs out of
# memory or breaks an invariant is written into fuzz/corpus/<target>/, where CTest replays it (label fuzz)
# until the parser is mended; give it a name that says what it found.
# The log of each run is build-fuzz/fuzz-logs/<target>.log; the summary gives executions and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

minutes=${1:-10}
[[ $# -gt 0 ]] && shift
if ! [[ $minutes =~ ^[0-9]+$ ]] || [[ $minutes -lt 1 ]]; then
  echo "usage: scripts/fuzz.sh [minutes] [target...]" >&2
  exit 2
fi
parallel=${FUZZ_PARALLEL:-1}
per_input=${FUZZ_TIMEOUT:-30}

# clang 14 and its runtime (libFuzzer, the sanitizers), installed by name when missing.
if ! command -v clang++-14 >/dev/null || ! compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
fi

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  mapfile -t targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi
for t in "${targets[@]}"; do
  [[ -d fuzz/corpus/$t ]] || { echo "no fuzz target '$t' (no folder fuzz/corpus/$t)" >&2; exit 2; }
done

build=build-fuzz
jobs=${FUZZ_JOBS:-4}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORV_FUZZ=ON \
  -DCORV_WITH_GUI=OFF -DCORV_WITH_BENCH=OFF >/dev/null
mkdir -p "$build/fuzz-logs"
# Each target on its own, so that one that cannot be built leaves the others built and run; the run then
# fails and names it.
unbuilt=()
built=()
for t in "${targets[@]}"; do
  if cmake --build "$build" -j "$jobs" --target "fuzz_$t" >"$build/fuzz-logs/$t.build.log" 2>&1; then
    built+=("$t")
  else
    echo "fuzz target '$t' could not be built (see $build/fuzz-logs/$t.build.log):" >&2
    grep -m 5 -E 'error|undefined reference' "$build/fuzz-logs/$t.build.log" >&2 || tail -n 5 "$build/fuzz-logs/$t.build.log" >&2
    unbuilt+=("$t")
  fi
done

run_one() {
  local t=$1
  local work="$root/$build/fuzz-work/$t"
  mkdir -p "$work"
  # Exit status 0: clean for the whole time; anything else: a finding (or the fuzzer failed to start).
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$root/$build/fuzz/fuzz_$t" -max_total_time=$((minutes * 60)) -rss_limit_mb=2048 -timeout="$per_input" \
      -print_final_stats=1 -artifact_prefix="$root/fuzz/corpus/$t/" \
      "$work" "$root/fuzz/corpus/$t" >"$root/$build/fuzz-logs/$t.log" 2>&1
}

summary() {
  local t=$1
  local status=$2
  local log="$build/fuzz-logs/$t.log"
  local execs cov ft
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" 2>/dev/null | tail -1 | cut -d' ' -f2 || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" 2>/dev/null | tail -1 | cut -d' ' -f2 || true)
  printf '%-16s %-8s executions %-12s coverage %-6s features %s\n' "$t" "$status" "${execs:-?}" "${cov:-?}" "${ft:-?}"
}

failed=0
declare -A pids=()
for t in "${built[@]}"; do
  while [[ ${#pids[@]} -ge $parallel ]]; do
    wait -n || true
    for p in "${!pids[@]}"; do
      kill -0 "$p" 2>/dev/null && continue
      if wait "$p"; then summary "${pids[$p]}" clean; else summary "${pids[$p]}" FINDING; failed=1; fi
      unset "pids[$p]"
    done
  done
  run_one "$t" &
  pids[$!]=$t
done
for p in "${!pids[@]}"; do
  if wait "$p"; then summary "${pids[$p]}" clean; else summary "${pids[$p]}" FINDING; failed=1; fi
done
if [[ $failed -ne 0 ]]; then
  echo "findings were written into fuzz/corpus/<target>/ (see $build/fuzz-logs/)" >&2
fi
if [[ ${#unbuilt[@]} -gt 0 ]]; then
  echo "NOT BUILT, so not fuzzed: ${unbuilt[*]}" >&2
  failed=1
fi
exit $failed
