#include "multiply/step_multiply.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <span>

#include "multiply/block_product.h"
#include "multiply/limb_multiply.h"
#include "store/digit_store.h"

namespace {

// The product of m, m + 1, ... for as long as it stays at most max_factor
// (m alone at least), up to `last`; advances m past the multipliers taken.
uint64_t fold_from(int64_t& m, int32_t last, uint64_t max_factor) {
  auto factor = static_cast<uint64_t>(m++);
  uint64_t product = 0;  // checked by a multiply, which costs far less than a division
  while (m <= last && !__builtin_mul_overflow(factor, static_cast<uint64_t>(m), &product) && product <= max_factor) {
    factor = product;
    ++m;
  }
  return factor;
}

// A progress block that takes at least this many sweeps is applied faster as
// one block product through the transform, with every engine; a block of one
// sweep is faster by the sweep (measured: doc/performance.md, Crossovers).
constexpr int32_t FEWEST_SWEEPS_FOR_TRANSFORM = 2;

// Whether multiply_through takes fewer than FEWEST_SWEEPS_FOR_TRANSFORM
// sweeps for first to last: it folds no further than the factors those
// sweeps take, so a long block costs a few dozen folds, not one a multiplier.
bool sweeps_are_faster(const sweeper& sweep, int32_t first, int32_t last) {
  const int32_t most_factors = (FEWEST_SWEEPS_FOR_TRANSFORM - 1) * sweep.factors_per_sweep;
  int32_t factor_count = 0;
  for (int64_t m = first; m <= last; ++factor_count) {
    if (factor_count == most_factors) return false;
    fold_from(m, last, sweep.max_factor);
  }
  return true;
}

// The group: its steps' products side by side in group_limbs, as a stack of
// numbers, each the product of `steps` consecutive steps; the stack's
// numbers are merged while the top two are of as many steps, so there are
// at most log2(steps in the group) + 1 of them.
struct group_number {
  int32_t start;
  int32_t count;
  int32_t steps;
};
constexpr int32_t MOST_GROUP_NUMBERS = 32;
group_number group_numbers[MOST_GROUP_NUMBERS];
int32_t group_number_count = 0;
int32_t group_limb_count = 0;  // the limbs of every number in the group
uint32_t group_limbs[GROUP_MAX_LIMBS];

// Merges the top two numbers of the group, side by side, into one in place.
void merge_top_two(const transform_kernel& kernel) {
  assert(group_number_count >= 2);
  group_number& lower = group_numbers[group_number_count - 2];
  const group_number& upper = group_numbers[group_number_count - 1];
  assert(upper.start == lower.start + lower.count);
  const int32_t count = multiply_neighbours(kernel, group_limbs + lower.start, lower.count, upper.count);
  lower = {lower.start, count, lower.steps + upper.steps};
  group_limb_count = lower.start + count;
  --group_number_count;
}

// Puts the block product of first .. last on the group's stack and merges
// while the top two are of as many steps.
// Requires: room for BLOCK_PRODUCT_MAX_LIMBS more limbs.
void push_block(const transform_kernel& kernel, int32_t first, int32_t last) {
  assert(group_limb_count + BLOCK_PRODUCT_MAX_LIMBS <= GROUP_MAX_LIMBS && group_number_count < MOST_GROUP_NUMBERS);
  const std::span<const uint32_t> product = block_product(kernel, first, last);
  std::ranges::copy(product, group_limbs + group_limb_count);
  const auto count = static_cast<int32_t>(product.size());
  group_numbers[group_number_count++] = {group_limb_count, count, 1};
  group_limb_count += count;
  while (group_number_count >= 2 &&
         group_numbers[group_number_count - 1].steps == group_numbers[group_number_count - 2].steps) {
    merge_top_two(kernel);
  }
}

// Merges the whole group into one number, the smaller ones first, and
// multiplies the store by it; the group is then empty.
int32_t apply_group(const transform_kernel& kernel, int32_t top) {
  while (group_number_count > 1) merge_top_two(kernel);
  top = multiply_store_by(kernel, group_limbs, group_numbers[0].count, top);
  group_number_count = 0;
  group_limb_count = 0;
  return top;
}

int32_t store_limbs_of(int32_t top) { return top / NTT_LIMB_DIGITS + 1; }

// An upper bound on the limbs of the block product of first .. last, whose
// digits are at most the sum of log10(m) over its multipliers, plus one.
int32_t block_limbs_at_most(int32_t first, int32_t last) {
  const double digits = (last - first + 1) * std::log10(static_cast<double>(last)) + 1;
  return static_cast<int32_t>(digits / NTT_LIMB_DIGITS) + 1;
}

}  // namespace

int32_t multiply_through(const sweeper& sweep, int32_t first, int32_t last, int32_t top) {
  assert(first >= 1 && static_cast<uint64_t>(last) <= sweep.max_factor);
  uint64_t factors[MOST_SWEEP_FACTORS];
  int32_t factor_count = 0;
  for (int64_t m = first; m <= last;) {
    factors[factor_count++] = fold_from(m, last, sweep.max_factor);
    if (factor_count == sweep.factors_per_sweep) {
      top = sweep.multiply_by(std::span(factors, factor_count), top);
      factor_count = 0;
    }
  }
  if (factor_count > 0) top = sweep.multiply_by(std::span(factors, factor_count), top);
  return top;
}

int32_t multiply_block(const run_engine& engine, int32_t first, int32_t last, int32_t top) {
  assert(first >= 1 && first <= last && last - first < BLOCK_MAX_MULTIPLIERS && last < BLOCK_MULTIPLIER_LIMIT);
  if (sweeps_are_faster(engine.sweep, first, last)) return multiply_through(engine.sweep, first, last, top);
  if (first == 1 && top == 0 && digit_store[0] == 1) {
    // The store holds 1, as at a run's first step, and the block's product
    // is last!: it goes in as it is, and its trailing zeros, which its
    // factors leave out, go in as slots of 0 below it.
    int32_t zeros = 0;
    const std::span<const uint32_t> product = factorial_without_zeros(engine.kernel, last, zeros);
    return replace_one_by(engine.kernel, product.data(), static_cast<int32_t>(product.size()), zeros);
  }
  const std::span<const uint32_t> product = block_product(engine.kernel, first, last);
  return multiply_store_by(engine.kernel, product.data(), static_cast<int32_t>(product.size()), top);
}

int32_t run_step(const run_engine& engine, int32_t first, int32_t last, int32_t n, int32_t top) {
  assert(first <= last && last <= n);
  const int64_t store_limbs = store_limbs_of(top);
  // A step that would be due by itself is applied at once, as it always was.
  if (group_number_count == 0 &&
      (last == n || int64_t{block_limbs_at_most(first, last)} * GROUP_STORE_FRACTION >= store_limbs)) {
    return multiply_block(engine, first, last, top);
  }
  push_block(engine.kernel, first, last);
  // A group longer than one block product is a long factor, which must be
  // shorter than the store: so the group is also due where the next block
  // product could make it as long. A first block product shorter than
  // store_limbs / GROUP_STORE_FRACTION is shorter than the store.
  const bool due = last == n || int64_t{group_limb_count} * GROUP_STORE_FRACTION >= store_limbs ||
                   group_limb_count + BLOCK_PRODUCT_MAX_LIMBS > std::min<int64_t>(GROUP_MAX_LIMBS, store_limbs - 1);
  return due ? apply_group(engine.kernel, top) : top;
}

int32_t waiting_steps() {
  int32_t steps = 0;
  for (int32_t i = 0; i < group_number_count; ++i) steps += group_numbers[i].steps;
  return steps;
}
