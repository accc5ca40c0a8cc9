# The two commands of the README, plus the benchmarks. Each runs the set-up first, which installs
# only what is missing.
BUILD_RELEASE ?= build/release
BUILD_TEST    ?= build/asan
JOBS          ?= $(shell nproc)
DISPLAY_ARGS  := $(if $(DISPLAY),,--headless --frames 1200 --screenshot-every 60 --screenshot-dir out/demo)

.PHONY: setup run test bench release clean

setup:
	@bash scripts/setup

release: setup
	@cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DJD_TESTS=OFF -DJD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: release
	$(BUILD_RELEASE)/app/juicydig $(DISPLAY_ARGS) $(ARGS)

test: setup
	@cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJD_SANITIZE=ON -DJD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)
	@cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

bench: release
	@bash scripts/bench $(BUILD_RELEASE)

clean:
	rm -rf build
