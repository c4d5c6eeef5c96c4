# A thin front for the CMake presets; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO_PREFIX := $(CURDIR)/build/demo-prefix

.PHONY: all native run test test-native test-sanitizers windows test-windows install \
        fuzz bench pictures icon clean

all: native

native:
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

# Runs the tool in the terminal, then shows the file it wrote. Without
# WINEPREFIX it works on a throwaway prefix laid out like a new Wine prefix.
run: native
	@prefix="$${WINEPREFIX:-$(DEMO_PREFIX)}"; \
	if [ -z "$$WINEPREFIX" ]; then \
	  rm -rf "$$prefix" && mkdir -p "$$prefix/drive_c/windows/system" "$$prefix/drive_c/windows/system32"; \
	fi; \
	WINEPREFIX="$$prefix" build/native/plotter-setup; status=$$?; \
	find -L "$$prefix/drive_c/windows" -maxdepth 2 -iname kelto.ini -type f 2>/dev/null | \
	  while read -r f; do echo "--- $$f"; cat "$$f"; done; \
	exit $$status

test: test-native test-sanitizers test-windows

test-native: native
	ctest --preset native -j $(JOBS)

test-sanitizers:
	cmake --preset sanitizers >/dev/null
	cmake --build --preset sanitizers -j $(JOBS)
	ctest --preset sanitizers -j $(JOBS)

windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

test-windows: windows
	ctest --preset windows -j $(JOBS)

# Fuzzes the profile text edit with libFuzzer for SECONDS (default 60).
fuzz:
	tests/fuzz/run.sh $(or $(SECONDS),60)

# The 21 writes against copying the file, at 1 KiB, 1 MiB and 16 MiB.
bench:
	tests/bench/run.sh

# docs/*.png: the three message boxes as Wine draws them (needs xvfb,
# x11-apps, netpbm and fonts-wine).
pictures: windows
	tests/screenshots/render.sh build/windows

# res/app.ico from its generator (needs icoutils).
icon:
	python3 res/make_icon.py res/app.ico

install: native
	cmake --install build/native --prefix "$(PREFIX)"

clean:
	rm -rf build

.PHONY: dist test-release

# dist/: the Windows zip, the Debian package and SHA256SUMS of the commit.
dist:
	packaging/dist.sh

# Builds the release twice from fresh clones and checks the files it gives.
test-release:
	tests/release/run.sh
