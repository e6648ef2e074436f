#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need (clang and its
# runtime libraries for scripts/fuzz.sh, which runs the fuzz targets under libFuzzer).
# Skips apt entirely when every package is already present, so repeated runs are quick.
# The tests also run under en_US.UTF-8 and zh_CN.UTF-8 in the Asia/Shanghai zone, and switch to
# de_DE.UTF-8 and fr_FR.UTF-8 (decimal comma) to check that no file follows the locale's numbers,
# so those locales are generated when the system lacks them.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libqt6sql6-sqlite
  qt6-webengine-dev qt6-webchannel-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  libpcre3-dev libpcre2-dev libjpeg62-turbo-dev liblog4cplus-dev libxlsxwriter-dev libfreexl-dev libzip-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev sqlite3 curl fonts-wqy-microhei
  libgl1-mesa-dev locales tzdata time
  python3-xlrd
  valgrind  # callgrind counts the work of the readers for the tests of linear work
  clang libclang-rt-14-dev
)
LOCALES=(en_US zh_CN de_DE fr_FR)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# Generates each locale that `locale -a` does not list yet (it spells them "en_US.utf8").
generate_locales() {
  local have
  have=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')
  for l in "${LOCALES[@]}"; do
    if ! grep -qx "$(echo "$l" | tr '[:upper:]' '[:lower:]').utf8" <<<"$have"; then
      echo "install-deps: generating locale $l.UTF-8"
      $SUDO localedef -i "$l" -c -f UTF-8 -A /usr/share/locale/locale.alias "$l.UTF-8"
    fi
  done
}

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
generate_locales
