#!/usr/bin/env bash
# Installs what building and running need, builds the program with the test
# settings (preset `local`) and starts it beside the local account service, its
# stand-in cabinet and its update channel (scripts/local_flow.py). Everything it
# starts ends with the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset local
cmake --build --preset local
exec python3 scripts/local_flow.py build/local
