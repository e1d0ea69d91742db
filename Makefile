# Wraps the CMake presets so that each job is one command on a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
RELEASE := build/release
SANITIZE := build/sanitize

.PHONY: all build demo test test-long sanitize-test tidy bench install clean

all: build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

demo: build
	./examples/render_examples.sh $(RELEASE)

test: build
	ctest --preset release -j $(JOBS)

# Also the long checks: every shared scene in every bounding mode at a larger size.
test-long: build
	MORVANTE_LONG_TESTS=1 ctest --preset release -j $(JOBS)

sanitize-test:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# clang-tidy over the library with the checks of .clang-tidy; any finding fails.
tidy: build
	printf '%s\n' $(wildcard src/*/*.cpp) | \
	    xargs -P $(JOBS) -n 2 clang-tidy -p $(RELEASE) --quiet --warnings-as-errors='*'

bench: build
	@echo "benchmarks built in $(RELEASE)/bench; see bench/README.md"

install: build
	cmake --install $(RELEASE) --prefix $(PREFIX)

clean:
	rm -rf build
