# The two commands of the README: `make run` plays the demo game, `make test`
# runs every test. Both install the dependencies first.
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD := build/$(PRESET)
FUZZ_SECONDS ?= 20

.PHONY: deps build run test asan fuzz bench clean

deps:
	./scripts/install-deps

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run-demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	$(MAKE) fuzz

asan:
	$(MAKE) build PRESET=asan
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/asan -j $(JOBS) --output-on-failure

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	./scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

bench: build
	$(BUILD)/nuvra_bench

clean:
	rm -rf build
