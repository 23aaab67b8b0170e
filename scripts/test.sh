#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the normal and in
# the sanitizer build, the tests that do not start the web engine under the
# thread sanitizer, and every fuzz target for a few seconds on its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi

for preset in debug asan tsan; do
  cmake --preset "$preset" -DMORV_WERROR="$werror"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

cmake --preset fuzz -DMORV_WERROR="$werror"
cmake --build --preset fuzz
fuzz/run.sh
