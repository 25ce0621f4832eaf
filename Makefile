# Thin wrapper over the CMake presets; see README.md.

# Every build and every test run takes all the machine's cores (CMake and
# CTest read these), and make keeps its directory lines to itself.
JOBS := $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
MAKEFLAGS += --no-print-directory
.PHONY: run build test asan portable avx512-emulated neon-emulated emulation-tools loop-cycles cross cross-tools arm64 fuzz bench bench-summary bench-against tune bench-tools deb cross-deb format-check tidy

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

# The AVX-512 engine's tests, and the dialogue tests with a program that runs
# it, on an emulated processor: the AVX-512 kernel and the vector sweep built
# against SIMDe (Debian's libsimde-dev, header-only), so that they run on any
# x86-64 machine. The run of the largest number is left out (minutes under
# the emulation); the other engines' tests are make test's.
avx512-emulated: emulation-tools
	cmake --workflow --preset avx512-emulated

# The NEON engine's tests, and the dialogue tests with a program that runs
# it, on any x86-64 machine: the NEON kernel against SIMDe's NEON headers.
neon-emulated: emulation-tools
	cmake --workflow --preset neon-emulated

# SIMDe, which the emulated AVX-512 and NEON builds compile against.
emulation-tools:
	[ -f /usr/include/simde/x86/avx512.h ] || (apt-get update && apt-get install -y libsimde-dev)

# llvm-mca's estimates of the NEON and portable kernels' inner loops on three
# ARM server cores, from the cross compiler's code (no ARM machine needed),
# and of the x86-64 kernels' level loops on four x86-64 server cores beside
# the floor their multiplies set, with each engine's butterfly timed here.
loop-cycles:
	command -v aarch64-linux-gnu-g++ >/dev/null || (apt-get update && apt-get install -y g++-aarch64-linux-gnu)
	[ -x /usr/lib/llvm-19/bin/llvm-mca ] || (apt-get update && apt-get install -y llvm-19)
	cmake --preset release
	cmake --build --preset release --target engine_bench
	python3 bench/loop_cycles.py . build/release

# Cross-builds for another Debian architecture (ARCH: arm64, ppc64el, s390x,
# riscv64, i386 or armhf; Release, warnings as errors) and runs the whole
# suite there through qemu-user: the unit tests, the dialogue tests and the
# package test, which checks the package's architecture and runs its program.
# Left out there: the death tests, since a fork under qemu-user can hang (the
# store's capacity check they prove is the same code on every architecture);
# the sanitizer and portable builds, the fuzz run and clang-tidy, which check
# the same code on x86-64; and the baseline-code test, which is about x86-64's
# vector code.
ARCH ?= arm64
# Each architecture's cross triple (g++-TRIPLE), its processor as CMake names
# it, and its qemu-user.
CROSS_arm64 := aarch64-linux-gnu aarch64 aarch64
CROSS_ppc64el := powerpc64le-linux-gnu ppc64le ppc64le
CROSS_s390x := s390x-linux-gnu s390x s390x
CROSS_riscv64 := riscv64-linux-gnu riscv64 riscv64
CROSS_i386 := i686-linux-gnu i686 i386
CROSS_armhf := arm-linux-gnueabihf arm arm
CROSS_TRIPLE = $(word 1,$(CROSS_$(ARCH)))
CROSS_QEMU = $(word 3,$(CROSS_$(ARCH)))
cross: cross-tools
	CROSS_TRIPLE=$(CROSS_TRIPLE) CROSS_PROCESSOR=$(word 2,$(CROSS_$(ARCH))) CROSS_QEMU=$(CROSS_QEMU) \
	  CROSS_DEBIAN_ARCHITECTURE=$(ARCH) cmake --workflow --preset cross

# The cross compiler for ARCH, qemu-user and GoogleTest's sources.
cross-tools:
	@[ -n "$(CROSS_TRIPLE)" ] || { echo "ARCH must be one of arm64 ppc64el s390x riscv64 i386 armhf"; exit 2; }
	command -v $(CROSS_TRIPLE)-g++ >/dev/null || (apt-get update && apt-get install -y g++-$(CROSS_TRIPLE))
	command -v qemu-$(CROSS_QEMU) >/dev/null || (apt-get update && apt-get install -y qemu-user)
	[ -f /usr/src/googletest/CMakeLists.txt ] || (apt-get update && apt-get install -y googletest)

# The same for 64-bit ARM.
arm64:
	$(MAKE) cross ARCH=arm64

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

