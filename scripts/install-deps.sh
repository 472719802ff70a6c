#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing QYV
# needs. Idempotent; runs apt-get as root (through sudo when not root).
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # windows and printing
  qt6-base-dev qt6-5compat-dev libgl-dev fonts-dejavu-core
  # the metric twins of the templates' fonts (Arial, Times New Roman)
  fonts-liberation2
  # Qt's own Russian texts of the standard dialogs; the SVG icon of the program
  qt6-translations-l10n libqt6svg6
  # the desktop opener used for files and links
  xdg-utils
  # database: client library, embedded engine, tools used by tests, and the
  # server program that tests run on a port of their own
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  # archives, patches, network, XML, crypto
  libzip-dev zlib1g-dev libbz2-dev bsdiff libcurl4-openssl-dev libpugixml-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # the real web server that the exchange tests start on ports of their own
  nginx-light libnginx-mod-http-echo
  python3 python3-xlwt python3-xlrd libspreadsheet-writeexcel-perl libole-storage-lite-perl
  unzip zip xvfb xauth
  # the desktop tests: a window manager, X input, the X tools that read
  # windows back, screenshots
  openbox xdotool x11-utils imagemagick
  # checking written XML files
  libxml2-utils
  # reading written workbooks back as a spreadsheet shows them
  libreoffice-calc-nogui
  # reading printed PDF files back
  poppler-utils
  # fuzzing (scripts/fuzz.sh, run by CI): clang, libFuzzer and the sanitizers'
  # runtime, the symbolizer of their reports
  clang libclang-rt-14-dev llvm-14
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
