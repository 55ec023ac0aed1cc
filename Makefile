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

.PHONY: all deps release build run test bench fuzz fuzz-smoke install clean test-arm64 web serve-web test-web bench-web

all: build

deps:
	@scripts/install-deps

# What each preset needs installed before it can be configured (install-deps modes).
deps_release :=
deps_debug := test
deps_asan := test
deps_bench := bench
deps_fuzz := fuzz
deps_soft := test

# A preset's tree is configured again when the presets file has changed, and when its cache,
# where CMake keeps the warnings-as-errors choice, holds another one than this run's.
werror_cached = $(shell grep -sqx 'KELVORAN_WERROR:BOOL=$(KELVORAN_WERROR)' build/$(1)/CMakeCache.txt && echo yes)
.PHONY: FORCE
FORCE:
.SECONDEXPANSION:
build/%/.configured: CMakePresets.json $$(if $$(call werror_cached,$$*),,FORCE)
	@scripts/install-deps $(deps_$*)
	@mkdir -p build
	@cmake --preset $* >build/$*-configure.log 2>&1 || { cat build/$*-configure.log; exit 1; }
	@touch $@

# The program built in its release tree, which make install takes it from.
release: build/release/.configured
	@scripts/install-deps
	@# Progress lines go to a log; the compiler's own messages, if any, still show.
	@cmake --build --preset release -j $(JOBS) >build/release/build.log

# build/kelvoran is a new file renamed into place, never written over: one that runs from it
# keeps its own file, and the build does not meet "Text file busy".
build: release
	@cp build/release/kelvoran build/kelvoran.new && mv -f build/kelvoran.new build/kelvoran

run: build
	@./build/kelvoran

# One preset built and its tests run, quietly: the build's progress goes to its log (the
# compiler's messages still show); the tests show a progress line and each failure with its
# output, and leave all they wrote in build/PRESET/test.log.
build_and_test = cmake --build --preset $(1) -j $(JOBS) >build/$(1)/build.log && scripts/quiet-ctest $(1) -j $(JOBS)

# The x87 build (debug, then ASan/UBSan), then the tests that compute again on the software
# extended type, whose twin driver is held against the debug build's.
test: build/debug/.configured build/asan/.configured build/soft/.configured
	@scripts/install-deps test
	@$(call build_and_test,debug)
	@$(MAKE) fuzz-smoke
	@$(call build_and_test,asan)
	@$(call build_and_test,soft)

# Each fuzz target over its seed corpus and for a few seconds more, so that a crash found once
# stays found; new inputs go to a scratch folder, not into the repository.
fuzz-smoke: FUZZ_SECONDS = 3
fuzz-smoke: fuzz

fuzz: build/fuzz/.configured
	@scripts/install-deps fuzz
	@cmake --build --preset fuzz -j $(JOBS) >build/fuzz/build.log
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
	@$(call build_and_test,arm64)

# The browser build: GMP and MPFR for wasm built once from Debian's sources (kept in
# build/wasm-libs), then the site in build/web. Its tests: the portable layers' unit and flow
# tests and the twin driver (against the x87 build's) under node, then the page in Debian's
# chromium; the sound test runs alone, as it records in real time, and measures its recording
# with the debug tree's recorded_stretches, the terminal's sound tests' own analysis.
WEB_PORT ?= 8000

# Configuring finds MPFR for wasm through pkg-config: the libraries are built first.
build/wasm/.configured build/wasm-tests/.configured: build/%/.configured: CMakePresets.json $$(if $$(call werror_cached,$$*),,FORCE)
	@scripts/install-deps web
	@JOBS=$(JOBS) scripts/build-wasm-libs
	@mkdir -p build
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
	@cmake --build --preset debug -j $(JOBS) --target twin_driver recorded_stretches
	@cmake --build --preset wasm-tests -j $(JOBS) >build/wasm-tests/build.log || { tail -30 build/wasm-tests/build.log; exit 1; }
	@scripts/quiet-ctest wasm-tests -j $(JOBS)
	@node --test $(filter-out tests/web/sound.test.js,$(wildcard tests/web/*.test.js))
	@node --test tests/web/sound.test.js

# The page's figures against their goals: the wasm's and the single file's sizes, the first
# screen, the idle title screen and menu beside a plain page with a clock, a beep's delay.
bench-web: web build/debug/.configured tests/web/node_modules/.package-lock.json
	@cmake --build --preset debug -j $(JOBS) --target recorded_stretches
	@node bench/web_page.js

# Google Benchmark's own table and its notes about the machine go to a log; what ends the run
# is the table of figures against their goals.
bench: build/bench/.configured
	@scripts/install-deps bench
	@cmake --build --preset bench -j $(JOBS) >build/bench/build.log
	@echo "kelvoran: benchmarks running (about a minute); every figure in build/bench/bench.log"
	@build/bench/bench/kelvoran_bench --benchmark_min_time=0.2 --benchmark_color=false 2>build/bench/bench.log \
	  || { tail -30 build/bench/bench.log; exit 1; }

install: release
	@cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build

# The Debian package, built by Debian's own tools from a clean copy of the source
# (scripts/deb): build/deb/kelvoran_VERSION_ARCH.deb and its kelvoran-dbgsym beside it, for
# this machine or cross-built for arm64. test-deb checks both as a user's system meets them
# (tests/deb/check, the package's autopkgtest among them); it installs and purges the
# package, so it needs root or sudo.
.PHONY: deb deb-arm64 test-deb

deb:
	@scripts/install-deps deb
	@scripts/deb

deb-arm64:
	@scripts/install-deps deb deb-arm64
	@scripts/deb arm64

test-deb: build/debug/.configured
	@scripts/install-deps test deb deb-arm64
	@cmake --build --preset debug -j $(JOBS) --target installed_program_tests >build/debug/installed-build.log
	@tests/deb/check build/debug/tests/deb/installed_program_tests
