#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the module's import and export beside TinyXML
# alone in alternating rounds, on both document layouts at 1,000 to 1,000,000 items, a small
# configuration, the pre-scan's throughput and the load's time per byte across document shapes;
# then whole cloudscan-config commands beside a process that only loads the same document, each
# in a fresh process, and check and the JSON import report on the largest documents, their time and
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
    --commands-only) module_tables=false; report_rows=false; wine_rows=false ;;
    --reports-only) module_tables=false; command_rows=false; wine_rows=false ;;
    --no-commands) command_rows=false; report_rows=false ;;
    --wine-only) module_tables=false; command_rows=false; report_rows=false; wine_rows=true ;;
    --no-wine) wine_rows=false ;;
    *) arguments+=("$argument") ;;
  esac
done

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

# Whole commands, each run in a fresh process as users run them (bench/command_rounds), beside
# bench/load_only on the same file, in alternating rounds: medians of the per-round ratios with
# their spread. The registry first takes the document's settings, so an import stores what is
# there already and the export writes as much as it reads. show --json is timed beside show on
# the registry of the largest configuration.
scratch=$(mktemp -d "${TMPDIR:-/dev/shm}/cloudscan-commands.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

command_table() {
  echo
  echo "### Whole commands beside a process that only loads the document"
  echo
  echo "cloudscan-config with its registry stand-in, each command in a fresh process, against"
  echo "bench/load_only (TinyXML's LoadFile in a process of its own) in alternating rounds: medians of"
  echo "wall time and peak resident set, and of the per-round ratios with their spread. The small"
  echo "document's runs repeat ten times in a row in each turn."
  echo
  echo "| document | command | ms | peak MiB | load-only ms | load-only peak MiB | time ratio | peak ratio |"
  echo "|---|---|---:|---:|---:|---:|---|---|"
  local document file registry cli rounds repeat commands arguments cells i
  for document in small indented-100000 compact-100000 compact-1000000; do
    file="$scratch/$document.xml"
    "$build/bin/module_bench" --write "$document" "$file"
    registry="$scratch/$document.registry"
    cli="$build/bin/cloudscan-config --registry $registry"
    $cli import --quiet "$file"
    $cli export "$file"
    case "$document" in
      small) rounds=11 repeat=10 ;;
      *-1000000) rounds=3 repeat=1 ;;
      *) rounds=5 repeat=1 ;;
    esac
    # --quiet leaves out check's findings, and with them check's own load of the document; an
    # export's --quiet leaves out its warnings and the reading of the written section.
    commands=("import" "import --quiet" "import --dry-run" "import --dry-run --quiet" "export"
      "export --quiet")
    arguments=()
    for command in "${commands[@]}"; do arguments+=("$cli $command $file"); done
    mapfile -t cells < <("$build/bin/command_rounds" --repeat "$repeat" --milliseconds "$rounds" \
      "$build/bin/load_only $file" "${arguments[@]}")
    for i in "${!commands[@]}"; do
      echo "| $document | ${commands[$i]} | ${cells[$i]} |"
    done
    if [ "$document" = compact-1000000 ]; then
      mapfile -t cells < <("$build/bin/command_rounds" --milliseconds "$rounds" "$cli show" "$cli show --json")
      echo "| $document (its registry) | show --json, beside show | ${cells[0]} |"
    fi
    rm -f "$file" "$registry"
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
