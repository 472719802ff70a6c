#!/usr/bin/env bash
# Puts QYV into the desktop's application menu of the current user: a
# .desktop file that starts qyv in its program folder (build/bin/ unless a
# folder is given), with the program's icon.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build/bin}" && pwd)"
if [ ! -x "$bin/qyv" ]; then
  echo "install-desktop: $bin/qyv not found; build the program first" >&2
  exit 1
fi
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
cat > "$apps/qyv.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=QYV
Comment=Отчетность бюджетных учреждений
Exec="$bin/qyv"
Path=$bin
Icon=$bin/qyv.svg
Terminal=false
Categories=Office;Finance;
ENTRY
echo "install-desktop: $apps/qyv.desktop"
