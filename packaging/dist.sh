#!/usr/bin/env bash
# make dist: builds the release files of the checked-out commit into dist/:
# the source tarball, the Windows zip, the Debian package, the RPM and the
# source RPM of the native tool, and their SHA256SUMS; with GPG_KEY (a key id
# or fingerprint), also SHA256SUMS.asc, its detached, armoured signature.
# In a git work tree it builds the committed tree only, from scratch under
# build/dist, so the bytes depend on the commit alone: uncommitted changes are
# left out. In an unpacked source tarball, which names its version and date
# in .tarball-version and .tarball-date, it builds the tree as it is (but
# build/ and dist/), and gives the same files as from the commit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
fail() { echo "dist: $*" >&2; exit 1; }

export TZ=UTC LC_ALL=C.UTF-8
umask 022
work="$root/build/dist"
rm -rf "$work"
mkdir -p "$work/src"

commit=
if [ -f .tarball-version ]; then
  version="$(cat .tarball-version)" SOURCE_DATE_EPOCH="$(cat .tarball-date 2>/dev/null)" ||
    fail "the source tree has .tarball-version, but no .tarball-date"
  [[ -n $version && $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] ||
    fail ".tarball-version or .tarball-date is not as make dist writes them"
  export SOURCE_DATE_EPOCH
  echo "dist: version $version, from the unpacked source tarball in $root" >&2
  tar -C "$root" --exclude=./build --exclude=./dist -cf - . | tar -x -C "$work/src"
else
  if ! command -v git >/dev/null || ! git rev-parse --verify -q HEAD >/dev/null; then
    fail "$root is neither a git work tree nor an unpacked source tarball of make dist"
  fi
  commit="$(git rev-parse --verify HEAD)"
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "dist: uncommitted changes are not part of the release of ${commit:0:12}" >&2
  fi
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct "$commit")"
  export SOURCE_DATE_EPOCH

  # The version: the project's on a commit tagged v<version>, else a
  # snapshot's, named by the commit's date and hash. A snapshot sorts before
  # the release it leads to (1.0~git20261218.0ead720ab1c2 < 1.0), or after it
  # once that release is tagged in its history (1.0+git...), as dpkg and rpm
  # compare.
  project_version="$(sed -n 's/^project(plotter-setup VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
  [ -n "$project_version" ] || fail "no project version in CMakeLists.txt"
  tags="$(git tag --points-at "$commit" --list 'v*')"
  if [ -n "$tags" ] && ! grep -qx "v$project_version" <<<"$tags"; then
    fail "${commit:0:12} is tagged ${tags//$'\n'/ }, but the project version is $project_version"
  fi
  if [ -n "$tags" ]; then
    version=$project_version
  else
    separator='~'
    git merge-base --is-ancestor "v$project_version" "$commit" 2>/dev/null && separator='+'
    version="$project_version${separator}git$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d).${commit:0:12}"
    echo "dist: ${commit:0:12} is not tagged v$project_version: snapshot $version, not a release" >&2
  fi
  git archive --format=tar "$commit" | tar -x -C "$work/src"
  # What the tarball knows that git told: a build without git takes its
  # version from here (CMakeLists.txt), make dist its version and date.
  echo "$version" >"$work/src/.tarball-version"
  echo "$SOURCE_DATE_EPOCH" >"$work/src/.tarball-date"
fi
name="plotter-setup-$version"

# The source tarball: every file under $name/, sorted, dated by the commit,
# owned by root, writable by its owner alone, so that its bytes depend on the
# files alone, whoever unpacked them under whatever umask.
tar -C "$work/src" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX --transform="s,^\.,$name," -cf - . |
  gzip -9n >"$work/$name.tar.gz"

