# What people type. CMake does the building; this wraps it and makes sure the Debian packages
# it needs are there first.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
export KELVORAN_WERROR := $(if $(CI),ON,OFF)

FUZZ_TARGETS := number_reading key_decoder screen_ops presenter
FUZZ_SECONDS ?= 600

PREFIX ?= /usr/local

.PHONY: all deps build run test bench fuzz fuzz-smoke install clean test-arm64

all: build

deps:
	@scripts/install-deps

build/%/CMakeCache.txt: | deps
	@cmake --preset $* >/dev/null

build: deps build/release/CMakeCache.txt
	@cmake --build --preset release -j $(JOBS)
	@cp build/release/kelvoran build/kelvoran

run: build
	@./build/kelvoran

test: deps build/debug/CMakeCache.txt build/asan/CMakeCache.txt
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)
	@$(MAKE) fuzz-smoke
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# Each fuzz target over its seed corpus and for a few seconds more, so that a crash found once
# stays found; new inputs go to a scratch folder, not into the repository.
fuzz-smoke: FUZZ_SECONDS = 3
fuzz-smoke: fuzz

fuzz: deps build/fuzz/CMakeCache.txt
	@cmake --build --preset fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/found/$$t && \
	  echo "fuzz $$t: $(FUZZ_SECONDS) s" && \
	  build/fuzz/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	    -artifact_prefix=build/fuzz/ build/fuzz/found/$$t fuzz/corpus/$$t 2>build/fuzz/$$t.log \
	    || { tail -30 build/fuzz/$$t.log; exit 1; }; \
	  grep -E '^#[0-9]+[[:space:]]+DONE' build/fuzz/$$t.log || true; \
	done

# The arm64 build, cross-compiled on the software extended type, its tests run under qemu-user;
# its twin driver is held against the x87 build's, which is built first.
test-arm64: deps build/debug/CMakeCache.txt
	@cmake --build --preset debug -j $(JOBS) --target twin_driver
	@scripts/install-deps arm64
	@cmake --preset arm64 >/dev/null
	@cmake --build --preset arm64 -j $(JOBS)
	@ctest --preset arm64 -j $(JOBS)

bench: build
	@scripts/install-deps bench
	@build/release/bench/kelvoran_bench --benchmark_min_time=0.2

install: build
	@cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
