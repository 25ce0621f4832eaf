#include "multiply/block_product.h"

#include <algorithm>
#include <cassert>

#include "transform/limb_product.h"

namespace {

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

// Builds the leaves into level 0 from the multipliers that next_multiplier
// gives, in order, until it gives 0 (build_leaf). Returns the number of
// leaves.
template <typename multiplier_source>
int32_t build_leaves(multiplier_source next_multiplier) {
  int32_t leaves = 0;
  int32_t start = 0;
  uint64_t next = next_multiplier();
  while (next != 0) {
    const int32_t count = build_leaf(level_limbs[0] + start, next, next_multiplier);
    level_numbers[0][leaves++] = {start, count};
    start += count;
  }
  return leaves;
}

// The product of the numbers of level 0, `count` of them, by the tree;
// nothing for none.
std::span<const uint32_t> multiply_leaves(const transform_engine& engine, int32_t count) {
  if (count == 0) return {};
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
            multiply_limbs(engine, a, length, level_limbs[level] + numbers[i + 1].start, numbers[i + 1].count, out);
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

// m! by its factors. Each number up to m is u * 2^i * 5^j with u prime to
// 10, so m! = 2^(e2 - e5) * 10^e5 * (the product of u^c(u) over those u),
// where e2 and e5 are the exponents of 2 and 5 in m! and c(u) counts the
// numbers 2^i * 5^j up to m / u. So m! over its trailing zeros is
// X_0 = H_0 * X_1^2, X_1 = H_1 * X_2^2, ..., where H_b, the base of bit b,
// is the product of the u whose count has bit b set, times 2 where e2 - e5
// has it. Every u is multiplied in as often as its count has bits, not as
// often as the count, so the squares do the rest of the work on numbers of
// half the length.

// The exponent of the prime p in m!, by Legendre's formula.
int32_t power_in_factorial(int64_t m, int64_t p) {
  int32_t exponent = 0;
  for (int64_t power = p; power <= m; power *= p) exponent += static_cast<int32_t>(m / power);
  return exponent;
}

// The numbers 2^i * 5^j up to m, in increasing order, as the count of u
// changes at m / each of them.
constexpr int32_t MOST_SMOOTH_NUMBERS = 64;
struct smooth_numbers {
  int64_t values[MOST_SMOOTH_NUMBERS + 1];  // values[count] = m + 1
  int32_t count;
};

smooth_numbers smooth_numbers_up_to(int64_t m) {
  smooth_numbers smooth{};
  for (int64_t five_power = 1; five_power <= m; five_power *= 5) {
    for (int64_t value = five_power; value <= m; value *= 2) {
      assert(smooth.count < MOST_SMOOTH_NUMBERS);
      smooth.values[smooth.count++] = value;
    }
  }
  std::sort(smooth.values, smooth.values + smooth.count);
  smooth.values[smooth.count] = m + 1;
  return smooth;
}

// The multipliers of H_b: a 2 where `with_two`, then every u prime to 10 in
// increasing order whose count has bit b set. The count of u is k for u in
// (m / values[k], m / values[k - 1]], for k = count down to 1.
class base_multipliers {
 public:
  base_multipliers(const smooth_numbers& smooth, int64_t m, int32_t bit, bool with_two)
      : smooth_(smooth), m_(m), bit_(bit), with_two_(with_two), k_(smooth.count + 1) {}

  // The next multiplier, or 0 after the last.
  uint64_t operator()() {
    if (with_two_) {
      with_two_ = false;
      return 2;
    }
    for (;;) {
      ++u_;
      while (u_ > end_) {
        if (--k_ == 0) return 0;
        if (((k_ >> bit_) & 1) == 0) continue;
        u_ = m_ / smooth_.values[k_] + 1;
        end_ = m_ / smooth_.values[k_ - 1];
      }
      if (u_ % 2 != 0 && u_ % 5 != 0) return static_cast<uint64_t>(u_);
    }
  }

 private:
  const smooth_numbers& smooth_;
  int64_t m_;
  int32_t bit_;
  bool with_two_;
  int32_t k_;  // the count of the interval being read
  int64_t u_ = 0;
  int64_t end_ = 0;
};

// The powers X_b, each in one of two buffers in turn, and X_(b + 1)^2:
// none is longer than m!, and a product needs room for one limb more.
uint32_t power_limbs[2][BLOCK_PRODUCT_MAX_LIMBS + 1];
uint32_t square_limbs[BLOCK_PRODUCT_MAX_LIMBS + 1];

}  // namespace

std::span<const uint32_t> block_product(const transform_engine& engine, int32_t first, int32_t last) {
  assert(first >= 1 && first <= last && last < BLOCK_MULTIPLIER_LIMIT && last - first < BLOCK_MAX_MULTIPLIERS);
  int64_t m = first;
  return multiply_leaves(engine, build_leaves([&m, last] { return m <= last ? static_cast<uint64_t>(m++) : 0; }));
}

std::span<const uint32_t> factorial_without_zeros(const transform_engine& engine, int32_t m, int32_t& zeros) {
  assert(m >= 1 && m <= BLOCK_MAX_MULTIPLIERS);
  zeros = power_in_factorial(m, 5);
  const int32_t twos = power_in_factorial(m, 2) - zeros;
  const smooth_numbers smooth = smooth_numbers_up_to(m);
  int top_bit = 0;
  while ((smooth.count >> (top_bit + 1)) != 0 || (twos >> (top_bit + 1)) != 0) ++top_bit;
  uint32_t* power = power_limbs[0];
  int32_t count = 0;  // X is 1 until the top bit, whose base holds the u = 1 or the 2
  for (int bit = top_bit; bit >= 0; --bit) {
    const std::span<const uint32_t> base =
        multiply_leaves(engine, build_leaves(base_multipliers(smooth, m, bit, ((twos >> bit) & 1) != 0)));
    uint32_t* next = power == power_limbs[0] ? power_limbs[1] : power_limbs[0];
    if (count == 0) {
      std::ranges::copy(base, next);
      count = static_cast<int32_t>(base.size());
    } else if (base.empty()) {
      count = multiply_limbs(engine, power, count, power, count, next);
    } else {
      const int32_t square_count = multiply_limbs(engine, power, count, power, count, square_limbs);
      count = multiply_limbs(engine, square_limbs, square_count, base.data(), static_cast<int32_t>(base.size()), next);
    }
    power = next;
  }
  return {power, static_cast<std::size_t>(count)};
}
