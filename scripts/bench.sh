#!/usr/bin/env bash
# Builds the benchmarks (Release, Google Benchmark from libbenchmark-dev) and runs them: the
# module's import and export beside TinyXML alone at 1,000, 10,000 and 100,000 items, then the
# table of times (medians of five runs), peak memory and their ratios. Extra arguments go to the
# benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${CLOUDSCAN_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCLOUDSCAN_BENCH=ON -DCLOUDSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target module_bench
"$build/bin/module_bench" --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
