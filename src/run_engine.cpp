/*
 * Picks the engine and kernel pair for a run by asking the processor what it supports, widest
 * vectors first, with the portable pair as the fallback that needs no check.
 */
#include "run_engine.h"

#include "avx2_kernel.h"
#include "avx512_kernel.h"
#include "vector_sweep.h"

const char* const AVX2_RUN_FEATURES = FEATURE_NAMES(AVX2_KERNEL_FEATURES);
const char* const AVX512_RUN_FEATURES = FEATURE_NAMES(VECTOR_SWEEP_FEATURES) " for the vector sweep and " FEATURE_NAMES(
    AVX512_KERNEL_FEATURES) " for the AVX-512 kernel";

const run_engine PORTABLE_RUN = {"portable", PORTABLE_ENGINE, PORTABLE_KERNEL};

const run_engine* avx2_run() {
#ifdef FACTORIAL_SIMD
  static const run_engine AVX2_RUN = {"AVX2", PORTABLE_ENGINE, AVX2_KERNEL};
  static const bool SUPPORTED = avx2_kernel_supported();
  return SUPPORTED ? &AVX2_RUN : nullptr;
#else
  return nullptr;
#endif
}

const run_engine* avx512_run() {
#ifdef FACTORIAL_SIMD
  // Needs both halves: the sweep engine and the kernel are tested separately, and either one
  // missing rules this run out.
  static const bool SUPPORTED = vector_engine() != nullptr && avx512_kernel_supported();
  if (!SUPPORTED) return nullptr;
  // Initialised only past the return above, so a null vector_engine() is not dereferenced.
  static const run_engine AVX512_RUN = {"AVX-512", *vector_engine(), AVX512_KERNEL};
  return &AVX512_RUN;
#else
  return nullptr;
#endif
}

namespace {

const run_engine& fastest_run() {
  if (const run_engine* engine = avx512_run()) return *engine;
  if (const run_engine* engine = avx2_run()) return *engine;
  return PORTABLE_RUN;
}

}  // namespace

// Bound once at static initialisation; another file's static initialiser must not rely on it, as
// the order between files is unspecified.
const run_engine& RUN_ENGINE = fastest_run();
