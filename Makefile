# Thin wrapper over the CMake presets; see README.md.
.PHONY: run build test

run: build
	./build/release/factorial

build:
	cmake --preset release
	cmake --build --preset release

test:
	cmake --workflow --preset test
