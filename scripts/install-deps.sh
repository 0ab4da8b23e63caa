#!/usr/bin/env bash
# Installs, by name from Debian, what the toolbox needs to build and to run its tests.
# Idempotent: only missing packages are installed, and `apt-get update` runs once, only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ccache
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libglib2.0-dev libudev-dev
  libsqlcipher-dev libssl-dev unixodbc-dev libcurl4-openssl-dev
  libminizip-dev zlib1g-dev libexpat1-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev libcairo2-dev
  # run and test
  xvfb xauth dbus-daemon libglib2.0-bin sqlcipher unixodbc odbcinst libsqliteodbc tdsodbc
  postgresql odbc-postgresql
  tshark python3 python3-pyftpdlib python3-openpyxl python3-gammu python3-crcmod python3-pil socat netcat-openbsd
  umockdev libumockdev-dev mobile-broadband-provider-info gpsd-clients atlc poppler-utils locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
echo "tdsodbc freetds/addtoodbc boolean true" | $SUDO debconf-set-selections
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
