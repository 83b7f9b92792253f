#!/usr/bin/env bash
# Installs on Debian 12 what building, running, testing, fuzzing and benchmarking the module
# needs; does nothing when everything is there already.
set -euo pipefail
packages=(cmake make g++ pkg-config libtinyxml-dev libgtest-dev libgmock-dev util-linux valgrind
          ca-certificates clang libclang-rt-14-dev libbenchmark-dev libxml2-utils
          groff-base)
if dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${packages[@]}"
