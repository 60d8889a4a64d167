#!/usr/bin/env bash
# The style and static checks CI runs: every C++ file formatted as .clang-format says, and
# clang-tidy (.clang-tidy: bugprone, performance, the static analyzer) clean over the
# program's sources. Needs a configured build folder for its compile commands:
#   scripts/lint.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"
run-clang-tidy -p "$dir" -j "$(nproc)" -quiet "$(pwd)/Sources/.*\.cpp$" >"$dir/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$dir/clang-tidy.log" | sort -u
  echo "clang-tidy found problems (full output: $dir/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: clean"
