# Wraps the CMake presets so that each job is one command on a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan

.PHONY: all build demo test test-long sanitize-test tsan-test tidy fuzz bench install clean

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

# The tests that trace on several threads (names with "Threaded"), under ThreadSanitizer; any
# report ends the test that met it with a failure.
tsan-test:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# clang-tidy over the library with the checks of .clang-tidy; any finding fails.
tidy: build
	printf '%s\n' $(wildcard src/*/*.cpp) | \
	    xargs -P $(JOBS) -n 2 clang-tidy -p $(RELEASE) --quiet --warnings-as-errors='*'

# Five minutes of libFuzzer on the scene reader, parser, bounding and renderer (fuzz/README.md).
FUZZ := build/fuzz
fuzz:
	cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	    -DMORVANTE_FUZZ=ON -DMORVANTE_TESTS=OFF \
	    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fsanitize=fuzzer-no-link" >/dev/null
	cmake --build $(FUZZ) -j $(JOBS)
	mkdir -p $(FUZZ)/corpus && cp examples/*.nff $(FUZZ)/corpus/
	cd $(FUZZ) && fuzz/morvante_scene_fuzzer -dict=../../fuzz/nff.dict -max_len=8192 \
	    -max_total_time=300 -jobs=$(JOBS) -workers=$(JOBS) corpus

bench: build
	@echo "benchmarks built in $(RELEASE)/bench; see bench/README.md"

install: build
	cmake --install $(RELEASE) --prefix $(PREFIX)

clean:
	rm -rf build
