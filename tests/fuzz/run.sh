#!/usr/bin/env bash
# Usage: tests/fuzz/run.sh [seconds]   (default 60)
# Builds ini_text_fuzzer with clang in build/fuzz and fuzzes a copy of the
# seed corpus there, so new inputs and crash files stay out of the tree.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTTER_WARNINGS_AS_ERRORS=ON -DPLOTTER_FUZZ=ON \
      "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all" \
      "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target ini_text_fuzzer -j "$(nproc 2>/dev/null || echo 2)"

rm -rf "$build/corpus" && cp -r "$root/tests/fuzz/corpus" "$build/corpus"
mkdir -p "$build/artifacts"
"$build/tests/fuzz/ini_text_fuzzer" -max_total_time="$seconds" \
    -print_final_stats=1 -dict="$root/tests/fuzz/ini_text.dict" \
    -artifact_prefix="$build/artifacts/" "$build/corpus"
