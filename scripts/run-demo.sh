#!/usr/bin/env bash
# Installs what is missing, builds, starts the local operator service with the demo account on
# 127.0.0.1:8731 (where the shipped WebParams.ini points), and runs the program against it.
# Log in as "demo" with the password "demo123".
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
port=${BRISVANE_SIM_PORT:-8731}
release=${1:-3.0.2.9}
case "$release" in
  3.0.1.8) program_dir="$build/program-3.0.1.8" ;;
  *) program_dir="$build/program" ;;
esac

"$build/tools/operator-sim/operator-sim" --fixture "$here/tools/operator-sim/fixture.json" \
  --port "$port" --log "$build/operator-sim.requests.jsonl" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 1

# The history service has no endpoint key of its own; it follows the operator host.
export BRISVANE_OPERATOR_URL="http://127.0.0.1:$port"
# The browser engine of the web pages refuses to run its sandbox as root.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
cd "$program_dir"
# The launch argument: the token and the icon file, joined by "|".
./Tallowmere "{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"
