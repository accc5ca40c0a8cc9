# The two commands of the README, plus the benchmarks. Each runs the set-up first, which installs
# only what is missing.
BUILD_RELEASE ?= build/release
BUILD_TEST    ?= build/asan
JOBS          ?= $(shell nproc)
# With no display, make run plays the built-in demo: level 1 solved by its replay, headless, a
# picture a second in out/demo.
DEMO_ARGS     := play --headless --level 1 --replay assets/replays/level_01.json --data-dir out/demo-data --screenshot-every 60 --out out/demo

.PHONY: setup run test bench release clean format format-check

setup:
	@bash scripts/setup

release: setup
	@cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DJD_TESTS=OFF -DJD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: release
	$(BUILD_RELEASE)/app/juicydig $(if $(DISPLAY),,$(DEMO_ARGS)) $(ARGS)

test: setup
	@cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJD_SANITIZE=ON -DJD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)
	@cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

bench: release
	@bash scripts/bench $(BUILD_RELEASE)

# Formats every tracked C/C++ file as .clang-format says; format-check only reports.
format: setup
	@bash scripts/format-check --fix

format-check: setup
	@bash scripts/format-check

clean:
	rm -rf build
