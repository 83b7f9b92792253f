#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the module's import and export beside TinyXML
# alone in alternating rounds, on both document layouts at 1,000 to 1,000,000 items, a small
# configuration, the pre-scan's throughput and the load's time per byte across document shapes.
# Prints Markdown tables (docs/benchmarks.md holds the latest). Extra arguments go to the
# benchmark program: --sizes 1000,10000 --rounds N --only sizes|small|scan|shapes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${CLOUDSCAN_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCLOUDSCAN_BENCH=ON -DCLOUDSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target module_bench >/dev/null
"$build/bin/module_bench" "$@"
