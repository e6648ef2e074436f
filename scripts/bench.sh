#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures, and the rows it marks as a goal's
# summary ("SUMMARY<tab>goal<tab>program<tab>reference<tab>ratio<tab>target") are gathered
# into one table at the end. Benchmarks never fail on time; one that fails to run is named.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
# The member export's reference writes workbooks with openpyxl.
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || apt-get install -y --no-install-recommends python3-openpyxl
# The material library's listing is measured against ImageMagick's identify.
command -v identify >/dev/null || apt-get install -y --no-install-recommends imagemagick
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
