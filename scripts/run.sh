#!/usr/bin/env bash
# Builds tromlex (release) and starts it with the given arguments; without
# arguments that is the interactive machine with its default settings.
# File names are taken relative to the directory it is started from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
tromlex_require_packages "${TROMLEX_BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTROMLEX_TESTS=OFF \
  -DTROMLEX_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target tromlex >/dev/null
exec "$root/build/release/driver/tromlex" "$@"
