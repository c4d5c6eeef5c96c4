#!/usr/bin/env bash
# make dist: builds the release files of the checked-out commit into dist/:
# the Windows zip, the Debian package and the RPM of the native tool, and
# their SHA256SUMS.
# It builds the committed tree only, from scratch under build/dist, so the
# bytes depend on the commit alone: uncommitted changes are left out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

commit="$(git rev-parse --verify HEAD)"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "dist: uncommitted changes are not part of the release of ${commit:0:12}" >&2
fi

SOURCE_DATE_EPOCH="$(git log -1 --format=%ct "$commit")"
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022

# The version: the project's on a commit tagged v<version>, else a snapshot's,
# named by the commit's date and hash. A snapshot sorts before the release it
# leads to (1.0~git20261218.0ead720ab1c2 < 1.0), or after it once that
# release is tagged in its history (1.0+git...), as dpkg and rpm compare.
project_version="$(sed -n 's/^project(plotter-setup VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
[ -n "$project_version" ] || { echo "dist: no project version in CMakeLists.txt" >&2; exit 1; }
tags="$(git tag --points-at "$commit" --list 'v*')"
if [ -n "$tags" ] && ! grep -qx "v$project_version" <<<"$tags"; then
  echo "dist: ${commit:0:12} is tagged ${tags//$'\n'/ }, but the project version is $project_version" >&2
  exit 1
fi
if [ -n "$tags" ]; then
  version=$project_version
else
  separator='~'
  git merge-base --is-ancestor "v$project_version" "$commit" 2>/dev/null && separator='+'
  version="$project_version${separator}git$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d).${commit:0:12}"
  echo "dist: ${commit:0:12} is not tagged v$project_version: snapshot $version, not a release" >&2
fi

work="$root/build/dist"
rm -rf "$work"
mkdir -p "$work/src"
git archive --format=tar "$commit" | tar -x -C "$work/src"

# native_package deb|rpm: the tool built with the flags of that kind of
# distribution (build_flags.sh), a warning failing the build, then packed.
# PLOTTER_ATTRIBUTE_COPY=ON: without libacl and libattr the build fails, as a
# release that edited every kelto.ini in place must not ship.
native_package() {
  local flags
  mapfile -t flags < <("$work/src/packaging/build_flags.sh" "$1")
  [ "${#flags[@]}" = 2 ] || { echo "dist: no build flags for $1" >&2; return 1; }
  cmake -S "$work/src" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DPLOTTER_TESTS=OFF \
    -DPLOTTER_ATTRIBUTE_COPY=ON -DPLOTTER_WARNINGS_AS_ERRORS=ON \
    -DPLOTTER_RELEASE_VERSION="$version" \
    -DCMAKE_CXX_FLAGS="${flags[0]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[1]}" >/dev/null
  cmake --build "$work/$1" -j "$jobs" >/dev/null
  (cd "$work/$1" && cpack -G "${1^^}" >/dev/null)
}
native_package deb
native_package rpm

cmake -S "$work/src" -B "$work/windows" -DCMAKE_BUILD_TYPE=MinSizeRel -DPLOTTER_TESTS=OFF \
  -DPLOTTER_RELEASE_VERSION="$version" \
  -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/i686-w64-mingw32.cmake" >/dev/null
cmake --build "$work/windows" -j "$jobs" --target zip >/dev/null
echo "$version" >"$work/release-version"

rm -rf dist
mkdir dist
cp "$work"/deb/packages/*.deb "$work"/rpm/packages/*.rpm "$work"/windows/*.zip dist/
(cd dist && sha256sum -- *.deb *.rpm *.zip | LC_ALL=C sort -k2 >SHA256SUMS)
echo "dist: version $version of ${commit:0:12}:"
(cd dist && ls -l --time-style=+ -- *)
