#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Extra arguments go to cmake's
# configure step (CI passes -DQUILLMOTH_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build "$@"
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
