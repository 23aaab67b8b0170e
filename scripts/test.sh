#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the normal and in
# the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi

for preset in debug asan; do
  cmake --preset "$preset" -DMORV_WERROR="$werror"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
