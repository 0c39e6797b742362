# Build, test and demo commands. CMake + Ninja underneath; the build folder is build/.
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= 2
# ccache when the machine has it (several checkouts share one cache); a lock so that two checkouts
# on this machine never compile at the same time.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE)
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
endif
# -o: the command does not inherit the lock, so nothing it leaves running (a test's server) holds it.
LOCK := flock -o /tmp/lenzo2-build.lock

.PHONY: deps build test demo test-asan test-tsan bench clean fuzz package test-package soak
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

deps:
	bash scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	$(LOCK) cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && $(LOCK) ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	bash scripts/demo.sh $(BUILD)/lenzo2

# The Debian package lenzo2_<version>_<arch>.deb in the build folder.
package: build
	cd $(BUILD) && $(LOCK) cpack -G DEB

# Builds the package, checks it, installs it on this machine, runs it and removes it again.
test-package:
	bash scripts/test-package $(BUILD)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLENZO_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/build.ninja
	$(LOCK) cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(LOCK) env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 600

# The engine, link and support tests (receive, polling and worker threads) under ThreadSanitizer.
$(TSAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DLENZO_TSAN=ON

test-tsan: deps $(TSAN_BUILD)/build.ninja
	$(LOCK) cmake --build $(TSAN_BUILD) --target thread_tests -j $(JOBS)
	cd $(TSAN_BUILD) && $(LOCK) env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -L threads --timeout 600

# libFuzzer targets (clang, ASan + UBSan) in their own build folder; each runs FUZZ_SECONDS
# (FUZZ_TARGETS="a b" picks some), one at a time under the machine's lock.
$(FUZZ_BUILD)/build.ninja: | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLENZO_FUZZ=ON

fuzz: deps $(FUZZ_BUILD)/build.ninja
	$(LOCK) cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	$(LOCK) cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	bash bench/run.sh $(BUILD)

# Twenty controllers on misbehaving simulators for SOAK_SECONDS (default 600); SOAK_SEED repeats
# a run's faults. Prints its figures with PASS or FAIL and fails on a FAIL. Not part of `make test`.
SOAK_SECONDS ?= 600
soak: build
	$(LOCK) cmake --build $(BUILD) --target soak_run -j $(JOBS)
	cd $(BUILD) && SOAK_SECONDS=$(SOAK_SECONDS) bench/soak_run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
