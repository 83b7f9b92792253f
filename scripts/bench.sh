#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the module's import and export beside TinyXML
# alone in alternating rounds, on both document layouts at 1,000 to 1,000,000 items, a small
# configuration, the pre-scan's throughput and the load's time per byte across document shapes;
# then whole cloudscan-config commands beside a process that only loads the same document, timed
# with hyperfine, and check and the JSON import report on the largest documents, their time and
# peak memory beside that process's. Prints Markdown tables (docs/benchmarks.md holds the latest).
# The module's tables include one operation per fresh process (bench/fresh_operation); the same
# program built for Windows then runs under Wine for the Wine table.
# Arguments go to the benchmark program (--sizes 1000,10000 --rounds N
# --only sizes|small|scan|shapes|fresh --fresh-sizes 100000,1000000); --commands-only runs only the
# whole-command rows, --reports-only only the rows of check and the JSON report and of check beside
# the dry run, --no-commands leaves both out; --wine-only runs only the Wine table, --no-wine
# leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${CLOUDSCAN_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCLOUDSCAN_BENCH=ON -DCLOUDSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target module_bench fresh_operation load_only command_rounds cloudscan-config \
  cloudscan_config >/dev/null

module_tables=true
command_rows=true
report_rows=true
wine_rows=true
arguments=()
for argument in "$@"; do
  case "$argument" in
    --commands-only) module_tables=false; report_rows=false ;;
    --reports-only) module_tables=false; command_rows=false ;;
    --no-commands) command_rows=false; report_rows=false ;;
    --wine-only) module_tables=false; command_rows=false; report_rows=false; wine_rows=true ;;
    --no-wine) wine_rows=false ;;
    *) arguments+=("$argument") ;;
  esac
done

if $command_rows && ! command -v hyperfine >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends hyperfine >/dev/null
fi

if $module_tables; then
  "$build/bin/module_bench" "${arguments[@]+"${arguments[@]}"}"
fi

# The Windows build of the module's code (the objects of the DLL, with the benchmarks' host
# library linked in) under Wine: one operation per fresh process, beside TinyXML built by the same
# toolchain. Wine's runtime and heap are not Windows', so this table is for comparison only.
wine_table() {
  local windows_build=${CLOUDSCAN_WINE_BENCH_BUILD:-build/windows-bench}
  local packages=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev)
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || [ ! -x /usr/lib/wine/wine64 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends "${packages[@]}" >/dev/null
  fi
  cmake -S . -B "$windows_build" -DCMAKE_BUILD_TYPE=Release -DCLOUDSCAN_BENCH=ON -DCLOUDSCAN_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" >/dev/null
  cmake --build "$windows_build" -j 4 --target fresh_operation >/dev/null
  # One prefix of its own, served by one wineserver that is up before the first run.
  export WINEPREFIX="$PWD/$windows_build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true  # one left by an earlier run
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
  "$build/bin/module_bench" --only fresh --fresh-sizes 100000 --windows-paths \
    --fresh-runner "/usr/lib/wine/wine64 $PWD/$windows_build/bin/fresh_operation.exe"
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
}
if $wine_rows; then wine_table; fi
$command_rows || $report_rows || exit 0

