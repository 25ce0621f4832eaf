/*
 * Binds each sweep function to its own factor limits, so that code holding a sweeper pointer can
 * run either one the same way.
 */
#include "store/sweeper.h"

#include "store/digit_store.h"
#ifdef FACTORIAL_SIMD
#include "store/vector_sweep.h"
#endif

static_assert(PORTABLE_SWEEP_FACTORS <= MOST_SWEEP_FACTORS);
const sweeper PORTABLE_SWEEPER = {PORTABLE_SWEEP_MAX_FACTOR, PORTABLE_SWEEP_FACTORS, multiply_by};

const sweeper* vector_sweeper() {
#ifdef FACTORIAL_SIMD
  static_assert(VECTOR_SWEEP_FACTORS <= MOST_SWEEP_FACTORS);
  static const sweeper VECTOR_SWEEPER = {VECTOR_MAX_FACTOR, VECTOR_SWEEP_FACTORS, vector_multiply_by};
  // Initialised on the first call only, so the processor is queried once, even with concurrent
  // callers.
  static const bool SUPPORTED = vector_sweep_supported();
  return SUPPORTED ? &VECTOR_SWEEPER : nullptr;
#else
  return nullptr;
#endif
}
