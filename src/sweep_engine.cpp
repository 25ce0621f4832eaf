/*
 * Describes each multiply pass by a constant record of its limits and function, the vector record
 * being handed out only after a run-time check.
 */
#include "sweep_engine.h"

#include "digit_store.h"
#ifdef FACTORIAL_SIMD
#include "vector_sweep.h"
#endif

static_assert(SWEEP_FACTORS <= MOST_SWEEP_FACTORS);
const sweep_engine PORTABLE_ENGINE = {MAX_FACTOR, SWEEP_FACTORS, multiply_by};

const sweep_engine* vector_engine() {
#ifdef FACTORIAL_SIMD
  static_assert(VECTOR_SWEEP_FACTORS <= MOST_SWEEP_FACTORS);
  static const sweep_engine VECTOR_ENGINE = {VECTOR_MAX_FACTOR, VECTOR_SWEEP_FACTORS, vector_multiply_by};
  static const bool SUPPORTED = vector_sweep_supported();
  return SUPPORTED ? &VECTOR_ENGINE : nullptr;
#else
  // Same answer as on an unsupported processor, so one null check covers both cases.
  return nullptr;
#endif
}
