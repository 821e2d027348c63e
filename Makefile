# make test   install what the build needs, build everything, run every test
# make demo   install, build, print the bundled chart through drv_jx730 and preview it
# make bench  build and run the benchmarks

BUILD ?= build
JOBS  ?= $(shell nproc)
PACKAGES = cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           libspng-dev libturbojpeg0-dev libjpeg62-turbo-dev libtiff-dev libcli11-dev libfmt-dev nlohmann-json3-dev \
           libcups2-dev libcupsimage2-dev cups cups-client cups-filters ghostscript

PREFIX ?= /usr/local

.PHONY: deps configure build test demo bench install clean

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

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash samples/demo.sh $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)

# make install PREFIX=/usr: printhost in bin/, the modules in lib/printhost/modules/, the CUPS
# filter in lib/cups/filter/, a PPD for every module in share/ppd/printhost/.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
