#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (or $BUILD_DIR).
# The tests and the demo both build through here with the same options, so that one after the
# other finds the tree built: a change of any option rebuilds every file. Warnings are errors by
# default for both, so the build stays clean.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DBRISVANE_WERROR=${BRISVANE_WERROR:-ON} >/dev/null
cmake --build "$build" -j"$(nproc)"
