#!/usr/bin/env bash
# Installs what is needed, builds and starts qyv from the program folder,
# on the embedded database ./qyv.fdb of the program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build/bin
# First start: ask the program to create its database.
if [ ! -f qyv.fdb ] && [ -f UPDATE/DBVERSION ]; then : > UPDATE/DBINIT; fi
exec ./qyv "$@"
