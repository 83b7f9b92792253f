#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what is needed, builds the command, its man
# page and its completion into build (where the README's examples look) and
# takes the bundled examples through the command-line host with a registry file of its own:
# import the complete example (printing what changed), show the settings, export them into a copy
# of the template and print the exported section.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target cloudscan-config cloudscan-config-man \
  cloudscan-config-completion

work="$build/main-job"
rm -rf "$work"
mkdir -p "$work"
registry="$work/registry.txt"
exported="$work/exported.xml"
cli() { "$build/bin/cloudscan-config" --registry "$registry" "$@"; }
step() { printf '\n== %s\n' "$*"; }

step "cloudscan-config import examples/orvane-6.0.0.xml"
cli import examples/orvane-6.0.0.xml

step "cloudscan-config show"
cli show

step "cloudscan-config export $exported (a copy of examples/template.xml)"
cp examples/template.xml "$exported"
cli export "$exported"
echo "exported into $exported"

step "The exported section"
sed -n '/^ *<cloudscan>/,/^ *<\/cloudscan>/p' "$exported"

step "Done: the registry file is $registry"
