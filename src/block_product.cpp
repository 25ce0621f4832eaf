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

// Builds the leaves for first .. last into level 0: each the product of
// consecutive multipliers, folded into factors, as long as another factor
// keeps it within LEAF_LIMBS. Returns the number of leaves.
int32_t build_leaves(int32_t first, int32_t last) {
  int32_t leaves = 0;
  int32_t start = 0;
  int32_t m = first;
  while (m <= last) {
    uint32_t* leaf = level_limbs[0] + start;
    leaf[0] = 1;
    int32_t count = 1;
    while (m <= last && count <= LEAF_LIMBS_BEFORE_A_FACTOR) {
      uint64_t factor = 1;
      while (m <= last && factor <= LEAF_FACTOR_LIMIT / static_cast<uint64_t>(m)) factor *= static_cast<uint64_t>(m++);
      count = multiply_by_factor(leaf, count, factor);
    }
    level_numbers[0][leaves++] = {start, count};
    start += count;
  }
  return leaves;
}

}  // namespace

std::span<const uint32_t> block_product(const transform_kernel& kernel, int32_t first, int32_t last) {
  assert(first >= 1 && first <= last && last < BLOCK_MULTIPLIER_LIMIT && last - first < BLOCK_MAX_MULTIPLIERS);
  int32_t count = build_leaves(first, last);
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
