#!/usr/bin/env bash
# Runs fuzz targets of the fuzz build, each for a fixed time on its seed corpus:
#   fuzz/run.sh [SECONDS [TARGET...]]
# SECONDS defaults to 10, the targets to all of them. Inputs the fuzzer finds go to
# build/fuzz/found/TARGET, crashes to build/fuzz/crashes/TARGET-*, the fuzzer's
# output to build/fuzz/logs/TARGET.log. A target that fails prints its log and
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

# Reports name functions and lines.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/bin/llvm-symbolizer-14}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

mkdir -p build/fuzz/crashes build/fuzz/logs
failed=()
for target in "${targets[@]}"; do
  found=build/fuzz/found/$target
  log=build/fuzz/logs/$target.log
  mkdir -p "$found"
  if "build/fuzz/fuzz/${target}_fuzz" "$found" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/crashes/$target-" >"$log" 2>&1; then
    echo "fuzz: $target: $(grep -o 'number_of_executed_units: [0-9]*' "$log") in ${seconds}s"
  else
    cat "$log" >&2
    failed+=("$target")
  fi
done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
