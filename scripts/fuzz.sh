#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer for a while: scripts/fuzz.sh [SECONDS] (default 60).
#
# The targets are built with clang, -fsanitize=fuzzer,address,undefined, in a build folder of their
# own (FUZZ_BUILD_DIR, default build-fuzz), never in the folder of the ordinary build. Each target
# runs on a copy of its corpus (tests/data/fuzz/<target>), so what the engine adds stays out of the
# repository; every input that crashed or timed out is kept under the run folder and named in the
# summary, a timeout (libFuzzer's exit 70) as TIMEOUT. FUZZ_JOBS sets the build's parallel jobs
# (default 4). Exits 1 when any target crashed or timed out.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=${FUZZ_JOBS:-4}

command -v clang >/dev/null && command -v clang++ >/dev/null || {
  echo "clang is needed (apt-get install clang)" >&2
  exit 2
}

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here} CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Everything the targets link is instrumented for coverage and checked by the sanitizers; only the
# targets themselves get libFuzzer's main (BRISVANE_FUZZ_ENGINE).
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DBRISVANE_FUZZ_ENGINE=ON >/dev/null

targets=()
for source in "$here"/tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}" brisvane-xls-reader

run=$(mktemp -d "${TMPDIR:-/tmp}/brisvane-fuzz-XXXXXX")
export QT_QPA_PLATFORM=offscreen
export BRISVANE_XLS_READER=$build/program/brisvane-xls-reader
# Memory an input leaves behind is a finding: libFuzzer checks for a leak after every input that
# allocated more than it freed. Only what the outside libraries keep until exit is left out, with
# the suppressions every sanitizer run of the tests reads.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/outside_library_leaks.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

summary=()
crashed=0
for name in "${targets[@]}"; do
  corpus=$run/$name/corpus
  artifacts=$run/$name/crashes
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$here/tests/data/fuzz/$name" ]; then
    cp -R "$here/tests/data/fuzz/$name/." "$corpus/"
  fi
  log=$run/$name/log.txt
  echo "== $name (${seconds}s)"
  status=0
  "$build/tests/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  kept=$(find "$artifacts" -type f | sort)
  if [ "$status" -ne 0 ] || [ -n "$kept" ]; then
    crashed=1
    # libFuzzer ends with 70 when one input ran past -timeout, and keeps it as timeout-*: a
    # finding, but a slow input rather than a crash.
    result=CRASH
    if [ "$status" -eq 70 ] || { [ -n "$kept" ] && [ -z "$(echo "$kept" | grep -v '/timeout-')" ]; }; then
      result=TIMEOUT
    fi
    echo "   $result (exit $status); log: $log"
    grep -m3 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | sed 's/^/   /' || true
    for input in $kept; do echo "   input kept: $input"; done
    summary+=("$name"$'\t'"${executions:-?}"$'\t'"$result $(echo "$kept" | head -1)")
  else
    summary+=("$name"$'\t'"${executions:-?}"$'\t'"ok")
  fi
done

echo
echo "== summary (${seconds}s each; run folder $run)"
{
  printf 'target\texecutions\tresult\n'
  printf '%s\n' "${summary[@]}"
} | column -t -s $'\t'
exit "$crashed"