# spaceless VARIABLE FOLDER: sets VARIABLE to FOLDER, made, or where FOLDER
# has white space, which CPack's RPM generator and rpmbuild refuse in their
# paths, to a new folder in /tmp, removed on exit.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
spaceless() {
  if [[ $2 == *[[:space:]]* ]]; then
    scratch+=("$(mktemp -d /tmp/plotter-setup-dist.XXXXXX)")
    printf -v "$1" '%s' "${scratch[-1]}"
  else
    mkdir -p "$2" && printf -v "$1" '%s' "$2"
  fi
}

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
  local pack
  spaceless pack "$work/$1/packages"
  (cd "$work/$1" && cpack -G "${1^^}" -B "$pack" >"$work/$1.cpack.log" 2>&1) ||
    { cat "$work/$1.cpack.log" >&2; return 1; }
  grep -i 'warn' "$work/$1.cpack.log" >&2 || true
  [ "$pack" = "$work/$1/packages" ] || { mkdir -p "$work/$1/packages" && cp "$pack"/*."$1" "$work/$1/packages/"; }
}
native_package deb
native_package rpm

# The source RPM that the binary RPM names as its own: the source tarball and
# the build recipe, dated by the commit, with the binary RPM's packager and
# build host. Its header keeps the %prep it would run, so the folders it
# names there are relative: no build path is shipped. It also records each
# file's owner: rpmbuild runs as root, or in a user namespace where the
# builder is root (unshare -r), else under fakeroot, so that the files are
# root's whoever builds.
source_rpm() {
  local top recipe binary as_root=()
  spaceless top "$work/srpm"
  recipe="$(basename "$work"/rpm/packaging/rpm-recipe/*)"  # the one file there
  binary="$(echo "$work"/rpm/packages/*.rpm)"
  if [ "$(id -u)" != 0 ]; then
    if unshare -r true 2>/dev/null; then as_root=(unshare -r)
    elif command -v fakeroot >/dev/null; then as_root=(fakeroot)
    else echo "dist: the source RPM would name $(id -un) as its files' owner: user namespaces are off and there is no fakeroot (package fakeroot)" >&2; return 1
    fi
  fi
  mkdir -p "$top/SOURCES"
  cp "$work/$name.tar.gz" "$top/SOURCES/"
  cp "$work/rpm/packaging/rpm-recipe/$recipe" "$top/"
  touch -d "@$SOURCE_DATE_EPOCH" "$top/SOURCES/$name.tar.gz" "$top/$recipe"
  (cd "$top" && "${as_root[@]}" rpmbuild -bs --nodeps --define "_topdir $top" --define "_srcrpmdir $top" \
    --define "_sourcedir SOURCES" --define "_builddir BUILD" \
    --define "packager $(rpm -qp --qf '%{PACKAGER}' "$binary")" \
    --define "_buildhost $(rpm -qp --qf '%{BUILDHOST}' "$binary")" \
    --define "use_source_date_epoch_as_buildtime 1" \
    "$recipe" >"$work/srpm.log" 2>&1) || { cat "$work/srpm.log" >&2; return 1; }
  [ "$(basename "$top"/*.src.rpm)" = "$(rpm -qp --qf '%{SOURCERPM}' "$binary")" ] ||
    { echo "dist: the source RPM is not the one $(basename "$binary") names" >&2; return 1; }
  if [ "$top" != "$work/srpm" ]; then mkdir -p "$work/srpm" && cp "$top"/*.src.rpm "$work/srpm/"; fi
}
source_rpm

cmake -S "$work/src" -B "$work/windows" -DCMAKE_BUILD_TYPE=MinSizeRel -DPLOTTER_TESTS=OFF \
  -DPLOTTER_RELEASE_VERSION="$version" \
  -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/i686-w64-mingw32.cmake" >/dev/null
cmake --build "$work/windows" -j "$jobs" --target zip >/dev/null
echo "$version" >"$work/release-version"

rm -rf dist
mkdir dist
cp "$work/$name.tar.gz" "$work"/deb/packages/*.deb "$work"/rpm/packages/*.rpm \
  "$work"/srpm/*.src.rpm "$work"/windows/*.zip dist/
(cd dist && sha256sum -- *.tar.gz *.deb *.rpm *.zip | LC_ALL=C sort -k2 >SHA256SUMS)
# The signature says who published SHA256SUMS, and so the files it lists: a
# replaced download fails it, where SHA256SUMS alone catches only a damaged
# one.
if [ -n "${GPG_KEY:-}" ]; then
  command -v gpg >/dev/null || fail "GPG_KEY is set, but there is no gpg to sign with (package gnupg)"
  gpg --yes --local-user "$GPG_KEY" --armor --detach-sign --output dist/SHA256SUMS.asc dist/SHA256SUMS ||
    fail "gpg could not sign SHA256SUMS with the key $GPG_KEY"
fi
echo "dist: version $version${commit:+ of ${commit:0:12}}:"
(cd dist && ls -l --time-style=+ -- *)
