# What people type. CMake does the building; this wraps it and makes sure the Debian packages
# each task needs are there first: `make run` and `make build` only what the program needs,
# `make test`, `make bench` and `make fuzz` their own tools as well.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
# CI treats every warning as an error; so can anyone, with KELVORAN_WERROR=ON.
KELVORAN_WERROR ?= $(if $(CI),ON,OFF)
export KELVORAN_WERROR

FUZZ_TARGETS := number_reading key_decoder screen_ops presenter
FUZZ_SECONDS ?= 600

PREFIX ?= /usr/local

.PHONY: all deps build run test bench fuzz fuzz-smoke install clean test-arm64 web serve-web test-web bench-web

all: build

deps:
	@scripts/install-deps

# A preset is configured again whenever its options may have changed: the presets file, or the
# warnings-as-errors choice of this run (one stamp per value, so switching back counts too).
OPTIONS_STAMP := build/.werror-$(KELVORAN_WERROR)
$(OPTIONS_STAMP):
	@mkdir -p build && rm -f build/.werror-* && touch $@

# What each preset needs installed before it can be configured (install-deps modes).
deps_release :=
deps_debug := test
deps_asan := test
deps_bench := bench
deps_fuzz := fuzz

build/%/.configured: CMakePresets.json $(OPTIONS_STAMP)
	@scripts/install-deps $(deps_$*)
	@cmake --preset $* >build/$*-configure.log 2>&1 || { cat build/$*-configure.log; exit 1; }
	@touch $@

build: build/release/.configured
	@scripts/install-deps
	@# Progress lines go to a log; the compiler's own messages, if any, still show.
	@cmake --build --preset release -j $(JOBS) >build/release/build.log
	@cp build/release/kelvoran build/kelvoran

run: build
	@./build/kelvoran

test: build/debug/.configured build/asan/.configured
	@scripts/install-deps test
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)
	@$(MAKE) fuzz-smoke
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# Each fuzz target over its seed corpus and for a few seconds more, so that a crash found once
# stays found; new inputs go to a scratch folder, not into the repository.
fuzz-smoke: FUZZ_SECONDS = 3
fuzz-smoke: fuzz

fuzz: build/fuzz/.configured
	@scripts/install-deps fuzz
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
deps_arm64 := arm64

test-arm64: build/debug/.configured build/arm64/.configured
	@scripts/install-deps arm64
	@cmake --build --preset debug -j $(JOBS) --target twin_driver
	@cmake --build --preset arm64 -j $(JOBS)
	@ctest --preset arm64 -j $(JOBS)

# The browser build: GMP and MPFR for wasm built once from Debian's sources (kept in
# build/wasm-libs), then the site in build/web. Its tests: the portable layers' unit and flow
# tests and the twin driver (against the x87 build's) under node, then the page in Debian's
# chromium; the sound test runs alone, as it records in real time.
WEB_PORT ?= 8000
deps_wasm := web
deps_wasm-tests := web

build/wasm/.configured build/wasm-tests/.configured: build/%/.configured: CMakePresets.json $(OPTIONS_STAMP)
	@scripts/install-deps web
	@JOBS=$(JOBS) scripts/build-wasm-libs
	@cmake --preset $* >build/$*-configure.log 2>&1 || { cat build/$*-configure.log; exit 1; }
	@touch $@

web: build/wasm/.configured
	@scripts/install-deps web
	@JOBS=$(JOBS) scripts/build-wasm-libs
	@cmake --build --preset wasm -j $(JOBS) >build/wasm/build.log || { tail -30 build/wasm/build.log; exit 1; }
	@echo "kelvoran: the page is in build/web (make serve-web serves it)"

serve-web: web
	@echo "kelvoran: serving build/web at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends)"
	@python3 -m http.server --bind 127.0.0.1 --directory build/web $(WEB_PORT)

tests/web/node_modules/.package-lock.json: tests/web/package-lock.json
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

test-web: web build/debug/.configured build/wasm-tests/.configured tests/web/node_modules/.package-lock.json
	@cmake --build --preset debug -j $(JOBS) --target twin_driver
	@cmake --build --preset wasm-tests -j $(JOBS) >build/wasm-tests/build.log || { tail -30 build/wasm-tests/build.log; exit 1; }
	@ctest --preset wasm-tests -j $(JOBS)
	@node --test $(filter-out tests/web/sound.test.js,$(wildcard tests/web/*.test.js))
	@node --test tests/web/sound.test.js

# The page's figures against their goals: wasm size, first screen, idle title screen.
bench-web: web tests/web/node_modules/.package-lock.json
	@node bench/web_page.js

# Google Benchmark's own table and its notes about the machine go to a log; what ends the run
# is the table of figures against their goals.
bench: build/bench/.configured
	@scripts/install-deps bench
	@cmake --build --preset bench -j $(JOBS) >build/bench/build.log
	@echo "kelvoran: benchmarks running (about a minute); every figure in build/bench/bench.log"
	@build/bench/bench/kelvoran_bench --benchmark_min_time=0.2 --benchmark_color=false 2>build/bench/bench.log \
	  || { tail -30 build/bench/bench.log; exit 1; }

install: build
	@cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
