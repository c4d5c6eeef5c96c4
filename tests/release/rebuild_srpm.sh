#!/usr/bin/env bash
# rebuild_srpm.sh SRPM RPM: rpmbuild --rebuild of SRPM with a small file of
# Fedora's %cmake, %cmake_build and %cmake_install and of its build-flag
# macros (%set_build_flags, %optflags, %build_ldflags), which Debian's rpm
# lacks, so that the recipe is known to build as Fedora's builders build it.
# The flags are the .rpm's (packaging/build_flags.sh rpm). The RPM it gives
# must hold the files of RPM, the one make dist built, with a tool that
# calls itself by the source RPM's version.
set -euo pipefail
srpm="$(realpath "$1")" rpm="$(realpath "$2")"
packaging="$(cd "$(dirname "$0")/../../packaging" && pwd)"
fail() { echo "rebuild_srpm: $*" >&2; exit 1; }

top="$(mktemp -d /tmp/plotter-setup-rebuild.XXXXXX)"
trap 'rm -rf "$top"' EXIT
mapfile -t flags < <("$packaging/build_flags.sh" rpm)
[ "${#flags[@]}" = 2 ] || fail "no rpm build flags"
# As Fedora's redhat-rpm-config and cmake-rpm-macros define them, but for the
# flags, which are build_flags.sh's, and the debug package, which Debian's
# rpm has no tools to split off.
cat >"$top/fedora.macros" <<MACROS
%optflags ${flags[0]}
%build_cflags %{optflags}
%build_cxxflags %{optflags}
%build_ldflags ${flags[1]}
%set_build_flags \\
  CFLAGS="\${CFLAGS:-%{build_cflags}}" ; export CFLAGS ; \\
  CXXFLAGS="\${CXXFLAGS:-%{build_cxxflags}}" ; export CXXFLAGS ; \\
  LDFLAGS="\${LDFLAGS:-%{build_ldflags}}" ; export LDFLAGS ;
%debug_package %{nil}
%_docdir_fmt %%{NAME}
%__cmake /usr/bin/cmake
%_vpath_srcdir .
%_vpath_builddir %{_vendor}-%{_target_os}-build
%__cmake_builddir %{_vpath_builddir}
%cmake \\
  %{set_build_flags} \\
  %__cmake \\\\\\
    -S "%{_vpath_srcdir}" \\\\\\
    -B "%{__cmake_builddir}" \\\\\\
    -DCMAKE_C_FLAGS_RELEASE:STRING="-DNDEBUG" \\\\\\
    -DCMAKE_CXX_FLAGS_RELEASE:STRING="-DNDEBUG" \\\\\\
    -DCMAKE_VERBOSE_MAKEFILE:BOOL=ON \\\\\\
    -DCMAKE_INSTALL_DO_STRIP:BOOL=OFF \\\\\\
    -DCMAKE_INSTALL_PREFIX:PATH=%{_prefix} \\\\\\
    -DINCLUDE_INSTALL_DIR:PATH=%{_includedir} \\\\\\
    -DLIB_INSTALL_DIR:PATH=%{_libdir} \\\\\\
    -DSYSCONF_INSTALL_DIR:PATH=%{_sysconfdir} \\\\\\
    -DSHARE_INSTALL_PREFIX:PATH=%{_datadir} \\\\\\
    -DBUILD_SHARED_LIBS:BOOL=ON
%cmake_build \\
  %__cmake --build "%{__cmake_builddir}" %{?_smp_mflags} --verbose
%cmake_install \\
  DESTDIR="%{buildroot}" %__cmake --install "%{__cmake_builddir}"
MACROS

# --nodeps: Debian's rpm database holds none of the BuildRequires.
if ! rpmbuild --rebuild --nodeps --load "$top/fedora.macros" --define "_topdir $top" \
     --define "_smp_mflags -j2" "$srpm" >"$top/rpmbuild.log" 2>&1; then
  tail -n 40 "$top/rpmbuild.log" >&2
  fail "rpmbuild --rebuild failed"
fi
rebuilt="$(find "$top/RPMS" -name '*.rpm')"
[ "$(wc -l <<<"$rebuilt")" = 1 ] || fail "rpmbuild gave other than one RPM: $rebuilt"
grep -q -- '-D_FORTIFY_SOURCE=3' "$top/rpmbuild.log" || fail "the recipe's build did not use the macros' flags"
files() { rpm -qp --qf '[%{FILENAMES}\n]' "$1" | grep -v '^/usr/lib/\.build-id' | LC_ALL=C sort; }
[ "$(files "$rebuilt")" = "$(files "$rpm")" ] ||
  fail "the rebuilt RPM's files differ from make dist's:"$'\n'"$(diff <(files "$rpm") <(files "$rebuilt"))"
version="$(rpm -qp --qf '%{VERSION}' "$srpm")"
mkdir "$top/unpacked"
rpm2archive - <"$rebuilt" | tar -xz -C "$top/unpacked"
[ "$("$top/unpacked/usr/bin/plotter-setup" --version | head -n 1)" = "plotter-setup $version" ] ||
  fail "the rebuilt tool does not call itself plotter-setup $version"
echo "rebuilt $(basename "$srpm") with Fedora's CMake macros: $(basename "$rebuilt"), the same files"
