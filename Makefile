# make test   install what the build needs, build everything, run every test
# make demo   install, build what the demo needs, print the bundled chart through drv_jx730 and preview it
# make bench  build and run the benchmarks (BENCH_BEFORE=DIR: beside a build made by bench/build_before.sh)
# make fuzz   build the fuzzers with clang (installed if missing) and run each for FUZZ_SECONDS
# make install PREFIX=/usr   install the programs, modules, CUPS filter, PPDs, manual pages, completion
# make uninstall             remove what the last make install from this build put in place

BUILD ?= build
JOBS  ?= $(shell nproc)
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
# The short run make test adds when clang is there, per fuzzer.
FUZZ_SHORT   ?= 3
FUZZ_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
PACKAGES = cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           libspng-dev libdeflate-dev zlib1g-dev libturbojpeg0-dev libjpeg62-turbo-dev libtiff-dev libcli11-dev libfmt-dev nlohmann-json3-dev \
           libcups2-dev libcupsimage2-dev cups cups-client cups-filters ghostscript libpappl-dev cups-ipp-utils netpbm \
           libcairo2-dev poppler-utils libcpp-httplib-dev chromium

PREFIX ?= /usr/local

.PHONY: help deps configure build test demo bench fuzz install uninstall clean

# A bare make lists the targets.
help:
	@sed -n 's/^# make /  make /p' Makefile

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:" $$missing; \
	    (apt-get update -qq || true) && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "please install these Debian packages first: $$missing" >&2; exit 1; \
	  fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# A build of its own rather than a sub-make, so that make does not announce every directory.
build: configure
	@env -u MAKELEVEL -u MAKEFLAGS cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SHORT) FUZZ_RUN=--fresh; \
	 else echo "fuzz: clang++ is not installed; the short fuzz run is skipped (make fuzz installs it)"; fi

# A build of its own: clang, libFuzzer and the sanitizers on everything the fuzzers link.
fuzz: deps
	@command -v clang++ >/dev/null || $(MAKE) --no-print-directory deps PACKAGES=clang
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DPRINTHOST_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS) -fsanitize=fuzzer-no-link" "-DCMAKE_EXE_LINKER_FLAGS=$(FUZZ_FLAGS)" \
	  "-DCMAKE_SHARED_LINKER_FLAGS=$(FUZZ_FLAGS)" >/dev/null
	@env -u MAKELEVEL -u MAKEFLAGS cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers >$(FUZZ_BUILD)/build.log 2>&1 \
	  || { tail -n 40 $(FUZZ_BUILD)/build.log; exit 1; }
	@bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_RUN)

# Only what the demo runs, and as a build of its own rather than a sub-make, so that make does
# not announce every directory it enters.
demo: configure
	@env -u MAKELEVEL -u MAKEFLAGS cmake --build $(BUILD) -j $(JOBS) --target printhost drv_jx730_module
	@bash samples/demo.sh $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD) $(BENCH_BEFORE)

# Installing with PREFIX=/usr puts printhost and the DOS tools in bin/, the modules in
# lib/printhost/modules/, the CUPS filter in lib/cups/filter/, a PPD for every module in
# share/ppd/printhost/, manual pages in share/man/, bash completion in
# share/bash-completion/completions/; every file is listed in $(BUILD)/install_manifest.txt.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/Uninstall.cmake

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
