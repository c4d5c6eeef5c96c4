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

export SOURCE_DATE_EPOCH="$(git log -1 --format=%ct "$commit")"
export TZ=UTC LC_ALL=C.UTF-8
umask 022

work="$root/build/dist"
rm -rf "$work"
mkdir -p "$work/src"
git archive --format=tar "$commit" | tar -x -C "$work/src"

# The Debian build flags (hardening included), so that the package is built
# as Debian builds its own; the build path is mapped by the project itself.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
# PLOTTER_ATTRIBUTE_COPY=ON: without libacl and libattr the build fails, as a
# release that edited every kelto.ini in place must not ship.
cmake -S "$work/src" -B "$work/native" -DCMAKE_BUILD_TYPE=Release -DPLOTTER_TESTS=OFF \
  -DPLOTTER_ATTRIBUTE_COPY=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  >/dev/null
cmake --build "$work/native" -j "$jobs" >/dev/null
(cd "$work/native" && cpack -G "DEB;RPM" >/dev/null)

cmake -S "$work/src" -B "$work/windows" -DCMAKE_BUILD_TYPE=MinSizeRel -DPLOTTER_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/i686-w64-mingw32.cmake" >/dev/null
cmake --build "$work/windows" -j "$jobs" --target zip >/dev/null

version="$(cat "$work/native/release-version")"
tags="$(git tag --points-at "$commit" --list 'v*')"
if [ -n "$tags" ] && ! grep -qx "v$version" <<<"$tags"; then
  echo "dist: ${commit:0:12} is tagged $(echo $tags), but the project version is $version" >&2
  exit 1
fi
[ -n "$tags" ] || echo "dist: ${commit:0:12} is not tagged v$version: a snapshot, not a release" >&2

rm -rf dist
mkdir dist
cp "$work"/native/packages/*.deb "$work"/native/packages/*.rpm "$work"/windows/*.zip dist/
(cd dist && sha256sum -- *.deb *.rpm *.zip | LC_ALL=C sort -k2 >SHA256SUMS)
echo "dist: version $version of ${commit:0:12}:"
(cd dist && ls -l --time-style=+ -- *)
