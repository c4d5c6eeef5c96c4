#!/usr/bin/env bash
# Builds the native preset and runs the profile-write benchmark, which ends
# with a table: size, 21 writes, with the flush, one copy, writes/copy, peak
# memory growth / file size; then the 21 writes' bounds against a durable
# copy, which hold on a quiet machine (profile_write_check --times); then the
# whole tool against the floor of what it promises, as whole processes, and
# its peak memory on a 16 MiB file (whole_run compare). A bound that fails
# is named and makes the exit status 1, after every figure is printed. Arguments go to the benchmark, for example
# --benchmark_filter=16777216 or --benchmark_min_time=2 (the table takes the
# fastest repetition).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" \
  --target profile_write_bench profile_write_check plotter-setup durable_floor skipped_sync \
  whole_run
build/native/tests/bench/profile_write_bench "$@"
echo
status=0
build/native/tests/bench/profile_write_check --times || status=1
echo
build/native/tests/bench/whole_run compare build/native/plotter-setup \
  build/native/tests/bench/durable_floor build/native/tests/bench/libskipped_sync.so || status=1
exit $status
