#include "store/sweeper.h"

#include "store/digit_store.h"
#ifdef FACTORIAL_SIMD
#include "kernel/x86/vector_sweep.h"
#endif

static_assert(PORTABLE_SWEEP_FACTORS <= MOST_SWEEP_FACTORS);
const sweeper PORTABLE_SWEEPER = {PORTABLE_SWEEP_MAX_FACTOR, PORTABLE_SWEEP_FACTORS, multiply_by};

#ifdef FACTORIAL_SIMD
namespace {

static_assert(DIGIT_CAPACITY % VECTOR_ROW_DIGITS == 0, "the segments of the largest value end at the end of the store");

// The vector sweep over the digit store, with multiply_by's contract: the
// end of its pass recorded, and the program stopped where the product does
// not fit.
int32_t multiply_store_by_vector_sweep(std::span<const uint64_t> factors, int32_t top) {
  const int32_t end = vector_multiply_by(factors, digit_store, DIGIT_CAPACITY, top);
  if (end < 0) stop_on_full_store();
  return end_pass(end);
}

}  // namespace
#endif

const sweeper* vector_sweeper() {
#ifdef FACTORIAL_SIMD
  static_assert(VECTOR_SWEEP_FACTORS <= MOST_SWEEP_FACTORS);
  static const sweeper VECTOR_SWEEPER = {VECTOR_MAX_FACTOR, VECTOR_SWEEP_FACTORS, multiply_store_by_vector_sweep};
  static const bool SUPPORTED = vector_sweep_supported();
  return SUPPORTED ? &VECTOR_SWEEPER : nullptr;
#else
  return nullptr;
#endif
}
