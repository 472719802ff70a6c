#!/usr/bin/env bash
# Installs what is needed, builds the programs and starts qyv from the program folder,
# on the embedded database ./qyv.fdb of the program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The two programs and their folder only: the tests and the benchmarks are
# built by scripts/test.sh.
scripts/build.sh qyv Qyvpatch shipped_templates
cd build/bin
# First start: ask the program to create its database.
if [ ! -f qyv.fdb ] && [ -f UPDATE/DBVERSION ]; then : > UPDATE/DBINIT; fi
exec ./qyv "$@"
