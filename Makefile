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
	@for b in build/release/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf build
