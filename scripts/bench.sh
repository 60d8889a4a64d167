#!/usr/bin/env bash
# Builds the Release configuration into build-release/ (the program, its helpers and the
# benchmarks) and runs one benchmark there: scripts/bench.sh tray sni, scripts/bench.sh lock 10.
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?which benchmark: idle_wakeups, launch, lock, thermal_poll, tray, wallpaper}"
shift
dir=build-release
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$dir" --target "bench_$name" -j "$(nproc)"
exec "$dir/bench_$name" "$@"
