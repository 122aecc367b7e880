# Korvel: the two commands the README promises, and a few more.
#   make run    build, then play games/demo (a window when there is a display, else
#               120 frames headless, the last one saved as build/demo.png)
#   make test   install what is missing, build the normal and the sanitizer configuration, run every test
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
# make run's own configuration: the engine compiled in batches of 16 sources.
RUN_BUILD ?= build-run
TSAN_BUILD ?= build-tsan
# What make tsan runs: the rendering and scene tests, frames pipelined.
TSAN_TESTS ?= RenderThread|GLRenderer|Renderer|scenario/(rendering|display|shapes|images|effects|animation)/
DEMO_ARGS ?= $(if $(DISPLAY),,--headless --fixed-step --frames 120 --screenshot 120:$(RUN_BUILD)/demo.png)

.PHONY: all build deps bench-deps configure run test test-normal test-asan asan tsan bench fuzz format clean

all: build

deps:
	@scripts/install-deps

# What only the comparison benchmarks need (LÖVE for bench/bunnymark/run.sh).
bench-deps:
	@scripts/install-deps --bench

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the runtime and what it loads (its plugins, its resources), in a
# configuration of its own that compiles the engine in batches of 16 sources
# (KORVEL_UNITY: about 40 build steps instead of 360). The tests, benchmarks
# and tools are built by make test and make build, file by file, so editing
# one file recompiles one file.
$(RUN_BUILD)/build.ninja: | deps
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_UNITY=ON \
	  -DKORVEL_BENCH=OFF >/dev/null

run: deps $(RUN_BUILD)/build.ninja
	cmake --build $(RUN_BUILD) -j $(JOBS) --target korvel
	$(RUN_BUILD)/bin/korvel --from-files $(DEMO_ARGS) games/demo
	@$(if $(DISPLAY),,echo "No display: ran headless; the last frame is $(RUN_BUILD)/demo.png")

$(ASAN_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DKORVEL_SANITIZE=ON -DKORVEL_FUZZ=ON -DKORVEL_BENCH=OFF >/dev/null

asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: asan
	# LP_NUM_THREADS=0: Mesa's software rasteriser draws on the calling thread,
	# so the leak checker never has to stop its worker threads mid-exit.
	# intercept_tls_get_addr=0: this toolchain's leak checker can read a
	# stale dynamic-TLS range left by Mesa's libraries and crash in its own
	# tracer at exit; dynamic TLS is then not scanned for leaks.
	cd $(ASAN_BUILD) && LP_NUM_THREADS=0 \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# Both halves run to their end, then one summary (scripts/test-all).
test: deps
	@MAKE="$(MAKE)" BUILD=$(BUILD) ASAN_BUILD=$(ASAN_BUILD) scripts/test-all JOBS=$(JOBS)

# ThreadSanitizer over the rendering and scene tests (TSAN_TESTS, a ctest
# pattern); its own build, not part of make test. Mesa draws on the calling
# thread (LP_NUM_THREADS=0): its own workers are not under test.
$(TSAN_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORVEL_TSAN=ON -DKORVEL_BENCH=OFF >/dev/null

tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && LP_NUM_THREADS=0 KORVEL_RENDER_THREAD=1 \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(TSAN_TESTS)'

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

format:
	find libqel linux include plugins tools tests bench fuzz -name '*.[ch]pp' -o -name '*.[ch]' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RUN_BUILD)
