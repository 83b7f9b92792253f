#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each one for a bounded time: scripts/fuzz.sh [seconds-per-target, default 60].
# Seeds: fuzz/corpus, the examples and the test fixtures, copied into the build tree so the
# corpora grow there. Any failure leaves its input in build/fuzz/artifacts and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh
build=${CLOUDSCAN_FUZZ_BUILD:-build/fuzz}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCLOUDSCAN_FUZZ=ON -DCLOUDSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzzers

seed() {
  local target=$1 kind=$2 corpus="$build/corpus/$1"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$kind"/* "$corpus"/ 2>/dev/null || true
  if [ "$kind" = documents ]; then
    for fixture in examples/*.xml $(find tests -name '*.xml'); do
      cp -n "$fixture" "$corpus/$(echo "$fixture" | tr / _)" 2>/dev/null || true
    done
  fi
}

declare -A kinds=(
  [nesting_scan]=documents [import_bytes]=documents [export_bytes]=documents
  [text_functions]=text [round_trip]=round_trip [check_document]=documents [check_after]=documents
)
mkdir -p "$build/artifacts"
failed=()
for target in nesting_scan import_bytes export_bytes text_functions round_trip check_document check_after; do
  seed "$target" "${kinds[$target]}"
  echo "== fuzz_$target for ${seconds}s"
  # -max_len keeps documents small enough for TinyXML's recursion in the depth comparison.
  if ! "$build/bin/fuzz_$target" "$build/corpus/$target" \
      -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" >"$build/fuzz_$target.log" 2>&1; then
    failed+=("$target")
    grep -a -E "property broken|ERROR:|SUMMARY" -A4 "$build/fuzz_$target.log" | head -20 || true
  fi
  grep -a -E "^stat::number_of_executed_units|^Done" "$build/fuzz_$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]} (inputs in $build/artifacts)" >&2
  exit 1
fi
echo "fuzzing: no failures"
