# Wraps the CMake presets so that each job is one command on a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
INSTALL_BUILD := build/install
CLANG := build/clang
# The programs a user runs; make demo builds these alone.
PROGRAMS := morvante morvante-png morvante-join
# ctest with a progress count and only what did not pass (scripts/quiet_ctest.sh).
CTEST := scripts/quiet_ctest.sh
CLANG_FORMAT ?= clang-format
FORMATTED := src tools tests fuzz bench
# Make's own "Entering directory" lines add nothing to CMake's progress.
MAKEFLAGS += --no-print-directory

.PHONY: all build programs demo pictures test test-long test-slurm clang-test sanitize-test \
    tsan-test tidy format format-check check-includes fuzz fuzz-ci bench install clean

all: build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# The programs alone, in the tree that make build fills: no test suite, no benchmark.
programs:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target $(PROGRAMS)

# Renders the example scenes and converts them to PNG, all under build/release/examples/.
demo: programs
	./examples/render_examples.sh $(RELEASE)
	@echo "the programs: $(RELEASE)/src/morvante, $(RELEASE)/tools/morvante-png," \
	    "$(RELEASE)/tools/morvante-join"

# Refreshes the README's pictures in docs/ from a fresh demo, and those of -c and -a4 where the
# SPD scenes sit beside the repository.
pictures: demo
	cp $(RELEASE)/examples/*.png docs/
	if [ -d ../shared/scenes/spd ]; then ./examples/render_switch_pictures.sh $(RELEASE); fi

# The default run leaves out the tests labelled "long" and "slurm". It shows a count, each test
# that did not pass with its output, and each skipped test with its reason.
test: build
	@status=0; $(CTEST) --preset release -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(RELEASE); exit $$status

# Every test, the long checks too: every shared scene in every bounding mode at a larger size.
test-long: build
	@status=0; MORVANTE_LONG_TESTS=1 $(CTEST) --preset release-long -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(RELEASE); exit $$status

# Bands of rows rendered as a job array on a throwaway Slurm cluster (root, slurm-wlm, munge):
# the tests labelled "slurm", which no other run takes.
test-slurm: build
	@status=0; $(CTEST) --preset release-slurm || status=$$?; \
	    tests/skipped_tests.sh $(RELEASE); exit $$status

# The default run built with clang, warnings as errors, as a second compiler's view of the code.
clang-test:
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	@status=0; $(CTEST) --preset clang -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(CLANG); exit $$status

sanitize-test:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	@status=0; $(CTEST) --preset sanitize -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(SANITIZE); exit $$status

# The tests that trace on several threads (names with "Threaded"), under ThreadSanitizer; any
# report ends the test that met it with a failure.
tsan-test:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	@status=0; $(CTEST) --preset tsan -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(TSAN); exit $$status

# clang-tidy over the library with the checks of .clang-tidy; any finding fails.
tidy: build
	printf '%s\n' $(wildcard src/*/*.cpp) | \
	    xargs -P $(JOBS) -n 2 clang-tidy -p $(RELEASE) --quiet --warnings-as-errors='*'

# clang-format over the C++ sources with the style of .clang-format: format rewrites the files,
# format-check names each line that differs and fails.
FORMAT_SOURCES = $(shell find $(FORMATTED) -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
format:
	$(CLANG_FORMAT) -i $(FORMAT_SOURCES)

format-check:
	$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_SOURCES)

# Every include in src/ points down the layers (the table in scripts/check_includes.sh).
check-includes:
	scripts/check_includes.sh

# libFuzzer on both targets at once (fuzz/README.md): the scene path under the sanitizers, and
# the accelerated walks against the chain walks; FUZZ_SECONDS each (CI runs fuzz-ci: a minute).
FUZZ := build/fuzz
FUZZ_SECONDS ?= 300
FUZZ_FORKS ?= $(shell echo $$(( $(JOBS) / 2 > 0 ? $(JOBS) / 2 : 1 )))
fuzz:
	cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	    -DMORVANTE_FUZZ=ON -DMORVANTE_TESTS=OFF -DMORVANTE_WERROR=$${MORVANTE_WERROR:-OFF} \
	    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fsanitize=fuzzer-no-link" >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target morvante_scene_fuzzer morvante_walks_fuzzer
	mkdir -p $(FUZZ)/corpus-scene $(FUZZ)/corpus-walks
	cp examples/*.nff fuzz/corpus/walks/* $(FUZZ)/corpus-scene/
	cp examples/*.nff fuzz/corpus/walks/* $(FUZZ)/corpus-walks/
	cd $(FUZZ) && { \
	    fuzz/morvante_scene_fuzzer -dict=../../fuzz/nff.dict -max_len=8192 \
	        -max_total_time=$(FUZZ_SECONDS) -fork=$(FUZZ_FORKS) -artifact_prefix=scene- \
	        corpus-scene > scene-fuzzer.log 2>&1 & scene=$$!; \
	    fuzz/morvante_walks_fuzzer -dict=../../fuzz/nff.dict -max_len=8192 \
	        -max_total_time=$(FUZZ_SECONDS) -fork=$(FUZZ_FORKS) -artifact_prefix=walks- \
	        corpus-walks > walks-fuzzer.log 2>&1 & walks=$$!; \
	    status=0; wait $$scene || status=1; wait $$walks || status=1; \
	    tail -n 3 scene-fuzzer.log walks-fuzzer.log; exit $$status; }

fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=60

bench: build
	@echo "benchmarks built in $(RELEASE)/bench; see bench/README.md"

# The two programs and their man pages only (no test suite, so no GoogleTest), built in a
# tree of their own. Run under sudo after a plain make, it hands what it made in build/ back
# to the owner of the checkout, however it ends.
install:
	@set -e; owner=$$(stat -c %u:%g .); \
	    giveBack() { if [ "$$(id -u)" = 0 ] && [ -d build ]; then chown -R "$$owner" build; fi; }; \
	    trap giveBack EXIT; \
	    cmake --preset install >/dev/null; \
	    cmake --build --preset install -j $(JOBS); \
	    DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf build
