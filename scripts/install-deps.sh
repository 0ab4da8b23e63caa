#!/usr/bin/env bash
# Installs, by name from Debian, what the toolbox needs to build and to run its tests.
# Idempotent: only missing packages are installed, and `apt-get update` runs once, only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ccache lld
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libglib2.0-dev libudev-dev
  libsqlcipher-dev libssl-dev unixodbc-dev libcurl4-openssl-dev
  libminizip-dev zlib1g-dev libexpat1-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev libcairo2-dev
  # run and test
  xvfb xauth dbus-daemon libglib2.0-bin sqlcipher unixodbc odbcinst libsqliteodbc tdsodbc
  postgresql odbc-postgresql
  tshark python3 python3-pyftpdlib python3-openpyxl python3-gammu python3-crcmod python3-pil socat netcat-openbsd
  umockdev libumockdev-dev mobile-broadband-provider-info gpsd-clients atlc poppler-utils srecord fastboot
  locales
  fonts-wqy-microhei  # the Chinese texts of Kestrow, Vantry and Orvanta (a stock machine has no CJK font)
  python3-openssl
  python3-gi  # the automation client that README.md shows (Trelvik on the session bus)
  # end-to-end tests: input into the programs' windows from outside
  xdotool
  openbox  # a window manager for the window tests that maximize and restore a frame or dock a toolbar
  desktop-file-utils  # checks Trelvik's desktop entry as the desktop reads it
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# A decimal-comma locale for the tests that prove numbers are read and written in the C form.
ensure_test_locale() {
  if command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/de_DE ] &&
     ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: de_DE.UTF-8 not generated"
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
echo "tdsodbc freetds/addtoodbc boolean true" | $SUDO debconf-set-selections
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
ensure_test_locale
