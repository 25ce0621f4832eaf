// The block product: up to BLOCK_MAX_MULTIPLIERS multipliers multiplied
// together, by a product tree, into one number held in limbs of
// NTT_LIMB_DIGITS decimal digits (least significant first), so that its
// digits and the store's need no conversion; and a run's first stride,
// m!, from its factors by the same tree. Each product of the tree is one
// multiply_limbs (transform/limb_product.h).
//
// The tree's levels are static and bounded by BLOCK_PRODUCT_MAX_LIMBS.
// Nothing here allocates.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/transform_primes.h"
#include "multiply/limb_factor.h"
#include "transform/transform_plan.h"

struct transform_engine;

// A leaf of a product tree has at most this many limbs. Then a number on
// level k of the tree has at most LEAF_LIMBS * 2^k limbs, and the product of
// two such numbers fits a transform of LEAF_LIMBS * 2^(k + 1) points: leaves
// a little longer would leave every transform of the tree nearly half empty.
inline constexpr int32_t LEAF_LIMBS = 16;

// The largest factor that adds at most `room` limbs to a number: BASE^room
// - 1, up to LIMB_FACTOR_LIMIT.
constexpr uint64_t factor_limit_for(int32_t room) {
  uint64_t power = 1;  // BASE^k
  for (int32_t k = 0; k < room; ++k) {
    if (power > LIMB_FACTOR_LIMIT / NTT_LIMB_BASE) return LIMB_FACTOR_LIMIT;
    power *= NTT_LIMB_BASE;
  }
  return power - 1;
}

// Writes a leaf to leaf[0 ..) and returns its limb count: the product of
// `next` and the multipliers that next_multiplier() gives after it, in order,
// packed into factors as large as the leaf's room for them allows, up to
// LIMB_FACTOR_LIMIT, as long as the next multiplier keeps the leaf within
// LEAF_LIMBS. Leaves in `next` the first multiplier it did not take, or 0
// where next_multiplier() gave 0, which ends the multipliers.
// Requires: next >= 1; room for LEAF_LIMBS limbs.
template <typename multiplier_source>
int32_t build_leaf(uint32_t* leaf, uint64_t& next, multiplier_source& next_multiplier) {
  leaf[0] = 1;
  int32_t count = 1;
  while (next != 0 && count < LEAF_LIMBS) {
    const uint64_t limit = factor_limit_for(LEAF_LIMBS - count);
    uint64_t factor = 1;
    uint64_t product = 0;  // checked by a multiply, which costs far less than a division
    while (next != 0 && !__builtin_mul_overflow(factor, next, &product) && product <= limit) {
      factor = product;
      next = next_multiplier();
    }
    if (factor == 1) break;  // the next multiplier does not fit
    count = multiply_limbs_by_factor(leaf, count, factor);
  }
  return count;
}

// The most multipliers a block holds (a run's first stride at the longest,
// a little over a progress block), and the bound on every multiplier.
inline constexpr int32_t BLOCK_MAX_MULTIPLIERS = 10'100;
inline constexpr int32_t BLOCK_MULTIPLIER_LIMIT = int32_t{1} << 24;

// The most limbs a block product has: BLOCK_MAX_MULTIPLIERS multipliers below
// 2^24 multiply to less than 2^(24 * BLOCK_MAX_MULTIPLIERS), which has at
// most floor(24 * BLOCK_MAX_MULTIPLIERS * log10(2)) + 1 digits
// (log10(2) < 0.30103).
inline constexpr int32_t BLOCK_PRODUCT_MAX_DIGITS =
    static_cast<int32_t>(int64_t{BLOCK_MAX_MULTIPLIERS} * 24 * 30103 / 100'000 + 1);
inline constexpr int32_t BLOCK_PRODUCT_MAX_LIMBS = BLOCK_PRODUCT_MAX_DIGITS / NTT_LIMB_DIGITS + 1;
static_assert(BLOCK_PRODUCT_MAX_LIMBS == SHORT_STORE_FACTOR_LIMBS,
              "a short store takes a factor as long as the longest block product");

// Computes first * (first + 1) * ... * last, with `engine`'s loops and plan
// for the tree's products, and returns it: its limbs, the top one not 0, in
// the tree's own buffers, where they stay until the next block product (so
// a caller that keeps them copies them).
// Requires: 1 <= first <= last < BLOCK_MULTIPLIER_LIMIT;
// last - first < BLOCK_MAX_MULTIPLIERS.
std::span<const uint32_t> block_product(const transform_engine& engine, int32_t first, int32_t last);

// m! over 10^zeros, for its trailing zeros, which it writes to `zeros`,
// and returns it as block_product does, in buffers of its own: computed
// from its factors, with the factors 2 and 5 that pair into tens left out
// and every other number multiplied in once per bit of the power it has in
// m!, the rest by squaring. Its lowest digit is not 0.
// Requires: 1 <= m <= BLOCK_MAX_MULTIPLIERS.
std::span<const uint32_t> factorial_without_zeros(const transform_engine& engine, int32_t m, int32_t& zeros);
