#!/usr/bin/env bash
# `cmake --install` puts the schema at its place below the prefix, and the installed copy works.
#   installed_schema.sh CMAKE BUILD_DIR SCHEMA_BELOW_PREFIX XMLLINT DOCUMENT
set -u
cmake=$1 build=$2 below_prefix=$3 xmllint=$4 document=$5

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --component schema --prefix "$prefix" >/dev/null || exit 1
installed="$prefix/$below_prefix"
[ -f "$installed" ] || { echo "FAIL: no $installed"; exit 1; }
"$xmllint" --noout --schema "$installed" "$document"
