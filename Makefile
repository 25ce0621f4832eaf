# Thin wrapper over the CMake presets; see README.md.
.PHONY: run build test bench

run: build
	./build/release/factorial

build:
	cmake --preset release
	cmake --build --preset release

test:
	cmake --workflow --preset test

# Times the engine against the straightforward pass, bc, python3 and GMP.
bench:
	command -v bc >/dev/null || (apt-get update && apt-get install -y bc)
	cmake --preset release
	cmake --build --preset release --target engine_bench
	python3 bench/run.py build/release
