#!/usr/bin/env bash
# release_flags.sh BUILD JOBS: compiles the tool as the packages compile it
# (packaging/build_flags.sh), with every warning an error: under gcc with the
# .deb's flags and under clang with the .rpm's, into BUILD/release-flags-*.
# A warning that only fortification or optimisation shows thus fails make
# test, not make dist. Clang's build is skipped, saying so, where clang is
# not installed (.ci/packages install lint).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1" jobs="$2"
status=0

# compile NAME CXX KIND
compile() {
  local name=$1 cxx=$2 kind=$3 flags started=$SECONDS
  mapfile -t flags < <("$root/packaging/build_flags.sh" "$kind")
  if [ "${#flags[@]}" != 2 ]; then
    echo "FAIL: no $kind build flags"
    return 1
  fi
  if ! cmake -S "$root" -B "$build/release-flags-$name" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
      -DPLOTTER_TESTS=OFF -DPLOTTER_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_CXX_FLAGS="${flags[0]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[1]}" >/dev/null ||
    ! cmake --build "$build/release-flags-$name" -j "$jobs" --target plotter-setup >/dev/null; then
    echo "FAIL: the tool under $name with the .$kind's flags, warnings as errors"
    return 1
  fi
  echo "PASS: the tool under $name with the .$kind's flags, warnings as errors ($((SECONDS - started)) s)"
}

compile gcc g++ deb || status=1
if command -v clang++ >/dev/null; then
  compile clang clang++ rpm || status=1
else
  echo "SKIP: the tool under clang with the .rpm's flags: no clang++ (.ci/packages install lint)"
fi
exit $status