# Whole commands. Each round runs the two commands once more with hyperfine (after a warm-up);
# the figures are medians over the rounds of their means and of the ratio of the two.
scratch=$(mktemp -d "${TMPDIR:-/dev/shm}/cloudscan-commands.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
median() {
  sort -n | awk '{ v[NR] = $1 } END { printf "%s", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
compare_commands() {
  local rounds=$1 runs=$2 compared=$3 floor=$4 round
  : >"$scratch/rounds"
  for round in $(seq "$rounds"); do
    hyperfine -N --warmup 1 --runs "$runs" --export-csv "$scratch/round.csv" "$compared" "$floor" >/dev/null 2>&1
    awk -F, 'NR == 2 { a = $2 } NR == 3 { b = $2 } END { printf "%f %f %f\n", a * 1000, b * 1000, a / b }' \
      "$scratch/round.csv" >>"$scratch/rounds"
  done
  local command_ms floor_ms ratio low high
  command_ms=$(awk '{ print $1 }' "$scratch/rounds" | median)
  floor_ms=$(awk '{ print $2 }' "$scratch/rounds" | median)
  ratio=$(awk '{ print $3 }' "$scratch/rounds" | median)
  low=$(awk '{ print $3 }' "$scratch/rounds" | sort -n | head -1)
  high=$(awk '{ print $3 }' "$scratch/rounds" | sort -n | tail -1)
  printf '%.1f | %.1f | %.2f (%.2f–%.2f)' "$command_ms" "$floor_ms" "$ratio" "$low" "$high"
}

command_table() {
  echo
  echo "### Whole commands beside a process that only loads the document"
  echo
  echo "cloudscan-config with its registry stand-in, against bench/load_only (TinyXML's LoadFile in"
  echo "a process of its own): medians over rounds of hyperfine means and of their ratio, with the"
  echo "ratio's spread."
  echo
  echo "| document | command | command ms | load-only ms | ratio |"
  echo "|---|---|---:|---:|---|"
  for document in indented-100000 small; do
    file="$scratch/$document.xml"
    "$build/bin/module_bench" --write "$document" "$file"
    registry="$scratch/$document.registry"
    cli=("$build/bin/cloudscan-config" --registry "$registry")
    # The registry first takes the document's settings, so the export writes as much as it reads.
    "${cli[@]}" import "$file" >/dev/null
    "${cli[@]}" export "$file"
    if [ "$document" = small ]; then rounds=5 runs=5; else rounds=3 runs=2; fi
    for command in import export; do
      echo "| $document | $command | $(compare_commands "$rounds" "$runs" "${cli[*]} $command $file" \
        "$build/bin/load_only $file") |"
    done
  done
}

# check and the JSON import report on the largest configuration and on a document of about the
# same size whose every folder draws a note, against an empty registry (neither command writes
# it), beside the load-only process: each run in a fresh process (bench/command_rounds),
# alternating, five rounds.
report_table() {
  echo
  echo "### check and the JSON import report on large documents"
  echo
  echo "Each command and bench/load_only in fresh processes, in alternating rounds (five): medians of"
  echo "wall time and of peak resident set (getrusage), and of the per-round ratios, with their spread."
  echo
  echo "| document | command | s | peak MiB | load-only s | load-only peak MiB | time ratio | peak ratio |"
  echo "|---|---|---:|---:|---:|---:|---|---|"
  for document in compact-1000000 unslashed-2600000; do
    file="$scratch/$document.xml"
    "$build/bin/module_bench" --write "$document" "$file"
    cli="$build/bin/cloudscan-config --registry $scratch/$document-empty.registry"
    commands=("check" "check --json" "import --dry-run --json")
    arguments=()
    for command in "${commands[@]}"; do arguments+=("$cli $command $file"); done
    mapfile -t cells < <("$build/bin/command_rounds" 5 "$build/bin/load_only $file" "${arguments[@]}")
    for i in "${!commands[@]}"; do
      echo "| $document | ${commands[$i]} | ${cells[$i]} |"
    done
    rm -f "$file"
  done
}

# check beside the dry run of the same document, which also reads it as the check does and then
# hands it to the module: each in a fresh process, alternating, five rounds.
check_table() {
  echo
  echo "### check beside import --dry-run"
  echo
  echo "Both in fresh processes, in alternating rounds (five), against an empty registry: medians, and"
  echo "the per-round ratios of check to the dry run, with their spread."
  echo
  echo "| document | check s | check peak MiB | dry run s | dry run peak MiB | time ratio | peak ratio |"
  echo "|---|---:|---:|---:|---:|---|---|"
  for document in indented-100000 compact-100000 indented-1000000 compact-1000000; do
    file="$scratch/$document.xml"
    "$build/bin/module_bench" --write "$document" "$file"
    cli="$build/bin/cloudscan-config --registry $scratch/$document-empty.registry"
    echo "| $document | $("$build/bin/command_rounds" 5 "$cli import --dry-run $file" "$cli check $file") |"
    rm -f "$file"
  done
}

if $command_rows; then command_table; fi
if $report_rows; then report_table; check_table; fi
