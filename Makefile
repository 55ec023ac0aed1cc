# What people type. CMake does the building; this wraps it and makes sure the Debian packages
# it needs are there first.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
export KELVORAN_WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build run test bench clean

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
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

bench: build
	@scripts/install-deps bench
	@build/release/bench/core_bench --benchmark_min_time=0.2
	@build/release/bench/presenter_bench --benchmark_min_time=0.2
	@build/release/bench/sound_bench
	@build/release/bench/program_bench build/release/kelvoran

clean:
	rm -rf build
