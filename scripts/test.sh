#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Extra arguments go to cmake's
# configure step (CI passes -DQUILLMOTH_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build "$@"
cd build
# Real-program tests drive real X servers and panels; one that loses a timing race on a loaded
# machine gets one more try (its first failure stays in the output).
ctest --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2
