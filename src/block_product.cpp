#include "block_product.h"

#include <algorithm>
#include <cassert>

#include "limb_multiply.h"

namespace {

// A leaf of the tree has at most this many limbs. Then a number on level k
// of the tree has at most LEAF_LIMBS * 2^k limbs, and the product of two
// such numbers fits a transform of LEAF_LIMBS * 2^(k + 1) points: leaves a
// little longer would leave every transform of the tree nearly half empty.
constexpr int32_t LEAF_LIMBS = 16;

// The largest factor a leaf multiplies by in one pass: with limb <= BASE - 1
// and carry < f, f * limb + carry <= f * BASE - 1 < 2^64, and the next carry
// is again below f.
constexpr uint64_t LEAF_FACTOR_LIMIT = UINT64_MAX / NTT_LIMB_BASE;

// A factor below BASE^2 adds at most two limbs, so a leaf takes another
// factor while it has at most this many.
static_assert(LEAF_FACTOR_LIMIT < uint64_t{NTT_LIMB_BASE} * NTT_LIMB_BASE);
constexpr int32_t LEAF_LIMBS_BEFORE_A_FACTOR = LEAF_LIMBS - 2;

// The tree's levels live in two buffers, each holding every number of one
// level side by side. A level has at most one number per multiplier, and the
// limb counts of its numbers add up to at most the full product's plus one per
// number.
constexpr int32_t LEVEL_LIMBS = BLOCK_PRODUCT_MAX_LIMBS + BLOCK_MAX_MULTIPLIERS;
uint32_t level_limbs[2][LEVEL_LIMBS];

struct span_of_limbs {
  int32_t start;
  int32_t count;
};
span_of_limbs level_numbers[2][BLOCK_MAX_MULTIPLIERS];

// Multiplies the number in limbs[0 .. count) by `factor` in place and
// returns its new limb count.
// Requires: 1 <= factor <= LEAF_FACTOR_LIMIT; room for the longer product.
int32_t multiply_by_factor(uint32_t* limbs, int32_t count, uint64_t factor) {
  uint64_t carry = 0;
  for (int32_t k = 0; k < count; ++k) {
    const uint64_t value = factor * limbs[k] + carry;
    carry = value / NTT_LIMB_BASE;
    limbs[k] = static_cast<uint32_t>(value - carry * NTT_LIMB_BASE);
  }
  for (; carry != 0; carry /= NTT_LIMB_BASE) limbs[count++] = static_cast<uint32_t>(carry % NTT_LIMB_BASE);
  return count;
}

// The exponent of the prime p in m!, by Legendre's formula.
int32_t power_in_factorial(int64_t m, int64_t p) {
  int32_t exponent = 0;
  for (int64_t power = p; power <= m; power *= p) exponent += static_cast<int32_t>(m / power);
  return exponent;
}

// A multiplier with the factors 2 and 5 that it gives up taken out.
struct stripped_multiplier {
  uint64_t value;
  int32_t twos;
  int32_t fives;
};

// m without as many of its factors 2 and 5 as remain to take out.
stripped_multiplier strip(int64_t m, int32_t twos_left, int32_t fives_left) {
  stripped_multiplier stripped = {static_cast<uint64_t>(m), 0, 0};
  for (; stripped.fives < fives_left && stripped.value % 5 == 0; ++stripped.fives) stripped.value /= 5;
  for (; stripped.twos < twos_left && stripped.value % 2 == 0; ++stripped.twos) stripped.value /= 2;
  return stripped;
}

// Builds the leaves for first .. last into level 0, with `zeros` factors 2
// and as many 5 taken out of the earliest multipliers that have them: each
// leaf the product of consecutive multipliers, folded into factors, as long
// as another factor keeps it within LEAF_LIMBS. Returns the number of
// leaves.
int32_t build_leaves(int32_t first, int32_t last, int32_t zeros) {
  int32_t twos_left = zeros;
  int32_t fives_left = zeros;
  int32_t leaves = 0;
  int32_t start = 0;
  int32_t m = first;
  stripped_multiplier next = strip(m, twos_left, fives_left);
  while (m <= last) {
    uint32_t* leaf = level_limbs[0] + start;
    leaf[0] = 1;
    int32_t count = 1;
    while (m <= last && count <= LEAF_LIMBS_BEFORE_A_FACTOR) {
      uint64_t factor = 1;
      uint64_t product = 0;  // checked by a multiply, which costs far less than a division
      while (m <= last && !__builtin_mul_overflow(factor, next.value, &product) && product <= LEAF_FACTOR_LIMIT) {
        factor = product;
        twos_left -= next.twos;
        fives_left -= next.fives;
        next = strip(++m, twos_left, fives_left);
      }
      count = multiply_by_factor(leaf, count, factor);
    }
    level_numbers[0][leaves++] = {start, count};
    start += count;
  }
  assert(twos_left == 0 && fives_left == 0);
  return leaves;
}

// The product of the numbers of level 0, `count` of them, by the tree.
std::span<const uint32_t> multiply_leaves(const transform_kernel& kernel, int32_t count) {
  int level = 0;
  // Each pass multiplies neighbours pairwise into the other buffer; an odd
  // number out moves up unchanged.
  while (count > 1) {
    const span_of_limbs* numbers = level_numbers[level];
    span_of_limbs* next = level_numbers[1 - level];
    int32_t start = 0;
    for (int32_t i = 0; i < count; i += 2) {
      const uint32_t* a = level_limbs[level] + numbers[i].start;
      uint32_t* out = level_limbs[1 - level] + start;
      int32_t length = numbers[i].count;
      if (i + 1 < count) {
        length =
            multiply_limbs(kernel, a, length, level_limbs[level] + numbers[i + 1].start, numbers[i + 1].count, out);
      } else {
        std::copy(a, a + length, out);
      }
      assert(start + length <= LEVEL_LIMBS);
      next[i / 2] = {start, length};
      start += length;
    }
    count = (count + 1) / 2;
    level = 1 - level;
  }
  const span_of_limbs whole = level_numbers[level][0];
  assert(whole.count <= BLOCK_PRODUCT_MAX_LIMBS);
  return {level_limbs[level] + whole.start, static_cast<std::size_t>(whole.count)};
}

}  // namespace

std::span<const uint32_t> block_product(const transform_kernel& kernel, int32_t first, int32_t last) {
  assert(first >= 1 && first <= last && last < BLOCK_MULTIPLIER_LIMIT && last - first < BLOCK_MAX_MULTIPLIERS);
  return multiply_leaves(kernel, build_leaves(first, last, 0));
}

std::span<const uint32_t> block_product_without_zeros(const transform_kernel& kernel, int32_t first, int32_t last,
                                                      int32_t& zeros) {
  assert(first >= 1 && first <= last && last < BLOCK_MULTIPLIER_LIMIT && last - first < BLOCK_MAX_MULTIPLIERS);
  zeros = std::min(power_in_factorial(last, 2) - power_in_factorial(first - 1, 2),
                   power_in_factorial(last, 5) - power_in_factorial(first - 1, 5));
  return multiply_leaves(kernel, build_leaves(first, last, zeros));
}
