# The two everyday commands: `make run` and `make test`. Both install what
# they need first (Debian), then build.
BUILD ?= build
SAN_BUILD ?= build-san
CORE_BUILD ?= build-core
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
# Extra options for every configure step; CI turns warnings into errors here.
CMAKE_ARGS ?=

# Sanitizer reports end the program and name their source lines; leaks count.
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
# ThreadSanitizer: any race found ends the test; what libvips, GLib and the
# decoders (not built with it) hand between their threads is passed over.
TSAN_ENV = TSAN_OPTIONS="suppressions=$(CURDIR)/tests/support/tsan.supp halt_on_error=1"

.PHONY: all deps deps-run configure build programs test test-plain test-sanitize configure-sanitize build-sanitize test-threads test-core package run bench clean

all: build

# What is installed is checked again only when the package list or the set
# of installed packages changed since the last check (or the browser test's
# npm packages are missing), so a second make starts building at once.
STAMPS = $(BUILD)/.stamps
DPKG_STATUS = $(wildcard /var/lib/dpkg/status)
E2E_INSTALLED = tests/e2e/node_modules/.package-lock.json

deps: $(STAMPS)/deps-all
deps-run: $(STAMPS)/deps-run

$(STAMPS)/deps-all: scripts/install-deps.sh tests/e2e/install.sh tests/e2e/package-lock.json $(E2E_INSTALLED) $(DPKG_STATUS)
	@bash scripts/install-deps.sh all
	@mkdir -p $(STAMPS) && touch $@ $(STAMPS)/deps-run

$(STAMPS)/deps-run: scripts/install-deps.sh $(DPKG_STATUS)
	@bash scripts/install-deps.sh run
	@mkdir -p $(STAMPS) && touch $@

# Missing until npm installs the browser test's packages: then the check
# above runs.
$(E2E_INSTALLED):

# Configured once; again only when the options or the installed packages
# change (scripts/configure.sh). Ninja reconfigures by itself after a change
# to a CMakeLists.txt.
BUILD_OPTIONS = -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: deps
	@bash scripts/configure.sh $(BUILD) $(BUILD_OPTIONS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The two programs and the thumbnail module alone, which is all `make run`
# needs: the target `programs` of the build, and only what it depends on.
programs: deps-run
	@bash scripts/configure.sh $(BUILD) $(BUILD_OPTIONS)
	@cmake --build $(BUILD) -j $(JOBS) --target programs

# Every test twice: the normal build, then the whole suite again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (clang),
# which also runs each fuzz target for a short while.
test: test-plain test-sanitize test-threads

test-plain: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

configure-sanitize: deps
	@CXX=clang++ bash scripts/configure.sh $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLUMIGROVE_SANITIZE=ON -DLUMIGROVE_BUILD_FUZZ=ON -DLUMIGROVE_BUILD_BENCH=OFF $(CMAKE_ARGS)

build-sanitize: configure-sanitize
	@cmake --build $(SAN_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	@$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

# The threaded code under ThreadSanitizer (clang), a build of its own and of
# the core alone: publishing, thumbnails and the file layer with its lock,
# and the thumbnail stress test both ways.
test-threads: deps
	@CXX=clang++ bash scripts/configure.sh $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLUMIGROVE_SANITIZE_THREADS=ON -DLUMIGROVE_BUILD_DESKTOP=OFF -DLUMIGROVE_BUILD_BENCH=OFF $(CMAKE_ARGS)
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target site_tests imaging_tests framework_tests imaging_stress vector_code_probe lumigrove_vips
	@$(TSAN_ENV) $(TSAN_BUILD)/tests/site/site_tests --gtest_brief=1
	@$(TSAN_ENV) $(TSAN_BUILD)/tests/framework/framework_tests --gtest_brief=1
	@$(TSAN_ENV) $(TSAN_BUILD)/tests/imaging/imaging_tests --gtest_brief=1
	@$(TSAN_ENV) ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '^ThumbnailStress'

# The core alone, as on a machine without Qt: no desktop program, no Qt
# anywhere in the build.
test-core: deps
	@bash scripts/configure.sh $(CORE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLUMIGROVE_BUILD_DESKTOP=OFF -DLUMIGROVE_BUILD_BENCH=OFF $(CMAKE_ARGS)
	@cmake --build $(CORE_BUILD) -j $(JOBS)
	@ctest --test-dir $(CORE_BUILD) --output-on-failure -j $(JOBS)

# The Debian package, from the normal build: $(BUILD)/lumigrove_VERSION_ARCH.deb.
package: build
	@cmake --build $(BUILD) --target package

run: programs
	@bash scripts/run-sample.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	@rm -rf $(BUILD) $(SAN_BUILD) $(CORE_BUILD) $(TSAN_BUILD)
