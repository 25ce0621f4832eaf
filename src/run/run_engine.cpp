#include "run/run_engine.h"

#include "kernel/avx2_kernel.h"
#include "kernel/avx512_kernel.h"
#include "kernel/neon_kernel.h"
#include "store/vector_sweep.h"

const char* const AVX2_ENGINE_FEATURES = FEATURE_NAMES(AVX2_KERNEL_FEATURES);
const char* const AVX512_ENGINE_FEATURES = FEATURE_NAMES(
    VECTOR_SWEEP_FEATURES) " for the vector sweep and " FEATURE_NAMES(AVX512_KERNEL_FEATURES) " for the AVX-512 kernel";

const run_engine PORTABLE_ENGINE = {"portable", PORTABLE_SWEEPER, PORTABLE_KERNEL};

#ifdef FACTORIAL_SIMD
namespace {

// Whether this processor (and its operating system) has what each vector
// kernel's instructions need.
bool runs_avx2_kernel() { return PROCESSOR_HAS(AVX2_KERNEL_FEATURES); }

bool runs_avx512_kernel() { return PROCESSOR_RUNS_AVX512(AVX512_KERNEL_FEATURES); }

}  // namespace
#endif

const run_engine* avx2_engine() {
#ifdef FACTORIAL_SIMD
  static const run_engine AVX2_ENGINE = {"AVX2", PORTABLE_SWEEPER, AVX2_KERNEL};
  static const bool SUPPORTED = runs_avx2_kernel();
  return SUPPORTED ? &AVX2_ENGINE : nullptr;
#else
  return nullptr;
#endif
}

const run_engine* avx512_engine() {
#ifdef FACTORIAL_SIMD
  static const bool SUPPORTED = vector_sweeper() != nullptr && runs_avx512_kernel();
  if (!SUPPORTED) return nullptr;
#ifdef FACTORIAL_AVX512_EMULATED
  static const run_engine AVX512_ENGINE = {"emulated AVX-512", *vector_sweeper(), AVX512_KERNEL};
#else
  static const run_engine AVX512_ENGINE = {"AVX-512", *vector_sweeper(), AVX512_KERNEL};
#endif
  return &AVX512_ENGINE;
#else
  return nullptr;
#endif
}

const run_engine* neon_engine() {
#if defined(FACTORIAL_NEON_EMULATED)
  static const run_engine NEON_ENGINE = {"emulated NEON", PORTABLE_SWEEPER, NEON_KERNEL};
  return &NEON_ENGINE;
#elif defined(FACTORIAL_NEON)
  static const run_engine NEON_ENGINE = {"NEON", PORTABLE_SWEEPER, NEON_KERNEL};
  return &NEON_ENGINE;
#else
  return nullptr;
#endif
}

namespace {

const run_engine& fastest_engine() {
  if (const run_engine* engine = neon_engine()) return *engine;
  if (const run_engine* engine = avx512_engine()) return *engine;
  if (const run_engine* engine = avx2_engine()) return *engine;
  return PORTABLE_ENGINE;
}

}  // namespace

const run_engine& RUN_ENGINE = fastest_engine();
