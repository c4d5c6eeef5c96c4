# A thin front for the CMake presets; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO_PREFIX := $(CURDIR)/build/demo-prefix

.PHONY: all native tool run test test-native test-sanitizers windows test-windows \
        packages install fuzz bench pictures icon clean

# configure-and-build PRESET [TARGET]
define build
	cmake --preset $(1) >/dev/null
	cmake --build --preset $(1) -j $(JOBS) $(if $(2),--target $(2))
endef

all: native

native:
	$(call build,native)

# The tool alone: running it needs nothing that the tests need.
tool:
	$(call build,native,plotter-setup)

# Runs the tool in the terminal, then shows the file it wrote. Without
# WINEPREFIX it works on a throwaway prefix laid out like a new Wine prefix.
run: tool
	@prefix="$${WINEPREFIX:-$(DEMO_PREFIX)}"; \
	if [ -z "$$WINEPREFIX" ]; then \
	  rm -rf "$$prefix" && mkdir -p "$$prefix/drive_c/windows/system" "$$prefix/drive_c/windows/system32"; \
	fi; \
	WINEPREFIX="$$prefix" build/native/plotter-setup; status=$$?; \
	find -L "$$prefix/drive_c/windows" -maxdepth 2 -iname kelto.ini -type f 2>/dev/null | \
	  while read -r f; do echo "--- $$f"; cat "$$f"; done; \
	exit $$status

test: test-native test-sanitizers test-windows

# Each suite first installs what the tests need (see .ci/packages), unless
# SKIP_PACKAGE_CHECK=1.
test-native: packages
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

packages:
ifneq ($(SKIP_PACKAGE_CHECK),1)
	@.ci/packages install
endif

# Fuzzes the profile text edit with libFuzzer for SECONDS (default 60).
fuzz:
	tests/fuzz/run.sh $(or $(SECONDS),60)

# The 21 writes against copying the file, at 1 KiB, 1 MiB and 16 MiB.
bench:
	tests/bench/run.sh

# docs/*.png: the three message boxes as Wine draws them under Xvfb.
pictures:
	@.ci/packages install pictures
	$(call build,windows)
	tools/screenshots/render.sh build/windows

# res/app.ico from its generator (needs icoutils).
icon:
	python3 res/make_icon.py res/app.ico

install: native
	cmake --install build/native --prefix "$(PREFIX)"

clean:
	rm -rf build

.PHONY: dist test-release

# dist/: the Windows zip, the Debian package, the RPM and SHA256SUMS of the
# commit.
dist:
	@.ci/packages install release
	packaging/dist.sh

# Builds the release twice from fresh clones and checks the files it gives,
# and that docs/*.png show what the exe draws.
test-release:
	@.ci/packages install release
	@.ci/packages install pictures
	tests/release/run.sh
