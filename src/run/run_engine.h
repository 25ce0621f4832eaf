// What a run multiplies with: a sweep (sweeper.h) for a first stride that
// one sweep takes, and for every other product a transform kernel
// (transform_kernel.h) with the thresholds that the transform layer's plans
// are made with (transform_plan.h), measured with that engine
// (engine_thresholds.h). There is one engine per instruction set; all give
// the same digits, and the program runs the fastest one that this processor
// has.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kernel/transform_kernel.h"
#include "store/sweeper.h"
#include "transform/transform_plan.h"

struct run_engine {
  const char* name;
  const sweeper& sweep;
  transform_engine transform;
};

// The portable sweep and the portable kernel, which run on any processor: on
// x86-64 the SSE2 kernel (sse2_kernel.h), in a build without the vector code
// the plain one; with the portable engine's thresholds.
extern const run_engine PORTABLE_ENGINE;

// A row of the engine registry: one engine, as this build and this processor
// have it.
struct engine_row {
  const char* name;               // as the tests and messages name it: "AVX-512"
  const char* short_name;         // as the benchmark's command line names it: "avx512"
  const char* needs;              // what it needs that may be missing here, for a message that says why it does not run
  const run_engine* (*engine)();  // the engine where this build has it and this processor runs it; nullptr otherwise
};

// Every engine, the fastest first and the portable one, which runs anywhere,
// last: the NEON engine (the portable sweep and the NEON kernel, built on
// arm64 and in the build that emulates it for the tests on x86-64), the
// AVX-512 engine (the vector sweep and the AVX-512 kernel), the AVX2 engine
// (the portable sweep and the AVX2 kernel) and the portable engine.
extern const std::span<const engine_row> ENGINE_REGISTRY;

// The registry's row named `short_name`, or nullptr where there is none.
const engine_row* engine_row_named(std::string_view short_name);

// The engine the program runs, chosen once at start-up: the first of the
// registry that runs here.
extern const run_engine& RUN_ENGINE;
