#!/usr/bin/env bash
# Installs what is missing, builds, starts the local operator service with the demo account on
# 127.0.0.1:8731 (where the shipped WebParams.ini points), and runs the program against it.
# Log in as "demo" with the password "demo123".
#
# The program keeps its data in its own folder (data.mdb, settings, login files, logs), so the
# demo runs it in a folder of its own, build/demo/<release> (or $BRISVANE_DEMO_DIR/<release>),
# made from the install image the first time. The folder is kept between runs, so what the demo
# user did stays; each run brings in the program files of the latest build. The install image
# itself is never written to: the tests start from it as built.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ "${BRISVANE_SKIP_BUILD:-0}" = 1 ] || bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
port=${BRISVANE_SIM_PORT:-8731}
release=${1:-3.0.2.9}
case "$release" in
  3.0.1.8) image="$build/program-3.0.1.8" ;;
  *) release=3.0.2.9; image="$build/program" ;;
esac
demo="${BRISVANE_DEMO_DIR:-$build/demo}/$release"

if [ ! -d "$demo" ]; then
  mkdir -p "$demo"
  cp -a "$image/." "$demo/"
else
  # The programs themselves follow the build; the files the program writes stay the user's.
  for f in "$image"/*; do
    if [ -f "$f" ] && [ -x "$f" ]; then
      cp -p --remove-destination "$f" "$demo/"
    fi
  done
fi
# The service addresses follow the port the operator service listens on.
sed -i "s#127\.0\.0\.1:[0-9]\{1,5\}#127.0.0.1:$port#g" "$demo/WebParams.ini"

"$build/tools/operator-sim/operator-sim" --fixture "$here/tools/operator-sim/fixture.json" \
  --port "$port" --log "$demo/operator-sim.requests.jsonl" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 1

# The browser engine of the web pages refuses to run its sandbox as root.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
cd "$demo"
# The launch argument: the token and the icon file, joined by "|".
./Tallowmere "{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"
