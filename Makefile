# A thin front for the CMake presets; see docs/development.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO_PREFIX := $(CURDIR)/build/demo-prefix
# The builds' own makes need not say which folder they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all native tool run run-desktop test test-native test-sanitizers windows test-windows \
        test-release-flags test-lint packages packages-native install uninstall fuzz bench pictures icon clean

# A CMake too old for the presets would fail on their schema version without
# saying which CMake is needed; this check names it.
check_cmake = cmake -P cmake/required_version.cmake

# configure-and-build PRESET [TARGETS]
define build
	@$(check_cmake)
	cmake --preset $(1) >/dev/null
	cmake --build --preset $(1) -j $(JOBS) $(if $(2),--target $(2))
endef

all: native

native:
	$(call build,native)

# The tool alone: running it needs nothing that the tests need.
tool:
	$(call build,native,plotter-setup)

# The prefix of make run and make run-desktop, in the shell variable
# prefix: WINEPREFIX when it is set, else a throwaway one under build/, made
# anew and laid out like a new Wine prefix.
define choose-prefix
prefix="$${WINEPREFIX:-$(DEMO_PREFIX)}"; \
if [ -z "$$WINEPREFIX" ]; then \
  rm -rf "$$prefix" && mkdir -p "$$prefix/drive_c/windows/system" "$$prefix/drive_c/windows/system32"; \
fi
endef
# Shows the kelto.ini the run left in $$prefix, then exits with its status.
define show-kelto
find -L "$$prefix/drive_c/windows" -maxdepth 2 -iname kelto.ini -type f 2>/dev/null | \
  while read -r f; do echo "--- $$f"; cat "$$f"; done; \
exit $$status
endef

# Runs the tool in the terminal, then shows the file it wrote. Without
# WINEPREFIX it works on a throwaway prefix laid out like a new Wine prefix.
# Without a terminal (CI, a container) nobody can answer: it says so and
# configures nothing, and the run still counts as done.
run: tool
	@if [ ! -t 0 ]; then \
	  echo "make run: standard input is not a terminal, so nobody can answer the question:"; \
	  echo "nothing was configured. Run 'make run' in a terminal, or configure without asking:"; \
	  echo "  WINEPREFIX=/path/to/prefix build/native/plotter-setup --yes"; \
	  exit 0; \
	fi; \
	$(choose-prefix); \
	WINEPREFIX="$$prefix" build/native/plotter-setup; status=$$?; \
	$(show-kelto)

# Runs the tool as the desktop's menu entry "Configure Plotter" does (a
# session of its own, so no controlling terminal, and no input), so that it
# shows its boxes as windows on the display of WAYLAND_DISPLAY or DISPLAY,
# then shows the file it wrote. The prefix is make run's. Installs what the
# window program builds with (the group desktop of .ci/packages) first.
run-desktop:
	@if [ -z "$$WAYLAND_DISPLAY$$DISPLAY" ]; then \
	  echo "make run-desktop: neither WAYLAND_DISPLAY nor DISPLAY is set, so there is no display" >&2; \
	  echo "to show the windows on. Run it in a desktop session, or answer in a terminal: make run" >&2; \
	  exit 1; \
	fi
ifneq ($(SKIP_PACKAGE_CHECK),1)
	@.ci/packages install desktop
endif
	$(call build,native,plotter-setup)
	@if [ ! -x build/native/platform/plotter-setup-dialog ]; then \
	  echo "make run-desktop: the window program was not built: the build found no GTK 3" >&2; \
	  echo "(Debian: libgtk-3-dev; installed, run make run-desktop again)" >&2; \
	  exit 1; \
	fi
	@$(choose-prefix); \
	echo "make run-desktop: the question is a window on the display; the prefix is $$prefix"; \
	WINEPREFIX="$$prefix" PLOTTER_SETUP_DIALOG="$(CURDIR)/build/native/platform/plotter-setup-dialog" \
	  setsid -w build/native/plotter-setup </dev/null; status=$$?; \
	$(show-kelto)

test: test-native test-sanitizers test-windows test-release-flags test-lint

# Each suite first installs what the tests need (see .ci/packages), unless
# SKIP_PACKAGE_CHECK=1.
test-native: packages-native
	$(call build,native)
	ctest --preset native -j $(JOBS)

test-sanitizers: packages
	$(call build,sanitizers)
	ctest --preset sanitizers -j $(JOBS)

windows:
	$(call build,windows)

