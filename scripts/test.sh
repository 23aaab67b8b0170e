#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the normal and in
# the sanitizer build, the tests that do not start the web engine under the
# thread sanitizer, the package test on the hardened release build, and every
# fuzz target for a few seconds on its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi

for preset in debug asan tsan; do
  cmake --preset "$preset" -DMORV_WERROR="$werror"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The package as it is shipped: from the release build, with its hardening checked.
cmake --preset release -DMORV_WERROR="$werror"
cmake --build --preset release
tests/harness/session.sh /usr/bin/python3 tests/e2e/package_e2e.py --build build/release --source "$PWD" \
  --artifacts build/release/artifacts/package

cmake --preset fuzz -DMORV_WERROR="$werror"
cmake --build --preset fuzz
fuzz/run.sh
