#!/usr/bin/env bash
# The whole test run on a fresh Debian 12 machine: packages, build, every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The build the demo uses too (scripts/build.sh): a warning fails it, so the build stays clean.
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