# Times the program's run (every engine this processor runs) against the
# sweeps it replaced, the straightforward pass, bc, python3 and GMP, and writes
# the tables into doc/performance.md; first the program's whole dialogue for
# n = 1 against GMP's program for 1.
bench: bench-tools
	cmake --preset release
	cmake --build --preset release --target engine_bench factorial
	python3 bench/run.py build/release

# What a run takes on this machine, from 10^4 to the largest number, with each
# engine and GMP (some minutes; CI does not run it): from that one run, the
# README's figures, the manual page's sentence on run times, this machine's
# block of doc/performance.md's summary and doc/performance.png.
bench-summary: bench-tools
	[ -x /usr/bin/time ] || (apt-get update && apt-get install -y time)
	/usr/bin/python3 -c "import matplotlib" 2>/dev/null || (apt-get update && apt-get install -y python3-matplotlib)
	cmake --preset release
	cmake --build --preset release --target engine_bench factorial
	python3 bench/summary.py build/release

# This build's engines against an earlier commit's (BASE), side by side in
# alternating rounds, from 10^4 to the largest number (some minutes); the
# earlier commit is built from its own sources in build/base, afresh each
# time: git archive dates its files at the commit, which would leave the
# objects of another commit looking newer than them.
BASE ?= 58d6742
bench-against:
	cmake --preset release
	cmake --build --preset release --target engine_bench
	rm -rf build/base-source build/base && mkdir -p build/base-source
	git archive $(BASE) | tar -x -C build/base-source
	cmake -S build/base-source -B build/base -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build/base --target engine_bench
	python3 bench/against.py build/base build/release

# Measures each crossover of the transform plan with each engine this
# processor runs (a minute or two), and prints each engine's table of
# thresholds as src/run/engine_thresholds.h holds them.
tune:
	cmake --preset release
	cmake --build --preset release --target tune
	./build/release/tune

bench-tools:
	command -v bc >/dev/null || (apt-get update && apt-get install -y bc)
	[ -f /usr/include/gmp.h ] || [ -f /usr/include/$$(gcc -print-multiarch)/gmp.h ] || (apt-get update && apt-get install -y libgmp-dev)

# The Debian package, in build/release, for this machine's architecture;
# cross-deb packages a cross build that make cross made, in build/ARCH. The
# same commit gives the same bytes wherever, whenever and by whom it is
# packaged: every time in the package is SOURCE_DATE_EPOCH, the last commit's
# where the caller sets none, and the umask and locale are fixed, since the
# archive's members and directories take their modes from the umask.
PACKAGE_TIME = $(or $(SOURCE_DATE_EPOCH),$(shell git log -1 --format=%ct))
package = [ -n "$(PACKAGE_TIME)" ] || { echo "set SOURCE_DATE_EPOCH outside a git checkout"; exit 2; }; \
  cd $(1) && umask 022 && LC_ALL=C SOURCE_DATE_EPOCH=$(PACKAGE_TIME) cpack -G DEB
deb: build
	$(call package,build/release)

cross-deb:
	[ -f build/$(ARCH)/CPackConfig.cmake ] || { echo "make cross ARCH=$(ARCH) first"; exit 2; }
	$(call package,build/$(ARCH))

SOURCES := $(wildcard src/*.cpp src/*.h src/*/*.cpp src/*/*.h src/*/*.inc src/*/*/*.cpp src/*/*/*.h src/*/*/*.inc tests/*.cpp tests/*.h tests/*/*.cpp tests/*/*.h bench/*.cpp bench/*.c)

format-check:
	clang-format --dry-run -Werror $(SOURCES)

# One clang-tidy per file, as many at once as the machine has cores. The
# emulation's files and the NEON kernel are built only by the emulated presets,
# whose own compile commands they take.
tidy: emulation-tools
	cmake --preset test
	cmake --preset avx512-emulated
	cmake --preset neon-emulated
	printf '%s\n' $(filter tests/emulation/%.cpp,$(SOURCES)) | xargs -P "$$(nproc)" -n 1 clang-tidy --quiet -p build/avx512-emulated
	clang-tidy --quiet -p build/neon-emulated src/kernel/arm/neon_kernel.cpp
	printf '%s\n' $(filter-out tests/emulation/% src/kernel/arm/neon_kernel.cpp,$(filter %.cpp,$(SOURCES))) | xargs -P "$$(nproc)" -n 1 clang-tidy --quiet -p build/test
