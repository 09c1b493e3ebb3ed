# make run: set up, build, generate the data and start the game (ARGS="/ne" for a window).
# make test: set up, build and run every test (SANITIZE=1 builds with ASan and UBSan, with clang, in the
#            tree the fuzz targets share).
# make fuzz: set up, build the fuzz targets in the sanitizer tree and run each for FUZZ_SECONDS.
# make tsan: build the tests of the threaded code with ThreadSanitizer and run them (tsan-build: only build).
BUILD ?= build
SANITIZE ?= 0
JOBS ?= $(shell nproc)
ARGS ?=

# The sanitizer tree: clang with ASan and UBSan, and the fuzzer's coverage in every object, so that the
# tests and the fuzz targets are built once, from the same objects. No benchmark is timed there, so none
# is built (`make build` builds them).
SANITIZE_BUILD := $(BUILD)-sanitize
SANITIZE_FLAGS := -DCMAKE_CXX_COMPILER=clang++ -DORB99_SANITIZE=ON -DORB99_FUZZ=ON -DORB99_LLD=ON -DORB99_QUICK_TESTS=ON \
	-DORB99_BENCH=OFF

ifeq ($(SANITIZE),1)
BUILD := $(SANITIZE_BUILD)
CMAKE_FLAGS += $(SANITIZE_FLAGS)
endif

.PHONY: all setup configure build run test fuzz tsan tsan-build clean

all: build

setup:
	@scripts/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: setup configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/orb99 $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# make fuzz: every loader's fuzz target, built in the sanitizer tree and run FUZZ_SECONDS (default 60)
# each, as many at once as JOBS.
ifneq ($(SANITIZE),1)
$(SANITIZE_BUILD)/build.ninja: | setup
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja $(SANITIZE_FLAGS)
endif

fuzz: setup $(SANITIZE_BUILD)/build.ninja
	FUZZ_BUILD=$(SANITIZE_BUILD) FUZZ_SECONDS=$(or $(FUZZ_SECONDS),60) JOBS=$(JOBS) scripts/fuzz.sh

# The host's threads, the library's threads and timers, and the platform's audio and timer users, built
# with clang like the sanitizer tree (its objects build in about three quarters of GCC's time). Only these
# programs (and the programs and data they start) are built; they run side by side. Line tables are all a
# race report needs, and build sooner than full debug information. Where the sanitizer tree is
# configured, its data tree is brought up to date and copied: the asset builder under ThreadSanitizer
# would take minutes to write the same bytes.
TSAN_TESTS := test_host test_cmn test_win test_platform test_mix
TSAN_DATA_FROM := $(if $(wildcard $(SANITIZE_BUILD)/build.ninja),$(CURDIR)/$(SANITIZE_BUILD))
tsan-build: setup
	$(if $(TSAN_DATA_FROM),cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target data)
	@# A tree set up with another compiler is set up afresh: on a change of compiler CMake empties its cache
	@# and drops the flags below with it, which would build the tests without ThreadSanitizer.
	@if [ -f build-tsan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$$' build-tsan/CMakeCache.txt; then \
		echo "build-tsan was set up with another compiler: setting it up again"; \
		rm -rf build-tsan/CMakeCache.txt build-tsan/CMakeFiles; \
	fi
	cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORB99_BENCH=OFF -DORB99_LLD=ON \
		-DORB99_QUICK_TESTS=ON -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" "-DORB99_DATA_FROM=$(TSAN_DATA_FROM)"
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS) assetgen

# Then the asset builder's one threaded family, the sounds (their speech is made by worker threads),
# written afresh under ThreadSanitizer: a race there fails it as it would the data tree's own run.
TSAN_ENV := TSAN_OPTIONS="$${TSAN_OPTIONS:+$$TSAN_OPTIONS:}suppressions=$(CURDIR)/tests/tsan.supp"
tsan: tsan-build
	$(TSAN_ENV) JOBS=$(JOBS) SHARDS=3 scripts/run-parallel.sh build-tsan/tsan-logs \
		$(foreach test,$(TSAN_TESTS),build-tsan/bin/$(test))
	rm -rf build-tsan/threaded-data
	$(TSAN_ENV) build-tsan/bin/assetgen build-tsan/threaded-data sounds

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz build-tsan

# make monkey SEEDS=N MINUTES=M: the random-input exerciser over seeds 1..N, both displays, under ASan and
# UBSan (MONKEY_BUILD=build for a release build); 0 findings or it fails.
SEEDS ?= 8
MINUTES ?= 10
MONKEY_BUILD ?= build-sanitize
.PHONY: monkey
monkey: setup
	$(MAKE) build $(if $(filter build-sanitize,$(MONKEY_BUILD)),SANITIZE=1) JOBS=$(JOBS)
	scripts/monkey.sh $(MONKEY_BUILD)/bin $(SEEDS) $(MINUTES) $(JOBS) $(MONKEY_BUILD)/monkey
