#!/usr/bin/env bash
# build_flags.sh deb|rpm: the compiler and linker flags a distribution builds
# its own packages with, as two lines: the C++ flags (preprocessor flags
# included), then the linker flags. The .deb's binary and the .rpm's are
# built with these (packaging/dist.sh), and so is make test's release-flags
# build, so that a warning only they show fails a test before a release.
#   deb: dpkg-buildflags with hardening=+all, and the two features that
#        Debian 13's dpkg adds to it and Debian 12's lacks:
#        -fstack-clash-protection and -fcf-protection (its "stackclash" and
#        "branch").
#   rpm: Fedora's %{optflags} and %{build_ldflags} as far as they do not
#        depend on its redhat-rpm-config: -O2 -g, _FORTIFY_SOURCE=3,
#        _GLIBCXX_ASSERTIONS, the strong stack protector, stack clash
#        protection, -fcf-protection, frame pointers, asynchronous unwind
#        tables, -z relro -z now and --as-needed. Left out: -flto=auto
#        (Fedora's own packages turn it off where it costs reproducibility),
#        -grecord-gcc-switches (it would write the build folder into the debug
#        information) and the -specs files, which exist on Fedora alone.
set -euo pipefail

# Control-flow protection is -fcf-protection on x86 and
# -mbranch-protection=standard on 64-bit ARM, as both distributions build.
case $(uname -m) in
  aarch64) branch=-mbranch-protection=standard ;;
  *) branch=-fcf-protection ;;
esac

case ${1:-} in
  deb)
    command -v dpkg-buildflags >/dev/null ||
      { echo "build_flags: no dpkg-buildflags (package dpkg-dev)" >&2; exit 1; }
    # The project maps the build path itself (cmake/reproducible.cmake).
    export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
    cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    for flag in -fstack-clash-protection "$branch"; do
      [[ " $cxxflags " == *" $flag "* ]] || cxxflags+=" $flag"
    done
    echo "$cxxflags"
    dpkg-buildflags --get LDFLAGS
    ;;
  rpm)
    echo "-O2 -g -Wall -Werror=format-security -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3" \
      "-Wp,-D_GLIBCXX_ASSERTIONS -fexceptions -fstack-protector-strong" \
      "-fasynchronous-unwind-tables -fstack-clash-protection $branch" \
      "-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
    echo "-Wl,-z,relro -Wl,--as-needed -Wl,-z,now"
    ;;
  *)
    echo "usage: build_flags.sh deb|rpm" >&2
    exit 2
    ;;
esac
