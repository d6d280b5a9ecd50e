# Entry points: `make run` (main job) and `make test` (the checks, then the whole suite under
# ASan/UBSan, the threaded tests under TSan, short fuzzing).
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
# Where `make install` puts the framework (headers, static libraries, CMake package, brumo.pc).
PREFIX ?= /usr/local
# Warnings are errors in CI builds (CI=true), so a warning cannot land.
WERROR ?= $(if $(CI),ON,OFF)
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache,)
CONFIGURE = cmake -S . -G Ninja $(LAUNCHER) -DBRUMO_UNITY_BATCH=0 -DBRUMO_WERROR=$(WERROR) $(CMAKE_FLAGS)
# ccache hits across clones of the project: paths relative to the tree, the folder not hashed.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: deps build install run play pictures test check check-format check-sources test-plain test-asan test-tsan test-fuzz bench format tidy clean

deps:
	@./tools/install-deps.sh

build: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0
	cmake --build $(BUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

run: build
	./$(BUILD)/apps/brumo/brumo run --development --content content --prefs $(BUILD)/run-prefs.db --script tools/run.script --echo

# The brawler in a window (GAME=career for the car career); needs a display.
GAME ?= brawler
play: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make play opens a window, and there is no display here (DISPLAY is not set); 'make run' is the headless run."; exit 1; \
	fi
	./$(BUILD)/apps/brumo/brumo run --window --build $(GAME) --content content --prefs $(BUILD)/play-prefs.db

# The README's pictures of both games, drawn by the program itself (headless).
pictures: build
	./$(BUILD)/apps/brumo/brumo run --build brawler --content content --prefs $(BUILD)/pictures.db --log-level exception --script tools/pictures_brawler.script
	./$(BUILD)/apps/brumo/brumo run --build career --content content --prefs $(BUILD)/pictures.db --log-level exception --script tools/pictures_career.script

# The suite runs once, under the sanitizers: a plain run on top would build everything a third
# time and find nothing they miss. g++ compiles every source in the checks and the TSan build;
# clang (twice as quick to build with ASan) the sanitized suite and the fuzzers.
test: check test-asan test-tsan test-fuzz

# Checks that need no full build: formatting, and every source file compiling on its own.
check: check-format check-sources

check-format: deps
	@git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror && echo "formatting: clean"

check-sources: deps
	$(CONFIGURE) -B build-check -DCMAKE_BUILD_TYPE=Debug -DBRUMO_UNITY=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
	JOBS=$(JOBS) python3 tools/check_sources.py build-check

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	$(CONFIGURE) -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBRUMO_SANITIZE=address
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Only the threaded tests, under ThreadSanitizer.
test-tsan: deps
	$(CONFIGURE) -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBRUMO_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target brumo_threaded_tests
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threaded

# Short fuzzing runs (clang, libFuzzer); nothing to do until a fuzz target exists.
test-fuzz: deps
	@if ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then \
	  CC=clang CXX=clang++ $(CONFIGURE) -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DBRUMO_FUZZ=ON -DCMAKE_CXX_FLAGS_RELEASE=-O1 && \
	  cmake --build build-fuzz -j $(JOBS) --target brumo_fuzzers && \
	  ctest --test-dir build-fuzz --output-on-failure -j $(JOBS) -L fuzz; \
	else echo "no fuzz targets"; fi

bench: deps
	$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRUMO_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/bench_*; do $$b --benchmark_min_time=0.2 || exit 1; done

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# clang-tidy with the tree's .clang-tidy, over the plain build's compile commands.
tidy: build
	git ls-files '*.cpp' | grep -v '^tests/tools/' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench build-check
