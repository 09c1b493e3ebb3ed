# make run: set up, build, generate the data and start the game (ARGS="/ne" for a window).
# make test: set up, build and run every test (SANITIZE=1 builds with ASan and UBSan).
# make fuzz: set up, build the fuzz targets with clang and run each for FUZZ_SECONDS.
BUILD ?= build
SANITIZE ?= 0
JOBS ?= $(shell nproc)
ARGS ?=

# Let ccache share results between checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

ifeq ($(SANITIZE),1)
BUILD := $(BUILD)-sanitize
CMAKE_FLAGS += -DORB99_SANITIZE=ON
endif

.PHONY: all setup configure build run test fuzz clean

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

# make fuzz: every loader's fuzz target built with clang and run FUZZ_SECONDS (default 60) each.
fuzz: setup
	FUZZ_SECONDS=$(or $(FUZZ_SECONDS),60) JOBS=$(JOBS) scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize build-fuzz
