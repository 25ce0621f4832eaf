/*
 * Builds one engine per instruction set, pairing a sweep with a kernel and its thresholds, and
 * picks the one the program runs. Each row of a constant table holds a function that returns its
 * engine, or nullptr where the build or the processor rules it out. Start-up takes the first row
 * that answers, while lookup by short name returns the row itself, whose engine may still be
 * nullptr.
 */
#include "run/run_engine.h"

#include "kernel/arm/neon_kernel.h"
#include "kernel/x86/avx2_kernel.h"
#include "kernel/x86/avx512_kernel.h"
#include "kernel/x86/sse2_kernel.h"
#include "kernel/x86/vector_sweep.h"
#include "run/engine_thresholds.h"

// On x86-64 the portable engine's kernel is the SSE2 one, whose instructions
// every x86-64 processor has; a build without the vector code runs the
// portable kernel alone.
#ifdef FACTORIAL_SIMD
const run_engine PORTABLE_ENGINE = {"portable", PORTABLE_SWEEPER, {SSE2_KERNEL, PORTABLE_THRESHOLDS}};
#else
const run_engine PORTABLE_ENGINE = {"portable", PORTABLE_SWEEPER, {PORTABLE_KERNEL, PORTABLE_THRESHOLDS}};
#endif

namespace {

const run_engine* portable_engine() { return &PORTABLE_ENGINE; }

const run_engine* avx2_engine() {
#ifdef FACTORIAL_SIMD
  static const run_engine AVX2_ENGINE = {"AVX2", PORTABLE_SWEEPER, {AVX2_KERNEL, AVX2_THRESHOLDS}};
  // Static, so the processor is queried on the first call only.
  static const bool SUPPORTED = PROCESSOR_HAS(AVX2_KERNEL_FEATURES);
  return SUPPORTED ? &AVX2_ENGINE : nullptr;
#else
  return nullptr;
#endif
}

const run_engine* avx512_engine() {
#ifdef FACTORIAL_SIMD
  // The sweeper is tested first because the engine below dereferences that pointer; returning
  // early keeps its initializer from running on a null one.
  static const bool SUPPORTED = vector_sweeper() != nullptr && PROCESSOR_RUNS_AVX512(AVX512_KERNEL_FEATURES);
  if (!SUPPORTED) return nullptr;
#ifdef FACTORIAL_AVX512_EMULATED
  static const run_engine AVX512_ENGINE = {"emulated AVX-512", *vector_sweeper(), {AVX512_KERNEL, AVX512_THRESHOLDS}};
#else
  static const run_engine AVX512_ENGINE = {"AVX-512", *vector_sweeper(), {AVX512_KERNEL, AVX512_THRESHOLDS}};
#endif
  return &AVX512_ENGINE;
#else
  return nullptr;
#endif
}

const run_engine* neon_engine() {
#if defined(FACTORIAL_NEON_EMULATED)
  static const run_engine NEON_ENGINE = {"emulated NEON", PORTABLE_SWEEPER, {NEON_KERNEL, NEON_THRESHOLDS}};
  return &NEON_ENGINE;
#elif defined(FACTORIAL_NEON)
  static const run_engine NEON_ENGINE = {"NEON", PORTABLE_SWEEPER, {NEON_KERNEL, NEON_THRESHOLDS}};
  return &NEON_ENGINE;
#else
  return nullptr;
#endif
}

// What the x86-64 engines need, where this build may lack it as well as the
// processor.
#if defined(FACTORIAL_SIMD)
#define X86_ENGINE_NEEDS(FEATURES) "a processor with " FEATURES
#elif defined(__x86_64__)
// FEATURES is dropped here: the build lacks the engine whatever the processor has.
#define X86_ENGINE_NEEDS(FEATURES) "the vector sweep and kernels, which this build leaves out (FACTORIAL_SIMD=OFF)"
#else
#define X86_ENGINE_NEEDS(FEATURES) "an x86-64 processor"
#endif

// Order decides the choice: an emulated NEON build on x86-64 runs NEON even where AVX-512 is
// available. The portable row never gives nullptr, so rows after it would never be chosen.
constexpr engine_row ROWS[] = {
    {"NEON", "neon", "the NEON kernel, built for arm64, and for x86-64 only in the emulated build (make neon-emulated)",
     neon_engine},
    {"AVX-512", "avx512",
     X86_ENGINE_NEEDS(FEATURE_NAMES(VECTOR_SWEEP_FEATURES) " for the vector sweep and " FEATURE_NAMES(
         AVX512_KERNEL_FEATURES) " for the AVX-512 kernel"),
     avx512_engine},
    {"AVX2", "avx2", X86_ENGINE_NEEDS(FEATURE_NAMES(AVX2_KERNEL_FEATURES)), avx2_engine},
    {"portable", "portable", "nothing", portable_engine},
};

const run_engine& fastest_engine() {
  for (const engine_row& row : ROWS) {
    if (const run_engine* engine = row.engine()) return *engine;
  }
  return PORTABLE_ENGINE;
}

}  // namespace

const std::span<const engine_row> ENGINE_REGISTRY = ROWS;

const engine_row* engine_row_named(std::string_view short_name) {
  for (const engine_row& row : ROWS) {
    // Compares characters, case included: "avx2" finds a row, "AVX2" none.
    if (short_name == row.short_name) return &row;
  }
  return nullptr;
}

// Bound during dynamic initialization, after PORTABLE_ENGINE above; another file's static
// initializers may run before it.
const run_engine& RUN_ENGINE = fastest_engine();
