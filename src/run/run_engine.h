// What a run multiplies with: a sweep (sweeper.h) for a first stride that
// one sweep takes, and a transform kernel (transform_kernel.h) for every
// other product. There is one engine per instruction
// set; all give the same digits, and the program runs the fastest one that
// this processor has.
#pragma once

#include <cstdint>

#include "kernel/transform_kernel.h"
#include "store/sweeper.h"

struct run_engine {
  const char* name;
  const sweeper& sweep;
  const transform_kernel& kernel;
};

// The portable sweep and kernel, which run on any processor.
extern const run_engine PORTABLE_ENGINE;

// The portable sweep and the AVX2 kernel (avx2_kernel.h), where this build
// has the kernel and this processor runs it; nullptr otherwise.
const run_engine* avx2_engine();

// The vector sweep (vector_sweep.h) and the AVX-512 kernel (avx512_kernel.h),
// where this build has them and this processor runs both; nullptr otherwise.
const run_engine* avx512_engine();

// The portable sweep and the NEON kernel (neon_kernel.h), where this build
// has the kernel: on arm64, whose every processor runs it, and in the build
// that emulates it for the tests on x86-64; nullptr otherwise.
const run_engine* neon_engine();

// What the processor must have for the AVX2 and the AVX-512 engine, the
// features that avx2_engine() and avx512_engine() check for, named as in
// processor_features.h: for messages that say why one does not run.
extern const char* const AVX2_ENGINE_FEATURES;
extern const char* const AVX512_ENGINE_FEATURES;

// The engine the program runs, chosen once at start-up: the NEON one where
// it is built, else the AVX-512 one where it runs, else the AVX2 one where
// it runs, else the portable one.
extern const run_engine& RUN_ENGINE;
