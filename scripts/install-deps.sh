#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Skips apt entirely when every package is already present, so repeated runs are quick.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libqt6sql6-sqlite
  qt6-webengine-dev qt6-webchannel-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libpcre3-dev libjpeg62-turbo-dev liblog4cplus-dev libxlsxwriter-dev libfreexl-dev libzip-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev sqlite3 curl fonts-wqy-microhei
  libgl1-mesa-dev locales time
)
# The locales the tests run under besides C.UTF-8 (the zh_CN sort order among them).
make_locales() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  for l in en_US zh_CN; do
    locale -a 2>/dev/null | grep -qix "$l.utf8" || $sudo localedef -i "$l" -c -f UTF-8 "$l.UTF-8" || true
  done
}
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  make_locales
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
make_locales
