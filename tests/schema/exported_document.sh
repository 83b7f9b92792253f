#!/usr/bin/env bash
# A document freshly exported by the built command validates against the schema: once from the
# settings a new registry starts with, once after the complete example was imported, so that
# trusted sources, folders and files are written too.
#   exported_document.sh XMLLINT SCHEMA COMMAND EXAMPLES_DIR
set -u
xmllint=$1 schema=$2 command=$3 examples=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Nothing outside the scratch directory: the registry file, state and temporaries all live there.
export CLOUDSCAN_REGISTRY="$scratch/registry.txt" XDG_STATE_HOME="$scratch/state" TMPDIR="$scratch"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# count DOCUMENT XPATH: the number of nodes XPATH selects.
count() { "$xmllint" --xpath "count($2)" "$1" 2>/dev/null; }

# exported NAME MINIMUM_ENTRIES: exports into a copy of the template and validates the result.
exported() {
  local document="$scratch/$1.xml"
  cp "$examples/template.xml" "$document"
  if ! "$command" export "$document" >"$scratch/$1.out" 2>&1; then
    fail "$1: the export failed: $(cat "$scratch/$1.out")"
    return
  fi
  # Without a section the template validates as it is, so make sure the export wrote one.
  [ "$(count "$document" /orvane_configuration/cloudscan/exceptions/files)" = 1 ] ||
    fail "$1: no complete section below the root"
  local entries
  entries=$(count "$document" /orvane_configuration/cloudscan/exceptions/trusted_sources/trusted_source)
  [ "${entries:-0}" -ge "$2" ] || fail "$1: $entries trusted sources written, at least $2 expected"
  "$xmllint" --noout --schema "$schema" "$document" || fail "$1: the exported document does not validate"
}

exported new-registry 0

if "$command" import "$examples/orvane-6.0.0.xml" >"$scratch/import.out" 2>&1; then
  exported after-import 2
else
  fail "importing the complete example failed: $(cat "$scratch/import.out")"
fi

[ "$failures" -eq 0 ]
