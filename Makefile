# The two everyday commands: `make run` and `make test`. Both install what
# they need first (Debian), then build.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@bash scripts/run-sample.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench $(BUILD)/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	@rm -rf $(BUILD)
