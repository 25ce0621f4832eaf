/*
 * Schoolbook arithmetic on vectors of limbs, least significant first, giving the tests answers
 * that don't go through the transforms. Conversions between narrow and wide limbs pass through
 * single decimal digits, so neither limb size has to divide the other. The last two functions
 * instead call the code under test, for a block product and for the plan's chunk length.
 */
#include "limb_numbers.h"

#include <span>

#include "multiply/block_product.h"
#include "transform/long_limbs.h"
#include "transform/ntt.h"
#include "transform/transform_plan.h"

limbs_t long_multiply(const limbs_t& a, const limbs_t& b) {
  // The top column gets no terms of its own; it is there to take the last carry.
  std::vector<uint64_t> columns(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) columns[i + j] += uint64_t{a[i]} * b[j];
  }
  return carried(columns);
}

limbs_t carried(const std::vector<uint64_t>& columns) {
  limbs_t limbs(columns.size());
  uint64_t carry = 0;
  for (size_t k = 0; k < columns.size(); ++k) {
    const uint64_t value = columns[k] + carry;
    limbs[k] = static_cast<uint32_t>(value % NTT_LIMB_BASE);
    carry = value / NTT_LIMB_BASE;
  }
  while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
  return limbs;
}

limbs_t limbs_of(const digits_t& digits) {
  limbs_t limbs((digits.size() + NTT_LIMB_DIGITS - 1) / NTT_LIMB_DIGITS, 0);
  // From the top digit down, each step shifts its limb by ten: digits {1, 2, 3} give 3, 32, 321.
  for (size_t k = digits.size(); k-- > 0;) {
    limbs[k / NTT_LIMB_DIGITS] = limbs[k / NTT_LIMB_DIGITS] * 10 + static_cast<uint32_t>(digits[k]);
  }
  return limbs;
}

digits_t digits_of(const limbs_t& limbs) {
  digits_t digits;
  for (uint32_t limb : limbs) {
    // Inner zeros are pushed too, so that the next limb's digits start at their right place.
    for (int32_t k = 0; k < NTT_LIMB_DIGITS; ++k, limb /= 10) digits.push_back(static_cast<int32_t>(limb % 10));
  }
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  return digits;
}

wide_limbs_t wide_of(const limbs_t& limbs) {
  const digits_t digits = digits_of(limbs);
  wide_limbs_t wide((digits.size() + 9) / 10, 0);
  for (size_t k = digits.size(); k-- > 0;) wide[k / 10] = wide[k / 10] * 10 + static_cast<uint64_t>(digits[k]);
  return wide;
}

limbs_t narrow_of(const wide_limbs_t& wide) {
  digits_t digits;
  for (uint64_t limb : wide) {
    for (int32_t k = 0; k < 10; ++k, limb /= 10) digits.push_back(static_cast<int32_t>(limb % 10));
  }
  // The digits keep their leading zeros, so the top limbs may be 0: one wide limb always gives two
  // narrow ones.
  return limbs_of(digits);
}

limbs_t random_limbs(std::mt19937_64& random, int32_t count) {
  limbs_t limbs(count);
  for (uint32_t& limb : limbs) limb = static_cast<uint32_t>(random() % NTT_LIMB_BASE);
  // Needs `count` of at least 1.
  if (limbs.back() == 0) limbs.back() = 1;
  return limbs;
}

uint64_t power_mod(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  // Squares must fit in 64 bits, so `base` and `modulus` may not pass 2^32. For 3^5 modulo 7,
  // `result` goes 1, 3, 5.
  for (; exponent != 0; exponent >>= 1, base = base * base % modulus) {
    if ((exponent & 1) != 0) result = result * base % modulus;
  }
  return result;
}

uint32_t bit_reversed(uint32_t k, int32_t log) {
  uint32_t reversed = 0;
  // With `log` 3, 3 (011) becomes 6 (110).
  for (int32_t bit = 0; bit < log; ++bit) reversed |= (k >> bit & 1) << (log - 1 - bit);
  return reversed;
}

limbs_t product_one_at_a_time(int32_t first, int32_t last) {
  limbs_t product = {1};
  // A 64-bit counter can step past the largest `last`; an empty range leaves 1.
  for (int64_t m = first; m <= last; ++m) {
    uint64_t carry = 0;
    for (uint32_t& limb : product) {
      const uint64_t value = uint64_t{limb} * static_cast<uint64_t>(m) + carry;
      limb = static_cast<uint32_t>(value % NTT_LIMB_BASE);
      carry = value / NTT_LIMB_BASE;
    }
    // A multiplier above the limb base can carry more than one limb.
    for (; carry != 0; carry /= NTT_LIMB_BASE) product.push_back(static_cast<uint32_t>(carry % NTT_LIMB_BASE));
  }
  return product;
}

limbs_t block_product_of(const transform_engine& engine, int32_t first, int32_t last) {
  const std::span<const uint32_t> product = block_product(engine, first, last);
  return {product.begin(), product.end()};
}

int32_t chunk_digits_for(int32_t top, int32_t wide) {
  // `top` is an index, so slots 0 to 9 make one wide limb and slot 10 starts a second.
  return long_chunking_for(top / LONG_LIMB_DIGITS + 1, wide).chunk * LONG_LIMB_DIGITS;
}
