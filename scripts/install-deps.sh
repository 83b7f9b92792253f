#!/usr/bin/env bash
# Installs on Debian 12 what building, running and testing the module needs.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends \
  cmake make g++ pkg-config libtinyxml-dev libgtest-dev libgmock-dev util-linux valgrind ca-certificates
