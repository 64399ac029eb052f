#!/usr/bin/env bash
# Builds tromlex (release) and starts it with the given arguments; without
# arguments that is the interactive machine with its default settings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tromlex_require_packages "${TROMLEX_BUILD_PACKAGES[@]}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTROMLEX_TESTS=OFF -DTROMLEX_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tromlex >/dev/null
exec build/release/driver/tromlex "$@"
