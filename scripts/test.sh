#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then does the
# same again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tromlex_require_packages "${TROMLEX_BUILD_PACKAGES[@]}" "${TROMLEX_TEST_PACKAGES[@]}"
jobs=$(nproc)

echo "== format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z "*.cpp" "*.h" | xargs -0 clang-format --dry-run --Werror
fi

run_build() {
  local dir=$1; shift
  echo "== build $dir"
  cmake -S . -B "$dir" -DTROMLEX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== test $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

run_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTROMLEX_SANITIZE=ON -DTROMLEX_BENCH=OFF
echo "== all tests passed"