test-windows: packages
	$(call build,windows)
	ctest --preset windows -j $(JOBS)

# The tool compiled as the .deb and the .rpm compile it, warnings as errors:
# gcc with Debian's flags, clang with Fedora's (where clang is installed).
test-release-flags: packages
	@$(check_cmake)
	tests/release/release_flags.sh build $(JOBS)

# make lint, where its tools are installed (.ci/packages install lint).
test-lint:
	@$(check_cmake)
	.ci/lint build $(JOBS) --if-installed

packages:
ifneq ($(SKIP_PACKAGE_CHECK),1)
	@.ci/packages install
endif

# The native suites' packages alone: no Windows compiler, no Wine, no i386.
packages-native:
ifneq ($(SKIP_PACKAGE_CHECK),1)
	@.ci/packages install native
endif

# Fuzzes the profile text edit with libFuzzer for SECONDS (default 60).
fuzz:
	@.ci/packages install fuzz
	@$(check_cmake)
	tests/fuzz/run.sh $(or $(SECONDS),60)

# The profile's writes against copying the file, at 1 KiB, 1 MiB and 16 MiB; then
# the whole run, replacing and editing in place, against the floor of its
# promise on each path, and its peak memory.
bench:
	@.ci/packages install bench
	@$(check_cmake)
	tests/bench/run.sh

# docs/*.png: the three message boxes as Wine draws them under Xvfb, and
# as the desktop's windows that plotter-setup shows (GTK 3), under Xvfb too.
pictures:
	@.ci/packages install pictures
	$(call build,windows)
	$(call build,native,plotter-setup)
	tools/screenshots/render.sh build/windows
	tools/screenshots/render_desktop.sh build/native

# The writer's suites on ext4, xfs, btrfs, tmpfs and NTFS images; needs root.
.PHONY: test-filesystems
test-filesystems:
ifeq ($(shell id -u),0)
	@.ci/packages install filesystems
	$(call build,native)
	JOBS=$(JOBS) tests/filesystems/run.sh build
else
	@echo "test-filesystems: skipped: mounting file system images needs root"
endif

# The crash-point sweep: the tool killed, and the power cut, at the system
# calls of a run on every path a write takes (see tests/crash/run.sh); needs
# root.
.PHONY: test-crash
test-crash:
ifeq ($(shell id -u),0)
	@.ci/packages install filesystems
	$(call build,native,plotter-setup crash_point)
	tests/crash/run.sh build
else
	@echo "test-crash: skipped: mounting file system images needs root"
endif

# res/app.ico and the desktop icons res/hicolor/ from their generator (needs icoutils).
icon:
	python3 res/make_icon.py res/app.ico --hicolor res/hicolor

# What make install installs, built. A configured tree is not configured
# anew: under sudo, that would leave files in build/ that its owner could
# no longer rewrite.
define build-installed
	@[ -f build/native/CMakeCache.txt ] || { $(check_cmake) && cmake --preset native >/dev/null; }
	cmake --build build/native -j $(JOBS) --target plotter-setup package_docs
endef

# The tool, stripped, and its manual page under PREFIX; a DESTDIR given is
# put before every path, for a staged install. The list of installed files
# that cmake --install leaves in build/ is dropped: make uninstall does not
# need it, and written by root it would stop the owner's next install.
install:
	$(build-installed)
	cmake --install build/native --prefix "$(PREFIX)" --strip
	@rm -f build/native/install_manifest.txt

# Removes what make install puts in place with the same PREFIX and DESTDIR;
# the folders stay.
uninstall:
	$(build-installed)
	cmake -D BUILD=build/native -D "PREFIX=$(PREFIX)" -P cmake/uninstall.cmake

clean:
	rm -rf build

.PHONY: dist test-release lint

# dist/: the source tarball, the Windows zip, the Debian package, the RPM, its
# source RPM and SHA256SUMS of the commit (or of the unpacked tarball); with
# GPG_KEY=<key id or fingerprint>, SHA256SUMS.asc, its signature, too.
dist:
	@.ci/packages install dist
	GPG_KEY='$(GPG_KEY)' packaging/dist.sh

# shellcheck on every shell script, clang-tidy (.clang-tidy) on the sources.
lint:
	@.ci/packages install lint
	@$(check_cmake)
	.ci/lint build $(JOBS)

# Builds the release twice from fresh clones and checks the files it gives,
# and that docs/*.png show what the exe draws.
test-release:
	@.ci/packages install release
	@.ci/packages install pictures
	tests/release/run.sh
