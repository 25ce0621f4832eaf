#include "run/first_stride.h"

#include <algorithm>
#include <cassert>
#include <span>

#include "multiply/block_product.h"
#include "store/digit_store.h"
#include "transform/store_pass.h"
#include "transform/transform_plan.h"

namespace {

// The product of m, m + 1, ... for as long as it stays at most max_factor
// (m alone at least), up to `last`; advances m past the multipliers taken.
uint64_t pack_factor(int64_t& m, int32_t last, uint64_t max_factor) {
  auto factor = static_cast<uint64_t>(m++);
  uint64_t product = 0;  // checked by a multiply, which costs far less than a division
  while (m <= last && !__builtin_mul_overflow(factor, static_cast<uint64_t>(m), &product) && product <= max_factor) {
    factor = product;
    ++m;
  }
  return factor;
}

}  // namespace

int32_t multiply_through(const sweeper& sweep, int32_t first, int32_t last, int32_t top) {
  assert(first >= 1 && static_cast<uint64_t>(last) <= sweep.max_factor);
  uint64_t factors[MOST_SWEEP_FACTORS];
  int32_t factor_count = 0;
  for (int64_t m = first; m <= last;) {
    factors[factor_count++] = pack_factor(m, last, sweep.max_factor);
    if (factor_count == sweep.factors_per_sweep) {
      top = sweep.multiply_by(std::span(factors, factor_count), top);
      factor_count = 0;
    }
  }
  if (factor_count > 0) top = sweep.multiply_by(std::span(factors, factor_count), top);
  return top;
}

int32_t sweeps_for(const sweeper& sweep, int32_t first, int32_t last, int32_t most) {
  assert(first >= 1 && most >= 0);
  const int32_t most_factors = most * sweep.factors_per_sweep;
  int32_t factor_count = 0;
  for (int64_t m = first; m <= last; ++factor_count) {
    if (factor_count == most_factors) return most + 1;
    pack_factor(m, last, sweep.max_factor);
  }
  return (factor_count + sweep.factors_per_sweep - 1) / sweep.factors_per_sweep;
}

int32_t multiply_first_stride(const run_engine& engine, int32_t last) {
  assert(last >= 1 && last <= BLOCK_MAX_MULTIPLIERS && digit_store[0] == 1);
  const int32_t most = most_first_stride_sweeps(engine.transform.thresholds);
  if (sweeps_for(engine.sweep, 1, last, most) <= most) return multiply_through(engine.sweep, 1, last, 0);
  // last! goes in as it is, and its trailing zeros, which its factors leave
  // out, go in as slots of 0 below it.
  int32_t zeros = 0;
  const std::span<const uint32_t> product = factorial_without_zeros(engine.transform, last, zeros);
  return replace_one_by(engine.transform, product.data(), static_cast<int32_t>(product.size()), zeros);
}
