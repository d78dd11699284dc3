# One-word entry points; CMake does the work.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
SAMPLE := examples/sample

FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 15
FUZZ_TARGETS := fuzz_replay fuzz_replay_reference fuzz_name_library fuzz_conversion fuzz_conversion_jobs \
  fuzz_standard_san

TSAN_DIR := build/tsan

# The page that converts in the browser (web/): the program built with
# Debian's emscripten, whose own tools need Node's shared modules.
WEB_BUILD_DIR := build/web-build
WEB_DIR := build/web
WEB_PORT ?= 8000
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: all build run check test test-asan tsan install package clean format fuzz fuzz-seeds sample \
  web serve-web charset-eval windows windows-zip page-png

all: build

build:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target pawnshift

run: build
	rm -rf build/sample && mkdir -p build/sample && cp $(SAMPLE).* build/sample/
	$(RELEASE_DIR)/pawnshift build/sample/sample.bfi
	@echo; echo "--- build/sample/sample.pgn ---"; cat build/sample/sample.pgn

# -c auto measured on names that its tables and tests do not hold: the share
# of names right per code page, in whole databases and in 30-game ones. Not a
# test: a figure to read after a change to the detection.
EVAL_DIR := build/eval
charset-eval:
	cmake -S . -B $(EVAL_DIR) -DCMAKE_BUILD_TYPE=Release -DPAWNSHIFT_TESTS=ON >/dev/null
	cmake --build $(EVAL_DIR) -j $(JOBS) --target pawnshift make_names_db
	python3 tools/charset_eval/evaluate.py --build $(EVAL_DIR)

# Every test there is, as CI runs it: the sanitizer build's tests, the
# threaded run under ThreadSanitizer, each fuzz target for a bounded time,
# the workflows' lint and the downloads of make dist, each checked.
test: test-asan tsan
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)
	$(MAKE) lint
	$(MAKE) dist-check

# The quick loop: the sanitizer build's unit and end-to-end tests, without
# the fuzz corpora and the few slow ones (CHECK_SLOW), in well under a minute.
CHECK_SLOW := ^fuzz\.|^package\.|^web\.|^wine\.|strict_reader|HostileInput\.EveryMemberTruncatedEmptiedOrMissing|Interruption\.SignalEndsTheRun
check:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DPAWNSHIFT_TESTS=ON -UPAWNSHIFT_TEST_DIRS \
	  -DPAWNSHIFT_SANITIZE=ON -DPAWNSHIFT_WERROR=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) -E '$(CHECK_SLOW)'

# The unit, end-to-end and real-games tests under ASan + UBSan, warnings as
# errors, through CTest.
test-asan:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DPAWNSHIFT_TESTS=ON -UPAWNSHIFT_TEST_DIRS \
	  -DPAWNSHIFT_SANITIZE=ON -DPAWNSHIFT_WERROR=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# The threaded parts under ThreadSanitizer: the pipeline's own tests and
# every end-to-end test, whose runs take the parallel path; any report fails.
tsan:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DPAWNSHIFT_TESTS=ON -DPAWNSHIFT_TSAN=ON \
	  -DPAWNSHIFT_WERROR=ON "-DPAWNSHIFT_TEST_DIRS=support;parallel;e2e" >/dev/null
	cmake --build $(TSAN_DIR) -j $(JOBS) --target pawnshift parallel_tests e2e_tests make_bench_db random_scores_db \
	  strict_reader_packages
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
	  ctest --output-on-failure -j $(JOBS) -R '^(parallel|e2e)\.'

# Each fuzz target for FUZZ_SECONDS under ASan + UBSan, from its seed corpus;
# any finding fails (it is saved under build/fuzz/findings/ and becomes a
# regression input in fuzz/regressions/<target>/). The summary gives each
# target's inputs and inputs per second, from libFuzzer's final statistics.
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DPAWNSHIFT_FUZZ=ON \
	  -DPAWNSHIFT_SANITIZE=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)
	@: > $(FUZZ_DIR)/summary.txt; \
	for target in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_DIR)/work/$$target && mkdir -p $(FUZZ_DIR)/work/$$target $(FUZZ_DIR)/findings && \
	  echo "fuzzing $$target for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_DIR)/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=3 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$target- \
	    $(FUZZ_DIR)/work/$$target fuzz/corpus/$$target \
	    $$([ -d fuzz/regressions/$$target ] && echo fuzz/regressions/$$target) \
	    > $(FUZZ_DIR)/$$target.log 2>&1; status=$$?; \
	  grep -E '^(Done|stat::number_of_executed|==|SUMMARY|artifact)' $(FUZZ_DIR)/$$target.log; \
	  if [ $$status -ne 0 ]; then tail -n 40 $(FUZZ_DIR)/$$target.log; exit 1; fi; \
	  printf '  %-22s %10s inputs %8s inputs/s\n' $$target \
	    "$$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_DIR)/$$target.log)" \
	    "$$(sed -n 's/^stat::average_exec_per_sec: *//p' $(FUZZ_DIR)/$$target.log)" \
	    >> $(FUZZ_DIR)/summary.txt; \
	done
	@echo "fuzz: $(words $(FUZZ_TARGETS)) passed, 0 failed, $(FUZZ_SECONDS) s each"; cat $(FUZZ_DIR)/summary.txt

# Rebuilds the seed corpus from the fixture writer.
fuzz-seeds:
	cmake -S . -B $(TEST_DIR) -DPAWNSHIFT_TESTS=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS) --target make_seeds
	$(TEST_DIR)/fuzz/make_seeds fuzz/corpus

