#!/usr/bin/env bash
# make dist: builds the release files of the checked-out commit into dist/:
# the Windows zip, the Debian package, the RPM and the source RPM of the
# native tool, and their SHA256SUMS.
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
# release that edited every kelto.ini in place must not ship; so does
# PLOTTER_DESKTOP=ON without GTK 3, a release without the desktop's windows.
# The RPM links
# the shared C++ run-time, as its recipe does for Fedora, whose guidelines
# forbid building a system library in.
native_package() {
  local flags
  mapfile -t flags < <("$work/src/packaging/build_flags.sh" "$1")
  [ "${#flags[@]}" = 2 ] || { echo "dist: no build flags for $1" >&2; return 1; }
  # The flags alone decide the optimisation: CMake's Release would add -O3
  # after them; -DNDEBUG stays, as Fedora's %cmake keeps it.
  cmake -S "$work/src" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DPLOTTER_TESTS=OFF \
    -DPLOTTER_ATTRIBUTE_COPY=ON -DPLOTTER_DESKTOP=ON -DPLOTTER_WARNINGS_AS_ERRORS=ON \
    -DPLOTTER_STATIC_LIBSTDCXX="$([ "$1" = rpm ] && echo OFF || echo ON)" \
    -DPLOTTER_RELEASE_VERSION="$version" \
    -DCMAKE_CXX_FLAGS="${flags[0]}" -DCMAKE_EXE_LINKER_FLAGS="${flags[1]}" >/dev/null
  cmake --build "$work/$1" -j "$jobs" >/dev/null
  # cpack's progress notes are left out; its warnings are shown.
  (cd "$work/$1" && cpack -G "${1^^}" >"$work/$1.cpack.log" 2>&1) ||
    { cat "$work/$1.cpack.log" >&2; return 1; }
  grep -i 'warn' "$work/$1.cpack.log" >&2 || true
}
native_package deb
native_package rpm

# The source RPM that the binary RPM names as its own: the commit's sources
# and the build recipe, dated by the commit, with the binary RPM's packager and
# build host. Its header keeps the %prep it would run, so the folders it
# names there are relative: no build path is shipped.
source_rpm() {
  local top="$work/srpm" name="plotter-setup-$version" recipe binary
  recipe="$(basename "$work"/rpm/packaging/rpm-recipe/*)"  # the one file there
  binary="$(echo "$work"/rpm/packages/*.rpm)"
  mkdir -p "$top/SOURCES"
  git archive --format=tar.gz --prefix="$name/" -o "$top/SOURCES/$name.tar.gz" "$commit"
  cp "$work/rpm/packaging/rpm-recipe/$recipe" "$top/"
  touch -d "@$SOURCE_DATE_EPOCH" "$top/SOURCES/$name.tar.gz" "$top/$recipe"
  (cd "$top" && rpmbuild -bs --nodeps --define "_topdir $top" --define "_srcrpmdir $top" \
    --define "_sourcedir SOURCES" --define "_builddir BUILD" \
    --define "packager $(rpm -qp --qf '%{PACKAGER}' "$binary")" \
    --define "_buildhost $(rpm -qp --qf '%{BUILDHOST}' "$binary")" \
    --define "use_source_date_epoch_as_buildtime 1" \
    "$recipe" >"$top.log" 2>&1) || { cat "$top.log" >&2; return 1; }
  [ "$(basename "$top"/*.src.rpm)" = "$(rpm -qp --qf '%{SOURCERPM}' "$binary")" ] ||
    { echo "dist: the source RPM is not the one $(basename "$binary") names" >&2; return 1; }
}
source_rpm

cmake -S "$work/src" -B "$work/windows" -DCMAKE_BUILD_TYPE=MinSizeRel -DPLOTTER_TESTS=OFF \
  -DPLOTTER_RELEASE_VERSION="$version" \
  -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/i686-w64-mingw32.cmake" >/dev/null
cmake --build "$work/windows" -j "$jobs" --target zip >/dev/null
echo "$version" >"$work/release-version"

rm -rf dist
mkdir dist
cp "$work"/deb/packages/*.deb "$work"/rpm/packages/*.rpm "$work"/srpm/*.src.rpm "$work"/windows/*.zip dist/
(cd dist && sha256sum -- *.deb *.rpm *.zip | LC_ALL=C sort -k2 >SHA256SUMS)
echo "dist: version $version of ${commit:0:12}:"
(cd dist && ls -l --time-style=+ -- *)
