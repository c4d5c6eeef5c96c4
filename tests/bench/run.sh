#!/usr/bin/env bash
# Builds the native preset and runs the profile-write benchmark, which ends
# with a table: size, 21 writes, with the flush, one copy, writes/copy, peak
# memory growth / file size; then the whole tool against one cp
# (whole_run.sh). Arguments go to the benchmark, for example
# --benchmark_filter=16777216 or --benchmark_min_time=2 (the table takes the
# fastest repetition).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" \
  --target profile_write_bench plotter-setup skipped_sync
build/native/tests/bench/profile_write_bench "$@"
tests/bench/whole_run.sh build/native/plotter-setup build/native/tests/bench/libskipped_sync.so
