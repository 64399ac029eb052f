#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a while, then merges what it found
# into the committed corpus, keeping only inputs that add coverage.
# Usage: scripts/fuzz.sh <target> <seconds>    (e.g. scripts/fuzz.sh options_fuzz 60)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh <target> <seconds>" >&2
  exit 2
fi
target=$1
seconds=$2
source scripts/deps.sh
tromlex_require_packages "${TROMLEX_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

# The libraries get coverage instrumentation and the sanitizers too, so that
# libFuzzer sees inside them; only the fuzz binaries link libFuzzer itself.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTROMLEX_FUZZ=ON -DTROMLEX_TESTS=OFF -DTROMLEX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "$target"

# Absolute paths: the targets work in a scratch directory of their own.
root=$(pwd)
corpus=$root/fuzz/corpus/$target
found=$root/build/fuzz/found/$target
mkdir -p "$corpus" "$found"
# -close_fd_mask=2 keeps the file layer's error lines off the screen;
# libFuzzer still prints its own output and every sanitizer report.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=512 -close_fd_mask=2 \
  -artifact_prefix="$root/build/fuzz/" "$found" "$corpus"

# Minimise: the committed corpus keeps a small set that reaches the same
# edges (hit counts are not kept apart, which keeps the set small).
merged=$root/build/fuzz/merged/$target
rm -rf "$merged" && mkdir -p "$merged"
"build/fuzz/fuzz/$target" -merge=1 -use_counters=0 -close_fd_mask=2 "$merged" "$corpus" "$found"
rm -f "$corpus"/*
cp "$merged"/* "$corpus"/
echo "corpus of $target: $(ls "$corpus" | wc -l) inputs"
