# Thin wrapper over the CMake presets; see README.md.
.PHONY: run build test asan portable fuzz bench bench-largest bench-tools deb format-check tidy

run: build
	./build/release/factorial

build:
	cmake --preset release
	cmake --build --preset release

test:
	cmake --workflow --preset test

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	cmake --workflow --preset asan

# The whole test suite built without the vector sweep (FACTORIAL_SIMD=OFF).
portable:
	cmake --workflow --preset portable

# Fuzzes the dialogue for FUZZ_SECONDS; new inputs go to build/fuzz/corpus,
# findings to build/fuzz/ (copy them to tests/fuzz/corpus to keep them).
FUZZ_SECONDS ?= 60
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	mkdir -p build/fuzz/corpus
	cd build/fuzz && ./tests/fuzz/dialogue_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 \
	  -dict=$(CURDIR)/tests/fuzz/dialogue.dict -artifact_prefix=$(CURDIR)/build/fuzz/ \
	  $(CURDIR)/build/fuzz/corpus $(CURDIR)/tests/fuzz/corpus

# Times the program's run (both builds' engines) against the sweeps it
# replaced, the straightforward pass, bc, python3 and GMP, and draws the times.
bench: bench-tools
	cmake --preset release
	cmake --build --preset release --target engine_bench
	python3 bench/run.py build/release
	/usr/bin/python3 bench/plot.py build/release/bench/times.json build/release/bench/performance.png

# One run of the largest number next to GMP (minutes); adds it to the picture.
bench-largest: bench-tools
	cmake --preset release
	cmake --build --preset release --target engine_bench
	python3 bench/run.py build/release --largest
	/usr/bin/python3 bench/plot.py build/release/bench/times.json build/release/bench/performance.png

bench-tools:
	command -v bc >/dev/null || (apt-get update && apt-get install -y bc)
	[ -f /usr/include/gmp.h ] || [ -f /usr/include/x86_64-linux-gnu/gmp.h ] || (apt-get update && apt-get install -y libgmp-dev)
	/usr/bin/python3 -c "import matplotlib" 2>/dev/null || (apt-get update && apt-get install -y python3-matplotlib)

# The Debian package, in build/release.
deb: build
	cd build/release && cpack -G DEB

SOURCES := $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h tests/fuzz/*.cpp bench/*.cpp bench/*.c)

format-check:
	clang-format --dry-run -Werror $(SOURCES)

tidy:
	cmake --preset test
	clang-tidy --quiet -p build/test $(filter %.cpp,$(SOURCES))
