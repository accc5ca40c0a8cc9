# The two commands of the README, plus the benchmarks. Each runs the set-up first, which installs
# only what is missing.
BUILD_RELEASE ?= build/release
BUILD_TEST    ?= build/asan
BUILD_WEB     ?= build/web-cmake
WEB_PORT      ?= 8080
# Debian's WebAssembly compiler finds its JavaScript modules here whatever Node.js comes first.
WEB_ENV       := NODE_PATH=/usr/share/nodejs
JOBS          ?= $(shell nproc)
# With no display, make run plays the built-in demo: level 1 solved by its replay, headless, a
# picture a second in out/demo.
DEMO_ARGS     := play --headless --level 1 --replay assets/replays/level_01.json --data-dir out/demo-data --screenshot-every 60 --out out/demo

.PHONY: setup run test bench bench-web release web serve clean format format-check

setup:
	@bash scripts/setup

release: setup
	@cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DJD_TESTS=OFF -DJD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: release
	$(BUILD_RELEASE)/app/juicydig $(if $(DISPLAY),,$(DEMO_ARGS)) $(ARGS)

# The browser build: build/web (index.html, .js, .wasm, .data) from the same sources.
web: setup
	@bash scripts/setup-web
	@$(WEB_ENV) emcmake cmake -S . -B $(BUILD_WEB) -G Ninja -DCMAKE_BUILD_TYPE=Release -DJD_TESTS=OFF -DJD_BENCH=OFF >/dev/null
	@$(WEB_ENV) cmake --build $(BUILD_WEB) -j $(JOBS)

# Plays the browser build at http://127.0.0.1:$(WEB_PORT)/ (this machine only).
serve: web
	node scripts/web_server.mjs build/web $(WEB_PORT)

# The suite includes a browser test of build/web, so the page is built first.
test: setup web
	@cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJD_SANITIZE=ON -DJD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)
	@cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

bench: release
	@bash scripts/bench $(BUILD_RELEASE)

# The fluid step in WebAssembly against the same step natively, on this machine.
bench-web: release web
	@bash scripts/bench-web $(BUILD_RELEASE) $(BUILD_WEB)

# Formats every tracked C/C++ file as .clang-format says; format-check only reports.
format: setup
	@bash scripts/format-check --fix

format-check: setup
	@bash scripts/format-check

clean:
	rm -rf build
