// Numbers in limbs of NTT_LIMB_BASE for the tests of the products: the
// plain long multiplication that checks them, conversions to and from
// digits, random operands, and the arithmetic the definition tests need.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

struct transform_engine;

using limbs_t = std::vector<uint32_t>;       // least significant first
using digits_t = std::vector<int32_t>;       // least significant first
using wide_limbs_t = std::vector<uint64_t>;  // of ten digits, least significant first

// Plain long multiplication: every pair of limbs into a column, then one
// carry pass. A column of fewer than 184000 terms, each below 10^14, fits in
// 64 bits.
limbs_t long_multiply(const limbs_t& a, const limbs_t& b);

// The number whose limb k has the value columns[k] (any 64-bit value),
// carried into limbs below NTT_LIMB_BASE, without leading zero limbs; the
// top column's carry must be 0.
limbs_t carried(const std::vector<uint64_t>& columns);

limbs_t limbs_of(const digits_t& digits);

// The digits of `limbs`, without leading zeros (one digit for 0).
digits_t digits_of(const limbs_t& limbs);

// The wide limbs of ten digits each of a number, without leading zero
// limbs, and the reverse, from its digits.
wide_limbs_t wide_of(const limbs_t& limbs);
limbs_t narrow_of(const wide_limbs_t& wide);

// `count` random limbs, the top one not 0.
limbs_t random_limbs(std::mt19937_64& random, int32_t count);

// first * (first + 1) * ... * last, one multiplier at a time: the check on
// every faster way to a product of consecutive numbers.
limbs_t product_one_at_a_time(int32_t first, int32_t last);

// The block product of first .. last (block_product.h) with `engine`, copied.
limbs_t block_product_of(const transform_engine& engine, int32_t first, int32_t last);

uint64_t power_mod(uint64_t base, uint64_t exponent, uint64_t modulus);

// k with its low `log` bits in reverse order.
uint32_t bit_reversed(uint32_t k, int32_t log);

// The digits of the store that one chunk of a long pass takes, as the plan
// cuts it (transform_plan.h), for a factor of `wide` wide limbs and a held
// value whose top slot is `top`: where the tests put the values that
// straddle the chunks' borders.
int32_t chunk_digits_for(int32_t top, int32_t wide);
