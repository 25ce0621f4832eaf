// The block product: up to BLOCK_MAX_MULTIPLIERS multipliers multiplied
// together, by a product tree, into one number held in limbs of
// NTT_LIMB_DIGITS decimal digits (least significant first), so that its
// digits and the store's need no conversion; and a run's first stride,
// m!, from its factors by the same tree. Each product of the tree is one
// multiply_limbs (limb_multiply.h).
//
// The tree's levels are static and bounded by BLOCK_PRODUCT_MAX_LIMBS; the
// products share the transform's scratch (transform_scratch.h). Nothing here
// allocates.
#pragma once

#include <cstdint>
#include <span>

#include "transform/ntt.h"

struct transform_kernel;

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
static_assert(BLOCK_PRODUCT_MAX_LIMBS <= NTT_MAX_TERMS, "a block product is short enough for an exact convolution");

// Computes first * (first + 1) * ... * last, with `kernel`'s loops for the
// products through the transform, and returns it: its limbs, the top one not
// 0, in the tree's own buffers, where they stay until the next block
// product (so a caller that keeps them copies them).
// Requires: 1 <= first <= last < BLOCK_MULTIPLIER_LIMIT;
// last - first < BLOCK_MAX_MULTIPLIERS.
std::span<const uint32_t> block_product(const transform_kernel& kernel, int32_t first, int32_t last);

// m! over 10^zeros, for its trailing zeros, which it writes to `zeros`,
// and returns it as block_product does, in buffers of its own: computed
// from its factors, with the factors 2 and 5 that pair into tens left out
// and every other number multiplied in once per bit of the power it has in
// m!, the rest by squaring. Its lowest digit is not 0.
// Requires: 1 <= m <= BLOCK_MAX_MULTIPLIERS.
std::span<const uint32_t> factorial_without_zeros(const transform_kernel& kernel, int32_t m, int32_t& zeros);
