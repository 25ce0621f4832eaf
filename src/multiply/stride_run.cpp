#include "multiply/stride_run.h"

#include <algorithm>
#include <cassert>

#include "kernel/large_pages.h"
#include "multiply/binomial.h"
#include "multiply/first_stride.h"
#include "multiply/limb_multiply.h"
#include "multiply/prime_sieve.h"
#include "multiply/transform_multiply.h"

namespace {

// A stride's product is built here: the binomial, d! beside it, and their
// product over both, which has at most STRIDE_PRODUCT_MAX_LIMBS limbs.
constexpr int32_t STRIDE_LIMBS = LONG_FACTOR_MAX_LIMBS + BINOMIAL_SLACK_LIMBS;
alignas(LARGE_PAGE_BYTES) uint32_t stride_limbs[STRIDE_LIMBS];

// (E / 2)! and E!, side by side, which the late strides take: E! is no
// longer than a stride's product, which it divides, and (E / 2)!^2 divides
// E!.
constexpr int32_t SAVED_LIMBS = LONG_FACTOR_MAX_LIMBS + LONG_FACTOR_MAX_LIMBS / 2 + 1;
alignas(LARGE_PAGE_BYTES) uint32_t saved_limbs[SAVED_LIMBS];
struct saved_factorial {
  int32_t of;  // 0 before a run has saved it
  int32_t start;
  int32_t count;
};
saved_factorial saved[SAVED_FACTORIALS];

const bool BUFFERS_ASKED_FOR_LARGE_PAGES = [] {
  ask_for_large_pages_beyond_the_first(stride_limbs, sizeof stride_limbs);
  ask_for_large_pages_beyond_the_first(saved_limbs, sizeof saved_limbs);
  return true;
}();

// Writes d! to limbs[0 ..) and returns its limb count: from the store,
// which holds m!, where d >= m, else from the longest saved factorial that
// d! holds; times the multipliers from there up to d.
int32_t factorial_of_length(const transform_kernel& kernel, int32_t m, int32_t d, int32_t top, uint32_t* limbs) {
  int32_t base = m;
  int32_t count = 0;
  if (d >= m) {
    count = read_store(kernel, top, limbs);
  } else {
    const saved_factorial* from = nullptr;
    for (const saved_factorial& factorial : saved) {
      if (factorial.of > 0 && factorial.of <= d && (from == nullptr || factorial.of > from->of)) from = &factorial;
    }
    assert(from != nullptr);
    base = from->of;
    count = from->count;
    std::copy(saved_limbs + from->start, saved_limbs + from->start + count, limbs);
  }
  assert(d - base <= MOST_STRIDES);
  for (int32_t multiplier = base + 1; multiplier <= d; ++multiplier)
    count = multiply_limbs_by_factor(limbs, count, static_cast<uint64_t>(multiplier));
  return count;
}

// Keeps the store's value, end!, as saved factorial `index`, after the one
// before it.
void save_store(const transform_kernel& kernel, int32_t index, int32_t end, int32_t top) {
  const int32_t start = index == 0 ? 0 : saved[index - 1].start + saved[index - 1].count;
  assert(start + top / NTT_LIMB_DIGITS + 1 <= SAVED_LIMBS);
  saved[index] = {end, start, read_store(kernel, top, saved_limbs + start)};
}

}  // namespace

int32_t apply_stride(const run_engine& engine, const stride_schedule& schedule, int32_t k, int32_t top) {
  assert(k >= 0 && k < schedule.count);
  const int32_t last = schedule.ends[k];
  if (k == 0) {
    std::ranges::fill(saved, saved_factorial{});  // a new run
    top = multiply_first_stride(engine, last);
  } else {
    const int32_t m = schedule.ends[k - 1];
    const int32_t d = last - m;
    assert(stride_product_limbs_at_most(m, d) <= STRIDE_PRODUCT_MAX_LIMBS);
    if (k == 1) sieve_primes_up_to(schedule.ends[schedule.count - 1]);
    const int32_t binomial = binomial_limbs(engine.kernel, m, d, stride_limbs, STRIDE_LIMBS);
    const int32_t factorial = factorial_of_length(engine.kernel, m, d, top, stride_limbs + binomial);
    assert(binomial + factorial <= STRIDE_PRODUCT_MAX_LIMBS + 1);
    const int32_t product = multiply_neighbours(engine.kernel, stride_limbs, binomial, factorial);
    top = multiply_store_by(engine.kernel, stride_limbs, product, top);
  }
  for (int32_t index = 0; index < SAVED_FACTORIALS; ++index) {
    if (last == schedule.saved_ends[index]) save_store(engine.kernel, index, last, top);
  }
  return top;
}