# Rebuilds the bundled sample database from its generator.
sample:
	cmake -S . -B $(TEST_DIR) -DPAWNSHIFT_TESTS=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS) --target make_sample
	$(TEST_DIR)/examples/make_sample $(SAMPLE)

# build/web/: index.html, its script, style and worker, pawnshift.js and .wasm.
web:
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DPAWNSHIFT_WEB_DIR=$(abspath $(WEB_DIR)) >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS) --target web_page

# docs/page.png, the README's picture of the page: taken in headless
# Chromium after a conversion of the real games (tests/web's puppeteer-core,
# installed from its lock file when missing).
page-png: web
	cd tests/web && { [ -d node_modules/puppeteer-core ] || npm ci --no-audit --no-fund; }
	node tests/web/page_screenshot.mjs $(WEB_DIR) tests/data/real-games docs/page.png

# Serves the page on this machine only, as plain static files.
serve-web: web
	@echo "serving $(WEB_DIR) at http://127.0.0.1:$(WEB_PORT)/"
	cd $(WEB_DIR) && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

install: build
	cmake --install $(RELEASE_DIR)

# The Debian package pawnshift_<version>_<arch>.deb, made by CPack from the
# release build and put here: apt install ./pawnshift_*.deb
package:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	cd $(RELEASE_DIR) && cpack
	cp $(RELEASE_DIR)/pawnshift_*.deb .

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

# Benchmark and output fingerprint (bench/): see bench/run_bench.sh and
# bench/expected_checksums.txt.
BENCH_BUILD_DIR := build/bench-release
BENCH_BUILD = cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DPAWNSHIFT_BENCH=ON \
  >/dev/null && cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
.PHONY: bench bench-smoke

bench:
	$(BENCH_BUILD)
	bench/run_bench.sh $(BENCH_BUILD_DIR)

bench-smoke:
	$(BENCH_BUILD)
	bench/smoke.sh $(if $(BENCH_SMOKE_UPDATE),--update) $(BENCH_BUILD_DIR)/bench/make_bench_db \
	  $(BENCH_BUILD_DIR)/pawnshift build/bench-smoke

# The downloads, in dist/: the page as one file, the served page as a zip,
# the Debian package, the source and the Windows program, with SHA256SUMS.
# The version is the project's (CMakeLists.txt).
VERSION := $(shell sed -n 's/^project.pawnshift VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DIST_DIR := dist
DIST_WEB_DIR := build/dist-web
DEB_ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
.PHONY: dist dist-check lint deps

dist: web package page-png
	rm -rf $(DIST_DIR) $(DIST_WEB_DIR) && mkdir -p $(DIST_DIR) $(DIST_WEB_DIR)
	cp $(WEB_DIR)/pawnshift.html $(DIST_DIR)/pawnshift-$(VERSION).html
	cp -R $(WEB_DIR)/. $(DIST_WEB_DIR)/
	find $(DIST_WEB_DIR) -exec touch -d @$$(git log -1 --format=%ct) {} +
	cd $(DIST_WEB_DIR) && zip -q -X -r $(abspath $(DIST_DIR))/pawnshift-$(VERSION)-web.zip .
	cp pawnshift_$(VERSION)_$(DEB_ARCH).deb $(DIST_DIR)/
	git archive --format=tar.gz --prefix=pawnshift-$(VERSION)/ -o $(DIST_DIR)/pawnshift-$(VERSION).tar.gz HEAD
	$(MAKE) windows-zip
	cd $(DIST_DIR) && sha256sum -- * > SHA256SUMS

# Every file of make dist as a user gets it (tests/dist/dist_check.sh).
dist-check: dist
	bash tests/dist/dist_check.sh . $(DIST_DIR) $(VERSION) $(RELEASE_DIR)/pawnshift

# What the build, the tests and the downloads need, where it is missing
# (Debian's packages as root, the tests' npm packages).
deps:
	bash tools/install_dependencies.sh

# pawnshift.exe for 64-bit Windows, cross-compiled with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix) and linked statically: build/windows/.
WINDOWS_DIR := build/windows
windows:
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64.cmake) \
	  -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target pawnshift

# The Windows download: pawnshift.exe, the README, the licence and the manual
# page as plain text, in dist/pawnshift-<version>-windows-x86_64.zip; the
# files dated as the last commit, so the same sources give the same zip.
WINDOWS_ZIP := $(DIST_DIR)/pawnshift-$(VERSION)-windows-x86_64.zip
WINDOWS_ZIP_DIR := build/windows-zip/pawnshift-$(VERSION)-windows-x86_64
windows-zip: windows
	rm -rf $(WINDOWS_ZIP_DIR) && mkdir -p $(WINDOWS_ZIP_DIR) $(DIST_DIR)
	cp $(WINDOWS_DIR)/pawnshift.exe README.md LICENSE $(WINDOWS_ZIP_DIR)/
	GROFF_NO_SGR=1 groff -man -Tutf8 -rHY=0 man/pawnshift.1 | col -bx > $(WINDOWS_ZIP_DIR)/pawnshift.txt
	touch -d @$$(git log -1 --format=%ct) $(WINDOWS_ZIP_DIR) $(WINDOWS_ZIP_DIR)/*
	rm -f $(WINDOWS_ZIP)
	cd $(dir $(WINDOWS_ZIP_DIR)) && zip -q -X -r $(abspath $(WINDOWS_ZIP)) $(notdir $(WINDOWS_ZIP_DIR))

# The host's workflows, as yamllint reads them (.yamllint).
lint:
	yamllint -s .github/workflows
