# Wraps the CMake presets so that each job is one command on a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
INSTALL_BUILD := build/install

.PHONY: all build demo pictures test test-long test-slurm sanitize-test tsan-test tidy fuzz fuzz-ci bench install clean

all: build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# Renders the example scenes and converts them to PNG, all under build/release/examples/.
demo: build
	./examples/render_examples.sh $(RELEASE)

# Refreshes the README's pictures in docs/ from a fresh demo, and those of -c and -a4 where the
# SPD scenes sit beside the repository.
pictures: demo
	cp $(RELEASE)/examples/*.png docs/
	if [ -d ../shared/scenes/spd ]; then ./examples/render_switch_pictures.sh $(RELEASE); fi

# The default run leaves out the tests labelled "long" and "slurm"; a skipped test's reason is
# listed.
test: build
	@status=0; ctest --preset release -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(RELEASE); exit $$status

# Every test, the long checks too: every shared scene in every bounding mode at a larger size.
test-long: build
	@status=0; MORVANTE_LONG_TESTS=1 ctest --preset release-long -j $(JOBS) || status=$$?; \
	    tests/skipped_tests.sh $(RELEASE); exit $$status

# Bands of rows rendered as a job array on a throwaway Slurm cluster (root, slurm-wlm, munge):
# the tests labelled "slurm", which no other run takes.
test-slurm: build
	@status=0; ctest --preset release-slurm || status=$$?; \
	    tests/skipped_tests.sh $(RELEASE); exit $$status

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

# libFuzzer on both targets at once (fuzz/README.md): the scene path under the sanitizers, and
# the accelerated walks against the chain walks; FUZZ_SECONDS each (CI runs fuzz-ci: a minute).
FUZZ := build/fuzz
FUZZ_SECONDS ?= 300
FUZZ_FORKS ?= $(shell echo $$(( $(JOBS) / 2 > 0 ? $(JOBS) / 2 : 1 )))
fuzz:
	cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	    -DMORVANTE_FUZZ=ON -DMORVANTE_TESTS=OFF \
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
