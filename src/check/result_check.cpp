#include "check/result_check.h"

#include <array>
#include <cassert>

#include "store/digit_store.h"
#include "store/full_product.h"

namespace {

// Requires: a, b < CHECK_PRIME. Returns a * b mod CHECK_PRIME. As 2^61 is 1
// modulo the prime, the product's bits from 61 up are added to its low 61
// bits, twice, and one subtraction leaves the sum below the prime.
uint64_t multiply_modulo(uint64_t a, uint64_t b) {
  const product_halves product = full_product(a, b);  // below 2^122
  const uint64_t once = (product.low & CHECK_PRIME) + (product.high << 3 | product.low >> 61);
  const uint64_t twice = (once & CHECK_PRIME) + (once >> 61);  // below 2^61 + 2
  return twice >= CHECK_PRIME ? twice - CHECK_PRIME : twice;
}

// The residue is taken from the top digit down, GROUP_DIGITS at a time: a
// group's value is below 10^18 < CHECK_PRIME, summed from two halves of nine
// digits, each below 10^9 < 2^32.
constexpr int32_t HALF_DIGITS = 9;
constexpr int32_t GROUP_DIGITS = 2 * HALF_DIGITS;
constexpr uint64_t HALF_SCALE = 1'000'000'000;
constexpr uint64_t GROUP_SCALE = HALF_SCALE * HALF_SCALE;
static_assert(GROUP_SCALE < CHECK_PRIME);

// The value of slots[0 .. HALF_DIGITS), least significant first.
uint32_t half_value(const int32_t* slots) {
  uint32_t value = 0;
  for (int32_t k = HALF_DIGITS - 1; k >= 0; --k) value = value * 10 + static_cast<uint32_t>(slots[k]);
  return value;
}

}  // namespace

uint64_t factorial_check_residue(int32_t n) {
  assert(n >= 0 && n < FACTORIAL_CHECK_LIMIT);
  // Consecutive multipliers in pairs, whose product stays below 2^60 <
  // CHECK_PRIME, and the pairs in four chains of products, so that the
  // multiplications' latency does not bound the loop.
  constexpr int32_t CHAINS = 4;
  std::array<uint64_t, CHAINS> chains = {1, 1, 1, 1};
  int32_t m = 1;  // n < 2^30, so m + 2 * CHAINS stays far inside int32_t
  for (; m + 2 * CHAINS - 1 <= n; m += 2 * CHAINS) {
    for (int32_t chain = 0; chain < CHAINS; ++chain) {
      const int32_t first_multiplier = m + 2 * chain;
      const auto first = static_cast<uint64_t>(first_multiplier);
      chains[chain] = multiply_modulo(chains[chain], first * (first + 1));
    }
  }
  for (; m <= n; ++m) chains[0] = multiply_modulo(chains[0], static_cast<uint64_t>(m));
  return multiply_modulo(multiply_modulo(chains[0], chains[1]), multiply_modulo(chains[2], chains[3]));
}

uint64_t store_check_residue(int32_t top) {
  assert(top >= 0 && top < DIGIT_CAPACITY);
  // The digits above the highest whole group, one at a time; together below
  // 10^17.
  int32_t k = top;
  uint64_t residue = 0;
  for (; (k + 1) % GROUP_DIGITS != 0; --k) residue = residue * 10 + static_cast<uint64_t>(digit_store[k]);
  for (; k >= 0; k -= GROUP_DIGITS) {
    const int32_t* group = digit_store + k + 1 - GROUP_DIGITS;
    const uint64_t value = uint64_t{half_value(group + HALF_DIGITS)} * HALF_SCALE + half_value(group);
    const uint64_t sum = multiply_modulo(residue, GROUP_SCALE) + value;  // below 2 * CHECK_PRIME
    residue = sum >= CHECK_PRIME ? sum - CHECK_PRIME : sum;
  }
  return residue;
}

bool store_holds_factorial(int32_t top, int32_t n) {
  assert(top >= 0 && top < DIGIT_CAPACITY);
  return top + 1 == factorial_digit_count(n) && digit_store[top] != 0 &&
         store_check_residue(top) == factorial_check_residue(n);
}
