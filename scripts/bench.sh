#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures, and the rows it marks as a goal's
# summary ("SUMMARY<tab>goal<tab>program<tab>reference<tab>ratio<tab>target") are gathered
# into one table at the end. Benchmarks never fail on time; one that fails to run is named.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
# Every reference a benchmark measures against, with the Debian package that brings it, so that
# a fresh machine gets every ratio: a benchmark whose reference is missing prints no ratio.
need=()
have() { command -v "$1" >/dev/null 2>&1; }
have sqlite3 || need+=(sqlite3)                   # the database benchmarks
have curl || need+=(curl)                         # service calls, history walk, update downloads
have xlsx2csv || need+=(xlsx2csv)                 # workbook reading, the Excel SMS wizard
have identify || need+=(imagemagick)              # the material library's listing
have base64 && have sort || need+=(coreutils)     # MMS packages, de-duplication
have grep || need+=(grep)                         # the number filter
[ -x /usr/bin/time ] || need+=(time)              # peak memory of whole processes
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || need+=(python3-openpyxl)  # the member export
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  echo "bench: installing the references ${need[*]}"
  $sudo apt-get install -y --no-install-recommends "${need[@]}" \
    || { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${need[@]}"; }
fi
export QT_QPA_PLATFORM=offscreen
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
# The benchmarks of the sources, not whatever an older build left in the folder.
for source in "$here"/tests/bench/bench_*.cpp; do
  name=$(basename "$source" .cpp)
  b="$build/tests/$name"
  [ -x "$b" ] || { printf '%s\tNOT BUILT\t\t\t\t\n' "$name" >>"$rows"; continue; }
  echo "== $name"
  out=$(mktemp)
  status=0
  "$b" 2>&1 | tee "$out" || status=$?
  if grep -q '^SUMMARY' "$out"; then
    grep '^SUMMARY' "$out" | cut -f2- | sed "s/^/$name\t/" >>"$rows"
  else
    printf '%s\t(no summary row)\t\t\t\t\n' "$name" >>"$rows"
  fi
  if [ "$status" -ne 0 ]; then
    printf '%s\tFAILED TO RUN (exit %s)\t\t\t\t\n' "$name" "$status" >>"$rows"
  fi
  rm -f "$out"
done
echo
echo "== summary (medians over interleaved rounds; ratio = program / reference, with its min-max)"
{
  printf 'benchmark\tgoal\tprogram\treference\tratio\ttarget\n'
  cat "$rows"
} | column -t -s $'\t'
